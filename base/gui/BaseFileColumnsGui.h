#pragma once

// The file list's columns on a list view: registering the column set and filling a cell with its
// text, colours and icons. Main thread.

#include "base/BaseFileColumns.h"

class TBaseSession;
class TKZListView;
struct TKZCellParams;

/// What a cell takes from the window's data (each none: not asked).
struct TBaseFileCellSources {
  /// Asked whether the rows painted hold a waveform: the main thread's session.
  TBaseSession *Session = nullptr;
  /// Whose colours box the fade cell.
  const TBaseFadeList *Presets = nullptr;
};

class TBaseFileColumnsView : public TBaseFileColumns {
public:
  /// Takes back the view's column order and widths, registers every column in order (captions
  /// in the current language) and rebuilds the shown columns. Called when the view is made and
  /// after the language changed; the user's order and widths stay.
  static void Update(TKZListView &ListView);
  /// Fills the cell of row ARow, column tag ATag. Nothing once shut-down began (Settings.IsAlive
  /// false) or for a row outside the list. The fade cell is boxed in its preset's colour (among
  /// Sources.Presets), grey without identifier or for a vanished preset.
  static void OnCellData(const TBaseFileList &DataList, int ARow, int ACol, int ATag, TKZCellParams &Params,
                         const TBaseFileCellSources &Sources);
};
