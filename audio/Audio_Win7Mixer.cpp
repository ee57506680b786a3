/*
 * Lists the sound server's devices as endpoints and carries out the volume and mute calls made on
 * them. Update walks the sinks and then the sources, lets addLineParts append the elements of a
 * sink's ALSA card behind it, and finally moves the default to the front. An endpoint keeps names
 * instead of handles, so its calls look up the server device or the ALSA element afresh, with
 * IsLinePart choosing the path. The free functions convert between decibels and the 0..100000
 * scale and form the IDs of line parts.
 */
#include "audio/Audio_AlsaMixer.h"
#include "audio/Audio_SystemMixerReaders.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

// Case does not matter, and a text that is not in the table gives w7etUnknown.
TWin7EndpointFactor EndpointFactorOf(const QString &AFormFactor) {
  // clang-format off
  static const QHash<QString, TWin7EndpointFactor> factors{
      {QStringLiteral("speaker"), w7etSpeakers},       {QStringLiteral("internal"), w7etSpeakers},
      {QStringLiteral("headphone"), w7etHeadphones},   {QStringLiteral("headset"), w7etHeadset},
      {QStringLiteral("hands-free"), w7etHeadset},     {QStringLiteral("handset"), w7etHandset},
      {QStringLiteral("microphone"), w7etMicrophone},  {QStringLiteral("webcam"), w7etMicrophone},
      {QStringLiteral("tv"), w7etDigitalAudioDisplayDevice},
  };
  // clang-format on
  return factors.value(AFormFactor.toLower(), w7etUnknown);
}

// The enum value is the index into the table, so both must keep the same order and length; a new
// enum value without a name here would read past the end.
QString EndpointFactorStr(TWin7EndpointFactor AValue) {
  // clang-format off
  static const char *names[] = {"w7etUnknown",      "w7etRemoteNetworkDevice",       "w7etSpeakers",
                                "w7etLineLevel",    "w7etHeadphones",                "w7etMicrophone",
                                "w7etHeadset",      "w7etHandset",                   "w7etUnknownDigitalPassthrough",
                                "w7etSPDIF",        "w7etDigitalAudioDisplayDevice"};
  // clang-format on
  return QLatin1String(names[AValue]);
}

int32_t LevelDbToVolume(double ALevelDB, double AMaxDB) {
  // The scale follows amplitude, where 20 dB is a factor of ten: the top level gives 100000, 20 dB
  // below it 10000, and 6 dB below it 50119.
  return int32_t(std::nearbyint(std::pow(10.0, (ALevelDB - AMaxDB) / 20.0) * 100000.0));
}

double VolumeToLevelDb(int32_t AValue, double AMinDB, double AMaxDB) {
  // Zero is handled apart because its logarithm is minus infinity.
  if (AValue <= 0)
    return AMinDB;
  // Inverse of LevelDbToVolume, held within the part's range. With a top of 0 dB, 10000 gives -20
  // dB; 100 would give -60 dB, but a part that ends at -46.5 dB gets -46.5.
  return std::max(AMinDB, 20.0 * std::log10(std::min(AValue, 100000) / 100000.0) + AMaxDB);
}

QString LinePartID(const QString &AEndpointID, const QString &AElementName, int AElementIndex) {
  // The index is part of the key because a card can have several elements of one name; the key
  // reads like "Master,0".
  const QByteArray key = (AElementName + u',' + QString::number(AElementIndex)).toUtf8();
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(key.constData()), uInt(key.size()));
  return AEndpointID + QStringLiteral(".{") +
         QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0')).toUpper() + u'}';
}

// ---------------------------------------------------------------------------------------------

bool TWin7AudioEndpoint::GetMute() {
  if (!IsLinePart()) {
    const auto d = TPulseAudio::Instance().Device(DataFlow, PulseName);
    return d && d->Mute;
  }
  // Starts as on, so an element that has no switch or cannot be reached reports not muted.
  int on = 1;
  TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex, [&](snd_mixer_elem_t *e) {
    if (snd_mixer_selem_has_playback_switch(e))
      snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
  });
  return on == 0;
}

void TWin7AudioEndpoint::SetMute(bool AValue) {
  if (!IsLinePart()) {
    TPulseAudio::Instance().SetMute(DataFlow, PulseName, AValue);
    return;
  }
  TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex, [&](snd_mixer_elem_t *e) {
    if (snd_mixer_selem_has_playback_switch(e))
      snd_mixer_selem_set_playback_switch_all(e, AValue ? 0 : 1);
  });
}

int32_t TWin7AudioEndpoint::GetVolume() {
  if (!IsLinePart()) {
    const auto d = TPulseAudio::Instance().Device(DataFlow, PulseName);
    // A device that has left the server reads as 0.
    return d ? PulseVolumeToScale(d->Volume) : 0;
  }
  int32_t volume = 0;
  TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex, [&](snd_mixer_elem_t *e) {
    long level = 0;
    // ALSA counts in hundredths of a decibel, so -600 is -6 dB. The front left channel stands for
    // the whole element, and a failed read leaves the volume at 0.
    if (snd_mixer_selem_get_playback_dB(e, SND_MIXER_SCHN_FRONT_LEFT, &level) >= 0)
      volume = LevelDbToVolume(level / 100.0, MaxLevelDB);
  });
  return volume;
}

void TWin7AudioEndpoint::SetVolume(int32_t AValue) {
  if (!IsLinePart()) {
    TPulseAudio &pulse = TPulseAudio::Instance();
    // The present volumes of the channels are fetched first, because scaling them is what keeps
    // their balance.
    if (const auto d = pulse.Device(DataFlow, PulseName))
      pulse.SetVolume(DataFlow, PulseName, PulseScaleVolume(d->Volume, AValue));
    return;
  }
  if (Channels == 0)
    return;
  // Back to hundredths: 50000 on a part with its top at 0 dB is -6.02 dB, written as -602. The -1
  // in the call below lets ALSA round down to a level the element really has.
  const long level = long(std::nearbyint(VolumeToLevelDb(AValue, MinLevelDB, MaxLevelDB) * 100));
  TAlsaMixer::WithElement(AlsaDevice, ElementName, ElementIndex,
                          [&](snd_mixer_elem_t *e) { snd_mixer_selem_set_playback_dB_all(e, level, -1); });
}

// ---------------------------------------------------------------------------------------------

TWin7AudioMixer::TWin7AudioMixer() { Update(); }

void TWin7AudioMixer::addLineParts(const TWin7AudioEndpoint &AEndpoint, const QString &AAlsaCard) {
  const QString device = QStringLiteral("hw:") + AAlsaCard;
  // Declared before the mixer, so that the mixer is closed before the lock is released. The mutex
  // is not recursive: a caller must not hold it already.
  std::lock_guard busy(AlsaMixerLock());
  TAlsaMixer mixer(device);
  for (snd_mixer_elem_t *e : mixer.Elements()) {
    long lo = 0, hi = 0;
    // Without a decibel range that has some width, the volume conversions have nothing to work
    // with, so such elements are left out.
    if (!snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_get_playback_dB_range(e, &lo, &hi) < 0 || hi <= lo)
      continue;
    auto part = std::make_shared<TWin7AudioEndpoint>();
    const QString name = QString::fromUtf8(snd_mixer_selem_get_name(e));
    const int index = int(snd_mixer_selem_get_index(e));
    part->DeviceName = AEndpoint.DeviceName + QStringLiteral(" (") + name.trimmed() + u')';
    part->InterfaceName = AEndpoint.InterfaceName;
    part->InterfaceID = AEndpoint.InterfaceID;
    part->DataFlow = AEndpoint.DataFlow;
    part->FormFactor = w7etLineLevel;
    part->ID = LinePartID(AEndpoint.ID, name, index);
    part->AlsaDevice = device;
    part->ElementName = name;
    part->ElementIndex = index;
    for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch)
      if (snd_mixer_selem_has_playback_channel(e, snd_mixer_selem_channel_id_t(ch)))
        ++part->Channels;
    part->MinLevelDB = float(lo / 100.0);
    part->MaxLevelDB = float(hi / 100.0);
    long rlo = 0, rhi = 0;
    snd_mixer_selem_get_playback_volume_range(e, &rlo, &rhi);
    // Average decibels per raw step: -64 to 0 dB over the raw range 0..64 gives 1.
    part->Stepping = rhi > rlo ? float((hi - lo) / 100.0 / double(rhi - rlo)) : 0.f;
    // The vector may reallocate here, but AEndpoint stays valid: it is a separate object that
    // Update holds through its own shared pointer.
    Endpoints.push_back(std::move(part));
  }
}

void TWin7AudioMixer::Update() {
  Endpoints.clear();
  DefaultEndpoint.reset();
  TPulseAudio &pulse = TPulseAudio::Instance();
  // Without a server the list stays empty and there is no default.
  if (!pulse.Connect())
    return;
  for (TPulseDirection dir : {TPulseDirection::pdSink, TPulseDirection::pdSource}) {
    for (const TPulseDevice &p : pulse.Devices(dir)) {
      // A monitor only records what its sink plays, so it is no input of its own.
      if (p.IsMonitor)
        continue;
      auto ep = std::make_shared<TWin7AudioEndpoint>();
      ep->DataFlow = dir;
      ep->ID = p.Name;
      ep->PulseName = p.Name;
      ep->DeviceName = p.Description;
      // Devices are grouped by their card; a virtual device stands alone under its own name.
      ep->InterfaceName = p.CardDescription.isEmpty() ? p.Description : p.CardDescription;
      ep->InterfaceID = p.CardDescription;
      ep->FormFactor = EndpointFactorOf(p.FormFactor);
      Endpoints.push_back(ep);
      if (dir == TPulseDirection::pdSink && !p.AlsaCard.isEmpty())
        addLineParts(*ep, p.AlsaCard);
    }
  }
  const auto info = pulse.ServerInfo();
  if (info)
    for (const auto &ep : Endpoints)
      if (!ep->IsLinePart() && ep->DataFlow == TPulseDirection::pdSink && ep->ID == info->DefaultSink) {
        DefaultEndpoint = ep;
        break;
      }
  // Falls back to the first entry, which is a sink if there is one and otherwise a source.
  if (!DefaultEndpoint && !Endpoints.empty())
    DefaultEndpoint = Endpoints.front();
  if (DefaultEndpoint) {
    DefaultEndpoint->IsDefault = true;
    // The others keep their order. With B as the default, the list A, A's part, B, B's part
    // becomes B, A, A's part, B's part, so the default's own parts need not follow it directly.
    std::stable_partition(Endpoints.begin(), Endpoints.end(), [](const auto &e) { return e->IsDefault; });
  }
}

bool TWin7AudioMixer::HasEndpoint(const QString &AInterfaceName, const QString &ADeviceName) const {
  return std::any_of(Endpoints.begin(), Endpoints.end(),
                     [&](const auto &e) { return e->InterfaceName == AInterfaceName && e->DeviceName == ADeviceName; });
}
