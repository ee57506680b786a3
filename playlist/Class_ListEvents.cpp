/*
 * Keeps the time of an event as a date, a weekday and a time of day, and reads and writes it as
 * text parameters together with the automatic jingle settings. A date of 0 means that there is
 * none and that the weekday decides; setting a date also sets its weekday. Changes to these fields
 * end in UpdateID, so the ID follows them. The jingle switches share one table that ties each of
 * them to a parameter name and a play type.
 */
#include "playlist/Class_ListEvents.h"

#include "foundation/Language_Functions.h"
#include "foundation/TimeUtil.h"

#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

const QString kTime = QStringLiteral("Time");
const QString kDate = QStringLiteral("Date");
const QString kDay = QStringLiteral("Day");

/// The weekday of a day number (30.12.1899 = day 0, a Saturday), for any day.
TDayType weekdayOf(double day) {
  // Day 2 (1 January 1900) is a Monday.
  const double index = std::fmod(std::floor(day) - 2, 7.0);
  // fmod keeps the sign of its first operand, so early days need the added 7: day 0 gives -2, then
  // 5, and with Monday as 1 the result is 6, a Saturday.
  const int monday0 = int(index < 0 ? index + 7 : index);
  return TDayType(TDayType::Value(monday0 + 1));
}

TDateTime wholeDays(double value) { return std::trunc(ClampListDateTime(value)); }

}  // namespace

// NaN is handled first because every comparison with it is false and the clamp would hand it
// through.
TDateTime ClampListDateTime(double value) {
  if (std::isnan(value))
    return 0;
  return std::clamp(value, MinListDate, MaxListDateTime);
}

void TTimeEvent::Clear() {
  FDate = 0;
  FDay = TDayType::dtEvery;
  FTime = 0;
  UpdateID();
}

TDayType TTimeEvent::GetDay() const { return IsDate() ? TDayType::FromDate(FDate) : FDay; }

// A value without a whole day removes the date but leaves the weekday as it was.
void TTimeEvent::SetDate(TDateTime Value) {
  FDate = wholeDays(Value);
  if (FDate != 0)
    FDay = TDayType::FromDate(FDate);
  UpdateID();
}

void TTimeEvent::SetTime(TDateTime Value) {
  if (std::isnan(Value))
    Value = 0;
  // A positive value may carry a date, which is dropped: 45000.75 becomes 0.75, or 18:00. Zero and
  // negative values are kept as given, since ReadEvent uses -1 for an event at any time.
  if (Value > 0) {
    const double fraction = Value - std::floor(Value);
    FTime = TTimeUtil::RoundSec(fraction);
  } else {
    FTime = Value;
  }
  UpdateID();
}

// Clear comes first so that the weekday of an earlier date does not survive when the new value has
// none.
void TTimeEvent::SetDateTime(TDateTime Value) {
  Clear();
  SetDate(Value);
  SetTime(Value);
}

// Moves the day by the change and the carry from the time: day 45000 at 0.75 plus 0.5 becomes day
// 45001 at 0.25. Without a date the weekday moves in the same way, while dtEvery and dtUnknown
// stay as they are.
void TTimeEvent::AddDateTime(TDateTime Change) {
  if (std::isnan(Change))
    return;
  if (IsDate()) {
    FDate = wholeDays(FDate + FTime + Change);
    if (FDate != 0)
      FDay = weekdayOf(FDate);
  } else if (FDay != TDayType::dtEvery && FDay != TDayType::dtUnknown) {
    // Day (weekday number + 15) is a day of that weekday, Monday being 1.
    FDay = weekdayOf(std::floor(ClampListDateTime(double(int(FDay)) + 15 + FTime + Change)));
  }
  // Changed last, because the day above is computed from the old time.
  FTime = TTimeUtil::RoundSec(TTimeUtil::AddTime24(FTime, std::fmod(Change, 1.0)));
  UpdateID();
}

QString TTimeEvent::TimeCaption() const {
  if (IsAnyTime())
    return LangText(QStringLiteral("AnyTime"));
  // A time just before midnight can round up to 86400000 ms, which is no valid time of day; the
  // remainder turns it into 0.
  const QTime time =
      QTime::fromMSecsSinceStartOfDay(int(std::llround((FTime - std::floor(FTime)) * MSecsPerDay)) % 86400000);
  return QLocale().toString(time, QLocale::ShortFormat);
}

// Joins day and time with a hyphen, so a Monday at any time becomes 1-0. Dates below 8 are
// represented by their weekday number.
void TTimeEvent::UpdateID() {
  const QString dayPart = FDate >= 8 ? DateToString(FDate) : QString::number(int(FDay));
  const QString timePart = IsAnyTime() ? QStringLiteral("0") : TimeToString(FTime);
  ID = TDataID(dayPart + u'-' + timePart);
}

// Returns true only if the parameter was one of the event's own, so the caller can offer it
// elsewhere otherwise.
bool TTimeEvent::ReadEvent(const QString &Prefix, const QString &Param, const QString &Value) {
  if (!Prefix.isEmpty() && !Param.startsWith(Prefix, Qt::CaseInsensitive))
    return false;
  if (SameKey(Param, Prefix + kTime)) {
    // A text that cannot be read as a time has the same result as Every, namely -1.
    FTime = SameKey(Value, QStringLiteral("Every")) ? -1 : TimeFromString(Value, -1);
  } else if (SameKey(Param, Prefix + kDate)) {
    FDate = wholeDays(DateFromString(Value, 0));
    FDay = FDate == 0 ? TDayType(TDayType::dtEvery) : TDayType::FromDate(FDate);
  } else if (SameKey(Param, Prefix + kDay)) {
    FDay = TDayType::FromString(Value.isEmpty() ? QStringLiteral("0") : Value);
  } else {
    return false;
  }
  UpdateID();
  return true;
}

// Writes either the date or the weekday, not both, as the date determines the weekday.
void TTimeEvent::WriteEvent(QStringList &SL, const QString &Prefix) const {
  if (IsAnyTime())
    WriteParam("Every", SL, Prefix + kTime);
  else
    WriteParamTime(FTime, SL, Prefix + kTime);
  if (std::trunc(FDate) == 0)
    WriteParam(FDay, SL, Prefix + kDay);
  else
    WriteParamDate(FDate, SL, Prefix + kDate);
}

// ---------------------------------------------------------------------------------------------

namespace {

using Flag = bool TAutoJingleSettings::*;

// One row serves reading, writing and toSet. The type index has to match the order of kFlagTypes.
struct FlagKey {
  Flag flag;
  const char *key;
  int group;  ///< 0 enable, 1 disable, 2 disable after
  int type;   ///< index into kFlagTypes
};

// In the order the keys are written.
constexpr FlagKey kFlags[] = {
    {&TAutoJingleSettings::EnableFile, "AutoJinglesFile", 0, 0},
    {&TAutoJingleSettings::EnableMusic, "AutoJinglesMusic", 0, 1},
    {&TAutoJingleSettings::EnableProgram, "AutoJinglesProgram", 0, 2},
    {&TAutoJingleSettings::EnableAds, "AutoJinglesAds", 0, 3},
    {&TAutoJingleSettings::EnableNews, "AutoJinglesNews", 0, 4},
    {&TAutoJingleSettings::EnableHot, "AutoJinglesHot", 0, 5},
    {&TAutoJingleSettings::DisableFile, "AutoJinglesDisableFile", 1, 0},
    {&TAutoJingleSettings::DisableMusic, "AutoJinglesDisableMusic", 1, 1},
    {&TAutoJingleSettings::DisableProgram, "AutoJinglesDisableProgram", 1, 2},
    {&TAutoJingleSettings::DisableAds, "AutoJinglesDisableAds", 1, 3},
    {&TAutoJingleSettings::DisableNews, "AutoJinglesDisableNews", 1, 4},
    {&TAutoJingleSettings::DisableHot, "AutoJinglesDisableHot", 1, 5},
    {&TAutoJingleSettings::DisableAfterFile, "AutoJinglesDisableAfterFile", 2, 0},
    {&TAutoJingleSettings::DisableAfterMusic, "AutoJinglesDisableAfterMusic", 2, 1},
    {&TAutoJingleSettings::DisableAfterProgram, "AutoJinglesDisableAfterProgram", 2, 2},
    {&TAutoJingleSettings::DisableAfterAds, "AutoJinglesDisableAfterAds", 2, 3},
    {&TAutoJingleSettings::DisableAfterNews, "AutoJinglesDisableAfterNews", 2, 4},
    {&TAutoJingleSettings::DisableAfterHot, "AutoJinglesDisableAfterHot", 2, 5},
};

// The play types behind the six flags of each group.
constexpr TPlayType kFlagTypes[] = {TPlayType::ptFile,      TPlayType::ptMusic, TPlayType::ptProgram,
                                    TPlayType::ptAdvertise, TPlayType::ptNews,  TPlayType::ptJingle};

const QString kSelect = QStringLiteral("AutoJinglesSelect");
const QString kInsertCount = QStringLiteral("AutoJinglesInsertCount");
const QString kTimeInterval = QStringLiteral("AutoJinglesTimeInterval");
const QString kDontNull = QStringLiteral("AutoJinglesDontNull");

}  // namespace

bool TAutoJingleSettings::Read(const QString &Param, const QString &Value) {
  if (SameKey(Param, kSelect)) {
    // Exact texts only: any other value leaves the mode as it was.
    if (Value == QLatin1String("Random"))
      SelectMode = TAutoJinSelectMode::ajsm_Random;
    else if (Value == QLatin1String("OneByOne"))
      SelectMode = TAutoJinSelectMode::ajsm_OneByOne;
    return true;
  }
  // Each ReadParam is tried only if those before it did not accept the parameter.
  if (ReadParam(FileInterval, kInsertCount, Param, Value) || ReadParam(TimeInterval, kTimeInterval, Param, Value) ||
      ReadParam(DontNull, kDontNull, Param, Value))
    return true;
  for (const FlagKey &f : kFlags)
    if (ReadParam(this->*f.flag, QString::fromLatin1(f.key), Param, Value))
      return true;
  return false;
}

void TAutoJingleSettings::Write(QStringList &SL) const {
  // Any mode other than ajsm_OneByOne is written as Random.
  WriteParam(SelectMode == TAutoJinSelectMode::ajsm_OneByOne ? "OneByOne" : "Random", SL, kSelect);
  WriteParam(FileInterval, SL, kInsertCount, 0);
  WriteParam(TimeInterval, SL, kTimeInterval, 0);
  WriteParam(DontNull, SL, kDontNull, false);
  for (const FlagKey &f : kFlags)
    WriteParam(this->*f.flag, SL, QString::fromLatin1(f.key), false);
}

// Collects the play types whose switch is on in one group: for group 1 with DisableFile and
// DisableAds set, the result is ptFile and ptAdvertise.
TPlayTypeSet TAutoJingleSettings::toSet(int group) const {
  TPlayTypeSet set;
  for (const FlagKey &f : kFlags)
    if (f.group == group && this->*f.flag)
      set.include(kFlagTypes[f.type]);
  return set;
}
