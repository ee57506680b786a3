/*
 * Keeps the fade-in, fade-out and stop-fade values of one file in an array indexed by mark type,
 * and turns them into text lines, report values and envelope points. Ends are computed from start
 * and length instead of being stored. ToAbsolute prepares the values for drawing or editing, and
 * FromAbsolute brings them back to the stored form. Nothing in the object records which form it is
 * in, so callers must keep track: converting twice or copying positions between forms gives wrong
 * results.
 */
#include "media/SimpleFade.h"

#include "foundation/Text_Functions.h"
#include "media/MarkArithmetic.h"
#include "foundation/Text_Compare.h"
#include "media/WaveMarks.h"

#include <algorithm>

namespace {

constexpr TDurationMs kFullLevel = 100000;

// Values written as key=seconds: every value type except wmNone and the computed or derived ones.
bool IsWrittenValue(TWaveMarkType AType) {
  // Relies on the enum order, with wmNone outside the range that starts at wmVolume. The ends
  // follow from start and length, and StopStart from the duration in ToAbsolute, so writing them
  // would store the same fact twice.
  return AType >= wmVolume && AType <= kLastSimpleFadeType && AType != wmInEnd && AType != wmOutEnd &&
         AType != wmStopStart && AType != wmStopEnd;
}

// Ties a text key to a member, so one loop can read, write or report the flags. The text form and
// the reports have separate tables: UseTagFade is written as UseFileSettings but reported under
// its own name.
struct FlagKey {
  const char *key;
  bool TSimpleFade::*flag;
};

// In the order Write appends them; DeviceIndex (an integer) goes between DoNotUsePlugins and DeleteFromPlayer.
// clang-format off
constexpr FlagKey kWrittenFlags[] = {
    {"UseFileSettings", &TSimpleFade::UseTagFade}, {"DoNotUsePlugins", &TSimpleFade::DoNotUsePlugins},
    {"DeleteFromPlayer", &TSimpleFade::DeleteFromPlayer}, {"DeleteFromDisk", &TSimpleFade::DeleteFromDisk},
    {"AutoFade", &TSimpleFade::UseAutoFade},       {"KeepEndVolume", &TSimpleFade::KeepEndVolume},
};
// clang-format on

constexpr FlagKey kReportFlags[] = {
    {"DoNotUsePlugins", &TSimpleFade::DoNotUsePlugins}, {"DeleteFromPlayer", &TSimpleFade::DeleteFromPlayer},
    {"DeleteFromDisk", &TSimpleFade::DeleteFromDisk},   {"UseTagFade", &TSimpleFade::UseTagFade},
    {"KeepEndVolume", &TSimpleFade::KeepEndVolume},
};

void CopyTypes(TSimpleFade &ADest, const TSimpleFade &ASource, std::initializer_list<TWaveMarkType> ATypes) {
  for (TWaveMarkType t : ATypes)
    ADest.FValues[t] = ASource.FValues[t];
}

// Duration − value for the end positions, keeping the no-limit marker.
void FlipEnd(qint64 &AValue, TDurationMs ADuration) {
  // Subtracting kMax would turn "no limit" into a large negative position. Otherwise the flip
  // undoes itself: with a duration of 200000, 10000 becomes 190000 and then 10000 again.
  if (AValue != markmath::kMax)
    AValue = markmath::Sub(ADuration, AValue);
}

void TopUp(TWaveMarkList &AList, int ACount) {
  while (AList.Count() < ACount)
    AList.Add(std::make_unique<TWaveMark>(wmNone));
}

}  // namespace

void TSimpleFade::AssignIn(const TSimpleFade &AValue) {
  CopyTypes(*this, AValue, {wmInStart, wmInLength, wmInVolume, wmInMix});
}

// Copies the raw numbers, so both objects must be in the same form, stored or absolute.
void TSimpleFade::AssignOut(const TSimpleFade &AValue) {
  CopyTypes(*this, AValue, {wmOutStart, wmOutLength, wmOutMix, wmOutVolume});
}

// StopStart is not copied. ToAbsolute derives it from StopLength, so a target already in absolute
// form keeps its old StopStart.
void TSimpleFade::AssignStop(const TSimpleFade &AValue) {
  CopyTypes(*this, AValue, {wmStopLength, wmStopMix, wmStopVolume});
}

void TSimpleFade::AssignOutStop(const TSimpleFade &AValue) {
  AssignOut(AValue);
  AssignStop(AValue);
}

void TSimpleFade::Clear() {
  for (int t = wmNone; t <= kLastSimpleFadeType; ++t)
    FValues[size_t(t)] = 0;
  FValues[wmVolume] = kFullLevel;
  FValues[wmAutoDelay] = 5000;
  FValues[wmAutoDelayOn] = 0;
  FValues[wmAutoLength] = 10000;
  FValues[wmAutoVolume] = 15000;
  DeleteFromDisk = DeleteFromPlayer = DoNotUsePlugins = UseAutoFade = UseTagFade = KeepEndVolume = false;
  DeviceIndex = 0;
}

TDurationMs TSimpleFade::GetValue(TWaveMarkType AType) const {
  switch (AType) {
  case wmInEnd: return markmath::Add(FValues[wmInStart], FValues[wmInLength]);
  case wmOutEnd: return markmath::Add(FValues[wmOutStart], FValues[wmOutLength]);
  case wmStopEnd: return markmath::Add(FValues[wmStopStart], FValues[wmStopLength]);
  default: return IsSimpleFadeType(AType) ? FValues[size_t(AType)] : 0;
  }
}

void TSimpleFade::SetValue(TWaveMarkType AType, TDurationMs AValue) {
  switch (AType) {
  // Only the length changes: with InStart 2000, setting InEnd to 5000 stores InLength 3000. An end
  // before its start gives a negative length, which Check raises to 0.
  case wmInEnd: FValues[wmInLength] = markmath::Sub(AValue, FValues[wmInStart]); break;
  case wmOutEnd: FValues[wmOutLength] = markmath::Sub(AValue, FValues[wmOutStart]); break;
  case wmStopEnd: FValues[wmStopLength] = markmath::Sub(AValue, FValues[wmStopStart]); break;
  default:
    if (IsSimpleFadeType(AType))
      FValues[size_t(AType)] = AValue;
  }
}

double TSimpleFade::GetDoubleValue(TWaveMarkType AType) const { return markmath::ToSec(GetValue(AType)); }

void TSimpleFade::SetDoubleValue(TWaveMarkType AType, double AValue) { SetValue(AType, markmath::FromSec(AValue)); }

// An empty set is valid here, while Contains returns false for it.
bool TSimpleFade::IsValid(const TWaveMarkTypes &ATypes) {
  for (int t = kLastSimpleFadeType + 1; t < kWaveMarkTypeCount; ++t)
    if (ATypes.contains(TWaveMarkType(t)))
      return false;
  return true;
}

bool TSimpleFade::Contains(const TWaveMarkTypes &ATypes) {
  for (int t = wmNone; t <= kLastSimpleFadeType; ++t)
    if (ATypes.contains(TWaveMarkType(t)))
      return true;
  return false;
}

void TSimpleFade::Check(TDurationMs ADuration) {
  for (TWaveMarkType t : {wmVolume, wmInVolume, wmAutoVolume, wmOutVolume, wmStopVolume})
    FValues[t] = std::clamp<TDurationMs>(FValues[t], 0, kFullLevel);
  for (TWaveMarkType t : {wmInStart, wmInLength, wmInMix, wmOutLength, wmOutStart, wmStopLength, wmAutoDelay,
                          wmAutoDelayOn, wmAutoLength}) {
    FValues[t] = std::max<TDurationMs>(FValues[t], 0);
    // A duration of 0 leaves just the lower bound, which is what FromAbsolute asks for.
    if (ADuration > 0)
      FValues[t] = std::min<qint64>(FValues[t], ADuration);
  }
}

void TSimpleFade::CheckCrossMarks(TDurationMs ADuration) {
  // InEnd is applied last and wins: with InEnd 8000 and a duration of 6000, the fade-out starts at
  // 8000.
  FValues[wmOutStart] = std::max<qint64>(InEnd(), std::min<qint64>(FValues[wmOutStart], ADuration));
}

TDurationMs TSimpleFade::GetMixDurationMs(TDurationMs ADuration) const {
  const TDurationMs mix = markmath::Add(FValues[wmInMix], FValues[wmOutMix]);
  // A duration of 200000 with mixes of 3000 and 5000 gives 192000; mixes that fill the file or
  // exceed it give 0.
  return mix < ADuration ? markmath::Sub(ADuration, mix) : 0;
}

TDurationMs TSimpleFade::GetStopMixDelayMs() const {
  return std::max<TDurationMs>(markmath::Sub(FValues[wmStopLength], FValues[wmStopMix]), 0);
}

void TSimpleFade::ToAbsolute(TDurationMs ADuration) {
  // Without a known end, positions tied to it become "no limit" too. This overwrites the stored
  // distances, so FromAbsolute gives 0 for them and not the old values.
  if (ADuration == markmath::kMax) {
    for (TWaveMarkType t : {wmOutStart, wmOutMix, wmAutoLength, wmStopStart})
      FValues[t] = markmath::kMax;
    return;
  }
  for (TWaveMarkType t : {wmOutStart, wmOutMix, wmAutoLength})
    FlipEnd(FValues[t], ADuration);
  // StopLength stays a length in both forms; only StopStart is derived from it.
  FValues[wmStopStart] = markmath::Sub(ADuration, FValues[wmStopLength]);
  FlipEnd(FValues[wmStopMix], ADuration);
}

void TSimpleFade::FromAbsolute(TDurationMs ADuration) {
  if (ADuration == markmath::kMax) {
    for (TWaveMarkType t : {wmOutStart, wmOutMix, wmAutoLength, wmStopStart})
      FValues[t] = 0;
    return;
  }
  FlipEnd(FValues[wmStopMix], ADuration);
  FValues[wmStopLength] = markmath::Sub(ADuration, FValues[wmStopStart]);
  for (TWaveMarkType t : {wmOutStart, wmOutMix, wmAutoLength})
    FlipEnd(FValues[t], ADuration);
  // An OutStart beyond the duration comes back negative, as in 200000 − 201000 = −1000, and is
  // raised to 0 here.
  Check(0);
}

void TSimpleFade::ApplyTrimMarks(const TExtraMarks &AMarks, bool AIsAbsolute) {
  const TDurationMs trimStart = AMarks.GetValue(wmTrimStart);
  // Either sign moves the fade-out earlier. With 2000 trimmed from the end of a 200000 ms file, an
  // absolute OutStart of 190000 becomes 188000, and a stored one of 10000 becomes 12000.
  const qint64 trimEnd = AIsAbsolute ? markmath::Neg(AMarks.GetValue(wmTrimEnd)) : qint64(AMarks.GetValue(wmTrimEnd));
  FValues[wmInStart] = markmath::Add(FValues[wmInStart], trimStart);
  FValues[wmInMix] = markmath::Add(FValues[wmInMix], trimStart);
  FValues[wmOutStart] = markmath::Add(FValues[wmOutStart], trimEnd);
  FValues[wmOutMix] = markmath::Add(FValues[wmOutMix], trimEnd);
}

void TSimpleFade::FadeToMarkList(TWaveMarkList &AList, TDurationMs ADuration) const {
  // A zero duration flattens the marks already in the list but keeps their types, and adds none.
  if (ADuration == 0) {
    for (int i = 0; i < AList.Count(); ++i)
      AList.Items(i)->Setup(0, 0, AList.Items(i)->MarkType());
    return;
  }
  TopUp(AList, 7);
  // Two points at the same time draw a vertical step. With KeepEndVolume the level reached at
  // OutEnd is held until the duration and drops to 0 there; without it the last two points both
  // stand at OutEnd with level 0.
  const TDurationMs closeAt = KeepEndVolume ? ADuration : OutEnd();
  const TDurationMs volume = FValues[wmVolume];
  AList.Items(0)->Setup(InStart(), 0, wmNone);
  AList.Items(1)->Setup(InStart(), FValues[wmInVolume], wmInStart);
  AList.Items(2)->Setup(InEnd(), volume, wmInEnd);
  AList.Items(3)->Setup(OutStart(), volume, wmOutStart);
  AList.Items(4)->Setup(OutEnd(), FValues[wmOutVolume], wmOutEnd);
  AList.Items(5)->Setup(closeAt, KeepEndVolume ? FValues[wmOutVolume] : qint64(0), wmNone);
  AList.Items(6)->Setup(closeAt, 0, wmNone);
}

void TSimpleFade::StopFadeToMarkList(TWaveMarkList &AList, TDurationMs ADuration) const {
  if (ADuration == 0) {
    for (int i = 0; i < AList.Count(); ++i)
      AList.Items(i)->Setup(0, 0, AList.Items(i)->MarkType());
    return;
  }
  TopUp(AList, 4);
  // Needs StopStart as ToAbsolute sets it. The level steps from 0 to Volume there, runs to
  // StopVolume at the end and steps down to 0.
  const TDurationMs start = FValues[wmStopStart];
  const TDurationMs end = GetValue(wmStopEnd);
  AList.Items(0)->Setup(start, 0, wmNone);
  AList.Items(1)->Setup(start, FValues[wmVolume], wmStopStart);
  AList.Items(2)->Setup(end, FValues[wmStopVolume], wmStopEnd);
  AList.Items(3)->Setup(end, 0, wmNone);
}

bool TSimpleFade::Read(const QString &AKey, const QString &AValue) {
  if (StrSameText(AKey, QStringLiteral("DeviceIndex"))) {
    DeviceIndex = IntFromString(AValue, 0);
    return true;
  }
  for (const FlagKey &f : kWrittenFlags)
    if (SameLatin1Key(AKey, QLatin1String(f.key))) {
      this->*f.flag = BoolFromString(AValue);
      return true;
    }
  const TWaveMarkType type = WaveMarkTypeFromString(AKey);
  if (type == wmNone || !IsSimpleFadeType(type))
    return false;
  if (type != wmInEnd && type != wmOutEnd && type != wmStopEnd)  // computed: accepted, no effect
    FValues[type] = markmath::FromText(AValue);
  return true;
}

void TSimpleFade::Write(QStringList &ASL) const {
  TStringListSink sink(ASL);
  Write(sink);
}

void TSimpleFade::Write(TLineSink &ASink) const {
  // Values are compared with a default object, so a fade with nothing changed writes no lines at
  // all.
  static const TSimpleFade defaults;
  for (int i = wmVolume; i <= kLastSimpleFadeType; ++i) {
    const auto t = TWaveMarkType(i);
    if (IsWrittenValue(t) && FValues[t] != defaults.FValues[t])
      markmath::PutKeyLine(ASink, ::ToString(t), FValues[t]);
  }
  auto flag = [&](const FlagKey &f) {
    if (this->*f.flag != defaults.*f.flag) {
      ASink.Put(QLatin1StringView(f.key));
      ASink.Put(QLatin1StringView("="));
      ASink.Put(BoolToString(this->*f.flag));
      ASink.EndLine();
    }
  };
  // The table is split by index to place DeviceIndex after its second entry; a flag inserted
  // before that point shifts the order of the lines.
  flag(kWrittenFlags[0]);
  flag(kWrittenFlags[1]);
  if (DeviceIndex != defaults.DeviceIndex)
    ASink.Line(QLatin1StringView("DeviceIndex="), QString::number(DeviceIndex));
  for (size_t i = 2; i < std::size(kWrittenFlags); ++i)
    flag(kWrittenFlags[i]);
}

QString TSimpleFade::ToString() const {
  QStringList lines;
  Write(lines);
  return lines.join(u';');
}

void TSimpleFade::FromString(const QString &AText) {
  for (const QString &part : AText.split(u';')) {
    // Splits at the first '='; a part without one is a key with an empty value. Keys that Read
    // does not know are skipped. As Write omits defaults, restoring a written fade exactly needs
    // an object fresh from Clear.
    const qsizetype eq = part.indexOf(u'=');
    Read(eq < 0 ? part : part.left(eq), eq < 0 ? QString() : part.mid(eq + 1));
  }
}

void TSimpleFade::ReportFields(QStringList &AFields, const QString &APrefix) {
  for (const FlagKey &f : kReportFlags)
    AddDottedName(AFields, QString::fromLatin1(f.key), APrefix);
  AddDottedName(AFields, QStringLiteral("DeviceIndex"), APrefix);
  // Includes the computed ends, which ReportValue answers through GetDoubleValue.
  for (int t = wmVolume; t <= kLastSimpleFadeType; ++t)
    AddDottedName(AFields, ::ToString(TWaveMarkType(t)), APrefix);
}

bool TSimpleFade::ReportValue(const QString &AVarName, QVariant &AValue, const QString &APrefix) const {
  QString name = AVarName;
  if (!StripDottedPrefix(name, APrefix))
    return false;
  for (const FlagKey &f : kReportFlags)
    if (StrSameText(name, QString::fromLatin1(f.key))) {
      AValue = this->*f.flag;
      return true;
    }
  if (StrSameText(name, QStringLiteral("DeviceIndex"))) {
    AValue = DeviceIndex;
    return true;
  }
  const TWaveMarkType type = WaveMarkTypeFromString(name);
  if (type == wmNone || !IsSimpleFadeType(type))
    return false;
  AValue = GetDoubleValue(type);
  return true;
}
