#pragma once

// The local users of "Users.ini": a name, a password (scrambled in the file, plain in memory) and a
// set of rights. Main thread.

#include "foundation/DataLists.h"
#include "foundation/EnumSet.h"

/// One local right.
enum TUserAccess { uaAdmin, uaAddData, uaEditData, uaDeleteData, uaUnknown };
using TUserAccessSet = TEnumSet<TUserAccess>;

/// "Admin", "AddData", "EditData", "DeleteData"; raises "No ToString for TUserAccess = ..." for
/// uaUnknown or any other value.
QString UserAccessToString(TUserAccess AAccess);
/// The right named by Text ignoring case; uaUnknown when none is.
TUserAccess UserAccessFromString(const QString &Text);
/// Param equal to Name (ignoring case) and Value naming a right: the right joins the set, true.
bool ReadParam(TUserAccessSet &ASet, const QString &Name, const QString &Param, const QString &Value);
/// One line "Name=<right>" per right in the set, in member order.
void WriteParam(const TUserAccessSet &ASet, QStringList &SL, const QString &Name);

class TUserProp : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TUserProp)
public:
  TUserAccessSet FAccess;
  /// Plain while in memory; never reported, scrambled in the file.
  QString Password;

  TUserProp();

  void AddAccess(TUserAccess AAccess) { FAccess.include(AAccess); }
  void ClearAccess() { FAccess = {}; }
  bool Allow(TUserAccess AAccess) const { return FAccess.contains(AAccess); }
  bool IsAdmin() const { return Allow(uaAdmin); }

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  void Assign(const TAbstractData &Value) override;
  /// The inherited variables after the prefix test; the password is not one of them.
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;
};

class TUserPropList : public TBasicIDPropList<TUserProp> {
  TALVENOR_DATA_LIST(TUserPropList)
public:
  TUserPropList() = default;

  /// The first administrator in list order; none when no user is one.
  TUserProp *FindAdmin() const;
  /// The file holds passwords: it is written readable by its owner only (mode 0600).
  void SaveToFile(const QString &AFileName = QString()) override;
};
