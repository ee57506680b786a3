// The back ends of TUniPlayer: which one plays a medium, its set-up and its output device.

#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_VolumeMixer.h"
#include "audio/BassDll.h"
#include "audio/player/Audio_BassMixer.h"
#include "audio/player/Audio_BassRelayMixer.h"
#include "audio/player/Audio_DirectShowMixer.h"
#include "foundation/File_Functions.h"

#include <QFileInfo>

// Creates the engine's back end on first use and keeps it for files and streams alike. While the
// engine is not loaded the result is null even if a cached object exists; setMixerVersionLocked
// then ends at uniNone.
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
    // The masks are compared with the file name without its folder. A blank list selects nothing,
    // whatever MatchesFilter answers for it.
    const bool directShow = TFileFind::MatchesFilter(QFileInfo(FMediaName).fileName(), FDirectShowTypes) &&
                            !FDirectShowTypes.trimmed().isEmpty();
    // With "*.wma" in the list, "/music/a.wma" goes to uniDirectShow without IsBassFile being
    // asked; that test runs last, once the engine is known to be loaded.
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
  // Asking again for the version in use keeps the back end and its callback untouched.
  if (AValue == FMixerVersion && FIMixer)
    return;
  // The old back end stays cached after the switch, so it must lose its callback or it could go on
  // feeding this player. From uniBass to uniStream the object is the same; SetupMixer attaches the
  // callback again at load.
  if (FIMixer)
    FIMixer->SetOnAudioBuffer({});
  FIMixer.reset();
  std::shared_ptr<IMixerInterface> mixer;
  // Used when the relay or volume back end is first created; a cached one keeps the format it was
  // built with.
  const TWaveFormatEx format = FMixerDevice->GetAudioFormat();
  switch (AValue) {
  case uniBass:
  case uniStream: mixer = CreateMixerBass(); break;
  case uniBassRelay:
    if (IsBassLoaded()) {
      if (!FIMixerBassRelay)
        FIMixerBassRelay =
            std::make_shared<TBassRelayMixer>(format.nChannels, format.wBitsPerSample, int(format.nSamplesPerSec));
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
      FIMixerVolume =
          std::make_shared<TAudioVolumeMixer>(format.nChannels, format.wBitsPerSample, int(format.nSamplesPerSec));
    mixer = FIMixerVolume;
    break;
  case uniNone: break;
  }
  if (mixer) {
    FIMixer = mixer;
    FMixerVersion = AValue;
    FMixerDevices->Assign(mixer->GetDevices(), true);
    // Points into the list that was just refilled, so it must be dropped. Being null, it also
    // makes SetRealMixerDevice hand the device to the new back end even if the ID is the same.
    FRealDevice = nullptr;
  } else {
    FMixerVersion = uniNone;
  }
}

void TUniPlayer::SetupMixer() {
  std::shared_ptr<IMixerInterface> mixer = IMixer();
  if (!mixer)
    return;
  // Set at each load, since a switch of back end removes it.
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
    // The ID is copied before the list is updated and searched, to compare old with new. An
    // unchanged device is not sent again, so repeated calls do not disturb the output.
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
    // A handler's std::exception is logged here and does not travel on into the back end's audio
    // thread.
    addDebugLog(QStringLiteral("ERROR: OnInternalAudioBuffer: ") + QString::fromUtf8(E.what()));
  }
  return ASize;
}

int32_t TUniPlayer::VolumeToDirectShow(int32_t AVolume) {
  // The logarithm has no value at 0, so silence is fixed at -10000, which volume 1 also gives.
  // 50000 gives -602 and 100000 gives 0.
  if (AVolume <= 0)
    return -10000;
  return int32_t(std::trunc(2000.0 * std::log10(double(AVolume) / 100000.0)));
}
