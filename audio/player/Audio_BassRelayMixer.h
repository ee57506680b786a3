#pragma once

// The back end of a "relay://" line through the engine: the line's capture device recorded and
// queued into a playback stream on the output device. The output starts once the buffer length
// less 50 ms is queued and pauses (corks) when the queue falls below the buffer length less
// 200 ms, so it stays about one buffer behind the input.
//
// Threads: the player's threads call the interface; the capture's timer thread runs the record
// procedure (callback, queueing, the start/pause rule). Shared values are atomic or guarded.

#include "audio/Audio_DSCapture.h"
#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_MixerInterface.h"
#include "audio/player/Audio_Output.h"

#include <atomic>
#include <memory>
#include <mutex>

/// What the record procedure does with the output after queueing a block.
enum class TRelayAction { raKeep, raPlay, raPause };

/// The buffering rule: while the output plays, pause it when the queue (whole blocks) is empty
/// or below ABufferBytes less 200 ms; while it waits, play it once the queue reaches ABufferBytes
/// less 50 ms.
TRelayAction RelayOutputAction(bool AOutputPlaying, int64_t AQueuedBytes, int64_t ABufferBytes,
                               const TWaveFormatEx &AFormat);

class TBassRelayMixer : public IMixerInterface {
public:
  TBassRelayMixer(int AChannels, int ABit, int ARate);
  ~TBassRelayMixer() override;

  static TMixerDevices &PlayDevices() { return BassPlayDevices(); }
  static TMixerDevices &RecordDevices() { return BassRecordDevices(); }

  void CloseMedia() override;
  int32_t GetBufferMs() override { return FBufferMs.load(); }
  int32_t GetBufferPercent() override { return 100; }
  TMixerDevices &GetDevices() override { return BassPlayDevices(); }
  TMixerDevice *GetDevice() override { return &FPlayDevice; }
  TDurationMs GetDurationMs() override { return EndlessDurationMs; }
  QString GetMediaName() override;
  void GetMeter(int32_t &ALeft, int32_t &ARight) override;
  TAudioBufferCallBack GetOnAudioBuffer() override;
  /// Monotonic milliseconds since Play.
  TDurationMs GetPositionMs() override;
  TThreadPriority GetPriority() override { return FDummyThreadPriority.load(); }
  TPlayStatus GetStatus() override { return FStatus.load(); }
  /// From the output: playing (or waiting for data while started) psPlay, paused psPause.
  TPlayStatus GetRealStatus();
  int32_t GetVolume() override;
  TWaveFormatEx GetWaveFormat() override;
  /// Raises "Play format mismatch!…" when the recording and the output disagree, and a clear
  /// error when no capture device is found.
  void LoadMedia(const QString &AValue) override;
  TMixerMeta &Meta() override { return FMeta; }
  void Pause() override;
  void Play() override;
  void Prepare(TDurationMs) override {}
  void RestartCapture() override {}
  void RestartMedia() override {}
  void SetBufferMs(int32_t AValue) override;
  void SetDevice(TMixerDevice *AValue) override;
  void SetOnAudioBuffer(TAudioBufferCallBack AValue) override;
  void SetPositionMs(TDurationMs) override {}
  void SetPriority(TThreadPriority AValue) override { FDummyThreadPriority = AValue; }
  void SetVolume(int32_t AValue) override;
  void SetWaveFormat(const TWaveFormatEx &AValue) override;
  void Stop() override;

  bool IsBuffering() const { return false; }
  bool GetIsRestarting() const { return false; }
  int64_t ByteToMsec(int64_t ABytes);
  int64_t MsecToBytes(int64_t AMSec);
  /// Bytes queued in the output and not yet played.
  int64_t QueuedBytes() { return FOutput.QueuedBytes(); }
  void UpdateRealDevice();

private:
  void recordProc(const void *ABuffer, int32_t ASize);  // the capture's timer thread
  bool valid() const { return FOutput.IsOpen(); }

  std::atomic<int32_t> FBufferMs{1000};
  std::atomic<TThreadPriority> FDummyThreadPriority{TThreadPriority::tpIdle};
  mutable std::mutex FLock;  ///< name, formats
  QString FMediaName;
  TMixerMeta FMeta;
  TLockedValue<TAudioBufferCallBack> FOnAudioBuffer;
  TMixerDevice FPlayDevice;
  std::atomic<TPlayStatus> FStatus{psStop};
  TLockedValue<TWaveFormatEx> FWaveFormat;
  TWaveFormatEx FRecordWaveFormat, FPlayWaveFormat;
  std::atomic<int64_t> FStartTimeMs{0};
  TAudioOutput FOutput;
  std::unique_ptr<TDSCapture> FRecord;  ///< last: its timer calls recordProc
};
