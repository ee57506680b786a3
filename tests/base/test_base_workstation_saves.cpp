// Two workstations on one base, as two TBaseSessions of the private server: a file
// saved from what one read while the other changed the row or its personal fade, a name typed on
// both at once, and a group saved while the other deleted one of its files. The other side's
// write happens at the moment chosen: before the save, while its question is open, or while this
// side waits for the other's row lock.
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "base/BaseFileGroup.h"
#include "base/BaseUserStore.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <iostream>
#include <thread>
#include <tuple>

using talvenor::test::BaseFileStoreTest;

namespace {

/// A file row with a title, a song, a year and an album.
int titledRow(TBaseSession &connection, int partitionId) {
  TBaseFile f;
  f.Name = QStringLiteral("a.mp3");
  f.Folder = QStringLiteral("/m/");
  f.Partition.DBID = partitionId;
  f.Title = QStringLiteral("T0");
  f.Song = QStringLiteral("S0");
  f.Year = 2000;
  f.Album.Name = QStringLiteral("Album0");
  TBaseFileStore(connection).SaveBaseFile(f);
  return f.DBID.AsInteger();
}

class WorkstationSaves : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    other_.SetDBLogin(session_.DBLogin());
    other_.Connect(name_);
    third_.SetDBLogin(session_.DBLogin());
    third_.Connect(name_);
    watch_.SetDBLogin(session_.DBLogin());
    watch_.Connect(name_);
  }
  void TearDown() override {
    other_.Disconnect();
    third_.Disconnect();
    watch_.Disconnect();
    BaseFileStoreTest::TearDown();
  }

  /// A statement of the other workstation.
  void otherExec(const QString &sql) {
    auto lock = other_.Lock();
    other_.ExecuteRaw(sql.toUtf8());
  }
  QString column(int fileId, const QString &name) {
    return scalar(QStringLiteral("SELECT `%1` FROM `File` WHERE `File_Id` = %2").arg(name).arg(fileId)).toString();
  }
  /// The file as this workstation reads it.
  void read(int fileId, TBaseFile &file) { TBaseFileStore(session_).FillFile(fileId, file); }
  /// The files of a partition as this workstation's list reads them.
  void list(int partitionId, TBaseFileList &files) {
    TBasePartitions partitions;
    auto shown = std::make_unique<TBasePartition>();
    shown->DBID = partitionId;
    partitions.Add(std::move(shown));
    TBaseFileStore(session_).LoadFileList(files, partitions);
  }
  /// A stored file as this workstation read it (Original) and its copy whose title this user
  /// changed to "Mine".
  int readAndRetitle(TBaseFile &Original, TBaseFile &File) {
    const int id = titledRow(session_, partition(QStringLiteral("P1")));
    read(id, Original);
    File.Assign(Original);
    File.Title = QStringLiteral("Mine");
    return id;
  }
  /// Work on a thread of its own, its error kept in Failed.
  static std::thread inBackground(std::function<void()> Work, std::exception_ptr &Failed) {
    return std::thread([Work = std::move(Work), &Failed] {
      try {
        Work();
      } catch (...) {
        Failed = std::current_exception();
      }
    });
  }
  int sessionId(TBaseSession &session) {
    auto lock = session.Lock();
    session.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    return session.Query().Value(0).toInt();
  }
  /// Waits until the session runs a statement matching Pattern (a regular expression), asking through a
  /// session of its own: the waiting one holds its connection. While another session holds the
  /// row that statement needs, it waits there. A generous deadline: a loaded machine. False
  /// also as soon as Ended says the work that would run it has ended.
  bool runs(int session, const QString &Pattern, const std::function<bool()> &Ended = {}) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && !(Ended && Ended())) {
      auto lock = watch_.Lock();
      watch_.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM `information_schema`.`PROCESSLIST` WHERE `ID` = %1 AND "
                                         "`INFO` REGEXP :Pattern")
                              .arg(session),
                          QString(), {QStringLiteral("Pattern"), Pattern});
      if (watch_.Query().Value(0).toInt() > 0)
        return true;
      QThread::msleep(5);
    }
    return false;
  }

  /// The other workstation, a third session that holds row locks, and one that watches them.
  TBaseSession other_, third_, watch_;
};

}  // namespace

TEST_F(WorkstationSaves, AFileSaveWritesOnlyItsChangesAndAsksAboutFieldsBothChanged) {
  const int p1 = partition(QStringLiteral("P1"));
  const int p2 = partition(QStringLiteral("P2"));
  // clang-format off
  struct Case {
    const char *what;
    const char *otherWrites;  // the other workstation's statement, %1 the file
    QString myTitle;
    bool keepMine;
    QStringList asked;        // the columns asked about
    QString title, album, partition, year;  // stored after the save (partition "" is the archive)
  } cases[] = {
      {"a group edit of the album and a move",
       "UPDATE `File` SET `Album_Id` = (SELECT MIN(`Album_Id`) FROM `Album` WHERE `Album_Name` = 'Album1'), "
       "`Partition_Id` = %2 WHERE `File_Id` = %1",
       QStringLiteral("Mine"), true, {}, QStringLiteral("Mine"), QStringLiteral("Album1"), QStringLiteral("P2"),
       QStringLiteral("2001")},
      {"archived meanwhile", "UPDATE `File` SET `Partition_Id` = NULL WHERE `File_Id` = %1", QStringLiteral("Mine"),
       true, {}, QStringLiteral("Mine"), QStringLiteral("Album0"), QString(), QStringLiteral("2001")},
      {"the same title, kept", "UPDATE `File` SET `File_Title` = 'Theirs' WHERE `File_Id` = %1", QStringLiteral("Mine"),
       true, {QStringLiteral("File_Title")}, QStringLiteral("Mine"), QStringLiteral("Album0"), QStringLiteral("P1"),
       QStringLiteral("2001")},
      {"the same title, theirs taken", "UPDATE `File` SET `File_Title` = 'Theirs' WHERE `File_Id` = %1",
       QStringLiteral("Mine"), false, {QStringLiteral("File_Title")}, QStringLiteral("Theirs"), QStringLiteral("Album0"),
       QStringLiteral("P1"), QStringLiteral("2001")},
      {"both wrote the same", "UPDATE `File` SET `File_Title` = 'Mine' WHERE `File_Id` = %1", QStringLiteral("Mine"),
       true, {}, QStringLiteral("Mine"), QStringLiteral("Album0"), QStringLiteral("P1"), QStringLiteral("2001")},
  };
  // clang-format on
  TBaseAlbum album1;
  album1.Name = QStringLiteral("Album1");
  TBaseRecords(session_).SaveBaseData(album1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int id = titledRow(session_, p1);
    TBaseFile original, file;
    read(id, original);
    file.Assign(original);
    file.Title = c.myTitle;
    file.Year = 2001;
    otherExec(QString::fromLatin1(c.otherWrites).arg(id).arg(p2));

    QList<TFileSaveConflict> asked;
    TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
      asked << conflict;
      return c.keepMine;
    });
    QStringList columns;
    for (const TFileSaveConflict &conflict : asked)
      columns << conflict.Column;
    EXPECT_EQ(columns, c.asked);
    if (!asked.isEmpty()) {
      EXPECT_EQ(asked.first().Stored, QStringLiteral("Theirs"));
      EXPECT_EQ(asked.first().Mine, QStringLiteral("Mine"));
      EXPECT_EQ(asked.first().FileName, QStringLiteral("/m/a.mp3"));
    }
    EXPECT_EQ(column(id, QStringLiteral("File_Title")), c.title);
    EXPECT_EQ(column(id, QStringLiteral("File_Year")), c.year);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Album_Name` FROM `File` JOIN `Album` USING (`Album_Id`) WHERE "
                                    "`File_Id` = %1")
                         .arg(id))
                  .toString(),
              c.album);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IFNULL(`Partition_Name`, '') FROM `File` LEFT JOIN `Partition` USING "
                                    "(`Partition_Id`) WHERE `File_Id` = %1")
                         .arg(id))
                  .toString(),
              c.partition);
    // The record is the row as stored now.
    EXPECT_EQ(file.Title.AsString(), c.title);
    EXPECT_EQ(file.Album.Name.AsString(), c.album);
    EXPECT_EQ(file.Partition.DBID.IsNull() ? 0 : file.Partition.DBID.AsInteger(),
              c.partition.isEmpty() ? 0 : (c.partition == QStringLiteral("P1") ? p1 : p2));
  }
}

TEST_F(WorkstationSaves, AnAnswerHoldsOnlyForTheValueItWasGivenFor) {
  TBaseFile original, file;
  const int id = readAndRetitle(original, file);
  otherExec(QStringLiteral("UPDATE `File` SET `File_Title` = 'Theirs' WHERE `File_Id` = %1").arg(id));
  QStringList stored;
  TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
    stored << conflict.Stored;
    // While the first question is open the other workstation writes the title once more.
    if (stored.size() == 1)
      otherExec(QStringLiteral("UPDATE `File` SET `File_Title` = 'Theirs again' WHERE `File_Id` = %1").arg(id));
    return stored.size() == 1;
  });
  EXPECT_EQ(stored, (QStringList{QStringLiteral("Theirs"), QStringLiteral("Theirs again")}));
  EXPECT_EQ(column(id, QStringLiteral("File_Title")), QStringLiteral("Theirs again"));
  EXPECT_EQ(file.Title.AsString(), QStringLiteral("Theirs again"));
}

TEST_F(WorkstationSaves, AFileSaveWaitsForAnotherWorkstationsWriteAndSeesIt) {
  TBaseFile original, file;
  const int id = readAndRetitle(original, file);
  // The other workstation's write is under way: its row lock is held until it commits.
  {
    auto lock = third_.Lock();
    third_.StartTransaction();
    third_.ExecuteRaw(QStringLiteral("UPDATE `File` SET `File_Title` = 'Theirs', `File_Song` = 'Their song' "
                                     "WHERE `File_Id` = %1")
                          .arg(id)
                          .toUtf8());
  }
  const int saver = sessionId(session_);
  QStringList asked;
  std::exception_ptr failed;
  std::thread save = inBackground(
      [&] {
        TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
          asked << conflict.Stored;
          return true;
        });
      },
      failed);
  const bool waited = runs(saver, QStringLiteral("^(SELECT .* FOR UPDATE|UPDATE `File`)"));
  third_.Commit();
  save.join();
  ASSERT_TRUE(waited);
  ASSERT_FALSE(failed);
  EXPECT_EQ(asked, QStringList{QStringLiteral("Theirs")});
  EXPECT_EQ(column(id, QStringLiteral("File_Title")), QStringLiteral("Mine"));
  EXPECT_EQ(column(id, QStringLiteral("File_Song")), QStringLiteral("Their song"));
}

TEST_F(WorkstationSaves, AFileDeletedMeanwhileIsNotSaved) {
  TBaseFile original, file;
  const int id = readAndRetitle(original, file);
  otherExec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(id));
  EXPECT_THROW(TBaseFileStore(session_).SaveBaseFileChanges(original, file, {}), Exception);
  EXPECT_EQ(count(QStringLiteral("File")), 0);
  EXPECT_FALSE(session_.InTransaction());
}

TEST_F(WorkstationSaves, AGroupSaveFailsForAFileDeletedWhileItWaited) {
  const int p1 = partition(QStringLiteral("P1"));
  const int a = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), p1);
  const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), p1);
  TBaseAlbum album;
  album.Name = QStringLiteral("Album1");
  TBaseRecords(session_).SaveBaseData(album);
  TBaseFileList files;
  list(p1, files);
  ASSERT_EQ(files.Count(), 2);
  TBaseFileGroup group;
  for (int i = 0; i < files.Count(); ++i)
    group.AddFile(*files.Items(i));
  // The album is found by name: a read inside the save's transaction, before the update.
  group.CommonFile.Album.Name = QStringLiteral("Album1");
  group.CommonFile.Album.DBID.IsMarked = true;

  // The other workstation holds file b while the save starts, then deletes it.
  {
    auto lock = other_.Lock();
    other_.StartTransaction();
    other_.ExecuteRaw(QStringLiteral("SELECT 1 FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(b).toUtf8());
  }
  const int saver = sessionId(session_);
  std::exception_ptr failed;
  std::thread save = inBackground([&] { TBaseFileStore(session_).SaveBaseGroup(group); }, failed);
  // It waits where it locks the files' rows.
  const bool waited = runs(saver, QStringLiteral("FROM `File` WHERE `File_Id` IN .* FOR UPDATE$"));
  otherExec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(b));
  other_.Commit();
  save.join();
  ASSERT_TRUE(waited);
  EXPECT_TRUE(failed) << "the group save passed a deleted file as saved";
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Album_Id` IS NOT NULL")).toInt(), 0);
  EXPECT_EQ(partitionOf(a), p1);
}

TEST_F(WorkstationSaves, EveryChangedDecisionComparesTextsExactly) {
  // The column's collation takes each pair below for one value; the save must not.
  // clang-format off
  struct Case {
    const char *what;
    QString read;    // the title when this workstation read the row
    QString theirs;  // what the other workstation stored meanwhile (null: nothing)
    QString mine;
    QStringList asked;
    QString stored;  // after the save, answered "keep mine"
  } cases[] = {
      {"a letter case mended", QStringLiteral("the beatles"), {}, QStringLiteral("The Beatles"), {},
       QStringLiteral("The Beatles")},
      {"Ё for Е", QStringLiteral("Елка"), {}, QStringLiteral("Ёлка"), {}, QStringLiteral("Ёлка")},
      {"an accent", QStringLiteral("Cafe"), {}, QStringLiteral("Café"), {}, QStringLiteral("Café")},
      {"the other's case-only edit is asked about", QStringLiteral("Cafe"), QStringLiteral("CAFE"),
       QStringLiteral("Café"), {QStringLiteral("File_Title")}, QStringLiteral("Café")},
      {"the other stored my spelling in another case", QStringLiteral("cafe"), QStringLiteral("CAFÉ"),
       QStringLiteral("Café"), {QStringLiteral("File_Title")}, QStringLiteral("Café")},
      {"both stored exactly the same", QStringLiteral("Cafe"), QStringLiteral("Café"), QStringLiteral("Café"), {},
       QStringLiteral("Café")},
  };
  // clang-format on
  const int p1 = partition(QStringLiteral("P1"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int id = titledRow(session_, p1);
    exec(QStringLiteral("UPDATE `File` SET `File_Title` = %1 WHERE `File_Id` = %2")
             .arg(TDBQuery::SQLLiteral(c.read))
             .arg(id));
    TBaseFile original, file;
    read(id, original);
    file.Assign(original);
    file.Title = c.mine;
    if (!c.theirs.isNull())
      otherExec(QStringLiteral("UPDATE `File` SET `File_Title` = %1 WHERE `File_Id` = %2")
                    .arg(TDBQuery::SQLLiteral(c.theirs))
                    .arg(id));
    QStringList asked;
    TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
      asked << conflict.Column;
      EXPECT_EQ(conflict.Stored, c.theirs);
      return true;
    });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(column(id, QStringLiteral("File_Title")), c.stored);
    EXPECT_EQ(file.Title.AsString(), c.stored);
  }
  // A reference name keeps the base's rule: one name in any case is one row.
  TBaseArtist artist;
  artist.Name = QStringLiteral("The Beatles");
  TBaseRecords(session_).SaveBaseData(artist);
  TBaseFile original, file;
  const int id = readAndRetitle(original, file);
  file.Artist.Clear();
  file.Artist.Name = QStringLiteral("the beatles");
  TBaseFileStore(session_).SaveBaseFileChanges(original, file, {});
  EXPECT_EQ(count(QStringLiteral("Artist")), 1);
  EXPECT_EQ(column(id, QStringLiteral("Artist_Id")).toInt(), artist.DBID.AsInteger());
}

TEST_F(WorkstationSaves, APersonalFadeIsSavedValueByValueAndAReplacedOneIsAskedAbout) {
  const int p1 = partition(QStringLiteral("P1"));
  TBaseFade common;
  common.Name = QStringLiteral("Common");
  TBaseRecords(session_).SaveBaseData(common);
  const int commonId = common.DBID.AsInteger();
  const auto setFadeIn = [](int ms) { return [ms](TBaseFile &f) { f.BaseFade.Fade.Simple.SetValue(wmInLength, ms); }; };
  const auto setFadeOut = [](int ms) {
    return [ms](TBaseFile &f) { f.BaseFade.Fade.Simple.SetValue(wmOutLength, ms); };
  };
  const auto retitle = [](TBaseFile &f) { f.Title = QStringLiteral("Mine"); };
  // The other workstation's statements: %1 the file, %2 its personal fade, %3 the common fade.
  const char *theirFadeIn = "UPDATE `Fade` SET `Fade_InLength` = 5000 WHERE `Fade_Id` = %2";
  const char *theirCommon =
      "UPDATE `File` SET `Fade_Id` = %3 WHERE `File_Id` = %1; DELETE FROM `Fade` WHERE `Fade_Id` = %2";
  // clang-format off
  struct Case {
    const char *what;
    const char *otherWrites;
    std::function<void(TBaseFile &)> edit;
    bool keepMine;
    QStringList asked;
    bool common;          // the file names the common fade afterwards
    int fadeIn, fadeOut;  // the file's personal fade afterwards
  } cases[] = {
      {"their fade-in, my title", theirFadeIn, retitle, true, {}, false, 5000, 2000},
      {"their fade-in, my fade-out", theirFadeIn, setFadeOut(3000), true, {}, false, 5000, 3000},
      {"both the fade-in, mine kept", theirFadeIn, setFadeIn(3000), true, {QStringLiteral("Fade_InLength")}, false,
       3000, 2000},
      {"both the fade-in, theirs taken", theirFadeIn, setFadeIn(3000), false, {QStringLiteral("Fade_InLength")},
       false, 5000, 2000},
      {"a common fade given meanwhile, my title", theirCommon, retitle, true, {}, true, 0, 0},
      {"a common fade given meanwhile, my fade-out kept", theirCommon, setFadeOut(3000), true,
       {QStringLiteral("Fade_Id")}, false, 1000, 3000},
      {"a common fade given meanwhile, theirs taken", theirCommon, setFadeOut(3000), false,
       {QStringLiteral("Fade_Id")}, true, 0, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Fade` WHERE `Fade_Personal` = 1"));
    TBaseFile stored;
    stored.Name = QStringLiteral("a.mp3");
    stored.Folder = QStringLiteral("/m/");
    stored.Partition.DBID = p1;
    stored.Title = QStringLiteral("T0");
    stored.BaseFade.Fade.IsPersonal = true;
    stored.BaseFade.Fade.Simple.SetValue(wmInLength, 1000);
    stored.BaseFade.Fade.Simple.SetValue(wmOutLength, 2000);
    TBaseFileStore(session_).SaveBaseFile(stored);
    const int id = stored.DBID.AsInteger();
    const int own = stored.BaseFade.DBID.AsInteger();
    TBaseFile original, file;
    read(id, original);
    ASSERT_TRUE(original.BaseFade.Fade.IsPersonal);
    file.Assign(original);
    c.edit(file);
    const QString statements = QString::fromLatin1(c.otherWrites)
                                   .replace(QStringLiteral("%1"), QString::number(id))
                                   .replace(QStringLiteral("%2"), QString::number(own))
                                   .replace(QStringLiteral("%3"), QString::number(commonId));
    for (const QString &statement : statements.split(u';'))
      otherExec(statement);

    QStringList asked;
    TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
      asked << conflict.Column;
      return c.keepMine;
    });
    EXPECT_EQ(asked, c.asked);
    TBaseFile titled;  // the title this user's edit leaves
    titled.Title = QStringLiteral("T0");
    c.edit(titled);
    EXPECT_EQ(column(id, QStringLiteral("File_Title")), titled.Title.AsString());
    const int named = column(id, QStringLiteral("Fade_Id")).toInt();
    EXPECT_EQ(named == commonId, c.common);
    // No personal row is left that no file names.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Personal` = 1")).toInt(),
              c.common ? 0 : 1);
    if (!c.common) {
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_InLength` FROM `Fade` WHERE `Fade_Id` = %1").arg(named)).toInt(),
                c.fadeIn);
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_OutLength` FROM `Fade` WHERE `Fade_Id` = %1").arg(named)).toInt(),
                c.fadeOut);
      EXPECT_EQ(file.BaseFade.Fade.Simple.GetValue(wmInLength), c.fadeIn);
    }
    EXPECT_EQ(file.BaseFade.DBID.AsInteger(), named);
  }
}

// Two file windows type one new name at once, in spellings the column holds equal (the same, another
// case, a final space of another width, a space and a character weighted as nothing): one row.
TEST_F(WorkstationSaves, ANewNameTypedOnTwoWorkstationsAtOnceMakesOneRow) {
  const int p1 = partition(QStringLiteral("P1"));
  const std::pair<QString, QString> spellings[] = {
      {QStringLiteral("Brand New"), QStringLiteral("Brand New")},
      {QStringLiteral("ABBA"), QStringLiteral("abba\u00a0")},
      {QStringLiteral("Bee Gees"), QStringLiteral("BEE GEES\u3000")},
      {QStringLiteral("Zo\u00eb"), QStringLiteral("ZOE\u0308 \u2060")},
  };
  int made = 0;
  for (const auto &[mine, theirs] : spellings) {
    SCOPED_TRACE(theirs.toStdString());
    const int a = fileRow(QStringLiteral("a%1.mp3").arg(made), QStringLiteral("/m/"), p1);
    const int b = fileRow(QStringLiteral("b%1.mp3").arg(made), QStringLiteral("/m/"), p1);
    TBaseFile readA, fileA, readB, fileB;
    TBaseFileStore(session_).FillFile(a, readA);
    TBaseFileStore(other_).FillFile(b, readB);
    for (auto [read, file, name] : {std::tuple{&readA, &fileA, mine}, std::tuple{&readB, &fileB, theirs}}) {
      file->Assign(*read);
      file->Artist.Clear();
      file->Artist.Name = name;
    }
    // This workstation's save has made the name and waits for its file row, which a third
    // session holds; then the other workstation saves its file with the same name typed.
    {
      auto lock = third_.Lock();
      third_.StartTransaction();
      third_.ExecuteRaw(QStringLiteral("SELECT 1 FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(a).toUtf8());
    }
    const int saverA = sessionId(session_), saverB = sessionId(other_);
    std::exception_ptr failedA, failedB;
    std::atomic<bool> endedB{false};
    std::thread saveA = inBackground([&] { TBaseFileStore(session_).SaveBaseFileChanges(readA, fileA, {}); }, failedA);
    const bool waitedA = runs(saverA, QStringLiteral("^SELECT .* FOR UPDATE"));
    std::thread saveB = inBackground(
        [&] {
          TBaseFileStore(other_).SaveBaseFileChanges(readB, fileB, {});
          endedB = true;
        },
        failedB);
    // It waits for the first save to end, or (the fault) does not wait at all.
    runs(saverB, QStringLiteral("GET_LOCK"), [&] { return endedB.load(); });
    third_.Commit();
    saveA.join();
    saveB.join();
    ASSERT_TRUE(waitedA);
    ASSERT_FALSE(failedA);
    ASSERT_FALSE(failedB);
    ++made;
    EXPECT_EQ(count(QStringLiteral("Artist")), made);
    EXPECT_EQ(column(a, QStringLiteral("Artist_Id")), column(b, QStringLiteral("Artist_Id")));
  }
}

TEST_F(WorkstationSaves, AReferenceChosenAndDeletedMeanwhileIsFoundByItsNameOrRefusedInTheUsersLanguage) {
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  const int p1 = partition(QStringLiteral("P1"));
  struct Case {
    const char *what;
    const char *locale;
    QString column;  // the file's column of the reference chosen: Style_Id or Fade_Id
    bool group;      // chosen in a group window, else in a single file's
    bool madeAgain;  // the other workstation stored the name again after the delete
  } cases[] = {
      {"a style, one file", "ENG", QStringLiteral("Style_Id"), false, false},
      {"a fade preset, one file", "RUS", QStringLiteral("Fade_Id"), false, false},
      {"a style, a group", "RUS", QStringLiteral("Style_Id"), true, false},
      {"a fade preset, a group", "ENG", QStringLiteral("Fade_Id"), true, false},
      {"a style made again, one file", "ENG", QStringLiteral("Style_Id"), false, true},
      {"a fade preset made again, a group", "RUS", QStringLiteral("Fade_Id"), true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    exec(QStringLiteral("DELETE FROM `File`"));
    const bool fade = c.column == QLatin1String("Fade_Id");
    const QString table = fade ? QStringLiteral("Fade") : QStringLiteral("Style");
    const QString name = fade ? QStringLiteral("Джингл") : QStringLiteral("Rock");
    exec(QStringLiteral("INSERT INTO `%1` (`%1_Name`) VALUES ('%2')").arg(table, name));
    const int chosen = scalar(QStringLiteral("SELECT MAX(`%1_Id`) FROM `%1`").arg(table)).toInt();
    const auto choose = [&](TBaseFile &f) {
      TBaseData &reference = fade ? static_cast<TBaseData &>(f.BaseFade) : static_cast<TBaseData &>(f.Style);
      reference.DBID = chosen;  // a group's mark stays
      reference.Name = name;
      f.Title = QStringLiteral("Mine");
    };
    const int a = titledRow(session_, p1);
    const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), p1);
    TBaseFile original, file;
    read(a, original);
    file.Assign(original);
    TBaseFileList files;
    TBaseFileGroup group;
    if (c.group) {
      list(p1, files);
      for (int i = 0; i < files.Count(); ++i)
        group.AddFile(*files.Items(i));
      group.CommonFile.Title.IsMarked = true;
      (fade ? group.CommonFile.BaseFade.DBID : group.CommonFile.Style.DBID).IsMarked = true;
      choose(group.CommonFile);
    } else {
      choose(file);
    }
    // The window's list still shows the row; the other workstation deletes it.
    otherExec(QStringLiteral("DELETE FROM `%1` WHERE `%1_Id` = %2").arg(table).arg(chosen));
    if (c.madeAgain)
      otherExec(QStringLiteral("INSERT INTO `%1` (`%1_Name`) VALUES ('%2')").arg(table, name));
    const QVariant remade =
        scalar(QStringLiteral("SELECT MAX(`%1_Id`) FROM `%1` WHERE `%1_Name` = '%2'").arg(table, name));

    QString refusal;
    try {
      if (c.group)
        TBaseFileStore(session_).SaveBaseGroup(group);
      else
        TBaseFileStore(session_).SaveBaseFileChanges(original, file, {});
    } catch (const EBaseReferenceGone &e) {
      refusal = e.message();
    } catch (const std::exception &e) {
      refusal = QStringLiteral("<not refused by name> ") + QString::fromUtf8(e.what());
    }
    EXPECT_FALSE(session_.InTransaction());
    if (c.madeAgain) {
      EXPECT_EQ(refusal, QString());
      EXPECT_EQ(column(a, QStringLiteral("File_Title")), QStringLiteral("Mine"));
      EXPECT_EQ(column(a, c.column), remade.toString());
      if (c.group)
        EXPECT_EQ(column(b, c.column), remade.toString());
      continue;
    }
    EXPECT_EQ(refusal, LangFormat(QStringLiteral("Error.Reference.Gone"),
                                  LangText(QStringLiteral("SaveConflict.Field.") + c.column), name));
    EXPECT_TRUE(refusal.contains(name)) << refusal.toStdString();
    // Nothing was written, and the edits are still there to be saved once another is chosen.
    for (int id : {a, b})
      EXPECT_NE(column(id, QStringLiteral("File_Title")), QStringLiteral("Mine"));
    const TBaseFile &edits = c.group ? group.CommonFile : file;
    EXPECT_EQ(edits.Title.AsString(), QStringLiteral("Mine"));
    EXPECT_EQ((fade ? edits.BaseFade.Name : edits.Style.Name).AsString(), name);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(WorkstationSaves, AWaveformIsWrittenOnlyWhenThisUserChangedItAndEverySaveLocksItsRow) {
  const int p1 = partition(QStringLiteral("P1"));
  // %1 the file. The waveforms are texts only the save compares.
  const char *theirWave = "UPDATE `File` SET `Wave_Form` = 'theirs' WHERE `File_Id` = %1";
  const char *deleted = "DELETE FROM `File` WHERE `File_Id` = %1";
  // clang-format off
  struct Case {
    const char *what;
    const char *stored;  // the waveform when this workstation read the row (null: none)
    bool loaded;         // the window loaded the stored waveform
    const char *mine;    // the waveform after the edit ("=": as read; null: cleared)
    bool retitled;       // the title changed too
    const char *otherWrites;
    bool keepMine;
    QStringList asked;
    const char *after;  // the stored waveform after the save; "gone": the save refused, the row deleted
  } cases[] = {
      {"only loaded, their new waveform stays", "read", true, "=", true, theirWave, true, {}, "theirs"},
      {"only loaded, nothing else changed", "read", true, "=", true, nullptr, true, {}, "read"},
      {"read again after loading, both changed, mine kept", "read", true, "new", false, theirWave, true,
       {QStringLiteral("Wave_Form")}, "new"},
      {"read again after loading, both changed, theirs taken", "read", true, "new", false, theirWave, false,
       {QStringLiteral("Wave_Form")}, "theirs"},
      {"read again after loading, nobody else", "read", true, "new", false, nullptr, true, {}, "new"},
      {"read again without loading replaces any", "read", false, "new", false, theirWave, true, {}, "new"},
      {"none when read, both stored one", nullptr, false, "new", false, theirWave, false,
       {QStringLiteral("Wave_Form")}, "theirs"},
      {"cleared without loading, deleted meanwhile", "read", false, nullptr, false, deleted, true, {}, "gone"},
      {"read again without loading, deleted meanwhile", "read", false, "new", false, deleted, true, {}, "gone"},
      {"read again after loading, deleted meanwhile", "read", true, "new", false, deleted, true, {}, "gone"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int id = titledRow(session_, p1);
    if (c.stored)
      exec(QStringLiteral("UPDATE `File` SET `Wave_Form` = '%1' WHERE `File_Id` = %2")
               .arg(QLatin1String(c.stored))
               .arg(id));
    TBaseFile original, file;
    read(id, original);
    file.Assign(original);
    if (c.loaded) {
      TBaseFileStore(session_).LoadWaveForm(file);
      ASSERT_EQ(file.WaveForm.AsString(), QLatin1String(c.stored));
    }
    if (!c.mine)
      file.WaveForm = TString();
    else if (QLatin1String(c.mine) != QLatin1String("="))
      file.WaveForm = QString::fromLatin1(c.mine);
    if (c.retitled)
      file.Title = QStringLiteral("Mine");
    if (c.otherWrites)
      otherExec(QString::fromLatin1(c.otherWrites).arg(id));

    QStringList asked;
    bool refused = false;
    try {
      TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
        asked << conflict.Column;
        EXPECT_FALSE(conflict.Stored.contains(QStringLiteral("theirs"))) << "a waveform's text is no question";
        return c.keepMine;
      });
    } catch (const Exception &) {
      refused = true;
    }
    EXPECT_FALSE(session_.InTransaction());
    EXPECT_EQ(asked, c.asked);
    if (QLatin1String(c.after) == QLatin1String("gone")) {
      EXPECT_TRUE(refused) << "a save of a deleted file was reported done";
      EXPECT_EQ(count(QStringLiteral("File")), 0);
      continue;
    }
    EXPECT_FALSE(refused);
    EXPECT_EQ(column(id, QStringLiteral("Wave_Form")), QLatin1String(c.after));
    if (c.retitled)
      EXPECT_EQ(column(id, QStringLiteral("File_Title")), QStringLiteral("Mine"));
  }
}

TEST_F(WorkstationSaves, APersonalFadeGivenMeanwhileGoesWithTheFileThatStopsNamingIt) {
  const int p1 = partition(QStringLiteral("P1"));
  TBaseFade common, other;
  common.Name = QStringLiteral("Common");
  TBaseRecords(session_).SaveBaseData(common);
  other.Name = QStringLiteral("Other");
  TBaseRecords(session_).SaveBaseData(other);
  enum class Act { keepMine, takeTheirs, deleteFile, groupCommonFade, groupTitle };
  struct Case {
    const char *what;
    Act act;
    int personalRows;  // personal fade rows afterwards
  } cases[] = {
      {"another common fade chosen, mine kept", Act::keepMine, 0},
      {"another common fade chosen, theirs taken", Act::takeTheirs, 1},
      {"the file deleted", Act::deleteFile, 0},
      {"a group given a common fade", Act::groupCommonFade, 0},
      {"a group edit without the fade", Act::groupTitle, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Fade` WHERE `Fade_Personal` = 1"));
    // Both files name the common fade when this workstation reads them.
    const int a = titledRow(session_, p1);
    const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), p1);
    exec(QStringLiteral("UPDATE `File` SET `Fade_Id` = %1").arg(common.DBID.AsInteger()));
    TBaseFile original, file;
    read(a, original);
    ASSERT_FALSE(original.BaseFade.Fade.IsPersonal);
    file.Assign(original);
    TBaseFileList files;
    list(p1, files);
    // Then the other workstation gives file a a personal fade.
    otherExec(
        QStringLiteral("INSERT INTO `Fade` (`Fade_Name`, `Fade_Personal`, `Fade_InLength`) VALUES ('Theirs', 1, 700)"));
    otherExec(
        QStringLiteral("UPDATE `File` SET `Fade_Id` = (SELECT MAX(`Fade_Id`) FROM `Fade` WHERE `Fade_Personal` = 1) "
                       "WHERE `File_Id` = %1")
            .arg(a));

    QStringList asked;
    switch (c.act) {
    case Act::keepMine:
    case Act::takeTheirs:
      file.BaseFade.DBID = other.DBID.AsInteger();
      file.BaseFade.Name = other.Name;
      TBaseFileStore(session_).SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
        asked << conflict.Column;
        return c.act == Act::keepMine;
      });
      EXPECT_EQ(asked, QStringList{QStringLiteral("Fade_Id")});
      break;
    case Act::deleteFile: EXPECT_TRUE(TBaseFileStore(session_).DeleteFile(file, TFileRemoval::Delete)); break;
    case Act::groupCommonFade:
    case Act::groupTitle: {
      TBaseFileGroup group;
      for (int i = 0; i < files.Count(); ++i)
        group.AddFile(*files.Items(i));
      if (c.act == Act::groupCommonFade) {
        group.CommonFile.BaseFade.DBID = other.DBID.AsInteger();
        group.CommonFile.BaseFade.Name = other.Name;
        group.CommonFile.BaseFade.DBID.IsMarked = true;
      } else {
        group.CommonFile.Title = QStringLiteral("Group");
        group.CommonFile.Title.IsMarked = true;
      }
      TBaseFileStore(session_).SaveBaseGroup(group);
      break;
    }
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Personal` = 1")).toInt(), c.personalRows);
    // No personal row is left that no file names; the common ones all stay.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Personal` = 1 AND `Fade_Id` NOT IN "
                                    "(SELECT `Fade_Id` FROM `File` WHERE `Fade_Id` IS NOT NULL)"))
                  .toInt(),
              0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Id` IN (%1, %2)")
                         .arg(common.DBID.AsInteger())
                         .arg(other.DBID.AsInteger()))
                  .toInt(),
              2);
    EXPECT_EQ(partitionOf(b), p1);
  }
}

// What a window's save of a file sends: a title alone stores no name and takes no names' lock;
// a name typed is looked up once, under the lock of that name alone, and the row the save has
// just made is not locked again. No save of a logged-in user reads the server's catalogue.
TEST_F(WorkstationSaves, AFileSaveLocksOnlyTheNamesItStoresAndLooksEachUpOnce) {
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  struct Case {
    const char *what;
    std::function<void(TBaseFile &)> edit;
    int nameLocks;   // statements that take named locks
    int lookups;     // statements that look an artist up by name
    bool newArtist;  // the save makes the artist's row
  };
  const Case cases[] = {
      {"a title alone", [](TBaseFile &f) { f.Title = QStringLiteral("Retitled"); }, 0, 0, false},
      {"a new artist typed",
       [](TBaseFile &f) {
         f.Artist.Clear();
         f.Artist.Name = QStringLiteral("Typed Anew");
       },
       1, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int id = titledRow(session_, partition(QStringLiteral("P ") + QLatin1String(c.what)));
    TBaseFile original, file;
    read(id, original);
    file.Assign(original);
    c.edit(file);
    const QList<QByteArray> sent = talvenor::test::statementsOf(
        session_, [&] { TBaseFileStore(session_).SaveBaseFileChanges(original, file, {}); });
    const std::string all = sent.join('\n').toStdString();
    std::cout << "[ statements ] a file save of " << c.what << ": " << sent.size() << std::endl;
    using talvenor::test::matching;
    EXPECT_EQ(matching(sent, QStringLiteral("GET_LOCK")), c.nameLocks) << all;
    EXPECT_EQ(matching(sent, QStringLiteral("FROM `Artist`( FORCE INDEX \\(`ArtistName`\\))? WHERE `Artist_Name`")),
              c.lookups)
        << all;
    EXPECT_EQ(matching(sent, QStringLiteral("FROM `Artist` WHERE `Artist_Id`.*(LOCK IN SHARE MODE|FOR UPDATE)")), 0)
        << all;
    EXPECT_EQ(matching(sent, QStringLiteral("information_schema")), 0) << all;
    EXPECT_EQ(column(id, QStringLiteral("File_Title")), file.Title.AsString());
    if (c.newArtist)
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = 'Typed Anew'")).toInt(), 1);
  }
}
