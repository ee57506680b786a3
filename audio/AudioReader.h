#pragma once

#include "foundation/Exceptions.h"
#include "foundation/Values.h"
#include "foundation/WaveFormat.h"

#include <QString>

#include <cstdint>
#include <functional>

/// A reader failed; ErrorCode is the failing library's code (an engine code, or an FFmpeg
/// AVERROR value, or 0x08000001 for a bad buffer size).
class EAudioReadError : public Exception {
public:
  EAudioReadError(const QString &AMsg, std::int32_t AErrorCode) : Exception(AMsg), FErrorCode(AErrorCode) {}
  const char *className() const noexcept override { return "EAudioReadError"; }
  std::int32_t ErrorCode() const { return FErrorCode; }

private:
  std::int32_t FErrorCode;
};

/// A decoding reader: a pull stream of PCM bytes in `WaveFormat`, with a duration, a size and a
/// position that can be set. Setting `FileName` opens the source (and raises EAudioReadError
/// when it cannot); destroying the reader closes it. A reader is used by one thread at a time
/// and may move between threads (the analyzer's worker, the player's).
class TAudioReader {
public:
  /// Called with every block `ReadBytes` delivered (buffer, requested size).
  using TOnReadBytes = std::function<void(const void *ABuffer, int ASize)>;

  virtual ~TAudioReader();
  TAudioReader(const TAudioReader &) = delete;
  TAudioReader &operator=(const TAudioReader &) = delete;

  /// 0 for a null buffer; else `ReadRaw`, then `OnReadBytes`. Bytes delivered: 0 at the end.
  int ReadBytes(void *ABuffer, int ASize);
  double DurationSec() const { return double(DurationMs()) / 1000.0; }
  TOnReadBytes OnReadBytes;

  /// Releases the decoder.
  virtual void CloseSource() {}
  /// Up to ASize bytes of PCM (whole frames); the count delivered, 0 at the end, never negative.
  virtual int ReadRaw(void *ABuffer, int ASize) = 0;
  virtual QString FileName() const = 0;
  /// Opens the source; raises EAudioReadError when it cannot.
  virtual void SetFileName(const QString &AFileName) = 0;
  /// Milliseconds from the start of what the next read delivers.
  virtual TDurationMs PositionMs() const = 0;
  virtual void SetPositionMs(TDurationMs AValue) = 0;
  /// Bytes readable without waiting.
  virtual std::int64_t CanReadBytes() const { return 0; }
  virtual TDurationMs DurationMs() const = 0;
  virtual std::int64_t SizeBytes() const = 0;
  virtual void Start() {}
  virtual void Stop() {}
  virtual TWaveFormatEx WaveFormat() const = 0;

protected:
  TAudioReader() = default;
};
