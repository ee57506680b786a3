// The session with the music base: its life, the base's generation, the logged-in user's rights,
// the write helper and the command's rights scope, the named server locks, worker sessions, and
// the UpdateID notifier.
#include "base/BaseSession.h"

#include "config/database/Class_DB_Restore.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVENOR_SANITIZED 1
#endif
#endif
#if !defined(TALVENOR_SANITIZED) && defined(__SANITIZE_ADDRESS__)
#define TALVENOR_SANITIZED 1
#endif
#if TALVENOR_SANITIZED
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#endif

#include <errmsg.h>
#include <mysqld_error.h>

TBaseSession::TBaseSession()
    : FDefaultAdmin(std::make_unique<TBaseUser>()),
      FBaseUser(std::make_unique<TBaseUser>()),
      FArchivePartition(std::make_unique<TBasePartition>()),
      FNotifier(std::make_unique<TBaseSessionNotifier>()) {
  FDefaultAdmin->SetAdmin();
}

TBaseSession::~TBaseSession() { releaseWorkerLocks(); }

bool TBaseSession::BaseReplaced() { return FGenerationKnown && ReadBaseGeneration(*this) != FBaseGeneration; }

void TBaseSession::CheckNotRestored() {
  // Not FUserLoggedIn: a login that failed (a wrong password, a lost connection) must not let the
  // writes that follow through unchecked.
  if (!BaseReplaced())
    return;
  markMustLogInAgain();
  throw Exception(LangText(QStringLiteral("BaseRestored")));
}

void TBaseSession::CheckUserRights(TBaseUserRights Rights, bool Admin) {
  // A replaced base first: its rows, the users among them, are not the ones this login read, and
  // a user missing there was not deleted.
  CheckNotRestored();
  // The stand-in administrator of a base that stores none has no row to read.
  if (!FUserLoggedIn || FUserId <= 0)
    return;
  auto lock = Lock();
  if (InTransaction())
    NoteLock(TLockRank::UserRow);
  TDBQuery query(*this);
  // A locking read inside a write: a change of the user's row waits for the write, or the write
  // sees it.
  query.SetSQL(QStringLiteral("SELECT * FROM `User` WHERE `User_Id` = :Id") +
               (InTransaction() ? QStringLiteral(" LOCK IN SHARE MODE") : QString()));
  query.ParamByName(QStringLiteral("Id")).SetAsInteger(FUserId);
  query.Execute();
  const QString name = FBaseUser->GetCaption();
  TBaseUser now;
  bool found = !query.Eof();
  if (found)
    now.ParseDataSet(query);
  query.Close();
  // The row of another name: in a base replaced since the login the number is someone else's,
  // and a user renamed meanwhile logs in again under his new name.
  if (found && now.Name.AsString() != FBaseUser->Name.AsString()) {
    CheckNotRestored();
    found = false;
  }
  // As a login now would decide: a base that stores no administrator (a reset one) lets "Admin" in
  // as one.
  if ((!found || !now.IsAdmin) &&
      FBaseUser->Name.AsString().compare(FDefaultAdmin->Name.AsString(), Qt::CaseInsensitive) == 0) {
    query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `Admin` <> 0"));
    query.Execute();
    if (query.Value(0).toInt() == 0)
      return;
    query.Close();
  }
  if (!found) {
    markMustLogInAgain();
    throw Exception(LangFormat(QStringLiteral("UserDeleted"), name));
  }
  if (Admin && !now.IsAdmin)
    throw Exception(LangFormat(QStringLiteral("UserNotAdmin"), name));
  for (int i = 0; i < BaseUserRightCount; ++i)
    if (const auto right = static_cast<TBaseUserRight>(i); Rights.contains(right) && !now.HasRight(right))
      throw Exception(LangFormat(QStringLiteral("UserHasNoRights"), name, BaseUserRightCaption(right)));
}

TBaseCommandRights::TBaseCommandRights(TBaseSession &Session, TBaseUserRights Rights, bool Admin)
    : FSession(Session), FRights(Session.FCommandRights), FAdmin(Session.FCommandAdmin) {
  Session.FCommandRights = FRights + Rights;
  Session.FCommandAdmin = FAdmin || Admin;
}

TBaseCommandRights::~TBaseCommandRights() {
  FSession.FCommandRights = FRights;
  FSession.FCommandAdmin = FAdmin;
}

void TBaseSession::markMustLogInAgain() {
  // A worker's own mark alone would go with it: the workstation would go on writing, its settings
  // mirror at close among it.
  for (TBaseSession *session = this; session; session = session->FOwner)
    session->FMustLogInAgain = true;
}

void TBaseSession::OpenWorkerSession(TBaseSession &Owner) {
  AssignConnection(Owner, Owner.Database());
  Connect(Owner.Database());
  FUserLoggedIn = Owner.FUserLoggedIn;
  FBaseGeneration = Owner.FBaseGeneration;
  FGenerationKnown = Owner.FGenerationKnown;
  FUserId = Owner.FUserId;
  FBaseUser->Assign(*Owner.FBaseUser);
  FCommandRights = Owner.FCommandRights;
  FCommandAdmin = Owner.FCommandAdmin;
  FWorkerSession = true;
  FOwner = &Owner;
}

void TBaseSession::releaseWorkerLocks() {
  // Closing the session would free them too, but the server does so only after the close has
  // returned: a tree command of this user right after the run would find its own run holding them.
  if (!FWorkerSession || !Connected())
    return;
  try {
    auto lock = Lock();
    ExecuteRaw("DO RELEASE_ALL_LOCKS()");
    FNamedLocksHeld.clear();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a session that failed gave its locks back
  }
}

TBaseWrite::TBaseWrite(TBaseSession &Session) : FSession(Session), FLock(Session.Lock()) {
  if (FSession.InTransaction()) {
    // A transaction its caller opened itself (a page moving two rows as one) checked nothing yet:
    // each write in it checks, and the user's row stays locked to the caller's commit.
    if (FSession.FCheckedWrites == 0 && (!FSession.FCommandRights.isEmpty() || FSession.FCommandAdmin))
      FSession.CheckUserRights(FSession.FCommandRights, FSession.FCommandAdmin);
    return;
  }
  // Whether a run the server gives up runs once more is decided in one place.
  Q_ASSERT_X(FSession.FWriteRuns > 0, "TBaseWrite", "a write of its own runs through RunBaseWrite");
  FOwn = FSession.CreateTransaction();
  FSession.FRowRankHeld = -1;
  ++FSession.FCheckedWrites;
  if (FSession.FCommandRights.isEmpty() && !FSession.FCommandAdmin)
    return;
  // First, before the write's own statements (a user saving himself would read his own change),
  // and the row stays locked to the commit.
  try {
    FSession.CheckUserRights(FSession.FCommandRights, FSession.FCommandAdmin);
  } catch (...) {
    --FSession.FCheckedWrites;
    FOwn.reset();
    FSession.FRowRankHeld = -1;
    throw;
  }
}

TBaseWrite::~TBaseWrite() {
  if (!FOwn)
    return;
  --FSession.FCheckedWrites;
  FOwn.reset();  // rolls back what was not committed
  FSession.FRowRankHeld = -1;
}

void TBaseWrite::Commit() {
  // A transaction owned by a TBaseWrite checks once, before its commit.
  if (!FOwn && FSession.FCheckedWrites > 0)
    return;
  FSession.CheckNotRestored();
  if (!FOwn)
    return;
  FOwn->Commit();
  if (FSession.FJournal)
    FSession.FJournal->Committed = true;
}

void TBaseWriteJournal::AfterCommit(std::function<void()> Action, const QString &Once) {
  if (!Once.isEmpty() && std::any_of(FActions.begin(), FActions.end(),
                                     [&Once](const auto &Registered) { return Registered.first == Once; }))
    return;
  FActions.emplace_back(Once, std::move(Action));
}

void TBaseWriteJournal::RollBackTo(TMark Mark) {
  // Latest first: a value changed twice comes back to what it was before the first change.
  while (FPutBacks.size() > Mark.PutBacks) {
    const std::function<void()> putBack = std::move(FPutBacks.back());
    FPutBacks.pop_back();
    try {
      putBack();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the write's own error is the one to report
    }
  }
  // A key goes with its action: the run once more may register it again.
  FActions.resize(std::min(FActions.size(), Mark.Actions));
}

std::vector<std::function<void()>> TBaseWriteJournal::TakeCommitted() {
  FPutBacks.clear();
  std::vector<std::function<void()>> actions;
  actions.reserve(FActions.size());
  for (auto &[key, action] : FActions)
    actions.push_back(std::move(action));
  FActions.clear();
  return actions;
}

TBaseWriteScratch::TBaseWriteScratch(TBaseSession &Session)
    : FSession(Session), FJournal(Session.FJournal), FMark(FJournal ? FJournal->Mark() : TBaseWriteJournal::TMark{}) {}

TBaseWriteScratch::~TBaseWriteScratch() {
  if (FJournal && FSession.FJournal == FJournal)
    FJournal->ForgetPutBacks(FMark);
}

void TBaseSession::OnRolledBack(std::function<void()> PutBack) {
  if (FJournal)
    FJournal->OnRolledBack(std::move(PutBack));
}

void TBaseSession::AfterCommit(std::function<void()> Action, const QString &Once) {
  if (FJournal) {
    FJournal->AfterCommit(std::move(Action), Once);
    return;
  }
  Action();
}

bool ChosenAsDeadlockVictim(const std::exception &E) {
  const auto *server = dynamic_cast<const EMyError *>(&E);
  return server && server->ErrorCode() == ER_LOCK_DEADLOCK;
}

bool GivenUpByServer(const std::exception &E, bool HoldsServerLocks) {
  if (ChosenAsDeadlockVictim(E))
    return true;
  const auto *server = dynamic_cast<const EMyError *>(&E);
  return HoldsServerLocks && server &&
         (server->ErrorCode() == ER_LOCK_WAIT_TIMEOUT || server->ErrorCode() == CR_SERVER_GONE_ERROR ||
          server->ErrorCode() == CR_SERVER_LOST);
}

void runWrite(TBaseSession &Session, const std::function<void()> &Try, const TBaseWriteRun &Run) {
  auto lock = Session.Lock();
  // The server rolls a victim's whole transaction back: the caller's, which alone may run it again.
  // What this write changes in memory and tells others goes into the caller's journal.
  if (Session.InTransaction()) {
    Try();
    return;
  }
  ++Session.FWriteRuns;
  TBaseWriteJournal journal;
  TBaseWriteJournal *const outer = std::exchange(Session.FJournal, &journal);
  const auto ended = qScopeGuard([&Session, outer] {
    --Session.FWriteRuns;
    Session.FJournal = outer;
  });
  for (int givenUpRuns = 0;; ++givenUpRuns) {
    try {
      journal.Committed = false;
      Try();
    } catch (const std::exception &e) {
      // The transaction is rolled back by now: so is what the run changed in memory, before
      // anything else looks at it.
      journal.RollBackTo({});
      // Rolled back by now. Whatever failed in a base replaced meanwhile failed on rows that are
      // gone: that is what the user is told.
      bool replaced = false;
      try {
        replaced = Session.BaseReplaced();
      } catch (...) {  // NOLINT(bugprone-empty-catch): the write's own error is the one to report
      }
      if (replaced)
        Session.CheckNotRestored();
      if (givenUpRuns > 0 || !GivenUpByServer(e, Run.HoldsServerLocks))
        throw;
      if (Run.Retake)
        if (const auto *server = dynamic_cast<const EMyError *>(&e))
          Run.Retake(*server);
      continue;
    } catch (...) {
      // Not the server's: a run that stops itself (an add's batch to be replayed carefully).
      journal.RollBackTo({});
      throw;
    }
    // A run that committed nothing (its write left without Commit) was rolled back.
    if (!journal.Committed) {
      journal.RollBackTo({});
      return;
    }
    // Told after the journal is closed: an action that writes runs on a road of its own. The
    // write is stored: an action that fails (a list read again while the server went away) is
    // logged and the others still run; the write is not told as failed for it, unless the
    // session learnt that it must log in again, which the caller's road takes to the login page.
    Session.FJournal = outer;
    std::exception_ptr logInAgain;
    for (const std::function<void()> &action : journal.TakeCommitted()) {
      try {
        action();
      } catch (...) {
        if (Session.MustLogInAgain() && !logInAgain)
          logInAgain = std::current_exception();
        else
          ExceptionUtil.Log(std::current_exception());
      }
    }
    if (logInAgain)
      std::rethrow_exception(logInAgain);
    return;
  }
}

void RunBaseWrite(TBaseSession &Session, const std::function<void()> &Work, const TBaseWriteRun &Run) {
  runWrite(
      Session,
      [&] {
        TBaseWrite write(Session);
        Work();
        write.Commit();
      },
      Run);
}

void RunBaseWrite(TBaseSession &Session, const char *Savepoint, const std::function<void()> &Work) {
  auto lock = Session.Lock();
  if (!Session.InTransaction()) {
    RunBaseWrite(Session, Work);
    return;
  }
  TBaseWrite write(Session);
  RunInSavepoint(Session, Savepoint, [&] {
    Work();
    write.Commit();
  });
}

void RunBaseWriteLockingFirst(TBaseSession &Session, const std::function<void()> &Try, const TBaseWriteRun &Run) {
  runWrite(Session, Try, Run);
}

void RunInSavepoint(TBaseSession &Session, const char *Savepoint, const std::function<void()> &Work) {
  auto lock = Session.Lock();
  Session.ExecuteRaw(QByteArray("SAVEPOINT ") + Savepoint);
  const TBaseWriteJournal::TMark mark = Session.FJournal ? Session.FJournal->Mark() : TBaseWriteJournal::TMark{};
  try {
    Work();
  } catch (const std::exception &e) {
    // A victim's whole transaction is gone: its run puts everything back.
    if (!ChosenAsDeadlockVictim(e)) {
      Session.ExecuteRaw(QByteArray("ROLLBACK TO SAVEPOINT ") + Savepoint);
      if (Session.FJournal)
        Session.FJournal->RollBackTo(mark);
    }
    throw;
  }
  Session.ExecuteRaw(QByteArray("RELEASE SAVEPOINT ") + Savepoint);
}

void TBaseSession::NotifyInserted(TBaseTableType Table) {
  if (!FUpdateIDNotifier)
    return;
  if (FJournal) {
    AfterCommit([this, Table] { NotifyInserted(Table); }, QStringLiteral("inserted:") + QString::number(int(Table)));
    return;
  }
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread() || std::this_thread::get_id() == FUpdateIDNotifierThread) {
    FUpdateIDNotifier(Table);
    return;
  }
  // The lists of the data object are painted by the main thread: they are reloaded there.
  const TUpdateIDNotifier notifier = FUpdateIDNotifier;
  QMetaObject::invokeMethod(
      app, [&notifier, Table] { notifier(Table); }, Qt::BlockingQueuedConnection);
}

namespace {

/// Who holds the named lock, as "user@host (session n)"; empty when nobody does.
QString lockHolder(TBaseSession &Session, const QString &Name) {
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT l.`Id`, p.`USER`, p.`HOST` FROM (SELECT IS_USED_LOCK(:Name) AS `Id`) AS l "
                              "LEFT JOIN `information_schema`.`PROCESSLIST` AS p ON p.`ID` = l.`Id`"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(Name);
  query.Execute();
  if (query.Eof() || query.IsNull(0))
    return {};
  const QString session = QString::number(query.Value(0).toLongLong());
  if (query.IsNull(1))
    return session;
  return query.AsString(1) + u'@' + query.AsString(2).section(u':', 0, 0) + QStringLiteral(" (") + session + u')';
}

bool getLock(TBaseSession &Session, const QString &Name, int WaitSeconds) {
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT GET_LOCK(:Name, :Wait)"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(Name);
  query.ParamByName(QStringLiteral("Wait")).SetAsInteger(std::max(0, WaitSeconds));
  query.Execute();
  return !query.Eof() && !query.IsNull(0) && query.Value(0).toInt() == 1;
}

}  // namespace

QString TBaseSession::ServerLockName(const QString &Kind, const QString &Database, int Key) {
  // Hashed: a lock name is at most 64 characters, a database name need not be plain.
  const QByteArray key = (Database + u'/' + QString::number(Key)).toUtf8();
  return QStringLiteral("talvenor.") + Kind + u'.' +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex());
}

bool TBaseSession::TakeNamedLock(TLockRank Rank, const QString &Name, int WaitSeconds, QString &Holder,
                                 const std::function<void(const QString &)> &Waiting) {
  Holder.clear();
  // Checked before it may wait: a lock taken out of order waits only now and then.
  NoteNamedLock(Rank, Name, WaitSeconds > 0);
  // A wait the server cut (the session killed or lost, the statement interrupted) took nothing.
  auto notTaken = qScopeGuard([this, &Name] { NoteNamedLockReleased(Name); });
  bool taken = getLock(*this, Name, 0);
  if (!taken) {
    Holder = lockHolder(*this, Name);
    if (WaitSeconds > 0) {
      if (Waiting)
        Waiting(Holder);
      taken = getLock(*this, Name, WaitSeconds);
      if (!taken)
        Holder = lockHolder(*this, Name);
    }
  }
  if (taken)
    notTaken.dismiss();
  return taken;
}

void TBaseSession::ReleaseNamedLock(const QString &Name) {
  // Given back also by a session that failed.
  NoteNamedLockReleased(Name);
  if (!Connected())
    return;
  auto lock = Lock();
  TDBQuery query(*this);
  query.SetSQL(QStringLiteral("SELECT RELEASE_LOCK(:Name)"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(Name);
  query.Execute();
}

void TBaseSession::ReleaseNamedLocks(const QStringList &Taken) {
  for (const QString &name : Taken)
    try {
      ReleaseNamedLock(name);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a session that failed gave its locks back
    }
}

// ---------------------------------------------------------------------------------------------
// The order of locks

const char *LockRankName(TLockRank Rank) {
  static constexpr std::array<const char *, LockRankCount> names{
      "Replacement", "Tree", "Name", "UserRow", "FileRow", "PartitionRow", "FadeRow", "ReferenceRow"};
  return names[size_t(Rank)];
}

TLockRank RowLockRank(const QString &Table) {
  if (Table == QLatin1String("User"))
    return TLockRank::UserRow;
  if (Table == QLatin1String("File"))
    return TLockRank::FileRow;
  if (Table == QLatin1String("Partition"))
    return TLockRank::PartitionRow;
  // A fade saved or deleted as a record is a preset: a file's own fade is locked by the file store.
  return TLockRank::ReferenceRow;
}

namespace {

std::function<void(const QString &)> &lockOrderHook() {
  static std::function<void(const QString &)> hook;
  return hook;
}

/// The calling thread's stack, to the error output: symbolized by the sanitizer where it runs.
[[maybe_unused]] void printStack() {
#if TALVENOR_SANITIZED
  __sanitizer_print_stack_trace();
#else
  std::array<void *, 64> frames{};
  backtrace_symbols_fd(frames.data(), backtrace(frames.data(), int(frames.size())), 2);
#endif
}

}  // namespace

void TBaseSession::SetLockOrderHookForTests(std::function<void(const QString &)> Hook) {
  lockOrderHook() = std::move(Hook);
}

void TBaseSession::NoteLock(TLockRank Rank, bool Waits) {
#ifdef NDEBUG
  Q_UNUSED(Rank);
  Q_UNUSED(Waits);
#else
  auto lock = Lock();
  forgetNotesOfSessionsGone();
  // Rows are held to the end of their transaction only.
  if (!InTransaction())
    FRowRankHeld = -1;
  int held = FRowRankHeld;
  for (const auto &[rank, count] : std::as_const(FNamedLocksHeld))
    held = std::max(held, int(rank));
  if (Waits && int(Rank) < held) {
    const QString text =
        QStringLiteral("Lock order: a %1 lock awaited while a %2 lock is held")
            .arg(QLatin1String(LockRankName(Rank)), QLatin1String(LockRankName(static_cast<TLockRank>(held))));
    if (!lockOrderHook()) {
      // Where it stops is what tells which road took the lock out of order.
      std::fprintf(stderr, "%s\n", qPrintable(text));
      printStack();
      qFatal("%s", qPrintable(text));
    }
    lockOrderHook()(text);
  }
  if (Rank >= TLockRank::UserRow && InTransaction())
    FRowRankHeld = std::max(FRowRankHeld, int(Rank));
#endif
}

void TBaseSession::forgetNotesOfSessionsGone() {
  // A connection lost opens the next server session with its next statement: a lock noted now is
  // taken there.
  const int session = SessionsOpened() + (Connected() ? 0 : 1);
  if (session == FNotedOnSession)
    return;
  FNotedOnSession = session;
  FNamedLocksHeld.clear();
  FRowRankHeld = -1;
}

void TBaseSession::NoteNamedLock(TLockRank Rank, const QString &Name, bool Waits) {
  // The order is checked in a Debug build only; the locks held are noted in every build: a
  // statement of a lost session is sent again on a new one only while it held none.
  NoteLock(Rank, Waits);
  auto lock = Lock();
  forgetNotesOfSessionsGone();
  auto &[rank, count] = FNamedLocksHeld[Name];
  rank = Rank;
  ++count;
}

void TBaseSession::NoteNamedLockReleased(const QString &Name) {
  auto lock = Lock();
  if (const auto held = FNamedLocksHeld.find(Name); held != FNamedLocksHeld.end() && --held->second <= 0)
    FNamedLocksHeld.erase(held);
}
