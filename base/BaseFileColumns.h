#pragma once

// The columns of the file list: which columns exist, the text of a cell and the order of two
// files by a column. The view's column set and cell colours and icons are in base/gui/.
//
// Texts follow the user's locale (QLocale's default): numbers "#,##0" and "#,##0.00", times by
// TTimeUtil at its display accuracy, date-times as the nullable's text; comparisons of texts
// lower-case and collate them by the same locale. Stateless; any thread (the records it is given
// belong to the calling thread).

#include "base/BaseFile.h"

#include <QString>

#include <vector>

/// How a column orders the files: by one of its value kinds, or not at all (then by name and
/// identifier alone).
struct TBaseFileSortKey {
  enum TKind { None, Number, Real, Text };
  TKind Kind = None;
  qint64 (*NumberOf)(const TBaseFile &) = nullptr;
  double (*RealOf)(const TBaseFile &) = nullptr;
  QString (*TextOf)(const TBaseFile &) = nullptr;
};

/// One column of the file list. Tags are stored with the users' column choices: never renumber.
struct TBaseFileColumnDef {
  int Tag;
  /// Language key of the caption.
  const char *CaptionKey;
  /// Pixels at 96 dpi.
  int Width;
  Qt::Alignment Align;
  /// Shown in the default column set.
  bool Shown;
  /// The value the column sorts by.
  TBaseFileSortKey Key;
  /// The cell's text for the file shown in row Row (0-based); none: the text the column sorts
  /// by (Key.TextOf), or no text.
  QString (*Cell)(const TBaseFile &File, int Row) = nullptr;
};

class TBaseFileColumns {
public:
  /// The row number, counted from 1.
  static constexpr int ColNumber = 27;
  /// The waveform and trim icon (no text).
  static constexpr int ColWaveForm = 28;
  /// The fade: caption, colour box of its preset.
  static constexpr int ColFade = 19;
  /// The tag state icon (no text).
  static constexpr int ColTagMark = 40;

  /// Every column, in the order a view registers them.
  static const std::vector<TBaseFileColumnDef> &Columns();
  /// The column of a tag; none for a tag that is not a column.
  static const TBaseFileColumnDef *ColumnOfTag(int Tag);

  /// The text of the cell of column Tag for the file shown in row Row (0-based); empty for the
  /// icon columns and for a tag that is not a column.
  static QString GetCellText(int Tag, int Row, const TBaseFile &File);
  /// -1, 0 or 1: the column's values (negated when not SortUp), then, when equal, the names (not
  /// negated), then DBID (numerically, not negated). Columns without a sort key (the row number,
  /// the waveform, unknown tags) compare equal, so those orders are by name and identifier.
  static int CompareFiles(int ColumnTag, bool SortUp, const TBaseFile &Left, const TBaseFile &Right);
  /// Puts the list in exactly CompareFiles' order (stable), with each file's key made once.
  /// The identifier index keeps pointing at the same records.
  static void SortFiles(TBaseFileList &List, int ColumnTag, bool SortUp);
};
