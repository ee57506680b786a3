/*
 * Exposes a media object to reports as named values, in two halves that must agree: one lists the
 * names, the other turns a name into a value. A lookup strips the caller's prefix, tries the
 * object's own names, then hands names of a dotted group to the type that holds them. The parts
 * behind Fade, Tag and the plain leftover names may be absent, so they go through a helper that
 * reads a temporary substitute. Dates and durations are numbers of days, with the time of day as
 * the fraction.
 */
#include "media/Class_Media.h"

#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/TimeUtil.h"

#include <cmath>

// Fields is not cleared here. A name added to this array also needs a branch in ReportValue;
// without one the lookup falls through to the info data at the end of the chain.
void TMedia::ReportFields(QStringList &Fields, const QString &Prefix) {
  // clang-format off
  static const char *const own[] = {
      "FilePath",          "FileName",          "FileNameNoExt",        "FileExt",
      "FileFolder",        "TextFileName",      "PlayType",             "Duration",
      "DurationStr",       "DurationTotal",     "DurationTotalStr",     "DurationMix",
      "DurationMixStr",    "DurationMixTotal",  "DurationMixTotalStr",  "DurationLog",
      "DurationLogStr",    "DurationLogTotal",  "DurationLogTotalStr",  "ListStartTime",
      "ListStartDate",     "ListStartDateTime", "ListStartTimeStr",     "ListStartDateStr",
      "ListStartDateTimeStr", "FileStartTime",  "FileStartDate",        "FileStartDateTime",
      "FileStartTimeStr",  "FileStartDateStr",  "FileStartDateTimeStr", "FileStopTime",
      "FileStopDate",      "FileStopDateTime",  "FileStopTimeStr",      "FileStopDateStr",
      "FileStopDateTimeStr", "CDLabel",         "Origin",               "Error",
      "Mark",              "Title",             "FileTitle",            "Song",
      "Artist",            "SpotsCount"};
  // clang-format on
  for (const char *name : own)
    AddDottedName(Fields, QLatin1String(name), Prefix);
  // The group names below are repeated as literals in ReportValue and reportPart, so they have to
  // change together. The info data gets an empty prefix because its names carry no group and are
  // looked up last.
  TInfoData().ReportFields(Fields, QString());
  TMediaInfo::ReportFields(Fields, QStringLiteral("Info"));
  // PlayType is both a plain name in the array above and the prefix of a group; ReportValue sends
  // both forms to the same helper.
  TPlayTypeHelper::ReportFields(Fields, QStringLiteral("PlayType"));
  TFade::ReportFields(Fields, QStringLiteral("Fade"));
  TTagData::ReportFields(Fields, QStringLiteral("Tag"));
}

namespace {

// Truncation goes towards zero, so 45000.75 splits into day 45000 and time 0.75, while -1.25 gives
// -1 and -0.25. The two parts add up to the input again.
TDateTime datePart(TDateTime v) { return std::trunc(v); }
TDateTime timePart(TDateTime v) { return v - std::trunc(v); }

// Display texts; "always" shows a zero value as well.
QString showTime(TDateTime v, bool always) { return TimeUtil.ToStrShowHMS(always ? -1e9 : 0, v); }
// With "always" the bound passed first is -1e9 days, far below a real date, so a zero value lies
// above the bound instead of on it.
QString showClock(TDateTime v, bool always) { return TimeUtil.ToStrShow(always ? -1e9 : 0, v); }
QString showDateTime(TDateTime v, bool always) { return TimeUtil.ToStrDateTime(always ? -1e9 : 0, v); }

}  // namespace

// Returns false with Value untouched when the name does not belong to Prefix. DurationSec adds
// 1e-9 before rounding down: three seconds stored as a fraction of a day may multiply back to just
// under 3 and would otherwise come out as 2.
bool TMedia::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!StripDottedPrefix(name, Prefix))
    return false;
  const auto is = [&](const char *key) { return SameKey(name, QLatin1String(key)); };
  // The dot is part of the test: "Fade.X" is taken as a group name, but "FadeX" goes on to the
  // info data.
  const auto starts = [&](const char *group) {
    return name.startsWith(QLatin1String(group) + QLatin1Char('.'), Qt::CaseInsensitive);
  };
  if (is("FilePath"))
    Value = FFileName;
  else if (is("FileNameNoExt"))
    Value = TFileUtil::GetFileNameNoExt(FFileName);
  else if (is("FileExt"))
    Value = TFileUtil::GetFileExt(FFileName);
  else if (is("FileName"))
    Value = TFileUtil::GetFileName(FFileName);
  else if (is("FileFolder"))
    Value = TFileUtil::GetFolder(FFileName);
  else if (is("TextFileName"))
    Value = TextFileName();
  else if (is("Duration"))
    Value = FDuration;
  else if (is("DurationTotal"))
    Value = GetDurationTotal();
  else if (is("DurationMix"))
    Value = GetMixDuration();
  else if (is("DurationMixTotal"))
    Value = GetMixDurationTotal();
  else if (is("DurationLog"))
    Value = GetLogDuration();
  else if (is("DurationLogTotal"))
    Value = GetLogDurationTotal();
  else if (is("DurationStr"))
    Value = showTime(FDuration, true);
  else if (is("DurationTotalStr"))
    Value = showTime(GetDurationTotal(), true);
  else if (is("DurationMixStr"))
    Value = showTime(GetMixDuration(), false);
  else if (is("DurationMixTotalStr"))
    Value = showTime(GetMixDurationTotal(), false);
  else if (is("DurationLogStr"))
    Value = showTime(GetLogDuration(), false);
  else if (is("DurationLogTotalStr"))
    Value = showTime(GetLogDurationTotal(), false);
  else if (is("DurationSec"))
    Value = int(std::floor(FDuration * 86400 + 1e-9));
  else if (is("ListStartDateTime"))
    Value = ListStartTime;
  else if (is("ListStartDate"))
    Value = datePart(ListStartTime);
  else if (is("ListStartTime"))
    Value = timePart(ListStartTime);
  else if (is("ListStartDateTimeStr"))
    Value = showDateTime(ListStartTime, false);
  else if (is("ListStartDateStr"))
    Value = TTimeUtil::ToStrDate(ListStartTime);
  else if (is("ListStartTimeStr"))
    Value = showClock(timePart(ListStartTime), false);
  else if (is("FileStartDateTime"))
    Value = GetStartTime();
  else if (is("FileStartDate"))
    Value = datePart(GetStartTime());
  else if (is("FileStartTime"))
    Value = timePart(GetStartTime());
  else if (is("FileStartDateTimeStr"))
    Value = showDateTime(FileStartTime, true);
  else if (is("FileStartDateStr"))
    Value = TTimeUtil::ToStrDate(FileStartTime);
  else if (is("FileStartTimeStr"))
    Value = showClock(FileStartTime, true);
  else if (is("FileStopDateTime"))
    Value = GetStopTime();
  else if (is("FileStopDate"))
    Value = datePart(GetStopTime());
  else if (is("FileStopTime"))
    Value = timePart(GetStopTime());
  else if (is("FileStopDateTimeStr"))
    Value = showDateTime(FileStopTime, true);
  else if (is("FileStopDateStr"))
    Value = TTimeUtil::ToStrDate(FileStopTime);
  else if (is("FileStopTimeStr"))
    Value = showClock(FileStopTime, true);
  else if (is("Title") || is("FileTitle"))
    Value = Title();
  else if (is("Song"))
    Value = GetSong();
  else if (is("Artist"))
    Value = GetArtist();
  else if (is("CDLabel"))
    Value = CDLabel();
  else if (is("Origin"))
    Value = int(Origin);
  else if (is("Mark"))
    Value = int(Mark);
  else if (is("Error"))
    Value = GetErrorText();
  else if (is("SpotsCount"))
    Value = SpotsCount;
  else if (starts("PlayList"))
    return ListHeader().ReportValue(name, Value, QStringLiteral("PlayList"));
  else if (starts("PlayType") || is("PlayType"))
    return TPlayTypeHelper::ReportValue(PlayType, name, Value, QStringLiteral("PlayType"));
  else if (starts("Fade"))
    return reportPart(mpFade, name, Value);
  else if (starts("Info"))
    return Info().ReportValue(name, Value, QStringLiteral("Info"));
  else if (starts("Tag"))
    return reportPart(mpTagData, name, Value);
  else
    return reportPart(mpInfoData, name, Value);
  // Only branches that assign Value themselves get here. The group branches return the answer of
  // the part they asked, so a name unknown to that part can still give false.
  return true;
}

bool TMedia::reportPart(TMediaPart APart, const QString &AName, QVariant &Value) {
  // A report only reads: an absent part is reported from the part it would be made as, which
  // is dropped afterwards.
  switch (APart) {
  case mpFade:
    if (FFade)
      return FFade->ReportValue(AName, Value, QStringLiteral("Fade"));
    // The temporary lives until the end of the full expression, long enough to fill Value, and
    // FFade stays empty.
    return TFade().ReportValue(AName, Value, QStringLiteral("Fade"));
  // The result of newTagData() is not assigned to FTagData here, so a later report on an absent
  // tag builds it again.
  case mpTagData: return (FTagData ? *FTagData : *newTagData()).ReportValue(AName, Value, QStringLiteral("Tag"));
  case mpInfoData:
    if (FInfoData)
      return FInfoData->ReportValue(AName, Value, QString());
    return namedInfoData().ReportValue(AName, Value, QString());
  // Other parts have no lookup here: the name counts as unknown and Value keeps what it held.
  default: return false;
  }
}
