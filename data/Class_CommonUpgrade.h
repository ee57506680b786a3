#pragma once

// The general data upgrade driver: a list of version steps, the saved version of the data and
// the questions asked before an upgrade (backup, unsupported version). The questions go through
// TDataUpgradeUi, which the widget layer installs (data/gui/Data_Gui.h); unattended, or without
// it, a question takes the answer that closes the program.
//
// Main thread.

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataConfig;

/// One upgrade step: the data version it produces.
struct TDataUpgradeProc {
  QString Version;
  /// A backup should be offered before it runs.
  bool Backup = false;
  std::function<void()> Proc;

  /// CurrentVersion is below Version.
  bool Active(const QString &CurrentVersion) const;
};

/// The steps in registration order.
class TDataUpgradeProcList {
public:
  void Add(const QString &AVersion, bool ABackup, std::function<void()> AProc);
  bool Active(const QString &CurrentVersion) const;
  bool Backup(const QString &CurrentVersion) const;
  /// Runs every active step with a procedure, in order; true when one ran.
  bool Upgrade(const QString &CurrentVersion);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TDataUpgradeProc &Item(int Index) const { return *FItems.at(static_cast<size_t>(Index)); }

private:
  std::vector<std::unique_ptr<TDataUpgradeProc>> FItems;
};

/// How the upgrade asks the user: a warning box with own buttons (caption, result) answering the
/// pressed result, and the end of the process. Installed by the widget layer.
struct TDataUpgradeUi {
  std::function<int(const QString &Text, const std::vector<std::pair<QString, int>> &Buttons)> Ask;
  /// Ends the run with the exit code; never returns. Default: the settings are not saved, Data and
  /// Settings are freed in the entry point's order, then the process ends.
  std::function<void(int ExitCode)> Terminate;

  static void Set(TDataUpgradeUi AUi);
  static const TDataUpgradeUi &Get();
};

/// Results of the upgrade questions.
enum : int { urRestoreBackup = 6, urCreateBackup = 6, urSkipBackup = 7, urStartAnyway = 1, urCloseApplication = 2 };

class TCommonDataUpgrade {
public:
  TCommonDataUpgrade() = default;
  virtual ~TCommonDataUpgrade();
  TCommonDataUpgrade(const TCommonDataUpgrade &) = delete;
  TCommonDataUpgrade &operator=(const TCommonDataUpgrade &) = delete;

  /// Registers the steps, takes the last step's version as current, reads the saved version.
  /// (C++ cannot call a derived class's virtuals from the base constructor, so every driver is
  /// made through Make.)
  template <typename T, typename... Args>
  static std::unique_ptr<T> Make(Args &&...args) {
    auto driver = std::make_unique<T>(std::forward<Args>(args)...);
    driver->Init();
    return driver;
  }

  TDataUpgradeProcList Upgrades;
  QString Version_Data_Current;
  QString Version_Data_Saved;

  virtual void InitUpgrades() {}
  /// Saved := the settings' saved data version (from "Version.ini").
  virtual void LoadDataVersion();
  /// The settings' saved data version := current (never lowered), and "Version.ini" written.
  virtual void SaveDataVersion();
  /// True when steps ran. DataConfig (the backup manager) may be none: then no backup or restore
  /// is offered. Ends the process (exit code 1) when the user closes the program.
  virtual bool Upgrade(bool SkipBackup, TDataConfig *DataConfig);

protected:
  void Init();
};
