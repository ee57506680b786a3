#pragma once

#include "config/Class_CommonSettings.h"
#include "foundation/Values.h"
#include "media/MediaReadMode.h"

/// The folders and files of the media model and the fixed answers the media, fade and playlist
/// models ask for. Worker threads may read the answers: none changes after start-up.
class TCommonSettingsMedia : public TCommonSettings {
public:
  QString Folder_List;
  QString Folder_ListSettings;
  /// Folder_Ini + "DefFades.ini".
  QString Ini_Fades;
  TMediaReadMode Mode_MediaLoad, Mode_MediaPlay;

  using TCommonSettings::TCommonSettings;

  void Init_Folder_Data(const QString &Folder) override;
  /// The parent's step, then the fade model's environment.
  void Init_Finish() override;

  /// Every kind of list may start by itself.
  virtual bool List_AllowAutoStart(int) const { return true; }
  /// clNone: a personal fade keeps its own colour.
  virtual TColor Mode_Fade_Personal_Color() const { return clNone; }
  virtual TColor Mode_Fade_Personal_FontColor() const { return clBlue; }
  virtual bool Mode_FileView_DragDropToEnd() const { return false; }
  virtual bool Mode_FileView_SelectAdded() const { return false; }
  virtual bool Mode_FolderLists_CheckFileExists() const { return false; }
  virtual bool Mode_ListsHourHighLight() const { return true; }
  virtual bool Mode_PlayList_Old_Autodelete() const { return false; }
  virtual int Mode_PlayList_Old_Delete_Days() const { return 0; }
  virtual bool Mode_PlayList_Old_Warn() const { return false; }
  virtual int Mode_PlayList_Old_Warn_Days() const { return 0; }
  virtual bool Mode_PlayList_TitleWithFileName() const { return false; }
  /// Waveform steps per second of the waveform view.
  virtual int Mode_SamplesPerSecondHigh() const { return 2205; }
  /// Waveform steps per second stored with a file.
  virtual int Mode_SamplesPerSecondLow() const { return 100; }
  virtual bool Mode_UseRetransmit() const { return false; }
  virtual bool Mode_View_UsePlayListStartTime() const { return true; }

  /// "WaveFormCache" of the section "Settings" of the main ini file; false without it.
  bool Mode_WaveFormCache() const;
};
