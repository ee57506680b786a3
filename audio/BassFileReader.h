#pragma once

#include "audio/AudioReader.h"
#include "audio/BassStream.h"

/// Decodes a file through the decoding engine: 8-bit sources as unsigned 8-bit PCM, everything
/// else as signed 16-bit, all channels of the source. One thread at a time.
class TBassFileReader final : public TAudioReader {
public:
  TBassFileReader() = default;
  ~TBassFileReader() override;

  void CloseSource() override;
  /// Raises EAudioReadError "Unable to load file: <name>" (the engine's code) when the engine
  /// cannot open the file; a failure while reading raises with the engine's error text.
  int ReadRaw(void *ABuffer, int ASize) override;
  QString FileName() const override { return FFileName; }
  void SetFileName(const QString &AFileName) override;
  TDurationMs PositionMs() const override;
  /// Ignored while the reader is not ready; a position past the end raises.
  void SetPositionMs(TDurationMs AValue) override;
  TDurationMs DurationMs() const override { return FDurationMs; }
  std::int64_t SizeBytes() const override { return FSizeBytes; }
  TWaveFormatEx WaveFormat() const override { return FWaveFormat; }
  /// The engine's codec text of the open file ("MP3 44100Hz Stereo "); empty when closed.
  QString CodecInfo() const;

  /// Exact conversions of the open stream (frames of its rate); 0 when not ready.
  TDurationMs BytesToMs(std::int64_t ABytes) const;
  std::int64_t MsToBytes(TDurationMs AMs) const;

private:
  TDurationMs FDurationMs = 0;
  QString FFileName;
  std::int64_t FSizeBytes = 0;
  TBassStreamPtr FStream;
  TWaveFormatEx FWaveFormat;

  bool IsReady() const;
};
