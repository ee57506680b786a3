// Media items: the text form (every key, read and written back), paths kept in lists, derived
// titles, artist and song, report values.
#include "media/Class_Media.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/TimeUtil.h"
#include "media/MediaPaths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList written(TMedia &m) {
  QStringList SL;
  m.Write(SL, false);
  return SL;
}

// The lines of a text up to (and including) the first line starting with `last`.
QStringList upTo(const QStringList &lines, const QString &last) {
  QStringList out;
  for (const QString &l : lines) {
    out << l;
    if (l.startsWith(last))
      break;
  }
  return out;
}

}  // namespace

TEST(MediaItem, GoldenTextReadsAndWritesBackInKeyOrder) {
  const QStringList text = {
      QStringLiteral("[Files]"),
      QStringLiteral("Path=music/a.mp3"),
      QStringLiteral("TxtFile=texts/a.txt"),
      QStringLiteral("Reserve=True"),
      QStringLiteral("Selected=True"),
      QStringLiteral("Title=Song A"),
      QStringLiteral("Time=00:03:35.250"),
      QStringLiteral("UseTime=True"),
      QStringLiteral("CDLabel=CD 1"),
      QStringLiteral("Origin=jingle"),
      QStringLiteral("Mode=NoSuchMark"),
      QStringLiteral("BaseID=12"),
      QStringLiteral("Artist=Band"),
      QStringLiteral("Style=Rock"),
      QStringLiteral("AdvertiserID=ADV"),
      QStringLiteral("StartTime=01.02.2024 10:00:00"),
      QStringLiteral("StopTime=01.02.2024 10:03:35"),
      QStringLiteral("PlayListType=mus"),
      QStringLiteral("PlayListName=Morning"),
      QStringLiteral("PlayListFile=/srv/lists/morning.mpl"),
      QStringLiteral("FocusedNot=ignored"),
  };
  TMediaList list;
  list.DataFile.SetFileName(QStringLiteral("/srv/lists/day.lst"));
  ASSERT_TRUE(list.LoadFromStrings(text));
  ASSERT_EQ(list.Count(), 1);
  TMedia &m = *list[0];
  EXPECT_EQ(m.FileName(), "/srv/lists/music/a.mp3");
  EXPECT_EQ(m.TextFileName(), "/srv/lists/texts/a.txt");
  EXPECT_TRUE(m.Flag.IsReserve);
  EXPECT_TRUE(m.Selected);
  EXPECT_EQ(m.DurationMs(), 215250);
  EXPECT_TRUE(m.FixedDuration);
  EXPECT_EQ(m.Origin, foJingle);
  EXPECT_EQ(m.Mark, fmNone);
  EXPECT_EQ(m.BaseID, 12);
  EXPECT_EQ(m.Info().Genre, "Rock");
  EXPECT_EQ(m.PlayType, TPlayType::ptMusic);
  EXPECT_EQ(m.LogStartTime, m.FileStartTime);
  EXPECT_EQ(m.LogStopTime, m.FileStopTime);

  // Written back: the same keys in the writer's order; "Mode" of an unknown mark is gone.
  QStringList expected = text.mid(1);
  expected.removeAll(QStringLiteral("Mode=NoSuchMark"));
  expected.removeAll(QStringLiteral("FocusedNot=ignored"));
  expected.replaceInStrings(QStringLiteral("Origin=jingle"), QStringLiteral("Origin=Jingle"));
  expected.replaceInStrings(QStringLiteral("PlayListType=mus"), QStringLiteral("PlayListType=Mus"));
  const QStringList out = written(m);
  EXPECT_EQ(upTo(out, QStringLiteral("PlayListFile=")), expected);

  // And the whole text (fade, tag and info keys included) reads back to itself.
  TMediaList again;
  again.DataFile.SetFileName(QStringLiteral("/srv/lists/day.lst"));
  again.LoadFromStrings(QStringList{QStringLiteral("[Files]")} + out);
  EXPECT_EQ(written(*again[0]), out);

  // A new item starts as a cleared one (the list's file name is the one key Clear leaves).
  m.Clear();
  TMedia fresh;
  fresh.ListFileName = m.ListFileName;
  fresh.DataFile = m.DataFile;
  EXPECT_EQ(written(m), written(fresh));
  EXPECT_EQ(m.MarkIndex, fresh.MarkIndex);
  EXPECT_EQ(m.SpotsCount, fresh.SpotsCount);
  EXPECT_EQ(m.PlayType, fresh.PlayType);
  EXPECT_TRUE(m.ListHeader() == fresh.ListHeader());
}

TEST(MediaItem, ItemsAndFadesWriteTheirOwnSectionsWhateverTheListsKeys) {
  // A list with keys of its own makes the item; the item reads without making a parser, which
  // then still takes the item's own section and keys.
  TMediaList list;
  list.Ini->Setup(QStringLiteral("Other"), QStringList{QStringLiteral("Other")});
  const auto m = list.NewTypedItem();
  EXPECT_TRUE(m->Read(QStringLiteral("path"), QStringLiteral("/srv/a.mp3")));
  EXPECT_TRUE(m->Read(QStringLiteral("FadeID"), QStringLiteral("Soft")));
  QStringList item, fade;
  m->Write(item, true);
  m->EditFade().Write(fade, true);
  EXPECT_EQ(item.mid(0, 2), (QStringList{"[Files]", "Path=/srv/a.mp3"}));
  EXPECT_EQ(fade.mid(0, 2), (QStringList{"[Fades]", "FadeID=Soft"}));
  EXPECT_EQ(m->EditFade().Ini().ItemIDs, (QStringList{"FadeID", "FilePropType"}));
}

TEST(MediaItem, SelectedTwiceReadsAsTheBaseSelectionOnly) {
  TMedia m;
  m.SetFileName(QStringLiteral("/m/a.mp3"));
  m.Selected = true;
  m.Flag.IsSelected = true;
  const QStringList out = written(m);
  EXPECT_EQ(out.count(QStringLiteral("Selected=True")), 2);
  TMedia back;
  back.LoadFromStrings(QStringList{QStringLiteral("[Files]")} + out);
  EXPECT_TRUE(back.Selected);
  EXPECT_FALSE(back.Flag.IsSelected);
}

TEST(MediaItem, DeadItemWritesTheTranslatedErrorAndMarksReadBackByText) {
  TMedia m;
  m.SetFileName(QStringLiteral("/nowhere/x.mp3"));
  m.LoadMediaInfo(TMediaReadMode(), false, true, false);
  EXPECT_TRUE(m.Flag.IsDead);
  EXPECT_TRUE(written(m).contains(QStringLiteral("Error=") + LangText(QStringLiteral("Error.FileNotFound"))));

  for (int mark = fmNone; mark <= fmLock; ++mark)
    EXPECT_EQ(MediaMarkFromString(MediaMarkToString(TMediaMark(mark))), mark);
  EXPECT_EQ(MediaMarkFromString(QStringLiteral("break")), fmStopBreak);
  EXPECT_THROW(MediaMarkToString(TMediaMark(7)), Exception);
  EXPECT_THROW(MediaOriginToString(TMediaOrigin(9)), Exception);
}

TEST(MediaPaths, ReadAndWrittenPaths) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("win")));
  const struct {
    QString listFolder, name, full;
  } reads[] = {
      {"/srv/lists/", "a.mp3", "/srv/lists/a.mp3"},
      {"/srv/lists/", "../music/a.mp3", "/srv/music/a.mp3"},
      {"/srv/lists/", "/abs/a.mp3", "/abs/a.mp3"},
      {"/srv/lists/", "http://radio.example/s?a=1", "http://radio.example/s?a=1"},
      {"/srv/lists/", "file:///srv/with%20space.mp3", "/srv/with space.mp3"},
      {"", "a.mp3", "a.mp3"},  // no folder known: kept as written
      {"/srv/lists/", "sub\\a.mp3", "/srv/lists/sub/a.mp3"},
      {folder, "", ""},
      // A NUL, raw or decoded, and a decoded control character name nothing.
      {"/srv/lists/", "file:///srv/a%00/etc/passwd", ""},
      {"/srv/lists/", "file:///srv/tab%09.mp3", ""},
      {"/srv/lists/", QString::fromLatin1("a\0b.mp3", 7), ""},
      {"/srv/lists/", "file:///srv/%D0%AF.mp3", QStringLiteral("/srv/Я.mp3")},
  };
  for (const auto &c : reads)
    EXPECT_EQ(MediaPathFromList(c.listFolder, c.name), c.full) << c.name.toStdString();

  // A name with "\" that exists as it is stays one name.
  const QString odd = folder + QStringLiteral("win\\odd.mp3");
  ASSERT_TRUE(QFile(odd).open(QIODevice::WriteOnly));
  EXPECT_EQ(MediaPathFromList(folder, QStringLiteral("win\\odd.mp3")), odd);

  const struct {
    QString listFolder, path, stored;
  } writes[] = {
      {"/srv/lists/", "/srv/lists/sub/a.mp3", "sub/a.mp3"},   // below
      {"/srv/lists/", "/srv/music/a.mp3", "../music/a.mp3"},  // beside
      {"/srv/lists/", "/home/a.mp3", "/home/a.mp3"},          // only "/" shared: another drive
      {"/srv/lists/", "http://radio.example/s", "http://radio.example/s"},
      {"", "/srv/a.mp3", "/srv/a.mp3"},
      {"/srv/lists/", "relative.mp3", "relative.mp3"},
      // Steps that share only a start, deeper and shallower folders, folders and "//" names.
      {"/srv/lists/", "/srv/listsX/a.mp3", "../listsX/a.mp3"},
      {"/srv/lists/day/", "/srv/list/a.mp3", "../../list/a.mp3"},
      {"/srv/lists/day/", "/srv/lists/", "../"},
      {"/srv/lists/day/", "/srv/lists", ".."},
      {"/srv/lists/", "/srv/music/rock/", "../music/rock/"},
      {"/srv/lists/", "/srv//music/a.mp3", "../music/a.mp3"},
      // Names whose relative form would read back as something else.
      {"/srv/lists/", "/srv/lists", ""},  // the list's own folder: a folder source's empty name
      {"/srv/lists/", "/srv/lists/file:/m/a.mp3", "./file:/m/a.mp3"},
      {"/srv/lists/", "/srv/lists/FILE:a.mp3", "./FILE:a.mp3"},
      {"/srv/lists/", "/srv/lists/win\\name.mp3", "./win\\name.mp3"},  // not a Windows step
      {"/srv/lists/", "/srv/lists/sub/win\\name.mp3", "sub/win\\name.mp3"},
      {"/srv/lists/", "/srv/lists/http:'/radio.example/s", "http:'/radio.example/s"},
      // First steps that only start alike, and a list at the root, are other drives.
      {"/srv/lists/", "/srvx/a.mp3", "/srvx/a.mp3"},
      {"/srvx/lists/", "/srv/a.mp3", "/srv/a.mp3"},
      {"/", "/srv/a.mp3", "/srv/a.mp3"},
  };
  for (const auto &c : writes) {
    EXPECT_EQ(MediaPathToList(c.listFolder, c.path), c.stored) << c.path.toStdString();
    if (!c.stored.isEmpty() && !c.listFolder.isEmpty() && c.path.startsWith(QLatin1Char('/')) &&
        !c.path.contains(QLatin1String("//")))
      EXPECT_EQ(MediaPathFromList(c.listFolder, c.stored), QDir::cleanPath(c.path) + (c.path.endsWith('/') ? "/" : ""))
          << c.path.toStdString();
  }
}

TEST(MediaItem, RelativePathWithoutFolderStaysAndIsDead) {
  // Clipboard text has no folder: the name is not resolved against the program's current folder.
  TMediaList list;
  list.LoadFromStrings({QStringLiteral("[Files]"), QStringLiteral("Path=CMakeCache.txt")});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->FileName(), "CMakeCache.txt");
  EXPECT_FALSE(list[0]->MediaExists());
}

TEST(MediaItem, WrittenPathsRelativeToTheDataFileUnlessWhole) {
  TMedia m;
  m.DataFile.SetFileName(QStringLiteral("/srv/lists/day.lst"));
  m.SetFileName(QStringLiteral("/srv/lists/music/a.mp3"));
  EXPECT_EQ(written(m).first(), "Path=music/a.mp3");
  m.SetWriteFullPath(true);
  EXPECT_EQ(written(m).first(), "Path=/srv/lists/music/a.mp3");
  // The list's own folder has only an empty relative name, which would read back as no file.
  m.SetWriteFullPath(false);
  m.SetFileName(QStringLiteral("/srv/lists"));
  m.SetTextFileName(QStringLiteral("/srv/lists"));
  EXPECT_EQ(written(m).mid(0, 2), (QStringList{"Path=/srv/lists", "TxtFile=/srv/lists"}));
}

TEST(MediaItem, TitlesArtistsAndSongs) {
  const struct {
    QString title, artist, song;
  } splits[] = {
      {"A - B", "A", "B"}, {"A-B", "A", "B"}, {"No hyphen", "", "No hyphen"}, {"Jean-Luc - Song", "Jean-Luc", "Song"},
      {"", "", ""},
  };
  for (const auto &c : splits) {
    QString artist = "x", song = "y";
    TMedia::SplitArtistSong(c.title, artist, song);
    EXPECT_EQ(artist, c.artist) << c.title.toStdString();
    EXPECT_EQ(song, c.song) << c.title.toStdString();
  }

  TMedia m;
  m.SetFileName(QStringLiteral("/m/A - B.mp3"));
  EXPECT_EQ(m.Title(), "A - B");
  EXPECT_EQ(m.GetArtist(), "A");
  EXPECT_EQ(m.GetSong(), "B");
  // The derived title follows what it is made of.
  m.EditInfo().Artist = QStringLiteral("Band");
  m.EditInfo().Song = QStringLiteral("Tune");
  EXPECT_EQ(m.Title(), "Band - Tune");
  m.EditInfo().Clear();
  m.SetFileName(QStringLiteral("/m/Other.mp3"));
  EXPECT_EQ(m.Title(), "Other");
  m.Clear();
  EXPECT_EQ(m.Title(), "");
  m.SetTextFileName(QStringLiteral("/t/Speech.txt"));
  EXPECT_EQ(m.Title(), "Speech");
  m.SetTitle(QStringLiteral("Set"));
  m.UpdateTitle(true);
  EXPECT_EQ(m.Title(), "Set");
}

TEST(MediaItem, ReportValuesAndDurations) {
  TMedia m;
  m.SetFileName(QStringLiteral("/m/folder/Song.mp3"));
  m.Read(QStringLiteral("StartTime"), QStringLiteral("01.02.2024 10:00:00"));
  EXPECT_NEAR(m.ReportValueOf(QStringLiteral("FileStartTime")).toDouble(), 10.0 / 24, 1e-8);
  EXPECT_DOUBLE_EQ(m.ReportValueOf(QStringLiteral("FileStartDate")).toDouble(),
                   double(QDate(1899, 12, 30).daysTo(QDate(2024, 2, 1))));
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("FileFolder")).toString(), "/m/folder/");
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("FileNameNoExt")).toString(), "Song");
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("Item.Title"), QStringLiteral("Item")).toString(), "Song");
  EXPECT_FALSE(m.ReportValueOf(QStringLiteral("Other.Title"), QStringLiteral("Item")).isValid());

  m.SetDuration(90.0 / 86400);
  m.SpotsCount = 3;
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("DurationMixTotalStr")).toString(),
            TimeUtil.ToStrShowHMS(0, 3 * m.GetMixDuration()));
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("DurationSec")).toInt(), 90);
  EXPECT_EQ(m.ReportValueOf(QStringLiteral("DurationLogStr")).toString(), "");

  // A delta below a millisecond is none.
  TMedia half;
  half.SetDurationMs(1000);
  const double delta = half.GetMixDuration() - half.Duration();
  if (std::abs(delta) * MSecsPerDay < 1)
    EXPECT_EQ(half.GetDurationDelta(), 0);

  // A fixed duration is never read again.
  TMedia fixed;
  fixed.SetFileName(QStringLiteral("/nowhere/x.mp3"));
  fixed.SetDurationMs(5000);
  fixed.FixedDuration = true;
  fixed.UpdateDuration(true);
  EXPECT_EQ(fixed.DurationMs(), 5000);

  QStringList fields;
  TMedia::ReportFields(fields, QStringLiteral("Media"));
  EXPECT_TRUE(fields.contains(QStringLiteral("Media.DurationMixTotalStr")));
  EXPECT_TRUE(fields.contains(QStringLiteral("Info.Style")));
}

TEST(MediaItem, AssignCopiesAndMovesTextFiles) {
  TMedia source;
  source.SetFileName(QStringLiteral("/t/read.txt"));
  source.SetDurationMs(4000);
  source.EditInfo().Artist = QStringLiteral("A");
  source.EditCardInfo().GroupID = QStringLiteral("G");
  TMedia copy;
  copy.Assign(source);
  EXPECT_EQ(copy.FileName(), "");
  EXPECT_EQ(copy.TextFileName(), "/t/read.txt");
  EXPECT_EQ(copy.DurationMs(), 4000);
  EXPECT_EQ(copy.Title(), "A");
  EXPECT_EQ(copy.CardInfo().GroupID, "G");
}
