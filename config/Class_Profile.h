#pragma once

// Profiles: named data folders listed in "Profiles.ini" under the program data folder, one of them
// the default. Main thread.

#include "foundation/DataLists.h"

class TBasicSettings;

class TProfile : public TBasicIDProp {
  TALVENOR_DATA_OBJECT(TProfile)
public:
  /// The data folder, always with a trailing "/".
  QString Folder;
  bool IsDefault = false;
  /// The folder exists (worked out on loading and editing; never stored).
  bool IsValid = false;
  /// "Application" and "Data" of the folder's "Version.ini" (never stored).
  QString Version_App, Version_Data;

  TProfile();

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  void Assign(const TAbstractData &Value) override;

  /// The same folder (exactly, each with a trailing "/"), or else the same name ignoring case.
  bool SameProfile(const TProfile &Profile) const;
  /// Reads the versions when the folder's "Version.ini" exists; otherwise leaves them.
  void LoadVesions();
};

class TProfileList : public TBasicIDPropList<TProfile> {
  TALVENOR_DATA_LIST(TProfileList)
public:
  TProfileList() = default;

  using TBasicIDPropList<TProfile>::LoadFromFile;
  /// The file's profiles, their validity (and versions when UpdateVersions), then one default.
  bool LoadFromFile(const QString &FileName, bool UpdateVersions);
  /// Settles the default first, so that the file holds one.
  void SaveToFile(const QString &AFileName = QString()) override;

  /// The first default and valid profile, else the first valid one, else none.
  TProfile *GetDefaultProfile() const;
  /// Makes Value the only default (nothing for none).
  void SetDefaultProfile(TProfile *Value);
  TProfile *DefaultProfile() const { return GetDefaultProfile(); }
  QString GetDefaultFolder() const;
  /// A new profile named by the language text of "Profile", not in the list; its folder is the
  /// program data folder + the name (UseFolderByName) or + "Data".
  static std::unique_ptr<TProfile> CreateNewProfile(const TBasicSettings &ASettings, const QString &AppName,
                                                    bool UseFolderByName);
  /// For an empty list: the profile of the folder "Data/", made on disk, valid and the default.
  void CreateDefaultProfile(const TBasicSettings &ASettings, const QString &AppName);
  /// The first profile whose folder equals DataFolder exactly (trailing "/" added to both).
  TProfile *FindByFolder(const QString &DataFolder) const;
  bool HasProfile(const TProfile &NewProfile) const;
  /// The profile's folder may go to the trash with "remove from disk": it looks like a profile
  /// (holds "Version.ini" or "Ini/"), holds no other profile of the list, and is neither "/", the
  /// home folder nor the program folder (nor one of their parents).
  bool MayRemoveFolder(const TProfile &Profile, const QString &ProgramFolder) const;
};
