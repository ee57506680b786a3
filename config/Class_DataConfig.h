#pragma once

// This program's backup manager: the ini folder of the profile and the music base.

#include "config/Class_CommonDataConfig.h"

class TDataConfig : public TCommonDataConfig {
public:
  /// Prefix "Talvenor3-Backup"; groups "Backup_Settings" (the ini folder) and "Backup_Base_Music"
  /// (the music base "Talvenor" through the data object's session).
  void Init() override;
};

/// The manager of the program (the one the backup page owns), none while no page exists. Main thread.
TDataConfig *ActiveDataConfig();
void SetActiveDataConfig(TDataConfig *AConfig);
