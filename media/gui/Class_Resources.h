#pragma once

// The shared image lists of the media and playlist views. The pictures are painted here (simple
// shapes in the program's colours), so that they look the same with any icon theme.

#include "components/gui/KZImageList.h"

#include <memory>

/// One instance lives from start-up to shut-down (`Create`/`Destroy`, main thread); views hold
/// pointers to its lists, which stay valid while it lives.
class TCommonResources {
public:
  TKZImageList Images_Media_Tag{16, 16};
  TKZImageList Images_Media_Mark{16, 16};
  TKZImageList Images_Media_PlayStatus{16, 16};
  TKZImageList Images_Media_Wave{16, 16};
  TKZImageList Images_List_Type{16, 16};
  TKZImageList Images_MixerButton{20, 20};
  TKZImageList Images_RunState{16, 16};
  TKZImageList Images_FolderLists{16, 16};
  TKZImageList Images_Check{16, 16};
  TKZImageList Images_List_StartStop{16, 16};
  TKZImageList Images_Error{16, 16};
  TKZImageList Images_Edit{20, 20};
  TKZImageList Images_Hour_Mark{16, 16};
  TKZImageList Images_Reserve{16, 16};

  TCommonResources();

  /// The instance; null before start-up and after shut-down.
  static TCommonResources *Instance();
  static TCommonResources &Create();
  static void Destroy();
};
