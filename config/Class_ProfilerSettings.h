#pragma once

#include "config/Class_BasicSettings.h"
#include "foundation/DataObjects.h"

/// The settings level that takes the data folder from the default profile of "Profiles.ini".
class TProfilerSettings : public TBasicSettings {
public:
  /// The profile whose folder is the data folder; empty when the folder belongs to none.
  TDataID ProfileID;

  using TBasicSettings::TBasicSettings;

  QString Ini_Profiles(const QString &AppName = {}) const;
  QString Ini_ProfilerForm(const QString &AppName = {}) const;
  void ProfileIDLookup(const QString &AppName, const QString &DataFolder);
  /// A scheduled task's name: program name, " ", " " + task, " (" + profile + ")"; a data folder
  /// no profile names gives " (" + its last name + " " + a digest of the folder + ")".
  QString Info_TaskName(const QString &Task) const;

  QString DefaultOstrevanAppDataFolder(const QString &AppName) override;

private:
  QString dataFolderTag() const;
};
