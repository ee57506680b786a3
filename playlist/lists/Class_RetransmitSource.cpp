/*
 * Keeps one retransmission source, converts it to and from its text section, and derives the name
 * and caption it is shown and opened by. The kind and the type of MixerLine belong together:
 * SetRetransmitType sets both, while Read sets the kind alone and ReadStrings settles the line's
 * type once the whole section is in.
 */
#include "playlist/lists/Class_RetransmitSource.h"

#include "foundation/IniParser.h"
#include "foundation/Values.h"
#include "media/Fade.h"
#include "media/FadeIDList.h"

namespace {

// Indexed by the enum's value, so the order must stay relay, stream, mixer: rsStream is 1 and
// gives "Stream".
const char *const kTypeTexts[] = {"Relay", "Stream", "Mixer"};

TMixerLineType lineTypeOf(TRetransmitSourceType AValue) {
  switch (AValue) {
  case rsRelay: return mltRelay;
  case rsMixer: return mltMixer;
  default: return mltNone;
  }
}

}  // namespace

QString TRetransmitSourceTypeHelper::ToString(TRetransmitSourceType AValue) {
  // The enum is unsigned, so the upper bound is enough; a value of 3 gives an empty text instead
  // of reading past the table.
  return AValue <= rsMixer ? QLatin1String(kTypeTexts[AValue]) : QString();
}

TRetransmitSourceType TRetransmitSourceTypeHelper::FromString(const QString &AText) {
  for (int i = rsRelay; i <= rsMixer; ++i)
    if (AText.compare(QLatin1String(kTypeTexts[i]), Qt::CaseInsensitive) == 0)
      return TRetransmitSourceType(i);
  return rsRelay;
}

// True means the key matched, not that the value was known: "Type=Tape" also returns true and sets
// rsRelay.
bool TRetransmitSourceTypeHelper::Read(TRetransmitSourceType &AValue, const QString &Key, const QString &Param,
                                       const QString &Value) {
  if (!SameKey(Param, Key))
    return false;
  AValue = FromString(Value);
  return true;
}

void TRetransmitSourceTypeHelper::Write(TRetransmitSourceType AValue, QStringList &SL, const QString &Key) {
  SL << Key + u'=' + ToString(AValue);
}

// ---------------------------------------------------------------------------------------------

TRetransmitSource::TRetransmitSource() { Ini().Setup(QStringLiteral("[Retransmit]"), QStringLiteral("Type")); }

void TRetransmitSource::SetRetransmitType(TRetransmitSourceType AValue) {
  FRetransmitType = AValue;
  MixerLine.LineType = lineTypeOf(AValue);
}

void TRetransmitSource::Clear() {
  TBasicProp::Clear();
  IsValid = false;
  SetRetransmitType(rsRelay);
  StreamURL.clear();
  // Without a preset list, or without a retransmission fade in it, the ID falls back to "Default".
  TFadeIDList *presets = FadeEnvironment().Presets;
  const TFade *fade = presets ? presets->FindRetransmitFade() : nullptr;
  FadeID = fade ? fade->ID() : TDataID(QStringLiteral("Default"));
  MixerLine.Clear();
}

void TRetransmitSource::Assign(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const TRetransmitSource *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TBasicProp::Assign(Value);
  IsValid = source->IsValid;
  SetRetransmitType(source->FRetransmitType);
  StreamURL = source->StreamURL;
  FadeID = source->FadeID;
  MixerLine.Assign(source->MixerLine);
}

bool TRetransmitSource::Read(const QString &AParam, const QString &AValue) {
  if (TBasicProp::Read(AParam, AValue))
    return true;
  if (TRetransmitSourceTypeHelper::Read(FRetransmitType, QStringLiteral("Type"), AParam, AValue)) {
    FTypeRead = true;
    return true;
  }
  if (SameKey(AParam, QStringLiteral("FadeID"))) {
    FadeID = AValue;
    return true;
  }
  if (SameKey(AParam, QStringLiteral("StreamURL"))) {
    StreamURL = AValue;
    return true;
  }
  // No return here: the key is only noted, and its value still goes to MixerLine below.
  if (SameKey(AParam, QStringLiteral("MixerType")))
    FMixerTypeRead = true;
  return MixerLine.Read(AParam, AValue);
}

void TRetransmitSource::ReadStrings(const TTextLines &SL) {
  // Reset for each pass, so keys seen in an earlier section do not count. "Type=Mixer" alone then
  // gives the line mltMixer; with a "MixerType" present, in either order, the file's own line type
  // stands.
  FTypeRead = FMixerTypeRead = false;
  TBasicProp::ReadStrings(SL);
  // Without "MixerType" a mixer source would be opened as a relay of its capture device.
  if (FTypeRead && !FMixerTypeRead)
    SetRetransmitType(FRetransmitType);
}

void TRetransmitSource::Write(QStringList &SL, bool AddSection) {
  TBasicProp::Write(SL, AddSection);
  TRetransmitSourceTypeHelper::Write(FRetransmitType, SL, QStringLiteral("Type"));
  if (!FadeID.isEmpty())
    AppendKeyLine(SL, QStringLiteral("FadeID"), FadeID);
  // A stream has no device line to store. In the other direction, a URL still held by a relay or
  // mixer source is not written and is gone after a reload.
  if (FRetransmitType == rsStream) {
    AppendKeyLine(SL, QStringLiteral("StreamURL"), StreamURL);
    return;
  }
  MixerLine.Write(SL);
  // A relay's volume is part of its media name: it must survive the file too.
  if (MixerLine.LineType == mltRelay && MixerLine.MixerVolumePercent != 100)
    SL << QStringLiteral("MixerVolume=") + QString::number(MixerLine.MixerVolumePercent);
}

QString TRetransmitSource::MediaName() const {
  switch (FRetransmitType) {
  case rsStream: return StreamURL;
  case rsRelay:
  case rsMixer: return MixerLine.FullID();
  }
  // Reached only by a kind outside the three.
  return {};
}

// Relay and mixer share MixerLine but take their captions from different devices in it.
QString TRetransmitSource::Caption() const {
  switch (FRetransmitType) {
  case rsRelay: return MixerLine.Capture().GetCaption();
  case rsStream: return StreamURL;
  case rsMixer: return MixerLine.Mixer().GetCaption();
  }
  return {};
}
