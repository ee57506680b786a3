/*
 * Reads a file through one engine stream, which `SetFileName` opens and the reader owns. Format,
 * size and duration are taken once at opening and serve the later conversions and seeks, while
 * reads and the position ask the stream itself. Engine failures become EAudioReadError.
 */
#include "audio/BassFileReader.h"
#include "audio/BassDll.h"

#include <algorithm>
#include <cmath>

TBassFileReader::~TBassFileReader() { CloseSource(); }

void TBassFileReader::CloseSource() { FStream.reset(); }

// Also false while the engine is switched off: position and conversions then give 0 and seeks are
// ignored, though `ReadRaw` still reads an open stream.
bool TBassFileReader::IsReady() const { return IsBassLoaded() && FStream && FWaveFormat.nChannels != 0; }

void TBassFileReader::SetFileName(const QString &AFileName) {
  FFileName = AFileName;
  CloseSource();
  FWaveFormat.Clear();
  FSizeBytes = 0;
  FDurationMs = 0;
  FStream = CreateBassFileStream(AFileName, BASS_UNICODE | BASS_STREAM_DECODE);
  if (!FStream)
    throw EAudioReadError(QStringLiteral("Unable to load file: ") + AFileName, BassErrorGetCode());
  FWaveFormat = GetBassChannelFormat(FStream.get());
  FSizeBytes = std::max<std::int64_t>(FStream->GetLength(), 0);
  // Must follow the format and the stream: `BytesToMs` gives 0 until both are set.
  FDurationMs = BytesToMs(FSizeBytes);
}

TDurationMs TBassFileReader::BytesToMs(std::int64_t ABytes) const {
  if (!IsReady())
    return 0;
  return TDurationMs(std::nearbyint(FStream->Bytes2Seconds(ABytes) * 1000.0));
}

std::int64_t TBassFileReader::MsToBytes(TDurationMs AMs) const {
  if (!IsReady() || AMs <= 0)
    return 0;
  // The rounded duration may differ from the true end by part of a millisecond, so the end maps to
  // the exact size.
  if (AMs >= FDurationMs)
    return FSizeBytes;
  // Whole frames in integer arithmetic, so that every millisecond maps to one exact frame.
  const std::int64_t frames = AMs * std::int64_t(FWaveFormat.nSamplesPerSec) / 1000;
  // 10 ms at 44100 Hz are 441 frames, 1764 bytes in 16-bit stereo.
  return frames * FWaveFormat.nBlockAlign;
}

int TBassFileReader::ReadRaw(void *ABuffer, int ASize) {
  if (!FStream || ASize <= 0)
    return 0;
  const int count = FStream->GetData(ABuffer, ASize);
  if (count < 0)
    throw EAudioReadError(BassErrorText(BassErrorGetCode()) + QStringLiteral(": ") + FFileName, BassErrorGetCode());
  return count;
}

TDurationMs TBassFileReader::PositionMs() const {
  return IsReady() ? BytesToMs(FStream->GetPosition()) : TDurationMs(0);
}

void TBassFileReader::SetPositionMs(TDurationMs AValue) {
  if (!IsReady())
    return;
  if (!FStream->SetPosition(MsToBytes(std::clamp<qint64>(AValue, 0, FDurationMs))))
    throw EAudioReadError(BassErrorText(BassErrorGetCode()) + QStringLiteral(": ") + FFileName, BassErrorGetCode());
}

QString TBassFileReader::CodecInfo() const { return FStream ? GetBassCodecInfo(FStream.get()) : QString(); }
