/*
 * Fills the backup groups of this program and keeps the pointer to the manager in use.
 */
#include "config/Class_DataConfig.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Language_Functions.h"

namespace {
// Not owned: it has to be set to nullptr before the manager is destroyed.
TDataConfig *activeConfig = nullptr;
}

void TDataConfig::Init() {
  Backup_FileName = QStringLiteral("Talvenor3-Backup");
  Groups.AddGroup(QStringLiteral("Backup_Settings"), LangText(QStringLiteral("Config_Settings")))
      .AddFolder(Settings().Folder_Ini);
  const auto &hooks = ConfigDataBaseHooks();
  // Without a MusicBase hook the group is still added, with a null session.
  Groups.AddGroup(QStringLiteral("Backup_Base_Music"), LangText(QStringLiteral("Config_MusicBase")))
      .Add(
          std::make_unique<TConfigDataBase>(hooks.MusicBase ? hooks.MusicBase() : nullptr, QStringLiteral("Talvenor")));
}

TDataConfig *ActiveDataConfig() { return activeConfig; }

void SetActiveDataConfig(TDataConfig *AConfig) { activeConfig = AConfig; }
