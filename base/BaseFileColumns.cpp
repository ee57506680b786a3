// The file list's columns: cell texts and the order of files by a column.
#include "base/BaseFileColumns.h"

#include "base/BaseFileSortKeys.h"
#include "foundation/TimeUtil.h"
#include "foundation/Values.h"
#include "media/Class_TagData.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

constexpr Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;

/// How a column's values compare.
enum class TKind { None, Number, Real, Text };

TKind kindOf(int Tag) {
  switch (Tag) {
  case 0:
  case 5:
  case 6:
  case 10:
  case 17:
  case 18:
  case 26:
  case 29:
  case 30:
  case 40:
  case 100:
  case 101:
  case 102:
  case 103:
  case 104:
  case 105:
  case 106: return TKind::Number;
  case 31:
  case 32:
  case 200:
  case 201: return TKind::Real;
  case 1:
  case 2:
  case 3:
  case 4:
  case 7:
  case 16:
  case 8:
  case 9:
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
  case 19:
  case 20:
  case 21:
  case 22:
  case 23:
  case 24:
  case 25: return TKind::Text;
  default: return TKind::None;
  }
}

/// The tag data is made on first use; a record whose tags were never read has none.
int tagState(const TBaseFile &File) { return const_cast<TBaseFile &>(File).TagData().GetStateIndex(); }

qint64 numberOf(int Tag, const TBaseFile &F) {
  switch (Tag) {
  case 0: return F.DBID.AsInteger();
  case 5: return F.Track.AsInteger();
  case 6: return F.DurationMs.AsInt64();
  case 10: return F.Year.AsInteger();
  case 17: return F.IntroMs.AsInteger();
  case 18: return F.OutroMs.AsInteger();
  case 26: return F.GetMixDurationMs();
  case 29: return F.TrimStartMs.AsInteger();
  case 30: return F.TrimEndMs.AsInteger();
  case 40: return tagState(F);
  case 100:
  case 101:
  case 102: return F.FileSize.AsInt64();
  case 103: return F.RealDurationMs.AsInt64();
  case 104: return F.Channels.AsInteger();
  case 105: return F.Bitrate.AsInteger();
  case 106: return F.SampleRate.AsInteger();
  default: return 0;
  }
}

double realOf(int Tag, const TBaseFile &F) {
  switch (Tag) {
  case 31: return F.FileTimeCreate.AsDateTime();
  case 32: return F.FileTimeChange.AsDateTime();
  case 200: return F.DBTimeCreate.AsDateTime();
  case 201: return F.DBTimeChange.AsDateTime();
  default: return 0;
  }
}

QString textOf(int Tag, const TBaseFile &F) {
  switch (Tag) {
  case 1: return F.Folder.AsString();
  case 2: return F.Name.AsString();
  case 3: return F.Title.AsString();
  case 4: return F.CD.AsString();
  case 7: return F.Song.AsString();
  case 8: return F.Artist.Name.AsString();
  case 9: return F.Album.Name.AsString();
  case 11: return F.Style.Name.AsString();
  case 12: return F.Temp.Name.AsString();
  case 13: return F.Mood.Name.AsString();
  case 14: return F.Rate.Name.AsString();
  case 15: return F.FileType.Name.AsString();
  case 16: return F.Comment.AsString();
  case 19: return F.BaseFade.Name.AsString();
  case 20: return F.TextAuthor.Name.AsString();
  case 21: return F.Composer.Name.AsString();
  case 22: return F.Info.Name.AsString();
  case 23: return F.Producer.Name.AsString();
  case 24: return F.Artist.Country.Name.AsString();
  case 25: return F.Artist.Sex.Name.AsString();
  default: return {};
  }
}

int sign(qint64 c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
int compareNumbers(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
int compareReals(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

/// The texts of the lists: lower-cased and collated by the user's locale, as the record lists
/// order their names. One collator per thread and locale.
struct TTextOrder {
  QLocale locale;
  QCollator collator;

  TTextOrder() : collator(locale) { collator.setCaseSensitivity(Qt::CaseSensitive); }
  static const TTextOrder &Current() {
    thread_local std::unique_ptr<TTextOrder> order;
    if (!order || order->locale != QLocale())
      order = std::make_unique<TTextOrder>();
    return *order;
  }
  int Compare(const QString &a, const QString &b) const {
    return sign(collator.compare(locale.toLower(a), locale.toLower(b)));
  }
};

QString timeShow(qint64 Ms) { return TimeUtil.MSecToStrShow(Ms); }
/// Marks: shown only above 0.
QString markShow(const TInteger &Ms) { return Ms.AsInteger() > 0 ? timeShow(Ms.AsInteger()) : QString(); }
QString positive(const TInteger &Value) {
  return Value.AsInteger() > 0 ? QString::number(Value.AsInteger()) : QString();
}

}  // namespace

const std::vector<TBaseFileColumnDef> &TBaseFileColumns::Columns() {
  static const std::vector<TBaseFileColumnDef> columns = {
      {27, "Column_Number", 50, R, true},
      {28, "Column_File_WaveForm", 50, R, true},
      {0, "Data_ID", 50, R, false},
      {1, "Data_File_Path", 300, L, false},
      {2, "Column_File_Name", 300, L, false},
      {3, "Column_Title", 300, L, true},
      {4, "Column_File_CDLabel", 50, L, false},
      {5, "Data_File_Track", 50, R, false},
      {6, "Column_Duration", 100, R, true},
      {26, "Column_Duration_Mix", 100, R, false},
      {7, "Data_File_Song", 150, L, true},
      {8, "Data_Artist", 200, L, true},
      {9, "Data_Album", 100, L, true},
      {10, "Data_File_Year", 50, R, true},
      {11, "Data_Style", 100, L, false},
      {12, "Data_Temp", 100, L, false},
      {13, "Data_Mood", 100, L, false},
      {14, "Data_Rate", 100, L, false},
      {15, "Data_Type", 100, L, false},
      {16, "Data_Comment", 200, L, false},
      {40, "Column_Tag_Mark", 30, L, true},
      {17, "Data_File_Intro", 50, R, false},
      {18, "Data_File_Outro", 50, R, false},
      {29, "WaveMark_TrimStart", 50, R, true},
      {30, "WaveMark_TrimEnd", 50, R, true},
      {31, "File_Time_Create", 100, R, false},
      {32, "File_Time_Change", 100, R, false},
      {200, "DB_Time_Create", 100, R, false},
      {201, "DB_Time_Change", 100, R, false},
      {19, "Data_Fade", 100, L, true},
      {20, "Data_TextAuthor", 100, L, false},
      {23, "Data_Producer", 100, L, false},
      {21, "Data_Composer", 100, L, false},
      {24, "Data_Country", 100, L, false},
      {25, "Data_Sex", 100, L, false},
      {22, "Data_Info", 100, L, true},
      {100, "Data_File_Size_byte", 100, R, false},
      {101, "Data_File_Size_kbyte", 100, R, false},
      {102, "Data_File_Size_mbyte", 100, R, false},
      {103, "Data_File_Duration", 100, R, false},
      {104, "Data_File_Channels", 100, R, false},
      {105, "Data_File_Bitrate", 100, R, false},
      {106, "Data_File_Samplerate", 100, R, false},
  };
  return columns;
}

const TBaseFileColumnDef *TBaseFileColumns::ColumnOfTag(int Tag) {
  for (const TBaseFileColumnDef &def : Columns())
    if (def.Tag == Tag)
      return &def;
  return nullptr;
}

QString TBaseFileColumns::GetCellText(int Tag, int Row, const TBaseFile &F) {
  switch (Tag) {
  case 27: return QString::number(Row + 1);
  case 0: return F.DBID.AsString();
  case 5: return F.Track.AsString();
  case 6: return F.DurationMs.IsNull() ? QString() : timeShow(F.DurationMs.AsInt64());
  case 26: return timeShow(F.GetMixDurationMs());
  case 10: return positive(F.Year);
  case 17: return markShow(F.IntroMs);
  case 18: return markShow(F.OutroMs);
  case 29: return markShow(F.TrimStartMs);
  case 30: return markShow(F.TrimEndMs);
  case 31: return F.FileTimeCreate.AsString();
  case 32: return F.FileTimeChange.AsString();
  case 200: return F.DBTimeCreate.AsString();
  case 201: return F.DBTimeChange.AsString();
  case 19: return F.BaseFade.GetID().isEmpty() ? TDataID().Caption() : F.BaseFade.GetCaption();
  case 100: return F.FileSize.AsInt64() > 0 ? BytesToText(F.FileSize.AsInt64()) : QString();
  case 101: return F.FileSize.AsInt64() > 0 ? KBytesToText(F.FileSize.AsInt64()) : QString();
  case 102: return F.FileSize.AsInt64() > 0 ? MBytesToText(F.FileSize.AsInt64()) : QString();
  case 103: return F.RealDurationMs.IsNull() ? QString() : TTimeUtil::MSecToStrDSec(F.RealDurationMs.AsInt64());
  case 104: return F.GetChannelsStr();
  case 105: return positive(F.Bitrate);
  case 106: return positive(F.SampleRate);
  default: return textOf(Tag, F);
  }
}

int TBaseFileColumns::CompareFiles(int ColumnTag, bool SortUp, const TBaseFile &Left, const TBaseFile &Right) {
  const TTextOrder &text = TTextOrder::Current();
  int result = 0;
  switch (kindOf(ColumnTag)) {
  case TKind::Number: result = compareNumbers(numberOf(ColumnTag, Left), numberOf(ColumnTag, Right)); break;
  case TKind::Real: result = compareReals(realOf(ColumnTag, Left), realOf(ColumnTag, Right)); break;
  case TKind::Text: result = text.Compare(textOf(ColumnTag, Left), textOf(ColumnTag, Right)); break;
  case TKind::None: break;
  }
  if (!SortUp)
    result = -result;
  if (result == 0)
    result = text.Compare(Left.Name.AsString(), Right.Name.AsString());
  if (result == 0)
    result = compareNumbers(Left.DBID.AsInteger(), Right.DBID.AsInteger());
  return result;
}

void TBaseFileColumns::SortFiles(TBaseFileList &List, int ColumnTag, bool SortUp) {
  // CompareFiles' order, with every key made once: the rank of each text among the collation keys
  // instead of lower-casing and collating both texts at each of the n log n comparisons. The column's values first; names and
  // identifiers only order files whose values are equal, so their keys are made for those alone.
  const int n = List.Count();
  const TKind kind = kindOf(ColumnTag);
  const QLocale locale;
  const auto file = [&List](int i) -> const TBaseFile & { return *static_cast<const TBaseFile *>(List.Items(i)); };
  std::vector<int> texts;
  std::vector<qint64> numbers;
  std::vector<double> reals;
  switch (kind) {
  case TKind::Number:
    numbers.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      numbers.push_back(numberOf(ColumnTag, file(i)));
    break;
  case TKind::Real:
    reals.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      reals.push_back(realOf(ColumnTag, file(i)));
    break;
  case TKind::Text:
    texts = talvenor::base::lowerCollationRanks(locale, n, [&](int i) { return textOf(ColumnTag, file(i)); });
    break;
  case TKind::None: break;
  }
  const auto compareValues = [&](size_t a, size_t b) {
    int c = 0;
    switch (kind) {
    case TKind::Number: c = compareNumbers(numbers[a], numbers[b]); break;
    case TKind::Real: c = compareReals(reals[a], reals[b]); break;
    case TKind::Text: c = compareNumbers(texts[a], texts[b]); break;
    case TKind::None: break;
    }
    return SortUp ? c : -c;
  };
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compareValues(size_t(a), size_t(b)) < 0; });

  // Runs of equal values, then within each run by name and identifier (still stable).
  std::vector<std::pair<int, int>> runs;
  std::vector<int> tied;
  for (int first = 0; first < n;) {
    int last = first + 1;
    while (last < n && compareValues(size_t(order[size_t(first)]), size_t(order[size_t(last)])) == 0)
      ++last;
    if (last - first > 1) {
      runs.emplace_back(first, last);
      tied.insert(tied.end(), order.begin() + first, order.begin() + last);
    }
    first = last;
  }
  if (!tied.empty()) {
    // Names are mostly a file's own: their keys, compared within the runs only.
    const std::vector<QCollatorSortKey> names = talvenor::base::lowerCollationKeys(
        locale, int(tied.size()), [&](int j) { return file(tied[size_t(j)]).Name.AsString(); });
    std::vector<int> nameOf(static_cast<size_t>(n), -1);
    std::vector<qint64> ids(static_cast<size_t>(n), 0);
    for (size_t j = 0; j < tied.size(); ++j) {
      nameOf[size_t(tied[j])] = int(j);
      ids[size_t(tied[j])] = file(tied[j]).DBID.AsInteger();
    }
    for (const auto &[first, last] : runs)
      std::stable_sort(order.begin() + first, order.begin() + last, [&](int a, int b) {
        int c = sign(names[size_t(nameOf[size_t(a)])].compare(names[size_t(nameOf[size_t(b)])]));
        if (c == 0)
          c = compareNumbers(ids[size_t(a)], ids[size_t(b)]);
        return c < 0;
      });
  }

  // Put the items in that order by exchanges along the permutation's cycles; the identifier
  // index keeps pointing at the same records.
  std::vector<int> position(static_cast<size_t>(n));  // where the item first at index i now stands
  std::vector<int> at(static_cast<size_t>(n));        // which original item stands at index k
  for (int i = 0; i < n; ++i)
    position[size_t(i)] = at[size_t(i)] = i;
  for (int k = 0; k < n; ++k) {
    const int wanted = order[size_t(k)];
    const int from = position[size_t(wanted)];
    if (from == k)
      continue;
    List.Exchange(k, from);
    const int displaced = at[size_t(k)];
    at[size_t(from)] = displaced;
    position[size_t(displaced)] = from;
    at[size_t(k)] = wanted;
    position[size_t(wanted)] = k;
  }
}
