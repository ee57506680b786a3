// Two workstations on one base, as two sessions of the connection on the private server: a file
// saved from what one read while the other changed the row, and a group saved while the other
// deleted one of its files. The other side's write happens at the moment chosen: before the save,
// while its question is open, or while this side waits for the other's row lock.
#include "base/Class_Base_File.h"
#include "base/Class_Base_File_Group.h"

#include "foundation/Exceptions.h"
#include "tests/base/basefilesfixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <exception>
#include <functional>
#include <thread>

using talvenor::test::BaseFilesTest;

namespace {

/// A file row with a title, a song, a year and an album.
int titledRow(TBaseConnection &connection, int partitionId) {
  TBaseFile f;
  f.Name = QStringLiteral("a.mp3");
  f.Folder = QStringLiteral("/m/");
  f.Partition.DBID = partitionId;
  f.Title = QStringLiteral("T0");
  f.Song = QStringLiteral("S0");
  f.Year = 2000;
  f.Album.Name = QStringLiteral("Album0");
  connection.SaveBaseFile(f);
  return f.DBID.AsInteger();
}

class WorkstationSaves : public BaseFilesTest {
protected:
  void SetUp() override {
    BaseFilesTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    other_.SetDBLogin(connection_.DBLogin());
    other_.Connect(name_);
    third_.SetDBLogin(connection_.DBLogin());
    third_.Connect(name_);
    watch_.SetDBLogin(connection_.DBLogin());
    watch_.Connect(name_);
  }
  void TearDown() override {
    other_.Disconnect();
    third_.Disconnect();
    watch_.Disconnect();
    BaseFilesTest::TearDown();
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
  void read(int fileId, TBaseFile &file) { connection_.FillFile(fileId, file); }
  /// A stored file as this workstation read it (Original) and its copy whose title this user
  /// changed to "Mine".
  int readAndRetitle(TBaseFile &Original, TBaseFile &File) {
    const int id = titledRow(connection_, partition(QStringLiteral("P1")));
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
  int sessionId(TBaseConnection &session) {
    auto lock = session.Lock();
    session.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    return session.Query().Value(0).toInt();
  }
  /// Waits until the session runs a statement matching Pattern (a regular expression), asking through a
  /// session of its own: the waiting one holds its connection. While another session holds the
  /// row that statement needs, it waits there. A generous deadline: a loaded machine.
  bool runs(int session, const QString &Pattern) {
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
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
  TBaseConnection other_, third_, watch_;
};


}  // namespace

TEST_F(WorkstationSaves, AFileSaveWritesOnlyItsChangesAndAsksAboutFieldsBothChanged) {
  const int p1 = partition(QStringLiteral("P1"));
  const int p2 = partition(QStringLiteral("P2"));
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
  TBaseAlbum album1;
  album1.Name = QStringLiteral("Album1");
  connection_.SaveBaseData(album1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const int id = titledRow(connection_, p1);
    TBaseFile original, file;
    read(id, original);
    file.Assign(original);
    file.Title = c.myTitle;
    file.Year = 2001;
    otherExec(QString::fromLatin1(c.otherWrites).arg(id).arg(p2));

    QList<TFileSaveConflict> asked;
    connection_.SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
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
  connection_.SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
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
                                     "WHERE `File_Id` = %1").arg(id).toUtf8());
  }
  const int saver = sessionId(connection_);
  QStringList asked;
  std::exception_ptr failed;
  std::thread save = inBackground(
      [&] {
        connection_.SaveBaseFileChanges(original, file, [&](const TFileSaveConflict &conflict) {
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
  EXPECT_THROW(connection_.SaveBaseFileChanges(original, file, {}), Exception);
  EXPECT_EQ(count(QStringLiteral("File")), 0);
  EXPECT_FALSE(connection_.InTransaction());
}

TEST_F(WorkstationSaves, AGroupSaveFailsForAFileDeletedWhileItWaited) {
  const int p1 = partition(QStringLiteral("P1"));
  const int a = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), p1);
  const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), p1);
  TBaseAlbum album;
  album.Name = QStringLiteral("Album1");
  connection_.SaveBaseData(album);
  TBaseFileList files;
  TBasePartitions partitions;
  auto shown = std::make_unique<TBasePartition>();
  shown->DBID = p1;
  partitions.Add(std::move(shown));
  connection_.LoadFileList(files, partitions);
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
  const int saver = sessionId(connection_);
  std::exception_ptr failed;
  std::thread save = inBackground([&] { connection_.SaveBaseGroup(group); }, failed);
  const bool waited = runs(saver, QStringLiteral("^UPDATE `File`"));
  otherExec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(b));
  other_.Commit();
  save.join();
  ASSERT_TRUE(waited);
  EXPECT_TRUE(failed) << "the group save passed a deleted file as saved";
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Album_Id` IS NOT NULL")).toInt(), 0);
  EXPECT_EQ(partitionOf(a), p1);
}
