// The file list's columns without a window: cell texts under two pinned locales, the order of
// files by every kind of column, and the one-pass sort that must give exactly that order.
#include "base/BaseFileColumns.h"

#include "base/BaseFileSortKeys.h"

#include "foundation/Language_Functions.h"
#include "foundation/TimeUtil.h"
#include "tests/support/testsupport.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>

#include <stdexcept>

#include <limits>
#include <memory>
#include <vector>

namespace {

/// The C locale and Qt's default locale pinned for the test's lifetime.
class ScopedLocale {
public:
  // The C locale takes the whole name, while Qt gets only the part before the dot: "de_DE.UTF-8"
  // sets "de_DE" as the default QLocale.
  explicit ScopedLocale(const char *name) : c_(name) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
  }
  // A QLocale built from a name Qt does not know falls back to the C locale, so a default named
  // "C" means the Qt half of the pinning failed.
  bool ok() const { return c_.ok() && QLocale().name() != QLatin1String("C"); }

private:
  talvenor::test::ScopedLocale c_;
};

// One row of the cell table: fill changes a newly made file, and the text of column tag must then
// equal en or de, whichever locale is pinned. The expected texts are UTF-8.
struct CellCase {
  const char *what;
  int tag;
  std::function<void(TBaseFile &)> fill;
  const char *en;  // en_US
  const char *de;  // de_DE
};

// 3,221,225,472 does not fit a signed 32-bit integer, so a value cut to int on its way shows as a
// wrong text or a wrong order. The LL keeps the multiplication itself in 64 bits.
const qint64 k3GiB = 3LL * 1024 * 1024 * 1024;

TEST(FileColumnsCells, TextsUnderTwoPinnedLocales) {
  // Null, zero and negative often give an empty cell, but not everywhere: track 0 reads "0" and
  // duration 0 reads "00:00", while outro 0 is blank. The stored size is in bytes and the tag
  // picks the unit: 1536 is "1,536" under tag 100, 1536/1024 = "1.50" under 101, and about 0.0015,
  // hence "0.00", under 102. Years and sample rates carry no digit grouping, so 44100 stays
  // "44100" in both locales.
  const std::vector<CellCase> cases = {
      {"year null", 10, [](TBaseFile &) {}, "", ""},
      {"year 0", 10, [](TBaseFile &f) { f.Year = 0; }, "", ""},
      {"year -1", 10, [](TBaseFile &f) { f.Year = -1; }, "", ""},
      {"year", 10, [](TBaseFile &f) { f.Year = 1999; }, "1999", "1999"},
      {"size null bytes", 100, [](TBaseFile &) {}, "", ""},
      {"size 0 bytes", 100, [](TBaseFile &f) { f.FileSize = qint64(0); }, "", ""},
      {"size -1 KiB", 101, [](TBaseFile &f) { f.FileSize = qint64(-1); }, "", ""},
      {"1536 bytes", 100, [](TBaseFile &f) { f.FileSize = qint64(1536); }, "1,536", "1.536"},
      {"1536 KiB", 101, [](TBaseFile &f) { f.FileSize = qint64(1536); }, "1.50", "1,50"},
      {"1536 MiB", 102, [](TBaseFile &f) { f.FileSize = qint64(1536); }, "0.00", "0,00"},
      {"3 GiB bytes", 100, [](TBaseFile &f) { f.FileSize = k3GiB; }, "3,221,225,472", "3.221.225.472"},
      {"3 GiB KiB", 101, [](TBaseFile &f) { f.FileSize = k3GiB; }, "3,145,728.00", "3.145.728,00"},
      {"3 GiB MiB", 102, [](TBaseFile &f) { f.FileSize = k3GiB; }, "3,072.00", "3.072,00"},
      {"channels null", 104, [](TBaseFile &) {}, "", ""},
      {"channels 0", 104, [](TBaseFile &f) { f.Channels = 0; }, "", ""},
      {"channels 9", 104, [](TBaseFile &f) { f.Channels = 9; }, "", ""},
      {"bitrate 0", 105, [](TBaseFile &f) { f.Bitrate = 0; }, "", ""},
      {"bitrate", 105, [](TBaseFile &f) { f.Bitrate = 320; }, "320", "320"},
      {"sample rate -1", 106, [](TBaseFile &f) { f.SampleRate = -1; }, "", ""},
      {"sample rate", 106, [](TBaseFile &f) { f.SampleRate = 44100; }, "44100", "44100"},
      {"identifier null", 0, [](TBaseFile &) {}, "", ""},
      {"identifier", 0, [](TBaseFile &f) { f.DBID = 42; }, "42", "42"},
      {"track 0", 5, [](TBaseFile &f) { f.Track = 0; }, "0", "0"},
      {"duration null", 6, [](TBaseFile &) {}, "", ""},
      {"duration 0", 6, [](TBaseFile &f) { f.DurationMs = qint64(0); }, "00:00", "00:00"},
      {"duration hours", 6, [](TBaseFile &f) { f.DurationMs = qint64(3723456); }, "01:02:03", "01:02:03"},
      {"intro null", 17, [](TBaseFile &) {}, "", ""},
      {"outro 0", 18, [](TBaseFile &f) { f.OutroMs = 0; }, "", ""},
      {"trim start -1", 29, [](TBaseFile &f) { f.TrimStartMs = -1; }, "", ""},
      {"trim end", 30, [](TBaseFile &f) { f.TrimEndMs = 83456; }, "01:23", "01:23"},
      {"real duration in tenths", 103, [](TBaseFile &f) { f.RealDurationMs = qint64(83456); }, "01:23.4", "01:23,4"},
      {"real duration null", 103, [](TBaseFile &) {}, "", ""},
      {"created null", 31, [](TBaseFile &) {}, "", ""},
      {"mix duration of nothing", 26, [](TBaseFile &) {}, "00:00", "00:00"},
      {"artist", 8, [](TBaseFile &f) { f.Artist.Name = QStringLiteral("Кино"); }, "Кино", "Кино"},
      {"country", 24, [](TBaseFile &f) { f.Artist.Country.Name = QStringLiteral("Norway"); }, "Norway", "Norway"},
      {"sex", 25, [](TBaseFile &f) { f.Artist.Sex.Name = QStringLiteral("F"); }, "F", "F"},
      {"waveform icon column has no text", 28, [](TBaseFile &f) { f.WaveForm = QStringLiteral("DB=1"); }, "", ""},
      {"tag icon column has no text", 40, [](TBaseFile &) {}, "", ""},
      {"unknown tag", 77, [](TBaseFile &f) { f.Title = QStringLiteral("x"); }, "", ""},
  };
  // The accuracy is global state that other tests read too, so it is put back after the loops.
  TTimeAccuracy saved = TimeUtil.AccuracyShow;
  // With whole seconds, 83456 ms reads "01:23". The real duration, tag 103, still expects a tenth,
  // "01:23.4", so that column must not follow this setting.
  TimeUtil.AccuracyShow = taSec;
  for (const char *locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    ScopedLocale pinned(locale);
    ASSERT_TRUE(pinned.ok()) << locale;
    // The first letter is enough to choose the expected text only because the list holds just
    // these two locales; another one would need its own column in the table.
    const bool en = locale[0] == 'e';
    for (const CellCase &c : cases) {
      // A new file for each case keeps the fields it does not fill null, which the "null" cases
      // rely on.
      TBaseFile file;
      c.fill(file);
      EXPECT_EQ(TBaseFileColumns::GetCellText(c.tag, 0, file), QString::fromUtf8(en ? c.en : c.de))
          << c.what << " under " << locale;
    }
  }
  TimeUtil.AccuracyShow = saved;
}

// 83456 ms is 1 min 23.456 s. Finer digits are cut, not rounded: hundredths read 45, where
// rounding would give 46. The decimal sign comes from the locale. Tags 6 and 17 must agree
// although one field is 64-bit and the other is not.
TEST(FileColumnsCells, DurationsFollowTheDisplayAccuracy) {
  struct {
    TTimeAccuracy accuracy;
    const char *en, *de;
  } const cases[] = {{taSec, "01:23", "01:23"},
                     {taDSec, "01:23.4", "01:23,4"},
                     {taSSec, "01:23.45", "01:23,45"},
                     {taMSec, "01:23.456", "01:23,456"}};
  const TTimeAccuracy saved = TimeUtil.AccuracyShow;
  for (const char *locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
    ScopedLocale pinned(locale);
    for (const auto &c : cases) {
      TimeUtil.AccuracyShow = c.accuracy;
      TBaseFile file;
      file.DurationMs = qint64(83456);
      file.IntroMs = 83456;
      const QString expected = QString::fromUtf8(locale[0] == 'e' ? c.en : c.de);
      EXPECT_EQ(TBaseFileColumns::GetCellText(6, 0, file), expected) << locale;
      EXPECT_EQ(TBaseFileColumns::GetCellText(17, 0, file), expected) << locale;
    }
  }
  TimeUtil.AccuracyShow = saved;
}

TEST(FileColumnsCells, RowNumberChannelsAndFadeCaption) {
  TBaseFile file;
  // The row argument counts from zero and the text from one, and the file itself plays no part in
  // this column.
  EXPECT_EQ(TBaseFileColumns::GetCellText(27, 0, file), QStringLiteral("1"));
  EXPECT_EQ(TBaseFileColumns::GetCellText(27, 41, file), QStringLiteral("42"));
  file.Channels = 4;  // the channel-mode code of mono
  // The expected text goes through LangText as well, so the check holds in whichever language is
  // loaded.
  EXPECT_EQ(TBaseFileColumns::GetCellText(104, 0, file), LangText(QStringLiteral("Channel_Mono")));
  // A fade without identifier: "[ None ]" in the current language, whatever its name says.
  file.BaseFade.Name = QStringLiteral("Soft");
  EXPECT_EQ(TBaseFileColumns::GetCellText(19, 0, file), QStringLiteral("[ %1 ]").arg(LangText(QStringLiteral("None"))));
  // The name has been "Soft" all along; setting the identifier alone switches the cell from the
  // "None" caption to that name.
  file.BaseFade.DBID = 3;
  EXPECT_EQ(TBaseFileColumns::GetCellText(19, 0, file), QStringLiteral("Soft"));
}

TEST(FileColumnsRegistry, FortyThreeColumnsInOrderWithUniqueTags) {
  const auto &columns = TBaseFileColumns::Columns();
  ASSERT_EQ(columns.size(), 43u);
  std::vector<int> tags;
  for (const auto &c : columns)
    tags.push_back(c.Tag);
  // Comparing with a literal list pins the order, and uniqueness as well, because the list repeats
  // no tag. A column added, moved or renumbered has to be changed here too.
  EXPECT_EQ(tags, (std::vector<int>{27, 28, 0,  1,  2,  3,  4,   5,   6,   26,  7,   8,   9,   10,  11,
                                    12, 13, 14, 15, 16, 40, 17,  18,  29,  30,  31,  32,  200, 201, 19,
                                    20, 23, 21, 24, 25, 22, 100, 101, 102, 103, 104, 105, 106}));
  std::vector<int> shown;
  for (const auto &c : columns)
    if (c.Shown)
      shown.push_back(c.Tag);
  // The columns visible by default, in registry order.
  EXPECT_EQ(shown, (std::vector<int>{27, 28, 3, 6, 7, 8, 9, 10, 40, 29, 30, 19, 22}));
}

// ---------------------------------------------------------------------------------------------
// Order

std::unique_ptr<TBaseFile> named(const char *name, int id) {
  // The name is the first tie-breaker of the comparison and the identifier the last, so these two
  // fields fix the order of files that are otherwise equal.
  auto f = std::make_unique<TBaseFile>();
  f->Name = QString::fromUtf8(name);
  f->DBID = id;
  return f;
}

// Several pairs are picked so that a simpler comparison gets them backwards. Cut to 32 bits, 3 GiB
// becomes -1073741824 and 6 GiB becomes -2147483648, which swaps them. By character code "ABD"
// precedes "abc", and "жук" precedes "ёлка" because ё is U+0451 and ж is U+0436.
TEST(FileColumnsOrder, EachKindBothWaysThenNameThenIdentifier) {
  ScopedLocale pinned("ru_RU.UTF-8");
  ASSERT_TRUE(pinned.ok());
  struct Case {
    const char *what;
    int tag;
    std::function<void(TBaseFile &, TBaseFile &)> fill;  // makes left < right by the column
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"integer, null as 0 below 1", 10, [](TBaseFile &, TBaseFile &r) { r.Year = 1; }},
      {"negative below null", 5, [](TBaseFile &l, TBaseFile &) { l.Track = -1; }},
      {"64-bit duration", 6, [](TBaseFile &l, TBaseFile &r) { l.DurationMs = qint64(5); r.DurationMs = k3GiB; }},
      {"size past 32 bits", 100, [](TBaseFile &l, TBaseFile &r) { l.FileSize = k3GiB; r.FileSize = 2 * k3GiB; }},
      {"mix duration", 26, [](TBaseFile &l, TBaseFile &r) { l.DurationMs = qint64(1); r.DurationMs = qint64(2); }},
      {"date-time, null as 0", 201, [](TBaseFile &, TBaseFile &r) { r.DBTimeChange = TDateTime(45000.5); }},
      {"text ignores case", 3, [](TBaseFile &l, TBaseFile &r) { l.Title = QStringLiteral("abc"); r.Title = QStringLiteral("ABD"); }},
      {"Russian order: Cyrillic before Latin", 7,
       [](TBaseFile &l, TBaseFile &r) { l.Song = QStringLiteral("ёж"); r.Song = QStringLiteral("Abba"); }},
      {"Cyrillic collated, not by code", 7,
       [](TBaseFile &l, TBaseFile &r) { l.Song = QStringLiteral("ёлка"); r.Song = QStringLiteral("жук"); }},
      {"reference by name", 8, [](TBaseFile &l, TBaseFile &r) { l.Artist.Name = QStringLiteral("b"); r.Artist.Name = QStringLiteral("C"); }},
      {"country of the artist", 24,
       [](TBaseFile &l, TBaseFile &r) { l.Artist.Country.Name = QStringLiteral("Chile"); r.Artist.Country.Name = QStringLiteral("Peru"); }},
      {"fade by name", 19, [](TBaseFile &l, TBaseFile &r) { l.BaseFade.Name = QStringLiteral("A"); r.BaseFade.Name = QStringLiteral("b"); }},
  };
  // clang-format on
  for (const Case &c : cases) {
    // The names would order right before left: only the column decides.
    auto l = named("z", 2), r = named("a", 1);
    // Where a case leaves one side alone, that side's null has to count as 0: year null sorts
    // below 1, and track -1 sorts below null.
    c.fill(*l, *r);
    EXPECT_EQ(TBaseFileColumns::CompareFiles(c.tag, true, *l, *r), -1) << c.what;
    // Descending turns the result round when the column itself differs; ties behave otherwise and
    // have their own test.
    EXPECT_EQ(TBaseFileColumns::CompareFiles(c.tag, false, *l, *r), 1) << c.what;
    EXPECT_EQ(TBaseFileColumns::CompareFiles(c.tag, true, *r, *l), 1) << c.what;
  }
}

TEST(FileColumnsOrder, TiesGoByNameThenIdentifierWhateverTheDirection) {
  ScopedLocale pinned("en_US.UTF-8");
  // The identifiers of Alpha and beta, 9 and 1, run against their names, so an order by identifier
  // before name would fail.
  auto a = named("Alpha", 9), b = named("beta", 1), b2 = named("BETA", 2), b3 = named("beta", 3);
  // Nothing these columns show differs between the four files: year and title are unset, and the
  // other tags give no value to compare. Every result therefore comes from the tie-breakers.
  for (int tag : {27, 28, 10, 3, 77}) {
    for (bool up : {true, false}) {
      EXPECT_EQ(TBaseFileColumns::CompareFiles(tag, up, *a, *b), -1) << tag;
      EXPECT_EQ(TBaseFileColumns::CompareFiles(tag, up, *b, *a), 1) << tag;
      EXPECT_EQ(TBaseFileColumns::CompareFiles(tag, up, *b, *b3), -1) << tag;  // same name: identifier
      // Only the same name with the same identifier gives 0.
      EXPECT_EQ(TBaseFileColumns::CompareFiles(tag, up, *b3, *b3), 0) << tag;
    }
  }
  // Names differing in case only are equal names: the identifier decides.
  EXPECT_EQ(TBaseFileColumns::CompareFiles(27, true, *b, *b2), -1);
}

TEST(FileColumnsOrder, SortingGivesExactlyTheOrderOfTheComparison) {
  ScopedLocale pinned("ru_RU.UTF-8");
  ASSERT_TRUE(pinned.ok());
  // A fixed seed repeats the same list on each run, so a reported index can be looked up again.
  QRandomGenerator random(27);
  // clang-format off
  const QStringList words = {QStringLiteral("ёлка"), QStringLiteral("Ель"), QStringLiteral("жук"),
                             QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("Zeta"),
                             QString(), QStringLiteral("ÉTÉ"), QStringLiteral("ete")};
  // clang-format on
  const auto word = [&] { return words[int(random.bounded(words.size()))]; };
  TBaseFileList files;
  for (int i = 0; i < 10000; ++i) {
    auto f = std::make_unique<TBaseFile>();
    // 10007 is prime and greater than the number of files, so the remainders never repeat: i = 0,
    // 1, 2 give 1, 7920, 5832. With unique identifiers no two files compare equal, and each tag
    // and direction has exactly one right order.
    f->DBID = 1 + (i * 7919) % 10007;  // unique, not in name order
    // Nine words over 10000 files make long runs of equal names, so many pairs are decided by the
    // identifier alone.
    f->Name = word();
    // About one file in four keeps the field unset, here and in the fields below, so nulls meet
    // real values in the sort.
    if (random.bounded(4) != 0)
      f->Title = word() + QString::number(random.bounded(3));
    // The upper bound is exclusive: years run from -2 to 2, and a 0 has to tie with a null.
    if (random.bounded(4) != 0)
      f->Year = int(random.bounded(-2, 3));
    // Multiples up to 12 GiB go beyond 32 bits, so a sort key narrower than the field would
    // misplace them.
    if (random.bounded(4) != 0)
      f->DurationMs = qint64(random.bounded(5)) * k3GiB;
    if (random.bounded(4) != 0)
      f->DBTimeCreate = TDateTime(random.bounded(3));
    f->Artist.Name = word();
    files.Add(std::move(f));
  }
  for (int tag : {3, 8, 10, 6, 200, 27}) {
    for (bool up : {true, false}) {
      // The same list is sorted again each time, so every sort but the first starts from the order
      // the previous one left.
      TBaseFileColumns::SortFiles(files, tag, up);
      // Neighbours in order would not reveal files dropped by the sort; the count does.
      ASSERT_EQ(files.Count(), 10000);
      // CompareFiles is a total order up to equal records: a list in its order is the one a sort
      // by it gives, and that holds when every neighbour pair is in order.
      for (int i = 1; i < files.Count(); ++i)
        ASSERT_LE(TBaseFileColumns::CompareFiles(tag, up, *files.Items(i - 1), *files.Items(i)), 0)
            << "tag " << tag << (up ? " up" : " down") << " at " << i;
    }
  }
}

TEST(FileColumnsOrder, KeysAndRanksOfALongListMadeOnSeveralThreadsAreEachTextsOwnInOrder) {
  // Long enough to be cut between threads; the cuts fall inside runs of one text, so a key in the
  // wrong place or a chunk lost shows.
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  const QStringList words = {QStringLiteral("Ёлка"), QStringLiteral("ель"), QStringLiteral("Alpha"), QString(),
                             QStringLiteral("ÉTÉ 7")};
  // Each word lasts seven indexes and the digit cycles by three: 0 gives "Ёлка0", 6 gives "Ёлка0",
  // 7 gives "ель1". That makes only 15 different texts, so equal keys are plentiful. The function
  // merely reads the constant list, so several threads may call it at once.
  const auto text = [&](int i) { return words[(i / 7) % words.size()] + QString::number(i % 3); };
  // Nothing, a single text, and a prime count that no division into equal chunks fits, so the
  // remainder has to be handled.
  for (int count : {0, 1, 100003}) {
    const std::vector<QCollatorSortKey> keys = talvenor::base::lowerCollationKeys(russian, count, text);
    ASSERT_EQ(int(keys.size()), count);
    QCollator collator(russian);
    // The text is lower-cased before its key is made, so the collator itself can stay case
    // sensitive.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    for (int i = 0; i < count; i += 997)
      ASSERT_EQ(keys[size_t(i)].compare(collator.sortKey(russian.toLower(text(i)))), 0) << i;
    // Steps of 997 end at 99700, so the last key is checked separately to cover the tail. An empty
    // vector has no back(), hence the condition.
    if (count > 0) {
      EXPECT_EQ(keys.back().compare(collator.sortKey(russian.toLower(text(count - 1)))), 0);
    }
    // Ranks order as the keys do; texts equal but for case share one.
    const std::vector<int> ranks = talvenor::base::lowerCollationRanks(russian, count, text);
    ASSERT_EQ(int(ranks.size()), count);
    for (int i = 0; i + 1 < count; i += 13) {
      // The multiplier scatters the partners over the list, for example 13 with 2944, so ranks are
      // compared between distant positions and not just within one run. The product stays below
      // the int limit for this count.
      const int j = (i * 7919) % count;
      const int byKey = keys[size_t(i)].compare(keys[size_t(j)]);
      ASSERT_EQ(ranks[size_t(i)] < ranks[size_t(j)], byKey < 0) << i << " " << j;
      // Less and equal are both checked against the keys, which settles greater as well.
      ASSERT_EQ(ranks[size_t(i)] == ranks[size_t(j)], byKey == 0) << i << " " << j;
    }
  }
  // Ranks number the distinct texts, not the positions: three spellings of one word share 0 and
  // the next text gets 1, not 3.
  const std::vector<int> cased = talvenor::base::lowerCollationRanks(russian, 4, [](int i) {
    return QStringList{"Ёлка", "ёлка", "Alpha", "ЁЛКА"}[i];
  });
  EXPECT_EQ(cased, (std::vector<int>{0, 0, 1, 0}));  // Russian order: Cyrillic first
  // A text that cannot be read on a worker raises on the caller, as it would without threads.
  EXPECT_THROW(talvenor::base::lowerCollationKeys(russian, 100000,
                                                  [&](int i) {
                                                    // Only the last index throws, so the failure comes
                                                    // from the end of the list. An exception that
                                                    // escapes a std::thread function ends the program,
                                                    // so it has to be carried over to the calling
                                                    // thread.
                                                    if (i == 99999)
                                                      throw std::runtime_error("unreadable");
                                                    return text(i);
                                                  }),
               std::runtime_error);
}

}  // namespace
