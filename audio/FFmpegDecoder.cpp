#include "audio/FFmpegDecoder.h"

#include "foundation/Text_Functions.h"

#include <QStringDecoder>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Lengths beyond this many frames (about 290 days at 44.1 kHz) are no lengths but broken headers.
constexpr std::int64_t MaxFrames = std::int64_t(1) << 40;
// Decoding errors in a row after which a stream counts as broken rather than damaged in places.
constexpr int MaxBadPackets = 64;
// Network inputs: time limit of connecting and of every read, in microseconds.
constexpr const char *NetworkTimeoutUs = "15000000";

QString VersionText(const char *AName, unsigned AVersion) {
  return QStringLiteral("%1 %2.%3.%4")
      .arg(QLatin1String(AName))
      .arg(AV_VERSION_MAJOR(AVersion))
      .arg(AV_VERSION_MINOR(AVersion))
      .arg(AV_VERSION_MICRO(AVersion));
}

}  // namespace

struct TFFmpegDecoder::Private {
  std::shared_ptr<const std::atomic<bool>> Cancel;  // read by the input's interrupt callback
  AVFormatContext *Format = nullptr;
  AVCodecContext *Codec = nullptr;
  SwrContext *Swr = nullptr;
  AVPacket *Packet = nullptr;
  AVFrame *Frame = nullptr;
  int Stream = -1;
  // Converted frames of the last decoded block, and how many of them were handed out.
  std::vector<std::int16_t> Buffer;
  std::int64_t BufferFrames = 0;
  std::int64_t BufferPos = 0;
  // Output frame index of Buffer[0].
  std::int64_t BufferStart = 0;
  bool Flushed = false;
  std::int64_t FirstPts = AV_NOPTS_VALUE;
  // Time stamp of the block in Buffer (stream time base).
  std::int64_t BufferPts = AV_NOPTS_VALUE;
  // What the resampler was made for.
  int SwrFormat = -1;
  int SwrRate = 0;
  AVChannelLayout SwrLayout{};

  ~Private() {
    av_channel_layout_uninit(&SwrLayout);
    swr_free(&Swr);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
    avformat_close_input(&Format);
  }
};

TFFmpegDecoder::TFFmpegDecoder() : d(std::make_unique<Private>()) {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });  // failures reach callers as codes and texts
}
TFFmpegDecoder::~TFFmpegDecoder() = default;

QString TFFmpegDecoder::ErrorText(int ACode) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(ACode, text, sizeof text) < 0)
    return QStringLiteral("Unknown error (%1)").arg(ACode);
  return QString::fromUtf8(text);
}

QString TFFmpegDecoder::FormatVersion() { return VersionText("libavformat", avformat_version()); }
QString TFFmpegDecoder::CodecVersion() { return VersionText("libavcodec", avcodec_version()); }
QString TFFmpegDecoder::ResamplerVersion() { return VersionText("libswresample", swresample_version()); }

int TFFmpegDecoder::OpenInput(const TFFmpegOpenOptions &AOptions) {
  AVDictionary *options = nullptr;
  av_dict_set(&options, "protocol_whitelist", AOptions.ProtocolWhitelist.constData(), 0);
  av_dict_set(&options, "format_whitelist", AOptions.FormatWhitelist.constData(), 0);
  if (AOptions.Network) {
    av_dict_set(&options, "user_agent", AOptions.UserAgent.constData(), 0);
    av_dict_set(&options, "icy", "1", 0);
    av_dict_set(&options, "tls_verify", "1", 0);
    av_dict_set(&options, "rw_timeout", NetworkTimeoutUs, 0);
    av_dict_set(&options, "timeout", NetworkTimeoutUs, 0);
  }
  if (AOptions.Cancel) {
    d->Cancel = AOptions.Cancel;
    d->Format = avformat_alloc_context();
    if (!d->Format) {
      av_dict_free(&options);
      return AVERROR(ENOMEM);
    }
    d->Format->interrupt_callback.callback = [](void *AFlag) {
      return static_cast<const std::atomic<bool> *>(AFlag)->load() ? 1 : 0;
    };
    d->Format->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(d->Cancel.get());
  }
  int r = avformat_open_input(&d->Format, AOptions.Url.constData(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0)
    return r;
  return avformat_find_stream_info(d->Format, nullptr);
}

double TFFmpegDecoder::ContainerSeconds(const TFFmpegOpenOptions &AOptions) { return ContainerFacts(AOptions).Seconds; }

TAudioFacts TFFmpegDecoder::ContainerFacts(const TFFmpegOpenOptions &AOptions) {
  TAudioFacts facts;
  TFFmpegDecoder probe;
  if (probe.OpenInput(AOptions) < 0)
    return facts;
  const AVFormatContext *format = probe.d->Format;
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    facts.Seconds = double(format->duration) / AV_TIME_BASE;
  } else {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream *stream = format->streams[i];
      if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        facts.Seconds = std::max(facts.Seconds, double(stream->duration) * av_q2d(stream->time_base));
    }
  }
  const int audio = av_find_best_stream(probe.d->Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio >= 0) {
    const AVCodecParameters *codec = format->streams[audio]->codecpar;
    facts.Channels = std::max(codec->ch_layout.nb_channels, 0);
    facts.SampleRate = std::max(codec->sample_rate, 0);
    facts.BitRate = std::max<std::int64_t>(codec->bit_rate, 0);
  }
  return facts;
}

int TFFmpegDecoder::Open(const TFFmpegOpenOptions &AOptions, QString *AError) {
  auto fail = [&](int ACode, const QString &AText = {}) {
    if (AError)
      *AError = AText.isEmpty() ? ErrorText(ACode) : AText;
    d = std::make_unique<Private>();
    return ACode;
  };
  int r = OpenInput(AOptions);
  if (r < 0)
    return fail(r);
  const AVCodec *codec = nullptr;
  d->Stream = av_find_best_stream(d->Format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (d->Stream < 0)
    return fail(d->Stream);
  for (unsigned i = 0; i < d->Format->nb_streams; ++i)
    if (int(i) != d->Stream)
      d->Format->streams[i]->discard = AVDISCARD_ALL;
  AVStream *st = d->Format->streams[d->Stream];
  d->Codec = avcodec_alloc_context3(codec);
  d->Packet = av_packet_alloc();
  d->Frame = av_frame_alloc();
  if (!d->Codec || !d->Packet || !d->Frame)
    return fail(AVERROR(ENOMEM));
  if ((r = avcodec_parameters_to_context(d->Codec, st->codecpar)) < 0)
    return fail(r);
  d->Codec->pkt_timebase = st->time_base;
  if ((r = avcodec_open2(d->Codec, codec, nullptr)) < 0)
    return fail(r);
  FRate = d->Codec->sample_rate;
  const int channels = d->Codec->ch_layout.nb_channels;
  if (FRate <= 0 || FRate > 768000 || channels <= 0 || channels > 64)
    return fail(AVERROR_INVALIDDATA, QStringLiteral("Unsupported sample format"));
  FOutChannels = AOptions.DownmixToStereo ? std::min(channels, 2) : channels;

  // The first frame proves that the stream decodes and fixes where output frame 0 lies.
  r = DecodeNext();
  if (r <= 0)
    return fail(r == 0 ? AVERROR_INVALIDDATA : r, r == 0 ? QStringLiteral("No audio could be decoded") : QString());
  d->FirstPts = d->BufferPts;

  const TLengthCount count = AOptions.Network ? TLengthCount::Stated : HowToCount();
  if (count != TLengthCount::Stated) {
    const std::int64_t frames = count == TLengthCount::Packets ? CountFrames() : CountDecodedFrames();
    if (frames == -2)
      return fail(AVERROR(EIO), QStringLiteral("The stream cannot be read again from its start"));
    if (frames >= 0 && frames <= MaxFrames) {
      FLengthFrames = frames;
      return 0;
    }
  }
  FLengthFrames = StatedLengthFrames();
  return 0;
}

TFFmpegDecoder::TLengthCount TFFmpegDecoder::HowToCount() const {
  // A raw stream (ADTS AAC, AC3) has no length of its own, and the estimate from the bit rate can
  // be far off; the MP3 demuxer states the frames of its header, encoder delay and end padding
  // included: their packets are counted (demuxing only), less what they tell the decoder to drop.
  if (d->Format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    return TLengthCount::Packets;
  const QByteArray format(d->Format->iformat->name);
  if (format == "mp3")
    return TLengthCount::Packets;
  // ASF states milliseconds, and its decoders hold back frames no packet tells of: what they
  // deliver is counted by decoding.
  if (format == "asf")
    return TLengthCount::Decoding;
  return TLengthCount::Stated;
}

std::int64_t TFFmpegDecoder::StatedLengthFrames() const {
  const AVStream *st = d->Format->streams[d->Stream];
  std::int64_t frames = -1;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    std::int64_t length = st->duration;
    // Counted from the first decoded frame: a container that stamps its first frame late (the
    // decoder dropped an encoder delay) states it from 0.
    if (d->FirstPts != AV_NOPTS_VALUE && QByteArray(d->Format->iformat->name) == "mp3")
      length -= d->FirstPts;
    frames = std::max<std::int64_t>(0, av_rescale_q(length, st->time_base, AVRational{1, FRate}));
  } else if (d->Format->duration != AV_NOPTS_VALUE && d->Format->duration > 0) {
    frames = av_rescale_q(d->Format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, FRate});
  }
  return frames > MaxFrames || frames < -1 ? -1 : frames;
}

std::int64_t TFFmpegDecoder::PacketFrames(const AVPacket *APacket) const {
  const AVStream *st = d->Format->streams[d->Stream];
  std::int64_t frames = av_rescale_q(APacket->duration, st->time_base, AVRational{1, FRate});
  // What the decoder is told to drop at the start and the end (encoder delay, padding).
  std::size_t size = 0;
  if (const uint8_t *skip = av_packet_get_side_data(APacket, AV_PKT_DATA_SKIP_SAMPLES, &size); skip && size >= 8)
    frames -= std::int64_t(AV_RL32(skip)) + std::int64_t(AV_RL32(skip + 4));
  return frames;
}

int TFFmpegDecoder::ConvertFrame() {
  AVFrame *f = d->Frame;
  if (!d->Swr || f->format != d->SwrFormat || f->sample_rate != d->SwrRate ||
      av_channel_layout_compare(&f->ch_layout, &d->SwrLayout) != 0) {
    swr_free(&d->Swr);
    av_channel_layout_uninit(&d->SwrLayout);
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
      av_channel_layout_default(&in, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : FOutChannels);
    else
      av_channel_layout_copy(&in, &f->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, FOutChannels);
    int r = swr_alloc_set_opts2(&d->Swr, &out, AV_SAMPLE_FMT_S16, FRate, &in, AVSampleFormat(f->format), f->sample_rate,
                                0, nullptr);
    av_channel_layout_uninit(&out);
    av_channel_layout_uninit(&in);
    if (r < 0 || (r = swr_init(d->Swr)) < 0) {
      swr_free(&d->Swr);
      return r < 0 ? r : AVERROR(EINVAL);
    }
    d->SwrFormat = f->format;
    d->SwrRate = f->sample_rate;
    av_channel_layout_copy(&d->SwrLayout, &f->ch_layout);
  }
  const int room = swr_get_out_samples(d->Swr, f->nb_samples);
  if (room < 0)
    return room;
  d->Buffer.resize(std::size_t(room) * std::size_t(FOutChannels));
  auto *out = reinterpret_cast<uint8_t *>(d->Buffer.data());
  const int got = swr_convert(d->Swr, &out, room, const_cast<const uint8_t **>(f->extended_data), f->nb_samples);
  if (got < 0)
    return got;
  d->BufferStart += d->BufferFrames;
  d->BufferFrames = got;
  d->BufferPos = 0;
  return 0;
}

int TFFmpegDecoder::DecodeNext() {
  int bad = 0;
  for (;;) {
    int r = avcodec_receive_frame(d->Codec, d->Frame);
    if (r == 0) {
      d->BufferPts = d->Frame->best_effort_timestamp;
      r = ConvertFrame();
      av_frame_unref(d->Frame);
      if (r < 0)
        return r;
      if (d->BufferFrames > 0)
        return 1;
      continue;
    }
    if (r == AVERROR_EOF)
      return 0;
    if (r != AVERROR(EAGAIN))
      return r;
    if (d->Flushed)
      return 0;
    r = av_read_frame(d->Format, d->Packet);
    if (r == AVERROR_EOF || (r < 0 && avio_feof(d->Format->pb))) {
      avcodec_send_packet(d->Codec, nullptr);
      d->Flushed = true;
      continue;
    }
    if (r < 0)
      return r;
    if (d->Packet->stream_index == d->Stream) {
      r = avcodec_send_packet(d->Codec, d->Packet);
      if (r == AVERROR_INVALIDDATA) {
        // A damaged packet is skipped, as players do; a stream of nothing else is an error.
        if (++bad > MaxBadPackets) {
          av_packet_unref(d->Packet);
          return r;
        }
      } else if (r < 0 && r != AVERROR(EAGAIN)) {
        av_packet_unref(d->Packet);
        return r;
      } else {
        bad = 0;
      }
    }
    av_packet_unref(d->Packet);
  }
}

std::int64_t TFFmpegDecoder::CountFrames() {
  // From the first packet on: those the first frame took count too.
  if (!SeekToStart())
    return -2;
  std::int64_t total = 0;
  AVPacket *packet = av_packet_alloc();
  if (!packet)
    return -1;
  for (;;) {
    const int r = av_read_frame(d->Format, packet);
    if (r < 0)
      break;
    if (packet->stream_index == d->Stream) {
      if (packet->duration <= 0) {
        av_packet_free(&packet);
        total = -1;
        break;
      }
      total += PacketFrames(packet);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (!Rewind())
    return -2;
  return total < 0 ? -1 : std::max<std::int64_t>(0, total);
}

std::int64_t TFFmpegDecoder::CountDecodedFrames() {
  std::int64_t total = d->BufferFrames;
  int r;
  while ((r = DecodeNext()) > 0)
    total += d->BufferFrames;
  if (!Rewind())
    return -2;
  return r < 0 ? -1 : total;
}

bool TFFmpegDecoder::SeekToStart() {
  const AVStream *st = d->Format->streams[d->Stream];
  return av_seek_frame(d->Format, d->Stream, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0,
                       AVSEEK_FLAG_BACKWARD) >= 0;
}

bool TFFmpegDecoder::Rewind() {
  // Back to the first frame, decoded again so that reading starts where it did.
  d->Flushed = false;
  d->BufferFrames = d->BufferPos = d->BufferStart = 0;
  if (!SeekToStart())
    return false;
  avcodec_flush_buffers(d->Codec);
  if (DecodeNext() <= 0)
    return false;
  d->BufferStart = 0;
  return true;
}

std::int64_t TFFmpegDecoder::ReadFrames(std::int16_t *ABuffer, std::int64_t AFrames) {
  if (!d->Codec)
    return AVERROR(EINVAL);
  if (d->BufferPos >= d->BufferFrames) {
    const int r = DecodeNext();
    if (r <= 0)
      return r;
  }
  const std::int64_t n = std::min(AFrames, d->BufferFrames - d->BufferPos);
  std::memcpy(ABuffer, d->Buffer.data() + d->BufferPos * FOutChannels, std::size_t(n * FOutChannels) * 2);
  d->BufferPos += n;
  return n;
}

int TFFmpegDecoder::SeekFrame(std::int64_t AFrame) {
  if (!d->Codec)
    return AVERROR(EINVAL);
  const std::int64_t current = d->BufferStart + d->BufferPos;
  if (AFrame == current)
    return 0;
  AVStream *st = d->Format->streams[d->Stream];
  const bool nearAhead = AFrame > current && AFrame - current < std::int64_t(FRate) * 2;
  // Seek a little early (codecs need a few frames of history), later from further back, last
  // from the start; the first decoded frame's time says where the demuxer really landed.
  const std::int64_t prerolls[] = {FRate / 3, FRate * 3, -1};
  bool placed = nearAhead;
  for (std::int64_t preroll : prerolls) {
    if (placed)
      break;
    const std::int64_t from = preroll < 0 ? 0 : std::max<std::int64_t>(0, AFrame - preroll);
    const std::int64_t base = d->FirstPts != AV_NOPTS_VALUE ? d->FirstPts : 0;
    const std::int64_t ts = from == 0
                                ? std::min<std::int64_t>(base, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0)
                                : base + av_rescale_q(from, AVRational{1, FRate}, st->time_base);
    if (av_seek_frame(d->Format, d->Stream, ts, AVSEEK_FLAG_BACKWARD) < 0 && preroll >= 0)
      continue;
    avcodec_flush_buffers(d->Codec);
    d->Flushed = false;
    d->BufferFrames = d->BufferPos = 0;
    const int r = DecodeNext();
    if (r < 0)
      return r;
    if (r == 0) {
      if (preroll >= 0)
        continue;
      // Nothing decodes after the start: the input has no frame there; reads give 0.
      d->BufferStart = AFrame;
      return 0;
    }
    const std::int64_t pts = d->BufferPts;
    std::int64_t start;
    if (pts == AV_NOPTS_VALUE || d->FirstPts == AV_NOPTS_VALUE) {
      if (preroll >= 0)
        continue;
      start = 0;  // rewound to the beginning: the first frame is frame 0
    } else {
      start = av_rescale_q(pts - d->FirstPts, st->time_base, AVRational{1, FRate});
    }
    if (start > AFrame && preroll >= 0)
      continue;
    d->BufferStart = std::max<std::int64_t>(0, start);
    placed = true;
    break;
  }
  if (!placed)
    return AVERROR(EIO);
  // Decode and drop up to the frame asked for.
  while (d->BufferStart + d->BufferFrames <= AFrame) {
    const int r = DecodeNext();
    if (r < 0)
      return r;
    if (r == 0) {
      // The target lies at or past the end (a container may state more than it holds):
      // positioned at the end, the next read gives 0.
      d->BufferStart += d->BufferFrames;
      d->BufferFrames = d->BufferPos = 0;
      return 0;
    }
  }
  d->BufferPos = std::max<std::int64_t>(0, AFrame - d->BufferStart);
  return 0;
}

QString TFFmpegDecoder::FormatName() const {
  return d->Format ? QString::fromUtf8(d->Format->iformat->name) : QString();
}
QString TFFmpegDecoder::FormatLongName() const {
  return d->Format && d->Format->iformat->long_name ? QString::fromUtf8(d->Format->iformat->long_name) : FormatName();
}
QString TFFmpegDecoder::CodecName() const { return d->Codec ? QString::fromUtf8(d->Codec->codec->name) : QString(); }
QString TFFmpegDecoder::CodecLongName() const {
  return d->Codec && d->Codec->codec->long_name ? QString::fromUtf8(d->Codec->codec->long_name) : CodecName();
}

int TFFmpegDecoder::SourceBits() const {
  if (!d->Codec || !(d->Codec->codec->capabilities & AV_CODEC_CAP_LOSSLESS)) {
    const AVCodecDescriptor *desc = d->Codec ? avcodec_descriptor_get(d->Codec->codec_id) : nullptr;
    if (!desc || !(desc->props & AV_CODEC_PROP_LOSSLESS))
      return 0;
  }
  if (d->Codec->bits_per_raw_sample > 0)
    return d->Codec->bits_per_raw_sample;
  return d->Codec->bits_per_coded_sample;
}

QString TFFmpegDecoder::IcyMeta() const {
  if (!d->Format || !d->Format->pb)
    return {};
  uint8_t *value = nullptr;
  if (av_opt_get(d->Format->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
    return {};
  // Servers send the meta in UTF-8 or in the station's ANSI code page.
  const QByteArray bytes(reinterpret_cast<const char *>(value));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError())
    text = AnsiToString(bytes);
  text = text.trimmed();
  av_free(value);
  return text;
}
