#include "config/Class_CommonData_Media.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "media/Fade.h"
// Playlist model: list files and list templates
#include "playlist/lists/PlayListEnvironment.h"

namespace {

/// Fades must never reach presets that are gone.
void forgetPresets(const TFadeIDList *fades) {
  if (fades && FadeEnvironment().Presets == fades)
    FadeEnvironment().Presets = nullptr;
}

// Playlist model: lists must never reach templates that are gone.
void forgetListSettings(const TPlayListSettingsList *sets) {
  if (sets && PlayListEnvironment().ListSettings == sets)
    PlayListEnvironment().ListSettings = nullptr;
}

}  // namespace

TCommonDataMedia::~TCommonDataMedia() {
  forgetPresets(Fades);
  forgetListSettings(ListSettings);
}

void TCommonDataMedia::ClearData() {
  forgetPresets(Fades);
  Fades = nullptr;
  // Playlist model
  forgetListSettings(ListSettings);
  Playlists = nullptr;
  ListSettings = nullptr;
  TCommonData::ClearData();
}

void TCommonDataMedia::InitData() {
  TCommonData::InitData();
  Fades = Register(dtFade, std::make_unique<TFadeIDList>(), SettingsPtr() ? Settings().Ini_Fades : QString());
  FadeEnvironment().Presets = Fades;

  // Playlist model: after the fades, which a cleared retransmission source looks up.
  const bool settings = SettingsPtr() != nullptr;
  Register(dtPlaylist, MakePlayLists(Playlists), settings ? Settings().Folder_List : QString());
  Register(dtPlaylistSettings, MakeListSettings(ListSettings), settings ? Settings().Folder_ListSettings : QString());
  TPlayListEnvironment &lists = PlayListEnvironment();
  lists.ListSettings = ListSettings;
  if (settings) {
    lists.Folder_Temp = Settings().Folder_Temp;
    lists.Folder_ListSettings = Settings().Folder_ListSettings;
    lists.Mode_PlayList_TitleWithFileName = Settings().Mode_PlayList_TitleWithFileName();
  }
  RegisterPlaylistListKinds();
}
