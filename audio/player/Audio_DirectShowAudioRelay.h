#pragma once

// The reader of a "relay://" line: the live input of the line's capture device, pulled by its
// consumer (the fallback back end). Endless; its position counts monotonic milliseconds since
// Start.
//
// Threads: one consumer thread at a time; the capture fills its ring on the sound server's thread.

#include "audio/AudioReader.h"
#include "audio/Audio_DSCapture.h"
#include "audio/Audio_MixerLine.h"

#include <atomic>
#include <memory>

class TDirectShowAudioRelay final : public TAudioReader {
public:
  TDirectShowAudioRelay(int AChannels, int ABit, int ARate);
  ~TDirectShowAudioRelay() override;

  int32_t BufferMs() const { return FCapture->BufferMs(); }
  void SetBufferMs(int32_t AValue) { FCapture->SetBufferMs(AValue); }
  bool Active() const { return FCapture->Active(); }
  TDSCapture &Capture() { return *FCapture; }

  /// Never raises: no data gives a silent buffer and 0.
  int ReadRaw(void *ABuffer, int ASize) override;
  QString FileName() const override { return FLine->FullID(); }
  /// A "relay://" line id; the capture is pointed at the line's capture device.
  void SetFileName(const QString &AFileName) override;
  TDurationMs PositionMs() const override;
  void SetPositionMs(TDurationMs) override {}
  std::int64_t CanReadBytes() const override { return FCapture->CanReadBytes(); }
  TDurationMs DurationMs() const override { return TDurationMs::Max(); }
  std::int64_t SizeBytes() const override { return INT64_MAX; }
  /// Starts the capture without its timer: the consumer pulls.
  void Start() override;
  void Stop() override;
  TWaveFormatEx WaveFormat() const override { return FCapture->WaveFormat; }

private:
  std::unique_ptr<TMixerLine> FLine;
  std::unique_ptr<TDSCapture> FCapture;
  std::atomic<int64_t> FStartTimeMs{0};
};
