#pragma once

// The preview player: plays one medium at a time (an audio file, an internet stream, a
// "mixer://" or "relay://" line) through the back end its name calls for, applies the fade of
// the file as a volume envelope, keeps a smooth play position of its own, reads the meters,
// follows the output device, raises the fade's preload, mix and stop events, detects silence
// and writes an optional debug log.
//
// Back ends by media name: a file the decoding engine takes -> TBassMixer; a file of
// DirectShowTypes, or one the engine does not take, or any file while the engine is off ->
// TDirectShowMixer (the fallback decoder); "http…" -> TBassMixer (stream); "relay://" ->
// TBassRelayMixer (TDirectShowMixer with BassRelay off or the engine off); "mixer://" ->
// TAudioVolumeMixer. Every back end but the last plays into a PulseAudio stream on the chosen
// device, or into the built-in "Null Output" device.
//
// Threads: create, use and destroy the player on one thread (the main thread in the program).
// Its three timed jobs (mix and position every 20 ms, device every 500 ms) share one timer thread
// ("TUniPlayer.FTimer", a tick every 20 ms: mix, then position, then the device job when its
// 500 ms are up): each wake-up of a thread costs more than the jobs themselves, so one thread
// instead of three keeps a playing player cheap. One lock guards the player's
// state; it is never held while an event is raised, while the main thread is waited for, or while
// a back end opens its media. The events of the mix logic (preload, mix, stop, pause at the end,
// silence) run on the main thread; OnPlay, OnPause, OnUnPause, OnStop and OnStatusChanged on
// the thread that called the operation; OnAudioBuffer on the back end's audio thread.

#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_MixerInterface.h"
#include "audio/player/Audio_FileProp.h"
#include "foundation/ThreadTimer.h"
#include "foundation/Values.h"
#include "media/SimpleFade.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/// The kind of a media name, by its prefix (compared ignoring case).
enum TUniPlayerMediaType { dsmFile, dsmMixer, dsmRelay, dsmURL };
/// The prefix: empty, "mixer://", "relay://", "http".
QString ToString(TUniPlayerMediaType AValue);
/// The first type whose prefix begins the name; dsmFile when none does.
TUniPlayerMediaType MediaTypeOf(const QString &AMediaName);

/// The back end in use.
enum TUniMixerVersion { uniNone, uniDirectShow, uniBass, uniBassRelay, uniVolumeMixer, uniStream };

struct TFileInfo {
  int32_t BitsPerSample = 0;
  int32_t BlockAlign = 0;
  TDurationMs DurationMs = 0;
  int32_t NumChannels = 0;
  int32_t SamplesPerSec = 0;
  void Clear() { *this = TFileInfo(); }
};

class TUniPlayer {
public:
  using TNotifyEvent = std::function<void(TUniPlayer *ASender)>;

  TUniPlayer();
  ~TUniPlayer();
  TUniPlayer(const TUniPlayer &) = delete;
  TUniPlayer &operator=(const TUniPlayer &) = delete;

  // --- Settings (read and written directly) ---------------------------------------------------
  /// Stop also closes the back end's media.
  std::atomic<bool> AutoCloseFile{false};
  /// Handed to the back end at load.
  std::atomic<int32_t> BufferMs{1000};
  std::atomic<TThreadPriority> Priority{TThreadPriority::tpIdle};
  /// A "relay://" line uses TBassRelayMixer while the engine is loaded.
  std::atomic<bool> BassRelay{true};
  std::atomic<bool> UseClearDSPSamples{false};
  std::atomic<bool> UseDebugLog{false};
  std::atomic<bool> StopOnFadeOut{true};
  std::atomic<bool> PauseOnEnd{false};

  /// ";" separated file masks always played through TDirectShowMixer.
  QString DirectShowTypes() const;
  void SetDirectShowTypes(const QString &AValue);
  /// The device asked for (never null).
  TMixerDevice *Device() const { return FMixerDevice.get(); }
  /// Copies the device (null is ignored) and re-resolves the output.
  void SetDevice(const TMixerDevice *AValue);
  /// A copy of the device list of the back end in use; empty until a back end was chosen.
  TMixerDevices &Devices() { return *FMixerDevices; }
  TUniMixerVersion MixerVersion() const;
  void SetMixerVersion(TUniMixerVersion AValue);
  QString MediaName() const;
  TUniPlayerMediaType MediaType() const;
  TPlayStatus Status() const { return FStatus.load(); }
  /// The volume last sent, 0..100000.
  int32_t Volume() const { return FVolume.load(); }
  double MaxVolumePercent() const;
  void SetMaxVolumePercent(double AValue);
  bool Muted() const { return FMuted.load(); }
  void SetMuted(bool AValue);
  /// When not 0 it replaces the loaded length when the envelope is built.
  TDurationMs FixedDurationMs() const;
  void SetFixedDurationMs(TDurationMs AValue);
  TDurationMs StartPositionMs() const;
  void SetStartPositionMs(TDurationMs AValue);
  TDurationMs MixCorrectionMs() const;
  void SetMixCorrectionMs(TDurationMs AValue);
  TDurationMs PreloadMs() const;
  void SetPreloadMs(TDurationMs AValue);
  bool IsMixed() const { return FMixed.load(); }
  void SetIsMixed(bool AValue) { FMixed = AValue; }
  bool IsPreloaded() const { return FPreloaded.load(); }
  void SetIsPreloaded(bool AValue) { FPreloaded = AValue; }
  bool IsMixing() const { return FIsMixing.load(); }
  bool IsPlayed() const { return FIsPlayed.load(); }
  bool IsSilenceDetected() const { return FSilenceDetected.load(); }
  double SilenceDetectorPercent() const;
  /// The debug log (a copy).
  QStringList DebugList() const;
  void ClearDebugLog();

  // --- Position and length --------------------------------------------------------------------
  TDurationMs DurationMs() const;
  /// Days.
  TDateTime Duration() const;
  double DurationSec() const;
  TDurationMs PositionMs() const;
  /// Seeks; nothing unless loaded and 0 <= AValue <= DurationMs.
  void SetPositionMs(TDurationMs AValue);
  TDateTime Position() const;
  double PositionSec() const;
  void SetPositionSec(double AValue);
  /// Whole ms, rounded.
  double IntroSec() const;
  void SetIntroSec(double AValue);
  double OutroSec() const;
  void SetOutroSec(double AValue);
  double IntroLeftSec() const;
  double OutroLeftSec() const;
  /// DurationMs - PositionMs (saturating).
  TDurationMs BackPositionMs() const;
  double BackPositionSec() const;

  // --- Operations ------------------------------------------------------------------------------
  /// Raises the language texts of "Error.NoSoundDevices", "Error.FileNotFound",
  /// "Error.ZeroFileSize" or the back end's error.
  void LoadMedia(const QString &AMediaName);
  void CloseMedia();
  /// Loads the current name when not loaded; raises "Error.StreamIsNotSupported" when the name
  /// leaves no back end.
  void Play(TDurationMs AStartPositionMs = 0);
  void Pause();
  void UnPause();
  void Stop();
  void Prepare(TDurationMs APositionMs);
  void RestartMedia();

  bool IsValidMixer() const;
  bool IsLoaded() const;
  bool IsStream() const;
  bool IsMaxDuration() const;
  TPlayStatus MixerStatus() const;
  /// The back end's meta, or an empty one.
  TMixerMeta &Meta();
  TDurationMs FileDurationMs() const;
  TFileInfo FileInfo() const;

  /// The last level of channel 0 or 1 (or its maximum), times VolumePercent with AUseVolume.
  int32_t GetMeter(int AChannel, bool AUseVolume) const;
  int32_t GetMaxMeter(int AChannel, bool AUseVolume) const;
  double GetMeterDb(int AChannel, bool AUseVolume) const;
  double GetMaxMeterDb(int AChannel, bool AUseVolume) const;
  /// 20 log10(level / 32768) above 9, else -91.
  static double LevelToDb(int32_t ALevel);
  double VolumePercent() const { return double(FVolume.load()) / 100000.0; }

  TSimpleFade GetSimpleFade() const;
  void SetSimpleFade(const TSimpleFade &AValue);
  TSimpleFade GetMixFade() const;
  TDurationMs GetMixPositionMs() const;
  TDateTime GetRealStartTime() const;
  TDateTime GetRealStopTime() const;
  /// The volume envelope's level at a position (before MaxVolumePercent).
  TDurationMs GetEnvelopeValue(TDurationMs APositionMs) const;
  void FadeIn();
  void FadeOut(bool AMix);
  void Mix();
  void DisableOnMix();
  void ResetMixState();
  void ResetSilenceDetected();
  void SetSilenceDetected(bool ASilenceDetected);
  void DoOnSilenceDetector();

  /// The cached TBassMixer (null while the engine is not loaded).
  std::shared_ptr<IMixerInterface> CreateMixerBass();
  void SetupMixer();
  void SetRealMixerDevice();

  /// The three timed jobs (public so that tests stepping a manual clock can run them).
  void DoMixTimer();
  void DoPositionTimer();
  void DoDeviceTimer();

  /// The back end in use, or none.
  std::shared_ptr<IMixerInterface> IMixer() const;

  // --- Events -----------------------------------------------------------------------------------
  TNotifyEvent OnStatusChanged, OnPlay, OnPause, OnUnPause, OnStop, OnMix, OnPreloadNext, OnPauseOnEnd,
      OnSilenceDetector, OnDestroy;
  /// Each decoded block, on the back end's audio thread.
  TAudioBufferCallBack OnAudioBuffer;

  /// The DirectShow volume (hundredths of a decibel) of a volume 0..100000.
  static int32_t VolumeToDirectShow(int32_t AVolume);

private:
  using TLock = std::unique_lock<std::recursive_mutex>;

  void setStatus(TPlayStatus AValue);  // raises OnStatusChanged (lock not held)
  void addDebugLog(const QString &AText, bool AContinuation = false);
  void updateMixerVersionLocked();
  void setMixerVersionLocked(TUniMixerVersion AValue);
  void loadMediaImpl();
  void resetPlayStateLocked();
  void resetMixStateLocked();
  void updatePlayMarksLocked(TDurationMs ACurPosition);
  void applyVolumeLocked();
  void updatePositionLocked();
  void updateMetersLocked();
  void seekToLocked(TDurationMs APositionMs);
  void silenceDetectorLocked(QList<std::function<void()>> &AEvents);
  void stopFadeMix();
  void logStateLocked(const QString &AEvent, TDurationMs APlayPos, TDurationMs AMixPos);
  void doPreload();
  void doPauseOnEnd();
  bool isLoadedLocked() const;
  int32_t onInternalAudioBuffer(const void *AData, int32_t ASize, TWaveFormatEx AFormat);
  void raise(const TNotifyEvent &AEvent);
  void enableTimers(bool AValue);
  void doTimer();  // one tick of the timer thread: the jobs that are due

  mutable std::recursive_mutex FLock;

  QString FMediaName;
  TUniPlayerMediaType FMediaType = dsmFile;
  TUniMixerVersion FMixerVersion = uniNone;
  std::shared_ptr<IMixerInterface> FIMixer;
  std::shared_ptr<IMixerInterface> FIMixerBass, FIMixerBassRelay, FIMixerDirectShow, FIMixerVolume;
  std::unique_ptr<TAudioFileProp> FAudioFile;
  TFileInfo FFileInfo;
  TDurationMs FFixedDurationMs = 0;
  TDurationMs FStartPositionMs = 0;
  TDurationMs FMixCorrectionMs = 0;
  TDurationMs FPreloadMs = 0;
  QString FDirectShowTypes;
  std::unique_ptr<TMixerDevice> FMixerDevice;
  std::unique_ptr<TMixerDevices> FMixerDevices;
  TMixerDevice *FRealDevice = nullptr;  ///< an entry of FMixerDevices
  std::atomic<TPlayStatus> FStatus{psStop};
  std::atomic<int32_t> FVolume{0};
  double FMaxVolumePercent = 1.0;
  std::atomic<bool> FMuted{false};
  int32_t FMeter[2] = {0, 0};
  int32_t FMaxMeter[2] = {0, 0};
  TDurationMs FPrevPositionMs = 0;
  int64_t FLastMeasureTimeMs = 0;
  std::atomic<bool> FPreloaded{false}, FMixed{false}, FIsMixing{false}, FIsPlayed{false};
  std::atomic<bool> FSilenceDetected{false};
  int64_t FSilenceDetectorTimeMs = 0;
  double FSilenceDetectorPercent = 0;
  TDurationMs FIntroMs = 0, FOutroMs = 0;
  /// True while a back end opens the media (Stop then abandons the opening).
  std::atomic<bool> FLoading{false};
  /// Counts the Stops that abandoned an opening: a Play whose load was abandoned does not play.
  std::atomic<int> FAbandoned{0};
  /// False while a public operation runs: the timer handlers do nothing then.
  std::atomic<bool> FEnableTimers{false};
  QStringList FDebugList;
  TMixerMeta FEmptyMeta;

  /// When the device job runs next (steady clock, ms); set anew when the timer starts.
  std::atomic<int64_t> FDeviceDueMs{0};
  std::unique_ptr<TThreadTimers> FTimers;  ///< last: the handlers use the fields above
  TThreadTimer *FTimer = nullptr;
};
