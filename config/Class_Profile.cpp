/*
 * Reads, writes and chooses among profiles, each a named data folder. Loading the list first tests
 * every folder, then reads versions, then settles the default, because the choice of default
 * counts valid profiles only. Validity and versions come from the disk and are not written to the
 * list file. The list also creates a first profile when it is empty and decides whether a
 * profile's folder may be deleted.
 */
#include "config/Class_Profile.h"

#include "config/Class_BasicSettings.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"

#include <QDir>
#include <QFileInfo>

TProfile::TProfile() {
  Ini().Setup(QStringLiteral("Profiles"), QStringLiteral("ID"));
  TProfile::Clear();
}

void TProfile::Clear() {
  TBasicIDProp::Clear();
  Folder.clear();
  Version_App.clear();
  Version_Data.clear();
  IsDefault = false;
  IsValid = false;
}

bool TProfile::Read(const QString &AParam, const QString &AValue) {
  // The base class gets the first look; only a parameter it does not take is compared with the
  // names below.
  if (TBasicIDProp::Read(AParam, AValue))
    return true;
  if (AParam.compare(QLatin1String("Folder"), Qt::CaseInsensitive) == 0) {
    Folder = TFileUtil::AddSlash(AValue);
    return true;
  }
  if (AParam.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0) {
    // Any value other than "True" in some letter case reads as false.
    IsDefault = AValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return true;
  }
  return false;
}

void TProfile::Write(QStringList &SL, bool AddSection) {
  TBasicIDProp::Write(SL, AddSection);
  // The default is written only when set; a missing line leaves the false that Clear gave.
  SL << QStringLiteral("Folder=") + Folder;
  if (IsDefault)
    SL << QStringLiteral("Default=True");
}

void TProfile::Assign(const TAbstractData &Value) {
  TBasicIDProp::Assign(Value);
  // A source of another type fills only what the base class copies; the fields here keep their
  // values.
  if (const auto *p = dynamic_cast<const TProfile *>(&Value)) {
    Folder = p->Folder;
    IsDefault = p->IsDefault;
    IsValid = p->IsValid;
    Version_App = p->Version_App;
    Version_Data = p->Version_Data;
  }
}

bool TProfile::SameProfile(const TProfile &Profile) const {
  return TFileUtil::AddSlash(Folder) == TFileUtil::AddSlash(Profile.Folder) ||
         ID().compare(Profile.ID(), Qt::CaseInsensitive) == 0;
}

void TProfile::LoadVesions() {
  // Plain joining works because Folder ends with "/".
  const QString file = Folder + QStringLiteral("Version.ini");
  if (!TFileUtil::FileExists(file))
    return;
  const TIniFile32Common ini(file, TTextEncoding::UTF8, false);
  Version_App = ini.StringRead(QStringLiteral("Version"), QStringLiteral("Application"));
  Version_Data = ini.StringRead(QStringLiteral("Version"), QStringLiteral("Data"));
}

bool TProfileList::LoadFromFile(const QString &FileName, bool UpdateVersions) {
  const bool loaded = TBasicIDPropList<TProfile>::LoadFromFile(FileName);
  for (TProfile *profile : *this) {
    // A relative folder would depend on the working folder of whoever starts the program.
    profile->IsValid = TFileUtil::IsFullPath(profile->Folder) && TFileUtil::FolderExists(profile->Folder);
    if (UpdateVersions && profile->IsValid)
      profile->LoadVesions();
  }
  // Needs the IsValid values set above. Several profiles marked default are cut down to one; with
  // no valid profile nothing changes and the marks stay as read.
  SetDefaultProfile(GetDefaultProfile());
  return loaded;
}

void TProfileList::SaveToFile(const QString &AFileName) {
  SetDefaultProfile(GetDefaultProfile());
  TBasicIDPropList<TProfile>::SaveToFile(AFileName);
}

// Two passes, so a valid default wins over an earlier valid profile. With A default but invalid,
// and B and C valid and unmarked, the first pass finds none and the second answers B.
TProfile *TProfileList::GetDefaultProfile() const {
  for (TProfile *profile : *this)
    if (profile->IsDefault && profile->IsValid)
      return profile;
  for (TProfile *profile : *this)
    if (profile->IsValid)
      return profile;
  return nullptr;
}

void TProfileList::SetDefaultProfile(TProfile *Value) {
  if (!Value)
    return;
  // Compared by address, so Value must be an element of this list; a copy would match none and
  // clear every mark.
  for (TProfile *profile : *this)
    profile->IsDefault = profile == Value;
}

// Empty when no profile is valid.
QString TProfileList::GetDefaultFolder() const {
  const TProfile *profile = GetDefaultProfile();
  return profile ? profile->Folder : QString();
}

std::unique_ptr<TProfile> TProfileList::CreateNewProfile(const TBasicSettings &ASettings, const QString &AppName,
                                                         bool UseFolderByName) {
  auto profile = std::make_unique<TProfile>();
  profile->SetID(LangText(QStringLiteral("Profile")));
  // The language text may hold characters unfit for a path, so the name passes through
  // SafeFolderName before it becomes a folder; the fixed "Data" needs no such step.
  const QString name = UseFolderByName ? TBasicSettings::SafeFolderName(profile->ID()) : QStringLiteral("Data");
  profile->Folder = TFileUtil::AddSlash(ASettings.GetFolderProgramData(AppName) + name);
  return profile;
}

void TProfileList::CreateDefaultProfile(const TBasicSettings &ASettings, const QString &AppName) {
  if (Count() > 0)
    return;
  auto profile = CreateNewProfile(ASettings, AppName, false);
  // When the folder cannot be made, the list stays empty and no profile is added.
  if (!TFileUtil::CreateFolder(profile->Folder))
    return;
  // Set by hand because the profile did not come through LoadFromFile; without it
  // GetDefaultProfile would pass over it.
  profile->IsValid = true;
  // The folder may hold a profile already, made before any list was written.
  profile->LoadVesions();
  // Ownership moves to the list here; the returned pointer is what SetDefaultProfile can match by
  // address.
  TProfile *added = Add(std::move(profile));
  SetDefaultProfile(added);
}

TProfile *TProfileList::FindByFolder(const QString &DataFolder) const {
  const QString wanted = TFileUtil::AddSlash(DataFolder);
  for (TProfile *profile : *this)
    if (TFileUtil::AddSlash(profile->Folder) == wanted)
      return profile;
  return nullptr;
}

bool TProfileList::HasProfile(const TProfile &NewProfile) const {
  for (TProfile *profile : *this)
    if (profile->SameProfile(NewProfile))
      return true;
  return false;
}

bool TProfileList::MayRemoveFolder(const TProfile &Profile, const QString &ProgramFolder) const {
  if (!TFileUtil::IsFullPath(Profile.Folder))
    return false;
  // Canonical paths let the comparisons below see through links and ".." parts. The result is
  // empty for a folder that does not exist, which is refused.
  const QString folder = QFileInfo(Profile.Folder).canonicalFilePath();
  if (folder.isEmpty() || QFileInfo(Profile.Folder).isSymLink())
    return false;
  // The added "/" keeps siblings apart: "/data/ab" is not within "/data/a", though the text starts
  // the same.
  const auto within = [](const QString &inner, const QString &outer) {
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
  };
  for (const QString &kept : {QStringLiteral("/"), QDir::homePath(), ProgramFolder}) {
    const QString canonical = QFileInfo(kept).canonicalFilePath();
    if (canonical.isEmpty())
      continue;
    // Refuses a folder that equals or contains a kept one, not a folder inside it. With the home
    // folder "/home/u", "/home" is refused while "/home/u/Data" passes this test.
    if (canonical == QLatin1String("/") ? folder == canonical : within(canonical, folder))
      return false;
  }
  if (!QFileInfo::exists(folder + QStringLiteral("/Version.ini")) &&
      !QFileInfo(folder + QStringLiteral("/Ini")).isDir())
    return false;
  for (const TProfile *other : *this) {
    // The profile is skipped by address, so pass the list's own element; a copy would meet its
    // original here and be refused. Another profile sharing the folder refuses it too.
    if (other == &Profile)
      continue;
    const QString otherFolder = QFileInfo(other->Folder).canonicalFilePath();
    // A listed profile whose folder is gone has no canonical path and does not block the removal.
    if (!otherFolder.isEmpty() && within(otherFolder, folder))
      return false;
  }
  return true;
}
