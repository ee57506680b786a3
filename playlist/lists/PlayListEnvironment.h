#pragma once

// What the list files take from the program's settings and data object. The playlist model links
// no configuration: the data object fills this when it registers its lists (main thread); the
// list classes only read it.

#include <QString>

#include <memory>

class TPlayLists;
class TPlayListSettingsList;
class TPropList;

struct TPlayListEnvironment {
  /// The run's temporary folder (undo copies live there and die at the next start).
  QString Folder_Temp;
  /// The folder of the list templates (ending with "/").
  QString Folder_ListSettings;
  /// List titles end with the file's short name.
  bool Mode_PlayList_TitleWithFileName = false;
  /// The template sets of the data object (not owned); none until it made them.
  TPlayListSettingsList *ListSettings = nullptr;
};

/// The process-wide list environment.
TPlayListEnvironment &PlayListEnvironment();

/// The data object's lists, made here so that its unit needs none of the media headers: the list
/// (to register) and, in Typed, the same object typed.
std::unique_ptr<TPropList> MakePlayLists(TPlayLists *&Typed);
std::unique_ptr<TPropList> MakeListSettings(TPlayListSettingsList *&Typed);

/// Registers the .pro lists and the player lists with the media list's registry of list kinds.
void RegisterPlaylistListKinds();
