#pragma once

#include "config/Class_CommonData.h"
#include "media/FadeIDList.h"

// Playlist model: list files and list templates
class TPlayLists;
class TPlayListSettingsList;

/// The registry with the lists of the media model: the fade presets (the playlists and list
/// templates join with the playlist model).
class TCommonDataMedia : public TCommonData {
public:
  /// The program-wide fade presets (owned through their entry); none before InitData.
  TFadeIDList *Fades = nullptr;

  // Playlist model: list files and list templates (owned through their entries; none before
  // InitData). Both are saved list by list (RewriteHeader, each set's Save), never as a folder.
  /// The list files of Settings.Folder_List, header-only and sorted.
  TPlayLists *Playlists = nullptr;
  /// The three template sets of Settings.Folder_ListSettings.
  TPlayListSettingsList *ListSettings = nullptr;

  TCommonDataMedia() = default;
  ~TCommonDataMedia() override;

  /// The users, then the fade presets on the settings' "DefFades.ini", which the fade model uses,
  /// then the list files and templates with the playlist model's environment.
  void InitData() override;
  void ClearData() override;
  using TCommonData::ClearData;
};
