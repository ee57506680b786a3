/*
 * Turns local users into ini lines and back, with their rights as repeated "Access" lines and the
 * password scrambled. Reading offers each line to the inherited fields first, then to the
 * password, then to the rights, and reports whether anyone took it. Saving a list prepares the
 * target file's mode before the inherited save writes to it.
 */
#include "config/Class_UserProp.h"

#include "foundation/KZCrypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order here is the order in which rights are written. uaUnknown is left out because
// UserAccessToString raises for it, which would break the loops below.
constexpr TUserAccess kRights[] = {uaAdmin, uaAddData, uaEditData, uaDeleteData};
const QString kAccess = QStringLiteral("Access");
const QString kPassword = QStringLiteral("Password");

}  // namespace

QString UserAccessToString(TUserAccess AAccess) {
  switch (AAccess) {
  case uaAdmin: return QStringLiteral("Admin");
  case uaAddData: return QStringLiteral("AddData");
  case uaEditData: return QStringLiteral("EditData");
  case uaDeleteData: return QStringLiteral("DeleteData");
  case uaUnknown: break;
  }
  // Reached for uaUnknown and for numbers outside the enumeration; a value of 9 ends the message
  // with "= 9".
  const QString name = AAccess == uaUnknown ? QStringLiteral("uaUnknown") : QString::number(int(AAccess));
  throw Exception(QStringLiteral("No ToString for TUserAccess = ") + name);
}

TUserAccess UserAccessFromString(const QString &Text) {
  for (TUserAccess a : kRights)
    if (Text.compare(UserAccessToString(a), Qt::CaseInsensitive) == 0)
      return a;
  return uaUnknown;
}

bool ReadParam(TUserAccessSet &ASet, const QString &Name, const QString &Param, const QString &Value) {
  if (Param.compare(Name, Qt::CaseInsensitive) != 0)
    return false;
  const TUserAccess a = UserAccessFromString(Value);
  if (a == uaUnknown)
    return false;
  // Rights add up over lines: "Access=AddData" followed by "Access=EditData" gives both, and a
  // repeated line changes nothing.
  ASet.include(a);
  return true;
}

void WriteParam(const TUserAccessSet &ASet, QStringList &SL, const QString &Name) {
  for (TUserAccess a : kRights)
    if (ASet.contains(a))
      SL << Name + QLatin1Char('=') + UserAccessToString(a);
}

TUserProp::TUserProp() {
  Ini().Setup(QStringLiteral("Users"), QStringLiteral("ID"));
  TUserProp::Clear();
}

// Reading only adds rights, so an object that is reused must be cleared first or it keeps those of
// the earlier user.
void TUserProp::Clear() {
  TBasicIDProp::Clear();
  Password.clear();
  FAccess = {};
}

bool TUserProp::Read(const QString &AParam, const QString &AValue) {
  if (TBasicIDProp::Read(AParam, AValue))
    return true;
  if (AParam.compare(kPassword, Qt::CaseInsensitive) == 0) {
    Password = UnscrambleText(AValue);
    return true;
  }
  return ReadParam(FAccess, kAccess, AParam, AValue);
}

void TUserProp::Write(QStringList &SL, bool AddSection) {
  TBasicIDProp::Write(SL, AddSection);
  SL << kPassword + QLatin1Char('=') + ScrambleText(Password);
  WriteParam(FAccess, SL, kAccess);
}

void TUserProp::Assign(const TAbstractData &Value) {
  TBasicIDProp::Assign(Value);
  // Another kind of data object hands over only what the base class copies; the ID, password and
  // rights need a user as the source.
  if (const auto *user = dynamic_cast<const TUserProp *>(&Value)) {
    SetID(user->ID());
    Password = user->Password;
    FAccess = user->FAccess;
  }
}

bool TUserProp::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!Prefix.isEmpty()) {
    // The dot is part of the test: with prefix "User", "user.Name" is looked up as "Name", while
    // "UserName" is refused.
    if (!VarName.startsWith(Prefix + QLatin1Char('.'), Qt::CaseInsensitive))
      return false;
    name = VarName.mid(Prefix.size() + 1);
  }
  return TBasicIDProp::ReportValue(name, Value, QString());
}

TUserProp *TUserPropList::FindAdmin() const {
  for (TUserProp *user : *this)
    if (user->IsAdmin())
      return user;
  return nullptr;
}

void TUserPropList::SaveToFile(const QString &AFileName) {
  const QString name = AFileName.isEmpty() ? DataFile.FileName() : AFileName;
  if (!name.isEmpty()) {
    // The file is replaced through a temporary file that keeps the old file's mode: the old file
    // (made here when missing) is owner-only before any password is written.
    QDir().mkpath(QFileInfo(name).absolutePath());
    const QByteArray path = QFile::encodeName(name);
    // Without O_TRUNC the old content survives until the save replaces it. The mode given to open
    // applies only to a newly created file, hence the fchmod for an existing one.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
  }
  TBasicIDPropList<TUserProp>::SaveToFile(AFileName);
}
