#pragma once

// The media columns on a list view: the columns of each view kind and the colours, font style
// and icons of a cell. Main thread.

#include "media/Class_Media.h"

class TKZListView;
struct TKZCellParams;

class TMediaColumnsView : public TMediaColumns {
public:
  /// Creates the columns of the kind; every kind but mctEmbedded first reads the view's columns
  /// back and rebuilds its shown columns afterwards.
  static void Update(TKZListView &ListView, TMediaColumnsType AType);
  /// Fills the cell of one item; nothing without an item or once the common images are gone.
  static void OnCellData(TMedia *Media, int ARow, int ACol, int ATag, TKZCellParams &Params, const TMedia *CurrentMedia,
                         TPlayStatus PlayStatus, bool ShowPlayPos, bool ShowPlayType);
  /// The same for a row of a list; a row outside the list leaves the cell untouched.
  static void OnCellData(const TMediaList &Medias, int ARow, int ACol, int ATag, TKZCellParams &Params,
                         const TMedia *CurrentMedia, TPlayStatus PlayStatus, bool ShowPlayPos, bool ShowPlayType);
  /// The background of a playing item: half its colour, half light green (Windows colour values).
  static constexpr int PlayingColor = 0xDDFFCC;
};

/// Asks the folder import's question with three buttons (main thread); installed at start-up.
void InstallMediaQuestions();
