// The music base connection: version check, users and login.
#include "base/Class_Base_Connection.h"

#include "base/BaseReferenceLookup.h"
#include "config/database/Class_DB_Restore.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QtGlobal>

#include <mysqld_error.h>

void TBaseConnection::CheckVersion() {
  // A base of another kind may carry a version in range too: it is no music base of ours.
  const QString version = DBVersion();
  if (DBType() == dbTalvenor && !version.trimmed().isEmpty() && CompareVersions(version, BaseVersionMin) >= 0 &&
      CompareVersions(version, BaseVersionMax) <= 0)
    return;
  throw Exception(LangFormat(QStringLiteral("Error.BaseIsNotSupported"), Database(), version, BaseVersionMax));
}

void TBaseConnection::LoadUsers() {
  LoadBaseDataList(*FBaseUsers);
  FFallbackAdmin = FBaseUsers->CheckAdmin();
}

bool TBaseConnection::UserLogin(const QString &DBUser, const QString &DBPassword) {
  FUserLoggedIn = false;
  FBaseUser->Clear();
  // Read before the users: a restore after this point is seen at the next write.
  const QString generation = ReadBaseGeneration(*this);
  LoadUsers();
  TBaseUser *user = FBaseUsers->FindByName(DBUser);
  if (!user)
    return false;
  if (user->Password.AsString() != MySQLPasswordHash(DBPassword))
    return false;
  if (user == FFallbackAdmin)
    qWarning("Logged in as \"%s\", an administrator only because the base stores none",
             qPrintable(user->Name.AsString()));
  FBaseUser->Assign(*user);
  FBaseGeneration = generation;
  FGenerationKnown = true;
  FUserLoggedIn = true;
  FUserId = user->DBID.IsNull() ? 0 : user->DBID.AsInteger();
  FMustLogInAgain = false;
  return true;
}

bool TBaseConnection::BaseReplaced() { return FGenerationKnown && ReadBaseGeneration(*this) != FBaseGeneration; }

void TBaseConnection::CheckNotRestored() {
  // Not FUserLoggedIn: a login that failed (a wrong password, a lost connection) must not let the
  // writes that follow through unchecked.
  if (!BaseReplaced())
    return;
  FMustLogInAgain = true;
  throw Exception(LangText(QStringLiteral("BaseRestored")));
}

void TBaseConnection::CheckUserRights(TBaseUserRights Rights, bool Admin) {
  // The stand-in administrator of a base that stores none has no row to read.
  if (!FUserLoggedIn || FUserId <= 0)
    return;
  auto lock = Lock();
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
  if ((!found || !now.IsAdmin) && FBaseUser->Name.AsString().compare(FDefaultAdmin->Name.AsString(), Qt::CaseInsensitive) == 0) {
    query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `Admin` <> 0"));
    query.Execute();
    if (query.Value(0).toInt() == 0)
      return;
    query.Close();
  }
  if (!found) {
    FMustLogInAgain = true;
    throw Exception(LangFormat(QStringLiteral("UserDeleted"), name));
  }
  if (Admin && !now.IsAdmin)
    throw Exception(LangFormat(QStringLiteral("UserNotAdmin"), name));
  for (int i = 0; i < BaseUserRightCount; ++i)
    if (const auto right = static_cast<TBaseUserRight>(i); Rights.contains(right) && !now.HasRight(right))
      throw Exception(LangFormat(QStringLiteral("UserHasNoRights"), name, BaseUserRightCaption(right)));
}

TBaseCommandRights::TBaseCommandRights(TBaseConnection &Connection, TBaseUserRights Rights, bool Admin)
    : FConnection(Connection), FRights(Connection.FCommandRights), FAdmin(Connection.FCommandAdmin) {
  Connection.FCommandRights = FRights + Rights;
  Connection.FCommandAdmin = FAdmin || Admin;
}

TBaseCommandRights::~TBaseCommandRights() {
  FConnection.FCommandRights = FRights;
  FConnection.FCommandAdmin = FAdmin;
}

void TBaseConnection::openWorkerSession(const TBaseConnection &Owner) {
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
}

void TBaseConnection::releaseWorkerLocks() {
  // Closing the session would free them too, but the server does so only after the close has
  // returned: a tree command of this user right after the run would find its own run holding them.
  if (!FWorkerSession || !Connected())
    return;
  try {
    auto lock = Lock();
    ExecuteRaw("DO RELEASE_ALL_LOCKS()");
  } catch (...) {  // NOLINT(bugprone-empty-catch): a session that failed gave its locks back
  }
}

TBaseWrite::TBaseWrite(TBaseConnection &Connection) : FConnection(Connection), FLock(Connection.Lock()) {
  if (FConnection.InTransaction()) {
    // A transaction its caller opened itself (a page moving two rows as one) checked nothing yet:
    // each write in it checks, and the user's row stays locked to the caller's commit.
    if (FConnection.FCheckedWrites == 0 && (!FConnection.FCommandRights.isEmpty() || FConnection.FCommandAdmin))
      FConnection.CheckUserRights(FConnection.FCommandRights, FConnection.FCommandAdmin);
    return;
  }
  FOwn = FConnection.CreateTransaction();
  ++FConnection.FCheckedWrites;
  if (FConnection.FCommandRights.isEmpty() && !FConnection.FCommandAdmin)
    return;
  // First, before the write's own statements (a user saving himself would read his own change),
  // and the row stays locked to the commit.
  try {
    FConnection.CheckUserRights(FConnection.FCommandRights, FConnection.FCommandAdmin);
  } catch (...) {
    --FConnection.FCheckedWrites;
    FOwn.reset();
    throw;
  }
}

TBaseWrite::~TBaseWrite() {
  if (!FOwn)
    return;
  --FConnection.FCheckedWrites;
  FOwn.reset();  // rolls back what was not committed
}

void TBaseWrite::Commit() {
  // A transaction owned by a TBaseWrite checks once, before its commit.
  if (!FOwn && FConnection.FCheckedWrites > 0)
    return;
  FConnection.CheckNotRestored();
  if (FOwn)
    FOwn->Commit();
}

bool ChosenAsDeadlockVictim(const std::exception &E) {
  const auto *server = dynamic_cast<const EMyError *>(&E);
  return server && server->ErrorCode() == ER_LOCK_DEADLOCK;
}

void RunBaseWrite(TBaseConnection &Connection, const std::function<void()> &Work) {
  for (int attempt = 0;; ++attempt) {
    bool own = false;
    try {
      TBaseWrite write(Connection);
      own = write.Own();
      Work();
      write.Commit();
      return;
    } catch (const std::exception &e) {
      if (!own)
        throw;
      // Rolled back by now. Whatever failed in a base replaced meanwhile failed on rows that are
      // gone: that is what the user is told.
      bool replaced = false;
      try {
        replaced = Connection.BaseReplaced();
      } catch (...) {  // NOLINT(bugprone-empty-catch): the write's own error is the one to report
      }
      if (replaced)
        Connection.CheckNotRestored();
      if (attempt == 0 && ChosenAsDeadlockVictim(e))
        continue;
      throw;
    }
  }
}

void TBaseConnection::SaveUserPassword(TBaseUser &User, const QString &NewPassword) {
  const QString hash = MySQLPasswordHash(NewPassword);
  TBaseWrite write(*this);
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("UPDATE `User` SET `Password` = :Password WHERE `User_Id` = :User_Id"));
  query.ParamByName(QStringLiteral("Password")).SetAsString(hash);
  query.ParamByName(QStringLiteral("User_Id")).SetAsInteger(User.DBID.IsNull() ? 0 : User.DBID.AsInteger());
  query.Execute();
  write.Commit();
  User.Password = hash;
}

namespace {

/// Administrators in table User: the row AId (if it is one) and all others, rows locked.
struct TAdminCount {
  bool Self = false;
  int Others = 0;
};

TAdminCount countAdmins(TBaseConnection &ADB, int AId) {
  TDBQuery &query = ADB.Query();
  query.SetSQL(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `Admin` <> 0 FOR UPDATE"));
  query.Execute();
  TAdminCount count;
  for (; !query.Eof(); query.Next()) {
    if (query.Value(0).toInt() == AId) count.Self = true;
    else ++count.Others;
  }
  return count;
}

/// Runs AWork as one write. Two administrators saving at once lock each other's rows (their own
/// for the rights, every administrator's for the count): the one the server gives up runs again.
/// A refusal wrote nothing, so committing it leaves the base as it was.
template <typename F>
bool inTransaction(TBaseConnection &ADB, F AWork) {
  bool done = false;
  RunBaseWrite(ADB, [&] { done = AWork(); });
  return done;
}

}  // namespace

bool TBaseConnection::SaveBaseUser(TBaseUser &User, const TBaseUser *Original) {
  auto lock = Lock();
  // Before the administrators' row locks: a name another workstation stores meanwhile is seen.
  const TReferenceNameLock names(*this, !InTransaction() && savesName(User, Original));
  // An administrator demoted meanwhile gives nobody rights, himself included.
  const TBaseCommandRights admin(*this, {}, true);
  const bool done = inTransaction(*this, [&] {
    if (!User.IsAdmin && !User.DBID.IsNull()) {
      const TAdminCount admins = countAdmins(*this, User.DBID.AsInteger());
      if (admins.Self && admins.Others == 0) return false;
    }
    if (Original)
      SaveBaseData(User, *Original);
    else
      SaveBaseData(User);
    return true;
  });
  if (done && !User.NewPassword.AsString().isEmpty()) {
    User.Password = MySQLPasswordHash(User.NewPassword.AsString());
    User.NewPassword.SetNull();
  }
  return done;
}

bool TBaseConnection::DeleteBaseUser(const TBaseUser &User) {
  if (User.DBID.IsNull()) return true;
  const TBaseCommandRights admin(*this, {}, true);
  return inTransaction(*this, [&] {
    const TAdminCount admins = countAdmins(*this, User.DBID.AsInteger());
    if (admins.Self && admins.Others == 0) return false;
    DeleteBaseData(User);
    return true;
  });
}
