/*
 * Builds a tree of mixers, destinations and sources from the sound server or from ALSA, and saves
 * and restores the volume and mute of the sources. Update picks a reader, one of the build methods
 * creates the tree, and finish sorts it, prunes it and lists its sources in AllSources. Each
 * source has live values, reached through its control, and stored values; StateRead and StateWrite
 * copy between the two, and files hold only the stored ones. The tree owns the sources, so
 * pointers to them end with the next rebuild.
 */
#include "audio/Audio_SystemMixer.h"

#include "audio/Audio_SystemMixerReaders.h"
#include "foundation/Values.h"

#include <QFileInfo>

#include <algorithm>

QString SourceTypeStr(TAudioSourceType AType) {
  // The enum value is the index, without a range check, so the names must stay in the order of
  // TAudioSourceType and a new type needs its entry at the same position.
  static const char *names[] = {"astUnknown",     "astDigital",     "astLine",      "astMicrophone",
                                "astSynthesizer", "astCompactDisk", "astTelephone", "astAuxiliary",
                                "astAnalog",      "astRemote",      "astSpeakers",  "astHeadphones"};
  return QLatin1String(names[AType]);
}

QString DestTypeStr(TAudioDestinationType AType) {
  return AType == adtInput ? QStringLiteral("adtInput") : QStringLiteral("adtOutput");
}

// The 64-bit parameter lets a value be limited before it is narrowed: 5000000000 becomes 100000
// instead of wrapping round.
int32_t ClampVolume(int64_t AValue) { return int32_t(std::clamp<int64_t>(AValue, 0, 100000)); }

// ---------------------------------------------------------------------------------------------

TAudioSource::TAudioSource() { Ini().Setup(QStringLiteral("Mixers"), QStringLiteral("ID")); }

bool TAudioSource::Mute() const { return AudioInterface && AudioInterface->GetMute(); }
int32_t TAudioSource::Volume() const { return AudioInterface ? ClampVolume(AudioInterface->GetVolume()) : 0; }
void TAudioSource::SetMute(bool AValue) {
  if (AudioInterface)
    AudioInterface->SetMute(AValue);
}
void TAudioSource::SetVolume(int32_t AValue) {
  if (AudioInterface)
    AudioInterface->SetVolume(ClampVolume(AValue));
}

// The control, the destination and the source type are not reset here; only the texts and the
// stored state are.
void TAudioSource::Clear() {
  TBasicProp::Clear();
  FStoredMute = false;
  FStoredVolume = 100000;
  ID.clear();
  FullName.clear();
  Name.clear();
}

bool TAudioSource::Read(const QString &AParam, const QString &AValue) {
  if (ReadParam(ID, QStringLiteral("ID"), AParam, AValue) ||
      ReadParam(FullName, QStringLiteral("FullName"), AParam, AValue))
    return true;
  if (SameKey(AParam, QStringLiteral("Volume"))) {
    bool ok = false;
    const qint64 v = AValue.toLongLong(&ok);
    // Parsing as 64 bits lets an oversized number reach the clamp, while text that is not a number
    // gives full volume.
    FStoredVolume = ok ? ClampVolume(v) : 100000;
    return true;
  }
  if (SameKey(AParam, QStringLiteral("Mute"))) {
    FStoredMute = AValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return true;
  }
  return TBasicProp::Read(AParam, AValue);
}

void TAudioSource::Write(QStringList &SL, bool AddSection) {
  TBasicProp::Write(SL, AddSection);
  SL << QStringLiteral("ID=") + ID << QStringLiteral("FullName=") + FullName
     << QStringLiteral("Volume=") + QString::number(FStoredVolume)
     << QStringLiteral("Mute=") + (FStoredMute ? QStringLiteral("True") : QStringLiteral("False"));
}

void TAudioSource::Assign(const TAbstractData &Value) {
  TBasicProp::Assign(Value);
  // Data of another class gives only its base part. The control and the destination are not taken
  // over here, so assigning brings stored state but no access to a device.
  if (const auto *s = dynamic_cast<const TAudioSource *>(&Value)) {
    ID = s->ID;
    FullName = s->FullName;
    AssignSettings(*s);
  }
}

void TAudioSource::AssignSettings(const TAudioSource &Source) {
  FStoredVolume = ClampVolume(Source.FStoredVolume);
  FStoredMute = Source.FStoredMute;
}

TAudioSources::TAudioSources() {
  Ini->Setup(QStringLiteral("Mixers"), QStringLiteral("ID"));
  OnCompare = [](TBasicProp *A, TBasicProp *B) {
    auto *a = static_cast<TAudioSource *>(A);
    auto *b = static_cast<TAudioSource *>(B);
    if (const int c = a->Name.compare(b->Name, Qt::CaseSensitive))
      return c;
    return a->ID.compare(b->ID, Qt::CaseSensitive);
  };
}

TAudioDestination::TAudioDestination(TAudioMixer *AMixer, const QString &AName, TAudioDestinationType AType)
    : DestType(AType), Name(AName), Mixer(AMixer) {}

TAudioDestination *TAudioMixer::Find(const QString &AName) const {
  for (const auto &d : Destinations)
    if (d->Name == AName)
      return d.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

TSystemMixers::TSystemMixers() { Update(); }
TSystemMixers::~TSystemMixers() {
  // Sources hold the readers' controls; drop them before the readers.
  AllSources.Clear();
  Mixers.clear();
}

TAudioMixer *TSystemMixers::FindMixer(const QString &AName) const {
  for (const auto &m : Mixers)
    if (m->Name == AName)
      return m.get();
  return nullptr;
}

void TSystemMixers::Update() {
  if (TPulseAudio::Instance().Connect())
    buildFromPulse();
  else
    buildFromAlsa();
  finish();
}

void TSystemMixers::UpdateFromAlsa() {
  buildFromAlsa();
  finish();
}

namespace {
TAudioSourceType sourceTypeOf(TWin7EndpointFactor AFactor) {
  switch (AFactor) {
  case w7etRemoteNetworkDevice: return astRemote;
  case w7etSpeakers: return astSpeakers;
  case w7etLineLevel: return astLine;
  case w7etHeadphones:
  case w7etHeadset: return astHeadphones;
  case w7etMicrophone: return astMicrophone;
  case w7etHandset: return astTelephone;
  case w7etUnknownDigitalPassthrough:
  case w7etSPDIF:
  case w7etDigitalAudioDisplayDevice: return astDigital;
  default: return astUnknown;
  }
}

TAudioSourceType sourceTypeOf(TWinXPSourceType AType) {
  switch (AType) {
  case xpstDigital: return astDigital;
  case xpstLine: return astLine;
  case xpstMicrophone: return astMicrophone;
  case xpstSynthesizer: return astSynthesizer;
  case xpstCompactDisk: return astCompactDisk;
  case xpstTelephone: return astTelephone;
  case xpstWaveOut: return astSpeakers;
  case xpstAuxiliary: return astAuxiliary;
  case xpstAnalog: return astAnalog;
  default: return astUnknown;
  }
}

TAudioDestination *destinationOf(TAudioMixer &AMixer, const QString &AName, TAudioDestinationType AType) {
  // An existing destination keeps its type; AType counts only when a new one is made.
  if (TAudioDestination *d = AMixer.Find(AName))
    return d;
  AMixer.Destinations.push_back(std::make_unique<TAudioDestination>(&AMixer, AName, AType));
  return AMixer.Destinations.back().get();
}
}  // namespace

void TSystemMixers::buildFromPulse() {
  // The order matters: AllSources merely points to sources owned by the tree, so it is emptied
  // first, and the sources go before the reader whose controls they share. Resetting the other
  // reader makes its accessor return null, which shows callers which one is in use.
  AllSources.Clear();
  Mixers.clear();
  FMixerXP.reset();
  FMixer7 = std::make_unique<TWin7AudioMixer>();
  for (const auto &ep : FMixer7->Endpoints) {
    // Endpoints with the same interface name share one mixer, and within it those with the same
    // device type name share a destination. Two "Speakers" endpoints of one card thus become two
    // sources under one destination.
    TAudioMixer *mixer = FindMixer(ep->InterfaceName);
    if (!mixer) {
      Mixers.push_back(std::make_unique<TAudioMixer>(this, ep->InterfaceName));
      mixer = Mixers.back().get();
    }
    TAudioDestination *dest =
        destinationOf(*mixer, ep->DeviceTypeName(), ep->DevType() == w7dtInput ? adtInput : adtOutput);
    auto src = std::make_unique<TAudioSource>();
    src->Name = ep->DeviceName;
    src->FullName = mixer->Name + u'\\' + dest->Name + u'\\' + ep->DeviceName;
    src->ID = ep->ID;
    // Shared ownership keeps the control alive for as long as the source holds it.
    src->AudioInterface = ep;
    src->SourceType = sourceTypeOf(ep->FormFactor);
    src->Destination = dest;
    dest->Sources.Add(std::move(src));
  }
}

void TSystemMixers::buildFromAlsa() {
  AllSources.Clear();
  Mixers.clear();
  FMixer7.reset();
  FMixerXP = std::make_unique<TWinXPSystemMixer>(AlsaDevices);
  for (const auto &xm : FMixerXP->Mixers) {
    if (xm->Destinations.empty())
      continue;
    Mixers.push_back(std::make_unique<TAudioMixer>(this, xm->Name));
    TAudioMixer &mixer = *Mixers.back();
    for (const auto &xd : xm->Destinations) {
      if (xd->Sources.empty())
        continue;
      // Line, wave-in and voice-in destinations are recording sides; every other type counts as
      // output.
      const bool input = xd->DestType == xpdtLine || xd->DestType == xpdtWaveIn || xd->DestType == xpdtVoiceIn;
      // Destinations are not merged by name here, unlike in buildFromPulse, so two may share a
      // name, and TAudioMixer::Find then returns the first.
      mixer.Destinations.push_back(std::make_unique<TAudioDestination>(&mixer, xd->Name, input ? adtInput : adtOutput));
      TAudioDestination *dest = mixer.Destinations.back().get();
      for (const auto &xs : xd->Sources) {
        auto src = std::make_unique<TAudioSource>();
        src->Name = xs->Name;
        src->FullName = xs->FullName;
        src->AudioInterface = xs;
        src->SourceType = sourceTypeOf(xs->SourceType);
        src->Destination = dest;
        dest->Sources.Add(std::move(src));
      }
    }
  }
}

void TSystemMixers::finish() {
  for (auto m = Mixers.rbegin(); m != Mixers.rend(); ++m) {
    auto &dests = (*m)->Destinations;
    std::stable_sort(dests.begin(), dests.end(), [](const auto &a, const auto &b) { return a->Name < b->Name; });
    // Counting down lets an empty destination be erased without shifting those still to be
    // visited: erasing index 2 moves only entries already handled.
    for (auto d = dests.size(); d-- > 0;) {
      dests[d]->Sources.Sort();
      if (dests[d]->Sources.Count() == 0)
        dests.erase(dests.begin() + qsizetype(d));
    }
  }
  // This must follow the pruning above, which can leave a mixer without destinations. Ready relies
  // on it, since it only asks whether any mixer is left.
  std::erase_if(Mixers, [](const auto &m) { return m->Destinations.empty(); });
  // Filled only after sorting and pruning, so that it follows the final order and holds no pointer
  // into an erased destination.
  AllSources.Clear();
  for (const auto &m : Mixers)
    for (const auto &d : m->Destinations)
      for (TAudioSource *s : d->Sources)
        AllSources.Add(s);
  // Live values overwrite the stored ones after every rebuild, so settings from a file have to be
  // loaded after Update, not before.
  StateRead();
}

TAudioSource *TSystemMixers::FindSourceByID(const QString &AID) const {
  // Sources of the ALSA reader have no ID: an empty one names none of them.
  if (AID.isEmpty())
    return nullptr;
  for (TAudioSource *s : AllSources)
    if (s->ID.compare(AID, Qt::CaseInsensitive) == 0)
      return s;
  return nullptr;
}

TAudioSource *TSystemMixers::FindSourceByName(const QString &AFullName) const {
  for (TAudioSource *s : AllSources)
    if (s->FullName.compare(AFullName, Qt::CaseInsensitive) == 0)
      return s;
  return nullptr;
}

TAudioSource *TSystemMixers::FindSource(const QString &AID, const QString &AFullName) const {
  // An ID of nothing but spaces counts as missing, and an ID that matches no source also leads to
  // the search by name.
  TAudioSource *s = AID.trimmed().isEmpty() ? nullptr : FindSourceByID(AID);
  return s ? s : FindSourceByName(AFullName);
}

TAudioSource *TSystemMixers::FindSourceByType(TAudioDestinationType ADestType, TAudioSourceType ASourceType,
                                              const QStringList &ANames) const {
  auto fits = [&](const TAudioSource *s) {
    return s->Destination && s->Destination->DestType == ADestType && s->SourceType == ASourceType;
  };
  // The order of the sources decides, not that of ANames: for the names "Mic" and "Line", a
  // fitting source "Line In" listed before "Mic" wins.
  for (TAudioSource *s : AllSources)
    if (fits(s))
      for (const QString &n : ANames)
        if (s->Name.contains(n, Qt::CaseInsensitive))
          return s;
  // Without a name match, or with an empty ANames, the first source of the right direction and
  // type is taken.
  for (TAudioSource *s : AllSources)
    if (fits(s))
      return s;
  return nullptr;
}

void TSystemMixers::StateRead() {
  for (TAudioSource *s : AllSources) {
    // A source without a control gets 0 and mute off here, whatever was stored before.
    s->FStoredVolume = s->Volume();
    s->FStoredMute = s->Mute();
  }
}

void TSystemMixers::StateWrite() {
  for (TAudioSource *s : AllSources) {
    s->SetMute(s->FStoredMute);
    s->SetVolume(s->FStoredVolume);
  }
}

void TSystemMixers::LoadFromFile(const QString &AFileName, bool DoWriteState) {
  // A missing file is no error: the stored values stay as they are and, with DoWriteState, still
  // go to the devices.
  if (QFileInfo::exists(AFileName)) {
    TAudioSources stored;
    stored.LoadFromFile(AFileName);
    // Entries are matched by ID alone. One with an empty ID, or whose source is no longer present,
    // changes nothing, and sources that the file does not mention keep their stored values.
    for (TAudioSource *s : stored)
      if (TAudioSource *present = FindSourceByID(s->ID))
        present->AssignSettings(*s);
  }
  if (DoWriteState)
    StateWrite();
}

// With DoReadState the file receives the current live values, which also replace the stored ones;
// without it, the values remembered earlier are saved.
void TSystemMixers::SaveToFile(const QString &AFileName, bool DoReadState) {
  if (DoReadState)
    StateRead();
  // Saving sorts a list; AllSources keeps its model order.
  TAudioSources copy;
  copy.AssignCopy(AllSources);
  copy.SaveToFile(AFileName);
}

bool TSystemMixers::OpenSystemMixer() { return OpenPulseControl(); }
