#pragma once

#include "audio/AudioFacts.h"
#include "audio/AudioReader.h"

#include <memory>

class TFFmpegDecoder;

/// The fallback reader: whatever FFmpeg opens among audio and video containers, decoded to
/// signed 16-bit PCM at the source's rate; mono stays mono, more than two channels are mixed
/// down to stereo. Files reach FFmpeg as "file:" + the absolute path with only that protocol
/// allowed, so names such as "concat:a|b" or "http:x.mp3" are plain file names. Errors carry
/// FFmpeg's text and code. One thread at a time.
class TDirectShowFileReader final : public TAudioReader {
public:
  TDirectShowFileReader();
  ~TDirectShowFileReader() override;

  void CloseSource() override;
  /// ASize below 1 raises "Invalid buffer size." (0x08000001); 0 at the end.
  int ReadRaw(void *ABuffer, int ASize) override;
  QString FileName() const override { return FFileName; }
  void SetFileName(const QString &AFileName) override;
  TDurationMs PositionMs() const override { return FPositionMs; }
  /// Exact: the next read delivers what reading through delivers there. The position it
  /// already has costs nothing.
  void SetPositionMs(TDurationMs AValue) override;
  TDurationMs DurationMs() const override { return FFDurationMs; }
  std::int64_t SizeBytes() const override { return FSizeBytes; }
  /// Back to the start.
  void Stop() override;
  TWaveFormatEx WaveFormat() const override { return FWaveFormat; }
  /// Demuxer, decoder and resampler of the open file with their library versions, one per
  /// line ending in "\r\n"; empty when closed.
  QString CodecInfo() const;

  static constexpr std::int32_t InvalidBufferSize = 0x08000001;

  /// The media detector: seconds of the container (else of its longest stream) of any media
  /// file the fallback opens, also one without audio; 0 when not known. Any thread.
  static double MediaSeconds(const QString &AFileName);
  /// MediaSeconds with the channels, rate and stated bit rate of the file's best audio stream,
  /// as its container describes them. Any thread.
  static TAudioFacts MediaFacts(const QString &AFileName);

private:
  std::unique_ptr<TFFmpegDecoder> FDecoder;
  TDurationMs FFDurationMs = 0;
  QString FFileName;
  TDurationMs FPositionMs = 0;
  std::int64_t FPositionFrames = 0;
  std::int64_t FSizeBytes = 0;
  TWaveFormatEx FWaveFormat;

  [[noreturn]] void Raise(int ACode) const;
};
