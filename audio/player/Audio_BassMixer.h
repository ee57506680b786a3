#pragma once

// The back end of files the decoding engine takes and of internet streams ("http…"): the
// engine's stream decoded by a feeder thread into an output (Audio_Output.h), with the audio
// tap, the stream's meta ("StreamTitle") and a reconnect of a stream that delivered nothing for
// more than 5 s.
//
// Threads: the player's threads call the interface (one at a time); the feeder thread decodes
// and calls the audio callback and, for streams, the meta update; the reconnect timer's thread
// and the restart worker reconnect. Shared state is guarded by FLock (never held while a stream
// connects) or atomic.

#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_MixerInterface.h"
#include "audio/BassStream.h"
#include "audio/player/Audio_Output.h"
#include "foundation/ThreadTimer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

/// Made with std::make_shared only: its threads hold it by weak reference.
class TBassMixer : public IMixerInterface, public std::enable_shared_from_this<TBassMixer> {
public:
  /// How long opening a stream may take before it counts as failed (tests shorten it).
  static inline std::atomic<int> StreamOpenTimeoutMs{10000};
  /// A stream silent for longer than this is reopened.
  static constexpr int StallTimeoutMs = 5000;

  TBassMixer();
  ~TBassMixer() override;

  static TMixerDevices &MixerDevices() { return BassPlayDevices(); }
  /// A name that begins with "http" (any case).
  static bool IsStreamName(const QString &AName);

  void CloseMedia() override;
  int32_t GetBufferMs() override { return FBufferMs.load(); }
  int32_t GetBufferPercent() override;
  TMixerDevices &GetDevices() override { return BassPlayDevices(); }
  TMixerDevice *GetDevice() override { return &FDevice; }
  TDurationMs GetDurationMs() override { return FDurationMs.load(); }
  QString GetMediaName() override;
  void GetMeter(int32_t &ALeft, int32_t &ARight) override;
  TAudioBufferCallBack GetOnAudioBuffer() override;
  TDurationMs GetPositionMs() override;
  TThreadPriority GetPriority() override { return TThreadPriority::tpNormal; }
  TPlayStatus GetStatus() override;
  int32_t GetVolume() override;
  TWaveFormatEx GetWaveFormat() override;
  /// Raises the text of "Error.FileIsNotSupported" for a file the engine cannot open; a stream
  /// that cannot be opened sets Info_Error instead.
  void LoadMedia(const QString &AValue) override;
  /// Brings in the meta text the stream sent meanwhile; call it on the player's threads only.
  TMixerMeta &Meta() override;
  void Pause() override;
  void Play() override;
  void Prepare(TDurationMs APositionMs) override;
  void RestartCapture() override {}
  void RestartMedia() override;
  void SetBufferMs(int32_t AValue) override;
  void SetDevice(TMixerDevice *AValue) override;
  void SetOnAudioBuffer(TAudioBufferCallBack AValue) override;
  void SetPositionMs(TDurationMs AMSec) override;
  void SetPriority(TThreadPriority) override {}
  void SetVolume(int32_t AValue) override;
  void SetWaveFormat(const TWaveFormatEx &) override {}
  void Stop() override;

  void UpdateCodecInfo();
  void UpdateMeta();
  void UpdateRealDevice();
  /// The output's played data reached the end of a file (or the stream ran dry).
  bool IsStalled();

private:
  bool valid();          // under FLock
  bool stalledLocked();  // under FLock
  void internalPlay();   // under FOpLock
  void internalStop();   // under FOpLock
  // The steps of a load, each under FOpLock.
  void loadMediaLocked(const QString &AValue);
  struct TPendingOpen;
  /// Opens a stream on the opening thread and waits for it (bounded, abandoned by a newer
  /// generation); null when it failed or was given up.
  TBassStreamPtr openURL(const QString &AUrl, uint64_t AGeneration);
  TBassStreamPtr waitForOpening(TPendingOpen &APending, uint64_t AGeneration);
  /// Cancels the opening thread's connection and waits for the thread (called before the next
  /// opening and when the back end goes).
  void endOpening();
  /// Installs the opened stream (FLock) unless the load is out of date; false then.
  bool takeStream(const QString &AValue, uint64_t AGeneration, TBassStreamPtr AStream);
  /// A file the engine cannot open raises; a stream that cannot be opened sets Info_Error.
  void refuseLoad(const QString &AValue, bool AIsStream);
  /// The output format, and for a stream the meta update from the feeder thread (FLock).
  void setUpStream(uint64_t AGeneration, bool AIsStream);
  int feed();  // the feeder's step: ms it may sleep (TAudioFeeder::TTimedStep)
  void onReconnectTimer();
  int64_t nowMs() const;

  /// Serialises the operations (load, play, seek, restart...): a restart never runs into a
  /// load. Recursive: a restart loads.
  std::recursive_mutex FOpLock;
  /// Guards the stream, the output's set-up and the callback between the feeder and the rest.
  mutable std::mutex FLock;

  std::atomic<int32_t> FBufferMs{1000};
  std::shared_ptr<TBassStream> FStream;
  /// One per stream, held while it decodes or seeks (taken before FLock): a read blocked on the
  /// network holds only its own stream's. Replaced under FOpLock and FLock.
  std::shared_ptr<std::mutex> FReadLock = std::make_shared<std::mutex>();
  TMixerDevice FDevice;
  std::atomic<TDurationMs> FDurationMs{0};
  std::atomic<bool> FIsRestartingMedia{false};
  std::atomic<int64_t> FLastBufferReadMs{0};  ///< monotonic ms of the last decoded block; 0 = not watching
  QString FMediaName;
  TMixerMeta FMeta;      ///< written on the player's threads only
  QString FPendingMeta;  ///< the last meta text of the feeder thread, not yet read (FLock)
  bool FHasPendingMeta = false;
  TLockedValue<TAudioBufferCallBack> FOnAudioBuffer;
  std::atomic<TPlayStatus> FStatus{psStop};
  TWaveFormatEx FWaveFormat;
  std::atomic<int32_t> FVolume{100000};
  /// Each load or stop gets a new number; a stream that connects for an older one is dropped.
  std::atomic<uint64_t> FGeneration{0};
  std::atomic<bool> FEnded{false};
  TDurationMs FSeekBaseMs = 0;  ///< media position of the output's played count 0
  uint64_t FSeeks = 0;          ///< counts the output's flushes (FLock): a block read before one is dropped

  /// The opening thread of the latest stream and what it opens (under FOpLock).
  std::thread FOpeningThread;
  std::shared_ptr<TPendingOpen> FOpening;

  TAudioOutput FOutput;
  TAudioFeeder FFeeder;
  std::unique_ptr<TThreadTimer> FReconnectTimer;  ///< last: its handler uses the fields above
};
