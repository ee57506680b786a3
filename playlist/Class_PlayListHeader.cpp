/*
 * Converts the header's enumerations to and from their file texts and captions, copies and clears
 * header records, and works out when a list really starts and stops. The conversions index
 * constant tables by the enumerator's number, so table order and enumeration order have to agree.
 * SetRealTime builds RealStart from Start first, because the stop may be derived from it, then
 * fills RealStop from Stop or from the list's length. Clear keeps both results, so they stay valid
 * only until Start, Stop or the length changes and SetRealTime runs again.
 */
#include "playlist/Class_PlayListHeader.h"

#include "playlist/PlaylistClock.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <type_traits>

namespace {

// One row per enumerator, found by its position; a null text marks a value that has no text form
// in files.
struct EnumText {
  const char *text;
  const char *captionKey;  ///< nullptr: no caption
};

// Rows follow TListStartType. Moving a row would make stored texts read as another start type.
constexpr EnumText kStartTypes[] = {{"AddPriority", "ListStart_AddPriority"},
                                    {"NowPriority", "ListStart_NowPriority"},
                                    {"Now", "ListStart_Now"},
                                    {"Note", "ListStart_Note"},
                                    {"Detector", "ListStart_Detector"}};
constexpr EnumText kStopTypes[] = {{"AfterCurrent", "ListStop_AfterCurrent"},
                                   {"Now", "ListStop_Now"},
                                   {"Note", "ListStop_Note"},
                                   {"Detector", "ListStop_Detector"}};
constexpr EnumText kDetectorStopTypes[] = {
    {"Delay", nullptr}, {"LastFile", nullptr}, {"LastLockFile", nullptr}, {"AtTime", nullptr}};
// No texts here, since the sort type is stored as a number; the table serves captions only and
// therefore has no Texts entry.
constexpr EnumText kSortTypes[] = {{nullptr, "None"}, {nullptr, "Sort_Random"}, {nullptr, "Sort_Alpha"}};
constexpr EnumText kContentTypes[] = {{"Files", nullptr}, {"FoldersLists", nullptr}};

template <typename E>
QString enumCaption(std::span<const EnumText> table, E value) {
  // The bound is tested before indexing because a sort type read from a file may be up to 255:
  // value 7 against three rows gives an empty caption.
  const auto i = static_cast<std::size_t>(value);
  return i < table.size() ? LangText(QString::fromLatin1(table[i].captionKey)) : QString();
}

// Left undefined in general, so using the helper with an enumeration that has no table fails to
// compile.
template <typename E>
struct Texts;
template <>
struct Texts<TListStartType> {
  static constexpr std::span<const EnumText> table{kStartTypes};
  static constexpr const char *name = "TListStartType";
};
template <>
struct Texts<TListStopType> {
  static constexpr std::span<const EnumText> table{kStopTypes};
  static constexpr const char *name = "TListStopType";
};
template <>
struct Texts<TDetectorStopType> {
  static constexpr std::span<const EnumText> table{kDetectorStopTypes};
  static constexpr const char *name = "TDetectorStopType";
};
template <>
struct Texts<TContentType> {
  static constexpr std::span<const EnumText> table{kContentTypes};
  static constexpr const char *name = "TContentType";
};

/// Weekday of a day number; day 2 (1 January 1900) is a Monday.
int isoWeekday(double day) {
  // fmod keeps the sign of its first operand, so days before day 2 need the shift by 7: day 1
  // gives -1, then 6, then 7, a Sunday.
  const double index = std::fmod(std::floor(day) - 2, 7.0);
  return int(index < 0 ? index + 7 : index) + 1;
}

}  // namespace

template <typename E>
QString TEnumTextHelper<E>::ToString(E value) {
  const auto i = static_cast<std::size_t>(value);
  if (i >= Texts<E>::table.size())
    throw Exception(QStringLiteral("No ToString for %1 = %2").arg(QLatin1String(Texts<E>::name)).arg(i));
  return QString::fromLatin1(Texts<E>::table[i].text);
}

template <typename E>
E TEnumTextHelper<E>::FromString(const QString &text) {
  // The branch must be compile-time: its return value does not convert to the other enumerations.
  if constexpr (std::is_same_v<E, TListStopType>) {
    if (text == QLatin1String("Checker"))
      return TListStopType::lstopDetector;
  }
  for (std::size_t i = 0; i < Texts<E>::table.size(); ++i)
    if (SameKey(text, QString::fromLatin1(Texts<E>::table[i].text)))
      return static_cast<E>(i);
  return static_cast<E>(0);
}

// A matching key counts as read even when its text is unknown; the field then drops to ordinal 0
// instead of keeping its old value.
template <typename E>
bool TEnumTextHelper<E>::Read(E &value, const QString &Key, const QString &Param, const QString &Value) {
  if (!SameKey(Param, Key))
    return false;
  value = FromString(Value);
  return true;
}

template <typename E>
void TEnumTextHelper<E>::Write(E value, QStringList &SL, const QString &Key) {
  SL.append(Key + u'=' + ToString(value));
}

// The template bodies are visible in this source file only, so other sources link against these
// instances. A further enumeration needs a Texts entry and a line here.
template struct TEnumTextHelper<TListStartType>;
template struct TEnumTextHelper<TListStopType>;
template struct TEnumTextHelper<TDetectorStopType>;
template struct TEnumTextHelper<TContentType>;

QString TListStartTypeHelper::Caption(TListStartType value) { return enumCaption(std::span(kStartTypes), value); }
QString TListStopTypeHelper::Caption(TListStopType value) { return enumCaption(std::span(kStopTypes), value); }
QString TSortTypeHelper::Caption(TSortType value) { return enumCaption(std::span(kSortTypes), value); }

// No line is written for the default, so a reader gets it back only if its field already holds
// that default.
void TDetectorStopTypeHelper::Write(TDetectorStopType value, QStringList &SL, const QString &Key,
                                    TDetectorStopType Default) {
  if (value != Default)
    Write(value, SL, Key);
}

TDateTime NextWeekdayDate(TDayType Day, TDateTime Date) {
  const double day = std::trunc(ClampListDateTime(Date));
  // Offset 0 lets the day itself match: from day 2, a Monday, weekday 3 is found at offset 2, day
  // 4. Near the last allowed date no match may fit, and the starting day is returned.
  for (int i = 0; i <= 7; ++i)
    if (isoWeekday(day + i) == int(Day) && day + i <= MaxListDateTime)
      return day + i;
  return day;
}

// ---------------------------------------------------------------------------------------------

void TPlayListHeader::Clear() {
  // The assignment below resets the whole record, so both moments are saved first.
  const TTimeEvent realStart = RealStart;
  const TTimeEvent realStop = RealStop;
  *this = TPlayListHeader();
  RealStart = realStart;
  RealStop = realStop;
}

// Copies how a list starts and stops, not when: Start, Stop, the title and the play type stay. A
// new setting has to be added here by hand.
void TPlayListHeader::AssignStartSettings(const TPlayListHeader &AHeader, bool ChangeAutoStart) {
  if (ChangeAutoStart) {
    AutoStart = AHeader.AutoStart;
    AutoStop = AHeader.AutoStop;
  }
  AutoDeleteStart = AHeader.AutoDeleteStart;
  DeletePlayedFiles = AHeader.DeletePlayedFiles;
  DeleteSameType = AHeader.DeleteSameType;
  DeleteSameType_Lists = AHeader.DeleteSameType_Lists;
  StartSplitSameType = AHeader.StartSplitSameType;
  StartType = AHeader.StartType;
  DisableDelete = AHeader.DisableDelete;
  AutoDeleteStop = AHeader.AutoDeleteStop;
  StartLastFileOnStop = AHeader.StartLastFileOnStop;
  DeleteListFilesOnStop = AHeader.DeleteListFilesOnStop;
  PlayLockedFilesOnStop = AHeader.PlayLockedFilesOnStop;
  StopType = AHeader.StopType;
  FileRepeat = AHeader.FileRepeat;
  FileRepeatHours = AHeader.FileRepeatHours;
  RandomCount = AHeader.RandomCount;
  RandomTime = AHeader.RandomTime;
  RandomDelete = AHeader.RandomDelete;
  UsePreload = AHeader.UsePreload;
  PreloadTime = AHeader.PreloadTime;
  DetectorStart = AHeader.DetectorStart;
  DetectorStop = AHeader.DetectorStop;
  DetectorStopType = AHeader.DetectorStopType;
}

bool TPlayListHeader::IsDelayStartStop() const {
  if (IsRetransmit())
    return false;
  return (AutoStart && (StartType == TListStartType::lstartNote || StartType == TListStartType::lstartDetector)) ||
         (AutoStop && (StopType == TListStopType::lstopNote || StopType == TListStopType::lstopDetector));
}

// AutoStop is not consulted, unlike in IsDelayStartStop.
bool TPlayListHeader::IsDetectorDelayStop() const {
  return !IsRetransmit() && StopType == TListStopType::lstopDetector &&
         DetectorStopType != TDetectorStopType::chkStopAtTime;
}

bool TPlayListHeader::IsDetectorStartStop() const {
  return StartType == TListStartType::lstartDetector || StopType == TListStopType::lstopDetector;
}

int TPlayListHeader::GetAgeDays() const {
  if (!Start.IsDate())
    return 0;
  // Both sides are cut to whole days, so the time of day has no effect; a start date three days
  // ahead gives -3.
  const double days = std::trunc(PlaylistNow()) - std::trunc(Start.FDate);
  // Clamped first, because converting a double outside the int range is undefined.
  return int(std::clamp(days, double(INT_MIN), double(INT_MAX)));
}

// 0 means either no maximum or nothing left: a maximum of 0.5 with 0.75 used also gives 0.
TDateTime TPlayListHeader::GetDurationFree() const {
  if (DurationMax == 0)
    return 0;
  return std::max(0.0, DurationMax - Duration);
}

TDateTime TPlayListHeader::StartWaitDuration() const {
  // Seconds read from files may be any int: the difference runs in 64 bits.
  auto wait = [](const auto &event) {
    // Only the part of the delay beyond TimeSec counts: delay 30 and time 10 give 20 seconds, as a
    // fraction of a day; delay 10 and time 30 give 0.
    return double(std::max<std::int64_t>(0, std::int64_t(event.DelaySec) - event.TimeSec)) / 86400.0;
  };
  switch (StartType) {
  case TListStartType::lstartNote: return wait(NoteStart);
  case TListStartType::lstartDetector: return wait(DetectorStart);
  default: return 0;
  }
}

void TPlayListHeader::SetRealTime(TDateTime ACurDateTime) {
  const double today = std::trunc(ClampListDateTime(ACurDateTime));
  RealStart = Start;
  // A start without a date falls on today or on the next matching weekday, which may be today.
  if (RealStart.FDate == 0)
    RealStart.SetDate(RealStart.FDay == TDayType::dtEvery ? today : NextWeekdayDate(RealStart.FDay, today));
  RealStop = Stop;
  if (AutoStop) {
    if (RealStop.IsDate())
      return;
    // A weekday is searched from today, not from the start. An every-day stop takes the start's
    // day, or the following one if the start time is later: start 22:00 and stop 02:00 ends the
    // next day, equal times end the same day.
    if (RealStop.FDay != TDayType::dtEvery)
      RealStop.SetDate(NextWeekdayDate(RealStop.FDay, today));
    else
      RealStop.SetDate(RealStart.FDate + (RealStart.FTime > RealStop.FTime ? 1 : 0));
    return;
  }
  // With automatic stop off, the day and time copied from Stop must not remain; the end is the
  // latest date for open-ended lists, else start plus length plus wait.
  RealStop.Clear();
  if (IsRetransmit() || IsAutoJingles || IsReserve)
    RealStop.SetDateTime(MaxListDateTime);
  else
    RealStop.SetDateTime(ClampListDateTime(RealStart.FDate + RealStart.FTime + Duration + StartWaitDuration()));
}
