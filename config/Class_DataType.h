#pragma once

#include <QString>

/// The key of a list registered with the data object.
enum TDataType { dtUser, dtFade, dtMiniBase, dtPlaylist, dtPlaylistSettings };

/// The member's name ("dtFade"), as messages show it.
QString DataTypeName(TDataType AType);
