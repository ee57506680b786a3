// The music base connection: version check, users and login.
#include "base/Class_Base_Connection.h"

#include "base/BaseReferenceLookup.h"
#include "config/database/Class_DB_Restore.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QtGlobal>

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
  return true;
}

void TBaseConnection::CheckNotRestored() {
  // Not FUserLoggedIn: a login that failed (a wrong password, a lost connection) must not let the
  // writes that follow through unchecked.
  if (FGenerationKnown && ReadBaseGeneration(*this) != FBaseGeneration)
    throw Exception(LangText(QStringLiteral("BaseRestored")));
}

void TBaseConnection::openWorkerSession(const TBaseConnection &Owner) {
  AssignConnection(Owner, Owner.Database());
  Connect(Owner.Database());
  FUserLoggedIn = Owner.FUserLoggedIn;
  FBaseGeneration = Owner.FBaseGeneration;
  FGenerationKnown = Owner.FGenerationKnown;
}

TBaseWrite::TBaseWrite(TBaseConnection &Connection) : FConnection(Connection), FLock(Connection.Lock()) {
  if (FConnection.InTransaction())
    return;
  FOwn = FConnection.CreateTransaction();
  ++FConnection.FCheckedWrites;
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

int TBaseConnection::GetUserID(const QString &UserName, const QString &UserPassword, const QString &UserType,
                               bool AllowCreate) {
  Q_UNUSED(UserType);
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `User_Name` = :User_Name"));
  query.ParamByName(QStringLiteral("User_Name")).SetAsString(UserName);
  query.Execute();
  if (!query.Eof())
    return query.Value(0).toInt();
  if (!AllowCreate)
    return -1;
  // The table's defaults would make an administrator with every right.
  TBaseUser user;
  user.Name = UserName;
  user.NewPassword = UserPassword;
  saveRecord(user);
  return user.DBID.AsInteger();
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

/// Runs AWork as one write, committed when AWork says so.
template <typename F>
bool inTransaction(TBaseConnection &ADB, F AWork) {
  TBaseWrite write(ADB);
  const bool done = AWork();
  if (done) write.Commit();
  return done;
}

}  // namespace

bool TBaseConnection::SaveBaseUser(TBaseUser &User, const TBaseUser *Original) {
  auto lock = Lock();
  // Before the administrators' row locks: a name another workstation stores meanwhile is seen.
  const TReferenceNameLock names(*this, !InTransaction() && savesName(User, Original));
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
  return inTransaction(*this, [&] {
    const TAdminCount admins = countAdmins(*this, User.DBID.AsInteger());
    if (admins.Self && admins.Others == 0) return false;
    DeleteBaseData(User);
    return true;
  });
}
