// The names, titles and report values of a list file.
#include "playlist/lists/Class_PlayLists.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/TimeUtil.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace {

/// "0" and the day's ordinal without a date, else the date as "yyyy-mm-dd".
QString datePart(TDateTime ADate, TDayType ADay) {
  // Only the whole days count, so 0.75 (a time without a date) also takes the day form: ordinal 3
  // gives "03".
  if (std::trunc(ADate) == 0)
    return QLatin1Char('0') + QString::number(int(ADay));
  return DateTimeToQDateTime(ADate).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Dashes, because a Windows file name cannot hold a colon: half past six in the evening becomes
// "18-30-00".
QString timePart(TDateTime ATime) { return DateTimeToQDateTime(ATime).time().toString(QStringLiteral("hh-mm-ss")); }

}  // namespace

// Builds the name from its arguments alone and never looks at the disk, so equal values give equal
// names. ListFolder is joined as it stands and must end with its separator. Folder "L/", no date,
// day ordinal 3, 18:30:00 and reserve level 2 give "L/03_18-30-00_r2" plus the extension of the
// type.
QString TPlayList::DefaultFileName(const QString &ListFolder, TDateTime ADate, TDateTime ATime, TDayType ADay,
                                   TPlayType AType, bool IsReserve, int ReserveLevel) {
  QString name = ListFolder + datePart(ADate, ADay) + u'_' + timePart(ATime);
  if (IsReserve)
    name += QStringLiteral("_r");
  // Level 0 adds nothing, so such a reserve list ends in a bare "_r".
  if (ReserveLevel > 0)
    name += QString::number(ReserveLevel);
  return name + TPlayTypeHelper::Extension(AType);
}

// Shares the date and time parts with DefaultFileName but has no reserve suffix: lists that differ
// only in their reserve values get the same name.
QString TPlayList::DefaultFileName_Version1(const QString &ListFolder, TDateTime ADate, TDateTime ATime, TDayType ADay,
                                            TPlayType AType, bool UseDayFolders, bool LocalizeFolder) {
  QString folder = ListFolder;
  // Values outside dtMonday to dtSunday get no day folder. ADay picks the folder even when ADate
  // is set and the file name shows the date instead.
  if (UseDayFolders && ADay >= TDayType::dtMonday && ADay <= TDayType::dtSunday)
    folder += (LocalizeFolder ? ADay.Caption() : ADay.ToString()) + u'/';
  return folder + datePart(ADate, ADay) + u'_' + timePart(ATime) + TPlayTypeHelper::Extension(AType);
}

QString TPlayList::GetDefaultFileName(const QString &AFolder) const {
  return DefaultFileName(AFolder, Header.Start.FDate, Header.Start.FTime, Header.Start.FDay, Header.PlayType,
                         Header.IsReserve, Header.ReserveLevel);
}

// Joins day or date, time, title, short file name and bracketed type, in that order; the flags
// drop parts. MultiLine changes only what stands before the type: a line break instead of the
// separator.
QString TPlayList::formatListTitle(bool MultiLine, bool ShowType, bool ShowDate, bool ShowReserve) const {
  const QString separator = QStringLiteral(" | ");
  const QString dayText = Header.Start.FDate != 0
                              ? DateTimeToQDateTime(Header.Start.FDate).date().toString(QStringLiteral("dd.MM.yyyy"))
                              : Header.Start.FDay.Caption();
  const QString typeLead = MultiLine ? QStringLiteral("\r\n") : separator;
  QString text = (ShowDate ? dayText + separator : QString()) + TTimeUtil::ToStrHMS(Header.Start.FTime);
  if (!Header.Title.isEmpty() || ShowType)
    text += separator;
  text += Header.Title;
  if (PlayListEnvironment().Mode_PlayList_TitleWithFileName)
    text += separator + DataFile->FileNameOnly;
  if (ShowType) {
    text += typeLead + QStringLiteral(" [") + TPlayTypeHelper::Caption(Header.PlayType);
    // The reserve mark sits inside the type's brackets, so ShowReserve has no effect without
    // ShowType.
    if (ShowReserve && Header.IsReserve)
      text += QStringLiteral(", ") + LangText(QStringLiteral("Reserve"));
    text += u']';
  }
  // The joined parts leave double spaces: an empty title with the type shown gives " |  |  [",
  // which becomes " | | [". It is a single pass over the whole text, title included, so three
  // spaces in a title become two.
  return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

QString TPlayList::GetListTitle() const { return formatListTitle(false, true, true, true); }
QString TPlayList::GetListTitleMultiLine() const { return formatListTitle(true, true, true, true); }
QString TPlayList::GetListTitleNoType() const { return formatListTitle(false, false, true, true); }

// The three names added here must match those ReportValue compares with. Prefix "List" gives
// "List.FilePath"; an empty prefix adds no dot.
void TPlayList::ReportFields(QStringList &Fields, const QString &Prefix) {
  const QString lead = Prefix.isEmpty() ? QString() : Prefix + u'.';
  Fields << lead + QStringLiteral("FilePath") << lead + QStringLiteral("FileName")
         << lead + QStringLiteral("FileFolder");
  TPlayListHeader::ReportFields(Fields, Prefix);
}

bool TPlayList::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  // Works on the local copy, which the comparisons below need without its prefix. A refused name
  // leaves Value untouched.
  if (!StripDottedPrefix(name, Prefix))
    return false;
  if (name.compare(QLatin1String("FilePath"), Qt::CaseInsensitive) == 0) {
    Value = DataFile.FileName();
    return true;
  }
  if (name.compare(QLatin1String("FileName"), Qt::CaseInsensitive) == 0) {
    Value = DataFile->FileNameOnly;
    return true;
  }
  if (name.compare(QLatin1String("FileFolder"), Qt::CaseInsensitive) == 0) {
    Value = DataFile->Folder;
    return true;
  }
  // The prefix is already stripped, so the header gets an empty one. The file names were tried
  // first and win over a header field of the same name.
  return Header.ReportValue(name, Value, QString());
}
