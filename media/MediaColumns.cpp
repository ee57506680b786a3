/*
 * Describes the columns of the media lists and turns a TMedia into the text and the sort key of a
 * cell. An integer tag ties the parts together: the column table, the caption switch, the sort
 * switch and the three lookup arrays all use the same numbers, so a tag changed in one place must
 * change in the others. ColumnsOf filters the table by list kind. GetCaption gives the cell text,
 * and SortKey falls back on that text for a tag without a number of its own. CompareKeys then
 * orders two keys, with title and file name as tie-breakers.
 */
#include "media/Class_Media.h"

#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/TimeUtil.h"

#include <QLocale>

namespace {

// One bit per list kind, so a column can name several kinds in one mask. The enum value is the
// shift count and must stay below the width of unsigned.
constexpr unsigned kind(TMediaColumnsType t) { return 1u << t; }
constexpr unsigned kHistory = kind(mctHistory) | kind(mctHistoryError) | kind(mctHistoryStat);
constexpr unsigned kAll = kind(mctView) | kind(mctPlay) | kind(mctEmbedded) | kHistory;
constexpr Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment C = Qt::AlignHCenter | Qt::AlignVCenter;

// ColumnsOf keeps this row order, which is not the order of the tags. The flag before the mask is
// the initial Shown; the mask says which list kinds have the column at all.
const std::vector<TMediaColumnDef> kColumns = {
    {0, "Column_Number", 75, R, true, kAll & ~kind(mctEmbedded)},
    {127, "Column_Hour", 30, C, true, kAll},
    {1, "Column_File_Type", 30, C, true, kind(mctPlay) | kHistory},
    {3, "Column_File_Waveform", 30, C, true, kAll},
    {4, "Column_SpotsCount", 50, C, true, kind(mctHistoryStat)},
    {2, "Column_Tag_Mark", 30, L, true, kAll},
    {101, "Column_Title", 200, L, true, kAll},
    {104, "Column_Duration", 80, R, false, kAll},
    {113, "Column_Duration_Mix", 80, R, true, kAll},
    {116, "Column_Duration_Delta", 80, R, false, kAll},
    {119, "Column_Log_Duration", 100, R, true, kHistory},
    {124, "Column_Duration_Total", 100, R, false, kind(mctHistoryStat)},
    {125, "Column_Duration_Mix_Total", 100, R, true, kind(mctHistoryStat)},
    {126, "Column_Log_Duration_Total", 100, R, true, kind(mctHistoryStat)},
    {102, "Column_File_StartTime", 120, R, true, kind(mctView) | kind(mctPlay)},
    {103, "Column_File_StopTime", 120, R, true, kind(mctView) | kind(mctPlay)},
    {117, "Column_Log_StartTime", 120, R, true, kHistory},
    {118, "Column_Log_StopTime", 120, R, true, kHistory},
    {105, "Column_File_Intro", 50, R, false, kAll},
    {106, "Column_File_Outro", 50, R, false, kAll},
    {120, "Column_File_Trimstart", 50, R, false, kAll},
    {121, "Column_File_Trimend", 50, R, false, kAll},
    {107, "Column_File_Path", 100, L, false, kAll},
    {108, "Column_File_Name", 100, L, false, kAll},
    {109, "Column_Folder", 100, L, false, kAll},
    {201, "Column_File_Song", 50, L, false, kAll},
    {202, "Column_File_Artist", 50, L, false, kAll},
    {203, "Column_File_Album", 50, L, false, kAll},
    {204, "Column_File_Year", 50, R, false, kAll},
    {205, "Column_File_Genre", 50, L, false, kAll},
    {206, "Column_File_Composer", 50, L, false, kAll},
    {207, "Column_File_TextAuthor", 50, L, false, kAll},
    {208, "Column_File_Producer", 50, L, false, kAll},
    {209, "Column_File_Link", 50, L, false, kAll},
    {210, "Column_File_Copyright", 50, L, false, kAll},
    {211, "Column_File_Info", 50, L, false, kAll},
    {212, "Column_File_Partition", 50, L, false, kAll},
    {110, "Column_File_CdLabel", 50, L, false, kAll},
    {111, "Column_File_Fade_Name", 50, L, false, kAll},
    {112, "Column_File_Type_Name", 50, L, false, kAll},
    {114, "Column_File_List_Title", 150, L, false, kAll},
    {128, "Column_DBID", 50, R, false, kAll},
    {115, "Column_Error", 150, L, false, kAll},
    {122, "Column_File_Text_Path", 100, L, false, kAll},
    {123, "Column_File_Text_Name", 100, L, false, kAll},
    {301, "Column_Tag_Title", 100, L, false, kAll},
    {302, "Column_Tag_Artist", 100, L, false, kAll},
    {303, "Column_Tag_Album", 100, L, false, kAll},
    {304, "Column_Tag_Year", 100, R, false, kAll},
    {305, "Column_Tag_Genre", 100, L, false, kAll},
    {306, "Column_Tag_Track", 100, R, false, kAll},
    {307, "Column_Tag_Composer", 100, L, false, kAll},
    {308, "Column_Tag_Encoder", 100, L, false, kAll},
    {309, "Column_Tag_Language", 100, L, false, kAll},
    {310, "Column_Tag_Link", 100, L, false, kAll},
    {311, "Column_Tag_Producer", 100, L, false, kAll},
    {312, "Column_Tag_TextAuthor", 100, L, false, kAll},
    {313, "Column_Tag_Copyright", 100, L, false, kAll},
    {601, "Column_Info_Size_BYTE", 50, R, false, kAll},
    {602, "Column_Info_Size_KBYTE", 50, R, false, kAll},
    {603, "Column_Info_Size_MBYTE", 50, R, false, kAll},
    {604, "Column_Info_CHANNELS", 50, R, false, kAll},
    {605, "Column_Info_SAMPLERATE", 50, R, false, kAll},
    {606, "Column_Info_BITRATE", 50, R, false, kAll},
    {607, "Column_Info_MP3_LAYER", 50, L, false, kAll},
    {608, "Column_Info_MP3_VBR", 50, L, false, kAll},
    {609, "Column_Info_MP3_ENCODER", 50, L, false, kAll},
    {403, "Column_Customer", 100, L, true, kAll},
    {401, "Column_Advertiser", 100, L, true, kAll},
    {406, "Column_Manager", 100, L, true, kAll},
    {405, "Column_Group", 100, L, true, kAll},
    {408, "Column_Section", 100, L, true, kAll},
    {404, "Column_Grid", 100, L, false, kAll},
    {402, "Column_Announcer", 100, L, true, kAll},
    {409, "Column_Tariff", 100, R, false, kAll},
    {407, "Column_Position", 100, R, false, kAll},
};

// Indexed by tag minus 301, so the order is fixed by the tags: 304 takes entry 3, tvYear. An entry
// added or moved here shifts the columns after it, and the range test in GetCaption must match the
// length.
constexpr TTagValueType kTagColumns[] = {tvTitle,   tvArtist,   tvAlbum, tvYear,     tvGenre,    tvTrack,    tvComposer,
                                         tvEncoder, tvLanguage, tvLink,  tvProducer, tvLyricist, tvCopyright};

// Indexed by tag minus 201: tag 206 takes entry 5, Composer. The twelve entries cover 201 to 212.
QString TMediaInfo::*const kInfoColumns[] = {&TMediaInfo::Song,       &TMediaInfo::Artist,   &TMediaInfo::Album,
                                             &TMediaInfo::Year,       &TMediaInfo::Genre,    &TMediaInfo::Composer,
                                             &TMediaInfo::TextAuthor, &TMediaInfo::Producer, &TMediaInfo::Link,
                                             &TMediaInfo::Copyright,  &TMediaInfo::Info,     &TMediaInfo::Partition};

// Indexed by tag minus 401, not by row order in the table: 403 comes first there but takes entry 2
// here, CustomerID.
TDataID TCardInfo::*const kCardColumns[] = {&TCardInfo::AdvertiserID,  &TCardInfo::AnnouncerID, &TCardInfo::CustomerID,
                                            &TCardInfo::GridTempletID, &TCardInfo::GroupID,     &TCardInfo::ManagerID,
                                            &TCardInfo::PositionID,    &TCardInfo::SectionID,   &TCardInfo::TariffID};

QString anyTime(TDateTime v) { return TimeUtil.ToStrShowHMS(-1e300, v); }
// An item without a media file name is represented by its text file, in the path, name and folder
// columns and in the file name tie-breaker.
QString pathOf(const TMedia &m) { return m.FileName().isEmpty() ? m.TextFileName() : m.FileName(); }

// Callers pass only 105, 106, 120 or 121; the default branch stands for 121 and would also answer
// for a wrong tag.
double extraSec(const TMedia &m, int tag) {
  switch (tag) {
  case 105: return m.Fade().ExtraMarks.IntroSec();
  case 106: return m.Fade().ExtraMarks.OutroSec();
  case 120: return m.Fade().ExtraMarks.TrimStartSec();
  default: return m.Fade().ExtraMarks.TrimEndSec();
  }
}

// Gives a sign, not a difference, so values less than 1 apart are not cut to 0. A NaN on either
// side compares as equal.
int cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A cell text as a number of the user's locale: ":" dropped, "." and "," as the decimal point.
bool textNumber(const QString &text, double &value) {
  const QLocale locale;
  QString s = text;
  // Without colons, times still sort by length while the later fields have two digits: "59:59" is
  // 5959 and "1:00:00" is 10000.
  s.remove(QLatin1Char(':'));
  // Both marks end up as the locale's own, so "1.5" and "1,5" read as the same number. A text with
  // two such marks does not parse and stays text.
  s.replace(QLatin1Char('.'), locale.decimalPoint());
  s.replace(QLatin1Char(','), locale.decimalPoint());
  bool ok = false;
  value = locale.toDouble(s, &ok);
  return ok;
}

}  // namespace

const std::vector<TMediaColumnDef> &TMediaColumns::Columns() { return kColumns; }

std::vector<TMediaColumnDef> TMediaColumns::ColumnsOf(TMediaColumnsType AType) {
  std::vector<TMediaColumnDef> result;
  // Each row is copied, so the change to Shown below affects the result and not the shared table.
  for (TMediaColumnDef def : kColumns)
    if (def.Kinds & kind(AType)) {
      // The error column is available in each kind its mask allows, but starts visible only in the
      // error history.
      if (def.Tag == 115)
        def.Shown = AType == mctHistoryError;
      result.push_back(def);
    }
  return result;
}

// The three tag ranges are answered from the arrays before the switch. Tags with no case, such as
// 1, 2, 3 and 127, give an empty text.
QString TMediaColumns::GetCaption(int ATag, int ARow, TMedia &AMedia, const TMedia *, TPlayStatus, bool) {
  TMedia &m = AMedia;
  if (ATag >= 201 && ATag <= 212)
    return m.Info().*kInfoColumns[ATag - 201];
  if (ATag >= 301 && ATag <= 313)
    return m.TagData().GetStrValue(kTagColumns[ATag - 301]);
  if (ATag >= 401 && ATag <= 409)
    return m.CardInfo().*kCardColumns[ATag - 401];
  switch (ATag) {
  // Rows count from 0, the shown numbers from 1.
  case 0: return QString::number(ARow + 1);
  case 4: return QString::number(m.SpotsCount);
  case 101: return m.Title();
  case 102: return TimeUtil.ToStrShow(-1e300, m.FileStartTime);
  case 103: return TimeUtil.ToStrShow(-1e300, m.FileStopTime);
  case 104: return anyTime(m.Duration());
  case 113: return anyTime(m.GetMixDuration());
  case 116: return anyTime(m.GetDurationDelta());
  case 119: return anyTime(m.GetLogDuration());
  case 124: return anyTime(m.GetDurationTotal());
  case 125: return anyTime(m.GetMixDurationTotal());
  case 126: return anyTime(m.GetLogDurationTotal());
  case 105:
  case 106:
  case 120:
  case 121: return TimeUtil.SecToStrShow(0, extraSec(m, ATag));
  case 107: return pathOf(m);
  case 108: return TFileUtil::GetFileName(pathOf(m));
  case 109: return TFileUtil::GetFolder(pathOf(m));
  case 110: return m.CDLabel();
  case 111: return m.Fade().GetCaption();
  case 112: return TPlayTypeHelper::Caption(m.PlayType);
  case 114: return m.ListTitle;
  case 115: return m.GetErrorText();
  case 117: return TimeUtil.ToStrDateTime(0, m.LogStartTime);
  case 118: return TimeUtil.ToStrDateTime(0, m.LogStopTime);
  case 122: return m.TextFileName();
  case 123: return TFileUtil::GetFileName(m.TextFileName());
  // An item whose BaseID is 0 shows an empty cell instead of "0".
  case 128: return m.BaseID ? QString::number(m.BaseID) : QString();
  case 601: return BytesToText(m.InfoData().FileSize);
  case 602: return KBytesToText(m.InfoData().FileSize);
  case 603: return MBytesToText(m.InfoData().FileSize);
  case 604: return m.InfoData().GetChannelsCaption();
  case 605: return m.InfoData().GetSampleRate();
  case 606: return m.InfoData().GetBitRate();
  case 607:
    // The MPEG columns stay empty for other formats; without the Exists test, 608 would show "CBR"
    // for them.
    return m.InfoData().MP3.Exists ? m.InfoData().MP3.Version + QLatin1Char(' ') + m.InfoData().MP3.Layer : QString();
  case 608: return m.InfoData().MP3.Exists ? QString::fromLatin1(m.InfoData().MP3.VBR ? "VBR" : "CBR") : QString();
  case 609: return m.InfoData().MP3.Exists ? m.InfoData().MP3.Encoder : QString();
  default: return {};
  }
}

// The cases with a number of their own leave Text empty, so a key may only be compared with one
// made for the same tag.
TMediaColumns::TSortKey TMediaColumns::SortKey(int ATag, TMedia &AMedia) {
  TMedia &m = AMedia;
  TSortKey key;
  key.IsNumber = true;
  switch (ATag) {
  case 1: key.Number = int(m.PlayType); break;
  case 2: key.Number = m.TagData().GetStateIndex(); break;
  case 3: key.Number = m.Fade().HasWaveFormData() ? 0 : 1; break;
  // Ascending order puts items with waveform data first.
  case 4: key.Number = m.SpotsCount; break;
  case 102: key.Number = m.FileStartTime; break;
  case 103: key.Number = m.FileStopTime; break;
  case 104: key.Number = m.Duration(); break;
  case 113: key.Number = m.GetMixDuration(); break;
  case 116: key.Number = m.GetDurationDelta(); break;
  case 117: key.Number = m.LogStartTime; break;
  case 118: key.Number = m.LogStopTime; break;
  case 119: key.Number = m.GetLogDuration(); break;
  case 105:
  case 106:
  case 120:
  case 121: key.Number = extraSec(m, ATag); break;
  // All three size columns sort by the exact byte count, so two files that show the same rounded
  // size still order correctly.
  case 601:
  case 602:
  case 603: key.Number = double(m.InfoData().FileSize); break;
  // Other columns sort by their caption, as a number if it reads as one. The row is passed as 0,
  // so column 0 would give "1" for each item.
  default: key.Text = GetCaption(ATag, 0, m, nullptr, psStop, false); key.IsNumber = textNumber(key.Text, key.Number);
  }
  key.Title = m.Title();
  key.FileName = TFileUtil::GetFileName(pathOf(m));
  return key;
}

// One side that is not a number makes both compare as text: "10" and "9" compare as 10 and 9, but
// "10" and "9a" as strings.
int TMediaColumns::CompareKeys(const TSortKey &ALeft, const TSortKey &ARight) {
  int c = ALeft.IsNumber && ARight.IsNumber ? cmp(ALeft.Number, ARight.Number)
                                            : StrComparePrefix(ALeft.Text, ARight.Text, true);
  // Equal cells fall back on the title and then on the file name; 0 is left only when these match
  // too.
  if (c == 0)
    c = StrComparePrefix(ALeft.Title, ARight.Title, false);
  if (c == 0)
    c = StrComparePrefix(ALeft.FileName, ARight.FileName, false);
  return c;
}

// Builds both keys anew on each call. Keys made once per item and given to CompareKeys yield the
// same order while the items do not change.
int TMediaColumns::Compare(int ATag, TMedia &Left, TMedia &Right) {
  return CompareKeys(SortKey(ATag, Left), SortKey(ATag, Right));
}

// The row number depends on the position in the list and not on the item, so it cannot order the
// items.
bool TMediaColumns::IsSortable(int ATag) { return ATag > 0 && ATag != 102 && ATag != 103; }
