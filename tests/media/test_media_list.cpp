// Media lists: m3u and pls import (the fixtures in data/lists and byte-exact ones made here),
// export read back, list files summed without end, re-import, file-name look-up and the sorts.
#include "media/Class_Media.h"

#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"
#include "media/MediaListKinds.h"
#include "tests/media/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvenor::test;

namespace {

// The trailing slash is needed, because the tests append bare file names to this. Built from the
// source directory, it does not depend on the folder the tests run in.
const QString kLists = QStringLiteral(TALVENOR_SOURCE_DIR "/tests/media/data/lists/");

// One item as a list should hold it: the resolved file name, the title the item reports, and the
// duration in whole milliseconds.
struct Expected {
  QString file, title;
  qint64 ms;
};

// The count is asserted first so that the loop never reads past `expected`. A failed ASSERT leaves
// only this helper, and the calling test goes on. The index is streamed because failures for every
// item report the same source line.
void expectItems(const TMediaList &list, const std::vector<Expected> &expected) {
  ASSERT_EQ(list.Count(), int(expected.size()));
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i]->FileName(), expected[size_t(i)].file) << i;
    EXPECT_EQ(list[i]->Title(), expected[size_t(i)].title) << i;
    EXPECT_EQ(qint64(list[i]->DurationMs()), expected[size_t(i)].ms) << i;
  }
}

// The list owns the item after the move. The returned pointer is for further set-up and for
// identity checks, and must not be deleted by the caller.
TMedia *addItem(TMediaList &list, const QString &file, const QString &title, qint64 ms) {
  auto item = list.NewTypedItem();
  item->SetFileName(file);
  item->SetTitle(title);
  item->SetDurationMs(ms);
  return list.Add(std::move(item));
}

// Has sox synthesise a 440 Hz mono sine of the given length, so the expected duration is known
// without keeping audio files in the tree. Callers check for an empty result before using the
// path.
QString tone(const QString &name, double seconds) {
  return fixture(name, {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                         QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                         QStringLiteral("%o"), QStringLiteral("synth"), QString::number(seconds),
                         QStringLiteral("sine"), QStringLiteral("440")}});
}

}  // namespace

// Relative names are expected under the list's own folder, while the stream URL stays as it is.
// "two" shows the fallback: the title is the file's base name and the duration is 0.
TEST(MediaListImport, M3uDirectivesCommentsUrlsAndUris) {
  TMediaList list;
  list.ImportWinampList(kLists + QStringLiteral("sample.m3u"));
  // The lower-case "#extinf" line, the blank line and the comment are no files.
  expectItems(list, {{kLists + "music/one.mp3", "Artist - Song", 215000},
                     {kLists + "music/two.mp3", "two", 0},
                     {"http://radio.example/stream", "Live stream", 0},
                     {"/srv/music/with space.mp3", "Half", 215500}});
}

TEST(MediaListImport, PlsEntriesByNumber) {
  TMediaList list;
  list.ImportWinampList(kLists + QStringLiteral("sample.pls"));
  expectItems(list, {{kLists + "one.mp3", "First", 62000}, {kLists + "two.mp3", "two", 0}});

  // Titles and lengths must end up with their own file: only b.mp3 has a length here, 30 s, and
  // the items are expected in the order a, b, bare.
  TMediaList unordered;
  unordered.ImportWinampList(kLists + QStringLiteral("unordered.pls"));
  expectItems(
      unordered,
      {{kLists + "a.mp3", "First", 0}, {kLists + "b.mp3", "Second", 30000}, {kLists + "bare.mp3", "Bare title", 0}});
}

TEST(MediaListImport, EncodingsLineEndsAndOddDurations) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/");
  // clang-format off
  const struct {
    const char *name;
    // Written to disk unchanged, so each case fixes its own byte order mark, line ends and code
    // page. The same five-letter Cyrillic word is ten bytes in the UTF-8 case and five in the
    // cp1251 one, and both must give the same title.
    QByteArray bytes;
    // Lengths that cannot be used become 0 and do not cost the entry: 99999999999, "x", -1 and
    // 1e300 all do. An #EXTINF line without a comma gives its whole text as the title, so its 12
    // is not read as seconds. A pls title without a file makes no item.
    std::vector<Expected> items;
    // Entries that name no file after decoding are counted, not just dropped: "File1=" and
    // "File3=file:" make 2. The default of 0 means the other cases also check that nothing was
    // counted.
    int skipped = 0;
  } cases[] = {
      {"bom-crlf.m3u", QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F\r\na.mp3\r\n"),
       {{folder + "a.mp3", QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"), 5000}}},
      {"cp1251.m3u", QByteArray("#EXTINF:7,\xCF\xE5\xF1\xED\xFF\n\xCF\xE5\xF1\xED\xFF.mp3\n"),
       {{folder + QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3"),
         QString::fromUtf8("\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F"), 7000}}},
      {"odd.m3u", QByteArray("#EXTINF:99999999999,Absurd\na.mp3\n#EXTINF:x,Bad\nb.mp3\n#EXTINF:12\nc.mp3\n"),
       {{folder + "a.mp3", "Absurd", 0}, {folder + "b.mp3", "Bad", 0}, {folder + "c.mp3", "#EXTINF:12", 0}}},
      {"odd.pls", QByteArray("File1=a.mp3\nLength1=-1\nFile2=b.mp3\nLength2=1e300\nTitle3=orphan\n=x\n"),
       {{folder + "a.mp3", "a", 0}, {folder + "b.mp3", "b", 0}}},
      {"empty-file.pls", QByteArray("File1=\nFile2=b.mp3\nFile3=file:\n"), {{folder + "b.mp3", "b", 0}}, 2},
      // A decoded name with a NUL would show one file and open another; other controls name
      // nothing a list meant either: each such entry is left out and counted.
      {"controls.m3u", QByteArray("file:///srv/a%00/etc/passwd\nfile:///srv/b%0A.mp3\nfile:///srv/c%7F.mp3\n"
                                  "file:///srv/ok.mp3\n"),
       {{"/srv/ok.mp3", "ok", 0}}, 3},
      {"controls.pls", QByteArray("File1=file:///srv/a%00.mp3\nFile2=file:///srv/b%C2%85.mp3\nFile3=b.mp3\n"),
       {{folder + "b.mp3", "b", 0}}, 2},
      {"empty.m3u", QByteArray(), {}},
      {"other.txt", QByteArray("a.mp3\n"), {}},
  };
  // clang-format on
  for (const auto &c : cases) {
    ASSERT_TRUE(writeFile(folder + QLatin1String(c.name), c.bytes));
    TMediaList list;
    list.ImportWinampList(folder + QLatin1String(c.name));
    // Names the case in failures raised inside expectItems, which would otherwise look alike for
    // every row.
    SCOPED_TRACE(c.name);
    expectItems(list, c.items);
    EXPECT_EQ(list.ImportSkipped, c.skipped);
  }
  // A file that cannot be opened leaves the list empty and raises no exception.
  TMediaList missing;
  missing.ImportWinampList(folder + QStringLiteral("missing.m3u"));
  EXPECT_TRUE(missing.IsEmpty());
}

TEST(MediaListExport, M3uReadsBackAndRefusesForgedLines) {
  QTemporaryDir dir;
  // Neither folder is created here, so a successful export also shows that the target folder gets
  // made. The two lie side by side, which is why exported names start with "../music/".
  const QString folder = dir.path() + QStringLiteral("/lists/");
  const QString music = dir.path() + QStringLiteral("/music/");
  TMediaList list;
  // Seconds are cut, not rounded: 215900 ms is written as 215 and reads back as 215000 ms.
  addItem(list, music + QStringLiteral("a.mp3"), QStringLiteral("Artist - Song"), 215900);
  // An item without a file has nothing to export. It is left out and, unlike the bad path below,
  // is not reported in ExportSkipped.
  addItem(list, QString(), QStringLiteral("No file"), 1000);
  // Written as it stands, this title would put "/etc/passwd" on a line of its own, which a reader
  // takes for a file. The line break becomes one space instead.
  addItem(list, music + QStringLiteral("b.mp3"), QStringLiteral("Two\r\n/etc/passwd"), 3000);
  // A line break in a path cannot be replaced without naming another file, so the whole entry is
  // left out and its full path reported.
  addItem(list, music + QStringLiteral("c\n/etc/shadow.mp3"), QStringLiteral("Bad path"), 3000);
  addItem(list, QStringLiteral("http://radio.example/live"), QStringLiteral("Live"), 0);
  // Relative to the list this is "#hash.mp3", which would read as a comment, and the next two
  // would be blank lines. A leading "./" keeps all three readable as names.
  addItem(list, folder + QStringLiteral("#hash.mp3"), QStringLiteral("Hash"), 0);
  addItem(list, folder + QStringLiteral(" "), QStringLiteral("Space"), 0);
  addItem(list, folder + QChar(0xA0), QStringLiteral("No-break space"), 0);
  const QString file = folder + QStringLiteral("out.m3u");
  ASSERT_TRUE(list.ExportPlayList(file));
  EXPECT_EQ(list.ExportSkipped, QStringList{music + QStringLiteral("c\n/etc/shadow.mp3")});
  QStringList lines;
  ASSERT_TRUE(StringsLoadFromFile(lines, file));
  EXPECT_EQ(lines, (QStringList{"#EXTM3U", "#EXTINF:215,Artist - Song", "../music/a.mp3", "#EXTINF:3,Two /etc/passwd",
                                "../music/b.mp3", "#EXTINF:0,Live", "http://radio.example/live", "#EXTINF:0,Hash",
                                "./#hash.mp3", "#EXTINF:0,Space", "./ ", "#EXTINF:0,No-break space",
                                QStringLiteral("./") + QChar(0xA0)}));
  // The real check of the written text: what was exported must import as the same files, with only
  // the cut seconds and the flattened title differing.
  TMediaList back;
  back.ImportWinampList(file);
  expectItems(back, {{music + "a.mp3", "Artist - Song", 215000},
                     {music + "b.mp3", "Two /etc/passwd", 3000},
                     {"http://radio.example/live", "Live", 0},
                     {folder + "#hash.mp3", "Hash", 0},
                     {folder + " ", "Space", 0},
                     {folder + QChar(0xA0), "No-break space", 0}});

  // Exporting again replaces the file whole; other extensions write nothing.
  ASSERT_TRUE(back.ExportPlayList(file));
  EXPECT_FALSE(back.ExportPlayList(folder + QStringLiteral("out.pls")));
  EXPECT_FALSE(back.ExportPlayList(folder + QStringLiteral("out.pro")));  // no .pro kind registered
}

TEST(MediaListImport, ListsInListsEndWithTheFilesSum) {
  const QString a = tone(QStringLiteral("cycle-a.wav"), 1);
  const QString b = tone(QStringLiteral("cycle-b.wav"), 2);
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  // The lists are written beside the tones, so their entries can be bare names.
  const QString folder = fixtureDir().path() + QStringLiteral("/");
  // Each list names the other. A file counts once however it is reached, so the sum is 1 + 2 = 3
  // seconds from either end, and the list that names itself twice gives 1.
  ASSERT_TRUE(writeFile(folder + "one.m3u", "two.m3u\ncycle-a.wav\n"));
  ASSERT_TRUE(writeFile(folder + "two.m3u", "one.m3u\ncycle-b.wav\n"));
  ASSERT_TRUE(writeFile(folder + "self.m3u", "self.m3u\ncycle-a.wav\nself.m3u\n"));
  // DurationFromFile returns a fraction of a day, hence the 86400 seconds.
  const auto seconds = [](const QString &f) { return TMedia::DurationFromFile(f) * 86400; };
  EXPECT_NEAR(seconds(folder + "one.m3u"), 3, 0.01);
  EXPECT_NEAR(seconds(folder + "two.m3u"), 3, 0.01);
  EXPECT_NEAR(seconds(folder + "self.m3u"), 1, 0.01);
  EXPECT_EQ(TMedia::DurationFromFile(folder + "missing.m3u"), 0);

  // Importing the list expands it; re-importing keeps what cannot be imported again.
  TMediaList list;
  // Taken unexpanded, two.m3u is a single item. ReImport then puts its two entries in that item's
  // place, ahead of the stream. Expansion goes one level: one.m3u stays an item, which also ends
  // the cycle.
  list.ImportFile(nullptr, folder + "two.m3u", mimDoNotExpand);
  addItem(list, QStringLiteral("http://radio.example/live"), QStringLiteral("Live"), 0);
  list.ReImport(mimExpand);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->FileName(), folder + "one.m3u");
  EXPECT_EQ(list[1]->FileName(), b);
  EXPECT_EQ(list[2]->FileName(), "http://radio.example/live");
}

TEST(MediaListImport, ImportFileModesAndListKinds) {
  // An audio file is never asked about.
  MediaEnvironment().YesNo = [](QObject *, const QString &) -> bool {
    // Records the failure and lets the test go on, so later checks still report.
    ADD_FAILURE() << "asked";
    return true;
  };
  TMediaList list;
  EXPECT_TRUE(list.ImportFile(nullptr, QStringLiteral("/m/a.mp3"), mimAsk));
  list.ImportFile(nullptr, QStringLiteral("/m/picture.png"), mimExpand);  // not a kind a list takes
  EXPECT_EQ(list.Count(), 1);
  list.ImportFile(nullptr, QStringLiteral("/m/words.txt"), mimExpand);
  ASSERT_EQ(list.Count(), 2);
  // A text file goes into the item's text name, so that is where it has to be looked for.
  EXPECT_EQ(list[1]->TextFileName(), "/m/words.txt");
  EXPECT_FALSE(TMediaList().ImportFile(nullptr, QString(), mimExpand));
  // The hook is shared by the whole program. Left set, it would report a failure in any later test
  // that asks, and the unattended case below needs it empty.
  MediaEnvironment().YesNo = nullptr;
  // Unattended, a list file is asked about and taken as it is (the default answer).
  TMediaList asked;
  asked.ImportFile(nullptr, kLists + QStringLiteral("sample.m3u"), mimAsk);
  ASSERT_EQ(asked.Count(), 1);
  EXPECT_EQ(asked[0]->FileName(), kLists + QStringLiteral("sample.m3u"));

  // A .pro list that lists itself does not keep that item.
  RegisterMediaListKind(extProList, {[](const QString &name, TMediaList &items) {
                                       // `name` is the list file being imported, so this item
                                       // refers to the list itself. Of the two items added, only
                                       // x.mp3 may remain.
                                       addItem(items, name, QStringLiteral("self"), 0);
                                       addItem(items, QStringLiteral("/m/x.mp3"), QStringLiteral("x"), 0);
                                       return true;
                                     },
                                     {}});
  TMediaList pro;
  pro.ImportFile(nullptr, QStringLiteral("/lists/day.pro"), mimExpand);
  // Registered kinds outlive the test. Replacing the entry with an empty one takes the reader away
  // again, which the last check here and the .pro export check both rely on.
  RegisterMediaListKind(extProList, {});
  ASSERT_EQ(pro.Count(), 1);
  EXPECT_EQ(pro[0]->FileName(), "/m/x.mp3");
  TMediaList none;
  EXPECT_FALSE(none.ImportFile(nullptr, QStringLiteral("/lists/day.pro"), mimExpand));
}

TEST(MediaList, WholePathsOnTheClipboardRelativeInFiles) {
  QTemporaryDir dir;
  const QString file = dir.path() + QStringLiteral("/lists/day.lst");
  TMediaList list;
  list.DataFile.SetFileName(file);
  // Stored names are made relative to the item's own DataFile, which addItem does not set, so it
  // is copied from the list.
  addItem(list, dir.path() + QStringLiteral("/lists/music/a.mp3"), QString(), 0)->DataFile = list.DataFile;
  // Taken before the write below, so that check also shows that asking for whole paths here does
  // not stick to the items.
  EXPECT_TRUE(list.ToString().contains(QStringLiteral("Path=") + dir.path() + QStringLiteral("/lists/music/a.mp3")));
  QStringList saved;
  list.Write(saved, true);
  EXPECT_TRUE(saved.contains(QStringLiteral("Path=music/a.mp3")));
}

TEST(MediaList, FileNameHashIsExact) {
  TMediaList list;
  TMedia *upper = addItem(list, QStringLiteral("/m/Song.mp3"), QString(), 0);
  TMedia *lower = addItem(list, QStringLiteral("/m/song.mp3"), QString(), 0);
  // Same path as the first item: the look-up must keep returning the first one added.
  addItem(list, QStringLiteral("/m/Song.mp3"), QStringLiteral("second"), 0);
  list.UpdateFileNameHash();
  EXPECT_EQ(list.MediaByFileName(QStringLiteral("/m/Song.mp3")), upper);
  EXPECT_EQ(list.MediaByFileName(QStringLiteral("/m/song.mp3")), lower);
  EXPECT_EQ(list.MediaByFileName(QStringLiteral("/m/SONG.mp3")), nullptr);
  // An empty list has no count to divide by; the average is 0.
  EXPECT_EQ(TMediaList().GetAverageDuration(), 0);
}

TEST(MediaList, TagLinesOfAReadListServeEveryUse) {
  // What a list's tag lines set shows in each use after the read: the fade decoded by the read,
  // the tag state, the tag columns and their sort, the text written, a copy's.
  const QStringList tagLines[] = {
      {"Tag_ID32=True", "Tag_ID32_Title=Song", "Tag_ID32_Comment=DATA TV80", "Tag_VLM=True", "Tag_VLM_Artist=Band"},
      {"Tag_OGG=True", "Tag_OGG_Title=Ogg"},
      {"Tag_VLM_Title=Unseen"},
  };
  const char *const paths[] = {"/m/a.mp3", "/m/b.ogg", "/m/c.mp3"};
  QStringList lines{"[Files]"};
  // Every item also gets a WMA tag line. None of the expected texts contain it, so a tag block
  // foreign to the file's kind must not be written back.
  for (size_t i = 0; i < std::size(paths); ++i)
    lines << QStringLiteral("Path=") + QLatin1String(paths[i]) << tagLines[i] << "Tag_WMA_Title=not this kind's";
  TMediaList list;
  ASSERT_TRUE(list.LoadFromStrings(lines));
  ASSERT_EQ(list.Count(), 3);
  const auto written = [](TMedia &AItem) {
    QStringList out;
    AItem.Write(out, false);
    return out.filter(QRegularExpression(QStringLiteral("^Tag_")));
  };
  // A block not said to exist keeps its values unwritten.
  const QStringList writtenLines[] = {tagLines[0], tagLines[1], {}};
  // By item: two blocks said to exist, one block, and a value whose block was never said to exist.
  const int states[] = {2, 1, 0};
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i]->TagData().GetStateIndex(), states[i]) << i;
    TMedia copy;
    // The copy is written before the original, so the tag values have to arrive through Assign
    // itself.
    copy.Assign(*list[i]);
    EXPECT_EQ(written(copy), writtenLines[i]) << i;
    EXPECT_EQ(written(*list[i]), writtenLines[i]) << i;
  }
  EXPECT_EQ(list[0]->TagData().Fade().Simple.GetValue(wmVolume), 8000);
  // The parts come from different blocks: the artist from the VLM lines, the title from the ID32
  // ones.
  EXPECT_EQ(list[0]->TagData().GetArtistTitle(), "Band - Song");
  // Sorting rearranges the list in place, so the checks that index items in reading order must
  // come before this.
  list.SortByTag(301, false);
  EXPECT_EQ(list[0]->FileName() + list[1]->FileName() + list[2]->FileName(), "/m/b.ogg/m/a.mp3/m/c.mp3");
}

TEST(MediaListSort, ReportValuesTagsAndGroups) {
  TMediaList list;
  addItem(list, "/m/1.mp3", "B", 120000);
  addItem(list, "/m/2.mp3", "A", 120000);
  addItem(list, "/m/3.mp3", "C", 240000);
  // A leading "-" reverses that key alone, and later keys break ties. C is first with 240000 ms; A
  // and B tie at 120000 and fall back to ascending titles.
  list.SortByReportValue(QStringLiteral("-Duration;Title"), false);
  EXPECT_EQ(list[0]->Title(), "C");
  EXPECT_EQ(list[1]->Title(), "A");
  EXPECT_EQ(list[2]->Title(), "B");
  // A specification with only separators names no key, and C stays first.
  list.SortByReportValue(QStringLiteral(";;"), false);
  EXPECT_EQ(list[0]->Title(), "C");

  TMediaList spots;
  addItem(spots, "/m/1.mp3", "Same", 120000);
  addItem(spots, "/m/x.mp3", "Other", 60000);
  addItem(spots, "/m/2.mp3", "Same", 240000);
  // With true, items with equal values are merged into one. The two "Same" items leave one with
  // SpotsCount 2 and their mean duration, (120000 + 240000) / 2 = 180000 ms.
  spots.SortByReportValue(QStringLiteral("Title"), true);
  ASSERT_EQ(spots.Count(), 2);
  EXPECT_EQ(spots[1]->Title(), "Same");
  EXPECT_EQ(spots[1]->SpotsCount, 2);
  EXPECT_EQ(qint64(spots[1]->DurationMs()), 180000);

  // A text column that reads as numbers: "1:05" before "12:00".
  TMediaList tags;
  // Compared as plain text "12:00" would come first, since "2" sorts before ":". Only a numeric
  // reading puts "1:05" ahead.
  addItem(tags, "/m/1.mp3", "x", 0)->EditInfo().Info = QStringLiteral("12:00");
  addItem(tags, "/m/2.mp3", "y", 0)->EditInfo().Info = QStringLiteral("1:05");
  tags.SortByTag(211, false);
  EXPECT_EQ(tags[0]->Info().Info, "1:05");
  tags.SortByTag(211, true);
  EXPECT_EQ(tags[0]->Info().Info, "12:00");

  // Equal log times keep their order.
  TMediaList log;
  // The titles are out of alphabetical order on purpose: "cab" survives only if equal times are
  // left in the order they were added.
  for (const char *t : {"c", "a", "b"})
    addItem(log, "/m/x.mp3", QLatin1String(t), 0)->LogStartTime = 1;
  log.SortLogTime(false);
  EXPECT_EQ(log[0]->Title() + log[1]->Title() + log[2]->Title(), "cab");
  EXPECT_EQ(log[0]->SortIndex, 0);
}

TEST(MediaListSort, ByTagOrdersAsTheColumnCompares) {
  // Keys made once per sort order the items as comparing them item by item does.
  TMediaList list;
  for (int i = 0; i < 40; ++i) {
    // 17, 7, 13 and 11 share no factor with 40, so each column holds every number from 0 to 39
    // once, each in its own shuffle. With no ties, neighbours must compare strictly below 0.
    TMedia *m = addItem(list, QStringLiteral("/m/%1.mp3").arg((i * 17) % 40), QStringLiteral("T%1").arg((i * 7) % 40),
                        ((i * 13) % 40) * 1000);
    m->EditInfo().Info = QString::number((i * 11) % 40) + QStringLiteral(":00");
  }
  for (int tag : {101, 104, 113, 108, 211})
    for (bool reverse : {false, true}) {
      // Each sort starts from the order the previous one left, not from a fresh list.
      list.SortByTag(tag, reverse);
      // Checking neighbours is enough for the whole order. For a reverse sort the sign is flipped,
      // so one condition serves both directions.
      for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT((reverse ? -1 : 1) * TMediaColumns::Compare(tag, *list[i - 1], *list[i]), 0) << tag << ' ' << i;
    }
}

TEST(MediaListSort, HostileMixKeepsEveryItem) {
  TMediaList list;
  // A fixed seed repeats the same mix on each run, so a failure can be reproduced.
  QRandomGenerator random(7);
  // Values that upset number comparisons: NaN is neither below nor above anything, "-0" equals 0,
  // and 1e308 is near the limit of a double. A comparison that contradicts itself is undefined
  // behaviour in a standard sort.
  const QString texts[] = {"", "1:05", "12:00", "abc", "Abcdef", "1e308", "-0", "NaN", "\xC3\xA9t\xC3\xA9"};
  for (int i = 0; i < 300; ++i) {
    // bounded(n) gives 0 to n - 1, so 9 must match the size of `texts`. With 300 items but only 20
    // file names and 3 durations, ties are plentiful.
    TMedia *m = addItem(list, QStringLiteral("/m/%1.mp3").arg(random.bounded(20)), texts[random.bounded(9)],
                        random.bounded(3) * 1000);
    m->EditInfo().Info = texts[random.bounded(9)];
    m->EditInfo().Year = texts[random.bounded(9)];
    m->LogStartTime = random.bounded(3);
  }
  // Pointers are compared, not contents, so an item lost or put in twice shows even when others
  // look the same.
  QSet<TMedia *> before;
  for (TMedia *m : list)
    before.insert(m);
  // Odd numbers sort in reverse and even ones forward: 101 runs reversed, 104 forward.
  for (int tag : {1, 2, 3, 101, 104, 113, 201, 204, 211, 301, 601, 9999})
    list.SortByTag(tag, tag % 2);
  // NoSuchName matches no value and must do no harm between real keys. Grouping stays off, since
  // merging would remove items and break the final comparison.
  list.SortByReportValue(QStringLiteral("Info.Info;-Info.Year;NoSuchName;Duration"), false);
  list.SortAlpha(true);
  list.SortDuration(false);
  list.SortRandom();
  QSet<TMedia *> after;
  for (TMedia *m : list)
    after.insert(m);
  EXPECT_EQ(after, before);
}

TEST(MediaList, MediaTextKeepsEveryLineBreakOfNamesAndTexts) {
  // A Linux file name may hold LF or CR alone: read back as CR LF it named another file.
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/lists/");
  // Covers LF, CR and CR LF alone, LF before CR with a control character, and a path outside the
  // list's top folder, which is stored whole and not relative.
  const QString names[] = {folder + "a\nb.mp3", folder + "c\rd.mp3", folder + "e\r\nf.mp3", folder + "g\n\r\x01n.mp3",
                           "/other/h\n.mp3"};
  TMediaList list;
  list.DataFile.SetFileName(folder + QStringLiteral("day.lst"));
  for (const QString &name : names) {
    // Puts a lone CR in the title as well, followed by the breaks of the name itself.
    TMedia *item = addItem(list, name, "Title\r" + name, 0);
    item->DataFile = list.DataFile;
    item->SetTextFileName(name + ".txt");
    item->EditInfo().Info = QStringLiteral("line one\nline two\rthree");
  }
  // A failed count leaves only this lambda, so the second route is still checked. `route` tells
  // which of the two failed.
  const auto sameItems = [&](const TMediaList &back, const char *route) {
    ASSERT_EQ(back.Count(), list.Count()) << route;
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(back[i]->FileName(), list[i]->FileName()) << route;
      EXPECT_EQ(back[i]->Title(), list[i]->Title()) << route;
      EXPECT_EQ(back[i]->TextFileName(), list[i]->TextFileName()) << route;
      EXPECT_EQ(back[i]->Info().Info, list[i]->Info().Info) << route;
    }
  };
  // The clipboard's text (whole paths) and the list's own file (paths relative to it).
  TMediaList pasted;
  pasted.FromString(list.ToString());
  sameItems(pasted, "text");
  // Writes to the file named in DataFile. Its folder has not been created by the test, so saving
  // must do that too.
  list.SaveToFile();
  TMediaList read;
  // Must be set before loading: it names the file to read and gives the folder that the relative
  // paths are resolved against.
  read.DataFile.SetFileName(list.DataFile.FileName());
  read.LoadFromFile();
  sameItems(read, "file");
}
