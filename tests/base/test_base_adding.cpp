// Adding files and folders on the private test server with files the encoders make: where a file
// goes when it is already registered, archived, elsewhere or moved on disk; sub-partitions per
// folder; cancel; hostile files; a failing file; the main thread writing during an add; the add's
// session killed half-way.
#include "base/BaseFile.h"
#include "base/BaseUserStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseAdding.h"
#include "base/BaseFileStore.h"
#include "base/BaseTextColumns.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/base/fileevents.h"
#include "tests/base/scratchrestore.h"
#include "tests/media/audiofixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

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

/// One second of tagged MP3, made once.
QString taggedMp3() {
  static const QString path =
      fixture(QStringLiteral("tagged.mp3"),
              {soxSignal(22050, 1, 1.0),
               {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                QStringLiteral("--tt"), QStringLiteral("Tag Title"), QStringLiteral("--ta"),
                QStringLiteral("Tag Artist"), QStringLiteral("%t"), QStringLiteral("%o")}});
  return path;
}

class AddingTest : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    ASSERT_FALSE(taggedMp3().isEmpty());
    ASSERT_TRUE(dir_.isValid());
    target_.DBID = partition(QStringLiteral("Target"));
    other_ = partition(QStringLiteral("Other"));
    // The other workstation's step is forced inside a batch by a hook: a batch that a slow
    // machine would end by its time ends by its count of files here.
    session_.SetBatchTimeForTests(kLiftedBatchTime);
  }
  void TearDown() override {
    SetProcessDisplayFactory({});
    SetSettings(nullptr);
    BaseFileStoreTest::TearDown();
  }
  /// Another workstation's session, its adds' batches ending by their count of files as this
  /// workstation's do.
  void openSession(TBaseSession &Other) {
    BaseFileStoreTest::openSession(Other);
    Other.SetBatchTimeForTests(kLiftedBatchTime);
  }
  QString root() const { return dir_.path() + u'/'; }
  /// A copy of the tagged MP3 at the relative path.
  QString put(const QString &rel) {
    const QString path = root() + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(taggedMp3(), path)) << rel.toStdString();
    return path;
  }
  /// Installs a hooked display for the next add.
  std::shared_ptr<THookDisplay> hook(std::function<void(THookDisplay &, int)> fn) {
    auto display = std::make_shared<THookDisplay>();
    display->Hook = std::move(fn);
    SetProcessDisplayFactory([display](const QString &, bool) { return display; });
    return display;
  }
  void add(const QStringList &paths, TBaseFileInfoTypes infos = {bfiInfo, bfiTag}) {
    added_ = adding_.AddFiles(infos, paths, target_, true, QString());
  }
  int rowOf(const QString &path) {
    int id = -1, part = -1;
    TBaseFileStore(session_).FindFileID(QFileInfo(path).fileName(), QFileInfo(path).path() + u'/', false, id, part);
    return id;
  }
  QString column(int id, const char *name) {
    return scalar(QStringLiteral("SELECT `%1` FROM `File` WHERE `File_Id` = %2").arg(QLatin1String(name)).arg(id))
        .toString();
  }

  QTemporaryDir dir_;
  static constexpr std::chrono::hours kLiftedBatchTime{1};
  /// The adds of the test's workstation, and what the last one did.
  TBaseAdding adding_{session_};
  TAddResult added_;
  TBasePartition target_;
  int other_ = 0;
};

}  // namespace

TEST_F(AddingTest, WhereAFileGoesDependsOnWhatIsRegistered) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  const int target = target_.DBID.AsInteger();
  struct Case {
    const char *what;
    std::function<int(const QString &path)> before;  // the row registered before, or -1
    TBaseFileInfoTypes infos;
    int added, ignored, rows;  // rows of that name afterwards
    bool sameRow;              // the registered row is the file's row afterwards
    int partition;             // of the file's row afterwards (-2: the registered row's, unchanged)
  };
  const auto folderOf = [](const QString &path) { return QFileInfo(path).path() + u'/'; };
  const auto nameOf = [](const QString &path) { return QFileInfo(path).fileName(); };
  // clang-format off
  const Case cases[] = {
      {"new", [](const QString &) { return -1; }, {bfiTag}, 1, 0, 1, false, target},
      {"already there", [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), target); }, {bfiTag}, 0, 0, 1,
       true, target},
      {"elsewhere", [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), other_); }, {bfiTag}, 0, 1, 1,
       true, other_},
      {"elsewhere with duplicates", [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), other_); },
       {bfiTag, bfiDuplicates}, 0, 1, 1, true, target},
      {"archived", [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), 0); }, {bfiTag}, 1, 0, 1, true,
       target},
      // Moved on disk: its stored place is gone, so the row follows the file to its new folder.
      {"moved, same size",
       [&](const QString &p) { return fileRow(nameOf(p), QStringLiteral("/gone/"), 0, QFileInfo(p).size()); },
       {bfiTag}, 1, 1, 1, true, target},
      {"moved, other size",
       [&](const QString &p) { return fileRow(nameOf(p), QStringLiteral("/gone/"), 0, QFileInfo(p).size() + 1); },
       {bfiTag}, 1, 0, 2, false, target},
      // A second copy whose first one is still in place is a file of its own.
      {"copied, same size",
       [&](const QString &p) {
         const QString first = put(QStringLiteral("first/") + nameOf(p));
         return fileRow(nameOf(p), folderOf(first), other_, QFileInfo(p).size());
       },
       {bfiTag}, 1, 0, 2, false, target},
  };
  // clang-format on
  int n = 0;
  for (const Case &c : cases) {
    const QString path = put(QStringLiteral("case%1/song%1.mp3").arg(++n));
    const int registered = c.before(path);
    add({path}, c.infos);
    EXPECT_EQ(added_.Added, c.added) << c.what;
    EXPECT_EQ(added_.Ignored, c.ignored) << c.what;
    EXPECT_EQ(added_.Failed, 0) << c.what;
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Name` = '%1'").arg(nameOf(path))).toInt(),
              c.rows)
        << c.what;
    const int row = rowOf(path);
    if (c.sameRow)
      EXPECT_EQ(row == -1 ? registered : row, registered) << c.what;
    else
      EXPECT_NE(row, registered) << c.what;
    EXPECT_EQ(partitionOf(c.sameRow ? registered : row), c.partition) << c.what;
  }
  // Without the setting a moved file is simply new.
  Settings().DialogModel.Synch_ByNameSize = false;
  const QString path = put(QStringLiteral("off/moved.mp3"));
  const int gone = fileRow(QStringLiteral("moved.mp3"), QStringLiteral("/gone/"), 0, QFileInfo(path).size());
  add({path});
  EXPECT_NE(rowOf(path), gone);
  EXPECT_EQ(partitionOf(gone), 0);
}

TEST_F(AddingTest, TakenOverRowsAreRefreshedAndKeepTheirWaveform) {
  const QString path = put(QStringLiteral("w/keep.mp3"));
  const int row = fileRow(QStringLiteral("keep.mp3"), root() + QStringLiteral("w/"), other_);
  exec(QStringLiteral("UPDATE `File` SET `Wave_Form` = REPEAT('7', 100000), `File_Title` = 'Old' WHERE `File_Id` = %1")
           .arg(row));
  const QString md5 =
      scalar(QStringLiteral("SELECT MD5(`Wave_Form`) FROM `File` WHERE `File_Id` = %1").arg(row)).toString();
  add({path}, {bfiInfo, bfiTag, bfiReload, bfiDuplicates});
  EXPECT_EQ(partitionOf(row), target_.DBID.AsInteger());
  EXPECT_TRUE(column(row, "File_Title").contains(QStringLiteral("Tag Title")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT MD5(`Wave_Form`) FROM `File` WHERE `File_Id` = %1").arg(row)).toString(),
            md5);
}

TEST_F(AddingTest, IdentifiersComeOnlyFromTheAddsOwnLookups) {
  // A record from media text of another base names a row of this one.
  const int unrelated = fileRow(QStringLiteral("unrelated.mp3"), QStringLiteral("/x/"), other_);
  TBaseFileList files;
  auto file = std::make_unique<TBaseFile>();
  file->SetFullFileName(put(QStringLiteral("foreign/f.mp3")));
  file->DBID = unrelated;
  files.Add(std::move(file));
  added_ = adding_.AddFiles({bfiTag}, files, target_, false, QString());
  EXPECT_EQ(column(unrelated, "File_Name"), QStringLiteral("unrelated.mp3"));
  EXPECT_EQ(partitionOf(unrelated), other_);
  EXPECT_EQ(count(QStringLiteral("File")), 2);
}

TEST_F(AddingTest, APathTwiceIsOneRow) {
  const QString path = put(QStringLiteral("twice/t.mp3"));
  add({path, path});
  EXPECT_EQ(added_.Added, 1);
  EXPECT_EQ(count(QStringLiteral("File")), 1);
}

TEST_F(AddingTest, LaterFilesOfOneAddFindTheRowsEarlierOnesMadeOrMoved) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  const QString folder = root() + QStringLiteral("batch/");
  const QString moved = put(QStringLiteral("batch/moved.mp3"));
  const int gone = fileRow(QStringLiteral("moved.mp3"), QStringLiteral("/gone/"), 0, QFileInfo(moved).size());
  const QString archived = put(QStringLiteral("batch/archived.mp3"));
  const int kept = fileRow(QStringLiteral("archived.mp3"), folder, 0);
  const QString elsewhere = put(QStringLiteral("batch/elsewhere.mp3"));
  const int there = fileRow(QStringLiteral("elsewhere.mp3"), folder, other_);
  const QString fresh = put(QStringLiteral("batch/fresh.mp3"));
  // Each one twice in one add: the second finds the row the first made, moved or brought back.
  add({moved, archived, elsewhere, fresh, moved, archived, elsewhere, fresh}, {bfiTag, bfiDuplicates});
  EXPECT_EQ(added_.Added, 3);
  EXPECT_EQ(added_.Ignored, 2);
  EXPECT_EQ(added_.Failed, 0);
  EXPECT_EQ(count(QStringLiteral("File")), 4);
  EXPECT_EQ(rowOf(moved), gone);
  EXPECT_EQ(rowOf(archived), kept);
  EXPECT_EQ(rowOf(elsewhere), there);
  for (const QString &path : {moved, archived, elsewhere, fresh})
    EXPECT_EQ(partitionOf(rowOf(path)), target_.DBID.AsInteger()) << path.toStdString();
}

TEST_F(AddingTest, NamesAreStoredAndFoundExactly) {
  // The collation takes each pair for one name; the disk does not.
  const QStringList names{QStringLiteral("Song.mp3"), QStringLiteral("song.mp3"),       QStringLiteral("Caf\u00e9.mp3"),
                          QStringLiteral("Cafe.mp3"), QStringLiteral("Cafe\u0301.mp3"), QStringLiteral("a.mp3")};
  QStringList paths;
  for (const QString &name : names)
    paths << put(QStringLiteral("exact/") + name);
  // "a.mp3 " is no media name, as in its folder: left out, never confused with "a.mp3".
  add(paths + QStringList{put(QStringLiteral("exact/a.mp3 "))});
  EXPECT_EQ(added_.LeftOut.NotMedia, (QMap<QString, int>{{QStringLiteral("mp3 "), 1}}));
  EXPECT_EQ(added_.Added, names.size());
  EXPECT_EQ(count(QStringLiteral("File")), names.size());
  add(paths);  // a rerun finds every one of them again
  EXPECT_EQ(added_.Added, 0);
  EXPECT_EQ(added_.Ignored, 0);
  EXPECT_EQ(count(QStringLiteral("File")), names.size());
}

TEST_F(AddingTest, SubPartitionsFollowTheFoldersAndAreReused) {
  for (const char *rel : {"X/A/1.mp3", "X/A/2.mp3", "X/A/3.mp3", "X/A/B/4.mp3"})
    put(QString::fromLatin1(rel));
  const QString outside = put(QStringLiteral("elsewhere/5.mp3"));
  const int partitions = count(QStringLiteral("Partition"));
  const TBaseFileInfoTypes infos{bfiTag, bfiRecurse, bfiSubPartitions};
  added_ = adding_.AddFolder(infos, root() + QStringLiteral("X"), target_, true);
  EXPECT_EQ(added_.Added, 4);
  const QVariant a = scalar(QStringLiteral("SELECT `Partition_Id` FROM `Partition` WHERE `Partition_Name` = 'A' AND "
                                           "`Partition_FId` = %1")
                                .arg(target_.DBID.AsInteger()));
  const QVariant b = scalar(QStringLiteral("SELECT `Partition_Id` FROM `Partition` WHERE `Partition_Name` = 'B' AND "
                                           "`Partition_FId` = %1")
                                .arg(a.toInt()));
  ASSERT_TRUE(a.isValid());
  ASSERT_TRUE(b.isValid());
  EXPECT_EQ(count(QStringLiteral("Partition")), partitions + 2);
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(b.toInt())),
      QVariant(root() + QStringLiteral("X/A/B/")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` = %1").arg(a.toInt())).toInt(), 3);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` = %1").arg(b.toInt())).toInt(), 1);

  // Again, with a file outside the base folder: the partitions are reused, that file goes to the target.
  added_ = adding_.AddFiles(infos, QStringList{outside, root() + QStringLiteral("X/A/B/4.mp3")}, target_, false,
                            root() + QStringLiteral("X"));
  EXPECT_EQ(count(QStringLiteral("Partition")), partitions + 2);
  EXPECT_EQ(partitionOf(rowOf(outside)), target_.DBID.AsInteger());
  // Without a base folder no sub-partition is made at all.
  added_ = adding_.AddFiles(infos, QStringList{put(QStringLiteral("Y/C/6.mp3"))}, target_, false, QString());
  EXPECT_EQ(count(QStringLiteral("Partition")), partitions + 2);
  // The archive cannot hold sub-partitions.
  EXPECT_THROW(adding_.AddFolder(infos, root() + QStringLiteral("X"), session_.ArchivePartition(), false), Exception);
}

TEST_F(AddingTest, SubPartitionsAreFoundByTheirExactFolder) {
  // The collation takes these folders for one; each is a partition of its own, made once.
  const QStringList folders{QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe"), QStringLiteral("CAFE"),
                            QStringLiteral("Cafe\u0301"), QStringLiteral("it's")};
  const int partitions = count(QStringLiteral("Partition"));
  const TBaseFileInfoTypes infos{bfiRecurse, bfiSubPartitions};
  // The second run adds a new file to each folder: it goes to the partition the first one made.
  for (int run = 0; run < 2; ++run) {
    const QString file = QStringLiteral("/%1.mp3").arg(run);
    for (const QString &folder : folders)
      put(QStringLiteral("Z/") + folder + file);
    added_ = adding_.AddFolder(infos, root() + QStringLiteral("Z"), target_, false);
    EXPECT_EQ(count(QStringLiteral("Partition")), partitions + folders.size()) << run;
    for (const QString &folder : folders) {
      const QString path = root() + QStringLiteral("Z/") + folder + u'/';
      auto lock = session_.Lock();
      session_.ExecuteQuery(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1")
                                .arg(partitionOf(rowOf(path + file.mid(1)))),
                            QString());
      EXPECT_EQ(session_.Query().AsString(0), path) << run;
    }
  }
}

TEST_F(AddingTest, CancelStopsBeforeTheNextFile) {
  QStringList paths;
  for (int i = 0; i < 6; ++i)
    paths << put(QStringLiteral("cancel/%1.mp3").arg(i));
  hook([](THookDisplay &d, int pos) {
    if (pos == 3)
      d.ProcessCancel();
  });
  add(paths);
  EXPECT_TRUE(added_.Canceled);
  EXPECT_EQ(added_.Added, 3);
  EXPECT_EQ(count(QStringLiteral("File")), 3);
}

TEST_F(AddingTest, HostileFilesAreReportedAndTheRestAdded) {
  const QString folder = root() + QStringLiteral("hostile/");
  const QStringList good{QStringLiteral("it's \"quoted\".mp3"), QStringLiteral("line\nbreak.mp3"),
                         QStringLiteral("emoji \U0001F3B5.mp3"), QStringLiteral("back\\slash.mp3")};
  for (const QString &name : good)
    put(QStringLiteral("hostile/") + name);
  QFile::copy(taggedMp3(), folder + QStringLiteral("cut.mp3"));
  QFile(folder + QStringLiteral("cut.mp3")).resize(700);
  // The folder holds only files the add can read: the folder scan lists regular files alone.
  added_ = adding_.AddFolder({bfiInfo, bfiTag, bfiWaveForm, bfiTrimFade}, folder, target_, true);
  EXPECT_EQ(added_.Failed, 0);
  EXPECT_EQ(added_.Added, good.size() + 1);
  for (const QString &name : good)
    EXPECT_NE(rowOf(folder + name), -1) << name.toStdString();

  // Named one by one (a dropped list), each of these is refused and reported, and none blocks.
  const QByteArray base = QFile::encodeName(folder);
  ASSERT_EQ(::mkfifo((base + "fifo.mp3").constData(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (base + "zero.mp3").constData()), 0);
  ASSERT_EQ(::symlink((base + "loop2.mp3").constData(), (base + "loop1.mp3").constData()), 0);
  ASSERT_EQ(::symlink((base + "loop1.mp3").constData(), (base + "loop2.mp3").constData()), 0);
  QFile(folder + QStringLiteral("empty.mp3")).open(QIODevice::WriteOnly);
  const int bad = ::open((base + "bad\xff\xfe.mp3").constData(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(bad, 0);
  ::close(bad);
  QStringList refused;
  // The folder has a media name: a name outside the media mask is left out before any look at it.
  for (const char *name : {"fifo.mp3", "zero.mp3", "loop1.mp3", "empty.mp3", "sub.mp3"})
    refused << folder + QLatin1String(name);
  QDir().mkpath(folder + QStringLiteral("sub.mp3"));
  refused << QFile::decodeName(base + "bad\xff\xfe.mp3");
  refused << folder + QString(300, u'n') + QStringLiteral(".mp3");
  const QString fine = put(QStringLiteral("hostile2/fine.mp3"));
  add(refused + QStringList{fine});
  EXPECT_EQ(added_.Failed, refused.size());
  EXPECT_EQ(added_.Added, 1);
  EXPECT_NE(rowOf(fine), -1);
  QFile::remove(folder + QStringLiteral("loop1.mp3"));
  QFile::remove(folder + QStringLiteral("loop2.mp3"));
}

TEST_F(AddingTest, AFailingFileTakesTheNamesItMadeWithIt) {
  QStringList paths;
  for (const char *name : {"1.mp3", "bad.mp3", "3.mp3"})
    paths << put(QStringLiteral("fail/") + QLatin1String(name));
  exec(QStringLiteral("CREATE TRIGGER `refuse_bad` BEFORE INSERT ON `File` FOR EACH ROW BEGIN IF NEW.`File_Name` = "
                      "'bad.mp3' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
  TBaseFileList files;
  for (const QString &path : paths) {
    auto f = std::make_unique<TBaseFile>();
    f->SetFullFileName(path);
    f->Artist.Name = path.contains(QLatin1String("bad")) ? QStringLiteral("Only Bad") : QStringLiteral("Good");
    files.Add(std::move(f));
  }
  // The lists of the data object hear of new rows once per table, on the main thread, after the add.
  QList<TBaseTableType> told;
  bool onMain = true;
  session_.SetUpdateIDNotifier([&](TBaseTableType table) {
    told << table;
    onMain = onMain && TThreadUtil::IsMainThread() && count(QStringLiteral("File")) == 2;
  });
  added_ = adding_.AddFiles({bfiInfo}, files, target_, false, QString());
  EXPECT_EQ(told, QList<TBaseTableType>{tblArtist});
  EXPECT_TRUE(onMain);
  EXPECT_EQ(added_.Failed, 1);
  EXPECT_EQ(added_.Added, 2);
  EXPECT_EQ(count(QStringLiteral("File")), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = 'Only Bad'")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = 'Good'")).toInt(), 1);
  EXPECT_TRUE(files.Items(1)->DBID.IsNull());
}

TEST_F(AddingTest, TheMainThreadWritesWhileAnAddRuns) {
  QStringList paths;
  for (int i = 0; i < 4; ++i)
    paths << put(QStringLiteral("main/%1.mp3").arg(i));
  int albumId = 0;
  hook([&](THookDisplay &, int pos) {
    if (pos != 2)
      return;
    // The worker waits for the main thread, which writes through the main thread's session.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          TBaseAlbum album;
          album.Name = QStringLiteral("Written meanwhile");
          TBaseRecords(session_).SaveBaseData(album);
          albumId = album.DBID.AsInteger();
        },
        Qt::BlockingQueuedConnection);
  });
  add(paths);
  EXPECT_GT(albumId, 0);
  EXPECT_EQ(added_.Added, 4);
  EXPECT_EQ(count(QStringLiteral("File")), 4);
  EXPECT_EQ(count(QStringLiteral("Album")), 1);
}

TEST_F(AddingTest, AKilledSessionReplaysItsBatchOnce) {
  QStringList paths;
  for (int i = 0; i < 5; ++i)
    paths << put(QStringLiteral("kill/%1.mp3").arg(i));
  bool killed = false;
  hook([&](THookDisplay &, int pos) {
    if (pos != 4 || killed)
      return;
    killed = true;
    killWorkerSessions();
  });
  add(paths);
  EXPECT_TRUE(killed);
  EXPECT_EQ(added_.Added, 5);
  EXPECT_EQ(count(QStringLiteral("File")), 5);
}

TEST_F(AddingTest, AnUnreadableFileIsReported) {
  // Root reads every file: the checks run where file modes hold.
  if (!talvenor::test::checksOfFileRightsRunHere())
    return;
  const QString locked = put(QStringLiteral("locked/locked.mp3"));
  const QString open = put(QStringLiteral("locked/open.mp3"));
  ASSERT_TRUE(QFile::setPermissions(locked, {}));
  add({locked, open});
  EXPECT_EQ(added_.Failed, 1);
  EXPECT_EQ(added_.Added, 1);
  EXPECT_EQ(rowOf(locked), -1);
}

TEST_F(AddingTest, AnAddFindsAndMakesTheReferenceRowsAFileAtATimeWould) {
  // Names the collation takes for one (case, accents, trailing blanks), rows there before, text
  // that must stay text in a statement; artist and album of each file.
  exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Cafe'), ('Old')"));
  exec(QStringLiteral("INSERT INTO `Album` (`Album_Name`) VALUES ('SAME')"));
  const QList<std::pair<QString, QString>> names{{QStringLiteral("Caf\u00e9"), QStringLiteral("same")},
                                                 {QStringLiteral("Zo\u00eb"), QStringLiteral("First")},
                                                 {QStringLiteral("ZOE"), QStringLiteral("first ")},
                                                 {QStringLiteral("Zoe "), QStringLiteral("FIRST")},
                                                 {QStringLiteral("Zoe\u0308"), QStringLiteral("First")},
                                                 {QStringLiteral("new"), QString()},
                                                 {QStringLiteral("NEW"), QStringLiteral("  ")},
                                                 {QStringLiteral("Old"), QStringLiteral("Other")},
                                                 {QStringLiteral("O'Brien :Name %1 \\"), QStringLiteral("other")},
                                                 {QStringLiteral("Cafe"), QStringLiteral("Same")},
                                                 {QStringLiteral("Zoe\u0308"), QStringLiteral("Last")}};
  const auto records = [&](const QString &folder) {
    auto files = std::make_unique<TBaseFileList>();
    for (qsizetype i = 0; i < names.size(); ++i) {
      auto f = std::make_unique<TBaseFile>();
      f->SetFullFileName(put(folder + QStringLiteral("/%1.mp3").arg(i)));
      f->Artist.Name = names[i].first;
      f->Album.Name = names[i].second;
      files->Add(std::move(f));
    }
    return files;
  };
  // Per file the names of the rows it was given, then the tables' names in row order.
  const auto rowsNamed = [&](const QList<int> &artists, const QList<int> &albums) {
    QStringList seen;
    for (qsizetype i = 0; i < artists.size(); ++i)
      seen << scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` WHERE `Artist_Id` = %1").arg(artists[i]))
                      .toString() +
                  u'|' +
                  scalar(QStringLiteral("SELECT `Album_Name` FROM `Album` WHERE `Album_Id` = %1").arg(albums[i]))
                      .toString();
    for (const char *table : {"Artist", "Album"})
      seen << scalar(QStringLiteral("SELECT GROUP_CONCAT(`%1_Name` ORDER BY `%1_Id` SEPARATOR '|') FROM `%1`")
                         .arg(QLatin1String(table)))
                  .toString();
    return seen;
  };

  // A file at a time, rolled back.
  QStringList alone;
  {
    const auto files = records(QStringLiteral("alone"));
    QList<int> artists, albums;
    session_.StartTransaction();
    for (int i = 0; i < files->Count(); ++i) {
      TBaseFileStore(session_).UpdateFileIDs(*files->Items(i));
      artists << files->Items(i)->Artist.DBID.AsInteger();
      albums << files->Items(i)->Album.DBID.AsInteger();
    }
    alone = rowsNamed(artists, albums);
    session_.Rollback();
  }
  ASSERT_EQ(count(QStringLiteral("Artist")), 2);

  const auto files = records(QStringLiteral("added"));
  added_ = adding_.AddFiles({bfiInfo}, *files, target_, false, QString());
  ASSERT_EQ(added_.Added, names.size());
  QList<int> artists, albums;
  for (int i = 0; i < files->Count(); ++i) {
    const int id = files->Items(i)->DBID.AsInteger();
    artists << column(id, "Artist_Id").toInt();
    albums << column(id, "Album_Id").toInt();
  }
  EXPECT_EQ(rowsNamed(artists, albums), alone);
}

// Tags longer than their columns (the artist, "artist - title", the album, the genre) are cut to
// fit at a whole character: never between a letter and its combining accent, never inside a
// character outside the basic plane, which counts as one as the server counts. The add says which
// files and fields were cut, in the user's language.
TEST_F(AddingTest, TagsLongerThanTheirColumnsAreCutAtACharacterAndSaidSo) {
  const QString path = put(QStringLiteral("long/long.mp3"));
  const QString accented = QString(254, u'A') + QStringLiteral("e\u0301") + QString(50, u'Z');
  const QString album = QString(254, u'c') + QStringLiteral("\U0001F600dd");
  const QString genre = QString(70, u'g');
  {
    TBaseFile tagged;
    tagged.SetFullFileName(path);
    tagged.Song = QStringLiteral("Song");
    tagged.Artist.Name = accented;
    tagged.Album.Name = album;
    tagged.Style.Name = genre;
    tagged.InfoToFile({bfiTag});
  }
  const auto english = qScopeGuard([] { LanguageManager().ChangeLocale(QStringLiteral("ENG")); });
  for (const char *language : {"ENG", "RUS"}) {
    SCOPED_TRACE(language);
    exec(QStringLiteral("DELETE FROM `File`"));
    LanguageManager().ChangeLocale(QString::fromLatin1(language));
    add({path});
    ASSERT_EQ(added_.Failed, 0) << added_.FailedFiles.Summary().toStdString();
    ASSERT_EQ(added_.Added, 1);
    const int id = rowOf(path);
    const auto named = [&](const char *table, const char *idColumn) {
      return scalar(QStringLiteral("SELECT `%1_Name` FROM `%1` WHERE `%1_Id` = %2")
                        .arg(QLatin1String(table), column(id, idColumn)))
          .toString();
    };
    EXPECT_EQ(named("Artist", "Artist_Id"), QString(254, u'A'));
    EXPECT_EQ(column(id, "File_Title"), QString(254, u'A'));
    EXPECT_EQ(named("Album", "Album_Id"), QString(254, u'c') + QStringLiteral("\U0001F600"));
    EXPECT_EQ(named("Style", "Style_Id"), QString(63, u'g'));
    EXPECT_EQ(column(id, "File_Song"), QStringLiteral("Song"));
    ASSERT_EQ(added_.TextsCut.Items.size(), 1);
    EXPECT_EQ(added_.TextsCut.Items[0].Path, path);
    EXPECT_EQ(QSet<QString>(added_.TextsCut.Items[0].Columns.begin(), added_.TextsCut.Items[0].Columns.end()),
              QSet<QString>({"Artist_Name", "File_Title", "Album_Name", "Style_Name"}));
    const QString said = added_.TextsCut.Summary();
    EXPECT_TRUE(said.startsWith(LangFormat(QStringLiteral("CutTexts.Summary"), QStringLiteral("1"))))
        << said.toStdString();
    EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
  }
  // The same names added again find the rows the first add made.
  EXPECT_EQ(count(QStringLiteral("Artist")), 1);
  EXPECT_EQ(count(QStringLiteral("Album")), 1);
}

// Texts cut to their columns: at the last whole character that fits, as the server counts.
TEST(TextColumns, ATextIsCutAtTheLastWholeCharacterThatFits) {
  using talvenor::base::FitText;
  struct Case {
    QString text;
    qsizetype chars;
    QString fitted;
    bool cut;
  } cases[] = {
      {QStringLiteral("abc"), 3, QStringLiteral("abc"), false},
      {QStringLiteral("abcd"), 3, QStringLiteral("abc"), true},
      {QStringLiteral("ab\U0001F600"), 3, QStringLiteral("ab\U0001F600"), false},  // 4 UTF-16 units, 3 chars
      {QStringLiteral("ab\U0001F600x"), 3, QStringLiteral("ab\U0001F600"), true},
      {QStringLiteral("abe\u0301"), 3, QStringLiteral("ab"), true},        // never the e without its accent
      {QStringLiteral("\U0001F469\u200D\U0001F467"), 2, QString(), true},  // one emoji of three
      {QStringLiteral("\u0451\u043b\u043a\u0430"), 2, QStringLiteral("\u0451\u043b"), true},
      {QString(), 3, QString(), false},
  };
  for (const Case &c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(FitText(c.text, c.chars, &cut), c.fitted) << c.text.toStdString();
    EXPECT_EQ(cut, c.cut) << c.text.toStdString();
  }
}

TEST_F(AddingTest, OneFolderInAnySpellingGivesOneRowPerFileAndOnePartitionPerFolder) {
  put(QStringLiteral("one/a.mp3"));
  put(QStringLiteral("one/sub/b.mp3"));
  const int partitions = count(QStringLiteral("Partition"));
  const TBaseFileInfoTypes infos{bfiTag, bfiRecurse, bfiSubPartitions};
  const QString spellings[] = {root() + QStringLiteral("one"), root() + QStringLiteral("./one/"),
                               dir_.path() + QStringLiteral("//one//"), root() + QStringLiteral("one/sub/../")};
  for (const QString &folder : spellings) {
    added_ = adding_.AddFolder(infos, folder, target_, false);
    EXPECT_EQ(count(QStringLiteral("File")), 2) << folder.toStdString();
    EXPECT_EQ(count(QStringLiteral("Partition")), partitions + 1) << folder.toStdString();
  }
  // Single files spelled so, and a partition looked up by such a folder.
  add({dir_.path() + QStringLiteral("//one/./a.mp3"), root() + QStringLiteral("one/sub//b.mp3")});
  EXPECT_EQ(count(QStringLiteral("File")), 2);
  TBasePartition sub;
  sub.ParentID = target_.DBID;
  sub.Folder = root() + QStringLiteral("one//sub/.");
  TBasePartitionTree(session_).AddPartition(sub, true);
  EXPECT_EQ(count(QStringLiteral("Partition")), partitions + 1);
  // Stored, every folder is in its clean spelling.
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT `File_Path` ORDER BY `File_Path`) FROM `File`")).toString(),
      root() + QStringLiteral("one/,") + root() + QStringLiteral("one/sub/"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1")
                       .arg(sub.DBID.AsInteger()))
                .toString(),
            root() + QStringLiteral("one/sub/"));
}

TEST_F(AddingTest, ARowStoredInAnotherSpellingOfItsFolderIsTheFilesRow) {
  const QString path = put(QStringLiteral("old/a.mp3"));
  // As an earlier version stored it: the folder as typed.
  exec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES ('a.mp3', '%1', %2)")
           .arg(dir_.path() + QStringLiteral("//old/."))
           .arg(target_.DBID.AsInteger()));
  add({path});
  EXPECT_EQ(added_.Added, 0);
  EXPECT_EQ(count(QStringLiteral("File")), 1);
}

TEST_F(AddingTest, AFolderAddSaysWhatItLeftOutAndWhy) {
  put(QStringLiteral("mixed/a.mp3"));
  put(QStringLiteral("mixed/b.mp3"));
  put(QStringLiteral("mixed/deeper/c.mp3"));
  for (const char *rel :
       {"mixed/song.m4a", "mixed/deeper/other.m4a", "mixed/notes.txt", "mixed/README", "mixed/.hidden"})
    QFile(root() + QString::fromLatin1(rel)).open(QIODevice::WriteOnly);
  // A folder whose name the base cannot store: said as what it is, its files not added.
  const QByteArray latin1 = QFile::encodeName(root() + QStringLiteral("mixed/")) + "caf\xe9";
  ASSERT_EQ(::mkdir(latin1.constData(), 0755), 0);
  {
    QFile source(taggedMp3());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const int fd = ::open((latin1 + "/x.mp3").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
  }
  struct Case {
    TBaseFileInfoTypes infos;
    QMap<QString, int> notMedia;
    QStringList notUTF8;
    int added;
  };
  const QString notUTF8 = root() + QStringLiteral("mixed/caf\\xE9/");
  const Case cases[] = {
      {{bfiTag}, {{"m4a", 1}, {"txt", 1}, {"", 1}}, {}, 2},  // sub-folders are not walked
      {{bfiTag, bfiRecurse}, {{"m4a", 2}, {"txt", 1}, {"", 1}}, {notUTF8}, 1},
  };
  for (const Case &c : cases) {
    added_ = adding_.AddFolder(c.infos, root() + QStringLiteral("mixed"), target_, false);
    EXPECT_EQ(added_.Added, c.added);
    EXPECT_EQ(added_.Failed, 0);
    EXPECT_EQ(added_.LeftOut.NotMedia, c.notMedia);
    EXPECT_EQ(added_.LeftOut.NotUTF8, c.notUTF8);
  }
  EXPECT_EQ(added_.LeftOut.Count(), 5);
  // A list of files names no folder: nothing is said to be left out.
  add({root() + QStringLiteral("mixed/a.mp3")});
  EXPECT_TRUE(added_.LeftOut.IsEmpty());
  // The temporary folder's clean-up cannot name it.
  ::unlink((latin1 + "/x.mp3").constData());
  ::rmdir(latin1.constData());
}

TEST_F(AddingTest, TwoWorkstationsAddingOneFolderMakeOneRowPerFileAndOneArtist) {
  // The other workstation starts its add of the same folder while this one is half-way through
  // its first batch: it waits, then finds what this one added, whichever partition it adds to.
  // With the files' artist stored already the two adds share no new name: only the files'
  // folder is theirs in common.
  struct Case {
    const char *what;
    int partition;  // the other workstation's target
    int otherAdded, otherIgnored;
    bool artistStored;
  };
  const Case cases[] = {
      {"into the same partition", target_.DBID.AsInteger(), 0, 0, false},
      {"into a partition of another tree", other_, 0, 3, false},
      {"into another tree, the artist stored", other_, 0, 3, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Artist`"));
    if (c.artistStored)
      exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Tag Artist')"));
    const QString folder = root() + QString::number(c.partition) + u'/';
    const QStringList paths{put(QString::number(c.partition) + QStringLiteral("/a.mp3")),
                            put(QString::number(c.partition) + QStringLiteral("/b.mp3")),
                            put(QString::number(c.partition) + QStringLiteral("/c.mp3"))};
    TBaseSession second;
    openSession(second);
    TBaseAdding secondAdding(second);
    TAddResult otherAdded;
    TBasePartition otherTarget;
    otherTarget.DBID = c.partition;
    std::unique_ptr<std::thread> otherAdd;
    std::atomic<bool> otherDone = false;
    std::exception_ptr otherError;
    hook([&](THookDisplay &, int pos) {
      if (pos != 2 || otherAdd)
        return;
      otherAdd = std::make_unique<std::thread>([&] {
        try {
          otherAdded = secondAdding.AddFiles({bfiInfo, bfiTag}, paths, otherTarget, false, QString());
        } catch (...) {
          otherError = std::current_exception();
        }
        otherDone = true;
      });
      EXPECT_TRUE(waitUntilALockIsAwaited([&] { return otherDone.load(); }));
    });
    add(paths);
    ASSERT_TRUE(otherAdd);
    otherAdd->join();
    EXPECT_FALSE(otherError);
    EXPECT_EQ(added_.Added, 3);
    EXPECT_EQ(otherAdded.Added, c.otherAdded);
    EXPECT_EQ(otherAdded.Ignored, c.otherIgnored);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Path` = :P"), {QStringLiteral("P"), folder})
            .toInt(),
        3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = 'Tag Artist'")).toInt(), 1);
  }
}

TEST_F(AddingTest, APartitionIsNotDeletedUnderAnAddNorAddedToOnceDeleted) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  put(QStringLiteral("del/top.mp3"));
  put(QStringLiteral("del/Sub/one.mp3"));
  put(QStringLiteral("del/Sub/two.mp3"));
  const TBaseFileInfoTypes infos{bfiInfo, bfiTag, bfiRecurse, bfiSubPartitions};
  TBaseSession second;
  openSession(second);

  // Deleted on the other workstation during the add: the delete is refused and the add lands
  // whole.
  QString refusal;
  const int partitionsBefore = count(QStringLiteral("Partition"));
  hook([&](THookDisplay &, int pos) {
    if (pos != 2)
      return;
    try {
      TBasePartitionTree(second).DeletePartition(target_, true);
    } catch (const Exception &e) {
      refusal = e.message();
    }
  });
  added_ = adding_.AddFolder(infos, root() + QStringLiteral("del"), target_, true);
  EXPECT_FALSE(refusal.isEmpty());
  EXPECT_EQ(count(QStringLiteral("Partition")), partitionsBefore + 1);  // the target and "Sub"
  EXPECT_EQ(added_.Added, 3);
  EXPECT_EQ(added_.Failed, 0);
  EXPECT_EQ(count(QStringLiteral("File")), 3);
  SetProcessDisplayFactory({});

  // Deleted before the add, which still names it: refused, nothing written.
  TBasePartitionTree(second).DeletePartition(target_, true);
  const int partitions = count(QStringLiteral("Partition"));
  put(QStringLiteral("del2/top.mp3"));
  put(QStringLiteral("del2/Sub/one.mp3"));
  EXPECT_THROW(adding_.AddFolder(infos, root() + QStringLiteral("del2"), target_, false), Exception);
  EXPECT_EQ(count(QStringLiteral("Partition")), partitions);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IS NOT NULL")).toInt(), 0);
}

TEST_F(AddingTest, AnAddWhoseSessionIsLostTakesItsLockAgainBeforeItGoesOn) {
  QStringList paths;
  for (int i = 0; i < 4; ++i)
    paths << put(QStringLiteral("lost/%1.mp3").arg(i));
  // The add does not wait: the lock is another workstation's now.
  session_.SetRunTreeLockWaitForTests(0);
  TBaseSession locker;
  bool killed = false;
  int committedAtKill = -1;
  hook([&](THookDisplay &, int pos) {
    if (pos != 2 || killed)
      return;
    killed = true;
    committedAtKill = killWorkerAndTakeTreeLock(locker, target_.DBID.AsInteger());
  });
  EXPECT_THROW(add(paths), Exception);
  EXPECT_TRUE(killed);
  EXPECT_LE(committedAtKill, 1);
  EXPECT_EQ(count(QStringLiteral("File")), committedAtKill);
}

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// One rule for a file named one by one and a file found in its folder: the name decides whether
// the base takes its kind at all (a list is left out and counted, not registered), and the
// content whether it is audio (noise or text under an audio name is refused by name, as an empty
// file is); audio under another kind's name is still audio.
TEST_F(AddingTest, NamesAndContentDecideAlikeForFilesNamedOneByOneAndFoundInTheirFolder) {
  const QString ogg =
      fixture(QStringLiteral("tone.ogg"), {soxSignal(22050, 1, 1.0),
                                           {QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-o"),
                                            QStringLiteral("%o"), QStringLiteral("%t")}});
  ASSERT_FALSE(ogg.isEmpty());
  struct File {
    const char *name;
    std::function<bool(const QString &)> make;
    bool registered;
    bool noAudio;  // refused by name for its content
  };
  const auto copyOf = [](const QString &source) {
    return [source](const QString &path) { return QFile::copy(source, path); };
  };
  const auto bytes = [](const QByteArray &content) {
    return [content](const QString &path) { return writeBytes(path, content); };
  };
  const File kinds[] = {
      {"song.mp3", copyOf(taggedMp3()), true, false},
      {"ogg named as mp3.mp3", copyOf(ogg), true, false},
      {"broken.mp3", bytes(talvenor::test::noiseBytes(50000)), false, true},
      {"text.mp3", bytes("Artist - Title\nnot a sound in here\n"), false, true},
      {"list.m3u", bytes("#EXTM3U\nsong.mp3\n"), false, false},
      {"notes.txt", bytes("notes\n"), false, false},
  };
  const QMap<QString, int> leftOut{{QStringLiteral("m3u"), 1}, {QStringLiteral("txt"), 1}};
  for (const bool oneByOne : {true, false}) {
    SCOPED_TRACE(oneByOne ? "named one by one" : "the folder");
    const QString folder = root() + (oneByOne ? QStringLiteral("names/") : QStringLiteral("folder/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList paths;
    for (const File &f : kinds) {
      ASSERT_TRUE(f.make(folder + QString::fromUtf8(f.name))) << f.name;
      paths << folder + QString::fromUtf8(f.name);
    }
    if (oneByOne)
      add(paths);
    else
      added_ = adding_.AddFolder({bfiInfo, bfiTag}, folder, target_, false);
    EXPECT_EQ(added_.LeftOut.NotMedia, leftOut);
    QStringList refused;
    for (const TFailedFiles::TItem &item : added_.FailedFiles.Items) {
      EXPECT_EQ(item.Reason, LangText(QStringLiteral("Error.AddFile.NoAudio"))) << item.Path.toStdString();
      refused << item.Path;
    }
    for (const File &f : kinds) {
      const QString path = folder + QString::fromUtf8(f.name);
      EXPECT_EQ(rowOf(path) != -1, f.registered) << f.name;
      EXPECT_EQ(refused.contains(path), f.noAudio) << f.name;
    }
    EXPECT_EQ(added_.Failed, 2);
    EXPECT_EQ(added_.Added, 2);
  }
}

// The add opens and probes a file once: whether it holds audio comes from the read of its
// information. Its read calls, past those of an add that reads no file (one named but not there),
// are those of reading the information alone; a second probe of the content would add its own.
TEST_F(AddingTest, AnAddReadsAFileAsOftenAsReadingItsInformationAlone) {
  const QStringList oggenc{QStringLiteral("oggenc"), QStringLiteral("-Q"), QStringLiteral("-o"), QStringLiteral("%o"),
                           QStringLiteral("%t")};
  const QStringList flac{QStringLiteral("flac"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("%o"),
                         QStringLiteral("%t")};
  const QStringList wav{QStringLiteral("sox"), QStringLiteral("%t"), QStringLiteral("%o")};
  const QString kinds[] = {
      taggedMp3(),
      fixture(QStringLiteral("tone.ogg"), {soxSignal(22050, 1, 1.0), oggenc}),
      fixture(QStringLiteral("tone.flac"), {soxSignal(22050, 1, 1.0), flac}),
      fixture(QStringLiteral("tone.wav"), {soxSignal(22050, 1, 1.0), wav}),
  };
  // Read calls, not a clock: every thread's, the ended ones' too; the server's answers come by
  // recv, which is not counted.
  const auto readCallsSoFar = [] { return talvenor::test::processReadsSoFar("syscr"); };
  ASSERT_GE(readCallsSoFar(), 0);
  const TBaseFileInfoTypes infos{bfiInfo, bfiTag};
  for (const QString &source : kinds) {
    ASSERT_FALSE(source.isEmpty());
    const QString ext = QFileInfo(source).suffix();
    SCOPED_TRACE(ext.toStdString());
    const QString folder = root() + ext + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto readCalls = [&](const std::function<void()> &work) {
      const qint64 before = readCallsSoFar();
      work();
      return readCallsSoFar() - before;
    };
    const QString alone = folder + QStringLiteral("alone.") + ext;
    ASSERT_TRUE(QFile::copy(source, alone));
    TBaseFile record;
    record.SetFullFileName(alone);
    ASSERT_TRUE(record.InfoFromFile(infos));                   // the readers' first use of the kind is not counted
    add({folder + QStringLiteral("not there first.") + ext});  // nor the add's
    // The count is the whole process's: another thread (one of the run before, one woken
    // meanwhile) may read while one is counted. Each is taken five times and the least kept, as
    // the work's own reads; beside twice as many busy loops as cores the add still counted one
    // read more than that in every try. A second probe of the content would add as many as
    // reading the information does, so a read or two either way is left to the other threads.
    qint64 info = -1, addOnly = -1, withFile = -1, counting = -1;
    const auto least = [](qint64 &Least, qint64 Count) { Least = Least < 0 ? Count : std::min(Least, Count); };
    for (int i = 0; i < 5; ++i) {
      const QString added = folder + QStringLiteral("added %1.").arg(i) + ext;
      ASSERT_TRUE(QFile::copy(source, added));
      least(info, readCalls([&] { record.InfoFromFile(infos); }));
      least(addOnly, readCalls([&] { add({folder + QStringLiteral("not there %1.").arg(i) + ext}); }));
      least(withFile, readCalls([&] { add({added}); }));
      ASSERT_EQ(added_.Added, 1);
      least(counting, readCalls([] {}));  // the look at the count itself
    }
    constexpr qint64 kOtherThreads = 2;
    ASSERT_GT(info - counting, 2 * kOtherThreads);
    EXPECT_LE(std::abs((withFile - addOnly) - (info - counting)), kOtherThreads)
        << "the add: " << withFile - addOnly << " read calls; the information alone: " << info - counting;
  }
}

// With the fade's default detector (15 % of full scale), an add that finds silence at the ends
// takes only what is silent: a tone quieter than the threshold throughout keeps all of its sound;
// a loud tone after a second of silence loses that second.
TEST_F(AddingTest, AnAddNeverTakesAWholeFileForSilence) {
  const QStringList lame{QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"),
                         QStringLiteral("128"),  QStringLiteral("%t"),      QStringLiteral("%o")};
  const auto tone = [](const char *gain, const char *pad) {
    return QStringList{QStringLiteral("sox"), QStringLiteral("-n"),    QStringLiteral("-r"), QStringLiteral("44100"),
                       QStringLiteral("-c"),  QStringLiteral("2"),     QStringLiteral("-b"), QStringLiteral("16"),
                       QStringLiteral("%t"),  QStringLiteral("synth"), QStringLiteral("8"),  QStringLiteral("sine"),
                       QStringLiteral("440"), QStringLiteral("gain"),  QLatin1String(gain),  QStringLiteral("pad"),
                       QLatin1String(pad),    QStringLiteral("0")};
  };
  const struct {
    const char *name;
    QString source;
    int trimStart;  // ms, decoded
  } cases[] = {
      {"quiet.mp3", fixture(QStringLiteral("quiet-8s.mp3"), {tone("-18", "0"), lame}), 0},
      {"after silence.mp3", fixture(QStringLiteral("loud-after-1s.mp3"), {tone("-6", "1"), lame}), 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.source.isEmpty());
    const QString path = root() + QLatin1String(c.name);
    ASSERT_TRUE(QFile::copy(c.source, path));
    add({path}, {bfiInfo, bfiTrimFade});
    const int id = rowOf(path);
    ASSERT_NE(id, -1);
    EXPECT_NEAR(column(id, "Trim_Start").toInt(), c.trimStart, 60) << column(id, "File_Duration").toStdString();
    EXPECT_NEAR(column(id, "Trim_End").toInt(), 0, 60);
  }
}

TEST_F(AddingTest, AnAddWritesNothingIntoABaseRestoredAfterItStarted) {
  // The restore's swap lands after the window's check and the add's lock, before its first batch
  // (for a folder with sub-folders: after the sub-partitions were committed).
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  struct Case {
    const char *what;
    TBaseFileInfoTypes infos;
    int zero;  // the position 0 the swap lands on: the one the batches start from
  };
  const Case cases[] = {
      {"files into a partition", {bfiInfo, bfiTag}, 1},
      {"a folder with sub-folders", {bfiInfo, bfiTag, bfiRecurse, bfiSubPartitions}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const QString folder = root() + QString::number(c.zero) + u'/';
    put(QString::number(c.zero) + QStringLiteral("/a.mp3"));
    put(QString::number(c.zero) + QStringLiteral("/Sub/b.mp3"));
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
    talvenor::test::TScratchRestore restore(session_.DBLogin(), name_);
    restore.Backup(
        QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored studio' WHERE `Partition_Id` = %1")
            .arg(target_.DBID.AsInteger()));
    const int partitions = count(QStringLiteral("Partition"));
    int zeros = 0;
    hook([&](THookDisplay &, int pos) {
      if (pos == 0 && ++zeros == c.zero)
        restore.Swap();
    });
    QString said;
    try {
      added_ = adding_.AddFolder(c.infos, folder, target_, true);
    } catch (const Exception &e) {
      said = e.message();
    }
    ASSERT_TRUE(restore.Swapped());
    EXPECT_EQ(said, talvenor::test::restoredText());
    EXPECT_EQ(count(QStringLiteral("File")), 0);
    EXPECT_EQ(count(QStringLiteral("Partition")), partitions);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = %1")
                         .arg(target_.DBID.AsInteger()))
                  .toString(),
              "Restored studio");
  }
}

// The base deleted (and made again, empty, or not) on another workstation after the add began:
// its first batch says so in the user's words, as a replaced base, not in the server's ("Unknown
// database", a table missing).
TEST_F(AddingTest, AnAddIntoABaseDeletedAfterItStartedSaysTheBaseWasReplaced) {
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  TBaseSession other;
  openSession(other);
  for (const bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "made again" : "deleted");
    const QString path = put(QStringLiteral("dropped%1/a.mp3").arg(int(madeAgain)));
    hook([&](THookDisplay &, int pos) {
      if (pos != 0)
        return;
      auto lock = other.Lock();
      other.ExecuteRaw(("DROP DATABASE " + QuoteIdentifier(name_)).toUtf8());
      if (madeAgain)
        other.ExecuteRaw(("CREATE DATABASE " + QuoteIdentifier(name_)).toUtf8());
    });
    QString said;
    try {
      add({path});
    } catch (const Exception &e) {
      said = e.message();
    }
    SetProcessDisplayFactory({});
    {
      auto lock = other.Lock();
      other.ExecuteRaw(("CREATE DATABASE IF NOT EXISTS " + QuoteIdentifier(name_)).toUtf8());
    }
    EXPECT_EQ(said, talvenor::test::restoredText());
  }
}

// The add locks its tree only while a batch is written, never while its files are read: a
// partition moved out of the tree or into it while the add reads moves at once; one moved while
// a batch is written waits for that batch's commit, then moves. Either way the add's files reach
// their partition, wherever its tree is then.
TEST_F(AddingTest, APartitionMovesOutOfOrIntoATreeWhileAnAddReadsOrWritesIntoIt) {
  struct Case {
    const char *what;
    int moved, parent;
  };
  const int top = partition(QStringLiteral("Top"));
  const Case cases[] = {
      {"out of the tree the add writes into", target_.DBID.AsInteger(), top},
      {"into the tree the add writes into", other_, target_.DBID.AsInteger()},
  };
  TBaseSession second;
  openSession(second);
  int n = 0;
  for (const bool whileWritten : {false, true})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(whileWritten ? "while a batch is written, " : "while the files are read, ") + c.what);
      exec(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = NULL WHERE `Partition_Id` IN (%1, %2)")
               .arg(target_.DBID.AsInteger())
               .arg(other_));
      QStringList paths;
      ++n;
      for (int i = 0; i < 3; ++i)
        paths << put(QStringLiteral("move%1/%2.mp3").arg(n).arg(i));
      QString refusal;
      const auto move = [&] {
        TBasePartition moved, parent;
        moved.DBID = c.moved;
        moved.Name = QStringLiteral("Moved");
        parent.DBID = c.parent;
        parent.Name = QStringLiteral("Parent");
        try {
          TBasePartitionTree(second).ChangeParentPartition(moved, parent);
        } catch (const Exception &e) {
          refusal = e.message();
        }
      };
      std::mutex mutex;
      bool tried = false;
      std::unique_ptr<std::thread> moving;
      const auto join = qScopeGuard([&] {
        session_.SetFileReadHookForTests({});
        SetProcessDisplayFactory({});
        if (moving && moving->joinable())
          moving->join();
      });
      bool awaited = false;
      if (whileWritten) {
        hook([&](THookDisplay &, int pos) {
          if (pos != 2 || moving)
            return;
          moving = std::make_unique<std::thread>(move);
          // The batch goes on once the move waits for its tree.
          awaited = waitUntilALockIsAwaited([] { return false; });
        });
      } else {
        session_.SetFileReadHookForTests([&](const QString &) {
          const std::lock_guard guard(mutex);
          if (!std::exchange(tried, true))
            move();
        });
      }
      add(paths);
      if (whileWritten) {
        ASSERT_TRUE(moving);
        moving->join();
        EXPECT_TRUE(awaited);
      } else {
        EXPECT_TRUE(tried);
      }
      EXPECT_EQ(refusal.toStdString(), "");
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(c.moved))
                    .toInt(),
                c.parent);
      EXPECT_EQ(added_.Added, 3);
      EXPECT_EQ(added_.Failed, 0);
      for (const QString &path : paths)
        EXPECT_EQ(partitionOf(rowOf(path)), target_.DBID.AsInteger()) << path.toStdString();
    }
}

TEST_F(AddingTest, AFileRemovedOrEmptiedAfterItWasReadAheadIsNamedAndGetsNoRow) {
  // How often one read closes such a file: an add of one file reads it on the worker, once.
  const QString sample = put(QStringLiteral("sample/s.mp3"));
  TReadCloses sampleCloses(sample);
  add({sample});
  const int closesPerRead = sampleCloses.Count();
  ASSERT_GT(closesPerRead, 0);
  for (const TFileChange &c : fileChangesAfterReading()) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `File`"));
    const QString folder = root() + QLatin1String(c.what) + u'/';
    for (int i = 0; i < 4; ++i)
      put(QLatin1String(c.what) + QStringLiteral("/%1.mp3").arg(i));
    const QString third = folder + QStringLiteral("2.mp3");
    TReadCloses closes(third);
    // Changed once the readers ahead of the worker are done with it.
    hook([&](THookDisplay &, int pos) {
      if (pos != 2)
        return;
      EXPECT_TRUE(closes.WaitFor(closesPerRead));
      c.change(third);
    });
    added_ = adding_.AddFolder({bfiInfo, bfiTag}, folder, target_, true);
    EXPECT_EQ(rowOf(third), -1);
    EXPECT_EQ(added_.Added, 3);
    EXPECT_EQ(added_.FailedFiles.Items.size(), 1);
    if (!added_.FailedFiles.IsEmpty()) {
      EXPECT_EQ(added_.FailedFiles.Items[0].Path, third);
      EXPECT_EQ(added_.FailedFiles.Items[0].Reason, LangText(QLatin1String(c.reason)));
    }
  }
}

// An add "by name and size" takes over only the row of a file that is gone ("no such file or
// folder"). A file it only cannot look at (a link loop on its path here; a folder without rights,
// checked as a user who is not root) is still there: its row keeps its path, the add makes its own.
TEST_F(AddingTest, AFileThatCannotBeLookedAtIsNotGoneAndKeepsItsRow) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  ASSERT_TRUE(Settings().DialogModel.Synch_ByNameSize);
  struct Case {
    const char *what;
    QString storedFolder;  // where the row says the file is
    bool rightsCheck;      // needs file modes to hold
  };
  QDir().mkpath(root() + QStringLiteral("looping"));
  ASSERT_TRUE(QFile::link(root() + QStringLiteral("looping/loop"), root() + QStringLiteral("looping/loop")));
  const QString closed = root() + QStringLiteral("closed/");
  const Case cases[] = {
      {"a link loop on the path", root() + QStringLiteral("looping/loop/"), false},
      {"a folder without rights", closed, true},
  };
  const bool rightsHold = talvenor::test::checksOfFileRightsRunHere();
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rightsCheck && !rightsHold)
      continue;
    const QString name = QStringLiteral("kept%1.mp3").arg(++n);
    const QString added = put(QStringLiteral("new/") + name);
    if (c.rightsCheck) {
      put(QStringLiteral("closed/") + name);
      ASSERT_TRUE(QFile::setPermissions(closed, {}));
    }
    const int stored = fileRow(name, c.storedFolder, other_, QFileInfo(added).size());
    add({added});
    if (c.rightsCheck)
      QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(column(stored, "File_Path"), c.storedFolder);
    EXPECT_EQ(partitionOf(stored), other_);
    EXPECT_NE(rowOf(added), -1);
    EXPECT_NE(rowOf(added), stored);
  }
}

// A file that takes over a row (taken back from the archive, registered elsewhere with
// duplicates, found moved by name and size) is read, tags and audio, while this workstation holds
// neither the lock of a name the file brings, nor its tree's, nor a transaction open: another
// workstation storing those names, or moving a partition of the tree, never waits for the reading
// of a file. Each read is looked at from another session
// the moment it starts; what the file brings still reaches the row taken over.
TEST_F(AddingTest, AFileThatTakesOverARowIsReadWithNoNameLockedAndNoTransactionOpen) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  ASSERT_TRUE(Settings().DialogModel.Synch_ByNameSize);
  const auto folderOf = [](const QString &path) { return QFileInfo(path).path() + u'/'; };
  const auto nameOf = [](const QString &path) { return QFileInfo(path).fileName(); };
  struct Case {
    const char *what;
    std::function<int(const QString &path)> before;  // the row the file takes over
    TBaseFileInfoTypes infos;
  };
  const Case cases[] = {
      {"taken back from the archive",
       [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), 0); },
       {bfiInfo, bfiTag}},
      {"registered elsewhere, with duplicates",
       [&](const QString &p) { return fileRow(nameOf(p), folderOf(p), other_); },
       {bfiInfo, bfiTag, bfiDuplicates}},
      {"found moved, by name and size",
       [&](const QString &p) { return fileRow(nameOf(p), QStringLiteral("/gone/"), other_, QFileInfo(p).size()); },
       {bfiInfo, bfiTag}},
  };
  TBaseSession watcher;
  openSession(watcher);
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Two files: the other one is read ahead beside it.
    const QString path = put(QStringLiteral("over%1/take.mp3").arg(++n));
    const QString fresh = put(QStringLiteral("over%1/fresh.mp3").arg(n));
    const int row = c.before(path);
    TWatchedReads watched;
    {
      const auto unhook = watchReads(watched, path, watcher, QStringLiteral("Tag Artist"), target_.DBID.AsInteger());
      add({fresh, path}, c.infos);
    }
    EXPECT_EQ(added_.Failed, 0);
    EXPECT_GT(watched.Reads, 0);
    EXPECT_EQ(watched.Held.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(rowOf(path), row);
    EXPECT_EQ(partitionOf(row), target_.DBID.AsInteger());
    EXPECT_TRUE(column(row, "File_Title").contains(QStringLiteral("Tag Title")));
    EXPECT_GT(column(row, "File_Duration").toInt(), 0);
  }
}

// A file that changes on disk after it was read, while the batch that adds it runs, is read
// again before the next batch takes its locks, not inside the batch: here it changes (its time
// set ahead) when the add reaches the file before it.
TEST_F(AddingTest, AFileChangedAfterItWasReadIsReadAgainWithNoNameLockedAndNoTransactionOpen) {
  const QString first = put(QStringLiteral("changed/first.mp3"));
  const QString path = put(QStringLiteral("changed/second.mp3"));
  TBaseSession watcher;
  openSession(watcher);
  TWatchedReads watched;
  bool changed = false;
  hook([&](THookDisplay &, int pos) {
    const std::lock_guard guard(watched.Mutex);
    // Only once the file was read with the batch it belongs to.
    if (pos != 1 || changed || watched.Reads != 1)
      return;
    changed = true;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  });
  {
    const auto unhook = watchReads(watched, path, watcher, QStringLiteral("Tag Artist"), target_.DBID.AsInteger());
    add({first, path});
  }
  EXPECT_EQ(added_.Added, 2);
  EXPECT_EQ(watched.Held.join(QStringLiteral(", ")).toStdString(), "");
  EXPECT_NE(rowOf(path), -1);
  if (!changed)
    GTEST_SKIP() << "the batch ended before the second file was read: nothing changed it after its read";
  EXPECT_EQ(watched.Reads, 2);
}

// Names are locked one by one, as the name columns compare them: an add holding the names of its
// files keeps no other workstation from storing other names, and waits for none of them itself
// while it holds the lock of the tree it adds to (where a partition move or delete would wait).
// The other side's write comes while the first one is held inside its names' lock.
TEST_F(AddingTest, OnlyWritesOfTheSameNamesWaitForEachOther) {
  const int saved = fileRow(QStringLiteral("s.mp3"), QStringLiteral("/saved/"), other_);
  TBaseSession saver, holder, watcher;
  openSession(saver);
  openSession(holder);
  openSession(watcher);
  TBaseFile read, typed;
  TBaseFileStore(saver).FillFile(saved, read);
  typed.Assign(read);
  typed.Artist.Clear();
  typed.Artist.Name = QStringLiteral("Typed Artist");
  std::atomic<bool> saveDone = false;
  std::exception_ptr saveError;
  const auto save = [&] {
    return std::thread([&] {
      try {
        TBaseFileStore(saver).SaveBaseFileChanges(read, typed, {});
      } catch (...) {
        saveError = std::current_exception();
      }
      saveDone = true;
    });
  };
  /// The session on the base that awaits a named lock while it holds the lock named Held (any
  /// named lock without): 0 for none.
  const auto awaiting = [&](const QString &Held) {
    auto lock = watcher.Lock();
    watcher.ExecuteQuery(
        QStringLiteral("SELECT IFNULL(MAX(`ID`), 0) FROM information_schema.PROCESSLIST WHERE `DB` "
                       "= :Db AND `STATE` = 'User lock' AND (:Held = '' OR `ID` = IS_USED_LOCK(:Held))"),
        QString(), {QStringLiteral("Db"), name_, QStringLiteral("Held"), Held});
    return watcher.Query().Value(0).toLongLong();
  };
  /// Waits until Done holds or a session awaits a named lock as `awaiting` tells; whether it was
  /// the wait.
  const auto waitsBeforeDone = [&](const QString &Held, const std::function<bool()> &Done) {
    bool waited = false;
    EXPECT_TRUE(talvenor::test::waitFor(
        [&] {
          waited = awaiting(Held) != 0;
          return waited || Done();
        },
        60000));
    return waited;
  };

  // This workstation's add is half-way through its batch, the names of its files locked; the
  // other workstation saves a file with a name typed that the add does not bring.
  std::unique_ptr<std::thread> saving;
  const auto joinSaving = qScopeGuard([&] {
    if (saving && saving->joinable())
      saving->join();
  });
  bool saveWaited = false;
  hook([&](THookDisplay &, int pos) {
    if (pos != 1 || saving)
      return;
    saving = std::make_unique<std::thread>(save());
    saveWaited = waitsBeforeDone(QString(), [&] { return saveDone.load(); });
  });
  add({put(QStringLiteral("names/a.mp3")), put(QStringLiteral("names/b.mp3"))});
  ASSERT_TRUE(saving);
  saving->join();
  EXPECT_FALSE(saveWaited) << "the save of another name waited for the add";
  EXPECT_FALSE(saveError);
  EXPECT_EQ(added_.Added, 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` JOIN `File` USING (`Artist_Id`) WHERE "
                                  "`File_Id` = %1")
                       .arg(saved))
                .toString(),
            QStringLiteral("Typed Artist"));

  // The other way round: the save holds its name while it waits for its file's row, which a
  // third session holds; this workstation's add of other names into its tree goes on.
  exec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` <> %1").arg(saved));
  TBaseFileStore(saver).FillFile(saved, read);
  typed.Assign(read);
  typed.Artist.Clear();
  typed.Artist.Name = QStringLiteral("Second Typed");
  saveDone = false;
  {
    auto lock = holder.Lock();
    holder.StartTransaction();
    holder.ExecuteRaw(QStringLiteral("SELECT 1 FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(saved).toUtf8());
  }
  const qint64 holderSession = [&] {
    auto lock = holder.Lock();
    holder.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    return holder.Query().Value(0).toLongLong();
  }();
  std::thread held = save();
  std::unique_ptr<std::thread> adding;
  const auto joinAll = qScopeGuard([&] {
    if (holder.InTransaction())
      holder.Rollback();
    if (held.joinable())
      held.join();
    if (adding && adding->joinable())
      adding->join();
  });
  // The save has its name and waits for the row.
  ASSERT_TRUE(talvenor::test::waitFor(
      [&] {
        auto lock = watcher.Lock();
        watcher.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND "
                                            "`INFO` LIKE '%FROM `File`%FOR UPDATE' AND `ID` <> %1")
                                 .arg(holderSession),
                             QString(), {QStringLiteral("Db"), name_});
        return watcher.Query().Value(0).toInt() > 0;
      },
      60000));
  SetProcessDisplayFactory({});
  std::atomic<bool> addDone = false;
  std::exception_ptr addError;
  adding = std::make_unique<std::thread>([&] {
    try {
      add({put(QStringLiteral("tree/a.mp3"))});
    } catch (...) {
      addError = std::current_exception();
    }
    addDone = true;
  });
  const QString treeLock = talvenor::base::partition::treeLockName(name_, target_.DBID.AsInteger());
  const bool addWaited = waitsBeforeDone(treeLock, [&] { return addDone.load(); });
  holder.Commit();
  held.join();
  adding->join();
  EXPECT_FALSE(addWaited) << "the add awaited another workstation's names while it held its tree's lock";
  EXPECT_FALSE(addError);
  EXPECT_FALSE(saveError);
  EXPECT_EQ(added_.Added, 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` IN ('Second Typed', 'Tag "
                                  "Artist')"))
                .toInt(),
            2);
}

// A folder added again, its files registered already, writes nothing and waits for no one: not for
// another workstation's batch that adds the same files and a new one, not for its tree held by a
// sync or a move. A file new to the base still waits for both.
TEST_F(AddingTest, AFolderAddedAgainWaitsForNoOtherWorkstation) {
  const QString a = put(QStringLiteral("again/a.mp3"));
  const QString b = put(QStringLiteral("again/b.mp3"));
  add({a, b});
  ASSERT_EQ(added_.Added, 2);
  const int rowA = rowOf(a), rowB = rowOf(b);

  // The other workstation's add of the same files and a new one into another tree is half-way
  // through its batch, holding its locks; this workstation adds the folder again.
  TBaseSession second;
  openSession(second);
  TBaseAdding addingB(second);
  TBasePartition otherPartition;
  otherPartition.DBID = other_;
  otherPartition.Name = QStringLiteral("Other");
  std::unique_ptr<std::thread> again;
  std::atomic<bool> againDone = false;
  std::exception_ptr againError;
  bool againWaited = false;
  std::atomic<bool> started = false;  // the add started in the hook reaches the hook too
  const auto joinAgain = qScopeGuard([&] {
    if (again && again->joinable())
      again->join();
  });
  hook([&](THookDisplay &, int pos) {
    if (pos != 1 || started.exchange(true))
      return;
    again = std::make_unique<std::thread>([&] {
      try {
        add({a, b});
      } catch (...) {
        againError = std::current_exception();
      }
      againDone = true;
    });
    // Until the add is done or a session of the base awaits a named lock.
    TBaseSession watcher;
    openSession(watcher);
    EXPECT_TRUE(talvenor::test::waitFor(
        [&] {
          auto lock = watcher.Lock();
          watcher.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = :Db "
                                              "AND `STATE` = 'User lock'"),
                               QString(), {QStringLiteral("Db"), name_});
          againWaited = watcher.Query().Value(0).toInt() > 0;
          return againWaited || againDone.load();
        },
        60000));
  });
  const TAddResult addedB =
      addingB.AddFiles({bfiInfo, bfiTag}, {a, b, put(QStringLiteral("again/c.mp3"))}, otherPartition, true, QString());
  ASSERT_TRUE(again);
  again->join();
  SetProcessDisplayFactory({});
  EXPECT_FALSE(againWaited) << "a folder added again waited for another workstation's add";
  EXPECT_FALSE(againError);
  EXPECT_EQ(added_.Added, 0);
  EXPECT_EQ(addedB.Added, 1);
  EXPECT_EQ(addedB.Ignored, 2);

  // The tree another workstation holds (a sync, a move): the add does not wait for it.
  const int rowC = rowOf(root() + QStringLiteral("again/c.mp3"));
  const QString d = put(QStringLiteral("again/d.mp3"));
  session_.SetRunTreeLockWaitForTests(0);
  struct Case {
    const char *what;
    QStringList files;
    bool intoOther;
    bool busy;
    int added, ignored;
  };
  const Case cases[] = {
      {"the folder again", {a, b}, false, false, 0, 0},
      {"files registered in another partition", {a, b, root() + QStringLiteral("again/c.mp3")}, true, false, 0, 2},
      {"with a file new to the base", {a, b, d}, false, true, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int tree = c.intoOther ? other_ : target_.DBID.AsInteger();
    TBaseSession holder;
    openSession(holder);
    {
      auto lock = holder.Lock();
      holder.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 0)"), QString(),
                          {QStringLiteral("Name"), talvenor::base::partition::treeLockName(name_, tree)});
      ASSERT_EQ(holder.Query().Value(0).toInt(), 1);
    }
    if (c.busy) {
      EXPECT_THROW(adding_.AddFiles({bfiInfo, bfiTag}, c.files, c.intoOther ? otherPartition : target_, false, {}),
                   Exception);
    } else {
      EXPECT_NO_THROW(
          added_ = adding_.AddFiles({bfiInfo, bfiTag}, c.files, c.intoOther ? otherPartition : target_, false, {}));
      EXPECT_EQ(added_.Added, c.added);
      EXPECT_EQ(added_.Ignored, c.ignored);
    }
    EXPECT_EQ(rowOf(a), rowA);
    EXPECT_EQ(rowOf(b), rowB);
    EXPECT_EQ(partitionOf(rowA), target_.DBID.AsInteger());
    EXPECT_EQ(partitionOf(rowC), other_);
    EXPECT_EQ(rowOf(d), -1);
    EXPECT_EQ(count(QStringLiteral("File")), 3);
  }
}

// A file that had its row when a batch looked, and none by the time the batch reads it, is
// written by the next batch under that batch's locks, never by a batch that took none.
TEST_F(AddingTest, AFileWhoseRowGoesBeforeItsBatchIsWrittenOnlyUnderTheLocks) {
  const QString a = put(QStringLiteral("gone/a.mp3"));
  const QString b = put(QStringLiteral("gone/b.mp3"));
  add({a, b});
  ASSERT_EQ(added_.Added, 2);
  const int rowA = rowOf(a);

  // Inside the batch of the folder added again, before it reads a row: the other workstation
  // deletes a's row and holds the tree.
  session_.SetRunTreeLockWaitForTests(0);
  TBaseSession other;
  openSession(other);
  bool acted = false;
  hook([&](THookDisplay &, int pos) {
    if (pos != 1 || acted)
      return;
    acted = true;
    auto lock = other.Lock();
    other.ExecuteRaw(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(rowA).toUtf8());
    other.ExecuteQuery(
        QStringLiteral("SELECT GET_LOCK(:Name, 0)"), QString(),
        {QStringLiteral("Name"), talvenor::base::partition::treeLockName(name_, target_.DBID.AsInteger())});
    EXPECT_EQ(other.Query().Value(0).toInt(), 1) << "the batch of files registered already took its tree's lock";
  });
  EXPECT_THROW(add({a, b}), Exception);
  EXPECT_TRUE(acted);
  EXPECT_EQ(rowOf(a), -1) << "a file was written while another workstation held its tree";
  EXPECT_EQ(count(QStringLiteral("File")), 1);

  // The tree given back: the add writes it, once.
  SetProcessDisplayFactory({});
  {
    auto lock = other.Lock();
    other.ExecuteRaw("DO RELEASE_ALL_LOCKS()");
  }
  add({a, b});
  EXPECT_EQ(added_.Added, 1);
  EXPECT_NE(rowOf(a), -1);
  EXPECT_EQ(count(QStringLiteral("File")), 2);
}

// An add and a sync read their files with the presets of their workstation's session, copied as
// the run starts: a new file without a fade gets the default preset, whether the add's worker
// reads it (one file), its readers read it ahead (several) or a sync adds it.
TEST_F(AddingTest, AnAddAndASyncReadTheirFilesWithThePresetsOfTheirSession) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
  TBaseFadeList presets;
  TBaseRecords(session_).LoadBaseDataList(presets);
  const TInteger preset = presets.GetDefaultFadeID();
  ASSERT_TRUE(preset.IsNotNull());
  session_.SetFadePresets(&presets);
  const auto forget = qScopeGuard([this] { session_.SetFadePresets(nullptr); });
  const struct {
    const char *what;
    QStringList names;
    bool sync;
  } cases[] = {{"an add of one file", {QStringLiteral("one/a.mp3")}, false},
               {"an add of several",
                {QStringLiteral("several/a.mp3"), QStringLiteral("several/b.mp3"), QStringLiteral("several/c.mp3")},
                false},
               {"a sync", {QStringLiteral("synced/a.mp3"), QStringLiteral("synced/b.mp3")}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    QStringList paths;
    for (const QString &name : c.names)
      paths << put(name);
    if (c.sync) {
      TBasePartition bound;
      bound.Name = QStringLiteral("Synced");
      bound.Folder = root() + QStringLiteral("synced/");
      bound.Sync = true;
      TBaseRecords(session_).SaveBaseData(bound);
      TBasePartitionTree(session_).SyncPartition({bfiInfo, bfiTrimFade}, bound, false, {});
    } else {
      add(paths, {bfiInfo, bfiTrimFade});
    }
    for (const QString &path : paths) {
      const int id = rowOf(path);
      ASSERT_NE(id, -1) << path.toStdString();
      EXPECT_EQ(column(id, "Fade_Id").toInt(), preset.AsInteger()) << path.toStdString();
    }
  }
}
