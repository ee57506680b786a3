/*
 * Carries out the life of one player: load, play, pause, seek, stop and close. LoadMedia stores
 * the name, has a back end picked for it and leaves the opening to loadMediaImpl; Play loads first
 * when needed, then seeks and starts the back end. The name, the back end and FAudioFile
 * (position, length, envelope) are shared with the timer thread under FLock, which is recursive
 * because locked code calls other locking methods. Playback operations also clear FEnableTimers
 * through THoldOff, so that the timed jobs stay out of a half-finished change, and raise their own
 * events after both are released.
 */
#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_Clock.h"
#include "audio/Audio_VolumeMixer.h"
#include "audio/BassDll.h"
#include "audio/player/Audio_BassMixer.h"
#include "audio/player/Audio_BassRelayMixer.h"
#include "audio/player/Audio_DirectShowMixer.h"
#include "audio/player/Audio_UniPlayerDetail.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "media/Class_InfoData.h"
#include "media/MarkArithmetic.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

using uniplayer::DeviceJobMs;
using uniplayer::msText;
using uniplayer::steadyMs;
using uniplayer::THoldOff;
using uniplayer::TimerTickMs;

QString ToString(TUniPlayerMediaType AValue) {
  switch (AValue) {
  case dsmFile: return QString();
  case dsmMixer: return QStringLiteral("mixer://");
  case dsmRelay: return QStringLiteral("relay://");
  case dsmURL: return QStringLiteral("http");
  }
  // Reached by a value outside the enum, such as one cast from an integer.
  throw Exception(QStringLiteral("No ToString for TUniPlayerMediaType = %1").arg(int(AValue)));
}

TUniPlayerMediaType MediaTypeOf(const QString &AMediaName) {
  for (TUniPlayerMediaType t : {dsmFile, dsmMixer, dsmRelay, dsmURL}) {
    const QString prefix = ToString(t);
    if (!prefix.isEmpty() && AMediaName.startsWith(prefix, Qt::CaseInsensitive))
      return t;
  }
  return dsmFile;
}

// ---------------------------------------------------------------------------------------------
// Life

TUniPlayer::TUniPlayer()
    : FAudioFile(std::make_unique<TAudioFileProp>()),
      FMixerDevice(std::make_unique<TMixerDevice>(QString())),
      FMixerDevices(std::make_unique<TMixerDevices>(eRender)),
      FTimers(std::make_unique<TThreadTimers>()) {
  // Needs no lock here, as no other thread knows the player yet.
  resetPlayStateLocked();
  FDebugList.append(QString(50, QLatin1Char('=')));
  // The timer's thread starts last, after every field it reads has its value.
  FTimer = FTimers->NewTimer(QStringLiteral("TUniPlayer.FTimer"), false, TimerTickMs, [this](TThreadTimer *) {
    // While the tests' manual clock runs, the tests step the jobs themselves.
    if (!AudioManualClock())
      doTimer();
  });
}

TUniPlayer::~TUniPlayer() {
  // Raised before anything is taken down, so the handler can still query the player and its
  // medium.
  raise(OnDestroy);
  try {
    // An exception that leaves a destructor ends the program, so an error while closing, also one
    // from an event handler, is dropped.
    CloseMedia();
  } catch (...) {
  }
  // The timers go first: their handlers use everything below.
  FTimers.reset();
  // The callback captures this, and a caller of IMixer may keep the back end alive longer than the
  // player, so it is detached before the reference goes. Back ends used earlier were detached by
  // setMixerVersionLocked when it switched away from them.
  std::lock_guard lock(FLock);
  if (FIMixer)
    FIMixer->SetOnAudioBuffer({});
  FIMixer.reset();
  FIMixerBass.reset();
  FIMixerBassRelay.reset();
  FIMixerDirectShow.reset();
  FIMixerVolume.reset();
}

void TUniPlayer::raise(const TNotifyEvent &AEvent) {
  if (AEvent)
    AEvent(this);
}

// The exchange reads and writes in one step: when two threads set the same new status, one of them
// sees the old value and raises the event.
void TUniPlayer::setStatus(TPlayStatus AValue) {
  if (FStatus.exchange(AValue) != AValue)
    raise(OnStatusChanged);
}

void TUniPlayer::enableTimers(bool AValue) {
  // Never under FLock: a handler may be waiting for it.
  if (!FTimers)
    return;
  // Started anew, the device job waits its full interval, as a timer of its own would.
  if (AValue && !FTimer->Enabled())
    FDeviceDueMs = steadyMs() + DeviceJobMs;
  FTimers->SetEnabled(AValue);
}

void TUniPlayer::addDebugLog(const QString &AText, bool AContinuation) {
  if (!UseDebugLog.load())
    return;
  // A continuation line gets 12 spaces, the width of "hh:mm:ss.zzz", so that its text lines up
  // with the line above.
  const QString stamp =
      AContinuation ? QString(12, QLatin1Char(' ')) : QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
  std::lock_guard lock(FLock);
  FDebugList.append(stamp + QStringLiteral(" | ") + AText);
}

QStringList TUniPlayer::DebugList() const {
  std::lock_guard lock(FLock);
  return FDebugList;
}

void TUniPlayer::ClearDebugLog() {
  std::lock_guard lock(FLock);
  FDebugList.clear();
}

// ---------------------------------------------------------------------------------------------
// Properties

QString TUniPlayer::DirectShowTypes() const {
  std::lock_guard lock(FLock);
  return FDirectShowTypes;
}

void TUniPlayer::SetDirectShowTypes(const QString &AValue) {
  std::lock_guard lock(FLock);
  FDirectShowTypes = AValue;
}

// The lock ends before SetRealMixerDevice is called: being recursive, it would otherwise still be
// held while the back end moves its output.
void TUniPlayer::SetDevice(const TMixerDevice *AValue) {
  if (!AValue)
    return;
  {
    std::lock_guard lock(FLock);
    FMixerDevice->Assign(*AValue);
  }
  SetRealMixerDevice();
}

TUniMixerVersion TUniPlayer::MixerVersion() const {
  std::lock_guard lock(FLock);
  return FMixerVersion;
}

void TUniPlayer::SetMixerVersion(TUniMixerVersion AValue) {
  std::lock_guard lock(FLock);
  setMixerVersionLocked(AValue);
}

QString TUniPlayer::MediaName() const {
  std::lock_guard lock(FLock);
  return FMediaName;
}

TUniPlayerMediaType TUniPlayer::MediaType() const {
  std::lock_guard lock(FLock);
  return FMediaType;
}

double TUniPlayer::MaxVolumePercent() const {
  std::lock_guard lock(FLock);
  return FMaxVolumePercent;
}

// The new limit reaches a medium that is already playing, because the volume is applied again
// before the lock is released. SetMuted works the same way.
void TUniPlayer::SetMaxVolumePercent(double AValue) {
  std::lock_guard lock(FLock);
  FMaxVolumePercent = AValue;
  applyVolumeLocked();
}

void TUniPlayer::SetMuted(bool AValue) {
  std::lock_guard lock(FLock);
  FMuted = AValue;
  applyVolumeLocked();
}

// Makes a locked getter and setter for one duration field. The setter only stores the value: the
// play marks are not rebuilt here, but at the next updatePlayMarksLocked, which loading and Play
// call.
#define TALVENOR_PLAYER_PROPERTY(Name, Field)      \
  TDurationMs TUniPlayer::Name() const {           \
    std::lock_guard lock(FLock);                   \
    return Field;                                  \
  }                                                \
  void TUniPlayer::Set##Name(TDurationMs AValue) { \
    std::lock_guard lock(FLock);                   \
    Field = AValue;                                \
  }
TALVENOR_PLAYER_PROPERTY(FixedDurationMs, FFixedDurationMs)
TALVENOR_PLAYER_PROPERTY(StartPositionMs, FStartPositionMs)
TALVENOR_PLAYER_PROPERTY(MixCorrectionMs, FMixCorrectionMs)
TALVENOR_PLAYER_PROPERTY(PreloadMs, FPreloadMs)
#undef TALVENOR_PLAYER_PROPERTY

double TUniPlayer::SilenceDetectorPercent() const {
  std::lock_guard lock(FLock);
  return FSilenceDetectorPercent;
}

// The length kept in FAudioFile, which also limits seeking; FileDurationMs returns the length
// found at load.
TDurationMs TUniPlayer::DurationMs() const {
  std::lock_guard lock(FLock);
  return FAudioFile->DurationMs;
}

// A day has 86400000 ms, so 43200000 ms gives 0.5.
TDateTime TUniPlayer::Duration() const { return double(DurationMs()) / 86400000.0; }
double TUniPlayer::DurationSec() const { return double(DurationMs()) / 1000.0; }

TDurationMs TUniPlayer::PositionMs() const {
  std::lock_guard lock(FLock);
  return FAudioFile->PositionMs;
}

TDateTime TUniPlayer::Position() const { return double(PositionMs()) / 86400000.0; }
double TUniPlayer::PositionSec() const { return double(PositionMs()) / 1000.0; }
// Rounds to whole milliseconds (2.0006 s becomes 2001 ms) and then goes through the range check of
// SetPositionMs.
void TUniPlayer::SetPositionSec(double AValue) { SetPositionMs(markmath::FromSec(AValue)); }

double TUniPlayer::IntroSec() const {
  std::lock_guard lock(FLock);
  return double(FIntroMs) / 1000.0;
}

void TUniPlayer::SetIntroSec(double AValue) {
  std::lock_guard lock(FLock);
  FIntroMs = markmath::FromSec(AValue);
}

double TUniPlayer::OutroSec() const {
  std::lock_guard lock(FLock);
  return double(FOutroMs) / 1000.0;
}

void TUniPlayer::SetOutroSec(double AValue) {
  std::lock_guard lock(FLock);
  FOutroMs = markmath::FromSec(AValue);
}

// Seconds until the intro mark, or 0 when stopped, not loaded, without an intro or past the mark.
// With an intro of 10000 ms and a position of 4000 ms it gives 6.
double TUniPlayer::IntroLeftSec() const {
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  if (isLoadedLocked() && FStatus.load() != psStop && FIntroMs != 0 && position < FIntroMs)
    return double(markmath::Sub(FIntroMs, position)) / 1000.0;
  return 0;
}

// The outro is measured back from the end. With a duration of 200000 ms and an outro of 15000 ms
// it begins at 185000 ms, so position 190000 gives 10 seconds. Before that point, or past the
// duration, the result is 0.
double TUniPlayer::OutroLeftSec() const {
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  const TDurationMs duration = FAudioFile->DurationMs;
  if (isLoadedLocked() && FStatus.load() != psStop && FOutroMs != 0 && position >= markmath::Sub(duration, FOutroMs)) {
    const qint64 left = markmath::Sub(duration, position);
    if (left >= 0)
      return double(left) / 1000.0;
  }
  return 0;
}

TDurationMs TUniPlayer::BackPositionMs() const {
  std::lock_guard lock(FLock);
  return markmath::Sub(FAudioFile->DurationMs, FAudioFile->PositionMs);
}

double TUniPlayer::BackPositionSec() const { return double(BackPositionMs()) / 1000.0; }

std::shared_ptr<IMixerInterface> TUniPlayer::IMixer() const {
  std::lock_guard lock(FLock);
  return FIMixer;
}

// ---------------------------------------------------------------------------------------------
// State queries

bool TUniPlayer::isLoadedLocked() const {
  // Loaded means that the back end reports the very name the player holds. Clearing FMediaName is
  // therefore enough to make the player count as unloaded, which CloseMedia relies on. The caller
  // holds FLock.
  return !FMediaName.isEmpty() && FIMixer && FIMixer->GetMediaName() == FMediaName;
}

bool TUniPlayer::IsValidMixer() const {
  std::lock_guard lock(FLock);
  return FIMixer != nullptr;
}

bool TUniPlayer::IsLoaded() const {
  std::lock_guard lock(FLock);
  return isLoadedLocked();
}

bool TUniPlayer::IsStream() const { return MediaType() == dsmURL; }

bool TUniPlayer::IsMaxDuration() const {
  std::lock_guard lock(FLock);
  return FFileInfo.DurationMs.IsMax();
}

// The back end's own status, which can differ from Status(): a back end may have run out while the
// player still says psPlay.
TPlayStatus TUniPlayer::MixerStatus() const {
  std::lock_guard lock(FLock);
  return isLoadedLocked() ? FIMixer->GetStatus() : psStop;
}

// The lock covers the choice of the object, not the later use of the reference. FEmptyMeta is a
// member so that there is something to refer to without a back end.
TMixerMeta &TUniPlayer::Meta() {
  std::lock_guard lock(FLock);
  return FIMixer ? FIMixer->Meta() : FEmptyMeta;
}

TDurationMs TUniPlayer::FileDurationMs() const {
  std::lock_guard lock(FLock);
  return FFileInfo.DurationMs;
}

TFileInfo TUniPlayer::FileInfo() const {
  std::lock_guard lock(FLock);
  return FFileInfo;
}

// A channel number other than 0 reads channel 1. With AUseVolume a level of 20000 at volume 50000
// gives 10000.
int32_t TUniPlayer::GetMeter(int AChannel, bool AUseVolume) const {
  std::lock_guard lock(FLock);
  const int32_t level = FMeter[AChannel ? 1 : 0];
  return AUseVolume ? int32_t(std::trunc(level * VolumePercent())) : level;
}

int32_t TUniPlayer::GetMaxMeter(int AChannel, bool AUseVolume) const {
  std::lock_guard lock(FLock);
  const int32_t level = FMaxMeter[AChannel ? 1 : 0];
  return AUseVolume ? int32_t(std::trunc(level * VolumePercent())) : level;
}

// Full scale is 32768, so 16384 gives about -6 dB and 10 about -70 dB. The floor for 9 and below
// also keeps 0 away from the logarithm.
double TUniPlayer::LevelToDb(int32_t ALevel) {
  return ALevel > 9 ? 20.0 * std::log10(double(ALevel) / 32768.0) : -91.0;
}
double TUniPlayer::GetMeterDb(int AChannel, bool AUseVolume) const { return LevelToDb(GetMeter(AChannel, AUseVolume)); }
double TUniPlayer::GetMaxMeterDb(int AChannel, bool AUseVolume) const {
  return LevelToDb(GetMaxMeter(AChannel, AUseVolume));
}

TSimpleFade TUniPlayer::GetSimpleFade() const {
  std::lock_guard lock(FLock);
  return FAudioFile->SimpleFade;
}

TSimpleFade TUniPlayer::GetMixFade() const {
  std::lock_guard lock(FLock);
  return FAudioFile->MixFade;
}

TDurationMs TUniPlayer::GetMixPositionMs() const {
  std::lock_guard lock(FLock);
  return FAudioFile->MixPositionMs;
}

TDateTime TUniPlayer::GetRealStartTime() const {
  std::lock_guard lock(FLock);
  return FAudioFile->RealStartTime;
}

TDateTime TUniPlayer::GetRealStopTime() const {
  std::lock_guard lock(FLock);
  return FAudioFile->RealStopTime;
}

TDurationMs TUniPlayer::GetEnvelopeValue(TDurationMs APositionMs) const {
  std::lock_guard lock(FLock);
  return FAudioFile->VolumeMarks.GetMarkValue(APositionMs, 0);
}

// ---------------------------------------------------------------------------------------------
// Operations

void TUniPlayer::LoadMedia(const QString &AMediaName) {
  // Comes before the checks, so a load that fails on a missing file has still closed the previous
  // medium.
  CloseMedia();
  addDebugLog(QStringLiteral("LoadMedia: ") + AMediaName);
  {
    std::lock_guard lock(FLock);
    FMediaName = AMediaName;
    FFileInfo.Clear();
    // Has to run before the device check below, because choosing a back end is what fills
    // FMixerDevices and sets FMediaType.
    updateMixerVersionLocked();
    // FMediaName stays set, which lets Play tell a name without a back end from no name at all.
    if (!FIMixer)
      return;  // a name without a back end: nothing is loaded
    if (!FMixerDevices->HasReal())
      throw Exception(LangText(QStringLiteral("Error.NoSoundDevices")));
    if (FMediaType == dsmFile) {
      const QFileInfo info(AMediaName);
      if (!info.isFile())
        // The shared text names no file: the name follows on a line of its own, as in the
        // other places that report a missing file.
        throw Exception(LangText(QStringLiteral("Error.FileNotFound")) + QLatin1Char('\n') + AMediaName);
      if (info.size() == 0)
        throw Exception(LangFormat(QStringLiteral("Error.ZeroFileSize"), AMediaName));
    }
  }
  loadMediaImpl();
  addDebugLog(QStringLiteral("Duration: ") + msText(FileDurationMs()));
}

void TUniPlayer::loadMediaImpl() {
  // Back end and name are copied so that they can be used without the lock and compared with the
  // fields after the opening.
  std::shared_ptr<IMixerInterface> mixer = IMixer();
  const QString name = MediaName();
  try {
    if (!mixer)
      throw Exception(QStringLiteral("Mixer is not set"));
    THoldOff hold(FEnableTimers);
    // Callback, buffer length, priority and device must be in place before the back end opens the
    // medium.
    SetupMixer();
    // The back end may wait for a connection while the caller's events run: no lock held.
    FLoading = true;
    try {
      mixer->LoadMedia(name);
    } catch (...) {
      // Must be cleared on failure as well, or a later Stop would take the player for one that is
      // still opening.
      FLoading = false;
      throw;
    }
    FLoading = false;
    {
      std::lock_guard lock(FLock);
      // Events that ran during the opening may have closed this medium or loaded another; its
      // length and marks must not be overwritten then, and the timers are left as they are.
      if (FMediaName != name || FIMixer != mixer)
        return;  // replaced meanwhile
      FFileInfo.DurationMs = mixer->GetDurationMs();
      // A file for which the back end reports no length is measured separately, cut to whole
      // milliseconds: 12.3456 s becomes 12345 ms.
      if (FMediaType == dsmFile && FFileInfo.DurationMs == 0)
        FFileInfo.DurationMs = TDurationMs(qint64(std::trunc(GetMediaFileSeconds(name, false) * 1000.0)));
      updatePlayMarksLocked(0);
    }
  } catch (const std::exception &E) {
    addDebugLog(QStringLiteral("ERROR: LoadMediaImpl: ") + QString::fromUtf8(E.what()));
    throw;
  }
  // Set after the try block, where THoldOff has already put the old value back; set inside it, the
  // true would be lost.
  FEnableTimers = true;
  enableTimers(true);
}

void TUniPlayer::CloseMedia() {
  std::shared_ptr<IMixerInterface> mixer;
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked())
      return;
    // Keeps the back end alive and known for the last call below, even if a handler raised by Stop
    // switches to another one.
    mixer = FIMixer;
  }
  addDebugLog(QStringLiteral("CloseMedia: ") + MediaName());
  {
    std::lock_guard lock(FLock);
    // The name goes before Stop, so handlers raised there find nothing loaded. The flag is cleared
    // now too, so that the THoldOff in Stop restores false and not true.
    FMediaName.clear();
    FEnableTimers = false;
  }
  enableTimers(false);
  Stop();
  mixer->CloseMedia();
}

void TUniPlayer::Play(TDurationMs AStartPositionMs) {
  if (!IsLoaded()) {
    const QString name = MediaName();
    if (name.isEmpty())
      return;
    // Compared after the load: a Stop during the opening raises the counter, and playback must
    // then not begin although the load returned normally.
    const int abandoned = FAbandoned.load();
    LoadMedia(name);
    if (FAbandoned.load() != abandoned)
      return;  // stopped while it opened
    if (!IsLoaded()) {
      if (!IsValidMixer())  // no sound path for this name (a stream without the engine)
        throw Exception(LangFormat(QStringLiteral("Error.StreamIsNotSupported"), name));
      return;
    }
  }
  std::shared_ptr<IMixerInterface> mixer;
  bool changed;
  {
    // Created after LoadMedia, so the value it saves and restores is the true that the load has
    // set.
    THoldOff hold(FEnableTimers);
    {
      std::lock_guard lock(FLock);
      mixer = FIMixer;
      resetPlayStateLocked();
      resetMixStateLocked();
      // The status changes under the lock, but the event waits until the lock is gone. Playing
      // again while already playing raises OnPlay without OnStatusChanged.
      changed = FStatus.exchange(psPlay) != psPlay;
      updatePlayMarksLocked(0);
      applyVolumeLocked();
      addDebugLog(QStringLiteral("Play: ") + FMediaName);
      addDebugLog(QStringLiteral("Duration: ") +
                  (FFileInfo.DurationMs.IsMax() ? QStringLiteral("Max") : msText(FFileInfo.DurationMs)));
      FAudioFile->SetRealStartNow();
      seekToLocked(AStartPositionMs);
    }
    try {
      mixer->Play();  // a relay line may wait for its first buffer: no lock held
    } catch (...) {
      // Undoes the status set above, so a back end that fails to start does not leave the player
      // marked as playing.
      FStatus = psStop;
      if (changed)
        raise(OnStatusChanged);
      throw;
    }
  }
  if (changed)
    raise(OnStatusChanged);
  raise(OnPlay);
}

void TUniPlayer::seekToLocked(TDurationMs APositionMs) {
  if (!isLoadedLocked())
    return;
  FPrevPositionMs = APositionMs;
  FAudioFile->PositionMs = APositionMs;
  // A negative start is kept in PositionMs, while the back end begins at 0.
  FIMixer->SetPositionMs(APositionMs < 0 ? TDurationMs(0) : APositionMs);
  // Stored so that clock minus start gives the position: at clock 50000 a seek to 3000 stores
  // 47000, and a start at -2000 stores 52000.
  FAudioFile->StartTime_Stored = markmath::Sub(AudioClockMs(), APositionMs);
  applyVolumeLocked();
}

void TUniPlayer::Pause() {
  {
    THoldOff hold(FEnableTimers);
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || FStatus.load() != psPlay)
      return;
    addDebugLog(QStringLiteral("Pause: ") + FMediaName);
    // Also past the end of the fade-out: a kept end volume must not sound on while paused.
    FIMixer->Pause();
    FStatus = psPause;
  }
  raise(OnStatusChanged);
  raise(OnPause);
}

void TUniPlayer::UnPause() {
  {
    THoldOff hold(FEnableTimers);
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || FStatus.load() != psPause)
      return;
    addDebugLog(QStringLiteral("UnPause: ") + FMediaName);
    // Moves the start forward by the time spent paused. Paused at 30000 and resumed at clock
    // 100000, the start becomes 70000 and the position goes on from 30000.
    FAudioFile->StartTime_Stored = markmath::Sub(AudioClockMs(), FAudioFile->PositionMs);
    FIMixer->Play();
    FStatus = psPlay;
  }
  raise(OnStatusChanged);
  raise(OnUnPause);
}

void TUniPlayer::Stop() {
  {
    THoldOff hold(FEnableTimers);
    {
      std::lock_guard lock(FLock);
      if (FStatus.load() == psStop) {
        // The status is still psStop while a medium opens, so this case is told apart by FLoading.
        // The counter tells the waiting Play not to start.
        if (FLoading.load() && FIMixer) {
          ++FAbandoned;
          FIMixer->Stop();  // abandons a stream still connecting
        }
        return;
      }
      addDebugLog(QStringLiteral("Stop: ") + FMediaName);
      FAudioFile->SetRealStopNow();
      if (FIMixer) {
        FIMixer->Stop();
        // FMediaName is kept, so a later Play can load the same medium again.
        if (AutoCloseFile.load())
          FIMixer->CloseMedia();
      }
    }
    // A pending preload and the mix still fire, once.
    doPreload();
    // Runs with the lock released, because these steps raise events, and with the timer jobs held
    // off. The status becomes psStop only afterwards.
    Mix();
    std::lock_guard lock(FLock);
    resetPlayStateLocked();
    FStatus = psStop;
  }
  raise(OnStatusChanged);
  raise(OnStop);
}

void TUniPlayer::Prepare(TDurationMs APositionMs) {
  if (auto mixer = IMixer())
    mixer->Prepare(APositionMs);
}

void TUniPlayer::RestartMedia() {
  if (auto mixer = IMixer())
    mixer->RestartMedia();
}

void TUniPlayer::SetPositionMs(TDurationMs AValue) {
  THoldOff hold(FEnableTimers);
  std::lock_guard lock(FLock);
  // Both ends of the range are allowed. Play calls seekToLocked directly, which is how a negative
  // start gets past this check.
  if (!isLoadedLocked() || AValue < 0 || AValue > FAudioFile->DurationMs)
    return;
  addDebugLog(QStringLiteral("SetPositionMs ") + msText(AValue));
  seekToLocked(AValue);
  // The back end may have ended by itself while the player still counts as playing; a seek back
  // then has to start it again.
  if (FStatus.load() == psPlay && FIMixer->GetStatus() != psPlay)
    FIMixer->Play();
}
