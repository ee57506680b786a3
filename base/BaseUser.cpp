// The user record and the user list: rights, stored password hash, the administrator fallback.
#include "base/BaseUser.h"

#include "base/BasePrivate.h"
#include "foundation/Language_Functions.h"

#include <array>

namespace {

// Carries a user between memory and its table row, and makes sure a loaded user list has an
// administrator. One table pairs each right with its column and its caption; the field list, the
// query parameters and the parsing all walk it by index, so the three agree on the columns. The
// password travels as a hash, and a new one in plain text is hashed only while the query is
// filled.
struct RightNames {
  const char *column;
  const char *caption;
};

// Indexed by the value of TBaseUserRight, so the rows must keep the order of the enumerators:
// urAddObject is 3 and finds "Allow_Add_Objects". A new right needs its enumerator, its row here
// and a higher BaseUserRightCount together.
const std::array<RightNames, BaseUserRightCount> kRights = {{
    {"Allow_Add_Files", "UserRight_AddFile"},
    {"Allow_Delete_Files", "UserRight_DelFile"},
    {"Allow_Edit_Files", "UserRight_EditFile"},
    {"Allow_Add_Objects", "UserRight_AddObject"},
    {"Allow_Delete_Objects", "UserRight_DelObject"},
    {"Allow_Edit_Objects", "UserRight_EditObject"},
    {"Allow_Add_Partitions", "UserRight_AddPartition"},
    {"Allow_Delete_Partitions", "UserRight_DelPartition"},
    {"Allow_Edit_Partitions", "UserRight_EditPartition"},
    {"Allow_Settings", "UserRight_Settings"},
}};

const QString kAdminName = QStringLiteral("Admin");
const QString kPassword = QStringLiteral("Password");
// The column of the administrator flag; kAdminName has the same text but is a user's name.
const QString kAdmin = QStringLiteral("Admin");

TBaseUserRight rightAt(int Index) { return static_cast<TBaseUserRight>(Index); }

}  // namespace

QString BaseUserRightColumn(TBaseUserRight Right) {
  return QLatin1String(kRights.at(static_cast<size_t>(Right)).column);
}

QString BaseUserRightCaption(TBaseUserRight Right) {
  return LangText(QLatin1String(kRights.at(static_cast<size_t>(Right)).caption));
}

TBaseUserRights AllBaseUserRights() {
  TBaseUserRights rights;
  for (int i = 0; i < BaseUserRightCount; ++i)
    rights.include(rightAt(i));
  return rights;
}

TBaseUser::TBaseUser() {
  Table = tblUser;
  Password = QString();
}

void TBaseUser::Assign(const TAbstractData &Value) {
  TBaseData::Assign(Value);
  const auto &source = talvenor::base::assignSource<TBaseUser>(Value);
  IsAdmin = source.IsAdmin;
  Password = source.Password;
  Rights = source.Rights;
}

void TBaseUser::FillFields() {
  TBaseData::FillFields();
  Fields.Append({kPassword, kAdmin});
  for (const RightNames &right : kRights)
    Fields.Add(QLatin1String(right.column));
}

bool TBaseUser::FillQuery(TDBQuery &Query) {
  TBaseData::FillQuery(Query);
  // NewPassword is left set here; SaveBaseUser moves its hash into Password once the write is
  // done.
  if (!NewPassword.AsString().isEmpty())
    Query.ParamByName(kPassword).SetAsString(MySQLPasswordHash(NewPassword.AsString()));
  else
    Query.ParamByName(kPassword).SetValue(Password.AsVariant());
  Query.ParamByName(kAdmin).SetAsBoolean(IsAdmin);
  // Writes 0 for a right not held, so that a withdrawn right is also cleared in the row.
  for (int i = 0; i < BaseUserRightCount; ++i)
    Query.ParamByName(QLatin1String(kRights[size_t(i)].column)).SetAsInteger(Rights.contains(rightAt(i)) ? 1 : 0);
  return true;
}

void TBaseUser::ParseDataSet(const TDBQuery &AData) {
  TBaseData::ParseDataSet(AData);
  Password = FieldString(AData, kPassword);
  IsAdmin = FieldAsBoolean(AData, kAdmin, false);
  // The loop below only adds rights, so those of an earlier row must go first.
  Rights = TBaseUserRights();
  for (int i = 0; i < BaseUserRightCount; ++i)
    if (FieldAsBoolean(AData, QLatin1String(kRights[size_t(i)].column), false))
      Rights.include(rightAt(i));
}

void TBaseUser::SetAdmin() {
  Name = kAdminName;
  IsAdmin = true;
  Rights = AllBaseUserRights();
}

void TBaseUser::Clear() {
  TBaseData::Clear();
  IsAdmin = false;
  Password = QString();  // as a new user has it
  NewPassword = TString();
  Rights = TBaseUserRights();
}

int TBaseUserList::CountAdmins() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i)
    if (static_cast<const TBaseUser *>(Items(i))->IsAdmin)
      ++count;
  return count;
}

// A user already named "Admin" is promoted and keeps his stored password and identifier. The list
// owns the returned user, so the pointer must not outlive it; UserLogin compares it with the user
// found by name to warn of such a login.
TBaseUser *TBaseUserList::CheckAdmin() {
  if (CountAdmins() > 0)
    return nullptr;
  TBaseUser *admin = FindByName(kAdminName);
  if (!admin) {
    auto user = std::make_unique<TBaseUser>();
    user->List = this;
    admin = Add(std::move(user));
  }
  admin->SetAdmin();
  return admin;
}
