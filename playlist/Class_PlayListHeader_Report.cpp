// Report names of the list header.
#include "playlist/Class_PlayListHeader.h"

#include "foundation/Text_Functions.h"
#include "foundation/TimeUtil.h"

#include <limits>

namespace {

// The time texts in ReportValue all come through here, so moments and lengths are shaped alike.
QString timeText(TDateTime value) { return TimeUtil.ToStrShowHMS(std::numeric_limits<double>::lowest(), value); }

// Without a date the text is the caption of the day setting, while the plain "StartDate" and
// "StopDate" values still give the stored number.
QString eventDateText(const TTimeEvent &event) {
  return event.IsDate() ? DateToString(event.FDate) : event.FDay.Caption();
}

}  // namespace

// Offers part of the names that ReportValue answers; "ReserveLevel" and "SortTypeStr", for
// example, work without being listed. A name added here needs a branch there.
void TPlayListHeader::ReportFields(QStringList &Fields, const QString &Prefix) {
  // clang-format off
  AddDottedNames(Fields,
                 {"AutoJingles", "AutoJinglesStr", "Reserve", "ReserveStr", "Title", "Description", "StartTime",
                  "StartTimeStr", "StartDate", "StartDateStr", "AutoStart", "AutoStartStr", "StartType",
                  "StartTypeStr", "StopTime", "StopTimeStr", "StopDate", "StopDateStr", "AutoStop", "AutoStopStr",
                  "StopType", "StopTypeStr", "Duration", "DurationStr", "DurationMax", "DurationMaxStr",
                  "DurationFree", "DurationFreeStr", "HeaderFilesCount", "AutoDelete", "AutoDeleteStr",
                  "AutoDeleteStop", "AutoDeleteStopStr", "DisableDelete", "UsePreload", "PreloadTime",
                  "StartLastFileOnStop", "DeleteListFilesOnStop", "FilesCount"},
                 Prefix);
  // clang-format on
  const QString playType = QStringLiteral("PlayType");
  // The play type's names get a nested prefix: "List" gives "List.PlayType", and an empty prefix
  // gives "PlayType" without a leading dot.
  TPlayTypeHelper::ReportFields(Fields, Prefix.isEmpty() ? playType : Prefix + u'.' + playType);
}

bool TPlayListHeader::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const {
  QString name = VarName;
  // Works on a copy, as the prefix is cut off in place. A name that does not carry the prefix is
  // refused with Value untouched.
  if (!StripDottedPrefix(name, Prefix))
    return false;
  const auto is = [&](const char *n) { return SameKey(name, QLatin1String(n)); };
  // With automatic stop off the end is start plus length, without the start wait that SetRealTime
  // adds. It can pass 1: start 0.5 and length 0.75 give 1.25, which is 06:00 on the next day.
  const TDateTime stopTime = AutoStop ? Stop.FTime : Start.FTime + Duration;

  // A null name means that this form is not offered: the first gives the bool itself, the second
  // its caption.
  struct BoolName {
    const char *name;
    const char *strName;
    bool value;
  };
  const BoolName bools[] = {
      {"AutoJingles", "AutoJinglesStr", IsAutoJingles},
      {"Reserve", "ReserveStr", IsReserve},
      {"AutoStart", "AutoStartStr", AutoStart},
      {"AutoStop", "AutoStopStr", AutoStop},
      {"AutoDelete", "AutoDeleteStr", AutoDeleteStart},
      {"AutoDeleteStop", "AutoDeleteStopStr", AutoDeleteStop},
      {"DisableDelete", nullptr, DisableDelete},
      {"UsePreload", "UsePreloadStr", UsePreload},
      {"StartLastFileOnStop", "StartLastFileOnStopStr", StartLastFileOnStop},
      {"DeleteListFilesOnStop", "DeleteListFilesOnStopStr", DeleteListFilesOnStop},
      {nullptr, "RandomDeleteStr", RandomDelete},
      {nullptr, "FileRepeatStr", FileRepeat},
      {nullptr, "DeleteSameTypeStr", DeleteSameType},
      {nullptr, "DeletePlayedFilesStr", DeletePlayedFiles},
  };
  for (const BoolName &b : bools) {
    // The null test must come first, or the missing name would be compared as an empty text.
    if (b.name && is(b.name)) {
      Value = b.value;
      return true;
    }
    if (b.strName && is(b.strName)) {
      Value = BoolCaption(b.value);
      return true;
    }
  }

  // The plain type names give the file text and raise for a value outside the enumeration; the
  // "Str" names give the caption, which is empty in that case. A name that matches no branch is
  // handed to the play type at the end.
  if (is("ReserveLevel"))
    Value = ReserveLevel;
  else if (is("HeaderFilesCount") || is("FilesCount"))
    Value = FilesCount;
  else if (is("PreloadTime") || is("PreloadTimeSec"))
    Value = PreloadTime;
  else if (is("RandomCount"))
    Value = RandomCount;
  else if (is("FileRepeatHours"))
    Value = FileRepeatHours;
  else if (is("Title") || is("Description"))
    Value = Title;
  else if (is("StartTime"))
    Value = Start.FTime;
  else if (is("StartDate"))
    Value = Start.FDate;
  else if (is("StartTimeStr"))
    Value = timeText(Start.FTime);
  else if (is("StartDateStr"))
    Value = eventDateText(Start);
  else if (is("StopDateStr"))
    Value = eventDateText(Stop);
  else if (is("StartType"))
    Value = TListStartTypeHelper::ToString(StartType);
  else if (is("StopType"))
    Value = TListStopTypeHelper::ToString(StopType);
  else if (is("StartTypeStr"))
    Value = TListStartTypeHelper::Caption(StartType);
  else if (is("StopTypeStr"))
    Value = TListStopTypeHelper::Caption(StopType);
  else if (is("SortTypeStr"))
    Value = TSortTypeHelper::Caption(SortType);
  else if (is("StopTime"))
    Value = stopTime;
  else if (is("StopTimeStr"))
    Value = timeText(stopTime);
  else if (is("StopDate"))
    Value = Stop.FDate;
  else if (is("Duration"))
    Value = Duration;
  else if (is("DurationMax"))
    Value = DurationMax;
  else if (is("DurationFree"))
    Value = GetDurationFree();
  else if (is("DurationStr"))
    Value = timeText(Duration);
  else if (is("DurationMaxStr"))
    Value = timeText(DurationMax);
  else if (is("DurationFreeStr"))
    Value = timeText(GetDurationFree());
  else if (is("RandomTimeStr"))
    Value = timeText(RandomTime);
  else
    return TPlayTypeHelper::ReportValue(PlayType, name, Value, QStringLiteral("PlayType"));
  // Reached only after a branch has set Value; for other names the play type's answer has already
  // been returned.
  return true;
}
