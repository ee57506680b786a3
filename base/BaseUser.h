#pragma once

// A user of the program and his rights (a row of table User; not an account of the MySQL server),
// and the list of the users.

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "foundation/EnumSet.h"

/// The rights of a user, in the order of their columns in table User.
enum class TBaseUserRight : std::uint8_t {
  urAddFile,
  urDelFile,
  urEditFile,
  urAddObject,
  urDelObject,
  urEditObject,
  urAddPartition,
  urDelPartition,
  urEditPartition,
  urSettings,
};
using enum TBaseUserRight;
using TBaseUserRights = TEnumSet<TBaseUserRight>;
inline constexpr int BaseUserRightCount = 10;

/// "Allow_Add_Files" .. "Allow_Settings".
QString BaseUserRightColumn(TBaseUserRight Right);
/// The language text of "UserRight_AddFile" .. "UserRight_Settings".
QString BaseUserRightCaption(TBaseUserRight Right);
/// All ten rights.
TBaseUserRights AllBaseUserRights();

/// A user of the program (a row of table User; not an account of the MySQL server). Rights are
/// checked by the program itself; an administrator holds every right whatever the set says.
class TBaseUser : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseUser)
public:
  bool IsAdmin = false;
  /// The stored hash: "*" and 40 upper-case hex digits, or empty for the empty password.
  TString Password;
  /// A new password in plain text, set by the user editor; empty or null keeps Password.
  TString NewPassword;
  TBaseUserRights Rights;

  TBaseUser();

  /// Identifier, name, IsAdmin, Password and Rights (not NewPassword). The source must be a
  /// TBaseUser (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  /// The base columns, "Password", "Admin", the ten "Allow_" columns.
  void FillFields() override;
  /// "Password" is the hash of NewPassword when one is set, else the stored hash.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  /// Name "Admin", administrator, all rights.
  void SetAdmin();
  /// Nobody: no identifier, name, password, administrator flag or right.
  void Clear() override;
  /// An administrator or the right in Rights.
  bool HasRight(TBaseUserRight Right) const { return IsAdmin || Rights.contains(Right); }
};

/// All users of the base (owning).
class TBaseUserList : public TBaseDataList<TBaseUser> {
  TALVENOR_DATA_LIST(TBaseUserList)
public:
  TBaseUserList() = default;

  int CountAdmins() const;
  /// Without any administrator, the user "Admin" (appended with the empty password when there is
  /// none) becomes one, in memory only. Returns that user, or none when an administrator exists.
  TBaseUser *CheckAdmin();
};
