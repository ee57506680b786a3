// Many workstations on one base, each a TBaseSession of the private server: a partition
// dialog's save the server gives up to break a deadlock runs once more or is refused as busy in the
// user's language, and a tree operation locks the rows of its own tree only. The other side's
// statements come at the moment this side waits for one of its row locks.
#include "base/BaseFileGroup.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseUserStore.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using talvenor::test::applyLogin;
using talvenor::test::BaseFileStoreTest;
using talvenor::test::uniqueBaseName;

namespace {

/// The tree operations that change the files of a subtree, each on root with the check of the two
/// files it changed (low and high identifier).
struct TFilesOperation {
  const char *what;
  std::function<void(TBaseSession &session, int root)> run;
  std::function<void(int low, int high)> check;
};

/// What Work raised: its text, and whether it was the server's own words; empty when nothing.
struct TRaised {
  QString Text;
  bool ServerWords = false;
};
TRaised raised(const std::function<void()> &Work) {
  try {
    Work();
  } catch (const EMyError &e) {
    return {e.message(), e.InServerWords()};
  } catch (const Exception &e) {
    return {e.message(), false};
  }
  return {};
}

/// Work on this workstation's session, on a thread of its own: Said is what it raised, Done
/// whether it has ended (for the other side's polls). Joined at the latest when it goes.
struct TMine {
  std::atomic<bool> Done{false};
  TRaised Said;
  std::thread Thread;
  explicit TMine(const std::function<void()> &Work)
      : Thread([this, Work] {
          Said = raised(Work);
          Done = true;
        }) {}
  ~TMine() { Join(); }
  TMine(const TMine &) = delete;
  TMine &operator=(const TMine &) = delete;
  void Join() {
    if (Thread.joinable())
      Thread.join();
  }
};

class WorkstationsAtOnce : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    openSession(other_);
    openSession(watch_);
  }
  void TearDown() override {
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    other_.Disconnect();
    watch_.Disconnect();
    BaseFileStoreTest::TearDown();
  }

  /// Another workstation's statement on the base.
  void otherExec(const QString &sql) {
    auto lock = other_.Lock();
    other_.ExecuteRaw(sql.toUtf8());
  }
  /// Work started on this workstation's session (mine_, which the polls look at).
  std::unique_ptr<TMine> startMine(const std::function<void()> &Work) {
    mine_ = scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    return std::make_unique<TMine>(Work);
  }
  /// Whether Mine, on this side, waits for a named server lock (true) or ends first (false).
  bool waitsForANameLock(const TMine &Mine) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Mine.Done && std::chrono::steady_clock::now() < deadline) {
      auto lock = watch_.Lock();
      watch_.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `ID` = %1 AND "
                                         "`STATE` = 'User lock'")
                              .arg(mine_),
                          QString());
      if (watch_.Query().Value(0).toInt() > 0)
        return true;
    }
    return false;
  }
  /// A row of the artist Name: its identifier.
  int storedArtist(const QString &Name) {
    exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES (%1)").arg(TDBQuery::SQLLiteral(Name)));
    return scalar(QStringLiteral("SELECT MAX(`Artist_Id`) FROM `Artist`")).toInt();
  }
  /// The file window's copy of Original with the artist's name typed.
  static void typeArtist(const TBaseFile &Original, TBaseFile &Edited, const QString &Name) {
    Edited.Assign(Original);
    Edited.Artist.Clear();
    Edited.Artist.Name = Name;
  }
  /// Another workstation's transaction, weightier than any single save (rows written), so that the
  /// server gives this side up when the two wait for each other.
  void otherBeginsHeavy() {
    otherExec(QStringLiteral("START TRANSACTION"));
    QStringList rows;
    for (int i = 0; i < 60; ++i)
      rows << QStringLiteral("('heavy %1')").arg(i);
    otherExec(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`) VALUES ") + rows.join(u','));
  }
  /// The other side's statement that closes a circle with this side's waiting write: the server
  /// gives this side (the lighter) up, and the statement runs.
  void otherClosesTheCircle(const QString &sql) {
    EXPECT_EQ(raised([&] { otherExec(sql); }).Text, QString());
  }
  /// Waits until this side runs a statement of the table that ends with Tail, held up by a row
  /// lock of the other side (true), or Done holds (false). With Waiting, only while the server says
  /// the statement waits for a row lock.
  bool waitsFor(const QString &Table, const QString &Tail, const std::function<bool()> &Done, bool Waiting = false) {
    return runsLike(QStringLiteral("%FROM `%1`%%2").arg(Table, Tail), Done, Waiting);
  }
  /// waitsFor a statement of any kind on the table, waiting for a row lock.
  bool waitsForARowOf(const QString &Table, const std::function<bool()> &Done) {
    return runsLike(QStringLiteral("%`%1`%").arg(Table), Done, true);
  }
  bool runsLike(const QString &Like, const std::function<bool()> &Done, bool Waiting) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        auto lock = watch_.Lock();
        watch_.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `ID` = %1 AND "
                                           "`COMMAND` = 'Query' AND `INFO` LIKE :Like")
                                .arg(mine_),
                            QString(), {QStringLiteral("Like"), Like});
        if (watch_.Query().Value(0).toInt() > 0 && (!Waiting || waitsForARow(watch_, mine_)))
          return true;
      }
      if (Done())
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pace of the polls only
    }
    ADD_FAILURE() << "neither done nor waiting";
    return false;
  }
  QString folderOf(int partitionId) {
    return scalar(
               QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(partitionId))
        .toString();
  }

  /// Runs Work and says whether it waited, in a read of the table with a shared lock, for a row
  /// lock of the other workstation, which then gives its write up so that Work ends. Said: the
  /// text of what Work raised, empty when nothing.
  bool sharedReadWaits(const QString &Table, const std::function<void()> &Work, QString &Said) {
    const auto thread = startMine(Work);
    const bool waited = waitsFor(
        Table, QStringLiteral("LOCK IN SHARE MODE"), [&] { return thread->Done.load(); }, true);
    if (waited)
      otherExec(QStringLiteral("ROLLBACK"));
    thread->Join();
    Said = thread->Said.Text;
    return waited;
  }

  /// Runs Operation on Root while the other workstation holds the row of file Held; once Operation
  /// waits for a row, the other workstation runs Next and commits. Neither is given up.
  void runBesideOther(const TFilesOperation &Operation, int Root, int Held, const QString &Next) {
    otherExec(QStringLiteral("START TRANSACTION"));
    otherExec(QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(Held));
    const auto operation = startMine([&] { Operation.run(session_, Root); });
    const bool waits = waitsForARowOf(QStringLiteral("File"), [&] { return operation->Done.load(); });
    EXPECT_TRUE(waits) << operation->Said.Text.toStdString();
    if (waits)
      EXPECT_EQ(raised([&] { otherExec(Next); }).Text, QString());
    otherExec(QStringLiteral("COMMIT"));
    operation->Join();
    EXPECT_EQ(operation->Said.Text, QString());
  }

  QList<TFilesOperation> filesOperations() {
    return {
        {"delete, files to the archive",
         [&](TBaseSession &session, int root) {
           TBasePartition gone;
           gone.DBID = root;
           TBasePartitionTree(session).DeletePartition(gone, true);
         },
         [&](int low, int high) {
           EXPECT_EQ(partitionOf(low), 0);
           EXPECT_EQ(partitionOf(high), 0);
         }},
        {"delete with the files",
         [&](TBaseSession &session, int root) {
           TBasePartition gone;
           gone.DBID = root;
           gone.Name = QStringLiteral("Root");
           TBasePartitionTree tree(session);
           tree.DeletePartition(gone, tree.StoredSubtree(root), TFileRemoval::Delete);
         },
         [&](int low, int high) {
           EXPECT_EQ(partitionOf(low), -1);
           EXPECT_EQ(partitionOf(high), -1);
         }},
        {"folder move",
         [&](TBaseSession &session, int root) {
           TBasePartition moved;
           moved.DBID = root;
           moved.Folder = QStringLiteral("/m/New/");
           TBasePartitionTree(session).UpdatePartitionFolder(moved, QStringLiteral("/m/Old/"));
         },
         [&](int low, int high) { expectMovedToNew(low, high); }},
        {"the partition dialog's save of a new folder",
         [&](TBaseSession &session, int root) {
           TBasePartition read, saved;
           dialogMovingFolder(root, read, saved);
           TBasePartitionTree(session).UpdatePartitionAndFolder(saved, read);
         },
         [&](int low, int high) { expectMovedToNew(low, high); }},
    };
  }
  /// A write of this workstation, and what holds once it was done.
  struct TFileWrite {
    const char *What;
    std::function<void()> Run;
    QString Check;  ///< a query whose value is 1
  };
  /// Each write runs while the other workstation holds what its statements Held lock: none of
  /// them waits for a row, and each is done.
  void expectNoWaitBeside(const QStringList &Held, const std::vector<TFileWrite> &Writes) {
    for (const TFileWrite &w : Writes) {
      SCOPED_TRACE(w.What);
      otherExec(QStringLiteral("START TRANSACTION"));
      for (const QString &sql : Held)
        otherExec(sql);
      const auto mine = startMine(w.Run);
      const bool waited = runsLike(
          QStringLiteral("%"), [&] { return mine->Done.load(); }, true);
      otherExec(QStringLiteral("ROLLBACK"));
      mine->Join();
      EXPECT_FALSE(waited);
      EXPECT_EQ(mine->Said.Text, QString());
      EXPECT_EQ(scalar(w.Check).toInt(), 1);
    }
  }
  void deleteFile(int File) {
    TBaseFile file;
    ASSERT_TRUE(TBaseFileStore(session_).FillFile(File, file));
    TBaseFileStore(session_).DeleteFile(file, TFileRemoval::Delete);
  }
  /// The group window on the files of a partition, its common values as Choose sets them, saved.
  void saveGroup(int Partition, const std::function<void(TBaseFile &)> &Choose) {
    TBaseFileList files;
    TBasePartitions partitions;
    auto shown = std::make_unique<TBasePartition>();
    shown->DBID = Partition;
    partitions.Add(std::move(shown));
    TBaseFileStore(session_).LoadFileList(files, partitions);
    TBaseFileGroup group;
    for (int i = 0; i < files.Count(); ++i)
      group.AddFile(*files.Items(i));
    Choose(group.CommonFile);
    TBaseFileStore(session_).SaveBaseGroup(group);
  }
  /// The group window's choice of a fade preset from its list.
  static std::function<void(TBaseFile &)> givenPreset(int Preset, const QString &Name) {
    return [Preset, Name](TBaseFile &Common) {
      Common.BaseFade.Clear();
      Common.BaseFade.DBID = Preset;
      Common.BaseFade.Name = Name;
      Common.BaseFade.DBID.IsMarked = true;
    };
  }
  /// The partition dialog on Root ("Root" in /m/Old/) as it read it, and with /m/New/ typed.
  static void dialogMovingFolder(int Root, TBasePartition &Read, TBasePartition &Edited) {
    Read.DBID = Root;
    Read.Name = QStringLiteral("Root");
    Read.Folder = QStringLiteral("/m/Old/");
    Edited.Assign(Read);
    Edited.Folder = QStringLiteral("/m/New/");
  }
  void expectMovedToNew(int low, int high) {
    for (const int file : {low, high})
      EXPECT_TRUE(scalar(QStringLiteral("SELECT `File_Path` FROM `File` WHERE `File_Id` = %1").arg(file))
                      .toString()
                      .startsWith(QStringLiteral("/m/New/")));
  }

  TBaseSession other_, watch_;
  qint64 mine_ = 0;
};

}  // namespace

// Two partition dialogs changing folders at once wait for each other's rows; the server rolls one
// back whole, savepoint and all. Given up once, the save runs again and is stored; given up on its
// second run too, it is refused as busy in the user's language, never as a missing savepoint.
TEST_F(WorkstationsAtOnce, APartitionSaveGivenUpToBreakADeadlockRunsOnceMoreOrIsRefusedAsBusy) {
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  exec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Ann', '', 1)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Ann"), QString()));
  const int userId = scalar(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = 'Ann'")).toInt();
  struct Case {
    const char *locale;
    int deadlocks;
  };
  for (const Case &c : {Case{"RUS", 1}, Case{"ENG", 2}, Case{"ENG", 1}, Case{"RUS", 2}}) {
    SCOPED_TRACE(std::string(c.locale) + ", deadlocks " + std::to_string(c.deadlocks));
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/m/Old/"));
    const int sub = partition(QStringLiteral("Sub"), root, QStringLiteral("/m/Old/Sub/"));
    const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    TBasePartition read, edited;
    dialogMovingFolder(root, read, edited);

    // The other side holds the partition's row; this side's save locks the subtree's files, then
    // waits for it.
    otherBeginsHeavy();
    otherExec(QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` = %1 FOR UPDATE").arg(root));
    const auto save = startMine([&] {
      const TBaseCommandRights rights(session_, {urEditPartition});
      TBasePartitionTree(session_).UpdatePartitionAndFolder(edited, read);
    });
    const bool waits =
        waitsFor(QStringLiteral("Partition"), QStringLiteral("FOR UPDATE"), [&] { return save->Done.load(); });
    EXPECT_TRUE(waits) << save->Said.Text.toStdString();
    // The other side now wants the file this side holds: a circle, and this side is given up.
    if (waits)
      otherClosesTheCircle(QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(file));
    if (waits && c.deadlocks == 2) {
      // Its second run reads its user's row, then waits for the file; the other side wants that
      // user's row: given up again.
      EXPECT_TRUE(waitsFor(QStringLiteral("File"), QStringLiteral("FOR UPDATE"), [&] { return save->Done.load(); }));
      otherClosesTheCircle(QStringLiteral("UPDATE `User` SET `Password` = '' WHERE `User_Id` = %1").arg(userId));
    }
    otherExec(QStringLiteral("ROLLBACK"));
    save->Join();
    if (c.deadlocks == 1) {
      EXPECT_EQ(save->Said.Text, QString());
      EXPECT_EQ(folderOf(root), QStringLiteral("/m/New/"));
      EXPECT_EQ(folderOf(sub), QStringLiteral("/m/New/Sub/"));
    } else {
      EXPECT_EQ(save->Said.Text, LangText(QStringLiteral("DBBusy")));
      EXPECT_FALSE(save->Said.ServerWords);
      EXPECT_EQ(folderOf(root), QStringLiteral("/m/Old/"));
      EXPECT_EQ(folderOf(sub), QStringLiteral("/m/Old/Sub/"));
    }
    EXPECT_FALSE(session_.InTransaction());
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition` ORDER BY `Partition_Id` DESC"));
  }
}

// A write the server gives up to break a deadlock is no refusal: every write of its own runs once
// more. A delete of a file so given up deletes the file (it is not kept in the archive as one the
// server refused), and a reference page's save (a rename in a record's window, a value list's too)
// is stored. The other side holds the row the write waits for, then wants the user's row the write
// read first: a circle, and the lighter write is given up.
TEST_F(WorkstationsAtOnce, AWriteGivenUpToBreakADeadlockRunsOnceMore) {
  exec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Ann', '', 1)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Ann"), QString()));
  const int userId = scalar(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = 'Ann'")).toInt();
  const int p1 = partition(QStringLiteral("P1"));
  struct Case {
    const char *what;
    TBaseUserRight right;
    QString held;  ///< the row the write waits for
    std::function<void()> write;
    QString check;  ///< 1 once the write is stored
  };
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), p1);
  exec(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Rock')"));
  const int style = scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = 'Rock'")).toInt();
  exec(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 0), ('Dark', 1)"));
  const int mood = scalar(QStringLiteral("SELECT `Mood_Id` FROM `Mood` WHERE `Mood_Name` = 'Dark'")).toInt();
  TBaseStyle styleRead, styleEdited;
  styleRead.DBID = style;
  styleRead.Name = QStringLiteral("Rock");
  styleEdited.Assign(styleRead);
  styleEdited.Name = QStringLiteral("Hard rock");
  TBaseMoodList moods;
  TBaseRecords(session_).LoadBaseDataList(moods);
  ASSERT_EQ(moods.Count(), 2);
  auto *dark = static_cast<TBaseMood *>(moods.Items(1));
  TBaseMood darkRead;
  darkRead.Assign(*dark);
  dark->Name = QStringLiteral("Gloomy");
  bool deleted = false;
  const std::vector<Case> cases{
      {"a file's delete", urDelFile, QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(file),
       [&] {
         TBaseFile row;
         ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, row));
         deleted = TBaseFileStore(session_).DeleteFile(row, TFileRemoval::Delete);
       },
       QStringLiteral("SELECT COUNT(*) = 0 FROM `File` WHERE `File_Id` = %1").arg(file)},
      {"a style's rename", urEditObject,
       QStringLiteral("SELECT * FROM `Style` WHERE `Style_Id` = %1 FOR UPDATE").arg(style),
       [&] { TBaseRecords(session_).SaveBaseData(styleEdited, styleRead); },
       QStringLiteral("SELECT `Style_Name` = 'Hard rock' FROM `Style` WHERE `Style_Id` = %1").arg(style)},
      {"a mood's rename in its value list", urEditObject,
       QStringLiteral("SELECT * FROM `Mood` WHERE `Mood_Id` = %1 FOR UPDATE").arg(mood),
       [&] { TBaseRecords(session_).SaveBaseData(*dark, darkRead); },
       QStringLiteral("SELECT `Mood_Name` = 'Gloomy' AND `Mood_Value` = 1 FROM `Mood` WHERE `Mood_Id` = %1").arg(mood)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    otherBeginsHeavy();
    otherExec(c.held);
    const auto write = startMine([&] {
      const TBaseCommandRights rights(session_, {c.right});
      c.write();
    });
    const bool waits = waitsForARowOf(c.held.section(u'`', 1, 1), [&] { return write->Done.load(); });
    EXPECT_TRUE(waits) << write->Said.Text.toStdString();
    // The other side now wants the user's row this side reads first: a circle, this side given up.
    if (waits)
      otherClosesTheCircle(QStringLiteral("UPDATE `User` SET `Password` = '' WHERE `User_Id` = %1").arg(userId));
    otherExec(QStringLiteral("ROLLBACK"));
    write->Join();
    EXPECT_EQ(write->Said.Text, QString());
    EXPECT_EQ(scalar(c.check).toInt(), 1);
    EXPECT_FALSE(session_.InTransaction());
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(partitionOf(file), -1);  // deleted, not archived
}

// A tree operation locks its own tree's rows, from the top down, and no row of another tree: a
// partition of another tree held by another workstation's save keeps none of them waiting.
TEST_F(WorkstationsAtOnce, ATreeOperationWaitsForNoRowOfAnotherTree) {
  struct Case {
    const char *what;
    std::function<void(int root, int sub, int elsewhere)> run;
  };
  const QList<Case> cases{
      {"folder move",
       [&](int root, int, int) {
         TBasePartition moved;
         moved.DBID = root;
         moved.Folder = QStringLiteral("/m/New/");
         TBasePartitionTree(session_).UpdatePartitionFolder(moved, QStringLiteral("/m/Old/"));
       }},
      {"new parent",
       [&](int, int sub, int elsewhere) {
         TBasePartition moved, parent;
         moved.DBID = sub;
         parent.DBID = elsewhere;
         TBasePartitionTree(session_).ChangeParentPartition(moved, parent);
       }},
      {"delete",
       [&](int root, int, int) {
         TBasePartition gone;
         gone.DBID = root;
         TBasePartitionTree(session_).DeletePartition(gone, true);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/m/Old/"));
    const int sub = partition(QStringLiteral("Sub"), root, QStringLiteral("/m/Old/Sub/"));
    fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    const int elsewhere = partition(QStringLiteral("Elsewhere"), 0, QStringLiteral("/e/"));
    const int held = partition(QStringLiteral("Held"), elsewhere, QStringLiteral("/e/Held/"));
    const int after = partition(QStringLiteral("After"), 0, QStringLiteral("/f/"));
    // Another workstation's save holds a partition of another tree, and one made after this tree.
    otherExec(QStringLiteral("START TRANSACTION"));
    otherExec(
        QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` IN (%1, %2) FOR UPDATE").arg(held).arg(after));
    const auto operation = startMine([&] { c.run(root, sub, elsewhere); });
    EXPECT_FALSE(waitsFor(
        QStringLiteral("Partition"), QStringLiteral("FOR UPDATE"), [&] { return operation->Done.load(); }, true));
    otherExec(QStringLiteral("ROLLBACK"));
    operation->Join();
    EXPECT_EQ(operation->Said.Text, QString());
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition` ORDER BY `Partition_Id` DESC"));
  }
}

// "Delete the rows whose file is missing" looks at each file before it locks the row, so that no
// row lock waits on a disk (a slow share, a hung mount): a file that is there keeps its row with no
// lock asked for, even while another workstation holds that row. Its rows as stored are decided
// under the lock (the tests of the file list).
TEST_F(WorkstationsAtOnce, TheMissingFileDeleteLooksAtTheFileBeforeItLocksTheRow) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  const int music = partition(QStringLiteral("Music"), 0, folder);
  const QString path = folder + QStringLiteral("song.mp3");
  ASSERT_TRUE(talvenor::test::writeFile(path, "not audio"));
  const int id = fileRow(QStringLiteral("song.mp3"), folder, music);
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(id));
  // A lock asked for would be refused at once rather than waited for.
  exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
  std::optional<TBaseFileStore::TMissingDelete> result;
  const TRaised said =
      raised([&] { result = TBaseFileStore(session_).DeleteMissingFile(id, path, TFileRemoval::Delete); });
  exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT"));
  otherExec(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(said.Text, QString());
  EXPECT_EQ(result, TBaseFileStore::TMissingDelete::FileThere);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Id` = %1").arg(id)).toInt(), 1);
}

// A write that changes files of several partitions takes their rows in the order of their ids, as
// any other write of several file rows does. The subtree's first partition holds the higher id:
// by the partitions' key the write would take that row first, then wait for the lower one, which
// another workstation holds; that one, wanting the higher row next, would find it taken, and the
// server would give one of the two up.
TEST_F(WorkstationsAtOnce, AWriteOfFilesOfSeveralPartitionsTakesTheirRowsInTheOrderOfTheirIds) {
  const QList<TFilesOperation> cases = filesOperations();
  for (const TFilesOperation &c : cases) {
    SCOPED_TRACE(c.what);
    const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/m/Old/"));
    const int first = partition(QStringLiteral("First"), root, QStringLiteral("/m/Old/First/"));
    const int second = partition(QStringLiteral("Second"), root, QStringLiteral("/m/Old/Second/"));
    const int low = fileRow(QStringLiteral("low.mp3"), QStringLiteral("/m/Old/Second/"), second);
    const int high = fileRow(QStringLiteral("high.mp3"), QStringLiteral("/m/Old/First/"), first);
    // Files of other partitions: the server reads the subtree's files through the partitions' key.
    const int elsewhere = partition(QStringLiteral("Elsewhere"), 0, QStringLiteral("/e/"));
    for (int i = 0; i < 40; ++i)
      fileRow(QStringLiteral("e%1.mp3").arg(i), QStringLiteral("/e/"), elsewhere);
    // The other workstation goes on in the ids' order: the higher row is free.
    runBesideOther(c, root, low, QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(high));
    c.check(low, high);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition` ORDER BY `Partition_Id` DESC"));
  }
}

// A file's delete and a group's save lock the rows of their own files and fades only, in a base of
// a few files too: there the server would rather walk a whole small index than look a few keys up,
// and a locking read locks every row it walks. The other workstation holds a file and its fade
// that neither names; two such writes would deadlock.
TEST_F(WorkstationsAtOnce, AFileWriteInASmallBaseLocksOnlyItsOwnFilesAndFades) {
  const auto withOwnFade = [&](const QString &Name, int Partition) {
    const int file = fileRow(Name, QStringLiteral("/m/"), Partition);
    giveOwnFade(file);
    return file;
  };
  const int kept = partition(QStringLiteral("Kept")), titled = partition(QStringLiteral("Titled")),
            faded = partition(QStringLiteral("Faded"));
  const int held = withOwnFade(QStringLiteral("held.mp3"), kept);
  const int deleted = withOwnFade(QStringLiteral("deleted.mp3"), kept);
  for (const int group : {titled, faded})
    for (int i = 0; i < 3; ++i)
      withOwnFade(QStringLiteral("g%1.mp3").arg(i), group);
  exec(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`) VALUES ('Preset')"));
  const int preset = scalar(QStringLiteral("SELECT MAX(`Fade_Id`) FROM `Fade`")).toInt();
  exec(QStringLiteral("ANALYZE TABLE `File`, `Fade`"));
  const int heldFade = scalar(QStringLiteral("SELECT `Fade_Id` FROM `File` WHERE `File_Id` = %1").arg(held)).toInt();

  expectNoWaitBeside(
      {QStringLiteral("SELECT * FROM `File` WHERE `File_Id` = %1 FOR UPDATE").arg(held),
       QStringLiteral("SELECT * FROM `Fade` WHERE `Fade_Id` = %1 FOR UPDATE").arg(heldFade)},
      {
          {"a file deleted with its fade", [&] { deleteFile(deleted); },
           QStringLiteral("SELECT COUNT(*) = 0 FROM `File` WHERE `File_Id` = %1").arg(deleted)},
          {"a group's title",
           [&] {
             saveGroup(titled, [](TBaseFile &Common) {
               Common.Title = QStringLiteral("Mine");
               Common.Title.IsMarked = true;
             });
           },
           QStringLiteral("SELECT COUNT(*) = 3 FROM `File` WHERE `File_Title` = 'Mine'")},
          {"a group given a preset", [&] { saveGroup(faded, givenPreset(preset, QStringLiteral("Preset"))); },
           QStringLiteral("SELECT COUNT(*) = 3 FROM `File` WHERE `Fade_Id` = %1").arg(preset)},
      });
}

// A common fade is named by many files, and every add's batch and save that names it holds its row
// shared to the commit (the key's check): a file's delete, a file given a fade of its own and a
// group given another preset read it shared too, never locked for a write, and wait for none of
// them.
TEST_F(WorkstationsAtOnce, AFileWriteWaitsForNoAddNamingItsCommonFade) {
  exec(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`) VALUES ('Preset'), ('Other')"));
  const int preset = scalar(QStringLiteral("SELECT `Fade_Id` FROM `Fade` WHERE `Fade_Name` = 'Preset'")).toInt();
  const int other = scalar(QStringLiteral("SELECT `Fade_Id` FROM `Fade` WHERE `Fade_Name` = 'Other'")).toInt();
  const int kept = partition(QStringLiteral("Kept")), grouped = partition(QStringLiteral("Grouped"));
  const auto named = [&](const QString &Name, int Partition) {
    const int file = fileRow(Name, QStringLiteral("/m/"), Partition);
    exec(QStringLiteral("UPDATE `File` SET `Fade_Id` = %1 WHERE `File_Id` = %2").arg(preset).arg(file));
    return file;
  };
  const int deleted = named(QStringLiteral("deleted.mp3"), kept), own = named(QStringLiteral("own.mp3"), kept);
  for (int i = 0; i < 3; ++i)
    named(QStringLiteral("g%1.mp3").arg(i), grouped);

  // As an add's batch inserting a file that names the preset holds it.
  expectNoWaitBeside(
      {QStringLiteral("SELECT * FROM `Fade` WHERE `Fade_Id` = %1 LOCK IN SHARE MODE").arg(preset)},
      {
          {"a file deleted", [&] { deleteFile(deleted); },
           QStringLiteral("SELECT COUNT(*) = 0 FROM `File` WHERE `File_Id` = %1").arg(deleted)},
          {"a file given a fade of its own",
           [&] {
             TBaseFile original, edited;
             ASSERT_TRUE(TBaseFileStore(session_).FillFile(own, original));
             edited.Assign(original);
             edited.BaseFade.Fade.IsPersonal = true;
             edited.BaseFade.Name = QStringLiteral("*");
             edited.BaseFade.Fade.Simple.SetValue(wmInLength, 700);
             TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {});
           },
           QStringLiteral("SELECT COUNT(*) = 1 FROM `File` JOIN `Fade` USING (`Fade_Id`) WHERE `File_Id` = %1 AND "
                          "`Fade_Personal` <> 0")
               .arg(own)},
          {"a group given another preset", [&] { saveGroup(grouped, givenPreset(other, QStringLiteral("Other"))); },
           QStringLiteral("SELECT COUNT(*) = 3 FROM `File` WHERE `Fade_Id` = %1").arg(other)},
      });
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Id` = %1").arg(preset)).toInt(), 1);
}

// A name looked up to be found or made locks the rows of that name only. In a table of many names
// alike the server would rather read it in the order of the ids, locking every row and the end of
// the table: another workstation making a name of its own would keep the look waiting, and two
// saves making two new names would each wait for the other's new row.
TEST_F(WorkstationsAtOnce, ALookUpOfANameLocksNoRowOfOtherNames) {
  QStringList rows;
  for (int i = 0; i < 200; ++i)
    rows << QStringLiteral("('Orchestra %1')").arg(i, 3, 10, QLatin1Char('0'));
  exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ") + rows.join(u','));
  exec(QStringLiteral("ANALYZE TABLE `Artist`"));
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Abba')"));
  for (const QString &name : {QStringLiteral("Orchestra 007"), QStringLiteral("Orchestra of the South")}) {
    SCOPED_TRACE(name.toStdString());
    TBaseArtist artist;
    artist.Name = name;
    QString said;
    EXPECT_FALSE(sharedReadWaits(
        QStringLiteral("Artist"), [&] { TBaseRecords(session_).UpdateID(artist); }, said));
    EXPECT_EQ(said, QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = '%1'").arg(name)).toInt(), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` WHERE `Artist_Id` = %1").arg(artist.DBID.AsInteger()))
            .toString(),
        name);
  }
  otherExec(QStringLiteral("ROLLBACK"));
}

// A file window's save that makes a new album waits for no other workstation making another new
// album whose name begins alike: inside the save, a look with a lock for a name no row has would
// lock the name key's gap where the other's new row waits to be committed, and two such saves
// would each wait for the other's insert.
TEST_F(WorkstationsAtOnce, ASaveMakingANewNameWaitsForNoOtherNewNameBegunAlike) {
  exec(QStringLiteral(
      "INSERT INTO `Album` (`Album_Name`) VALUES ('Best of Spring 1'), ('Best of Spring 3'), ('Zenith')"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), partition(QStringLiteral("P")));
  TBaseFile original, edited;
  ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, original));
  edited.Assign(original);
  edited.Album.Clear();
  edited.Album.Name = QStringLiteral("Best of Spring 4");
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("INSERT INTO `Album` (`Album_Name`) VALUES ('Best of Spring 2')"));
  QString said;
  EXPECT_FALSE(sharedReadWaits(
      QStringLiteral("Album"), [&] { TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {}); }, said));
  otherExec(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(said, QString());
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT `Album_Name` FROM `Album` JOIN `File` USING (`Album_Id`) WHERE `File_Id` = %1")
                 .arg(file))
          .toString(),
      QStringLiteral("Best of Spring 4"));
}

// A tree operation that changes its subtree's files locks them before its partitions' rows, as a
// file window's save locks its file before the partition row it names (its read of the file shares
// it), and as another tree operation reads its subtree's rows after its files. The other way
// round, the operation would hold the partition and wait for the file, and the save or the other
// operation, holding the file, would wait for the partition.
TEST_F(WorkstationsAtOnce, ATreeOperationLocksItsFilesBeforeItsPartitionsAsASaveDoes) {
  for (const TFilesOperation &c : filesOperations()) {
    SCOPED_TRACE(c.what);
    const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/m/Old/"));
    const int sub = partition(QStringLiteral("Sub"), root, QStringLiteral("/m/Old/Sub/"));
    const int low = fileRow(QStringLiteral("low.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    const int high = fileRow(QStringLiteral("high.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    // The other workstation has locked a file's row; then it reads the partitions of the tree:
    // those rows are free.
    runBesideOther(c, root, low,
                   QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` IN (%1, %2) ORDER BY `Partition_Id` "
                                  "LOCK IN SHARE MODE")
                       .arg(root)
                       .arg(sub));
    c.check(low, high);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition` ORDER BY `Partition_Id` DESC"));
  }
}

// Two editors moving the same two rows of a value list, one up and one down, each save both rows.
// Saved in the order of the move, each would lock its moving row and wait for the other's: both
// are locked first, in the order of their ids.
TEST_F(WorkstationsAtOnce, TwoMovesOfTheSameValuesLockTheirRowsInOneOrder) {
  exec(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 0), ('Bright', 1), ('Dark', 2)"));
  TBaseMoodList moods;
  TBaseRecords(session_).LoadBaseDataList(moods);
  ASSERT_EQ(moods.Count(), 3);
  auto *low = static_cast<TBaseMood *>(moods.Items(0));
  auto *high = static_cast<TBaseMood *>(moods.Items(1));
  ASSERT_LT(low->DBID.AsInteger(), high->DBID.AsInteger());
  // This editor moves the higher row up, as the page does: the list and the values first.
  TBaseMood lowRead, highRead;
  lowRead.Assign(*low);
  highRead.Assign(*high);
  std::swap(low->Value, high->Value);
  moods.Exchange(0, 1);
  // The other editor, moving the lower row down, has locked it and goes on to the higher one.
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("SELECT * FROM `Mood` WHERE `Mood_Id` = %1 FOR UPDATE").arg(low->DBID.AsInteger()));
  const auto move = startMine([&] { TBaseRecords(session_).SaveSwappedValues(*high, highRead, *low, lowRead); });
  const bool waits = waitsForARowOf(QStringLiteral("Mood"), [&] { return move->Done.load(); });
  EXPECT_TRUE(waits) << move->Said.Text.toStdString();
  if (waits)
    EXPECT_EQ(raised([&] {
                otherExec(
                    QStringLiteral("SELECT * FROM `Mood` WHERE `Mood_Id` = %1 FOR UPDATE").arg(high->DBID.AsInteger()));
              }).Text,
              QString());
  otherExec(QStringLiteral("COMMIT"));
  move->Join();
  EXPECT_EQ(move->Said.Text, QString());
  for (const auto &[name, value] : {std::pair{"Bright", 0}, std::pair{"Calm", 1}, std::pair{"Dark", 2}})
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Mood_Value` FROM `Mood` WHERE `Mood_Name` = '%1'").arg(name)).toInt(),
              value)
        << name;
}

// Another workstation's insert of a file writes the file's row, then shares its partition's row,
// then puts the file into the partitions' key. A tree operation that holds its partitions finds
// their files through that key, and writes them by identifier: a walk of the whole table would
// wait for the new row, whose insert waits for the operation (a deadlock).
TEST_F(WorkstationsAtOnce, ATreeOperationWaitsForNoFileInsertedIntoItsPartitionsMeanwhile) {
  TBaseSession holder;
  openSession(holder);
  const auto holderExec = [&](const QString &sql) {
    auto lock = holder.Lock();
    holder.ExecuteRaw(sql.toUtf8());
  };
  for (const TFilesOperation &c : filesOperations()) {
    SCOPED_TRACE(c.what);
    const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/m/Old/"));
    const int sub = partition(QStringLiteral("Sub"), root, QStringLiteral("/m/Old/Sub/"));
    const int held = partition(QStringLiteral("Held"), root, QStringLiteral("/m/Old/Held/"));
    const int low = fileRow(QStringLiteral("low.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    // The subtree holds most files of the base: the server would rather walk the table.
    for (int i = 0; i < 30; ++i)
      fileRow(QStringLiteral("f%1.mp3").arg(i), QStringLiteral("/m/Old/Sub/"), sub);
    const int high = fileRow(QStringLiteral("high.mp3"), QStringLiteral("/m/Old/Sub/"), sub);
    // A third workstation holds a sub-partition: the operation stops there, its root and Sub locked.
    holderExec(QStringLiteral("START TRANSACTION"));
    holderExec(QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` = %1 FOR UPDATE").arg(held));
    const auto operation = startMine([&] { c.run(session_, root); });
    ASSERT_TRUE(waitsForARowOf(QStringLiteral("Partition"), [&] { return operation->Done.load(); }))
        << operation->Said.Text.toStdString();
    // The other workstation's insert into Sub: its row written, it waits for Sub's row.
    const qint64 inserter = [&] {
      auto lock = other_.Lock();
      other_.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
      return other_.Query().Value(0).toLongLong();
    }();
    otherExec(QStringLiteral("START TRANSACTION"));
    std::atomic<bool> inserted{false};
    TRaised insertSaid;
    std::thread insert([&] {
      insertSaid = raised([&] {
        otherExec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) "
                                 "VALUES ('late.mp3', '/m/Old/Sub/', %1)")
                      .arg(sub));
      });
      inserted = true;
    });
    bool insertWaits = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!insertWaits && !inserted && std::chrono::steady_clock::now() < deadline)
      insertWaits = waitsForARow(watch_, inserter);
    EXPECT_TRUE(insertWaits) << insertSaid.Text.toStdString();
    holderExec(QStringLiteral("ROLLBACK"));
    operation->Join();
    insert.join();
    otherExec(QStringLiteral("COMMIT"));
    EXPECT_EQ(operation->Said.Text, QString());
    // After the operation: into a partition deleted, the insert is refused by the server, but not
    // as a deadlock's victim.
    EXPECT_NE(insertSaid.Text, LangText(QStringLiteral("DBBusy")));
    c.check(low, high);
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition` ORDER BY `Partition_Id` DESC"));
  }
}

// A save that types a name stored already only refers to it: it waits for no lock of that name
// (another save of the same artist, an add's batch holds it), and shares the row it found.
TEST_F(WorkstationsAtOnce, ASaveTypingANameStoredAlreadyWaitsForNoLockOfIt) {
  const int band = storedArtist(QStringLiteral("The Band"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), partition(QStringLiteral("P")));
  TBaseFile original, edited;
  ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, original));
  typeArtist(original, edited, QStringLiteral("The Band"));
  TBaseArtist held;
  held.Name = QStringLiteral("The Band");
  otherExec(
      QStringLiteral("SELECT GET_LOCK(%1, 0)")
          .arg(NameLockSQL(session_, held.TableName(), held.NameColumn(), TDBQuery::SQLLiteral(held.Name.AsString()))));
  const auto save = startMine([&] { TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {}); });
  const bool waited = waitsForANameLock(*save);
  otherExec(QStringLiteral("SELECT RELEASE_ALL_LOCKS()"));
  save->Join();
  EXPECT_FALSE(waited);
  EXPECT_EQ(save->Said.Text, QString());
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Artist_Id` FROM `File` WHERE `File_Id` = %1").arg(file)).toInt(), band);
}

// The name found stored is renamed on another workstation before the save shares its row: the
// save takes the name's lock after all, finds no row of it, and makes one.
TEST_F(WorkstationsAtOnce, ASaveTypingANameRenamedMeanwhileMakesIt) {
  const int band = storedArtist(QStringLiteral("The Band"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), partition(QStringLiteral("P")));
  TBaseFile original, edited;
  ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, original));
  typeArtist(original, edited, QStringLiteral("The Band"));
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("UPDATE `Artist` SET `Artist_Name` = 'The Old Band' WHERE `Artist_Id` = %1").arg(band));
  const auto save = startMine([&] { TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {}); });
  const bool waits = waitsForARowOf(QStringLiteral("Artist"), [&] { return save->Done.load(); });
  otherExec(QStringLiteral("COMMIT"));
  save->Join();
  EXPECT_TRUE(waits);
  EXPECT_EQ(save->Said.Text, QString());
  const int artist = scalar(QStringLiteral("SELECT `Artist_Id` FROM `File` WHERE `File_Id` = %1").arg(file)).toInt();
  EXPECT_NE(artist, band);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` WHERE `Artist_Id` = %1").arg(artist)).toString(),
            QStringLiteral("The Band"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` WHERE `Artist_Id` = %1").arg(band)).toString(),
            QStringLiteral("The Old Band"));
  // The lock taken in the write is given back with the save.
  EXPECT_TRUE(scalar(QStringLiteral("SELECT IS_USED_LOCK(%1)")
                         .arg(NameLockSQL(session_, QStringLiteral("Artist"), QStringLiteral("Artist_Name"),
                                          TDBQuery::SQLLiteral(QStringLiteral("The Band")))))
                  .isNull());
}

// A save whose wait for another name's lock fails forgets the names it found stored: the next save
// of them on this workstation looks them up again, and a lock it takes in its write is given back.
TEST_F(WorkstationsAtOnce, ASaveThatFailsWaitingForANameForgetsTheNamesItFound) {
  storedArtist(QStringLiteral("The Band"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), partition(QStringLiteral("P")));
  TBaseFile original, edited;
  ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, original));
  typeArtist(original, edited, QStringLiteral("The Band"));
  edited.Album.Clear();
  edited.Album.Name = QStringLiteral("Not Stored Yet");
  // Another workstation holds both names' locks.
  for (const TBaseData *name : std::initializer_list<const TBaseData *>{&edited.Artist, &edited.Album})
    otherExec(QStringLiteral("SELECT GET_LOCK(%1, 0)")
                  .arg(NameLockSQL(session_, name->TableName(), name->NameColumn(),
                                   TDBQuery::SQLLiteral(name->Name.AsString()))));
  const auto save = startMine([&] { TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {}); });
  const bool waits = waitsForANameLock(*save);
  ASSERT_TRUE(waits) << save->Said.Text.toStdString();
  // The wait for the album's lock ends in an error.
  {
    auto lock = watch_.Lock();
    watch_.ExecuteRaw(QStringLiteral("KILL QUERY %1").arg(mine_).toUtf8());
  }
  save->Join();
  otherExec(QStringLiteral("SELECT RELEASE_ALL_LOCKS()"));
  EXPECT_NE(save->Said.Text, QString());
  EXPECT_TRUE(session_.NameLedger().HoldsNone());
}

// A names lock whose look-up of a name found busy fails after its first statement took the other
// names' locks raises holding none of them: another workstation takes them at once. The look-up
// fails at that moment by the server's rights: a login that may read the artists' names but not
// their identifiers takes the locks, and is refused the read of the rows.
TEST_F(WorkstationsAtOnce, ANamesLockThatFailsAfterTakingLocksGivesThemBack) {
  const QString account = uniqueBaseName("tnames");
  const QString password = QStringLiteral("pw%1").arg(QCoreApplication::applicationPid());
  exec(QStringLiteral("CREATE USER %1@'%' IDENTIFIED BY %2")
           .arg(TDBQuery::SQLLiteral(account), TDBQuery::SQLLiteral(password)));
  const auto dropUser =
      qScopeGuard([&] { exec(QStringLiteral("DROP USER %1@'%'").arg(TDBQuery::SQLLiteral(account))); });
  exec(QStringLiteral("GRANT SELECT (`Artist_Name`) ON %1.`Artist` TO %2@'%'")
           .arg(QuoteIdentifier(name_), TDBQuery::SQLLiteral(account)));
  TBaseSession limited;
  applyLogin(limited, env_, account, password);
  limited.Connect(name_);
  TBaseArtist band, crowd;
  band.Name = QStringLiteral("The Band");
  crowd.Name = QStringLiteral("The Crowd");
  const auto lockOf = [this](const TBaseArtist &Artist) {
    return NameLockSQL(session_, Artist.TableName(), Artist.NameColumn(), TDBQuery::SQLLiteral(Artist.Name.AsString()));
  };
  // Another workstation holds the band's name: the written-to name is looked up as stored.
  otherExec(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(lockOf(band)));
  const TRaised said = raised([&] {
    const TReferenceNameLock names(limited, {&band, &crowd}, TReferenceNameLock::TNameUse::Referred);
  });
  otherExec(QStringLiteral("SELECT RELEASE_ALL_LOCKS()"));
  EXPECT_NE(said.Text, QString());
  EXPECT_TRUE(limited.NameLedger().HoldsNone());
  EXPECT_EQ(scalar(QStringLiteral("SELECT IS_FREE_LOCK(%1)").arg(lockOf(crowd))).toInt(), 1);
  limited.Disconnect();
}

// A path given to a file's row (the file window's path edit, a partition's folder moved in its
// dialog) onto a file another tree has registered: whether that tree's add is still running (it
// holds the folder's lock, its row not yet committed) or ended long ago, the write finds the row
// and is refused by name, in the user's language; one row per file stays.
TEST_F(WorkstationsAtOnce, APathGivenOntoAFileAnotherTreeRegisteredIsRefusedByName) {
  struct Case {
    const char *what;
    bool duringAdd;
    bool partitionMoves;
    const char *locale;
  } cases[] = {
      {"a path edited after the add", false, false, "ENG"},
      {"a path edited inside the add", true, false, "RUS"},
      {"a partition's folder moved after the add", false, true, "RUS"},
      {"a partition's folder moved inside the add", true, true, "ENG"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    ++n;
    const QString from = QStringLiteral("/m/mine%1/").arg(n), to = QStringLiteral("/m/theirs%1/").arg(n);
    const QString theirName = QStringLiteral("Theirs %1").arg(n);
    const int mine = partition(QStringLiteral("Mine %1").arg(n), 0, from);
    const int theirs = partition(theirName, 0, to);
    const int file = fileRow(QStringLiteral("a.mp3"), from, mine);
    if (c.duringAdd) {
      otherExec(QStringLiteral("SELECT GET_LOCK(%1, 0)")
                    .arg(TDBQuery::SQLLiteral(talvenor::base::add::folderLockName(name_, to))));
      otherExec(QStringLiteral("START TRANSACTION"));
    }
    otherExec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES ('a.mp3', %1, %2)")
                  .arg(TDBQuery::SQLLiteral(to))
                  .arg(theirs));
    TBasePartition read, moved;
    TBaseFile original, edited;
    std::unique_ptr<TMine> write;
    if (c.partitionMoves) {
      read.DBID = mine;
      read.Name = QStringLiteral("Mine %1").arg(n);
      read.Folder = from;
      moved.Assign(read);
      moved.Folder = to;
      write = startMine([&] {
        const TBaseCommandRights rights(session_, {urEditPartition});
        TBasePartitionTree(session_).UpdatePartitionAndFolder(moved, read);
      });
    } else {
      ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, original));
      edited.Assign(original);
      edited.Folder = to;
      write = startMine([&] { TBaseFileStore(session_).SaveBaseFileChanges(original, edited, {}); });
    }
    if (c.duringAdd) {
      EXPECT_TRUE(waitsForANameLock(*write));
      otherExec(QStringLiteral("COMMIT"));
      otherExec(QStringLiteral("SELECT RELEASE_ALL_LOCKS()"));
    }
    write->Join();
    EXPECT_EQ(write->Said.Text, LangFormat(QStringLiteral("Error.File.PathTaken"), QStringLiteral("1"),
                                           LangFormat(QStringLiteral("Error.File.PathTaken.Item"),
                                                      to + QStringLiteral("a.mp3"), theirName)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Path` = %1").arg(TDBQuery::SQLLiteral(to)))
                  .toInt(),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Path` FROM `File` WHERE `File_Id` = %1").arg(file)).toString(), from);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(mine))
                  .toString(),
              from);
  }
}

// A value list renumbered (the page's renumbering, and its move of a row, which renumbers the
// rest behind it) that the server gives up to break a deadlock at any of its updates runs once
// more from the places the list held before: the base then holds the places the list shows. The
// other side holds the row of that update, then wants the user's row the write read first.
TEST_F(WorkstationsAtOnce, AValueListRenumberingGivenUpAtAnyOfItsUpdatesIsStoredAsTheListShowsIt) {
  exec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Ann', '', 1)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Ann"), QString()));
  const int userId = scalar(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = 'Ann'")).toInt();
  struct Case {
    const char *what;
    const char *held;  ///< the row whose update the server gives up
    bool move;         ///< the page's move of Dark up, else the renumbering alone
    const char *order;
  };
  const Case cases[] = {
      {"renumbering, at its first update", "Sad", false, "Sad,Calm,Dark"},
      {"renumbering, at its second update", "Calm", false, "Sad,Calm,Dark"},
      {"renumbering, at its last update", "Dark", false, "Sad,Calm,Dark"},
      {"move, at the rows it swaps", "Calm", true, "Sad,Dark,Calm"},
      {"move, at the renumbering behind it", "Sad", true, "Sad,Dark,Calm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec(QStringLiteral("DELETE FROM `Mood`"));
    // Places out of order, as an older program or an import leaves them.
    exec(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Sad', 5), ('Calm', 5), ('Dark', 9)"));
    TBaseMoodList moods;
    TBaseRecords(session_).LoadBaseDataList(moods);
    ASSERT_EQ(moods.Count(), 3);
    auto *calm = static_cast<TBaseMood *>(moods.Items(1));
    auto *dark = static_cast<TBaseMood *>(moods.Items(2));
    ASSERT_EQ(dark->Name.AsString(), QStringLiteral("Dark"));
    TBaseMood calmRead, darkRead;
    calmRead.Assign(*calm);
    darkRead.Assign(*dark);
    if (c.move) {
      // As the page moves Dark up: the values and the list first.
      std::swap(calm->Value, dark->Value);
      moods.Exchange(1, 2);
    }
    otherBeginsHeavy();
    const QString held = QStringLiteral("SELECT * FROM `Mood` WHERE `Mood_Name` = '%1' FOR UPDATE").arg(c.held);
    otherExec(held);
    const auto write = startMine([&] {
      const TBaseCommandRights rights(session_, {urEditObject});
      if (c.move)
        TBaseRecords(session_).SaveSwappedValues(*dark, darkRead, *calm, calmRead);
      else
        TBaseRecords(session_).NormalizeValueTable(&moods);
    });
    const bool waits = waitsForARowOf(QStringLiteral("Mood"), [&] { return write->Done.load(); });
    EXPECT_TRUE(waits) << write->Said.Text.toStdString();
    if (waits)
      otherClosesTheCircle(QStringLiteral("UPDATE `User` SET `Password` = '' WHERE `User_Id` = %1").arg(userId));
    otherExec(QStringLiteral("ROLLBACK"));
    write->Join();
    EXPECT_EQ(write->Said.Text, QString());
    // Every workstation reads the order the page shows, and the page holds the places stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Mood_Name` ORDER BY `Mood_Value`) FROM `Mood`")).toString(),
              QLatin1String(c.order));
    for (int i = 0; i < moods.Count(); ++i) {
      const auto *mood = static_cast<const TBaseMood *>(moods.Items(i));
      EXPECT_EQ(mood->Value.AsInteger(), i) << mood->Name.AsString().toStdString();
      EXPECT_EQ(
          scalar(QStringLiteral("SELECT `Mood_Value` FROM `Mood` WHERE `Mood_Id` = %1").arg(mood->DBID.AsInteger()))
              .toInt(),
          i)
          << mood->Name.AsString().toStdString();
    }
  }
}

// A save that made a new name and is then refused (its file deleted on another workstation, or
// given up by the server twice) leaves the workstation's list of names as the base holds it: the
// list is read again only after a commit, never from the save's own uncommitted row. A save that
// is stored tells the list once.
TEST_F(WorkstationsAtOnce, ASaveRefusedAfterItMadeANameLeavesTheListsAsTheBaseHoldsThem) {
  const int p1 = partition(QStringLiteral("P1"));
  exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Known')"));
  // The data object's list, read again on its session when told, as the workstation's is.
  TBaseArtistList artists;
  int told = 0;
  session_.SetUpdateIDNotifier([&](TBaseTableType Table) {
    if (Table == tblArtist) {
      ++told;
      TBaseRecords(session_).LoadBaseDataList(artists);
    }
  });
  const auto expectListAsStored = [&] {
    QStringList listed;
    for (int i = 0; i < artists.Count(); ++i)
      listed << QStringLiteral("%1=%2").arg(artists.Items(i)->DBID.AsInteger()).arg(artists.Items(i)->Name.AsString());
    listed.sort();
    // As another workstation reads the base.
    auto lock = other_.Lock();
    other_.ExecuteQuery(
        QStringLiteral("SELECT GROUP_CONCAT(CONCAT(`Artist_Id`, '=', `Artist_Name`) SEPARATOR '|') FROM `Artist`"),
        QString());
    QStringList stored = other_.Query().Value(0).toString().split(u'|');
    stored.sort();
    EXPECT_EQ(listed, stored);
  };
  TBaseRecords(session_).LoadBaseDataList(artists);
  struct Case {
    const char *what;
    std::function<void(int file)> refuse;  ///< what the other workstation does before the save
    bool stored;
  };
  const Case cases[] = {
      {"the file deleted on another workstation",
       [&](int file) { otherExec(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(file)); }, false},
      {"given up by the server twice",
       [&](int) {
         otherExec(QStringLiteral("CREATE TRIGGER `held` BEFORE UPDATE ON `File` FOR EACH ROW SIGNAL SQLSTATE '40001' "
                                  "SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'"));
       },
       false},
      {"stored", [](int) {}, true},
  };
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const int file = fileRow(QStringLiteral("%1.mp3").arg(round), QStringLiteral("/m/"), p1);
    TBaseFile edited;
    ASSERT_TRUE(TBaseFileStore(session_).FillFile(file, edited));
    edited.Artist.Clear();
    edited.Artist.Name = QStringLiteral("Newcomer %1").arg(round);
    c.refuse(file);
    told = 0;
    const QString said = raised([&] { TBaseFileStore(session_).SaveBaseFile(edited); }).Text;
    exec(QStringLiteral("DROP TRIGGER IF EXISTS `held`"));
    EXPECT_EQ(said.isEmpty(), c.stored) << said.toStdString();
    EXPECT_EQ(told, c.stored ? 1 : 0);
    // The record holds no identifier of a row its rollback took back.
    EXPECT_EQ(edited.Artist.DBID.IsNull(), !c.stored);
    expectListAsStored();
  }
}
