// Folder synchronisation on the private test server with files the encoders make: the first run
// and a run without change, files new, gone, retagged and moved, sub-partitions, cancel, an
// emptied or unreadable folder, wild cards in names, FIFOs and link loops, two workstations, files
// that fail.
#include "base/BaseFile.h"
#include "base/BaseAdding.h"
#include "base/BaseUserStore.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/base/fileevents.h"
#include "tests/base/scratchrestore.h"
#include "tests/media/audiofixtures.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using talvenor::test::BaseFileStoreTest;
using talvenor::test::fileChangesAfterReading;
using talvenor::test::fixture;
using talvenor::test::soxSignal;
using talvenor::test::TFileChange;
using talvenor::test::THookDisplay;
using talvenor::test::TReadCloses;

namespace {

QString mp3(const char *name, double seconds, const char *title) {
  return fixture(QString::fromLatin1(name),
                 {soxSignal(22050, 1, seconds),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                   QStringLiteral("--tt"), QString::fromLatin1(title), QStringLiteral("%t"), QStringLiteral("%o")}});
}
QString song() { return mp3("synch_song.mp3", 1.0, "Song"); }
QString retagged() { return mp3("synch_retagged.mp3", 1.5, "Retagged"); }

class SynchTest : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    ASSERT_FALSE(song().isEmpty());
    ASSERT_FALSE(retagged().isEmpty());
    ASSERT_TRUE(dir_.isValid());
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
    Settings().DialogModel.Synch_ByNameSize = false;
    target_.Name = QStringLiteral("Music");
    target_.Folder = root();
    target_.Sync = true;
    TBaseRecords(session_).SaveBaseData(target_);
  }
  void TearDown() override {
    SetProcessDisplayFactory({});
    SetSettings(nullptr);
    BaseFileStoreTest::TearDown();
  }
  QString root() const { return dir_.path() + QStringLiteral("/music/"); }
  QString put(const QString &rel, const QString &source = song()) {
    const QString path = root() + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(source, path)) << rel.toStdString();
    return path;
  }
  TSyncResult synch(TBaseFileInfoTypes infos = {bfiInfo, bfiTag}, const TSyncConfirm &confirm = {}) {
    return syncTree(infos, target_, false, confirm);
  }
  /// The row of the file at the relative path; -1 without.
  int rowOf(const QString &rel) {
    int id = -1, part = -1;
    const QString path = root() + rel;
    TBaseFileStore(session_).FindFileID(QFileInfo(path).fileName(), QFileInfo(path).path() + u'/', false, id, part);
    return id;
  }
  /// The sub-partitions of the parent with that folder.
  QList<int> partitionsOf(const QString &rel, int parent) {
    QList<int> ids;
    auto lock = session_.Lock();
    session_.ExecuteQuery(QStringLiteral("SELECT `Partition_Id` FROM `Partition` WHERE `Partition_FId` = %1 AND "
                                         "`Partition_Folder` = :Folder ORDER BY 1")
                              .arg(parent),
                          QString(), {QStringLiteral("Folder"), root() + rel});
    for (TDBQuery &q = session_.Query(); !q.Eof(); q.Next())
      ids << q.Value(0).toInt();
    return ids;
  }
  QString checksum(const char *table) {
    auto lock = session_.Lock();
    session_.ExecuteQuery(QStringLiteral("CHECKSUM TABLE `%1`").arg(QLatin1String(table)), QString());
    return session_.Query().AsString(1);
  }
  int id() const { return target_.DBID.AsInteger(); }

  /// The sync of the test's workstation, showing its progress in display_ when set (which that
  /// sync lets go of).
  TSyncResult syncTree(TBaseFileInfoTypes infos, const TBasePartition &partition, bool show,
                       const TSyncConfirm &confirm = {}) {
    return TBasePartitionTree(session_).SyncPartition(infos, partition, show, confirm,
                                                      std::exchange(display_, nullptr));
  }

  QTemporaryDir dir_;
  std::shared_ptr<IProcessDisplay> display_;
  TBasePartition target_;
};

}  // namespace

TEST_F(SynchTest, TheFirstRunAddsEverythingAndARunWithoutChangeWritesNothing) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("A/b.mp3"));
  put(QStringLiteral("A/B/c.mp3"));
  QDir().mkpath(root() + QStringLiteral("Empty"));
  TSyncResult first = synch();
  EXPECT_TRUE(first.Ok());
  EXPECT_EQ(first.Added, 3);
  EXPECT_EQ(first.PartitionsMade, 2);
  const QList<int> a = partitionsOf(QStringLiteral("A/"), id());
  ASSERT_EQ(a.size(), 1);
  ASSERT_EQ(partitionsOf(QStringLiteral("A/B/"), a.front()).size(), 1);
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("a.mp3"))), id());
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("A/b.mp3"))), a.front());

  const QString files = checksum("File");
  const QString partitions = checksum("Partition");
  const TSyncResult again = synch();
  EXPECT_TRUE(again.Ok());
  EXPECT_EQ(again.Unchanged, 3);
  EXPECT_EQ(again.Added + again.Refreshed + again.Moved + again.Archived + again.PartitionsMade, 0);
  EXPECT_EQ(checksum("File"), files);
  EXPECT_EQ(checksum("Partition"), partitions);
}

// The partition tree of the workstation learns from the session's notifier that an add or a sync
// made partitions: told once per run that made any, never for one that made none, and on the main
// thread, after the run's worker, whose windows it may touch.
TEST_F(SynchTest, TheNotifierTellsOnceOnTheMainThreadWhenARunMadePartitions) {
  int told = 0;
  bool onMain = true;
  QObject::connect(&session_.Notifier(), &TBaseSessionNotifier::PartitionsMade, [&] {
    ++told;
    onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  const TBaseFileInfoTypes subPartitions{bfiInfo, bfiRecurse, bfiSubPartitions};
  struct Step {
    const char *what;
    QString put;
    std::function<void()> run;
    int told;
  };
  const Step steps[] = {
      {"a sync that makes two", QStringLiteral("A/B/a.mp3"), [&] { synch(); }, 1},
      {"the same sync again", QString(), [&] { synch(); }, 0},
      {"an add that makes one", QStringLiteral("C/c.mp3"),
       [&] { TBaseAdding(session_).AddFolder(subPartitions, root(), target_, false); }, 1},
      {"the same add again", QString(), [&] { TBaseAdding(session_).AddFolder(subPartitions, root(), target_, false); },
       0},
      {"an add without sub-partitions", QStringLiteral("D/d.mp3"),
       [&] {
         TBaseAdding(session_).AddFolder({bfiInfo, bfiRecurse}, root(), target_, false);
       },
       0},
  };
  for (const Step &step : steps) {
    if (!step.put.isEmpty())
      put(step.put);
    told = 0;
    step.run();
    EXPECT_EQ(told, step.told) << step.what;
  }
  EXPECT_TRUE(onMain);
  EXPECT_EQ(partitionsOf(QStringLiteral("C/"), id()).size(), 1);
}

// The sub-partitions of a first run go in with one write of a statement each, as the add's rows
// do: not a transaction, a locking read and a lookup of their own for every partition. A trigger
// notes the sync's own session as each row goes in: its statements and commits so far.
TEST_F(SynchTest, AFirstRunMakesItsSubPartitionsInOneWriteOfAStatementEach) {
  for (const char *rel : {"A/a.mp3", "A/B/b.mp3", "C/c.mp3", "D/d.mp3"})
    put(QString::fromLatin1(rel));
  exec(QStringLiteral("CREATE TABLE `Made` (`Statements` bigint, `Commits` bigint)"));
  const auto status = [](const char *name) {
    return QStringLiteral(
               "(SELECT `VARIABLE_VALUE` FROM information_schema.SESSION_STATUS WHERE `VARIABLE_NAME` = '%1')")
        .arg(QLatin1String(name));
  };
  exec(QStringLiteral(
           "CREATE TRIGGER `MadeP` AFTER INSERT ON `Partition` FOR EACH ROW INSERT INTO `Made` VALUES (%1, %2)")
           .arg(status("QUESTIONS"), status("COM_COMMIT")));
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.PartitionsMade, 4);
  EXPECT_EQ(r.Added, 4);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Made`")).toInt(), 4);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT `Commits`) FROM `Made`")).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(`Statements`) - MIN(`Statements`) FROM `Made`")).toInt(), 3);
  const QList<int> a = partitionsOf(QStringLiteral("A/"), id());
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(partitionsOf(QStringLiteral("A/B/"), a.front()).size(), 1);
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("A/B/b.mp3"))), partitionsOf(QStringLiteral("A/B/"), a.front()).value(0));
}

// The write that makes the sub-partitions is given up by the server at the insert of one of them,
// after others (its trigger answers as a deadlock's victim would be): it runs once more from
// nothing, and the run counts and finds each partition once, the records made and gone in the
// first run left alone.
TEST_F(SynchTest, ASubPartitionsWriteGivenUpHalfWayMakesEachOnceByTheRunOnceMore) {
  for (const char *rel : {"A/a.mp3", "A/B/b.mp3", "C/c.mp3", "D/d.mp3"})
    put(QString::fromLatin1(rel));
  exec(QStringLiteral("CREATE TRIGGER `once` BEFORE INSERT ON `Partition` FOR EACH ROW IF NEW.`Partition_Name` = 'D' "
                      "AND @given_up IS NULL THEN SET @given_up = 1; SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, "
                      "MESSAGE_TEXT = 'Deadlock found'; END IF"));
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.PartitionsMade, 4);
  EXPECT_EQ(r.Added, 4);
  for (const char *folder : {"A/", "C/", "D/"})
    EXPECT_EQ(partitionsOf(QString::fromLatin1(folder), id()).size(), 1) << folder;
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("D/d.mp3"))), partitionsOf(QStringLiteral("D/"), id()).value(0));
}

TEST_F(SynchTest, ChangesOnDiskReachTheirRowsAndPresentFilesNeverLeave) {
  put(QStringLiteral("gone.mp3"));
  put(QStringLiteral("A/retag.mp3"));
  put(QStringLiteral("A/B/moved.mp3"));
  put(QStringLiteral("A/B/moved2.mp3"));
  put(QStringLiteral("C/c.mp3"));
  synch({bfiInfo, bfiTag, bfiWaveForm});
  const int gone = rowOf(QStringLiteral("gone.mp3"));
  const int retag = rowOf(QStringLiteral("A/retag.mp3"));
  const int moved = rowOf(QStringLiteral("A/B/moved.mp3"));
  const int moved2 = rowOf(QStringLiteral("A/B/moved2.mp3"));
  const int a = partitionsOf(QStringLiteral("A/"), id()).value(0);
  const int b = partitionsOf(QStringLiteral("A/B/"), a).value(0);
  const int c = partitionsOf(QStringLiteral("C/"), id()).value(0);
  const int stay = rowOf(QStringLiteral("C/c.mp3"));
  const QString waveforms =
      scalar(QStringLiteral(
                 "SELECT GROUP_CONCAT(MD5(`Wave_Form`) ORDER BY `File_Id`) FROM `File` WHERE `File_Id` IN (%1, %2)")
                 .arg(retag)
                 .arg(stay))
          .toString();

  // Playout sees the partition the whole time: the present file keeps its partition in every step.
  auto display = std::make_shared<THookDisplay>();
  int seenAway = 0;
  TBaseSession watcher;
  talvenor::test::applyLogin(watcher, env_);
  watcher.Connect(name_);
  display->Hook = [&](THookDisplay &, int) {
    auto lock = watcher.Lock();
    watcher.ExecuteQuery(QStringLiteral("SELECT IFNULL(`Partition_Id`, 0) FROM `File` WHERE `File_Id` = %1").arg(stay),
                         QString());
    if (watcher.Query().Value(0).toInt() != c)
      ++seenAway;
  };
  display_ = display;

  QFile::remove(root() + QStringLiteral("gone.mp3"));
  put(QStringLiteral("new.mp3"));
  put(QStringLiteral("A/retag.mp3"), retagged());
  const QString retagPath = root() + QStringLiteral("A/retag.mp3");
  // Seconds later than the stored change time, whatever the clock did.
  {
    QFile f(retagPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(QFile::rename(root() + QStringLiteral("A/B/moved.mp3"), root() + QStringLiteral("A/moved.mp3")));
  // Moved and renamed: found only by name and size, which is off here.
  ASSERT_TRUE(QFile::rename(root() + QStringLiteral("A/B/moved2.mp3"), root() + QStringLiteral("moved2.mp3")));
  ASSERT_TRUE(QDir(root() + QStringLiteral("A/B")).removeRecursively());

  const TSyncResult r = syncTree({bfiInfo, bfiTag, bfiWaveForm}, target_, true);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(seenAway, 0);
  EXPECT_EQ(partitionOf(gone), 0);
  EXPECT_EQ(rowOf(QStringLiteral("A/retag.mp3")), retag);
  EXPECT_EQ(partitionOf(retag), a);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Size` FROM `File` WHERE `File_Id` = %1").arg(retag)).toLongLong(),
            QFileInfo(retagPath).size());
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("new.mp3"))), id());
  // Without name and size a moved file is a new row; its old one is archived.
  EXPECT_NE(rowOf(QStringLiteral("A/moved.mp3")), moved);
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("A/moved.mp3"))), a);
  EXPECT_EQ(partitionOf(moved), 0);
  EXPECT_EQ(partitionOf(moved2), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(b)).toInt(), 0);
  EXPECT_EQ(r.PartitionsDeleted, 1);
  EXPECT_EQ(r.Refreshed, 1);
  EXPECT_EQ(partitionOf(stay), c);
  EXPECT_EQ(
      scalar(QStringLiteral(
                 "SELECT GROUP_CONCAT(MD5(`Wave_Form`) ORDER BY `File_Id`) FROM `File` WHERE `File_Id` IN (%1, %2)")
                 .arg(retag)
                 .arg(stay))
          .toString(),
      waveforms);
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("moved2.mp3"))), id());
}

TEST_F(SynchTest, WithNameAndSizeAMovedFileKeepsItsRow) {
  Settings().DialogModel.Synch_ByNameSize = true;
  put(QStringLiteral("A/moved.mp3"));
  synch();
  const int moved = rowOf(QStringLiteral("A/moved.mp3"));
  ASSERT_TRUE(QFile::rename(root() + QStringLiteral("A/moved.mp3"), root() + QStringLiteral("moved.mp3")));
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(rowOf(QStringLiteral("moved.mp3")), moved);
  EXPECT_EQ(partitionOf(moved), id());
  EXPECT_EQ(r.Archived, 0);
}

TEST_F(SynchTest, SubPartitionsAreFoundByParentAndFolderAndThoseWithoutFolderGo) {
  put(QStringLiteral("A/a.mp3"));
  put(QStringLiteral("B/b.mp3"));
  // Marked for synchronisation by the user: still the folder's partition.
  TBasePartition marked;
  marked.Name = QStringLiteral("A");
  marked.ParentID = id();
  marked.Folder = root() + QStringLiteral("A");  // without "/": the same folder
  marked.Sync = true;
  TBaseRecords(session_).SaveBaseData(marked);
  const int noFolder = partition(QStringLiteral("No folder"), id());
  const int elsewhere = fileRow(QStringLiteral("x.mp3"), QStringLiteral("/elsewhere/"), noFolder);
  // Registered in another partition and in the archive: brought to their folder's partition.
  const int other = partition(QStringLiteral("Other"));
  const int fromOther = fileRow(QStringLiteral("b.mp3"), root() + QStringLiteral("B/"), other);
  put(QStringLiteral("B/archived.mp3"));
  const int fromArchive = fileRow(QStringLiteral("archived.mp3"), root() + QStringLiteral("B/"), 0);

  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("A/a.mp3"))), marked.DBID.AsInteger());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Folder` LIKE '%/A%'")).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(noFolder)).toInt(),
            0);
  EXPECT_EQ(partitionOf(elsewhere), 0);
  const int b = partitionsOf(QStringLiteral("B/"), id()).value(0);
  EXPECT_EQ(partitionOf(fromOther), b);
  EXPECT_EQ(partitionOf(fromArchive), b);
  EXPECT_EQ(count(QStringLiteral("File")), 4);
  // The add finds it too, whatever its flag.
  TBasePartition search;
  search.ParentID = id();
  search.Folder = marked.Folder;
  TBasePartitionTree(session_).AddPartition(search, true);
  EXPECT_EQ(search.DBID.AsInteger(), marked.DBID.AsInteger());
}

// A partition whose folder is gone still holds a sub-partition that stays (one of a folder
// elsewhere, moved there by a user): it stays too, and the sub-partition keeps its place.
TEST_F(SynchTest, APartitionWithoutFolderThatHoldsAPartitionThatStaysStays) {
  put(QStringLiteral("a.mp3"));
  const QString elsewhere = dir_.path() + QStringLiteral("/elsewhere/");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const int gone = partition(QStringLiteral("Gone"), id(), dir_.path() + QStringLiteral("/gone/"));
  const int kept = partition(QStringLiteral("Kept"), gone, elsewhere);
  const int empty = partition(QStringLiteral("Empty"), id());
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.PartitionsDeleted, 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(empty)).toInt(), 0);
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(kept)).toInt(),
      gone);
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(gone)).toInt(),
      id());
}

TEST_F(SynchTest, ACancelledRunArchivesNothing) {
  put(QStringLiteral("old.mp3"));
  put(QStringLiteral("Sub/old.mp3"));
  synch();
  const int old = rowOf(QStringLiteral("old.mp3"));
  QFile::remove(root() + QStringLiteral("old.mp3"));
  ASSERT_TRUE(QDir(root() + QStringLiteral("Sub")).removeRecursively());
  for (int i = 0; i < 5; ++i)
    put(QStringLiteral("new%1.mp3").arg(i));
  auto display = std::make_shared<THookDisplay>();
  display->Hook = [](THookDisplay &d, int pos) {
    if (pos == 2)
      d.ProcessCancel();
  };
  display_ = display;
  const TSyncResult r = syncTree({bfiInfo}, target_, true);
  EXPECT_TRUE(r.Canceled);
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Archived + r.PartitionsDeleted, 0);
  EXPECT_EQ(partitionOf(old), id());
  EXPECT_EQ(partitionsOf(QStringLiteral("Sub/"), id()).size(), 1);
  EXPECT_GE(rowOf(QStringLiteral("new0.mp3")), 0);
  EXPECT_EQ(rowOf(QStringLiteral("new4.mp3")), -1);
}

TEST_F(SynchTest, AnEmptiedFolderIsArchivedOnlyWhenTheCallerConfirms) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("Sub/b.mp3"));
  synch();
  const int a = rowOf(QStringLiteral("a.mp3"));
  ASSERT_TRUE(QDir(root()).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(root()));  // an empty mount point
  int asked = 0;
  const TSyncConfirm refuse = [&](const QString &folder, int files) {
    ++asked;
    EXPECT_EQ(folder, root());
    EXPECT_EQ(files, 2);
    return false;
  };
  // Refused by the user, and no one to ask (an unattended run).
  for (const TSyncConfirm &confirm : {refuse, TSyncConfirm()}) {
    const TSyncResult unconfirmed = synch({bfiInfo}, confirm);
    EXPECT_TRUE(unconfirmed.EmptyFolderKept);
    EXPECT_FALSE(unconfirmed.Ok());
    EXPECT_EQ(partitionOf(a), id());
    EXPECT_EQ(partitionsOf(QStringLiteral("Sub/"), id()).size(), 1);
  }
  EXPECT_EQ(asked, 1);
  const TSyncResult confirmed = synch({bfiInfo}, [](const QString &, int) { return true; });
  EXPECT_TRUE(confirmed.Ok());
  EXPECT_EQ(confirmed.Archived, 2);
  EXPECT_EQ(partitionOf(a), 0);
  EXPECT_TRUE(partitionsOf(QStringLiteral("Sub/"), id()).isEmpty());
}

// A sub-partition another workstation makes under a partition the sync is about to delete (the
// user is asked about the emptied folder meanwhile) is not left naming a parent that is gone.
TEST_F(SynchTest, ASubPartitionMadeAfterThePlanUnderAPartitionItDeletesIsKept) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("Sub/b.mp3"));
  synch();
  const QList<int> sub = partitionsOf(QStringLiteral("Sub/"), id());
  ASSERT_EQ(sub.size(), 1);
  ASSERT_TRUE(QDir(root()).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(root()));
  TBaseSession second;
  talvenor::test::applyLogin(second, env_);
  second.Connect(name_);
  TBasePartition made;
  made.Name = QStringLiteral("Made meanwhile");
  made.ParentID = sub.front();
  const TSyncResult r = synch({bfiInfo}, [&](const QString &, int) {
    TBasePartitionTree(second).AddPartition(made, false);
    return true;
  });
  EXPECT_TRUE(r.Ok());
  ASSERT_TRUE(made.DBID.IsNotNull());
  EXPECT_TRUE(partitionsOf(QStringLiteral("Sub/"), id()).isEmpty());
  const QVariant parent = scalar(
      QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(made.DBID.AsInteger()));
  EXPECT_TRUE(parent.isNull()) << parent.toInt();
}

// A folder's partition another workstation makes while the sync scans (after it read the rows) is
// taken, not made twice, and not counted among the partitions the sync made.
TEST_F(SynchTest, AFolderPartitionMadeElsewhereDuringTheScanIsTakenAndNotCountedAsMade) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("New/b.mp3"));
  TBaseSession second;
  talvenor::test::applyLogin(second, env_);
  second.Connect(name_);
  TBasePartition made;
  made.Name = QStringLiteral("Made meanwhile");
  made.ParentID = id();
  made.Folder = root() + QStringLiteral("New/");
  struct TScanHook : THeadlessProcessDisplay {
    std::function<void(const QString &)> Named;
    void ProcessName(const QString &Name) override {
      THeadlessProcessDisplay::ProcessName(Name);
      Named(Name);
    }
  };
  auto display = std::make_shared<TScanHook>();
  display->Named = [&](const QString &name) {
    if (made.DBID.IsNull() && name.contains(QStringLiteral("New")))
      TBasePartitionTree(second).AddPartition(made, true);
  };
  display_ = display;
  const TSyncResult r = synch();
  display_.reset();
  EXPECT_TRUE(r.Ok());
  ASSERT_TRUE(made.DBID.IsNotNull());
  EXPECT_EQ(partitionsOf(QStringLiteral("New/"), id()), QList<int>{made.DBID.AsInteger()});
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("New/b.mp3"))), made.DBID.AsInteger());
  EXPECT_EQ(r.PartitionsMade, 0);
}

TEST_F(SynchTest, NothingBelowAnUnreadableFolderIsArchived) {
  // Root reads every folder: the checks run where file modes hold.
  if (!talvenor::test::checksOfFileRightsRunHere())
    return;
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("Locked/b.mp3"));
  put(QStringLiteral("Locked/Deeper/c.mp3"));
  synch();
  const int b = rowOf(QStringLiteral("Locked/b.mp3"));
  const int c = rowOf(QStringLiteral("Locked/Deeper/c.mp3"));
  const int locked = partitionsOf(QStringLiteral("Locked/"), id()).value(0);
  const int deeper = partitionsOf(QStringLiteral("Locked/Deeper/"), locked).value(0);
  ASSERT_TRUE(QFile::setPermissions(root() + QStringLiteral("Locked"), {}));
  const TSyncResult r = synch();
  QFile::setPermissions(root() + QStringLiteral("Locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(r.Unreadable, QStringList{root() + QStringLiteral("Locked/")});
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Archived + r.PartitionsDeleted, 0);
  EXPECT_EQ(partitionOf(b), locked);
  EXPECT_EQ(partitionOf(c), deeper);
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("a.mp3"))), id());
  // The folder itself unreadable: an error, nothing written.
  ASSERT_TRUE(QFile::setPermissions(root(), {}));
  EXPECT_THROW(synch(), Exception);
  QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(partitionOf(b), locked);
}

TEST_F(SynchTest, FoldersThatAreNotHereDoNothing) {
  for (const QString &folder : {QStringLiteral("D:\\Music\\"), dir_.path() + QStringLiteral("/missing/"), QString()}) {
    TBasePartition p;
    p.Name = QStringLiteral("Peer");
    p.Folder = folder;
    p.Sync = true;
    TBaseRecords(session_).SaveBaseData(p);
    fileRow(QStringLiteral("a.mp3"), folder, p.DBID.AsInteger());
    const qint64 before = questions();
    const TSyncResult r = syncTree({bfiInfo}, p, false);
    EXPECT_TRUE(r.FolderMissing) << folder.toStdString();
    EXPECT_EQ(questions(), before + 1) << folder.toStdString();
  }
}

TEST_F(SynchTest, WildCardsInFolderNamesAreTakenLiterally) {
  target_.Folder = dir_.path() + QStringLiteral("/50%_a\\b/");
  TBaseRecords(session_).SaveBaseData(target_);
  QDir().mkpath(target_.Folder.AsString());
  const QString path = target_.Folder.AsString() + QStringLiteral("f.mp3");
  QFile::copy(song(), path);
  TBaseFile file;
  file.SetFullFileName(path);
  file.InfoFromFile({bfiInfo, bfiTag});
  TBaseRecords(session_).SaveBaseData(file);  // in the archive, values in step with the disk
  // A row the unescaped pattern would take for one below the folder.
  const int lookalike = fileRow(QStringLiteral("f.mp3"), dir_.path() + QStringLiteral("/50XYab/"), 0);
  const TSyncResult r = synch();
  EXPECT_EQ(r.Moved, 1);  // found by the folder's rows, not read again
  EXPECT_EQ(r.Added, 0);
  EXPECT_EQ(partitionOf(file.DBID.AsInteger()), id());
  EXPECT_EQ(partitionOf(lookalike), 0);
}

TEST_F(SynchTest, FifosAndLinkLoopsAreSkipped) {
  put(QStringLiteral("a.mp3"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(root() + QStringLiteral("pipe.mp3")).constData(), 0644), 0);
  ASSERT_EQ(::symlink("loop.mp3", QFile::encodeName(root() + QStringLiteral("loop.mp3")).constData()), 0);
  ASSERT_EQ(::symlink("..", QFile::encodeName(root() + QStringLiteral("up")).constData()), 0);
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(count(QStringLiteral("File")), 1);
  EXPECT_EQ(count(QStringLiteral("Partition")), 2);  // "Primary" and the target only
}

TEST_F(SynchTest, TwoWorkstationsSynchroniseOneAfterTheOther) {
  for (int i = 0; i < 4; ++i)
    put(QStringLiteral("S%1/f.mp3").arg(i));
  TBaseSession second;
  talvenor::test::applyLogin(second, env_);
  second.Connect(name_);
  std::unique_ptr<std::thread> waiting;
  TSyncResult waited;
  std::exception_ptr waitedError;
  auto display = std::make_shared<THookDisplay>();
  display->Hook = [&](THookDisplay &, int pos) {
    if (pos != 1)
      return;
    // The other workstation gives up at once while this one runs...
    second.SetRunTreeLockWaitForTests(0);
    EXPECT_THROW(TBasePartitionTree(second).SyncPartition({bfiInfo}, target_, false), Exception);
    // ...or waits its turn.
    second.SetRunTreeLockWaitForTests(TLockWaits::TreeForRun);
    waiting = std::make_unique<std::thread>([&] {
      try {
        waited = TBasePartitionTree(second).SyncPartition({bfiInfo}, target_, false);
      } catch (...) {
        waitedError = std::current_exception();
      }
    });
  };
  display_ = display;
  const TSyncResult first = syncTree({bfiInfo}, target_, true);
  ASSERT_TRUE(waiting);
  waiting->join();
  EXPECT_FALSE(waitedError);
  EXPECT_TRUE(first.Ok());
  EXPECT_EQ(first.Added, 4);
  EXPECT_EQ(waited.Unchanged, 4);
  EXPECT_EQ(count(QStringLiteral("File")), 4);
  EXPECT_EQ(count(QStringLiteral("Partition")), 2 + 4);
}

TEST_F(SynchTest, AFileThatFailsIsCountedAndTheRestSynchronised) {
  put(QStringLiteral("good.mp3"));
  put(QStringLiteral("bad.mp3"));
  exec(QStringLiteral("CREATE TRIGGER `Bad` BEFORE INSERT ON `File` FOR EACH ROW BEGIN IF NEW.`File_Name` = 'bad.mp3' "
                      "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
  const TSyncResult r = synch();
  EXPECT_EQ(r.Failed, 1);
  EXPECT_FALSE(r.Ok());
  EXPECT_GE(rowOf(QStringLiteral("good.mp3")), 0);
  EXPECT_EQ(rowOf(QStringLiteral("bad.mp3")), -1);
}

TEST_F(SynchTest, AFolderTypedInAnotherSpellingSynchronisesTheRowsOfItsCleanOne) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("A/b.mp3"));
  ASSERT_EQ(synch().Added, 2);
  const int a = rowOf(QStringLiteral("a.mp3"));
  for (const QString &typed : {dir_.path() + QStringLiteral("//music//"), dir_.path() + QStringLiteral("/./music/."),
                               dir_.path() + QStringLiteral("/music/A/..")}) {
    target_.Folder = typed;
    TBasePartitionTree(session_).UpdatePartition(target_);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(id()))
                  .toString(),
              root())
        << typed.toStdString();
    const TSyncResult r = synch();
    EXPECT_TRUE(r.Ok()) << typed.toStdString();
    EXPECT_EQ(r.Unchanged, 2) << typed.toStdString();
    EXPECT_EQ(r.Added + r.PartitionsMade, 0) << typed.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral("File")), 2);
  // A file that goes is archived: no twin under the typed spelling keeps it looking present.
  QFile::remove(root() + QStringLiteral("a.mp3"));
  EXPECT_EQ(synch().Archived, 1);
  EXPECT_EQ(partitionOf(a), 0);
}

TEST_F(SynchTest, RowsAndSubPartitionsStoredInAnotherSpellingAreFoundAndWrittenClean) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("A/b.mp3"));
  // As an earlier version stored what the user typed.
  exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`, `Partition_Folder`) "
                      "VALUES ('A', %1, '%2')")
           .arg(id())
           .arg(dir_.path() + QStringLiteral("//music/./A")));
  const int sub = scalar(QStringLiteral("SELECT MAX(`Partition_Id`) FROM `Partition`")).toInt();
  exec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES ('a.mp3', '%1', %2), "
                      "('b.mp3', '%3', %4)")
           .arg(root() + QStringLiteral("./"))
           .arg(id())
           .arg(root() + QStringLiteral("A//"))
           .arg(sub));
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.PartitionsMade, 0);
  EXPECT_EQ(r.Archived + r.PartitionsDeleted, 0);
  EXPECT_EQ(count(QStringLiteral("File")), 2);
  EXPECT_EQ(count(QStringLiteral("Partition")), 3);
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`File_Path` ORDER BY `File_Name`) FROM `File`")).toString(),
            root() + u',' + root() + QStringLiteral("A/"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(sub))
                .toString(),
            root() + QStringLiteral("A/"));
  EXPECT_EQ(partitionOf(rowOf(QStringLiteral("A/b.mp3"))), sub);
}

TEST_F(SynchTest, NamesThatAreNotUtf8AreSaidSoAndTheRestIsSynchronised) {
  put(QStringLiteral("a.mp3"));
  QFile source(song());
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  const QByteArray folder = QFile::encodeName(root());
  ASSERT_EQ(::mkdir((folder + "caf\xe9").constData(), 0755), 0);
  for (const QByteArray &name : {folder + "caf\xe9/x.mp3", folder + "\xff.mp3"}) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
  }
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Unreadable.isEmpty()) << r.Unreadable.join(u' ').toStdString();
  EXPECT_EQ(r.LeftOut.NotUTF8,
            (QStringList{root() + QStringLiteral("\\xFF.mp3"), root() + QStringLiteral("caf\\xE9/")}));
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(r.Failed, 0);
  EXPECT_EQ(count(QStringLiteral("File")), 1);
  // The temporary folder's clean-up cannot name them.
  ::unlink((folder + "caf\xe9/x.mp3").constData());
  ::unlink((folder + "\xff.mp3").constData());
  ::rmdir((folder + "caf\xe9").constData());
}

TEST_F(SynchTest, APartitionAndItsSubPartitionNeverSynchroniseAtOnce) {
  put(QStringLiteral("Sub/a.mp3"));
  put(QStringLiteral("Sub/b.mp3"));
  const int sub = partition(QStringLiteral("Sub"), id(), root() + QStringLiteral("Sub/"));
  exec(QStringLiteral("UPDATE `Partition` SET `Partition_Synch` = 1 WHERE `Partition_Id` = %1").arg(sub));
  TBasePartition subPartition;
  subPartition.DBID = sub;
  subPartition.ParentID = id();
  subPartition.Name = QStringLiteral("Sub");
  subPartition.Folder = root() + QStringLiteral("Sub/");
  subPartition.Sync = true;
  // A partition of another tree is free to go at the same time.
  TBasePartition other;
  other.Name = QStringLiteral("Other");
  other.Folder = dir_.path() + QStringLiteral("/other/");
  other.Sync = true;
  QDir().mkpath(other.Folder.AsString());
  QFile::copy(song(), other.Folder.AsString() + QStringLiteral("o.mp3"));
  TBaseRecords(session_).SaveBaseData(other);

  TBaseSession second;
  talvenor::test::applyLogin(second, env_);
  second.Connect(name_);
  second.SetRunTreeLockWaitForTests(0);
  bool subRan = false;
  TSyncResult otherResult;
  std::unique_ptr<std::thread> otherSynch;
  auto display = std::make_shared<THookDisplay>();
  display->Hook = [&](THookDisplay &, int pos) {
    if (pos != 1)
      return;
    try {
      TBasePartitionTree(second).SyncPartition({bfiInfo}, subPartition, false);
      subRan = true;
    } catch (const Exception &) {
    }
    // Its add waits only for the batch this sync is in.
    otherSynch = std::make_unique<std::thread>(
        [&] { otherResult = TBasePartitionTree(second).SyncPartition({bfiInfo}, other, false); });
  };
  display_ = display;
  EXPECT_TRUE(syncTree({bfiInfo}, target_, true).Ok());
  ASSERT_TRUE(otherSynch);
  otherSynch->join();
  EXPECT_FALSE(subRan);
  EXPECT_EQ(otherResult.Added, 1);
  EXPECT_EQ(count(QStringLiteral("File")), 3);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Folder` = '%1'")
                       .arg(root() + QStringLiteral("Sub/")))
                .toInt(),
            1);
}

TEST_F(SynchTest, FilesBesideTheMediaAreCountedAsLeftOut) {
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("x.m4a"));
  put(QStringLiteral("A/y.m4a"));
  put(QStringLiteral("A/cover.JPG"));
  put(QStringLiteral(".hidden"));
  const TSyncResult r = synch();
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(r.LeftOut.NotMedia, (QMap<QString, int>{{QStringLiteral("m4a"), 2}, {QStringLiteral("jpg"), 1}}));
  EXPECT_TRUE(r.LeftOut.NotUTF8.isEmpty());
  EXPECT_EQ(r.LeftOut.Count(), 3);
}

TEST_F(SynchTest, ATitleEditedOnAnotherWorkstationWhileTheSyncReadsItsFileStays) {
  put(QStringLiteral("b.mp3"));
  synch();
  const int b = rowOf(QStringLiteral("b.mp3"));
  // A new file first, so that the changed one is read inside a batch that has read already.
  put(QStringLiteral("a.mp3"));
  put(QStringLiteral("b.mp3"), retagged());
  {
    QFile f(root() + QStringLiteral("b.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  TBaseSession second, watch;
  openSession(second);
  openSession(watch);
  const qint64 secondId = connectionOf(second);
  int editedAt = 0;
  std::atomic<bool> edited{false};
  std::thread edit;
  auto display = std::make_shared<THookDisplay>();
  display->Hook = [&](THookDisplay &d, int pos) {
    if (!d.ProcessParams().Name.endsWith(QStringLiteral("b.mp3")) || editedAt)
      return;
    editedAt = pos;
    // The other workstation's edit is stored at once, or waits for the batch that holds the row.
    edit = std::thread([&] {
      auto lock = second.Lock();
      second.ExecuteRaw(
          QStringLiteral("UPDATE `File` SET `File_Title` = 'Edited elsewhere' WHERE `File_Id` = %1").arg(b).toUtf8());
      edited = true;
    });
    while (!edited && !waitsForARow(watch, secondId))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pace of the polls only
  };
  display_ = display;
  const TSyncResult r = syncTree({bfiInfo, bfiTag}, target_, true);
  if (edit.joinable())
    edit.join();
  EXPECT_TRUE(edited);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Refreshed, 1);
  ASSERT_EQ(editedAt, 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Title` FROM `File` WHERE `File_Id` = %1").arg(b)).toString(),
            QStringLiteral("Edited elsewhere"));
  // What the file changed still arrives.
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Size` FROM `File` WHERE `File_Id` = %1").arg(b)).toLongLong(),
            QFileInfo(root() + QStringLiteral("b.mp3")).size());
}

// A sync reads a changed file again over its row with no lock of a name the file brings held and
// no transaction open: a save of those names on another workstation never waits for the reading.
// Each read is looked at from another session the moment it starts.
TEST_F(SynchTest, AChangedFileIsReadAgainWithNoNameLockedAndNoTransactionOpen) {
  put(QStringLiteral("b.mp3"));
  synch();
  const int b = rowOf(QStringLiteral("b.mp3"));
  put(QStringLiteral("a.mp3"));
  const QString changed = put(QStringLiteral("b.mp3"), retagged());
  {
    QFile f(changed);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  TBaseSession watcher;
  openSession(watcher);
  TWatchedReads watched;
  TSyncResult r;
  {
    const auto unhook = watchReads(watched, changed, watcher, QString());
    r = syncTree({bfiInfo, bfiTag}, target_, true);
  }
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Refreshed, 1);
  EXPECT_GT(watched.Reads, 0);
  EXPECT_EQ(watched.Held.join(QStringLiteral(", ")).toStdString(), "");
  EXPECT_EQ(rowOf(QStringLiteral("b.mp3")), b);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Size` FROM `File` WHERE `File_Id` = %1").arg(b)).toLongLong(),
            QFileInfo(changed).size());
}

TEST_F(SynchTest, ASyncWhoseSessionIsLostStopsInsteadOfRunningWithoutItsLock) {
  for (int i = 0; i < 4; ++i)
    put(QStringLiteral("lost%1.mp3").arg(i));
  TBaseSession locker;
  bool killed = false;
  int committedBeforeTheKill = -1;
  auto display = std::make_shared<THookDisplay>();
  display->Hook = [&](THookDisplay &, int pos) {
    if (pos != 2 || killed)
      return;
    killed = true;
    // Another workstation's sync of the tree may start now.
    committedBeforeTheKill = killWorkerAndTakeTreeLock(locker, id());
  };
  display_ = display;
  try {
    synch();
    ADD_FAILURE() << "the sync went on without its lock";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), LangFormat(QStringLiteral("Error.Synch.SessionLost"), target_.Name.AsString()));
  }
  EXPECT_TRUE(killed);
  EXPECT_LE(committedBeforeTheKill, 1) << "the second file's batch was still open";
  EXPECT_EQ(count(QStringLiteral("File")), committedBeforeTheKill);
}

// Noise under an audio name is found by the folder scan and refused by name for its content, as an
// empty file is; nothing is registered for it and the rest is synchronised.
TEST_F(SynchTest, AFileWithoutAudioIsNamedAndNotRegistered) {
  put(QStringLiteral("a.mp3"));
  const QByteArray bytes = talvenor::test::noiseBytes(50000);
  QFile broken(root() + QStringLiteral("A/broken.mp3"));
  QDir().mkpath(root() + QStringLiteral("A"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write(bytes) == bytes.size());
  broken.close();
  const TSyncResult r = synch();
  EXPECT_EQ(r.Failed, 1);
  ASSERT_EQ(r.FailedFiles.Items.size(), 1);
  EXPECT_EQ(r.FailedFiles.Items[0].Path, root() + QStringLiteral("A/broken.mp3"));
  EXPECT_EQ(r.FailedFiles.Items[0].Reason, LangText(QStringLiteral("Error.AddFile.NoAudio")));
  EXPECT_GE(rowOf(QStringLiteral("a.mp3")), 0);
  EXPECT_EQ(rowOf(QStringLiteral("A/broken.mp3")), -1);
}

TEST_F(SynchTest, ASyncWritesNothingIntoABaseRestoredAfterItPlanned) {
  // The restore's swap lands after the plan: while the user is asked about the emptied folder,
  // or when the add of the new files starts (the sub-partition, spellings and moves written).
  struct Case {
    const char *what;
    bool emptied;
  };
  const Case cases[] = {{"during the archive question", true}, {"before the add of the new files", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Logged in to the base as it is now (the last case's restored one).
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
    ASSERT_TRUE(QDir(root()).removeRecursively());
    put(QStringLiteral("a.mp3"));
    put(QStringLiteral("Jingles/j.mp3"));
    synch();
    const int jingles = partitionsOf(QStringLiteral("Jingles/"), id()).value(0);
    const int a = rowOf(QStringLiteral("a.mp3"));
    const int j = rowOf(QStringLiteral("Jingles/j.mp3"));
    ASSERT_TRUE(QDir(root() + QStringLiteral("Jingles")).removeRecursively());
    if (c.emptied)
      QFile::remove(root() + QStringLiteral("a.mp3"));
    else
      put(QStringLiteral("New/new.mp3"));
    talvenor::test::TScratchRestore restore(session_.DBLogin(), name_);
    restore.Backup(
        QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored jingles' WHERE `Partition_Id` = %1")
            .arg(jingles));
    const QString files = checksum("File");
    auto display = std::make_shared<THookDisplay>();
    display->Hook = [&](THookDisplay &, int pos) {
      if (pos == 0 && !c.emptied && !restore.Swapped())
        restore.Swap();
    };
    display_ = display;
    QString said;
    try {
      synch({bfiInfo, bfiTag}, [&](const QString &, int) {
        restore.Swap();
        return true;
      });
    } catch (const Exception &e) {
      said = e.message();
    }
    display_.reset();
    ASSERT_TRUE(restore.Swapped());
    EXPECT_EQ(said, talvenor::test::restoredText());
    EXPECT_EQ(checksum("File"), files);
    EXPECT_EQ(partitionOf(a), id());
    EXPECT_EQ(partitionOf(j), jingles);
    EXPECT_EQ(rowOf(QStringLiteral("New/new.mp3")), -1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = %1").arg(jingles))
                  .toString(),
              "Restored jingles");
    EXPECT_TRUE(partitionsOf(QStringLiteral("New/"), id()).isEmpty());
  }
}

TEST_F(SynchTest, AFileRemovedOrEmptiedDuringASyncGetsNoRow) {
  // How often one read closes such a file: an add of one file reads it on the worker, once.
  const QString sample = dir_.path() + QStringLiteral("/sample.mp3");
  ASSERT_TRUE(QFile::copy(song(), sample));
  TReadCloses sampleCloses(sample);
  TBaseAdding(session_).AddFiles({bfiInfo, bfiTag}, QStringList{sample}, target_, false, QString());
  const int closesPerRead = sampleCloses.Count();
  ASSERT_GT(closesPerRead, 0);
  for (const TFileChange &c : fileChangesAfterReading()) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    ASSERT_TRUE(QDir(root()).removeRecursively());
    for (int i = 0; i < 4; ++i)
      put(QStringLiteral("%1.mp3").arg(i));
    const QString third = root() + QStringLiteral("2.mp3");
    TReadCloses closes(third);
    auto display = std::make_shared<THookDisplay>();
    // Changed once the readers ahead of the add are done with it.
    display->Hook = [&](THookDisplay &, int pos) {
      if (pos != 2)
        return;
      EXPECT_TRUE(closes.WaitFor(closesPerRead));
      c.change(third);
    };
    display_ = display;
    const TSyncResult r = syncTree({bfiInfo, bfiTag}, target_, true);
    display_.reset();
    EXPECT_EQ(rowOf(QStringLiteral("2.mp3")), -1);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(r.FailedFiles.Items.size(), 1);
    if (!r.FailedFiles.IsEmpty()) {
      EXPECT_EQ(r.FailedFiles.Items[0].Path, third);
      EXPECT_EQ(r.FailedFiles.Items[0].Reason, LangText(QLatin1String(c.reason)));
    }
    for (const char *kept : {"0.mp3", "1.mp3", "3.mp3"})
      EXPECT_GE(rowOf(QLatin1String(kept)), 0) << kept;
  }
}
