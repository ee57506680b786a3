#pragma once

#include "config/Class_CommonData.h"
#include "media/FadeIDList.h"

/// The registry with the lists of the media model: the fade presets (the playlists and list
/// templates join with the playlist model).
class TCommonDataMedia : public TCommonData {
public:
  /// The program-wide fade presets (owned through their entry); none before InitData.
  TFadeIDList *Fades = nullptr;

  TCommonDataMedia() = default;
  ~TCommonDataMedia() override;

  /// The users, then the fade presets on the settings' "DefFades.ini", which the fade model uses.
  void InitData() override;
  void ClearData() override;
  using TCommonData::ClearData;
};
