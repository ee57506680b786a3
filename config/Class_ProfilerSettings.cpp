#include "config/Class_ProfilerSettings.h"

#include "config/Class_Profile.h"
#include "foundation/File_Functions.h"

QString TProfilerSettings::Ini_Profiles(const QString &AppName) const {
  return GetFolderProgramData(AppName) + QStringLiteral("Profiles.ini");
}

QString TProfilerSettings::Ini_ProfilerForm(const QString &AppName) const {
  return GetFolderProgramData(AppName) + QStringLiteral("ProfilerForm.ini");
}

void TProfilerSettings::ProfileIDLookup(const QString &AppName, const QString &DataFolder) {
  ProfileID.clear();
  TProfileList profiles;
  if (!profiles.LoadFromFile(Ini_Profiles(AppName), false)) return;
  if (const TProfile *profile = profiles.FindByFolder(DataFolder)) ProfileID = profile->ID();
}

QString TProfilerSettings::Info_TaskName(const QString &Task) const {
  QString name = Info_FullProgramName + QLatin1Char(' ');
  if (!Task.isEmpty()) name += QLatin1Char(' ') + Task;
  if (!ProfileID.isEmpty()) name += QStringLiteral(" (") + ProfileID + QLatin1Char(')');
  return name;
}

QString TProfilerSettings::DefaultOstrevanAppDataFolder(const QString &AppName) {
  QString folder;
  const QString value = GetParamValue(QStringLiteral("Data"));
  if (!value.isEmpty()) {
    folder = DataFolderFromParam(value);
  } else {
    TProfileList profiles;
    profiles.LoadFromFile(Ini_Profiles(AppName), true);
    profiles.CreateDefaultProfile(*this, AppName);
    folder = profiles.GetDefaultFolder();
    if (folder.isEmpty()) folder = GetFolderProgramData(AppName) + QStringLiteral("Data/");
  }
  folder = TFileUtil::AddSlash(folder);
  ProfileIDLookup(AppName, folder);
  return folder;
}
