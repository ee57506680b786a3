/*
 * Presents audio that FFmpeg can decode, from local files or http(s) streams, as a TBassStream of
 * 16-bit samples. The two public openers fill a TFFmpegOpenOptions and hand it to OpenStream,
 * which builds the stream object, opens it and returns it only if that worked. The object's
 * format, codec type and length are filled in during Open, so nothing may be read before it
 * succeeds. FFmpeg's error codes are turned into engine errors for opening and reading.
 */
#include "audio/BassDecoders.h"
#include "audio/FFmpegDecoder.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFileInfo>

#include <unistd.h>

namespace {

// The agent text internet stations expect from players.
constexpr const char *StreamUserAgent = "WinampMPEG/5.60";
// Demuxers of internet radio streams: no playlist demuxer, so that no further URL is followed.
constexpr const char *StreamFormats = "mp3,aac,ogg,flac,mov,asf,ac3,wav";

// The container is tested before the codec, so the order of the checks matters: AAC inside an MP4
// reports MP4, while bare AAC frames report AAC. The result is 0 for a codec not listed.
std::uint32_t CodecTypeOf(const TFFmpegDecoder &ADecoder) {
  const QString format = ADecoder.FormatName();
  const QString codec = ADecoder.CodecName();
  if (format == QLatin1String("asf"))
    return codec.startsWith(QLatin1String("mp3")) ? BASS_CTYPE_STREAM_WMA_MP3 : BASS_CTYPE_STREAM_WMA;
  // FFmpeg names this demuxer with a list that begins with "mov" and goes on with "mp4" and
  // others, hence the prefix test.
  if (format.startsWith(QLatin1String("mov")))
    return BASS_CTYPE_STREAM_MP4;
  if (codec == QLatin1String("aac"))
    return BASS_CTYPE_STREAM_AAC;
  if (codec == QLatin1String("ac3") || codec == QLatin1String("eac3"))
    return BASS_CTYPE_STREAM_AC3;
  if (codec == QLatin1String("ape"))
    return BASS_CTYPE_STREAM_APE;
  if (codec == QLatin1String("flac"))
    return BASS_CTYPE_STREAM_FLAC;
  if (codec == QLatin1String("vorbis"))
    return BASS_CTYPE_STREAM_OGG;
  if (codec == QLatin1String("mp3") || codec == QLatin1String("mp3float"))
    return BASS_CTYPE_STREAM_MP3;
  if (codec == QLatin1String("mp2") || codec == QLatin1String("mp2float"))
    return BASS_CTYPE_STREAM_MP2;
  // Must stand before the "pcm_" test, which would match "pcm_f32le" too and report float data as
  // integer PCM.
  if (codec.startsWith(QLatin1String("pcm_f")))
    return BASS_CTYPE_STREAM_WAV_FLOAT;
  if (codec.startsWith(QLatin1String("pcm_")))
    return BASS_CTYPE_STREAM_WAV_PCM;
  return 0;
}

// AVError is a negative FFmpeg code; system errors arrive as AVERROR(errno). Codes without a case,
// such as invalid data, count as an unusable file format.
int EngineErrorOf(int AVError) {
  switch (AVError) {
  case AVERROR(ENOENT):
  case AVERROR(EISDIR): return BASS_ERROR_FILEOPEN;
  case AVERROR(EACCES):
  case AVERROR(EPERM): return BASS_ERROR_DENIED;
  case AVERROR(ENOMEM): return BASS_ERROR_MEM;
  case AVERROR(ETIMEDOUT): return BASS_ERROR_TIMEOUT;
  case AVERROR_PROTOCOL_NOT_FOUND: return BASS_ERROR_PROTOCOL;
  case AVERROR(ECONNREFUSED):
  case AVERROR(EHOSTUNREACH):
  case AVERROR(ENETUNREACH): return BASS_ERROR_NONET;
  case AVERROR_HTTP_BAD_REQUEST:
  case AVERROR_HTTP_UNAUTHORIZED:
  case AVERROR_HTTP_FORBIDDEN:
  case AVERROR_HTTP_NOT_FOUND:
  case AVERROR_HTTP_OTHER_4XX:
  case AVERROR_HTTP_SERVER_ERROR: return BASS_ERROR_FILEOPEN;
  case AVERROR_DECODER_NOT_FOUND: return BASS_ERROR_CODEC;
  case AVERROR_STREAM_NOT_FOUND: return BASS_ERROR_NOTAUDIO;
  default: return BASS_ERROR_FILEFORM;
  }
}

class TFFmpegStream final : public TBassStream {
public:
  explicit TFFmpegStream(bool ANetwork) : FNetwork(ANetwork) {}

  bool Open(const TFFmpegOpenOptions &AOptions) {
    const int r = FDecoder.Open(AOptions, nullptr);
    if (r < 0) {
      BassSetError(EngineErrorOf(r));
      return false;
    }
    FInfo.freq = std::uint32_t(FDecoder.SampleRate());
    FInfo.chans = std::uint32_t(FDecoder.Channels());
    FInfo.ctype = CodecTypeOf(FDecoder);
    FInfo.origres = std::uint32_t(FDecoder.SourceBits());
    // A network stream has length -1 for "no end known"; a file whose length FFmpeg can't tell
    // gets 0 instead, so -1 stays reserved for the network.
    FLengthFrames = FNetwork ? -1 : FDecoder.LengthFrames();
    if (!FNetwork && FLengthFrames < 0)
      FLengthFrames = 0;
    FMeta = FDecoder.IcyMeta();
    return true;
  }

  QString GetTags(int AType) const override {
    if (AType == BASS_TAG_META)
      return FMeta;
    if (AType == BASS_TAG_CODEC)
      return FDecoder.CodecLongName();
    return {};
  }

protected:
  std::int64_t ReadFrames(void *ABuffer, std::int64_t AFrames) override {
    const std::int64_t got = FDecoder.ReadFrames(static_cast<std::int16_t *>(ABuffer), AFrames);
    // The title is compared before the error check, so a change that came with a failed last read
    // is still reported. FMeta is set before FMetaSync runs, so a GetTags call from the callback
    // sees the new title.
    if (FNetwork) {
      const QString meta = FDecoder.IcyMeta();
      if (meta != FMeta) {
        FMeta = meta;
        if (FMetaSync)
          FMetaSync();
      }
    }
    if (got < 0) {
      BassSetError(EngineErrorOf(int(got)));
      return -1;
    }
    return got;
  }
  bool SeekFrame(std::int64_t AFrame) override {
    // A network stream is refused before the decoder is touched.
    if (FNetwork || FDecoder.SeekFrame(AFrame) < 0) {
      BassSetError(FNetwork ? BASS_ERROR_NOTAVAIL : BASS_ERROR_POSITION);
      return false;
    }
    return true;
  }

private:
  TFFmpegDecoder FDecoder;
  bool FNetwork;
  QString FMeta;
};

TBassStreamPtr OpenStream(const TFFmpegOpenOptions &AOptions) {
  auto stream = std::make_unique<TFFmpegStream>(AOptions.Network);
  if (!stream->Open(AOptions))
    return nullptr;
  BassSetError(BASS_OK);
  return stream;
}

}  // namespace

TBassStreamPtr OpenFFmpegFileStream(const QString &AFileName, const QByteArray &AFormats) {
  const int fd = OpenRegularFile(AFileName);  // the same refusals as the other decoders
  if (fd < 0)
    return nullptr;
  ::close(fd);
  TFFmpegOpenOptions options;
  // The "file:" prefix keeps a name with a colon in it from being read as another protocol.
  options.Url = "file:" + QFileInfo(AFileName).absoluteFilePath().toUtf8();
  options.FormatWhitelist = AFormats;
  return OpenStream(options);
}

TBassStreamPtr OpenFFmpegURLStream(const QByteArray &AUrl, std::shared_ptr<const std::atomic<bool>> ACancel) {
  TFFmpegOpenOptions options;
  options.Cancel = std::move(ACancel);
  options.Url = AUrl;
  // https runs over tls and tls over tcp, so each layer has to be listed.
  options.ProtocolWhitelist = "http,https,tls,tcp";
  options.FormatWhitelist = StreamFormats;
  options.Network = true;
  options.UserAgent = StreamUserAgent;
  return OpenStream(options);
}
