#pragma once

// The music base's upgrade: its saved version is the base's `Setting`.`DB_Version`; one step, to
// 3.1.0; and the import of a base of the program's earlier generation (data version 1.8).

#include "data/Class_CommonUpgrade.h"

#include <QString>

class TBaseSession;

/// The stored scripts (resources ":/sql/<name>").
inline const QString SQL_UPGRADE_3_0 = QStringLiteral("SQL_UPGRADE_3_0");
inline const QString SQL_PATCH_3_1 = QStringLiteral("SQL_PATCH_3_1");

class TBaseDataUpgrade : public TCommonDataUpgrade {
public:
  /// The connection is not owned (Data().BaseDB by default).
  explicit TBaseDataUpgrade(TBaseSession *AConnection = nullptr);

  void InitUpgrades() override;
  /// Saved := the base's version; current := "3.1.0".
  void LoadDataVersion() override;

  /// Adds the 3.1 columns that are missing, under a server lock against a second workstation,
  /// then sets the version (last, so a cut patch runs again).
  void Patch_3_1();
  /// Brings the connected base from the 1.8 layout to 3.0 (SQL_UPGRADE_3_0), step by step, only
  /// what is missing.
  void Upgrade_3_0();

  /// Replaces the tables of the connected base by those of the 1.8 base ASourceBase (same server
  /// and login), converted to the current layout. The current base is dumped into ATempFolder
  /// first and put back when the copy, the restore or a script fails; then false with the reason
  /// in AError. The dialog steps are Import_V2 (data/gui/Data_Gui.h).
  bool ImportFrom(const QString &ASourceBase, const QString &ATempFolder, QString &AError);

private:
  TBaseSession &Connection() const;
  TBaseSession *FConnection;
};
