// List files on disk: the written forms byte for byte, reading them back, the state of items
// while a list is header-only, titles and names, and files that are no lists.
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_ProList.h"
#include "playlist/lists/ListFileText.h"
#include "playlist/lists/PlayListEnvironment.h"

#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "media/MediaEnvironment.h"
#include "tests/playlist/lists/listfixtures.h"

#include <QDate>

#include <sys/resource.h>
#include <unistd.h>

using namespace talvenor::test;

namespace {

// A date as a day number, so a time of day is added as a fraction: day(2024, 2, 1) + 10.0 / 24 is
// 10:00 on that day.
TDateTime day(int y, int m, int d) { return DateToDateTime(QDate(y, m, d)); }

/// A Monday 08:00 music list titled "Morning".
void musicHeader(TPlayList &list) {
  list.Header.PlayType = TPlayType::ptMusic;
  list.Header.Title = QStringLiteral("Morning");
  list.Header.Start.FDay = TDayType::dtMonday;
  // Times are fractions of a day, so 8.0 / 24 is 08:00:00. Later tests rely on it in the default
  // file name ("01_08-00-00.mpl") and in the list title.
  list.Header.Start.SetTime(8.0 / 24);
}

// Adds one file below the folder and one stream, whose address does not depend on the folder. The
// folder must end with "/", since the file name is joined straight to it. The stream gets no
// duration, because media() skips a length of 0.
void addItems(TPlayList &list, const QString &folder) {
  list.Medias.Add(media(folder + QStringLiteral("Music/a.mp3"), QStringLiteral("Artist - Song"), 180));
  auto stream = media(QStringLiteral("http://radio.example/live"), QStringLiteral("Live"), 0);
  stream->EditFade().Simple.SetValue(wmInLength, 500);
  list.Medias.Add(std::move(stream));
}

/// The golden cases: the list the test builds in <scratch>/Lists/ and the file it must write.
struct GoldenCase {
  // Names both the file written under Lists/ and the golden file it is compared with.
  const char *file;
  // Runs on a list that already has its file name. The root ends with "/", so a case can place
  // sources and items beside or below the list's own folder.
  std::function<void(TPlayList &, const QString &root)> build;
};

// The scratch folder has a new name on each run while the golden bytes stay fixed, so a case that
// uses root can match only if that folder's name stays out of the written paths.
const GoldenCase kGolden[] = {
    {"music_header.mpl", [](TPlayList &l, const QString &) { musicHeader(l); }},
    {"source.spl",
     [](TPlayList &l, const QString &root) {
       l.Header.PlayType = TPlayType::ptSource;
       l.Header.Title = QStringLiteral("Relay");
       l.RetransmitSource.SetRetransmitType(rsStream);
       l.RetransmitSource.StreamURL = QStringLiteral("http://radio.example/live");
       auto source = std::make_unique<TFolderList>();
       source->Path = root + QStringLiteral("Music/Rock/");
       source->Recurse = true;
       l.FolderLists.Add(std::move(source));
     }},
    {"sources_items.mpl",
     [](TPlayList &l, const QString &root) {
       musicHeader(l);
       // Set after musicHeader() has chosen Monday, though 5 March 2024 is a Tuesday. The golden
       // file fixes what is written when a weekday and a date were both given.
       l.Header.Start.SetDate(day(2024, 3, 5));
       auto own = std::make_unique<TFolderList>();
       // This source is the very folder the list file lies in, while the next one lies in a
       // sibling folder, so the golden file covers both relations between a source and its list.
       own->Path = root + QStringLiteral("Lists/");
       l.FolderLists.Add(std::move(own));
       auto rock = std::make_unique<TFolderList>();
       rock->Path = root + QStringLiteral("Music/Rock/");
       rock->FilesCount = 3;
       rock->CheckHours = 0;
       rock->FadeID = QStringLiteral("default");
       l.FolderLists.Add(std::move(rock));
       addItems(l, root);
     }},
};

}  // namespace

// A case is built and saved, compared with its golden file, then read into a fresh list and saved
// again. Comparing the bytes of the two saves catches any written value that the reader drops or
// changes, without naming the fields one by one.
TEST(ListFile, WritesTheGoldenFilesAndReadsThemBackToTheSameBytes) {
  for (const GoldenCase &c : kGolden) {
    SCOPED_TRACE(c.file);
    ListScratch scratch;
    const QString root = scratch.path(), name = root + QStringLiteral("Lists/") + QLatin1String(c.file);
    TPlayList list;
    // The name has to be set first, because SaveToFile() is called below without one and writes to
    // this file.
    list.SetDataFileName(name);
    c.build(list, root);
    list.SaveToFile();
    ASSERT_TRUE(sameAsGolden(name, QLatin1String(c.file)));

    TPlayList back;
    ASSERT_TRUE(back.LoadFromFile(name));
    // The second file keeps the folder and the extension of the first, so neither can be the cause
    // of a difference in the bytes.
    const QString again = root + QStringLiteral("Lists/again") + TFileUtil::GetFileExt(name);
    back.SaveToFile(again);
    EXPECT_EQ(readFile(again), readFile(name));
  }
}

// Holds two encoders to one reference, the text joined by StringsToText() and encoded by
// ListTextUtf8(). ListLinesUtf8() gets the lines in one call, TListLinesUtf8 gets them singly, and
// both must give the reference bytes.
TEST(ListFile, LinesAreWrittenAsTheirJoinedText) {
  // The two UTF-16 halves of U+1F600. Together they encode to one character of four UTF-8 bytes;
  // apart, neither is a character, so an encoder that works piece by piece must treat a lone half
  // just as the reference does.
  const QChar high(0xD83D), low(0xDE00);
  // The first two cases differ: no lines at all, and one line that is empty.
  const QStringList cases[] = {
      {},
      {QString()},
      {QStringLiteral("[Header]"), QStringLiteral("Title=Утро"), QString(), QStringLiteral("Path=a.mp3")},
      {QStringLiteral("ascii then é and 😀 and ascii")},
      // Lone halves of a pair, at a line's end and start and alone.
      {QStringLiteral("Title=a") + high, low + QStringLiteral("b"), QString(high), QString(low)},
      // Lines of every length around four units, other text at each place of a group of four.
      {QStringLiteral("abc"), QStringLiteral("abcd"), QStringLiteral("abcde"), QStringLiteral("abcdefgh")},
      {QStringLiteral("éabcdefg"), QStringLiteral("aébcdefg"), QStringLiteral("abcédefg"), QStringLiteral("abcdéfgh")},
      {QStringLiteral("abcdĀxyz"), QStringLiteral("abc\u007f\u0080xyz"), QStringLiteral("abcdefgh") + high + low},
  };
  for (const QStringList &lines : cases) {
    const QByteArray joined = ListTextUtf8(StringsToText(lines));
    EXPECT_EQ(ListLinesUtf8(lines), joined) << lines.join(u'|').toStdString();
    // Taken a line at a time, the lists emptied as they go: the same bytes.
    TListLinesUtf8 pieces;
    for (const QString &line : lines) {
      // Take() empties the list it is given, so the line travels in a list of its own and the case
      // itself stays whole.
      QStringList one{line};
      pieces.Take(one);
      EXPECT_TRUE(one.isEmpty());
    }
    EXPECT_EQ(pieces.TakeBytes(), joined) << lines.join(u'|').toStdString();
  }
}

namespace {

/// Items that take every writer of an item, odd text in each kind of value.
void oddItems(TPlayList &list, const QString &root) {
  const QChar high(0xD83D), low(0xDE00);
  // Every key.
  auto all = media(root + QStringLiteral("Музыка/Ünïcode 😀.mp3"), QStringLiteral("Заголовок ") + high + low, 215.25);
  all->SetTextFileName(root + QStringLiteral("texts/a.txt"));
  all->Flag.IsSelected = all->Flag.IsFocused = all->Flag.IsAutoJingle = all->Flag.IsReserve = true;
  all->Selected = all->FixedDuration = true;
  all->SetCDLabel(QStringLiteral("CD 1"));
  all->Origin = foJingle;
  all->SetError(QStringLiteral("Ошибка"));
  all->Mark = fmCycleStart;
  all->BaseID = 12;
  all->EditInfo().Artist = QStringLiteral("Band é");
  all->EditInfo().Genre = QStringLiteral("Rock");
  all->EditInfo().Year = QStringLiteral("1999");
  all->EditCardInfo().AdvertiserID = QStringLiteral("ADV");
  // Both log times count in days, so 215.0 / 86400 adds 215 seconds: the item runs from 10:00:00
  // to 10:03:35.
  all->LogStartTime = day(2024, 2, 1) + 10.0 / 24;
  all->LogStopTime = all->LogStartTime + 215.0 / 86400;
  all->EditFade().IsPersonal = true;
  all->EditFade().Simple.SetValue(wmInLength, 1234);
  // A negative mark value, so that the sign is written too.
  all->EditFade().Simple.SetValue(wmOutStart, -2500);
  all->EditFade().Simple.UseAutoFade = all->EditFade().Simple.KeepEndVolume = true;
  all->EditFade().Simple.DeviceIndex = 2;
  all->EditFade().ExtraMarks.SetValue(wmIntro, 3001);
  all->EditTagData().CreateTags(all->FileName());
  all->EditTagData().SetStrValue(tvTitle, QStringLiteral("Тег ") + high + low);
  // A CR LF inside a tag text, so a tag value also has to go on over a second line.
  all->EditTagData().SetStrValue(tvComment, QStringLiteral("two\r\nlines"));
  all->EditInfoData().FileSize = 123456789;
  all->EditInfoData().InfoType = infoMP3;
  // Given in seconds as it stands, whereas media() divided the same 215.25 by 86400 for the item's
  // own duration.
  all->EditInfoData().Common.DurationSec = 215.25;
  all->EditInfoData().Common.SampleRate = 44100;
  all->EditInfoData().Common.BitRate = 320;
  all->EditInfoData().MP3.Exists = true;
  all->EditInfoData().MP3.Version = QStringLiteral("1");
  all->EditInfoData().MP3.Encoder = QStringLiteral("Энкодер");
  list.Medias.Add(std::move(all));
  // Values that continue on further lines, lone and split halves of pairs, a fade of another name.
  auto odd =
      media(root + QStringLiteral("a") + high, QStringLiteral("one\r\ntwo\rthree\n") + low + QStringLiteral("\r\n"));
  odd->EditInfo().Artist = QString(high);
  // The break parts the two halves. The first line of the value ends with a lone high half and the
  // continuation carries the low one, so the encoder meets them apart.
  odd->EditInfo().Song = QStringLiteral("x") + high + QStringLiteral("\n") + low + QStringLiteral("y");
  // A value that is nothing but a break, with empty text on both sides of it.
  odd->SetCDLabel(QStringLiteral("\n"));
  odd->SetFadeID(QStringLiteral("Мягкий"));
  list.Medias.Add(std::move(odd));
  // Nothing set but the name.
  list.Medias.Add(media(root + QStringLiteral("b.mp3")));
}

}  // namespace

// Sends the same list down two routes: SaveToFile(), whose bytes are read from disk, and Write(),
// whose lines are encoded afterwards. They must agree for the whole list, then for single items
// and for a fade section on its own.
TEST(ListFile, ItemsWrittenStraightIntoTheFileAreTheirLinesEncoded) {
  ListScratch scratch;
  const QString root = scratch.path(), name = root + QStringLiteral("Lists/odd.mpl");
  TPlayList list;
  list.SetDataFileName(name);
  musicHeader(list);
  oddItems(list, root);
  list.SaveToFile();
  // The file against the text of the list's lines, kept with the list properties the save
  // leaves out.
  list.UpdateMediaProps(true);
  QStringList lines;
  list.Write(lines, true);
  // The call with true cleared the list properties of the items; false sets them again, so the
  // comparison of single items below covers them as well.
  list.UpdateMediaProps(false);
  EXPECT_EQ(readFile(name), ListTextUtf8(StringsToText(lines)));
  // A value with line breaks goes on over lines of its own, each saying which break it follows
  // (CR LF, CR alone, LF alone).
  const QChar low(0xDE00);
  const qsizetype title = lines.indexOf(QStringLiteral("Title=one"));
  // indexOf() gives -1 for a missing line, and the lines taken below would then not be those of
  // the title.
  ASSERT_GE(title, 0);
  // The title was "one" CR LF "two" CR "three" LF, the low half, CR LF. Four breaks make five
  // lines: a plain "=" follows CR LF, "\x01r" marks CR and "\x01n" marks LF. The last "=" is bare
  // because the value ends with a break.
  EXPECT_EQ(lines.mid(title, 5),
            (QStringList{QStringLiteral("Title=one"), QStringLiteral("=two"), QStringLiteral("=\x01rthree"),
                         QStringLiteral("=\x01n") + low, QStringLiteral("=")}));
  // Each item alone, the list properties included.
  for (TMedia *item : list.Medias) {
    QStringList itemLines;
    item->Write(itemLines, false);
    // A new sink for each item, so that no earlier line can influence what is written.
    TListLinesUtf8 bytes;
    item->WriteTo(bytes, false);
    EXPECT_EQ(bytes.TakeBytes(), ListLinesUtf8(itemLines)) << itemLines.join(u'|').toStdString();
  }
  // A section written into a sink that holds lines comes after an empty line, as in a list.
  TFade fade;
  QStringList withSection{QStringLiteral("x=1")};
  fade.Write(withSection, true);
  TListLinesUtf8 bytes;
  bytes.PutLine(QStringLiteral("x=1"));
  fade.WriteTo(bytes, true);
  EXPECT_EQ(bytes.TakeBytes(), ListLinesUtf8(withSection));
}

// Saves in the older form under a second name and checks the bytes, then reads them back and saves
// once more to show that the code page form loses nothing of this list.
TEST(ListFile, Version1FormIsAnsiWithABlankLineAfterEveryItemAndKeepsTheOwnName) {
  ListScratch scratch;
  const QString root = scratch.path(), own = root + QStringLiteral("Lists/own.mpl");
  TPlayList list;
  list.SetDataFileName(own);
  musicHeader(list);
  list.Header.Title = QStringLiteral("Утро");
  addItems(list, root);
  const QString v1 = root + QStringLiteral("Lists/v1.mpl");
  list.SaveVersion1(v1);
  // The save went to v1.mpl, yet the list and its first item still name own.mpl. A later plain
  // save therefore goes to the list's own file and not to the exported one.
  EXPECT_EQ(list.DataFile.FileName(), own);
  EXPECT_EQ(list.Medias[0]->DataFile.FileName(), own);
  ASSERT_TRUE(sameAsGolden(v1, QStringLiteral("version1.mpl")));
  const QByteArray bytes = readFile(v1);
  // The first line reads "Version=2" in this form, and the header section follows it with no empty
  // line between.
  EXPECT_TRUE(bytes.startsWith("Version=2\r\n[Header]\r\n"));
  // Two breaks at the very end: one closes the last line of the last item, the other is the blank
  // line after it.
  EXPECT_TRUE(bytes.endsWith("\r\n\r\n"));
  // The Cyrillic title must lie in the file as code page bytes. In UTF-8 the same word would have
  // other bytes and this search would fail.
  EXPECT_TRUE(bytes.contains(StringToAnsi(QStringLiteral("Утро"))));

  TPlayList back;
  ASSERT_TRUE(back.LoadFromFile(v1));
  EXPECT_EQ(back.Header.Title, QStringLiteral("Утро"));
  ASSERT_EQ(back.Medias.Count(), 2);
  const QString again = root + QStringLiteral("Lists/again.mpl");
  back.SaveVersion1(again);
  EXPECT_EQ(AnsiToString(readFile(again)), AnsiToString(bytes));

  // A list without a name keeps the version-1 name.
  TPlayList unnamed;
  unnamed.SaveVersion1(root + QStringLiteral("Lists/unnamed.mpl"));
  EXPECT_EQ(unnamed.DataFile.FileName(), root + QStringLiteral("Lists/unnamed.mpl"));
}

// The character in the file name has no place in the code page. Writing a substitute would name
// another file, so the save has to throw, and the message must name the path concerned.
TEST(ListFile, Version1RefusesAPathTheCodePageCannotHold) {
  ListScratch scratch;
  const QString own = scratch.path(QStringLiteral("own.mpl")), v1 = scratch.path(QStringLiteral("v1.mpl"));
  TPlayList list;
  list.SetDataFileName(own);
  list.Medias.Add(media(scratch.path(QStringLiteral("曲.mp3"))));
  try {
    list.SaveVersion1(v1);
    // Reached only if nothing was thrown. FAIL() records the failure and returns; it is not an
    // exception, so the handler below does not take it.
    FAIL() << "written";
  } catch (const EFileError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("曲.mp3"))) << e.message().toStdString();
  }
  // After the refusal nothing lies under the new name, and the list still belongs to its own file.
  EXPECT_FALSE(QFile::exists(v1));
  EXPECT_EQ(list.DataFile.FileName(), own);
}

TEST(ListFile, SaveGivesTheItemsTheirListPropertiesBackEvenWhenTheWriteFails) {
  ListScratch scratch;
  // An ordinary file where the save below needs a folder, so "blocker/list.mpl" cannot be created
  // and the write is sure to fail.
  writeFile(scratch.path(QStringLiteral("blocker")), "a file, not a folder");
  TPlayList list;
  musicHeader(list);
  list.Medias.Add(media(scratch.path(QStringLiteral("a.mp3"))));
  EXPECT_THROW(list.SaveToFile(scratch.path(QStringLiteral("blocker/list.mpl"))), EFileError);
  // The written form leaves the list properties out, so a save has to work without them for a
  // while. An exception on the way must not leave the item without its play type and list title.
  EXPECT_EQ(list.Medias[0]->PlayType, TPlayType::ptMusic);
  EXPECT_EQ(list.Medias[0]->ListTitle, list.GetListTitle());
}

// A list read by its header alone holds no items in memory although its file has some. The test
// keeps this state apart from that of a list that is really empty, since rewriting the header must
// treat the two differently.
TEST(ListFile, HeaderOnlyIsAStateOfItsOwn) {
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  {
    TPlayList full;
    musicHeader(full);
    full.Header.DefaultFadeID = QStringLiteral("Soft");
    addItems(full, scratch.path());
    full.Medias[0]->EditFade().SetID(QStringLiteral("Hard"));
    full.SaveToFile(name);
  }
  // Rewriting the header of a header-only list keeps the items of its file.
  TPlayList list;
  ASSERT_TRUE(list.LoadHeader(name));
  EXPECT_TRUE(list.IsHeaderOnly());
  // Zero here means "not read": the file holds two items. RewriteHeader() must not take this count
  // for the list's contents.
  EXPECT_EQ(list.Medias.Count(), 0);
  list.Header.Title = QStringLiteral("Evening");
  list.RewriteHeader();
  TPlayList back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Header.Title, QStringLiteral("Evening"));
  EXPECT_EQ(back.Medias.Count(), 2);

  // Items removed from a list in memory stay removed.
  back.Medias.Clear();
  // This list was read whole before it was cleared, so its zero is the true count, and the file is
  // written without items.
  back.RewriteHeader();
  TPlayList empty;
  empty.LoadFromFile(name);
  EXPECT_EQ(empty.Medias.Count(), 0);
}

// Reading the header alone must find the same title and sources as a full read, wherever the items
// stand in the file.
TEST(ListFile, HeaderOnlyReadsWhatAWholeReadReadsBesideTheItems) {
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  // The texts put the header before or after the items, mix CR LF with LF, repeat sections, begin
  // with a byte order mark, and end without a break or in a lone "[". In the second,
  // "Path=[Folders]" has a section name inside a value, which must not end the items.
  const char *texts[] = {
      "[Header]\r\nDescription=A\r\n[Files]\r\nPath=a.mp3\r\n\r\nPath=b.mp3\r\n[Folders]\r\nFolderPath=/m/\r\n",
      "[Header]\nDescription=B\n[FILES]\nPath=[Folders]\n [Folders]\nFolderPath=/x/\n[folders]\nFolderPath=/m/\n",
      "[Files]\r\nPath=a.mp3\r\n\r\n[Header]\r\nDescription=C\r\n",
      "[Header]\r\nDescription=D\r\n[Files]\r\nPath=a.mp3",
      "[Header]\r\nDescription=E\r\n[Files]\r\nPath=a\r\n[Folders]\r\nFolderPath=/m/\r\n[Files]\r\nPath=b\r\n[",
      "\xEF\xBB\xBF[Files]\r\nPath=a\r\n[Header]\r\nDescription=F\r\n[Files]\r\n[Folders]\r\nFolderPath=/m/",
  };
  // The full read of the same bytes is the reference. The test therefore says that both reads
  // agree, not which title or number of sources is right.
  for (const char *text : texts) {
    ASSERT_TRUE(writeFile(name, QByteArray(text)));
    TPlayList whole, header;
    whole.LoadFromFile(name);
    header.LoadHeader(name);
    EXPECT_EQ(header.Header.Title, whole.Header.Title) << text;
    EXPECT_EQ(header.FolderLists.Count(), whole.FolderLists.Count()) << text;
    EXPECT_EQ(header.Medias.Count(), 0) << text;
  }
}

// The list in memory has no items, so the fade can be replaced only by way of the file. The call
// has to read the items, change them and write them back by itself.
TEST(ListFile, ReplaceFadeIDOfAHeaderOnlyListReplacesItInTheItemsOfItsFile) {
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  {
    TPlayList full;
    musicHeader(full);
    full.Medias.Add(media(scratch.path(QStringLiteral("a.mp3"))));
    full.Medias[0]->EditFade().SetID(QStringLiteral("Hard"));
    full.SaveToFile(name);
  }
  TPlayList list;
  list.LoadHeader(name);
  const QByteArray before = readFile(name);
  // No item uses this fade: the answer is false and the file keeps its bytes.
  EXPECT_FALSE(list.ReplaceFadeID(QStringLiteral("Nowhere"), QStringLiteral("Other")));
  EXPECT_EQ(readFile(name), before);
  // No save follows this call, so the new name found by the second list shows that the call wrote
  // the file itself.
  EXPECT_TRUE(list.ReplaceFadeID(QStringLiteral("Hard"), QStringLiteral("Soft")));
  TPlayList back;
  back.LoadFromFile(name);
  ASSERT_EQ(back.Medias.Count(), 1);
  EXPECT_EQ(back.Medias[0]->Fade().ID(), QStringLiteral("Soft"));
}

TEST(ListFile, ItemsTakeTheListsPropertiesAndItsDefaultFadeUnlessPersonal) {
  TPlayList list;
  musicHeader(list);
  list.Header.DefaultFadeID = QStringLiteral("Soft");
  list.Medias.Add(media(QStringLiteral("/m/a.mp3")));
  list.Medias.Add(media(QStringLiteral("/m/b.mp3")));
  // A personal fade is the item's own, so the list's default must pass it by: below, this item
  // still has the ID "Default" while the other one has become "Soft".
  list.Medias[1]->EditFade().IsPersonal = true;
  list.UpdateMediaProps(false);
  EXPECT_EQ(list.Medias[0]->Fade().ID(), QStringLiteral("Soft"));
  EXPECT_EQ(list.Medias[1]->Fade().ID(), QStringLiteral("Default"));
  EXPECT_EQ(list.Medias[0]->PlayType, TPlayType::ptMusic);
  // The items hold the header as it was when they took it, until they take it again.
  EXPECT_TRUE(list.Medias[1]->ListHeader() == list.Header);
  // A copy, because the list's own header changes on the next line and the items are compared with
  // the state before that.
  const TPlayListHeader taken = list.Header;
  list.Header.Title = QStringLiteral("Later");
  EXPECT_TRUE(list.Medias[0]->ListHeader() == taken);
  list.UpdateMediaProps(false);
  EXPECT_EQ(list.Medias[0]->ListHeader().Title, QStringLiteral("Later"));
  list.UpdateMediaProps(true);
  // With true the items lose the list's properties, and what they then hold equals a freshly made
  // header.
  EXPECT_TRUE(list.Medias[0]->ListHeader() == TPlayListHeader());
}

TEST(ListFile, DefaultNames) {
  // A name is made of day or date, "_", the time with dashes, the level and an extension chosen by
  // the type. Without a date the day gives two digits (00 for every day, 01 for Monday, 08 for
  // unknown); with one, "2024-03-05" takes their place.
  struct Case {
    TDateTime date, time;
    TDayType::Value day;
    TPlayType type;
    bool reserve;
    // For a reserve list the level follows as "_r2". Otherwise a level above 0 is put straight
    // after the time, so level 3 turns "00-00-00" into "00-00-003", while 0 and -1 add nothing.
    int level;
    const char *name;
  } cases[] = {
      {0, 18.0 / 24, TDayType::dtMonday, TPlayType::ptNews, true, 2, "01_18-00-00_r2.npl"},
      {day(2024, 3, 5), 7.5 / 24, TDayType::dtEvery, TPlayType::ptMusic, false, -1, "2024-03-05_07-30-00.mpl"},
      {0, 0, TDayType::dtEvery, TPlayType::ptSource, false, 0, "00_00-00-00.spl"},
      {0, 0, TDayType::dtUnknown, TPlayType::ptFile, false, 3, "08_00-00-003.fpl"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TPlayList::DefaultFileName(QStringLiteral("/L/"), c.date, c.time, c.day, c.type, c.reserve, c.level),
              QStringLiteral("/L/") + QLatin1String(c.name));
  EXPECT_EQ(TPlayList::DefaultFileName_Version1(QStringLiteral("/L/"), 0, 0, TDayType::dtEvery, TPlayType::ptMusic,
                                                true, false),
            QStringLiteral("/L/00_00-00-00.mpl"));
  // In the version-1 scheme a list for one weekday goes into a subfolder named after the day and
  // still has the day's number in its name: Friday at 0.5, which is 12:00:00, gives
  // "Friday/05_12-00-00". The list for every day above lies directly in the folder.
  EXPECT_EQ(TPlayList::DefaultFileName_Version1(QStringLiteral("/L/"), 0, 0.5, TDayType::dtFriday, TPlayType::ptJingle,
                                                true, false),
            QStringLiteral("/L/Friday/05_12-00-00.hpl"));
}

TEST(ListFile, TitlesAndDurationShare) {
  TPlayList list;
  musicHeader(list);
  list.Header.IsReserve = true;
  // The expected titles are put together from the same captions the list uses, so they hold in
  // whatever language those are given.
  const QString type = TPlayTypeHelper::Caption(TPlayType::ptMusic);
  const QString monday = TDayType(TDayType::dtMonday).Caption();
  EXPECT_EQ(list.GetListTitle(), monday + QStringLiteral(" | 08:00:00 | Morning | [") + type + QStringLiteral(", ") +
                                     LangText(QStringLiteral("Reserve")) + u']');
  EXPECT_EQ(list.GetListTitleNoType(), monday + QStringLiteral(" | 08:00:00 | Morning"));
  EXPECT_TRUE(list.GetListTitleMultiLine().contains(QStringLiteral("Morning\r\n [")));
  // An empty title takes its " | " along, and once a date is set it stands in place of the
  // weekday.
  list.Header.Title.clear();
  list.Header.Start.SetDate(day(2024, 3, 5));
  EXPECT_EQ(list.GetListTitleNoType(), QStringLiteral("05.03.2024 | 08:00:00"));

  struct Case {
    double duration, max;
    int range, percent;
  } cases[] = {{10, 0, 100, 0}, {30, 20, 100, 100}, {5, 20, 100, 25},
               {1, 8, 100, 12}, {3, 8, 100, 38},    {30, 20, 50, 50}};
  // The share is duration / max * range, cut off at the range: 30 of 20 gives 100, or 50 for a
  // range of 50. A max of 0 gives 0 instead of a division by zero. Halves go to the even number:
  // 1/8 is 12.5 and gives 12, 3/8 is 37.5 and gives 38.
  for (const Case &c : cases) {
    list.Header.Duration = c.duration;
    list.Header.DurationMax = c.max;
    EXPECT_EQ(list.GetDurationPercent(c.range), c.percent) << c.duration << "/" << c.max;
  }
}

TEST(ListFile, SaveToDefaultFileAsksBeforeReplacingAnotherList) {
  ListScratch scratch;
  const QString folder = scratch.path(QStringLiteral("Lists/"));
  QStringList asked;
  bool answer = false;
  // Notes the question and answers No, so a save that had to ask returns false and leaves one
  // entry in the list.
  MediaEnvironment().YesNo = [&](QObject *, const QString &text) {
    asked << text;
    return answer;
  };
  TPlayList other;
  musicHeader(other);
  other.Header.Title = QStringLiteral("Other");
  // No file of this name exists yet, so the save succeeds although any question would be answered
  // with No.
  ASSERT_TRUE(other.SaveToDefaultFile(nullptr, folder, true, nullptr));
  const QString name = other.DataFile.FileName();
  EXPECT_EQ(name, folder + QStringLiteral("01_08-00-00.mpl"));
  const QByteArray before = readFile(name);

  TPlayList list;
  musicHeader(list);
  // Day, time and type are those of the saved list, so the default name is the same; the differing
  // title does not enter into it. The answer No must leave the other list's file as it was.
  EXPECT_FALSE(list.SaveToDefaultFile(nullptr, folder, true, nullptr));
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(readFile(name), before);
  // Under its own unchanged name nothing is asked; another letter case is another file.
  asked.clear();
  EXPECT_TRUE(other.SaveToDefaultFile(nullptr, folder, false, nullptr));
  EXPECT_TRUE(asked.isEmpty());
  other.SetDataFileName(folder + QStringLiteral("01_08-00-00.MPL"));
  // The default name still ends in ".mpl" and a file lies there, but the list's own name now ends
  // in ".MPL". It no longer counts as the same file, so the question comes again.
  EXPECT_FALSE(other.SaveToDefaultFile(nullptr, folder, false, nullptr));
  EXPECT_EQ(asked.size(), 1);
  // Removed before the local variables it refers to go away; the last check then runs without a
  // hook.
  MediaEnvironment().YesNo = nullptr;
  // Unattended (no question hook): No.
  EXPECT_FALSE(list.SaveToDefaultFile(nullptr, folder, true, nullptr));
}

// An empty list and one of three media are saved, compared with their golden files, read back and
// saved again.
TEST(ListFile, ProListsWriteTheirHeaderAndMedia) {
  ListScratch scratch;
  struct Case {
    const char *golden;
    // The rows go to the list as they are: -1 for both in the empty list, while morning.pro has
    // its focus on index 2, the last of three items.
    int count, top, focused;
    const char *title;
  } cases[] = {{"empty.pro", 0, -1, -1, ""}, {"morning.pro", 3, 0, 2, "Morning"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.golden);
    const QString name = scratch.path(QLatin1String(c.golden));
    TProList pro;
    pro.Title = QLatin1String(c.title);
    for (int i = 0; i < c.count; ++i)
      pro.Medias.Add(media(scratch.path(QStringLiteral("Music/%1.mp3").arg(i)), QStringLiteral("Song %1").arg(i)));
    pro.ListTopItem = c.top;
    pro.ListFocusedItem = c.focused;
    pro.SaveToFile(name);
    ASSERT_TRUE(sameAsGolden(name, QLatin1String(c.golden)));
    TProList back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Title, QLatin1String(c.title));
    EXPECT_EQ(back.Medias.Count(), c.count);
    EXPECT_EQ(back.ListFocusedItem, c.focused);
    back.SaveToFile(scratch.path(QStringLiteral("again.pro")));
    EXPECT_EQ(QString::fromUtf8(readFile(scratch.path(QStringLiteral("again.pro")))),
              QString::fromUtf8(readFile(name)));
    // Copies stand alone.
    auto copy = std::make_unique<TProList>();
    copy->Assign(back);
    // Clearing the source after Assign() shows whether the copy has media of its own: had it
    // shared them, its count would not survive.
    back.Clear();
    EXPECT_EQ(copy->Medias.Count(), c.count);
  }
  // "Count" limits nothing; a file without "[Header]" still gives its keys and media.
  writeFile(scratch.path(QStringLiteral("loose.pro")),
            "Description=Loose\r\nCount=1\r\n\r\n[Files]\r\nPath=a.mp3\r\n\r\nPath=b.mp3\r\n");
  TProList loose;
  loose.LoadFromFile(scratch.path(QStringLiteral("loose.pro")));
  EXPECT_EQ(loose.Title, QStringLiteral("Loose"));
  // The key is read and kept as 1, yet two media are loaded: the number of items comes from the
  // "[Files]" section alone.
  EXPECT_EQ(loose.FilesCount, 1);
  ASSERT_EQ(loose.Medias.Count(), 2);
  // The file has only "b.mp3"; a bare name is completed with the folder the list lies in.
  EXPECT_EQ(loose.Medias[1]->FileName(), scratch.path(QStringLiteral("b.mp3")));
}

namespace {
// Peak resident memory of the process so far, in kilobytes on Linux. The peak never falls, so a
// difference of two calls shows only growth beyond what had been reached before the first one.
long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
}  // namespace

// Files that are empty, binary, huge or without a header must each be turned down or read within
// limits, singly and as part of a folder.
TEST(ListFile, FilesThatAreNoListsGiveNoListInBoundedMemory) {
  ListScratch scratch;
  const QString empty = scratch.path(QStringLiteral("empty.mpl")), binary = scratch.path(QStringLiteral("binary.mpl")),
                huge = scratch.path(QStringLiteral("huge.mpl")), bare = scratch.path(QStringLiteral("bare.mpl"));
  writeFile(empty, {});
  QByteArray noise(64 * 1024, '\0');
  // Computed and not random, so the 64 KB are the same on every run. The largest product, 65535 *
  // 7919, still fits into an int.
  for (int i = 0; i < noise.size(); ++i)
    noise[i] = char((i * 7919) ^ (i >> 3));
  writeFile(binary, noise);
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(1024LL * 1024 * 1024));  // sparse: 1 GB of zeros, no disk used
  }
  writeFile(bare, "Description=No header\r\nFolderPath=/x/\r\n\r\n[Files]\r\nPath=/m/a.mp3\r\n");
  // Measured once the test's own buffers exist, so that they do not count as memory used by the
  // reading.
  const long before = maxRssKb();

  TPlayList list;
  EXPECT_FALSE(list.LoadHeader(empty));
  // No answer is asked for here: for the binary file it is enough that the call comes back.
  list.LoadHeader(binary);
  // The two ways of reading report the huge file differently: the header read just says no, while
  // the full read throws.
  EXPECT_FALSE(list.LoadHeader(huge));
  EXPECT_THROW(list.LoadFromFile(huge), EListFileTooLarge);
  // Without "[Header]" the header reads nothing; the first lines still give a source.
  TPlayList loose;
  ASSERT_TRUE(loose.LoadFromFile(bare));
  EXPECT_TRUE(loose.Header.Title.isEmpty());
  EXPECT_EQ(loose.Medias.Count(), 1);
  EXPECT_EQ(loose.FolderLists.Count(), 1);

  TPlayLists folder;
  folder.LoadFromFolder(scratch.path(), false);
  for (TPlayList *l : folder)
    EXPECT_NE(l->DataFile.FileName(), huge);
  // The limit is 200 MB, counted in kilobytes. Holding the 1 GB file in memory would go far past
  // it.
  EXPECT_LT(maxRssKb() - before, 200 * 1024) << "kB more at peak";
}

TEST(ListFile, ManySourcesASelfSourceAndLineBreaksInPaths) {
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("many.mpl"));
  QByteArray text = "[Header]\r\nType=Mus\r\n\r\n[Folders]\r\n";
  for (int i = 0; i < 100000; ++i)
    text += "FolderPath=/music/" + QByteArray::number(i) + "/\r\n";
  // The list's own file as one more source, which would make the list contain itself. It must be
  // dropped: 100001 folder lines give 100000 sources, and no search by this path finds one.
  text += "FolderPath=" + name.toUtf8() + "\r\n";
  writeFile(name, text);
  TPlayList list;
  ASSERT_TRUE(list.LoadHeader(name));
  EXPECT_EQ(list.FolderLists.Count(), 100000);
  EXPECT_EQ(list.FolderLists.FindByPath(name), nullptr);

  // A line break in a path or title continues the value: no key, item or section is forged.
  TPlayList forged;
  forged.Header.PlayType = TPlayType::ptMusic;
  forged.Header.Title = QStringLiteral("t\n[Files]\nPath=/etc/passwd");
  auto source = std::make_unique<TFolderList>();
  source->Path = scratch.path(QStringLiteral("a\nFolderPath=/etc/"));
  forged.FolderLists.Add(std::move(source));
  forged.Medias.Add(media(scratch.path(QStringLiteral("x\nPath=/etc/shadow"))));
  // Tag texts come from the files' tags, where a comment of several lines is common.
  auto tagged = media(scratch.path(QStringLiteral("tagged.mp3")));
  tagged->EditTagData().CreateTags(tagged->FileName());
  // No tagged.mp3 is ever created in the scratch folder, so the test itself marks the tag as
  // present and gives it its text.
  tagged->TagData().Tag_ID32()->TagExists = true;
  tagged->TagData().Tag_ID32()->SetStrValue(tvTitle, QStringLiteral("c\nPath=/etc/shadow\n[Files]"));
  forged.Medias.Add(std::move(tagged));
  const QString out = scratch.path(QStringLiteral("forged.mpl"));
  forged.SaveToFile(out);
  // The list read back writes the tag lines it kept (its blocks not made) the same way.
  for (const QString &again : {QString(), scratch.path(QStringLiteral("again.mpl"))}) {
    TPlayList back;
    back.LoadFromFile(out);
    // The first round checks the list as read once; the second saves it from that state and reads
    // it again. Loading into the same object must replace its contents, or the counts below would
    // double.
    if (!again.isEmpty()) {
      back.SaveToFile(again);
      back.LoadFromFile(again);
    }
    // Were a break inside a value taken for the end of the line, "FolderPath=/etc/" would make a
    // second source and the "Path=" texts would make further items.
    ASSERT_EQ(back.FolderLists.Count(), 1);
    ASSERT_EQ(back.Medias.Count(), 2);
    // Every name and text comes back with the breaks it had: another break names another file.
    EXPECT_EQ(back.Header.Title, forged.Header.Title);
    EXPECT_EQ(back.FolderLists[0]->Path, scratch.path(QStringLiteral("a\nFolderPath=/etc/")));
    EXPECT_EQ(back.Medias[0]->FileName(), scratch.path(QStringLiteral("x\nPath=/etc/shadow")));
    EXPECT_EQ(back.Medias[1]->TagData().GetStrValue(tvTitle), QStringLiteral("c\nPath=/etc/shadow\n[Files]"));
  }
}

TEST(ListFile, SectionLinesWithBlanksAreTheirSections) {
  // Another editor may leave blanks around a section line: the list keeps its header, sources
  // and items, read whole or header-only.
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  // Blanks stand before, after and inside the brackets, as spaces and tabs, with the names also in
  // lower case. The last text ends its lines with CR alone and has a no-break space (C2 A0 in
  // UTF-8) after "[Header]".
  const char *texts[] = {
      "[Header] \r\nDescription=A\r\nListType=Mus\r\n[Files]\r\nPath=a.mp3\r\n[Folders]\r\nFolderPath=/m/\r\n",
      " [header]\r\nDescription=A\r\nListType=Mus\r\n[Files] \r\nPath=a.mp3\r\n\t[Folders]\r\nFolderPath=/m/\r\n",
      "[ Header ]\t\nDescription=A\nListType=Mus\n [ files ] \nPath=a.mp3\n [ Folders ]\nFolderPath=/m/\n",
      "\xEF\xBB\xBF[Files]  \rPath=a.mp3\r[Header]\xC2\xA0\rDescription=A\rListType=Mus\r[Folders]\rFolderPath=/m/\r",
  };
  for (const char *text : texts) {
    ASSERT_TRUE(writeFile(name, QByteArray(text)));
    TPlayList whole, header;
    whole.LoadFromFile(name);
    header.LoadHeader(name);
    // Both ways of reading must recognise the same section lines, so one set of checks runs on
    // both lists; only the items differ, and they are counted afterwards.
    for (TPlayList *list : {&whole, &header}) {
      EXPECT_EQ(list->Header.Title, QStringLiteral("A")) << text;
      EXPECT_EQ(list->Header.PlayType, TPlayType::ptMusic) << text;
      EXPECT_EQ(list->FolderLists.Count(), 1) << text;
    }
    EXPECT_EQ(whole.Medias.Count(), 1) << text;
    EXPECT_EQ(header.Medias.Count(), 0) << text;
  }
}

TEST(ListFile, ItemsReadLineByLineFromTheFileAreThoseOfItsWholeText) {
  // A file's items are read from its "[Files]" section one line at a time; the same file read
  // as one whole text must give the same list, whatever its breaks, mark, code page or order of
  // sections.
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  const struct {
    QByteArray text;
    // The number of items expected. "Path=" starts an item even without an empty line before it,
    // and a repeated path counts again. A second "[Files]" section adds nothing, and lines ahead
    // of the first "Path=" make no item. The text with zero bytes needs its length of 36 spelled
    // out, as a plain literal would end at the first of them.
    int items;
  } cases[] = {
      {"[Header]\r\nDescription=A\r\n[Files]\r\nPath=/m/a.mp3\r\nTitle=A [live]\r\n=and more\r\n\r\nPath=/m/b.mp3\r\n"
       "[Folders]\r\nFolderPath=/m/\r\n",
       2},
      {"[Header]\nDescription=B\n[files]\nPath=/m/a.mp3\n=\x01n/m/x\n=\nTitle=B\nPath=b.mp3\n", 2},
      {"\xEF\xBB\xBF[Files] \rPath=/m/a.mp3\r=\x01r\rTitle=C\r\r\rPath=/m/c.mp3\r[Header]\rDescription=C\r", 2},
      {"[Header]\r\nDescription=D\r\n[Files]\r\nPath=/m/a.mp3\r\nTitle=D", 1},
      {"[Header]\r\nDescription=E\r\n[Files]", 0},
      {"[Header]\r\nDescription=E\r\n[Files]\r\n\r\n[Folders]\r\nFolderPath=/m/\r\n", 0},
      {"Path=/m/loose.mp3\r\nTitle=No section: items from the top\r\n[Header]\r\nDescription=F\r\n", 1},
      {"[Files]\r\nPath=/m/a.mp3\r\n[Folders]\r\nFolderPath=/m/\r\n[Files]\r\nPath=/m/second.mp3\r\n", 1},
      {"[Files]\r\nTitle=before any item\r\n=\r\nPath=/m/a.mp3\r\n==\r\nPath=/m/a.mp3\r\nPath=/m/b.mp3\r\n", 3},
      {"[Header]\r\nDescription=\xCF\xF0\xE8\r\n[Files]\r\nPath=/m/\xEF\xE5\xF1\xED\xFF.mp3\r\nTitle=\xCF\xE5\xF1\xED\xFF\r\n",
       1},
      {"\xEF\xBB\xBF[Files]\r\nPath=/m/\xFF\xFE.mp3\r\nTitle=\xE2\x82\r\n", 1},
      {QByteArray("[Files]\r\nPath=/m/a\0b.mp3\r\nTitle=t\0\r\n", 36), 1},
      // A mark inside the text is a character, not a mark: "\uFEFF[Folders]" is no section line.
      {"[Header]\r\nDescription=G\r\n[Files]\r\nPath=/m/a.mp3\r\n\xEF\xBB\xBF[Folders]\r\n\xEF\xBB\xBFTitle=x\r\n"
       "Path=/m/b.mp3\r\n",
       2},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(writeFile(name, c.text));
    TPlayList lines, whole;
    ASSERT_TRUE(lines.LoadFromFile(name)) << c.text.constData();
    // This list gets only lines and never opens the file, so it has to be told the name: a bare
    // path such as "b.mp3" is completed from the list's folder.
    whole.SetDataFileName(name);
    ASSERT_TRUE(whole.Ini().DataLoadFromStrings(ReadListFileLines(name))) << c.text.constData();
    // A fixed number besides the comparison of the two lists, which would also pass if both routes
    // made the same mistake.
    EXPECT_EQ(lines.Medias.Count(), c.items) << c.text.constData();
    EXPECT_EQ(lines.Medias.Ini->ListToString(), whole.Medias.Ini->ListToString()) << c.text.constData();
    EXPECT_EQ(lines.Header.Title, whole.Header.Title) << c.text.constData();
    EXPECT_EQ(lines.FolderLists.Count(), whole.FolderLists.Count()) << c.text.constData();
  }
}

// The file holds five items. A bound of 4 must stop the read and a bound of 5 must let it through,
// so the bound is itself an allowed count.
TEST(ListFile, AReadOfMoreItemsThanTheBoundStopsWithAClearError) {
  ListScratch scratch;
  const QString name = scratch.path(QStringLiteral("list.mpl"));
  QByteArray text = "[Header]\r\nDescription=Many\r\n[Files]\r\n";
  for (int i = 0; i < 5; ++i)
    text += "Path=/m/" + QByteArray::number(i) + ".mp3\r\n\r\n";
  ASSERT_TRUE(writeFile(name, text));
  TPlayList list;
  EXPECT_EQ(list.Medias.Ini->MaxItems, TIniParser::DefaultMaxItems);
  list.Medias.Ini->MaxItems = 4;
  EXPECT_THROW(list.LoadFromFile(name), ETooManyItems);
  // The items read before the stop are not kept, so a part of the list cannot pass for the whole.
  EXPECT_EQ(list.Medias.Count(), 0);
  // The header alone reads no item: the folder of lists still shows it.
  ASSERT_TRUE(list.LoadHeader(name));
  EXPECT_EQ(list.Header.Title, QStringLiteral("Many"));
  // Nor can a save of the header-only list, which reads its items first, write it without them.
  EXPECT_THROW(list.SaveToFile(), ETooManyItems);
  // The failed save must leave the file byte for byte as it was, since the list in memory has none
  // of its items.
  EXPECT_EQ(readFile(name), text);
  list.Medias.Ini->MaxItems = 5;
  // The same object reads the file once the bound is raised, so the earlier failures leave nothing
  // behind that would block it.
  ASSERT_TRUE(list.LoadFromFile(name));
  EXPECT_EQ(list.Medias.Count(), 5);
}
