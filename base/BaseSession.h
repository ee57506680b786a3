#pragma once

// The session with the music base: `TBaseSession`, the one object the data layer holds
// (the users and their rights: BaseUser.h). The session owns the server connection and its lock, the write helper
// (TBaseWrite, RunBaseWrite) and the command's rights scope (TBaseCommandRights), the base's
// generation (a restore or reset seen), the logged-in user, the named server locks, the opening
// of an add's or a sync's worker session, and what it keeps per session (the UpdateID notifier,
// the notifier whose signals the windows connect to, and the ledger of reference names,
// TBaseNameLedger: the names' locks it holds, the name columns' collations). What is done
// with the base lives in one class per concern, each made on the spot over the session:
// TBaseRecords (BaseRecords.h), TBaseFileStore (BaseFileStore.h), TBaseAdding (BaseAdding.h),
// TBasePartitionTree (BasePartitionTree.h), TBaseUserStore (BaseUserStore.h), TBaseSchema (BaseSchema.h),
// TBaseFileSearch (BaseFileSearch.h).
//
// Threads: each thread works on a session of its own. The data object's session is the main
// thread's; an add or a sync runs on one worker over a worker session it opens for the run
// (OpenWorkerSession) and closes after it. Each operation still holds the session's Lock() from
// its statement to its last row read, an INSERT up to its Last_Insert_Id, so that a thread
// which reaches a session not its own never reads the other's rows or identifiers. The records
// and lists handed in belong to the calling thread.

#include "base/BaseFade.h"
#include "base/BaseNameLedger.h"
#include "base/BasePartition.h"
#include "base/BaseTableType.h"
#include "base/BaseUser.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TBaseWrite;
struct TBaseWriteRun;
class TBaseWriteJournal;

// ---------------------------------------------------------------------------------------------
// The order of locks

/// The kinds of lock a write takes, lowest first: the one order every write takes them in. A
/// write never waits for a lock of a lower rank while it holds one of a higher rank, so no two
/// workstations wait for each other in a circle. Locks of one rank are taken in one order of their
/// own: trees by their partitions' identifiers, names sorted, rows of one table in one statement by
/// their identifiers. Each locking helper notes the rank it takes on its session
/// (TBaseSession::NoteLock); a Debug build stops at a lock taken out of this order, naming both.
enum class TLockRank : std::uint8_t {
  /// The named lock of a base's replacement (an import, a restore, a reset: one at a time), and
  /// the upgrade's. Taken before any other (config/, data/: on connections that are no
  /// TBaseSession, so not noted); named here for the order.
  Replacement,
  /// A partition tree's named lock (an add's batch, a sync, a tree command), several in the order
  /// of their topmost partitions' identifiers.
  Tree,
  /// A reference name's named lock (TReferenceNameLock), several sorted; inside a transaction only
  /// tried, never awaited.
  Name,
  /// Rows of User: the logged-in user's row every checked write reads shared first
  /// (CheckUserRights), the users page's rows.
  UserRow,
  /// Rows of File. The files of partitions a write holds are reached through the partitions'
  /// key after them: an insert into those partitions waits for their rows first, so such a lock
  /// waits for nobody (noted as one that does not wait).
  FileRow,
  /// Rows of Partition, a tree's from its top down, after the files in it.
  PartitionRow,
  /// Rows of Fade a file names as its own (personal) fade: after its file, and a deleted
  /// partition's files' fades after the partition.
  FadeRow,
  /// Rows of the reference tables (artists, styles, ..., value lists, fade presets) a record's
  /// save or delete locks. The shared locks a file's save or an add takes on the rows it names are
  /// not checked yet: the file window's save takes them before its file's row, a group edit and an
  /// add's batch after their files' rows.
  ReferenceRow,
};
inline constexpr int LockRankCount = 8;
/// "Tree", "FileRow", ...: for the message of a misordered lock.
const char *LockRankName(TLockRank Rank);
/// The rank of a lock on rows of the table (its name as stored: "File", "Style", ...).
TLockRank RowLockRank(const QString &Table);

/// How long a lock of each kind is waited for, in seconds, in one place. Row locks wait as the
/// server's innodb_lock_wait_timeout says.
struct TLockWaits {
  /// An add or a sync, for another workstation's work on the same partition tree (tests set
  /// another through TBaseSession::SetRunTreeLockWaitForTests).
  static constexpr int TreeForRun = 60;
  /// A move or a delete in the tree: an add holds the tree for one batch at a time (at most half a
  /// second of server work), so the command gets its turn between two batches; a sync holds it for
  /// its whole run, and the command is refused then, naming who holds it.
  static constexpr int TreeForCommand = 5;
  /// A save or an add's batch, for another workstation's batch or save of the same names: they
  /// last a moment, so a longer wait means a workstation that stopped answering.
  static constexpr int Name = 120;
};

/// What a test sets on a session for the adds and syncs it starts: each run copies them as it is
/// made (TRunOptions::Tests), so a run of another session, or one that already runs, keeps its own.
struct TRunTestHooks {
  /// Called with a file's full name on the thread that reads it, just before the run reads its
  /// tags and audio; none by default.
  std::function<void(const QString &)> FileRead;
  /// How long a batch may go on before it commits. A test that forces another workstation's
  /// step inside a batch lifts it, so that the batch ends by its count of files, not by how fast
  /// the machine is.
  std::chrono::milliseconds BatchTime{500};
};

// ---------------------------------------------------------------------------------------------
// Session

/// What a session's work tells the windows of its workstation. Emitted on the main thread, after
/// the worker of an add or a sync ended.
class TBaseSessionNotifier : public QObject {
  Q_OBJECT
signals:
  /// An add or a sync made partitions: a view of the partitions loads them again.
  void PartitionsMade();
};

/// The session with the music base. See the top of this header for what it owns and for threads.
class TBaseSession : public TDBConnection {
public:
  TBaseSession();
  ~TBaseSession() override;

  /// The archive pseudo-partition (no identifier). Never changes.
  TBasePartition &ArchivePartition() { return *FArchivePartition; }
  /// The logged-in user (a copy). Main thread.
  TBaseUser &BaseUser() { return *FBaseUser; }
  /// "Admin", all rights: the first user of a new base.
  TBaseUser &DefaultAdmin() { return *FDefaultAdmin; }

  /// Tells the windows what this session's adds and syncs did. Lives as long as the session.
  TBaseSessionNotifier &Notifier() { return *FNotifier; }
  /// How long an add or a sync waits for another workstation's work on the same partition tree,
  /// in seconds (TLockWaits::TreeForRun; tests set another through SetRunTreeLockWaitForTests).
  int RunTreeLockWaitSeconds() const { return FRunTreeLockWaitSeconds; }
  /// Tests only: an add or a sync gives up on a tree another session works on after Seconds
  /// (0: at once) in place of the minute a workstation waits.
  void SetRunTreeLockWaitForTests(int Seconds) { FRunTreeLockWaitSeconds = Seconds; }
  /// What the adds and syncs this session starts take for tests (TRunTestHooks). Set them only
  /// while none of them runs.
  const TRunTestHooks &RunTestHooks() const { return FRunTestHooks; }
  void SetFileReadHookForTests(std::function<void(const QString &)> Hook) { FRunTestHooks.FileRead = std::move(Hook); }
  /// Returns the time before.
  std::chrono::milliseconds SetBatchTimeForTests(std::chrono::milliseconds Time) {
    return std::exchange(FRunTestHooks.BatchTime, Time);
  }

  // The base's generation and the logged-in user

  /// Whether the base was replaced since this user logged in (its generation, ReadBaseGeneration,
  /// changed; a base without table `Setting` counts as replaced): restored, reset, imported into,
  /// or deleted and made again. False for a session nobody ever logged in to.
  bool BaseReplaced();
  /// Raises "BaseRestored" when the base was replaced since this user logged in (BaseReplaced):
  /// the rows this workstation knows are gone, and it logs in again.
  /// Nothing is asked of a session nobody ever logged in to; one that did goes on checking the
  /// generation of its last successful login after a failed one. The worker sessions of an add or a sync
  /// carry the generation of the workstation they write for. Every write calls it through
  /// TBaseWrite, inside its transaction, after its first statement on the table it writes and
  /// before the commit: a replacement either came before (and is seen) or waits for the commit.
  void CheckNotRestored();
  /// This workstation was told that the base was replaced or that its user was deleted, and no
  /// login succeeded since: it writes nothing more, the settings mirror of its close among it.
  /// A worker session's mark is its owner's too (OpenWorkerSession): the workstation it wrote for
  /// is the one told.
  bool MustLogInAgain() const { return FMustLogInAgain; }
  /// The logged-in user's row as the base holds it now, not as the login read it: raises
  /// "UserDeleted" without the row (MustLogInAgain then holds), "UserNotAdmin" when Admin is
  /// asked of a user who is none, "UserHasNoRights" for the first right of Rights the user lacks
  /// (an administrator holds them all). Inside a transaction the row stays locked to its end, so
  /// a change of the user waits for the write or is seen by it. Nothing is read for nobody logged
  /// in or for the stand-in administrator of a base that stores none; "Admin" is one as long as
  /// the base stores no administrator (as a login would decide). BaseUser is left as the login
  /// read it (what the windows show).
  void CheckUserRights(TBaseUserRights Rights, bool Admin = false);
  /// The last TBaseUserStore::UserLogin succeeded. The stand-in administrator of a base that stores
  /// none has no identifier, so this, not BaseUser's identifier, tells whether anyone is logged in.
  bool UserLoggedIn() const { return FUserLoggedIn; }

  // Named server locks (GET_LOCK): they exclude work across workstations, not threads.

  /// The name of a server lock of this program: Kind, then a hash of the database and Key.
  static QString ServerLockName(const QString &Kind, const QString &Database, int Key);
  /// Takes a named server lock of Rank, waiting WaitSeconds for another session that holds it
  /// (Waiting is told who that is first). False when it stays taken; Holder then names it.
  bool TakeNamedLock(TLockRank Rank, const QString &Name, int WaitSeconds, QString &Holder,
                     const std::function<void(const QString &)> &Waiting = {});
  /// Gives the named lock back; a session that is gone has given it back already.
  void ReleaseNamedLock(const QString &Name);
  /// The names of Taken given back; errors of a session that failed are left (it gave them back).
  void ReleaseNamedLocks(const QStringList &Taken);

  // The order of locks (TLockRank)

  /// Told by each locking helper as it takes a row lock of Rank, or a named lock of Rank called
  /// Name (held until NoteNamedLockReleased). Waits: the lock may wait for another session; one
  /// only tried (GET_LOCK with no wait) cannot close a circle and is not checked, but it counts
  /// as held. A Debug build stops the program when a lock that waits ranks below one the session
  /// holds (a row lock is held to the end of its transaction), naming both; release builds check
  /// no order but note the named locks held (HoldsNamedLocks).
  void NoteLock(TLockRank Rank, bool Waits = true);
  void NoteNamedLock(TLockRank Rank, const QString &Name, bool Waits);
  void NoteNamedLockReleased(const QString &Name);
  /// Tests of a Debug build: each misordered lock is told to Hook, with the message that would
  /// stop the program, in place of stopping it; an empty Hook stops the program again (after
  /// printing the stack where it stops, to the error output).
  static void SetLockOrderHookForTests(std::function<void(const QString &)> Hook);

  // Worker sessions

  /// This session writes for Owner (an add's or a sync's worker): Owner's server and base, and
  /// the generation Owner logged in with, so that its writes stop once the base was restored.
  /// Told to log in again, it marks Owner too. Owner outlives this session.
  void OpenWorkerSession(TBaseSession &Owner);

  // Per-session state

  /// Told, with the table, after UpdateID inserted a record so that the data object reloads that
  /// table's list. It runs on the thread that installed it (the data object's, the main thread) or
  /// on the main thread: a worker's call waits there for it to return.
  using TUpdateIDNotifier = std::function<void(TBaseTableType Table)>;
  /// Installed by the data object on the main thread, before any worker runs. A session driven
  /// wholly by a thread of its own (a workstation of the station's day) installs it there.
  void SetUpdateIDNotifier(TUpdateIDNotifier Notifier) {
    FUpdateIDNotifier = std::move(Notifier);
    FUpdateIDNotifierThread = std::this_thread::get_id();
  }
  /// Tells the notifier (on the main thread) that rows were inserted into the table, once the
  /// running write is committed (AfterCommit): a list read again before would hold rows its
  /// rollback takes back. Told once per table and run.
  void NotifyInserted(TBaseTableType Table);

  // The journal of the running write (TBaseWriteJournal)

  /// Registers with the running write how to put back what it is about to change in memory: run,
  /// latest first, when its transaction is rolled back (the server gave the run up, before the
  /// run once more; or the run failed), or its savepoint is. Outside a running write nothing is
  /// registered: nothing it changed will be taken back.
  void OnRolledBack(std::function<void()> PutBack);
  /// The value as it is now comes back when the running write is rolled back (OnRolledBack).
  template <typename T>
  void KeepForRollback(T &Value) {
    if (FJournal)
      OnRolledBack([&Value, before = Value] { Value = before; });
  }
  /// Registers what to tell others once the running write is stored: run after the outermost
  /// commit, in order, dropped when it is rolled back. Once: a key that an action of the run
  /// registered already registers nothing. Outside a running write the action runs now.
  void AfterCommit(std::function<void()> Action, const QString &Once = {});
  /// The data object's fade presets (not owned), installed on the workstation's own session; none
  /// on a worker's. Main thread: a run's starter copies what reading files needs
  /// (TBaseFilePresets::Copy) before its worker starts.
  void SetFadePresets(const TBaseFadeList *Presets) { FFadePresets = Presets; }
  const TBaseFadeList *FadePresets() const { return FFadePresets; }
  /// What this session knows of reference names: the names' locks it holds, the names found
  /// stored without them, the name columns' collations and missing keys.
  TBaseNameLedger &NameLedger() { return FNameLedger; }

protected:
  /// The named locks noted on the session (NoteNamedLock): a statement the lost session could not
  /// run is sent again on a new one only while it holds none.
  bool HoldsNamedLocks() const override { return !FNamedLocksHeld.isEmpty(); }

private:
  friend class TBaseWrite;
  friend class TBaseWriteScratch;
  friend class TBaseCommandRights;
  friend void runWrite(TBaseSession &, const std::function<void()> &, const TBaseWriteRun &);
  friend void RunInSavepoint(TBaseSession &, const char *, const std::function<void()> &);
  /// Set who logged in and which generation the login saw: the login, the users' editor, and a
  /// new base (which no login has seen yet).
  friend class TBaseUserStore;
  friend class TBaseSchema;
  /// Nesting state of the write helper, kept with the session it writes on: TBaseWrites that own
  /// the running transaction (0 or 1; the add's batches are such writes).
  int FCheckedWrites = 0;
  /// RunBaseWrite's runs under way: a TBaseWrite of its own is opened only inside one.
  int FWriteRuns = 0;
  /// The journal of the outermost run under way of the transaction now open or to be opened;
  /// none outside a run.
  TBaseWriteJournal *FJournal = nullptr;
  /// The highest rank of row lock the running transaction took (-1: none), and the named locks
  /// held with their ranks and counts (NoteLock).
  int FRowRankHeld = -1;
  QHash<QString, std::pair<TLockRank, int>> FNamedLocksHeld;
  /// The server session (SessionsOpened) the named locks were noted on: a session lost or killed
  /// since, and opened again, gave them all back, whatever their holders could still say.
  int FNotedOnSession = 0;
  /// The notes of the server session now open (FNotedOnSession): those of one gone are dropped.
  void forgetNotesOfSessionsGone();
  /// What the running command needs of its user (TBaseCommandRights); every write checks it.
  TBaseUserRights FCommandRights;
  bool FCommandAdmin = false;
  /// The logged-in user's row (0: none, or the stand-in administrator).
  int FUserId = 0;
  /// Set by a worker too (markMustLogInAgain): atomic.
  std::atomic<bool> FMustLogInAgain{false};
  /// The session a worker session writes for (OpenWorkerSession); none for the workstation's own.
  TBaseSession *FOwner = nullptr;
  /// This session and the one it writes for, and that one's owner, must log in again.
  void markMustLogInAgain();
  /// Set by OpenWorkerSession: the session gives back every server lock it took before it closes.
  bool FWorkerSession = false;
  void releaseWorkerLocks();
  TBaseNameLedger FNameLedger;

  std::unique_ptr<TBaseUser> FDefaultAdmin;
  std::unique_ptr<TBaseUser> FBaseUser;
  bool FUserLoggedIn = false;
  /// The base's generation at the last successful login, and whether there was one.
  QString FBaseGeneration;
  bool FGenerationKnown = false;
  std::unique_ptr<TBasePartition> FArchivePartition;
  TUpdateIDNotifier FUpdateIDNotifier;
  std::thread::id FUpdateIDNotifierThread;
  std::unique_ptr<TBaseSessionNotifier> FNotifier;
  int FRunTreeLockWaitSeconds = TLockWaits::TreeForRun;
  TRunTestHooks FRunTestHooks;
  const TBaseFadeList *FFadePresets = nullptr;
};

/// One write of a workstation to the base: every statement that changes a row runs inside one.
/// It runs in a transaction of its own, or inside the caller's running one. A transaction of its
/// own is opened only inside RunBaseWrite's run, which decides whether a run the server gave up
/// runs once more (a Debug build asserts it). Commit, called after the write's statements, raises
/// "BaseRestored" when the base was replaced since the login (CheckNotRestored) and only then
/// commits its own transaction; inside a transaction that no TBaseWrite owns, it checks too (the
/// owner of that transaction commits). Left without Commit, its own transaction is rolled back.
/// Holds the session's lock for its life. A write of its own made while a command guarded by
/// rights runs (TBaseCommandRights) first reads the user's row, locked to its commit
/// (CheckUserRights), and raises before any statement of its own.
class TBaseWrite {
public:
  explicit TBaseWrite(TBaseSession &Session);
  ~TBaseWrite();
  TBaseWrite(const TBaseWrite &) = delete;
  TBaseWrite &operator=(const TBaseWrite &) = delete;

  void Commit();
  /// The transaction is this write's own (no savepoint is needed to undo it alone).
  bool Own() const { return FOwn != nullptr; }

private:
  TBaseSession &FSession;
  std::unique_lock<std::recursive_mutex> FLock;
  std::shared_ptr<IDBTransaction> FOwn;
};

/// The journal of one run of the write road (runWrite), kept by the road for the writes nested
/// in the run too (TBaseSession::OnRolledBack, KeepForRollback, AfterCommit): what each write
/// changed in memory, and what to tell others once its data is stored. A transaction rolled back
/// (the server gave the run up, or it failed) has its put-backs run, latest first, and its
/// after-commit actions dropped; the outermost commit has the after-commit actions run. A
/// savepoint rolled back (RunInSavepoint) does so for what was registered behind it alone.
class TBaseWriteJournal {
public:
  /// Where the journal is now, for a savepoint's RollBackTo.
  struct TMark {
    size_t PutBacks = 0, Actions = 0;
  };
  TMark Mark() const { return {FPutBacks.size(), FActions.size()}; }
  void OnRolledBack(std::function<void()> PutBack) { FPutBacks.push_back(std::move(PutBack)); }
  void AfterCommit(std::function<void()> Action, const QString &Once);
  /// The put-backs registered since Mark run, latest first, and the actions since it dropped.
  void RollBackTo(TMark Mark);
  /// The put-backs registered since Mark dropped without running (TBaseWriteScratch).
  void ForgetPutBacks(TMark Mark) { FPutBacks.resize(std::min(FPutBacks.size(), Mark.PutBacks)); }
  /// The actions registered, taken from the journal (emptied) for the caller to run.
  std::vector<std::function<void()>> TakeCommitted();
  /// A transaction's commit under this journal: only a committed run tells others.
  bool Committed = false;

private:
  std::vector<std::function<void()>> FPutBacks;
  /// Each action with its key (empty: none).
  std::vector<std::pair<QString, std::function<void()>>> FActions;
};

/// A record made and gone inside a running write (a partition made in a loop): nothing of it is
/// left to put back when the write is rolled back, so the put-backs registered while this lives
/// (the record's alone: nothing else may be changed meanwhile) are forgotten as it goes, before
/// they could write into the record gone. What they registered to tell others stays.
class TBaseWriteScratch {
public:
  explicit TBaseWriteScratch(TBaseSession &Session);
  ~TBaseWriteScratch();
  TBaseWriteScratch(const TBaseWriteScratch &) = delete;
  TBaseWriteScratch &operator=(const TBaseWriteScratch &) = delete;

private:
  TBaseSession &FSession;
  TBaseWriteJournal *const FJournal;
  const TBaseWriteJournal::TMark FMark;
};

/// What a write of its own asks of its run beyond the work itself.
struct TBaseWriteRun {
  /// The run holds server locks of its own across its transaction (an add's batch: its trees' and
  /// names' locks): it runs once more after a lock wait timeout or a lost session too, which a
  /// window's write is refused after as busy. Retake first takes again what a lost session gave
  /// back.
  bool HoldsServerLocks = false;
  std::function<void(const EMyError &)> Retake;
};

/// The one road of a write of its own, and the one place a top-level write is opened and the
/// rule for a run the server gave up is applied. Work runs as one write (a TBaseWrite the helper
/// opens around it) and is committed. The run keeps one journal (TBaseWriteJournal) for Work and
/// every write nested in it: when the server gave the run up (ChosenAsDeadlockVictim; with
/// HoldsServerLocks also a lock wait timeout or a lost session), the journal's put-backs undo
/// what the run changed in memory and the write runs once more; given up a second time, the error is raised as
/// it came: its text (DBBusy) tells the user, in his language, that another workstation held the
/// rows and nothing was saved. A failure in a base replaced meanwhile raises "BaseRestored" in
/// place of its error, on the first run as on the second. Any other failure has the put-backs
/// run too; only after the commit are the journal's after-commit actions run (the lists read
/// again, the windows told). Inside a running transaction Work runs
/// once, in it: a victim's whole transaction is gone, and only its owner can run it again; with a
/// Savepoint, behind it (RunInSavepoint), so that another failure undoes Work alone.
void RunBaseWrite(TBaseSession &Session, const std::function<void()> &Work, const TBaseWriteRun &Run = {});
void RunBaseWrite(TBaseSession &Session, const char *Savepoint, const std::function<void()> &Work);
/// As RunBaseWrite, for a write that takes server locks (a reference name's, a tree's) before its
/// transaction, as the lock order wants: Try takes them, opens its write itself (TBaseWrite) and
/// commits it; a run once more takes them again.
void RunBaseWriteLockingFirst(TBaseSession &Session, const std::function<void()> &Try, const TBaseWriteRun &Run = {});
/// Whether the server chose the statement that raised E to break a deadlock and rolled its
/// transaction back whole, savepoints and all: such a write may run once more.
bool ChosenAsDeadlockVictim(const std::exception &E);
/// Whether the server gave up the run that raised E, so that RunBaseWrite runs it once more:
/// chosen as a deadlock's victim; for a run that HoldsServerLocks (TBaseWriteRun), also a lock wait
/// timeout or a lost session.
bool GivenUpByServer(const std::exception &E, bool HoldsServerLocks);
/// Runs Work behind a savepoint of the running transaction: a failure undoes Work alone and is
/// raised again. A deadlock victim has no savepoint left to go back to (the server rolled the whole
/// transaction back): its error is raised as it came, for the owner of the transaction to run it
/// once more or to refuse it as busy.
void RunInSavepoint(TBaseSession &Session, const char *Savepoint, const std::function<void()> &Work);

/// For its life, a command guarded by rights: every write of the session (and of the worker
/// sessions an add or a sync opens meanwhile) checks in its own transaction, before its own
/// statements and with the row locked to its commit, that the user's row as the base holds it now
/// still grants them (CheckUserRights). Scopes nest; each adds to the ones around it. Main thread.
class TBaseCommandRights {
public:
  TBaseCommandRights(TBaseSession &Session, TBaseUserRights Rights, bool Admin = false);
  ~TBaseCommandRights();
  TBaseCommandRights(const TBaseCommandRights &) = delete;
  TBaseCommandRights &operator=(const TBaseCommandRights &) = delete;

private:
  TBaseSession &FSession;
  const TBaseUserRights FRights;
  const bool FAdmin;
};
