#include "config/Class_ProfilerSettings.h"

#include "config/Class_Profile.h"
#include "foundation/File_Functions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

QString TProfilerSettings::Ini_Profiles(const QString &AppName) const {
  return GetFolderProgramData(AppName) + QStringLiteral("Profiles.ini");
}

QString TProfilerSettings::Ini_ProfilerForm(const QString &AppName) const {
  return GetFolderProgramData(AppName) + QStringLiteral("ProfilerForm.ini");
}

void TProfilerSettings::ProfileIDLookup(const QString &AppName, const QString &DataFolder) {
  ProfileID.clear();
  TProfileList profiles;
  if (!profiles.LoadFromFile(Ini_Profiles(AppName), false))
    return;
  if (const TProfile *profile = profiles.FindByFolder(DataFolder))
    ProfileID = profile->ID();
}

QString TProfilerSettings::Info_TaskName(const QString &Task) const {
  QString name = Info_FullProgramName + QLatin1Char(' ');
  if (!Task.isEmpty())
    name += QLatin1Char(' ') + Task;
  if (!ProfileID.isEmpty())
    name += QStringLiteral(" (") + ProfileID + QLatin1Char(')');
  else if (!Folder_Data.isEmpty())
    name += QStringLiteral(" (") + dataFolderTag() + QLatin1Char(')');
  return name;
}

QString TProfilerSettings::dataFolderTag() const {
  // A folder no profile names: its tasks must not share a tag with another such folder (the
  // default one and a "/Data=" set-up would replace each other's). The crontab tag keeps no "/",
  // so the folder's last name is shown and a digest of the whole folder tells two apart; the
  // canonical form gives every spelling of one folder the same digest.
  const QString canonical = QFileInfo(Folder_Data).canonicalFilePath();
  const QString folder = QDir::cleanPath(canonical.isEmpty() ? Folder_Data : canonical);
  const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
  return TFileUtil::GetFileName(folder) + QLatin1Char(' ') + QString::fromLatin1(digest);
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
    if (folder.isEmpty())
      folder = GetFolderProgramData(AppName) + QStringLiteral("Data/");
  }
  folder = TFileUtil::AddSlash(folder);
  ProfileIDLookup(AppName, folder);
  return folder;
}
