// The file list's columns as one table of definitions (caption, width, sort key, cell text), and
// the order of files by a column.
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

// The table below uses these two for its cells: both centre vertically, so a column only chooses
// its horizontal side.
constexpr Qt::Alignment L = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment R = Qt::AlignRight | Qt::AlignVCenter;

using F = TBaseFile;
using TKey = TBaseFileSortKey;

// Each of these three helpers fills the one function pointer that belongs to its kind and leaves
// the other two null. The comparisons choose the pointer by Kind and call it without a null check,
// so the kind and the pointer must always be set together. The pointers are plain ones, which
// means a column's key lambda cannot capture anything.
TKey number(qint64 (*Value)(const F &)) { return {TKey::Number, Value, nullptr, nullptr}; }
TKey real(double (*Value)(const F &)) { return {TKey::Real, nullptr, Value, nullptr}; }
TKey text(QString (*Value)(const F &)) { return {TKey::Text, nullptr, nullptr, Value}; }

/// The tag data is made on first use; a record whose tags were never read has none.
int tagState(const TBaseFile &File) { return const_cast<TBaseFile &>(File).TagData().GetStateIndex(); }

// Reduces a collator's result, whose size has no meaning, to -1, 0 or 1, so that it can be negated
// for a descending sort.
int sign(qint64 c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
// Compares instead of subtracting: a difference of two qint64 can overflow, and one of 4294967296
// would become 0 when narrowed to int.
int compareNumbers(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
int compareReals(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

/// The texts of the lists: lower-cased and collated by the user's locale, as the record lists
/// order their names. One collator per thread and locale.
struct TTextOrder {
  // Must stay declared before the collator, which is constructed from it; members are initialised
  // in the order of declaration.
  QLocale locale;
  QCollator collator;

  // Compare lower-cases both texts before they get here, so the collator itself has no letter case
  // left to ignore.
  TTextOrder() : collator(locale) { collator.setCaseSensitivity(Qt::CaseSensitive); }
  // Rebuilds the object when the default locale has changed since the thread's last call. The
  // reference is therefore good for immediate use only: a later call on the same thread may
  // replace the object behind it.
  static const TTextOrder &Current() {
    thread_local std::unique_ptr<TTextOrder> order;
    if (!order || order->locale != QLocale())
      order = std::make_unique<TTextOrder>();
    return *order;
  }
  // Lower-cases both texts on every call, which is fine for a single comparison but costly inside
  // a sort; SortFiles works with keys prepared beforehand for that reason.
  int Compare(const QString &a, const QString &b) const {
    return sign(collator.compare(locale.toLower(a), locale.toLower(b)));
  }
};

QString timeShow(qint64 Ms) { return TimeUtil.MSecToStrShow(Ms); }
/// Marks: shown only above 0.
QString markShow(const TInteger &Ms) { return Ms.AsInteger() > 0 ? timeShow(Ms.AsInteger()) : QString(); }
// Zero and below give an empty cell, while the sort key still uses the number: a file with year 0
// shows a blank and sorts before 1990 in ascending order.
QString positive(const TInteger &Value) {
  return Value.AsInteger() > 0 ? QString::number(Value.AsInteger()) : QString();
}

}  // namespace

// Built once on the first call and never changed, so the definitions that ColumnOfTag points to
// stay valid. The first value of a row is its tag, an identifier independent of its place: 26
// stands right after 6. A row without a cell function shows its text key, and a row with an empty
// key has no values to sort by.
const std::vector<TBaseFileColumnDef> &TBaseFileColumns::Columns() {
  // clang-format off
  static const std::vector<TBaseFileColumnDef> columns = {
      {27, "Column_Number", 50, R, true, {}, [](const F &, int row) { return QString::number(row + 1); }},
      {28, "Column_File_WaveForm", 50, R, true, {}},
      {0, "Data_ID", 50, R, false, number([](const F &f) -> qint64 { return f.DBID.AsInteger(); }),
       [](const F &f, int) { return f.DBID.AsString(); }},
      {1, "Data_File_Path", 300, L, false, text([](const F &f) { return f.Folder.AsString(); })},
      {2, "Column_File_Name", 300, L, false, text([](const F &f) { return f.Name.AsString(); })},
      {3, "Column_Title", 300, L, true, text([](const F &f) { return f.Title.AsString(); })},
      {4, "Column_File_CDLabel", 50, L, false, text([](const F &f) { return f.CD.AsString(); })},
      {5, "Data_File_Track", 50, R, false, number([](const F &f) -> qint64 { return f.Track.AsInteger(); }),
       [](const F &f, int) { return f.Track.AsString(); }},
      {6, "Column_Duration", 100, R, true, number([](const F &f) { return f.DurationMs.AsInt64(); }),
       [](const F &f, int) { return f.DurationMs.IsNull() ? QString() : timeShow(f.DurationMs.AsInt64()); }},
      {26, "Column_Duration_Mix", 100, R, false, number([](const F &f) -> qint64 { return f.GetMixDurationMs(); }),
       [](const F &f, int) { return timeShow(f.GetMixDurationMs()); }},
      {7, "Data_File_Song", 150, L, true, text([](const F &f) { return f.Song.AsString(); })},
      {8, "Data_Artist", 200, L, true, text([](const F &f) { return f.Artist.Name.AsString(); })},
      {9, "Data_Album", 100, L, true, text([](const F &f) { return f.Album.Name.AsString(); })},
      {10, "Data_File_Year", 50, R, true, number([](const F &f) -> qint64 { return f.Year.AsInteger(); }),
       [](const F &f, int) { return positive(f.Year); }},
      {11, "Data_Style", 100, L, false, text([](const F &f) { return f.Style.Name.AsString(); })},
      {12, "Data_Temp", 100, L, false, text([](const F &f) { return f.Tempo.Name.AsString(); })},
      {13, "Data_Mood", 100, L, false, text([](const F &f) { return f.Mood.Name.AsString(); })},
      {14, "Data_Rate", 100, L, false, text([](const F &f) { return f.Rate.Name.AsString(); })},
      {15, "Data_Type", 100, L, false, text([](const F &f) { return f.FileType.Name.AsString(); })},
      {16, "Data_Comment", 200, L, false, text([](const F &f) { return f.Comment.AsString(); })},
      // The tag state sorts by its number and shows as an icon alone.
      {40, "Column_Tag_Mark", 30, L, true, number([](const F &f) -> qint64 { return tagState(f); })},
      {17, "Data_File_Intro", 50, R, false, number([](const F &f) -> qint64 { return f.IntroMs.AsInteger(); }),
       [](const F &f, int) { return markShow(f.IntroMs); }},
      {18, "Data_File_Outro", 50, R, false, number([](const F &f) -> qint64 { return f.OutroMs.AsInteger(); }),
       [](const F &f, int) { return markShow(f.OutroMs); }},
      {29, "WaveMark_TrimStart", 50, R, true, number([](const F &f) -> qint64 { return f.TrimStartMs.AsInteger(); }),
       [](const F &f, int) { return markShow(f.TrimStartMs); }},
      {30, "WaveMark_TrimEnd", 50, R, true, number([](const F &f) -> qint64 { return f.TrimEndMs.AsInteger(); }),
       [](const F &f, int) { return markShow(f.TrimEndMs); }},
      {31, "File_Time_Create", 100, R, false, real([](const F &f) { return f.FileTimeCreate.AsDateTime(); }),
       [](const F &f, int) { return f.FileTimeCreate.AsString(); }},
      {32, "File_Time_Change", 100, R, false, real([](const F &f) { return f.FileTimeChange.AsDateTime(); }),
       [](const F &f, int) { return f.FileTimeChange.AsString(); }},
      {200, "DB_Time_Create", 100, R, false, real([](const F &f) { return f.DBTimeCreate.AsDateTime(); }),
       [](const F &f, int) { return f.DBTimeCreate.AsString(); }},
      {201, "DB_Time_Change", 100, R, false, real([](const F &f) { return f.DBTimeChange.AsDateTime(); }),
       [](const F &f, int) { return f.DBTimeChange.AsString(); }},
      // Sorted by the fade's name, shown by its caption (the language's "Default", "*" for a
      // personal one), "[ None ]" without identifier.
      {19, "Data_Fade", 100, L, true, text([](const F &f) { return f.BaseFade.Name.AsString(); }),
       [](const F &f, int) { return f.BaseFade.GetID().isEmpty() ? TDataID().Caption() : f.BaseFade.GetCaption(); }},
      {20, "Data_TextAuthor", 100, L, false, text([](const F &f) { return f.TextAuthor.Name.AsString(); })},
      {23, "Data_Producer", 100, L, false, text([](const F &f) { return f.Producer.Name.AsString(); })},
      {21, "Data_Composer", 100, L, false, text([](const F &f) { return f.Composer.Name.AsString(); })},
      {24, "Data_Country", 100, L, false, text([](const F &f) { return f.Artist.Country.Name.AsString(); })},
      {25, "Data_Sex", 100, L, false, text([](const F &f) { return f.Artist.Sex.Name.AsString(); })},
      {22, "Data_Info", 100, L, true, text([](const F &f) { return f.Info.Name.AsString(); })},
      {100, "Data_File_Size_byte", 100, R, false, number([](const F &f) { return f.FileSize.AsInt64(); }),
       [](const F &f, int) { return f.FileSize.AsInt64() > 0 ? BytesToText(f.FileSize.AsInt64()) : QString(); }},
      {101, "Data_File_Size_kbyte", 100, R, false, number([](const F &f) { return f.FileSize.AsInt64(); }),
       [](const F &f, int) { return f.FileSize.AsInt64() > 0 ? KBytesToText(f.FileSize.AsInt64()) : QString(); }},
      {102, "Data_File_Size_mbyte", 100, R, false, number([](const F &f) { return f.FileSize.AsInt64(); }),
       [](const F &f, int) { return f.FileSize.AsInt64() > 0 ? MBytesToText(f.FileSize.AsInt64()) : QString(); }},
      {103, "Data_File_Duration", 100, R, false, number([](const F &f) { return f.RealDurationMs.AsInt64(); }),
       [](const F &f, int) {
         // Duration cells test for null, not for a value above 0 as the size cells do, so a known
         // length of zero is still shown.
         return f.RealDurationMs.IsNull() ? QString() : TTimeUtil::MSecToStrDSec(f.RealDurationMs.AsInt64());
       }},
      {104, "Data_File_Channels", 100, R, false, number([](const F &f) -> qint64 { return f.Channels.AsInteger(); }),
       [](const F &f, int) { return f.GetChannelsStr(); }},
      {105, "Data_File_Bitrate", 100, R, false, number([](const F &f) -> qint64 { return f.Bitrate.AsInteger(); }),
       [](const F &f, int) { return positive(f.Bitrate); }},
      {106, "Data_File_Samplerate", 100, R, false, number([](const F &f) -> qint64 { return f.SampleRate.AsInteger(); }),
       [](const F &f, int) { return positive(f.SampleRate); }},
  };
  // clang-format on
  return columns;
}

// Searches by tag, since tags are neither consecutive nor in order and cannot serve as an index.
// Callers have to handle the null returned for an unknown tag.
const TBaseFileColumnDef *TBaseFileColumns::ColumnOfTag(int Tag) {
  for (const TBaseFileColumnDef &def : Columns())
    if (def.Tag == Tag)
      return &def;
  return nullptr;
}

// Row counts from 0 and matters only to the row number column, which shows 1 for row 0.
QString TBaseFileColumns::GetCellText(int Tag, int Row, const TBaseFile &File) {
  const TBaseFileColumnDef *def = ColumnOfTag(Tag);
  if (!def)
    return {};
  if (def->Cell)
    return def->Cell(File, Row);
  // Without a cell function the text that sorts the column is also what it shows. A column with a
  // number key and no cell function, such as tag 40, has no TextOf and gives an empty text.
  return def->Key.TextOf ? def->Key.TextOf(File) : QString();
}

namespace {

/// The sort key of the column of Tag; none for a tag that is not a column.
const TBaseFileSortKey &sortKeyOf(int Tag) {
  // Static because the function returns a reference, which must outlive the call.
  static const TBaseFileSortKey none;
  const TBaseFileColumnDef *def = TBaseFileColumns::ColumnOfTag(Tag);
  return def ? def->Key : none;
}

}  // namespace

// Compares by the column's value, then by name, then by identifier. SortFiles implements the same
// order separately with prepared keys, so a change to the rules here has to be made there too.
int TBaseFileColumns::CompareFiles(int ColumnTag, bool SortUp, const TBaseFile &Left, const TBaseFile &Right) {
  const TTextOrder &text = TTextOrder::Current();
  int result = 0;
  const TBaseFileSortKey &key = sortKeyOf(ColumnTag);
  switch (key.Kind) {
  case TKey::Number: result = compareNumbers(key.NumberOf(Left), key.NumberOf(Right)); break;
  case TKey::Real: result = compareReals(key.RealOf(Left), key.RealOf(Right)); break;
  case TKey::Text: result = text.Compare(key.TextOf(Left), key.TextOf(Right)); break;
  case TKey::None: break;
  }
  // Only the column's value is reversed. The tie-breaks below come after it and stay ascending:
  // two files of 1999 named "a" and "b" are listed as a, b in both directions.
  if (!SortUp)
    result = -result;
  // Also reached for every pair when the column has no sort key, so such a column orders the files
  // by name.
  if (result == 0)
    result = text.Compare(Left.Name.AsString(), Right.Name.AsString());
  if (result == 0)
    result = compareNumbers(Left.DBID.AsInteger(), Right.DBID.AsInteger());
  return result;
}

// Sorts a vector of indices and leaves the list untouched until the last loop. Until then every
// key vector is addressed by a file's original index, whatever place that index has reached in the
// order.
void TBaseFileColumns::SortFiles(TBaseFileList &List, int ColumnTag, bool SortUp) {
  // CompareFiles' order, with every key made once: the rank of each text among the collation keys
  // instead of lower-casing and collating both texts at each of the n log n comparisons. The column's values first; names and
  // identifiers only order files whose values are equal, so their keys are made for those alone.
  const int n = List.Count();
  const TBaseFileSortKey &key = sortKeyOf(ColumnTag);
  const TKey::TKind kind = key.Kind;
  // The default locale, the same one TTextOrder::Current() works with, so that both orders treat
  // texts alike.
  const QLocale locale;
  // Reads by the list's current position, which equals the original index only until the first
  // Exchange; all keys must be collected before that.
  const auto file = [&List](int i) -> const TBaseFile & { return *static_cast<const TBaseFile *>(List.Items(i)); };
  // Only the vector matching the column's kind is filled; the other two stay empty and must not be
  // indexed.
  std::vector<int> texts;
  std::vector<qint64> numbers;
  std::vector<double> reals;
  switch (kind) {
  case TKey::Number:
    numbers.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      numbers.push_back(key.NumberOf(file(i)));
    break;
  case TKey::Real:
    reals.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      reals.push_back(key.RealOf(file(i)));
    break;
  case TKey::Text:
    texts = talvenor::base::lowerCollationRanks(locale, n, [&](int i) { return key.TextOf(file(i)); });
    break;
  case TKey::None: break;
  }
  // Takes original indices, not places in the order.
  const auto compareValues = [&](size_t a, size_t b) {
    int c = 0;
    switch (kind) {
    case TKey::Number: c = compareNumbers(numbers[a], numbers[b]); break;
    case TKey::Real: c = compareReals(reals[a], reals[b]); break;
    case TKey::Text: c = compareNumbers(texts[a], texts[b]); break;
    case TKey::None: break;
    }
    // The direction is applied to the values alone, as in CompareFiles; the later pass over names
    // and identifiers ignores SortUp.
    return SortUp ? c : -c;
  };
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compareValues(size_t(a), size_t(b)) < 0; });

  // Runs of equal values, then within each run by name and identifier (still stable).
  std::vector<std::pair<int, int>> runs;
  std::vector<int> tied;
  // Equal values are adjacent after the sort, so comparing with the first of a run is enough.
  // Values 3, 3, 5, 7, 7 give the runs (0, 2) and (3, 5), with the end exclusive, and four tied
  // files. A column without a key compares equal throughout and makes the whole list one run.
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
    // Maps an original index to its slot in names: with tied = {4, 0}, nameOf[4] is 0 and
    // nameOf[0] is 1. Files outside a run keep -1, which is never used as an index because only
    // the runs are sorted below.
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
  // The inverse of position: at[position[x]] == x holds before and after each step, so every
  // exchange must update both.
  std::vector<int> at(static_cast<size_t>(n));        // which original item stands at index k
  for (int i = 0; i < n; ++i)
    position[size_t(i)] = at[size_t(i)] = i;
  // After step k the places 0 to k are final. For order {2, 0, 1} and files A, B, C, step 0
  // exchanges 0 and 2 to give C, B, A; step 1 exchanges 1 and 2 to give C, A, B; step 2 finds its
  // file in place.
  for (int k = 0; k < n; ++k) {
    const int wanted = order[size_t(k)];
    const int from = position[size_t(wanted)];
    if (from == k)
      continue;
    List.Exchange(k, from);
    // Has to be read before at[k] is overwritten below, or the file moved out to from would be
    // lost track of.
    const int displaced = at[size_t(k)];
    at[size_t(from)] = displaced;
    position[size_t(displaced)] = from;
    at[size_t(k)] = wanted;
    position[size_t(wanted)] = k;
  }
}
