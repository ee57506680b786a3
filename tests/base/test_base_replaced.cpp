// A base replaced in any way (restored, reset, deleted and made again) is a new base to every
// workstation logged in before; a command guarded by a right goes by the user's row as the base
// holds it when the command writes; a finished add or sync holds no lock of the partition tree.
// Two sessions each; the other side's work is forced at its moment by a held lock.
#include "base/BaseFile.h"
#include "base/BaseAdding.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/database/Class_DB_Restore.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/base/scratchrestore.h"
#include "tests/media/audiofixtures.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using talvenor::test::BaseFileStoreTest;
using talvenor::test::restoredText;
using talvenor::test::TScratchRestore;
using talvenor::test::waitForMetadataWaits;

namespace {

/// The text of what Work raised; empty when it raised nothing.
QString raised(const std::function<void()> &Work) {
  try {
    Work();
  } catch (const Exception &e) {
    return e.message();
  }
  return {};
}

class ReplacedBase : public BaseFileStoreTest {
protected:
  void SetUp() override {
    BaseFileStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    openSession(other_);
  }

  QString artistName(int id) {
    return scalar(QStringLiteral("SELECT `Artist_Name` FROM `Artist` WHERE `Artist_Id` = %1").arg(id)).toString();
  }
  /// Another workstation's statement on the base.
  void otherExec(const QString &sql) {
    auto lock = other_.Lock();
    other_.ExecuteRaw(sql.toUtf8());
  }
  /// Waits until a session of the test base waits for a row lock (of the other session) in a
  /// statement ending with Tail; false when none does within a generous deadline. The statement
  /// shows in the process list before it reaches the row: the engine's wait is the moment.
  bool waitForStatement(const QString &Tail) {
    TBaseSession watcher;
    openSession(watcher);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      QList<qint64> running;
      {
        auto lock = watcher.Lock();
        watcher.ExecuteQuery(QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND "
                                            "`COMMAND` = 'Query' AND `INFO` LIKE :Tail"),
                             QString(), {QStringLiteral("Db"), name_, QStringLiteral("Tail"), u'%' + Tail});
        for (auto &query = watcher.Query(); !query.Eof(); query.Next())
          running << query.Value(0).toLongLong();
      }
      for (const qint64 connection : running)
        if (waitsForARow(watcher, connection))
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace of the polls only
    }
    return false;
  }

  TBaseSession other_;
};

}  // namespace

TEST_F(ReplacedBase, EveryBaseIsMadeWithAGenerationOfItsOwn) {
  const QString generation = ReadBaseGeneration(session_);
  EXPECT_FALSE(generation.isEmpty());
  // The same name made again is another base.
  session_.Connect(QString());
  session_.DropSchema(name_);
  TBaseSchema(session_).CreateSchema(nullptr, name_);
  EXPECT_FALSE(ReadBaseGeneration(session_).isEmpty());
  EXPECT_NE(ReadBaseGeneration(session_), generation);
}

// After the base was reset or deleted and made again, its identifiers start at 1 again: a
// workstation logged in before would rename the new artist 1 as "its" artist 1.
TEST_F(ReplacedBase, AWorkstationLoggedInBeforeAReplacementWritesNothingIntoTheNewRows) {
  struct Case {
    const char *what;
    std::function<void()> replace;
  };
  const QList<Case> cases{
      {"reset", [&] { other_.CleanTables(); }},
      {"deleted and made again",
       [&] {
         other_.Connect(QString());
         other_.DropSchema(name_);
         TBaseSchema(other_).CreateSchema(nullptr, name_);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBaseArtist mine;
    mine.Name = QStringLiteral("Mine");
    TBaseRecords(session_).SaveBaseData(mine);
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
    c.replace();
    otherExec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Theirs')"));
    const int theirs = scalar(QStringLiteral("SELECT MAX(`Artist_Id`) FROM `Artist`")).toInt();
    ASSERT_EQ(theirs, mine.DBID.AsInteger());  // the same identifier, another row
    mine.Name = QStringLiteral("Renamed");
    EXPECT_EQ(raised([&] { TBaseRecords(session_).SaveBaseData(mine); }), restoredText());
    EXPECT_EQ(artistName(theirs), QStringLiteral("Theirs"));
    EXPECT_TRUE(session_.MustLogInAgain());
    // Logged in again, the workstation works on the new base.
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
    EXPECT_FALSE(session_.MustLogInAgain());
    TBaseRecords(session_).SaveBaseData(mine);
    EXPECT_EQ(artistName(theirs), QStringLiteral("Renamed"));
    otherExec(QStringLiteral("DELETE FROM `Artist`"));
    otherExec(QStringLiteral("ALTER TABLE `Artist` AUTO_INCREMENT = 1"));
  }
}

// The restored row differs from what the window read: that is no other workstation's change to
// ask the user about, but a base replaced, said before any question.
TEST_F(ReplacedBase, ASaveAfterARestoreAsksNothingAndSaysTheBaseWasReplaced) {
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), partition(QStringLiteral("Studio")));
  exec(QStringLiteral("UPDATE `File` SET `File_Title` = 'Read', `File_Song` = 'Read' WHERE `File_Id` = %1").arg(file));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  TBaseFile original, edited;
  TBaseFileStore(session_).FillFile(file, original);
  edited.Assign(original);
  edited.Title = QStringLiteral("Mine");
  edited.Song = QStringLiteral("Mine");
  {
    TScratchRestore restore(session_.DBLogin(), name_);
    restore.Backup(QStringLiteral("UPDATE `File` SET `File_Title` = 'Backup', `File_Song` = 'Backup'"));
    restore.Swap();
  }
  int asked = 0;
  EXPECT_EQ(raised([&] {
              TBaseFileStore(session_).SaveBaseFileChanges(original, edited, [&](const TFileSaveConflict &) {
                ++asked;
                return true;
              });
            }),
            restoredText());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Title` FROM `File` WHERE `File_Id` = %1").arg(file)).toString(),
            QStringLiteral("Backup"));
}

// A partition delete with its files holds the files' rows, then waits for the partition's row; the
// swap takes the tables that sort before `File` and waits for it; the delete's next table, `Fade`
// (the files' own fades), makes it the deadlock's victim. The delete runs once more, behind the
// swap, and is refused as a write into a replaced base.
TEST_F(ReplacedBase, AWriteChosenAsADeadlockVictimByTheSwapIsRefusedAsReplaced) {
  const int studio = partition(QStringLiteral("Studio"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), studio);
  giveOwnFade(file);
  const TPartitionSubtree asked = TBasePartitionTree(session_).StoredSubtree(studio);
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  const TDBLogin login = session_.DBLogin();  // the connection's lock is the delete's meanwhile
  TScratchRestore restore(login, name_);
  restore.Backup(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored'"));
  const QString restoredRows =
      scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IS NOT NULL")).toString();
  // Another session holds the partition row: the delete waits for it inside its transaction.
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_Id` = %1 FOR UPDATE").arg(studio));
  QString said = QStringLiteral("(nothing)");
  std::thread deleter([&] {
    TBasePartition p;
    p.DBID = studio;
    p.Name = QStringLiteral("Studio");
    said = raised([&] { TBasePartitionTree(session_).DeletePartition(p, asked, TFileRemoval::Delete); });
  });
  const bool deleteWaits = waitForStatement(QStringLiteral("ORDER BY `Partition_Id` FOR UPDATE"));
  std::thread swap([&] { restore.Swap(); });
  const bool swapWaits = waitForMetadataWaits(login, name_, 1);
  otherExec(QStringLiteral("ROLLBACK"));
  swap.join();
  deleter.join();
  EXPECT_TRUE(deleteWaits);
  EXPECT_TRUE(swapWaits);
  ASSERT_TRUE(restore.Swapped());
  EXPECT_EQ(said, restoredText());
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = %1").arg(studio))
                .toString(),
            QStringLiteral("Restored"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IS NOT NULL")).toString(),
            restoredRows);
}

// A command guarded by a right checks the user's row inside its own write: a change another
// workstation holds uncommitted makes the write wait, and once committed refuses it.
TEST_F(ReplacedBase, ACommandGoesByTheUsersRowAsTheBaseHoldsItWhenItWrites) {
  struct Case {
    const char *what;
    const char *change;
    const char *said;
  };
  const QList<Case> cases{
      {"right taken away", "UPDATE `User` SET `Allow_Delete_Partitions` = 0 WHERE `User_Name` = 'Night'",
       "UserHasNoRights"},
      {"deleted", "DELETE FROM `User` WHERE `User_Name` = 'Night'", "UserDeleted"},
      // The number the login read is another user's now.
      {"renamed", "UPDATE `User` SET `User_Name` = 'Day' WHERE `User_Name` = 'Night'", "UserDeleted"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    otherExec(QStringLiteral("DELETE FROM `User` WHERE `User_Name` IN ('Night', 'Day')"));
    otherExec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`, `Allow_Delete_Partitions`) "
                             "VALUES ('Night', '', 0, 1)"));
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Night"), QString()));
    const int studio = partition(QStringLiteral("Studio"));
    otherExec(QStringLiteral("START TRANSACTION"));
    otherExec(QString::fromLatin1(c.change));
    QString said = QStringLiteral("(nothing)");
    std::thread command([&] {
      const TBaseCommandRights rights(session_, {urDelPartition});
      TBasePartition p;
      p.DBID = studio;
      p.Name = QStringLiteral("Studio");
      said = raised([&] { TBasePartitionTree(session_).DeletePartition(p, true); });
    });
    const bool waited = waitForStatement(QStringLiteral("LOCK IN SHARE MODE"));
    otherExec(QStringLiteral("COMMIT"));
    command.join();
    EXPECT_TRUE(waited);
    const QString expected = QString::fromLatin1(c.said) == QLatin1String("UserHasNoRights")
                                 ? LangFormat(QStringLiteral("UserHasNoRights"), QStringLiteral("Night"),
                                              BaseUserRightCaption(urDelPartition))
                                 : LangFormat(QString::fromLatin1(c.said), QStringLiteral("Night"));
    EXPECT_EQ(said, expected);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(studio)).toInt(),
              1);
    EXPECT_EQ(session_.MustLogInAgain(), QByteArray(c.what) != "right taken away");
    // What the windows show stays the login's record.
    EXPECT_TRUE(session_.BaseUser().HasRight(urDelPartition));
  }
}

// A replaced base holds other users: a user missing there was not deleted, the base was
// replaced, and that is what a guarded command says, whether the user's row is gone (a reset, a
// restored base without him) or still there under his number.
TEST_F(ReplacedBase, AGuardedCommandInAReplacedBaseSaysTheBaseWasReplacedNotTheUserDeleted) {
  struct Case {
    const char *what;
    std::function<void()> replace;
  };
  const QList<Case> cases{
      {"reset", [&] { other_.CleanTables(); }},
      {"restored without the user",
       [&] {
         TScratchRestore restore(other_.DBLogin(), name_);
         restore.Backup(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = 'Night'"));
         restore.Swap();
       }},
      {"restored with the user",
       [&] {
         TScratchRestore restore(other_.DBLogin(), name_);
         restore.Swap();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    otherExec(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = 'Night'"));
    otherExec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`, `Allow_Delete_Partitions`) "
                             "VALUES ('Night', '', 0, 1)"));
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Night"), QString()));
    const int studio = partition(QStringLiteral("Studio"));
    c.replace();
    const QString said = raised([&] {
      const TBaseCommandRights rights(session_, {urDelPartition});
      TBasePartition p;
      p.DBID = studio;
      p.Name = QStringLiteral("Studio");
      TBasePartitionTree(session_).DeletePartition(p, true);
    });
    EXPECT_EQ(said, restoredText());
    EXPECT_TRUE(session_.MustLogInAgain());
  }
}

// A page that moves two rows as one opens the transaction itself; the saves inside it check the
// user's row all the same, and a refusal leaves both rows as they were.
TEST_F(ReplacedBase, WritesInsideATransactionTheirCallerOpenedCheckTheRightToo) {
  otherExec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Night', '', 0)"));
  otherExec(QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 0), ('Wild', 1)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Night"), QString()));
  TBaseMoodList moods;
  TBaseRecords(session_).LoadBaseDataList(moods);
  ASSERT_EQ(moods.Count(), 2);
  otherExec(QStringLiteral("UPDATE `User` SET `Allow_Edit_Objects` = 0 WHERE `User_Name` = 'Night'"));
  const QString said = raised([&] {
    const TBaseCommandRights rights(session_, {urEditObject});
    auto *first = static_cast<TBaseMood *>(moods.Items(0));
    auto *second = static_cast<TBaseMood *>(moods.Items(1));
    TBaseMood firstRead, secondRead;
    firstRead.Assign(*first);
    secondRead.Assign(*second);
    first->Value = 1;
    second->Value = 0;
    auto transaction = session_.CreateTransaction();
    TBaseRecords(session_).SaveBaseData(*first, firstRead);
    TBaseRecords(session_).SaveBaseData(*second, secondRead);
    transaction->Commit();
  });
  EXPECT_EQ(said,
            LangFormat(QStringLiteral("UserHasNoRights"), QStringLiteral("Night"), BaseUserRightCaption(urEditObject)));
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Mood_Name` ORDER BY `Mood_Value`) FROM `Mood`")).toString(),
            QStringLiteral("Calm,Wild"));
}

// Two administrators saving users at once lock each other's rows: each his own for his rights,
// then every administrator's for the count that keeps the last one. The server gives one of them
// up; that save runs once more and is stored, not refused in the server's words.
// Bob's second statement asks for Ann's row alone. The server hands it to him while it rolls Ann
// back, before her second run begins, so her second run waits for him rather than meeting his
// statement halfway through the table (a second deadlock, which a busy machine made now and then).
TEST_F(ReplacedBase, AUserSaveTheServerGivesUpAsADeadlockRunsOnceMore) {
  otherExec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Ann', '', 1), "
                           "('Bob', '', 1), ('Guest', '', 0)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Ann"), QString()));
  TBaseUserList users;
  TBaseRecords(session_).LoadBaseDataList(users);
  TBaseUser *guest = users.FindByName(QStringLiteral("Guest"));
  ASSERT_NE(guest, nullptr);
  const int annId = users.FindByName(QStringLiteral("Ann"))->DBID.AsInteger();
  // Bob's save, as far as its rights check: heavier than Ann's (rows written), so the server gives
  // Ann's up rather than his.
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(
      QStringLiteral("INSERT INTO `Mood` (`Mood_Name`) VALUES ('1'), ('2'), ('3'), ('4'), ('5'), ('6'), ('7'), ('8')"));
  otherExec(QStringLiteral("SELECT * FROM `User` WHERE `User_Name` = 'Bob' LOCK IN SHARE MODE"));
  QString said = QStringLiteral("(nothing)");
  bool saved = false;
  std::thread save([&] {
    TBaseUser edited;
    edited.Assign(*guest);
    edited.Rights = edited.Rights - TBaseUserRights{urDelFile};
    said = raised([&] { saved = TBaseUserStore(session_).SaveBaseUser(edited, guest); });
  });
  // Ann's count waits for Bob's row; Bob then asks for Ann's: a deadlock.
  const bool annWaits = waitForStatement(QStringLiteral("FOR UPDATE"));
  const QString bobSaid = raised(
      [&] { otherExec(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Id` = %1 FOR UPDATE").arg(annId)); });
  otherExec(QStringLiteral("ROLLBACK"));
  save.join();
  EXPECT_TRUE(annWaits);
  EXPECT_EQ(bobSaid, QString()) << "the server gave up the heavier save; the case shows nothing";
  EXPECT_EQ(said, QString());
  EXPECT_TRUE(saved);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Allow_Delete_Files` FROM `User` WHERE `User_Name` = 'Guest'")).toInt(), 0);
}

// An administrator demoted on another workstation cannot give himself the flag back in the
// session he logged in to as one.
TEST_F(ReplacedBase, ADemotedAdministratorCannotMakeHimselfOneAgain) {
  otherExec(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Boss"), QString()));
  otherExec(QStringLiteral("UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Boss'"));
  TBaseUser self;
  self.Assign(session_.BaseUser());
  self.IsAdmin = true;
  EXPECT_EQ(raised([&] { TBaseUserStore(session_).SaveBaseUser(self); }),
            LangFormat(QStringLiteral("UserNotAdmin"), QStringLiteral("Boss")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Admin` FROM `User` WHERE `User_Name` = 'Boss'")).toInt(), 0);
}

namespace {

class FinishedRun : public ReplacedBase {
protected:
  void SetUp() override {
    ReplacedBase::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    song_ = talvenor::test::fixture(QStringLiteral("replaced_song.mp3"),
                                    {talvenor::test::soxSignal(22050, 1, 0.5),
                                     {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"),
                                      QStringLiteral("32"), QStringLiteral("%t"), QStringLiteral("%o")}});
    ASSERT_FALSE(song_.isEmpty());
    ASSERT_TRUE(dir_.isValid());
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  }
  void TearDown() override {
    SetSettings(nullptr);
    ReplacedBase::TearDown();
  }
  /// Whether a session holds the lock of the partition tree Tree now.
  bool treeHeld(int Tree) {
    auto lock = other_.Lock();
    other_.ExecuteQuery(QStringLiteral("SELECT IS_USED_LOCK(:Name) IS NOT NULL"), QString(),
                        {QStringLiteral("Name"), talvenor::base::partition::treeLockName(name_, Tree)});
    return other_.Query().Value(0).toInt() == 1;
  }

  QString song_;
  QTemporaryDir dir_;
};

}  // namespace

// The run's session used to be closed with its locks; the server frees them only after the close
// has returned, and the user's own next delete or move found "another workstation" holding them.
TEST_F(FinishedRun, AnAddOrASyncHoldsNoLockOfTheTreeOnceItReturned) {
  const QString folder = dir_.path() + QStringLiteral("/music/");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::copy(song_, folder + QStringLiteral("a.mp3")));
  TBasePartition target;
  target.Name = QStringLiteral("Music");
  target.Folder = folder;
  target.Sync = true;
  TBaseRecords(session_).SaveBaseData(target);
  const int tree = target.DBID.AsInteger();
  constexpr int kRuns = 100;
  int heldAfterAdd = 0, heldAfterSync = 0;
  for (int run = 0; run < kRuns; ++run) {
    TBaseAdding(session_).AddFolder({bfiInfo}, folder, target, false);
    heldAfterAdd += treeHeld(tree) ? 1 : 0;
    TBasePartitionTree(session_).SyncPartition({bfiInfo}, target, false);
    heldAfterSync += treeHeld(tree) ? 1 : 0;
  }
  EXPECT_EQ(heldAfterAdd, 0) << "of " << kRuns << " adds";
  EXPECT_EQ(heldAfterSync, 0) << "of " << kRuns << " syncs";
  // A failed run too: the add into a partition that is gone.
  TBasePartition gone;
  gone.DBID = partition(QStringLiteral("Gone"));
  gone.Name = QStringLiteral("Gone");
  const int goneTree = gone.DBID.AsInteger();
  otherExec(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` = %1").arg(goneTree));
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_FALSE(raised([&] { TBaseAdding(session_).AddFolder({bfiInfo}, folder, gone, false); }).isEmpty());
    heldAfterAdd += treeHeld(goneTree) ? 1 : 0;
  }
  EXPECT_EQ(heldAfterAdd, 0) << "of " << kRuns << " failed adds";
}

namespace {

/// A display that counts its starts.
class StartCountingDisplay : public THeadlessProcessDisplay {
public:
  void ProcessStart() override {
    ++Started;
    THeadlessProcessDisplay::ProcessStart();
  }
  std::atomic<int> Started{0};
};

}  // namespace

// The run writes through a session of its own, which knows no login: the workstation's is asked
// as the run starts, whichever command starts it, before a file is read or the display shown.
TEST_F(FinishedRun, ARunInABaseReplacedSinceTheLoginSaysSoBeforeItReadsOrShowsAnything) {
  const QString folder = dir_.path() + QStringLiteral("/music/");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString song = folder + QStringLiteral("a.mp3");
  ASSERT_TRUE(QFile::copy(song_, song));
  TBasePartition target;
  target.Name = QStringLiteral("Music");
  target.Folder = folder;
  target.Sync = true;
  TBaseRecords(session_).SaveBaseData(target);
  {
    TScratchRestore restore(session_.DBLogin(), name_);
    restore.Swap();
  }
  std::atomic<int> reads{0};
  session_.SetFileReadHookForTests([&](const QString &) { ++reads; });
  const auto unhook = qScopeGuard([this] { session_.SetFileReadHookForTests({}); });
  struct Case {
    const char *command;
    std::function<void(const std::shared_ptr<IProcessDisplay> &)> run;
  };
  const Case cases[] = {
      {"AddFolder",
       [&](const std::shared_ptr<IProcessDisplay> &display) {
         TBaseAdding adding(session_);
         adding.Progress.ProcDisplay = display;
         adding.AddFolder({bfiInfo}, folder, target, true);
       }},
      {"AddFiles of paths",
       [&](const std::shared_ptr<IProcessDisplay> &display) {
         TBaseAdding adding(session_);
         adding.Progress.ProcDisplay = display;
         adding.AddFiles({bfiInfo}, QStringList{song}, target, true, QString());
       }},
      {"AddFiles of records",
       [&](const std::shared_ptr<IProcessDisplay> &display) {
         TBaseFileList files;
         auto file = std::make_unique<TBaseFile>();
         file->SetFullFileName(song);
         files.Add(std::move(file));
         TBaseAdding adding(session_);
         adding.Progress.ProcDisplay = display;
         adding.AddFiles({bfiInfo}, files, target, true, QString());
       }},
      {"SyncPartition",
       [&](const std::shared_ptr<IProcessDisplay> &display) {
         TBasePartitionTree(session_).SyncPartition({bfiInfo}, target, true, {}, display);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    auto display = std::make_shared<StartCountingDisplay>();
    reads = 0;
    EXPECT_EQ(raised([&] { c.run(display); }), restoredText());
    EXPECT_EQ(reads.load(), 0);
    EXPECT_EQ(display->Started.load(), 0);
    EXPECT_TRUE(session_.MustLogInAgain());
  }
  EXPECT_EQ(count(QStringLiteral("File")), 0);
}
