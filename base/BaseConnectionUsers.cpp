// The music base connection: version check, users and login.
#include "base/Class_Base_Connection.h"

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
  LoadUsers();
  FBaseUser->Clear();
  TBaseUser *user = FBaseUsers->FindByName(DBUser);
  if (!user)
    return false;
  if (user->Password.AsString() != MySQLPasswordHash(DBPassword))
    return false;
  if (user == FFallbackAdmin)
    qWarning("Logged in as \"%s\", an administrator only because the base stores none",
             qPrintable(user->Name.AsString()));
  FBaseUser->Assign(*user);
  return true;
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
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("UPDATE `User` SET `Password` = :Password WHERE `User_Id` = :User_Id"));
  query.ParamByName(QStringLiteral("Password")).SetAsString(hash);
  query.ParamByName(QStringLiteral("User_Id")).SetAsInteger(User.DBID.IsNull() ? 0 : User.DBID.AsInteger());
  query.Execute();
  User.Password = hash;
}
