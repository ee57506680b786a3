#pragma once

// The list templates: three sets (Default, Reserve, Start), each one list per play type from
// ptFile to ptSource, each a list file of its own under the list-settings folder
// ("<set>/<short identifier><extension>"). The data object owns the sets; main thread.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "playlist/Class_PlayType.h"
#include "playlist/lists/Class_PlayLists.h"

#include <array>
#include <cstdint>
#include <memory>

enum TPlayListSettingsType : std::uint8_t { pstDefault, pstReserv, pstStart };

struct TPlayListSettingsTypeHelper {
  /// "Default", "Reserve", "Start"; raises "No ToString for TPlayListSettingsType = <n>" otherwise.
  static QString ToString(TPlayListSettingsType AValue);
};

/// One template set. It has no text form of its own: its templates are list files.
class TPlayListSettings : public TBasicProp {
  TALVENOR_DATA_OBJECT(TPlayListSettings)
public:
  TPlayListSettingsType SettingsType;

  explicit TPlayListSettings(TPlayListSettingsType ASettingsType = pstDefault);
  ~TPlayListSettings() override;

  /// Every template cleared, its play type kept.
  void Clear() override;
  void ClearType(TPlayType APlayType);
  /// ptFile..ptSource; ERangeError for another value.
  TPlayList *GetData(TPlayType APlayType) const;
  QString IniFileName(TPlayType APlayType) const;
  void Load();
  /// The template's file when it exists; otherwise nothing.
  void Load(TPlayType APlayType);
  void Save();
  /// The folder is made when missing.
  void Save(TPlayType APlayType);
  /// Deletes the template's file (not to the trash); the template in memory stays.
  void Delete(TPlayType APlayType);

private:
  std::array<std::unique_ptr<TPlayList>, 7> FPlaylistData;
};

/// The three sets, always in the order Default, Reserve, Start.
class TPlayListSettingsList : public TBasicPropList<TPlayListSettings> {
  TALVENOR_DATA_LIST(TPlayListSettingsList)
public:
  TPlayListSettingsList();

  /// Clears the templates of the three sets; the sets stay.
  void Clear() override;
  /// Ignores its arguments: loads every set from the list-settings folder. True.
  bool LoadFromFolder(const QString &FolderName, bool Recurse, bool Append = false) override;
  /// Always the folder load: a missing folder means no template files.
  bool LoadFromPath(const QString &APath, bool Recurse) override;
  /// Every set saves its templates; the generic folder save never runs on templates.
  void SaveToFolder(const QString &AFolder = QString()) override;
  void SaveToFile(const QString &AFileName = QString()) override;
  TPlayListSettings *GetData(TPlayListSettingsType ISettingsType) const;

private:
  std::array<TPlayListSettings *, 3> FSettingsData{};
};
