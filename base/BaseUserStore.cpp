// Users and login (TBaseUserStore): the users of the base, a login, passwords, the users' editor.
#include "base/BaseUserStore.h"
#include "base/BaseRecords.h"

#include "base/BaseReferenceNameLock.h"
#include "config/database/Class_DB_Restore.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QtGlobal>

#include <mysqld_error.h>

TBaseUser *TBaseUserStore::LoadUsers(TBaseUserList &Users) {
  TBaseRecords(FSession).LoadBaseDataList(Users);
  return Users.CheckAdmin();
}

bool TBaseUserStore::HoldsUser(const QString &Name) {
  TBaseUserList users;
  LoadUsers(users);
  return users.FindByName(Name) != nullptr;
}

bool TBaseUserStore::UserLogin(const QString &DBUser, const QString &DBPassword) {
  FSession.FUserLoggedIn = false;
  FSession.FBaseUser->Clear();
  // Read before the users: a restore after this point is seen at the next write.
  const QString generation = ReadBaseGeneration(FSession);
  TBaseUserList users;
  const TBaseUser *fallbackAdmin = LoadUsers(users);
  TBaseUser *user = users.FindByName(DBUser);
  if (!user)
    return false;
  if (user->Password.AsString() != MySQLPasswordHash(DBPassword))
    return false;
  if (user == fallbackAdmin)
    qWarning("Logged in as \"%s\", an administrator only because the base stores none",
             qPrintable(user->Name.AsString()));
  FSession.FBaseUser->Assign(*user);
  FSession.FBaseGeneration = generation;
  FSession.FGenerationKnown = true;
  FSession.FUserLoggedIn = true;
  FSession.FUserId = user->DBID.IsNull() ? 0 : user->DBID.AsInteger();
  FSession.FMustLogInAgain = false;
  return true;
}

namespace {

/// Administrators in table User: the row AId (if it is one) and all others, rows locked.
struct TAdminCount {
  bool Self = false;
  int Others = 0;
};

TAdminCount countAdmins(TBaseSession &Session, int AId) {
  TDBQuery &query = Session.Query();
  Session.NoteLock(TLockRank::UserRow);
  query.SetSQL(QStringLiteral("SELECT `User_Id` FROM `User` WHERE `Admin` <> 0 FOR UPDATE"));
  query.Execute();
  TAdminCount count;
  for (; !query.Eof(); query.Next()) {
    if (query.Value(0).toInt() == AId)
      count.Self = true;
    else
      ++count.Others;
  }
  return count;
}

/// Runs AWork as one write. Two administrators saving at once lock each other's rows (their own
/// for the rights, every administrator's for the count): the one the server gives up runs again.
/// A refusal wrote nothing, so committing it leaves the base as it was.
template <typename F>
bool inTransaction(TBaseSession &Session, F AWork) {
  bool done = false;
  RunBaseWrite(Session, [&] { done = AWork(); });
  return done;
}

}  // namespace

bool TBaseUserStore::SaveBaseUser(TBaseUser &User, const TBaseUser *Original) {
  auto lock = FSession.Lock();
  // Before the administrators' row locks: a name another workstation stores meanwhile is seen.
  const TReferenceNameLock names(FSession,
                                 NameOf(User, !FSession.InTransaction() && TBaseRecords::SavesName(User, Original)));
  // An administrator demoted meanwhile gives nobody rights, himself included.
  const TBaseCommandRights admin(FSession, {}, true);
  const bool done = inTransaction(FSession, [&] {
    if (!User.IsAdmin && !User.DBID.IsNull()) {
      const TAdminCount admins = countAdmins(FSession, User.DBID.AsInteger());
      if (admins.Self && admins.Others == 0)
        return false;
    }
    if (Original)
      TBaseRecords(FSession).SaveBaseData(User, *Original);
    else
      TBaseRecords(FSession).SaveBaseData(User);
    return true;
  });
  if (done && !User.NewPassword.AsString().isEmpty()) {
    User.Password = MySQLPasswordHash(User.NewPassword.AsString());
    User.NewPassword.SetNull();
  }
  // The logged-in user saved himself: the session is him as stored now, under his new name too
  // (the rights check takes a row of another name for a user deleted).
  if (done && FSession.FUserLoggedIn && !User.DBID.IsNull() && User.DBID.AsInteger() == FSession.FUserId)
    FSession.FBaseUser->Assign(User);
  return done;
}

bool TBaseUserStore::DeleteBaseUser(const TBaseUser &User) {
  if (User.DBID.IsNull())
    return true;
  const TBaseCommandRights admin(FSession, {}, true);
  return inTransaction(FSession, [&] {
    // The page may be older than the row: the user deleted is the one the administrator saw.
    TDBQuery &query = FSession.Query();
    FSession.NoteLock(TLockRank::UserRow);
    query.SetSQL(QStringLiteral("SELECT * FROM `User` WHERE `User_Id` = :Id FOR UPDATE"));
    query.ParamByName(QStringLiteral("Id")).SetAsInteger(User.DBID.AsInteger());
    query.Execute();
    TBaseUser stored;
    const bool found = !query.Eof();
    if (found)
      stored.ParseDataSet(query);
    query.Close();
    if (!found)
      throw Exception(LangFormat(QStringLiteral("Error.User.Gone"), User.Name.AsString()));
    if (stored.Name.AsString() != User.Name.AsString() || stored.IsAdmin != User.IsAdmin ||
        stored.Rights != User.Rights)
      throw Exception(
          LangFormat(QStringLiteral("Error.User.ChangedMeanwhile"), User.Name.AsString(), stored.Name.AsString()));
    const TAdminCount admins = countAdmins(FSession, User.DBID.AsInteger());
    if (admins.Self && admins.Others == 0)
      return false;
    TBaseRecords(FSession).DeleteBaseData(User);
    return true;
  });
}
