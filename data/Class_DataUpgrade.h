#pragma once

// The music base's upgrade: its saved version is the base's `Setting`.`DB_Version`; one step, to
// 3.1.0, and the keys of that step a base at 3.1.0 lacks; and the import of a base of the
// program's earlier generation (data version 1.8).

#include "data/Class_CommonUpgrade.h"

#include <QString>

#include <functional>

class IProcessDisplay;
class TBaseSession;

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

  /// Replaces the tables of the connected base by those of the 1.8 base ASourceBase (same server
  /// and login), converted to the current layout, whole or not at all: the rows are loaded and
  /// upgraded in a work base, given a new generation there, and swapped in with the live tables
  /// in one RENAME TABLE (the live ones are dropped only after it). Only for the logged-in
  /// administrator as the base holds him at the start and at the swap; under the replacement lock
  /// of the base (TReplacementLock). False with the reason in AError when refused or failed; the
  /// live base is then as it was. ADisplay (any thread may run the import) is told each step, and
  /// its cancel is taken up to the swap. The dialog steps are Import_V2 (data/gui/Data_Gui.h).
  bool ImportFrom(const QString &ASourceBase, const QString &ATempFolder, QString &AError,
                  IProcessDisplay *ADisplay = nullptr);
  /// Called by an import once the work base is whole, before the swap's check of the
  /// administrator: tests change the base from another workstation at that moment.
  static inline std::function<void()> BeforeImportSwap;

private:
  TBaseSession &Session() const;
  /// ImportFrom's work; raises.
  static void importInWorkBase(TBaseSession &Session, const QString &ASourceBase, const QString &ATempFolder,
                               IProcessDisplay *Display);
  TBaseSession *FSession;
};
