/*
 * Keeps the state of a fade and derives trimmed values, mix durations, display colours, report
 * values and waveform peaks from it. While a fade is not personal, Simple holds untrimmed values
 * and the getters apply ExtraMarks to a copy; MakePersonal writes the trimmed result into Simple
 * and sets the flag that stops further trimming. Presets, personal colours and the cache switch
 * come from the shared FadeEnvironment. AudioSamples, WaveFormLink and HasWaveForm describe one
 * waveform together, so the waveform methods change them as a group.
 */
#include "media/Fade.h"

#include "audio/AudioSampleCache.h"
#include "foundation/IniParser.h"
#include "foundation/Language_Functions.h"
#include "foundation/TimeUtil.h"
#include "media/FadeIDList.h"

namespace {

const QString kDefaultID = QStringLiteral("Default");
const QString kCachePrefix = QStringLiteral("CACHE=");

// The key of a cache link, or empty.
QString CacheKey(const QString &ALink) {
  // The prefix matches in any case: "cache=ab12" gives "ab12", while a "DB=" link gives an empty
  // key.
  return ALink.startsWith(kCachePrefix, Qt::CaseInsensitive) ? ALink.mid(kCachePrefix.size()) : QString();
}

}  // namespace

TFadeEnvironment &FadeEnvironment() {
  static TFadeEnvironment environment;
  return environment;
}

TFade::TFade() { TFade::Clear(); }

const TIniSetup *TFade::IniSetup() const {
  static const TIniSetup setup(QStringLiteral("[Fades]"),
                               QStringList{QStringLiteral("FadeID"), QStringLiteral("FilePropType")});
  return &setup;
}

bool TFade::IsDefault() const { return ID() == kDefaultID; }

void TFade::SetIsDefault(bool AValue) {
  if (AValue)
    AssignFadeID(kDefaultID);
}

void TFade::Clear() {
  TColorProp::Clear();
  SetIDDirect(kDefaultID);
  Color = clWindow;
  ColorFont = clBlack;
  IsPersonal = false;
  Simple.Clear();
  AudioSamples.Clear();
  WaveFormLink.clear();
  HasWaveForm = false;
  ExtraMarks.ClearValues(0);
}

// --- identity and presets ---

void TFade::AssignFade(const TFade &AData) {
  Simple = AData.Simple;
  Color = AData.Color;
  ColorFont = AData.ColorFont;
  IsPersonal = AData.IsPersonal;
}

void TFade::AssignColors(const TFade &AFade) {
  Color = AFade.Color;
  ColorFont = AFade.ColorFont;
}

void TFade::AssignFadeID(const TDataID &AFadeID) {
  SetID(AFadeID);
  ValidateFade();
}

void TFade::ValidateFade() {
  TFadeIDList *presets = FadeEnvironment().Presets;
  if (!presets)
    return;
  const TFade *preset = presets->FindByID(ID());
  // The fade being validated can itself be the item in the preset list; copying it onto itself is
  // skipped.
  if (!preset || preset == this)
    return;
  // A personal fade keeps its own Simple values and takes colours only. Otherwise AssignFade also
  // copies the preset's personal flag.
  if (IsPersonal)
    AssignColors(*preset);
  else
    AssignFade(*preset);
}

bool TFade::IsValidFade() const {
  const TFadeIDList *presets = FadeEnvironment().Presets;
  return presets && presets->HasID(ID());
}

void TFade::MakePersonal() {
  if (IsPersonal)
    return;
  // Must run before the flag is set, because ApplyTrimMarks does nothing for a personal fade.
  ApplyTrimMarks();
  IsPersonal = true;
}

void TFade::ApplyTrimMarks() {
  if (!IsPersonal)
    Simple.ApplyTrimMarks(ExtraMarks, false);
}

TDurationMs TFade::GetTrimValue(TWaveMarkType AType) const {
  // Trimming a copy leaves the stored values untrimmed, so repeated calls do not add up the marks.
  TSimpleFade trimmed = Simple;
  if (!IsPersonal)
    trimmed.ApplyTrimMarks(ExtraMarks, false);
  return trimmed.GetValue(AType);
}

TDurationMs TFade::GetMixDurationMs(TDurationMs ADuration) const {
  TSimpleFade trimmed = Simple;
  if (!IsPersonal)
    trimmed.ApplyTrimMarks(ExtraMarks, false);
  return trimmed.GetMixDurationMs(ADuration);
}

TDateTime TFade::GetMixDuration(TDateTime ADuration) const {
  return TTimeUtil::MSecToTime(GetMixDurationMs(TTimeUtil::ToMSecInt(ADuration)));
}

void TFade::Check(TDateTime ADuration) {
  if (Color == 0)
    Color = clWindow;
  Simple.Check(TTimeUtil::ToMSecInt(ADuration));
}

// --- captions, colours, reports ---

QString TFade::GetCaption() const {
  QString caption = IsDefault() ? LangText(QStringLiteral("Fade_Default")) : QString(ID());
  if (IsPersonal)
    caption += u'*';
  return caption;
}

TColor TFade::GetColor() const {
  const TColor personal = FadeEnvironment().PersonalColor;
  // clNone keeps the fade's own background. The font colour below has no such exception: a
  // personal fade takes PersonalFontColor whatever its value.
  return IsPersonal && personal != clNone ? personal : Color;
}

TColor TFade::GetFontColor() const { return IsPersonal ? FadeEnvironment().PersonalFontColor : ColorFont; }

void TFade::ReportFields(QStringList &AFields, const QString &APrefix) {
  // These names must match the ones compared in ReportValue.
  for (const char *name : {"Name", "Color", "ColorWWW", "Personal", "PersonalStr"})
    AddDottedName(AFields, QString::fromLatin1(name), APrefix);
  TSimpleFade::ReportFields(AFields, APrefix);
  TExtraMarks::ReportFields(AFields, APrefix);
}

bool TFade::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  // The inherited names are asked first and win over the ones below. The prefix is already
  // stripped from name, hence the empty prefix here and in the nested calls.
  if (TColorProp::ReportValue(name, Value, QString()))
    return true;
  // Color and ColorWWW report the stored Color, not the personal colour GetColor may put in its
  // place.
  if (SameKey(name, QStringLiteral("Name")))
    Value = QString(ID());
  else if (SameKey(name, QStringLiteral("Color")))
    Value = int(Color);
  else if (SameKey(name, QStringLiteral("ColorWWW")))
    Value = ColorToHtml(Color);
  else if (SameKey(name, QStringLiteral("Personal")))
    Value = IsPersonal;
  else if (SameKey(name, QStringLiteral("PersonalStr")))
    Value = BoolCaption(IsPersonal);
  else
    return Simple.ReportValue(name, Value, QString()) || ExtraMarks.ReportValue(name, Value, QString());
  return true;
}

// --- waveform ---

void TFade::StoreWaveFormData(const TAudioSamples &ASamples) {
  if (ASamples.IsEmpty()) {
    ClearWaveFormData();
    return;
  }
  HasWaveForm = true;
  TAudioSampleCache &cache = AudioSampleCache();
  if (FadeEnvironment().WaveFormCache && cache.Enabled()) {
    const QString key = cache.Put(ASamples);
    // An empty key means the cache did not take the peaks; control then falls through to inline
    // storage.
    if (!key.isEmpty()) {
      WaveFormLink = kCachePrefix + key;
      AudioSamples.Clear();
      return;
    }
  }
  // An old cache link would describe other peaks than the new inline ones. A "DB=" link is left in
  // place.
  if (IsCacheLink())
    WaveFormLink.clear();
  AudioSamples = ASamples;
}

bool TFade::LoadWaveFormData(TAudioSamples &ASamples) const {
  if (!AudioSamples.IsEmpty()) {
    ASamples = AudioSamples;
    return true;
  }
  const QString key = CacheKey(WaveFormLink);
  return !key.isEmpty() && AudioSampleCache().TryGet(key, ASamples);
}

void TFade::AssignWaveFormData(const TFade &ASource) {
  AudioSamples = ASource.AudioSamples;
  WaveFormLink = ASource.WaveFormLink;
  HasWaveForm = ASource.HasWaveForm;
}

void TFade::ClearWaveFormData() {
  AudioSamples.Clear();
  WaveFormLink.clear();
  HasWaveForm = false;
}

bool TFade::IsCacheLink() const { return WaveFormLink.startsWith(kCachePrefix, Qt::CaseInsensitive); }

// Tells whether peaks can be asked for, unlike HasWaveForm, which may be set without them. The
// cache is not consulted, so LoadWaveFormData can still return false for a link.
bool TFade::HasWaveFormData() const { return !AudioSamples.IsEmpty() || IsCacheLink(); }

// --- copying ---

void TFade::Assign(const TAbstractData &Value) {
  TColorProp::Assign(Value);
  const auto *fade = dynamic_cast<const TFade *>(&Value);
  // Another data type gets only the inherited part. AssignFade leaves out extra marks and
  // waveform, so they are copied separately below.
  if (!fade || fade == this)
    return;
  AssignFade(*fade);
  ExtraMarks.AssignValues(fade->ExtraMarks);
  AssignWaveFormData(*fade);
}
