#pragma once

// The music base's upgrade: its saved version is the base's `Setting`.`DB_Version`; one step, to
// 3.1.0, and the keys of that step a base at 3.1.0 lacks; and the import of a base of the
// program's earlier generation (data version 1.8).

#include "data/Class_CommonUpgrade.h"

#include <QString>
#include <QStringList>

#include <functional>

class IProcessDisplay;
class TBaseSession;
class TDBConnection;

/// The stored scripts (resources ":/sql/<name>").
inline const QString SQL_UPGRADE_3_0 = QStringLiteral("SQL_UPGRADE_3_0");
inline const QString SQL_PATCH_3_1 = QStringLiteral("SQL_PATCH_3_1");

class TBaseDataUpgrade : public TCommonDataUpgrade {
public:
  /// The session is not owned (Data().BaseSession by default).
  explicit TBaseDataUpgrade(TBaseSession *ASession = nullptr);

  void InitUpgrades() override;
  /// Saved := the base's version; current := BaseVersionMax.
  void LoadDataVersion() override;

  /// Adds the 3.1 columns that are missing, under a server lock against a second workstation,
  /// then sets the version (last, so a cut patch runs again).
  void Patch_3_1();
  /// The steps, and then, for a base already at the current version, AddMissingKeys.
  bool Upgrade(bool SkipBackup, TDataConfig *DataConfig) override;
  /// Adds the 3.1 patch's keys that the base lacks (a base made at 3.1.0 before new bases got
  /// them: its version says patched, so Patch_3_1 never runs there), under the same server lock,
  /// without changing its version or any row. A login that may not alter tables, or a lock not
  /// had, skips them with a line in the log: the keys only speed up look-ups.
  void AddMissingKeys();
  /// Brings the connected base from the 1.8 layout to 3.0 (SQL_UPGRADE_3_0), step by step, only
  /// what is missing.
  void Upgrade_3_0();

  /// Replaces the tables of the connected base by the rows of the 1.8 base ASourceBase (same
  /// server and login), whole or not at all. The work base gets the program's own schema (InnoDB,
  /// as a new base's); the earlier base's rows, read in one snapshot (tables of engines without one
  /// as they are), go through the upgrade scripts in a base of their own and then into it by column
  /// name. Every table and column the program needs (under its earlier name, where the upgrade does
  /// not make it; table names in any case, as a Windows server stores them) must be in the earlier
  /// base: missing ones are named ("Import.Missing") and nothing changes; its views and other
  /// tables are left out, named in ALeftOut. A row the program's tables refuse is named by its
  /// earlier table, identifier and column ("Import.RowFault"), references that name no row by
  /// theirs ("Import.Dangling"), and nothing changes. The importing administrator stays one of the
  /// new base: the row the login takes for his name, with the password it stores, or his own row
  /// with his password; a row of another person that the base's key counts as his name refuses
  /// the import ("Import.NameTaken"), and so does a result without an administrator. AAdministrator
  /// says who is administrator and with which password. Then the work base gets a new generation
  /// and is swapped in with the live tables in one RENAME TABLE, made by the session that holds the
  /// replacement lock (TReplacementLock) from the start. Only for the logged-in administrator as the
  /// base holds him at the start and at the swap (checked again in the live tables as the swap took
  /// them: a demotion the swap waited for puts the old tables back, or keeps them in a base of their
  /// own when they cannot be put back, SwapBaseTables). False with the reason in AError, in the
  /// user's language, when refused or failed; the live base is then as it was, but for a swap that
  /// could not be put back, as AError says. Once swapped, the import succeeded, whatever reading the
  /// base after it meets. ADisplay (any thread may run the import) is told each step, and its cancel
  /// is taken up to the swap. The dialog steps are Import_V2 (data/gui/Data_Gui.h).
  bool ImportFrom(const QString &ASourceBase, QString &AError, IProcessDisplay *ADisplay = nullptr,
                  QStringList *ALeftOut = nullptr, QString *AAdministrator = nullptr);
  /// Called by an import once the work base is whole, before the swap's check of the
  /// administrator: tests change the base from another workstation at that moment.
  static inline std::function<void()> BeforeImportSwap;
  /// Called by an import after it copied each table (by the program's name) of the earlier base:
  /// tests write to the earlier base at that moment.
  static inline std::function<void(const QString &Table)> BetweenImportTables;

private:
  TBaseSession &Session() const;
  /// ImportFrom's work; raises. The tables left out.
  static QStringList importInWorkBase(TBaseSession &Session, const QString &ASourceBase, IProcessDisplay *Display,
                                      QString &Administrator);
  /// The importing administrator an administrator of the work base Work is connected to (Live is
  /// the live base); raises "Import.NoAdministrator" when it stores none, "Import.NameTaken" when
  /// a row of another person holds a name the base's key counts as his. Says who is administrator
  /// and with which password.
  static QString keepImporterAdministrator(TBaseSession &Session, TBaseSession &Work, const QString &Live);
  TBaseSession *FSession;
};

/// Raises "UserNotAdmin" unless Session's logged-in user is an administrator as the base Base
/// (read on Server, a session of the same server) holds him: his row by number and name, or
/// "Admin" while Base stores no administrator, as CheckUserRights decides (the stand-in of a base
/// that stored none at his login is not read, as there); for a swap's
/// base of replaced tables, the live base as the swap took it. "Config_Base_AdminOnly" for nobody
/// logged in.
void CheckAdministratorIn(TBaseSession &Session, TDBConnection &Server, const QString &Base);

/// Whether the base Base (on Server's server) stores users: an object named `User` (in any case; a
/// view too) has a row or cannot be read. A base without one has none.
bool BaseHasUsers(TDBConnection &Server, const QString &Base);
/// The login page's delete: drops the base Base (on Login's server) under its replacement lock
/// (TReplacementLock: "Restore.Busy" while a restore, a reset or an import of it runs), when User
/// with Password is an administrator of it as it stores them now (a login with them would be
/// one); a base that stores no users asks for nobody. Else raises "DeleteDB.NotAdministrator" and
/// drops nothing. A workstation holding a table of the base is waited for as long as a swap waits
/// (TConfigDataBase::SwapLockWaitSeconds), then "DeleteDB.Busy" names it and nothing is dropped.
/// Whether the base is one of this program's is the caller's check.
void DropBaseAsAdministrator(const TDBConnection &Login, const QString &Base, const QString &User,
                             const QString &Password);
