/*
 * Reads media files through an FFmpeg decoder and keeps the position itself, in frames and in
 * milliseconds. `SetFileName` must succeed before reads deliver anything; it sets the format from
 * which sizes, times and seek targets are then worked out. The media facts come from a separate
 * probe that needs no reader object. Negative FFmpeg codes leave the reader as EAudioReadError.
 */
#include "audio/DirectShowFileReader.h"
#include "audio/FFmpegDecoder.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFileInfo>

namespace {

// Audio and video containers; no playlist, concatenation or image-sequence demuxer, which
// would open further files named inside the file.
constexpr const char *FallbackFormats =
    "wav,w64,aiff,flac,ogg,mp3,aac,ac3,eac3,dts,mov,asf,ape,matroska,wv,tta,mpc,mpc8,caf,au,amr,"
    "mpeg,mpegts,avi,flv,truehd,mlp,dsf,voc,xwma,s337m,spdif,mp2,oma,rm,tak,shorten,loas,latm";

// How the fallback hands a file to FFmpeg: "file:" + the absolute path, only that protocol.
TFFmpegOpenOptions FileOptions(const QFileInfo &AInfo) {
  TFFmpegOpenOptions options;
  options.Url = "file:" + AInfo.absoluteFilePath().toUtf8();
  options.FormatWhitelist = FallbackFormats;
  // A 5.1 source comes out with 2 channels, a mono one still with 1.
  options.DownmixToStereo = true;
  return options;
}

}  // namespace

double TDirectShowFileReader::MediaSeconds(const QString &AFileName) { return MediaFacts(AFileName).Seconds; }

TAudioFacts TDirectShowFileReader::MediaFacts(const QString &AFileName) {
  const QFileInfo info(AFileName);
  // A missing file or a directory gives empty facts without reaching FFmpeg.
  return info.isFile() ? TFFmpegDecoder::ContainerFacts(FileOptions(info)) : TAudioFacts();
}

// Constructor and destructor are defined here because the header only declares TFFmpegDecoder, and
// the unique_ptr needs the whole type to delete it.
TDirectShowFileReader::TDirectShowFileReader() = default;
TDirectShowFileReader::~TDirectShowFileReader() { CloseSource(); }

void TDirectShowFileReader::CloseSource() { FDecoder.reset(); }

void TDirectShowFileReader::Raise(int ACode) const {
  throw EAudioReadError(TFFmpegDecoder::ErrorText(ACode) + QStringLiteral(": ") + FFileName, ACode);
}

void TDirectShowFileReader::SetFileName(const QString &AFileName) {
  CloseSource();
  FFileName = AFileName;
  // Cleared before anything can throw, so a failed open leaves no size, format or position of the
  // previous file.
  FFDurationMs = FPositionMs = 0;
  FPositionFrames = FSizeBytes = 0;
  FWaveFormat.Clear();
  const QFileInfo info(AFileName);
  if (!info.isFile())
    throw EAudioReadError(QStringLiteral("No such file: ") + AFileName, AVERROR(ENOENT));
  const TFFmpegOpenOptions options = FileOptions(info);
  auto decoder = std::make_unique<TFFmpegDecoder>();
  QString error;
  const int r = decoder->Open(options, &error);
  if (r < 0)
    throw EAudioReadError(error + QStringLiteral(": ") + AFileName, r);
  // Taken over only once open: after a failure FDecoder stays null, reads give 0 and seeks do
  // nothing.
  FDecoder = std::move(decoder);
  FWaveFormat.Init(FDecoder->Channels(), 16, FDecoder->SampleRate());
  // A negative length, which stands for an unknown one, becomes 0; size and duration are then 0
  // although the file can be read.
  const std::int64_t frames = std::max<std::int64_t>(FDecoder->LengthFrames(), 0);
  // Whole frames, not milliseconds rounded down; the length in milliseconds as the engine's
  // reader gives it.
  FSizeBytes = frames * FWaveFormat.nBlockAlign;
  FFDurationMs = FWaveFormat.BytesToMs(FSizeBytes);
}

int TDirectShowFileReader::ReadRaw(void *ABuffer, int ASize) {
  // Tested before the decoder, so a bad size raises even on a closed reader.
  if (ASize < 1)
    throw EAudioReadError(QStringLiteral("Invalid buffer size."), InvalidBufferSize);
  if (!FDecoder || !ABuffer)
    return 0;
  const std::int64_t wanted = ASize / FWaveFormat.nBlockAlign;
  auto *out = static_cast<std::int16_t *>(ABuffer);
  std::int64_t done = 0;
  while (done < wanted) {
    // One call gives at most the rest of one decoded block, hence the loop until the buffer is
    // full or the end comes.
    const std::int64_t got = FDecoder->ReadFrames(out + done * FWaveFormat.nChannels, wanted - done);
    if (got < 0) {
      if (done > 0)
        break;  // what was decoded is delivered; the failure comes with the next read
      Raise(int(got));
    }
    if (got == 0)
      break;
    done += got;
  }
  FPositionFrames += done;
  // Worked out from the frame total so that rounding does not add up: ten reads of 100 frames at
  // 44100 Hz give 22 ms, where adding 2 ms each time would give 20.
  FPositionMs = FPositionFrames * 1000 / FWaveFormat.nSamplesPerSec;
  return int(done * FWaveFormat.nBlockAlign);
}

void TDirectShowFileReader::SetPositionMs(TDurationMs AValue) {
  if (AValue == FPositionMs || !FDecoder)
    return;
  const TDurationMs ms = std::clamp<TDurationMs>(AValue, 0, FFDurationMs);
  // 1500 ms at 44100 Hz is frame 66150; a fraction of a frame is cut off.
  const std::int64_t frame = ms * std::int64_t(FWaveFormat.nSamplesPerSec) / 1000;
  const int r = FDecoder->SeekFrame(frame);
  // Raised before the position fields change, so they keep their old values when the seek fails.
  if (r < 0)
    Raise(r);
  FPositionFrames = frame;
  FPositionMs = AValue;
}

void TDirectShowFileReader::Stop() {
  TAudioReader::Stop();
  // Does nothing on a closed reader, but can raise like any seek.
  SetPositionMs(0);
}

QString TDirectShowFileReader::CodecInfo() const {
  if (!FDecoder)
    return {};
  const QString eol = QStringLiteral("\r\n");
  return FDecoder->FormatLongName() + QStringLiteral(" [") + TFFmpegDecoder::FormatVersion() + QLatin1Char(']') + eol +
         FDecoder->CodecLongName() + QStringLiteral(" [") + TFFmpegDecoder::CodecVersion() + QLatin1Char(']') + eol +
         QStringLiteral("Resampler [") + TFFmpegDecoder::ResamplerVersion() + QLatin1Char(']') + eol;
}
