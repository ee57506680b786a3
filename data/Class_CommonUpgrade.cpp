#include "data/Class_CommonUpgrade.h"

#include "config/Class_DataConfig.h"

#include "config/Class_CommonData_Media.h"
#include "config/Class_Debug.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

/// -1, 0, 1; texts equal ignoring case are equal.
int compareVersion(const QString &a, const QString &b) {
  if (a.compare(b, Qt::CaseInsensitive) == 0)
    return 0;
  return CompareVersions(a, b);
}

TDataUpgradeUi &upgradeUi() {
  static TDataUpgradeUi ui;
  return ui;
}

/// The program ends without saving: the data were not made usable.
/// Data and Settings end here, in the entry point's order, while everything they use still
/// exists; std::exit would leave them to the static destructors, which run in reverse order of
/// first use and so end the waveform cache before the settings that clear it. The frames below
/// this one are never returned to, so nothing else is destroyed: the process just ends.
[[noreturn]] void terminate(int ExitCode) {
  if (const auto &hook = upgradeUi().Terminate)
    hook(ExitCode);
  if (TSettings *settings = SettingsPtr())
    settings->IsExitWithoutSaving = true;
  FreeGlobals();
  std::fflush(nullptr);
  std::_Exit(ExitCode);
}

int ask(const QString &Text, const std::vector<std::pair<QString, int>> &Buttons) {
  const auto &hook = upgradeUi().Ask;
  if (!hook || TSettingsUi::Unattended()) {
    TSettingsUi::Report(Text);
    return urCloseApplication;
  }
  return hook(Text, Buttons);
}

}  // namespace

bool TDataUpgradeProc::Active(const QString &CurrentVersion) const {
  return compareVersion(CurrentVersion, Version) < 0;
}

void TDataUpgradeProcList::Add(const QString &AVersion, bool ABackup, std::function<void()> AProc) {
  auto step = std::make_unique<TDataUpgradeProc>();
  step->Version = AVersion;
  step->Backup = ABackup;
  step->Proc = std::move(AProc);
  FItems.push_back(std::move(step));
}

bool TDataUpgradeProcList::Active(const QString &CurrentVersion) const {
  for (const auto &step : FItems)
    if (step->Active(CurrentVersion))
      return true;
  return false;
}

bool TDataUpgradeProcList::Backup(const QString &CurrentVersion) const {
  for (const auto &step : FItems)
    if (step->Backup && step->Active(CurrentVersion))
      return true;
  return false;
}

bool TDataUpgradeProcList::Upgrade(const QString &CurrentVersion) {
  bool ran = false;
  for (const auto &step : FItems) {
    if (!step->Active(CurrentVersion) || !step->Proc)
      continue;
    TDebug::Log(QStringLiteral("Data.Upgrade"), {CurrentVersion, step->Version}, QString());
    step->Proc();
    ran = true;
  }
  return ran;
}

void TDataUpgradeUi::Set(TDataUpgradeUi AUi) { upgradeUi() = std::move(AUi); }
const TDataUpgradeUi &TDataUpgradeUi::Get() { return upgradeUi(); }

TCommonDataUpgrade::~TCommonDataUpgrade() = default;

void TCommonDataUpgrade::Init() {
  InitUpgrades();
  if (Upgrades.Count() > 0)
    Version_Data_Current = Upgrades.Item(Upgrades.Count() - 1).Version;
  LoadDataVersion();
}

void TCommonDataUpgrade::LoadDataVersion() {
  TSettings &settings = Settings();
  settings.LoadVersions();
  Version_Data_Saved = settings.Info_Version_Saved_Data;
}

void TCommonDataUpgrade::SaveDataVersion() {
  if (Version_Data_Current.isEmpty())
    return;
  TSettings &settings = Settings();
  // A newer version found in the file stays: the data are not made older by being opened.
  if (!settings.Info_Version_Saved_Data.isEmpty() &&
      compareVersion(settings.Info_Version_Saved_Data, Version_Data_Current) > 0)
    return;
  settings.Info_Version_Saved_Data = Version_Data_Current;
  settings.SaveVersions();
}

bool TCommonDataUpgrade::Upgrade(bool SkipBackup, TDataConfig *DataConfig) {
  if (Version_Data_Saved.isEmpty() || Version_Data_Current.isEmpty()) {
    SaveDataVersion();
    return false;
  }
  const QString major = TFileUtil::ExeVersionMajor() + QStringLiteral(".0.0");
  const int order = compareVersion(Version_Data_Current, Version_Data_Saved);
  if (order < 0 || compareVersion(major, Version_Data_Saved) > 0) {
    std::vector<std::pair<QString, int>> buttons;
    // The restore of the backup manager joins with it; without one there is no restore button.
    if (DataConfig)
      buttons.emplace_back(LangText(QStringLiteral("RestoreBackup")), urRestoreBackup);
    buttons.emplace_back(LangText(QStringLiteral("StartAnyway")), urStartAnyway);
    buttons.emplace_back(LangText(QStringLiteral("CloseApplication")), urCloseApplication);
    const int answer = ask(LangFormat(QStringLiteral("WarningUnsupportedDataVersion"), Version_Data_Saved), buttons);
    if (answer == urStartAnyway) {
      SaveDataVersion();
      return false;
    }
    // The restore ends the run with a restart; a restore that did not run ends it here.
    if (answer == urRestoreBackup && DataConfig && DataConfig->Restore(nullptr, true))
      return false;
    terminate(1);
  }
  if (order > 0) {
    if (TSettings *settings = SettingsPtr())
      settings->SetStatus(LangText(QStringLiteral("InfoUpdatingData")));
    if (!SkipBackup && Upgrades.Backup(Version_Data_Saved)) {
      std::vector<std::pair<QString, int>> buttons;
      if (DataConfig)
        buttons.emplace_back(LangText(QStringLiteral("UpdateCreateBackup")), urCreateBackup);
      buttons.emplace_back(LangText(QStringLiteral("UpdateSkipBackup")), urSkipBackup);
      buttons.emplace_back(LangText(QStringLiteral("CloseApplication")), urCloseApplication);
      const int answer = ask(LangText(QStringLiteral("QuestionConfigBackup")), buttons);
      if (answer == urCloseApplication || (answer != urSkipBackup && !DataConfig))
        terminate(1);
      if (answer == urCreateBackup && DataConfig->Backup(nullptr, true, true, Version_Data_Saved).isEmpty())
        terminate(1);
    }
    if (TCommonData *data = DataPtr())
      data->LoadDefaultData();
    const bool ran = Upgrades.Upgrade(Version_Data_Saved);
    SaveDataVersion();
    return ran;
  }
  SaveDataVersion();
  return false;
}
