#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_Clock.h"
#include "audio/Audio_VolumeMixer.h"
#include "audio/BassDll.h"
#include "audio/player/Audio_BassMixer.h"
#include "audio/player/Audio_BassRelayMixer.h"
#include "audio/player/Audio_DirectShowMixer.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "media/Class_InfoData.h"
#include "media/MarkArithmetic.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace {

/// Clears a flag for its lifetime and restores what it was.
class THoldOff {
public:
  explicit THoldOff(std::atomic<bool> &AFlag) : FFlag(AFlag), FOld(AFlag.exchange(false)) {}
  ~THoldOff() { FFlag = FOld; }

private:
  std::atomic<bool> &FFlag;
  bool FOld;
};

QString msText(TDurationMs AValue) { return QString::number(qint64(AValue)); }

// The timer thread's tick, the period of the mix and position jobs, and that of the device job.
constexpr int TimerTickMs = 20;
constexpr int64_t DeviceJobMs = 500;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

QString ToString(TUniPlayerMediaType AValue) {
  switch (AValue) {
  case dsmFile: return QString();
  case dsmMixer: return QStringLiteral("mixer://");
  case dsmRelay: return QStringLiteral("relay://");
  case dsmURL: return QStringLiteral("http");
  }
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
  raise(OnDestroy);
  try {
    CloseMedia();
  } catch (...) {
  }
  // The timers go first: their handlers use everything below.
  FTimers.reset();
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

#define TALVENOR_PLAYER_PROPERTY(Name, Field)            \
  TDurationMs TUniPlayer::Name() const {                 \
    std::lock_guard lock(FLock);                         \
    return Field;                                        \
  }                                                      \
  void TUniPlayer::Set##Name(TDurationMs AValue) {       \
    std::lock_guard lock(FLock);                         \
    Field = AValue;                                      \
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

TDurationMs TUniPlayer::DurationMs() const {
  std::lock_guard lock(FLock);
  return FAudioFile->DurationMs;
}

TDateTime TUniPlayer::Duration() const { return double(DurationMs()) / 86400000.0; }
double TUniPlayer::DurationSec() const { return double(DurationMs()) / 1000.0; }

TDurationMs TUniPlayer::PositionMs() const {
  std::lock_guard lock(FLock);
  return FAudioFile->PositionMs;
}

TDateTime TUniPlayer::Position() const { return double(PositionMs()) / 86400000.0; }
double TUniPlayer::PositionSec() const { return double(PositionMs()) / 1000.0; }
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

double TUniPlayer::IntroLeftSec() const {
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  if (isLoadedLocked() && FStatus.load() != psStop && FIntroMs != 0 && position < FIntroMs)
    return double(markmath::Sub(FIntroMs, position)) / 1000.0;
  return 0;
}

double TUniPlayer::OutroLeftSec() const {
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  const TDurationMs duration = FAudioFile->DurationMs;
  if (isLoadedLocked() && FStatus.load() != psStop && FOutroMs != 0 &&
      position >= markmath::Sub(duration, FOutroMs)) {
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
// Back ends

std::shared_ptr<IMixerInterface> TUniPlayer::CreateMixerBass() {
  std::lock_guard lock(FLock);
  if (!FIMixerBass && IsBassLoaded())
    FIMixerBass = std::make_shared<TBassMixer>();
  return IsBassLoaded() ? FIMixerBass : nullptr;
}

void TUniPlayer::updateMixerVersionLocked() {
  if (FMediaName.isEmpty()) {
    FMediaType = dsmFile;
    setMixerVersionLocked(uniNone);
    return;
  }
  FMediaType = MediaTypeOf(FMediaName);
  switch (FMediaType) {
  case dsmFile: {
    const bool directShow = TFileFind::MatchesFilter(QFileInfo(FMediaName).fileName(), FDirectShowTypes) &&
                            !FDirectShowTypes.trimmed().isEmpty();
    setMixerVersionLocked(directShow || !IsBassLoaded() || !IsBassFile(FMediaName) ? uniDirectShow : uniBass);
    break;
  }
  case dsmMixer: setMixerVersionLocked(uniVolumeMixer); break;
  case dsmRelay: setMixerVersionLocked(BassRelay.load() && IsBassLoaded() ? uniBassRelay : uniDirectShow); break;
  case dsmURL: setMixerVersionLocked(uniStream); break;
  }
}

void TUniPlayer::setMixerVersionLocked(TUniMixerVersion AValue) {
  if (AValue == uniNone) {
    if (FIMixer)
      FIMixer->SetOnAudioBuffer({});
    FIMixer.reset();
    FMixerVersion = uniNone;
    return;
  }
  if (AValue == FMixerVersion && FIMixer)
    return;
  if (FIMixer)
    FIMixer->SetOnAudioBuffer({});
  FIMixer.reset();
  std::shared_ptr<IMixerInterface> mixer;
  const TWaveFormatEx format = FMixerDevice->GetAudioFormat();
  switch (AValue) {
  case uniBass:
  case uniStream: mixer = CreateMixerBass(); break;
  case uniBassRelay:
    if (IsBassLoaded()) {
      if (!FIMixerBassRelay)
        FIMixerBassRelay = std::make_shared<TBassRelayMixer>(format.nChannels, format.wBitsPerSample, int(format.nSamplesPerSec));
      mixer = FIMixerBassRelay;
    }
    break;
  case uniDirectShow:
    if (!FIMixerDirectShow)
      FIMixerDirectShow = std::make_shared<TDirectShowMixer>();
    mixer = FIMixerDirectShow;
    break;
  case uniVolumeMixer:
    if (!FIMixerVolume)
      FIMixerVolume = std::make_shared<TAudioVolumeMixer>(format.nChannels, format.wBitsPerSample, int(format.nSamplesPerSec));
    mixer = FIMixerVolume;
    break;
  case uniNone: break;
  }
  if (mixer) {
    FIMixer = mixer;
    FMixerVersion = AValue;
    FMixerDevices->Assign(mixer->GetDevices(), true);
    FRealDevice = nullptr;
  } else {
    FMixerVersion = uniNone;
  }
}

void TUniPlayer::SetupMixer() {
  std::shared_ptr<IMixerInterface> mixer = IMixer();
  if (!mixer)
    return;
  mixer->SetOnAudioBuffer([this](const void *AData, int32_t ASize, TWaveFormatEx AFormat) {
    return onInternalAudioBuffer(AData, ASize, AFormat);
  });
  mixer->SetBufferMs(BufferMs.load());
  mixer->SetPriority(Priority.load());
  SetRealMixerDevice();
}

void TUniPlayer::SetRealMixerDevice() {
  std::shared_ptr<IMixerInterface> mixer;
  TMixerDevice *device = nullptr;
  try {
    std::lock_guard lock(FLock);
    if (!FIMixer || !FMixerDevices)
      return;
    const QString previous = FRealDevice ? FRealDevice->ID : QString();
    const bool hadDevice = FRealDevice != nullptr;
    FMixerDevices->UpdateDefaultDevice();
    FRealDevice = FMixerDevices->FindDevice(FMixerDevice.get(), true, true);
    if (FRealDevice && (!hadDevice || previous.compare(FRealDevice->ID, Qt::CaseInsensitive) != 0)) {
      mixer = FIMixer;
      device = FRealDevice;
    }
  } catch (...) {
    return;
  }
  // Moving an output may wait for the sound server: outside the lock. The device is an entry of
  // FMixerDevices, which only the player's own thread refills (at a change of back end).
  try {
    if (mixer)
      mixer->SetDevice(device);
  } catch (...) {
    // playback stays on the previous device
  }
}

int32_t TUniPlayer::onInternalAudioBuffer(const void *AData, int32_t ASize, TWaveFormatEx AFormat) {
  // The back end's audio thread: OnAudioBuffer is set before playing and read here unguarded by
  // contract (set it while stopped).
  if (!OnAudioBuffer)
    return ASize;
  try {
    OnAudioBuffer(AData, ASize, AFormat);
  } catch (const std::exception &E) {
    addDebugLog(QStringLiteral("ERROR: OnInternalAudioBuffer: ") + QString::fromUtf8(E.what()));
  }
  return ASize;
}

int32_t TUniPlayer::VolumeToDirectShow(int32_t AVolume) {
  if (AVolume <= 0)
    return -10000;
  return int32_t(std::trunc(2000.0 * std::log10(double(AVolume) / 100000.0)));
}

// ---------------------------------------------------------------------------------------------
// State queries

bool TUniPlayer::isLoadedLocked() const {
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

TPlayStatus TUniPlayer::MixerStatus() const {
  std::lock_guard lock(FLock);
  return isLoadedLocked() ? FIMixer->GetStatus() : psStop;
}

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

double TUniPlayer::LevelToDb(int32_t ALevel) { return ALevel > 9 ? 20.0 * std::log10(double(ALevel) / 32768.0) : -91.0; }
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
  CloseMedia();
  addDebugLog(QStringLiteral("LoadMedia: ") + AMediaName);
  {
    std::lock_guard lock(FLock);
    FMediaName = AMediaName;
    FFileInfo.Clear();
    updateMixerVersionLocked();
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
  std::shared_ptr<IMixerInterface> mixer = IMixer();
  const QString name = MediaName();
  try {
    if (!mixer)
      throw Exception(QStringLiteral("Mixer is not set"));
    THoldOff hold(FEnableTimers);
    SetupMixer();
    // The back end may wait for a connection while the caller's events run: no lock held.
    FLoading = true;
    try {
      mixer->LoadMedia(name);
    } catch (...) {
      FLoading = false;
      throw;
    }
    FLoading = false;
    {
      std::lock_guard lock(FLock);
      if (FMediaName != name || FIMixer != mixer)
        return;  // replaced meanwhile
      FFileInfo.DurationMs = mixer->GetDurationMs();
      if (FMediaType == dsmFile && FFileInfo.DurationMs == 0)
        FFileInfo.DurationMs = TDurationMs(qint64(std::trunc(GetMediaFileSeconds(name, false) * 1000.0)));
      updatePlayMarksLocked(0);
    }
  } catch (const std::exception &E) {
    addDebugLog(QStringLiteral("ERROR: LoadMediaImpl: ") + QString::fromUtf8(E.what()));
    throw;
  }
  FEnableTimers = true;
  enableTimers(true);
}

void TUniPlayer::CloseMedia() {
  std::shared_ptr<IMixerInterface> mixer;
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked())
      return;
    mixer = FIMixer;
  }
  addDebugLog(QStringLiteral("CloseMedia: ") + MediaName());
  {
    std::lock_guard lock(FLock);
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
    THoldOff hold(FEnableTimers);
    {
      std::lock_guard lock(FLock);
      mixer = FIMixer;
      resetPlayStateLocked();
      resetMixStateLocked();
      changed = FStatus.exchange(psPlay) != psPlay;
      updatePlayMarksLocked(0);
      applyVolumeLocked();
      addDebugLog(QStringLiteral("Play: ") + FMediaName);
      addDebugLog(QStringLiteral("Duration: ") + (FFileInfo.DurationMs.IsMax() ? QStringLiteral("Max") : msText(FFileInfo.DurationMs)));
      FAudioFile->SetRealStartNow();
      seekToLocked(AStartPositionMs);
    }
    try {
      mixer->Play();  // a relay line may wait for its first buffer: no lock held
    } catch (...) {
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
  FIMixer->SetPositionMs(APositionMs < 0 ? TDurationMs(0) : APositionMs);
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
        if (AutoCloseFile.load())
          FIMixer->CloseMedia();
      }
    }
    // A pending preload and the mix still fire, once.
    doPreload();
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
  if (!isLoadedLocked() || AValue < 0 || AValue > FAudioFile->DurationMs)
    return;
  addDebugLog(QStringLiteral("SetPositionMs ") + msText(AValue));
  seekToLocked(AValue);
  if (FStatus.load() == psPlay && FIMixer->GetStatus() != psPlay)
    FIMixer->Play();
}

// ---------------------------------------------------------------------------------------------
// Envelope, position, volume, meters

void TUniPlayer::updatePlayMarksLocked(TDurationMs ACurPosition) {
  if (FIsMixing.load())
    return;
  FAudioFile->CreatePlayMarks(ACurPosition, FFixedDurationMs != 0 ? FFixedDurationMs : FFileInfo.DurationMs, true);
}

void TUniPlayer::SetSimpleFade(const TSimpleFade &AValue) {
  std::lock_guard lock(FLock);
  if (FIsMixing.load())
    return;
  FAudioFile->SimpleFade = AValue;
  updatePlayMarksLocked(0);
}

void TUniPlayer::applyVolumeLocked() {
  if (!isLoadedLocked() || FStatus.load() == psStop)
    return;
  const double v = double(FAudioFile->VolumeMarks.GetMarkValue(FAudioFile->PositionMs, 0));
  int32_t volume = int32_t(std::clamp<double>(std::nearbyint(v * FMaxVolumePercent), 0, 100000));
  if (FMuted.load())
    volume = 0;
  FVolume = volume;
  FIMixer->SetVolume(FMixerVersion == uniDirectShow ? VolumeToDirectShow(volume) : volume);
}

void TUniPlayer::updatePositionLocked() {
  if (!isLoadedLocked() || FAudioFile->StartTime_Stored == 0)
    return;
  const int64_t now = AudioClockMs();
  TDurationMs clock = std::max<qint64>(markmath::Sub(now, FAudioFile->StartTime_Stored), 0);
  if (clock < FPrevPositionMs || clock > markmath::Add(FPrevPositionMs, 1000)) {
    FAudioFile->StartTime_Stored = markmath::Sub(now, FPrevPositionMs);
    clock = FPrevPositionMs;
  }
  TDurationMs position = clock;
  if (!FFileInfo.DurationMs.IsMax()) {
    try {
      const qint64 mixerPosition = std::max<qint64>(FIMixer->GetPositionMs(), 0);
      position = std::clamp<qint64>(mixerPosition, clock, markmath::Add(clock, 250));
    } catch (...) {
      position = clock;
    }
  }
  FPrevPositionMs = position;
  FAudioFile->StartTime_Stored = markmath::Sub(now, position);
  FAudioFile->PositionMs = std::max<qint64>(position, 0);
  if (position > 0)
    FIsPlayed = true;
}

void TUniPlayer::updateMetersLocked() {
  int32_t left = 0, right = 0;
  FIMixer->GetMeter(left, right);
  FMeter[0] = left;
  FMeter[1] = right;
  FMaxMeter[0] = std::max(FMaxMeter[0], left);
  FMaxMeter[1] = std::max(FMaxMeter[1], right);
}

void TUniPlayer::resetPlayStateLocked() {
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
  FSilenceDetectorPercent = 0;
  FLastMeasureTimeMs = 0;
  FPrevPositionMs = 0;
  FMeter[0] = FMeter[1] = FMaxMeter[0] = FMaxMeter[1] = 0;
  FAudioFile->StartTime_Stored = 0;
  FAudioFile->PositionMs = 0;
  FVolume = 0;
  FIsPlayed = false;
}

// ---------------------------------------------------------------------------------------------
// Mix logic

void TUniPlayer::DisableOnMix() {
  FPreloaded = true;
  FMixed = true;
}

void TUniPlayer::resetMixStateLocked() {
  FPreloaded = false;
  FIsMixing = false;
  FMixed = false;
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
}

void TUniPlayer::ResetMixState() {
  std::lock_guard lock(FLock);
  resetMixStateLocked();
}

void TUniPlayer::doPreload() {
  if (FPreloaded.exchange(true))
    return;
  addDebugLog(QStringLiteral("DoPreload: ") + MediaName());
  raise(OnPreloadNext);
}

void TUniPlayer::Mix() {
  if (FMixed.load())
    return;
  FIsMixing = true;
  addDebugLog(QStringLiteral("Mix: ") + MediaName());
  {
    std::lock_guard lock(FLock);
    FAudioFile->SetRealStopNow();
  }
  FMixed = true;
  raise(OnMix);
}

void TUniPlayer::doPauseOnEnd() {
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || FStatus.load() != psPlay)
      return;
    addDebugLog(QStringLiteral("DoPauseOnEnd: ") + FMediaName);
    PauseOnEnd = false;
  }
  raise(OnPauseOnEnd);
  {
    std::lock_guard lock(FLock);
    resetMixStateLocked();
    // The back end pauses as well: a kept end volume must not sound on.
    if (FIMixer)
      FIMixer->Pause();
  }
  setStatus(psPause);
}

void TUniPlayer::FadeOut(bool AMix) {
  addDebugLog(QStringLiteral("FadeOut: ") + MediaName());
  FIsMixing = true;
  if (AMix)
    FMixed = false;
  THoldOff hold(FEnableTimers);
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  FAudioFile->CreateFadeOutMarks(FAudioFile->VolumeMarks.GetMarkValue(position, 0), position);
}

void TUniPlayer::FadeIn() {
  addDebugLog(QStringLiteral("FadeIn: ") + MediaName());
  THoldOff hold(FEnableTimers);
  std::lock_guard lock(FLock);
  if (FFileInfo.DurationMs.IsMax())
    FAudioFile->SetRealStartNow();
  resetMixStateLocked();
  if (FStatus.load() == psPlay)
    updatePositionLocked();
  updatePlayMarksLocked(FAudioFile->PositionMs);
}

void TUniPlayer::logStateLocked(const QString &AEvent, TDurationMs APlayPos, TDurationMs AMixPos) {
  if (!UseDebugLog.load())
    return;
  addDebugLog(QStringLiteral("[%1]: %2").arg(AEvent, FMediaName));
  addDebugLog(QStringLiteral("  PlayPos=") + msText(APlayPos), true);
  addDebugLog(QStringLiteral("  MixPos=") + msText(AMixPos), true);
  addDebugLog(QStringLiteral("  DeltaPos=") + msText(markmath::Sub(APlayPos, AMixPos)), true);
  addDebugLog(QStringLiteral("  MixPosition=") + msText(FAudioFile->MixPositionMs), true);
  addDebugLog(QStringLiteral("  StopPosition=") + msText(FAudioFile->StopPositionMs), true);
  addDebugLog(QStringLiteral("  Status=") + ToString(FStatus.load()), true);
  addDebugLog(QStringLiteral("  Fade=") + FAudioFile->SimpleFade.ToString(), true);
  addDebugLog(QStringLiteral("  Silence=") + (FSilenceDetected.load() ? QStringLiteral("True") : QStringLiteral("False")), true);
  if (FIMixer) {
    addDebugLog(QStringLiteral("  MixerStatus=") + ToString(FIMixer->GetStatus()), true);
    addDebugLog(QStringLiteral("  MixerPos=") + msText(FIMixer->GetPositionMs()), true);
  }
}

void TUniPlayer::stopFadeMix() {
  enum class TStep { None, Stop, PauseOnEnd };
  TDurationMs playPos, mixPos, mixPosition, stopPosition;
  QString name;
  try {
    {
      std::lock_guard lock(FLock);
      if (FStatus.load() != psPlay || FAudioFile->IsUpdating.load())
        return;
      FAudioFile->IsUpdating = true;
      playPos = std::max(FPrevPositionMs, FAudioFile->PositionMs);
      const qint64 correction = FMediaType == dsmURL ? 0 : markmath::Add(FMixCorrectionMs, 80);
      mixPos = std::max<qint64>(markmath::Sub(FAudioFile->MixFade.GetValue(wmOutMix), correction), 0);
      mixPosition = std::max<qint64>(markmath::Sub(FAudioFile->MixPositionMs, correction), 0);
      stopPosition = FAudioFile->StopPositionMs;
      FAudioFile->IsUpdating = false;
      name = FMediaName;
      if (playPos <= 0)
        return;
      if (!FPreloaded.load() &&
          playPos >= markmath::Sub(std::min(mixPos, mixPosition), std::max<qint64>(FPreloadMs, 0))) {
        logStateLocked(QStringLiteral("Preload"), playPos, mixPos);
      } else {
        name.clear();
      }
    }
    if (!name.isEmpty())
      ThreadUtil.Synchronize([this] { doPreload(); });

    bool mix = false;
    TStep step = TStep::None;
    {
      std::lock_guard lock(FLock);
      if (FStatus.load() != psPlay)
        return;
      // Pausing at the end never mixes; the stop check below still runs, or the pause at the
      // end could never come once the mix position is passed.
      if (FPreloaded.load() && !FMixed.load() && mixPos > 0 && playPos >= mixPos && !PauseOnEnd.load()) {
        FIsMixing = true;
        logStateLocked(QStringLiteral("Mix"), playPos, mixPos);
        mix = true;
      }
    }
    if (mix) {
      ThreadUtil.Synchronize([this] { Mix(); });
      FMixed = true;
    }
    {
      std::lock_guard lock(FLock);
      if ((StopOnFadeOut.load() || PauseOnEnd.load()) && playPos >= stopPosition) {
        step = PauseOnEnd.load() ? TStep::PauseOnEnd : TStep::Stop;
        logStateLocked(step == TStep::PauseOnEnd ? QStringLiteral("PauseOnEnd") : QStringLiteral("Stop"), playPos, mixPos);
      }
    }
    if (step == TStep::PauseOnEnd)
      ThreadUtil.Synchronize([this] { doPauseOnEnd(); });
    else if (step == TStep::Stop)
      ThreadUtil.Synchronize([this] { Stop(); });
  } catch (const std::exception &E) {
    addDebugLog(QStringLiteral("ERROR: StopFadeMix: ") + QString::fromUtf8(E.what()));
    ExceptionUtil.Details(MediaName());
    ExceptionUtil.Log(E);
    ThreadUtil.Synchronize([this] { Stop(); });
  }
}

// ---------------------------------------------------------------------------------------------
// Silence detector

void TUniPlayer::SetSilenceDetected(bool ASilenceDetected) {
  if (FSilenceDetected.exchange(ASilenceDetected) == ASilenceDetected)
    return;
  std::lock_guard lock(FLock);
  FSilenceDetectorTimeMs = 0;
}

void TUniPlayer::ResetSilenceDetected() {
  std::lock_guard lock(FLock);
  FSilenceDetectorPercent = 0;
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
  FLastMeasureTimeMs = 0;
}

void TUniPlayer::DoOnSilenceDetector() { raise(OnSilenceDetector); }

void TUniPlayer::silenceDetectorLocked(QList<std::function<void()>> &AEvents) {
  if (FAudioFile->IsUpdating.load())
    return;
  const TSimpleFade &fade = FAudioFile->SimpleFade;
  const int32_t level = (FMeter[0] + FMeter[1]) / 2;
  const double percent = FloatRound(double(fade.GetValue(wmAutoVolume)) / 1000.0, 3);
  const int32_t threshold = int32_t(std::nearbyint(percent * 32768.0 / 100.0));
  const int64_t now = AudioClockMs();
  const int64_t elapsed = FLastMeasureTimeMs == 0 ? 0 : now - FLastMeasureTimeMs;
  FLastMeasureTimeMs = now;
  const bool detected = FSilenceDetected.load();
  qint64 delay = std::max<qint64>(fade.GetValue(wmAutoDelay), 100);
  if (detected && fade.GetValue(wmAutoDelayOn) > 0)
    delay = std::max<qint64>(fade.GetValue(wmAutoDelayOn), 100);
  const bool counting = detected ? level > threshold : level < threshold;
  if (counting && FSilenceDetectorTimeMs == 0)
    FSilenceDetectorTimeMs = now;
  if (!counting && FSilenceDetectorTimeMs != 0)  // drains at twice the rate it builds up
    FSilenceDetectorTimeMs = std::min(FSilenceDetectorTimeMs + 2 * elapsed, now);
  if (FSilenceDetectorTimeMs != 0 && FSilenceDetectorTimeMs + delay < now) {
    FSilenceDetected = !detected;
    FSilenceDetectorTimeMs = 0;
    AEvents.append([this] { DoOnSilenceDetector(); });
  }
  double p = FSilenceDetectorTimeMs != 0 ? double(now - FSilenceDetectorTimeMs) / double(delay) : 0;
  if (FSilenceDetected.load())
    p = 1 - p;
  FSilenceDetectorPercent = p;
}

// ---------------------------------------------------------------------------------------------
// Timers

void TUniPlayer::doTimer() {
  // A failing job leaves the others to run; the mix and device jobs' failures reach the timer's
  // report, the position job's are only logged.
  std::exception_ptr failure;
  try {
    DoMixTimer();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    DoPositionTimer();
  } catch (...) {
    ExceptionUtil.Details(QStringLiteral("DebugTimer: TUniPlayer.FPositionTimer"));
    ExceptionUtil.Log(std::current_exception());
  }
  const int64_t now = steadyMs();
  if (now >= FDeviceDueMs.load()) {
    // A tick held up (the main thread ran an event) does not make the device job run twice.
    FDeviceDueMs = now + DeviceJobMs;
    try {
      DoDeviceTimer();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TUniPlayer::DoMixTimer() {
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FStatus.load() == psStop)
      return;
  }
  stopFadeMix();
}

void TUniPlayer::DoPositionTimer() {
  QList<std::function<void()>> events;
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FStatus.load() == psStop)
      return;
    if (!FAudioFile->IsUpdating.load()) {
      try {
        if (FStatus.load() == psPlay) {
          updatePositionLocked();
          applyVolumeLocked();
        } else if (FStatus.load() == psPause) {
          FAudioFile->StartTime_Stored = markmath::Sub(AudioClockMs(), FAudioFile->PositionMs);
        }
      } catch (const std::exception &E) {
        addDebugLog(QStringLiteral("ERROR: SetPositionAndPlayMarks: ") + QString::fromUtf8(E.what()));
      }
    }
    updateMetersLocked();
    if (FIMixer->GetStatus() != psLoad)
      silenceDetectorLocked(events);
  }
  for (const auto &event : events)
    ThreadUtil.Synchronize(event);
}

void TUniPlayer::DoDeviceTimer() {
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FMixerDevice->IsReal())
      return;
  }
  SetRealMixerDevice();  // the "Default" choice follows the server's default output
}
