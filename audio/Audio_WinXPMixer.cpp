/*
 * Reads the volume elements of ALSA cards into a tree of mixers, sides and sources, and writes
 * volumes and mutes back. Read copies what it needs from a card's elements while the device is
 * open, then builds the two sides and lets each source fill its cache. After that a source works
 * by itself: under its own lock it finds its element by name and converts between the raw range
 * and 0..100000. Both sides share this code through a table of ALSA functions picked by the
 * Capture flag.
 */
#include "audio/Audio_AlsaMixer.h"
#include "audio/Audio_SystemMixerReaders.h"

#include <algorithm>
#include <cmath>

// The first match wins, so the order of the tests matters: "Front Mic" is a microphone although it
// contains "front", and "PC Speaker" must be caught before "speaker" is tested.
TWinXPSourceType AlsaSourceType(const QString &AElementName) {
  const QString n = AElementName.toLower();
  auto has = [&](const char *word) { return n.contains(QLatin1String(word)); };
  if (has("beep") || has("pc speaker"))
    return xpstUnknown;
  if (has("mic"))
    return xpstMicrophone;
  if (has("line"))
    return xpstLine;
  if (has("cd"))
    return xpstCompactDisk;
  if (has("synth") || has("midi"))
    return xpstSynthesizer;
  // "Headphone" contains "phone" too; the exclusion lets it fall through to xpstWaveOut.
  if (has("phone") && !has("headphone"))
    return xpstTelephone;
  if (has("aux"))
    return xpstAuxiliary;
  if (has("iec958") || has("spdif") || has("digital"))
    return xpstDigital;
  if (has("analog"))
    return xpstAnalog;
  if (has("pcm") || has("wave") || has("master") || has("front") || has("speaker") || has("headphone"))
    return xpstWaveOut;
  // Unlike xpstUnknown, this type does not make Read drop the element.
  return xpstUndefined;
}

QString SourceTypeStr(TWinXPSourceType AValue) {
  // Indexed by the enum value, so the names must stay in the order of TWinXPSourceType.
  static const char *names[] = {"xpstUnknown",    "xpstUndefined",   "xpstDigital",     "xpstLine",
                                "xpstMicrophone", "xpstSynthesizer", "xpstCompactDisk", "xpstTelephone",
                                "xpstWaveOut",    "xpstAuxiliary",   "xpstAnalog"};
  return QLatin1String(names[AValue]);
}

QString DestTypeStr(TWinXPDestinationType AValue) {
  // Indexed by the enum value, in the order of TWinXPDestinationType.
  static const char *names[] = {"xpdtUndefined",  "xpdtDigital",   "xpdtLine",   "xpdtMonitor", "xpdtSpeakers",
                                "xpdtHeadphones", "xpdtTelephone", "xpdtWaveIn", "xpdtVoiceIn"};
  return QLatin1String(names[AValue]);
}

int32_t AlsaRawToVolume(long ARaw, long AMin, long AMax) {
  // An empty range would otherwise divide by zero.
  if (AMax <= AMin)
    return 0;
  // Raw 15 in 0..31 is 48387.09 and gives 48387. The clamp below catches raw values outside the
  // range.
  const double v = std::trunc(double(ARaw - AMin) / double(AMax - AMin) * 100000.0);
  return int32_t(std::clamp(v, 0.0, 100000.0));
}

long VolumeToAlsaRaw(int32_t AValue, long AMin, long AMax) {
  const int32_t v = std::clamp<int32_t>(AValue, 0, 100000);
  // For example, 50000 on the range 0..31 is 15.5 and gives 15; a range that does not start at 0
  // is shifted by AMin.
  return AMin + long(std::trunc(v / 100000.0 * double(AMax - AMin)));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The ALSA calls of one side, so that reading and writing are coded once for both. The two tables
// below are filled by position, and several members have the same signature: swapping two of those
// would compile and call the wrong function.
struct TSideOps {
  int (*hasVolume)(snd_mixer_elem_t *);
  int (*hasSwitch)(snd_mixer_elem_t *);
  int (*isMono)(snd_mixer_elem_t *);
  int (*range)(snd_mixer_elem_t *, long *, long *);
  int (*getVolume)(snd_mixer_elem_t *, snd_mixer_selem_channel_id_t, long *);
  int (*setVolume)(snd_mixer_elem_t *, snd_mixer_selem_channel_id_t, long);
  int (*getSwitch)(snd_mixer_elem_t *, snd_mixer_selem_channel_id_t, int *);
  int (*setSwitchAll)(snd_mixer_elem_t *, int);
};

const TSideOps PlaybackOps{snd_mixer_selem_has_playback_volume, snd_mixer_selem_has_playback_switch,
                           snd_mixer_selem_is_playback_mono,    snd_mixer_selem_get_playback_volume_range,
                           snd_mixer_selem_get_playback_volume, snd_mixer_selem_set_playback_volume,
                           snd_mixer_selem_get_playback_switch, snd_mixer_selem_set_playback_switch_all};
const TSideOps CaptureOps{snd_mixer_selem_has_capture_volume, snd_mixer_selem_has_capture_switch,
                          snd_mixer_selem_is_capture_mono,    snd_mixer_selem_get_capture_volume_range,
                          snd_mixer_selem_get_capture_volume, snd_mixer_selem_set_capture_volume,
                          snd_mixer_selem_get_capture_switch, snd_mixer_selem_set_capture_switch_all};

const TSideOps &opsOf(bool ACapture) { return ACapture ? CaptureOps : PlaybackOps; }

}  // namespace

// Refreshes the cache from the device; the caller must hold FCS.
bool TWinXPAudioSource::readLocked() {
  return TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex, [this](snd_mixer_elem_t *e) {
    const TSideOps &ops = opsOf(Capture);
    long lo = 0, hi = 0, left = 0, right = 0;
    ops.range(e, &lo, &hi);
    ops.getVolume(e, SND_MIXER_SCHN_FRONT_LEFT, &left);
    // A mono element has just this one channel, so both cached values take it.
    right = left;
    if (!ops.isMono(e))
      ops.getVolume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right);
    FVolumeLeft = AlsaRawToVolume(left, lo, hi);
    FVolumeRight = AlsaRawToVolume(right, lo, hi);
    // Without a switch, or when it cannot be read, FMute keeps its former value.
    int on = 1;
    // A switch that is on lets the sound through: a mute is the switch off.
    if (ops.hasSwitch(e) && ops.getSwitch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) >= 0)
      FMute = on == 0;
  });
}

// Sends the whole cache, volumes and mute together, and so needs FCS held and a cache that is up
// to date. An element without a switch gets its volumes only.
bool TWinXPAudioSource::writeLocked() {
  return TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex, [this](snd_mixer_elem_t *e) {
    const TSideOps &ops = opsOf(Capture);
    long lo = 0, hi = 0;
    ops.range(e, &lo, &hi);
    ops.setVolume(e, SND_MIXER_SCHN_FRONT_LEFT, VolumeToAlsaRaw(FVolumeLeft, lo, hi));
    if (!ops.isMono(e))
      ops.setVolume(e, SND_MIXER_SCHN_FRONT_RIGHT, VolumeToAlsaRaw(FVolumeRight, lo, hi));
    if (ops.hasSwitch(e))
      ops.setSwitchAll(e, FMute ? 0 : 1);
  });
}

bool TWinXPAudioSource::ReadDevice() {
  std::lock_guard lock(FCS);
  return readLocked();
}

bool TWinXPAudioSource::WriteDevice() {
  std::lock_guard lock(FCS);
  return writeLocked();
}

bool TWinXPAudioSource::GetMute() {
  std::lock_guard lock(FCS);
  // Does not ask the device, so a change made by another program shows only after a call that
  // reads it, such as GetVolume.
  return FMute;
}

int32_t TWinXPAudioSource::GetVolume() {
  std::lock_guard lock(FCS);
  // The result is ignored: if the device cannot be reached, the cached volumes answer.
  readLocked();
  // The louder channel speaks for both: 40000 left and 60000 right give 60000.
  return std::max(FVolumeLeft, FVolumeRight);
}

void TWinXPAudioSource::SetVolume(int32_t AValue) {
  std::lock_guard lock(FCS);
  // writeLocked also sends the mute, so the device's present one is fetched first; otherwise an
  // old cached mute could undo a change made elsewhere.
  readLocked();
  FVolumeLeft = FVolumeRight = std::clamp<int32_t>(AValue, 0, 100000);
  writeLocked();
}

void TWinXPAudioSource::SetMute(bool AValue) {
  std::lock_guard lock(FCS);
  // Fetches the present volumes, which are written along with the mute.
  readLocked();
  FMute = AValue;
  writeLocked();
}

// ---------------------------------------------------------------------------------------------

TWinXPSystemMixer::TWinXPSystemMixer(const QStringList &AAlsaDevices) : AlsaDevices(AAlsaDevices) { Read(); }

void TWinXPSystemMixer::Read() {
  Mixers.clear();
  const QStringList devices = AlsaDevices.isEmpty() ? TAlsaMixer::Cards() : AlsaDevices;
  for (int index = 0; index < devices.size(); ++index) {
    // Caught per device, so a card that fails does not keep the next ones from being read.
    try {
      auto mixer = std::make_unique<TWinXPAudioMixer>();
      // The position in the device list, not in Mixers: if the second of three cards is left out,
      // the IDs are 0 and 2.
      mixer->MixerID = index;
      mixer->AlsaDevice = devices[index];
      mixer->Name = TAlsaMixer::CardName(devices[index]);
      mixer->Owner = this;
      // Plain copies of what is needed, because ALSA's element pointers are not valid once the
      // mixer is closed.
      struct TElement {
        QString name;
        int index;
        bool playback, capture, playbackStereo, captureStereo;
      };
      std::vector<TElement> elements;
      {
        // Held only for this block: further down the sources reach the device themselves, by which
        // time the lock is free and this mixer closed.
        std::lock_guard busy(AlsaMixerLock());
        TAlsaMixer alsa(devices[index]);
        for (snd_mixer_elem_t *e : alsa.Elements())
          elements.push_back({QString::fromUtf8(snd_mixer_selem_get_name(e)), int(snd_mixer_selem_get_index(e)),
                              snd_mixer_selem_has_playback_volume(e) != 0, snd_mixer_selem_has_capture_volume(e) != 0,
                              !snd_mixer_selem_is_playback_mono(e), !snd_mixer_selem_is_capture_mono(e)});
      }
      for (bool capture : {false, true}) {
        auto dest = std::make_unique<TWinXPAudioDestination>();
        dest->DestID = capture ? 1 : 0;
        dest->Name = capture ? QStringLiteral("[Record]") : QStringLiteral("[Playback]");
        dest->DestType = capture ? xpdtWaveIn : xpdtSpeakers;
        // Moving the owning pointers into their vectors later leaves the objects in place, so
        // these upward pointers hold. They end with the next Read, even for a source that a caller
        // still shares.
        dest->Mixer = mixer.get();
        for (const TElement &el : elements) {
          // An element with both volumes becomes a source on each side.
          if (!(capture ? el.capture : el.playback) || AlsaSourceType(el.name) == xpstUnknown)
            continue;
          auto src = std::make_shared<TWinXPAudioSource>();
          // Counts accepted sources only, so skipped elements leave no gaps.
          src->SourceID = int(dest->Sources.size());
          // Only the shown name is cut to 64 characters; ElementName keeps the full one, which is
          // needed to find the element again.
          src->Name = el.name.left(64);
          src->FullName = mixer->Name + u'\\' + dest->Name + u'\\' + src->Name;
          src->SourceType = AlsaSourceType(el.name);
          src->Destination = dest.get();
          src->AlsaDevice = devices[index];
          src->ElementName = el.name;
          src->ElementIndex = el.index;
          src->Capture = capture;
          src->Stereo = capture ? el.captureStereo : el.playbackStereo;
          // A source whose first read fails is still listed, with volumes of 0.
          src->ReadDevice();
          dest->Sources.push_back(std::move(src));
        }
        // A side without sources is dropped, and so is a card without sides.
        if (!dest->Sources.empty())
          mixer->Destinations.push_back(std::move(dest));
      }
      if (!mixer->Destinations.empty())
        Mixers.push_back(std::move(mixer));
    } catch (...) {
    }
  }
}

void TWinXPSystemMixer::Write() {
  for (const auto &m : Mixers)
    for (const auto &d : m->Destinations)
      for (const auto &s : d->Sources)
        s->WriteDevice();
}
