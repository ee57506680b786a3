#pragma once

// Reading file names and text out of dropped or pasted data, and the "[Base]" text in which rows
// of the file list travel by drag and drop: the media list text with a leading "[Base]" section
// naming the partition the rows came from.
//
// Any thread (the data and lists handed in belong to the calling thread).

#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;
class TMediaList;

/// Reads dropped data. File names come from text/uri-list (local files only); text from
/// text/plain, UTF-8.
class TUDragDrop {
public:
  TUDragDrop() = delete;

  /// Text longer than this (in bytes) is refused: a drop is read whole into memory.
  static constexpr qsizetype MaxTextBytes = qsizetype(64) * 1024 * 1024;

  /// The data names at least one local file.
  static bool IsFileData(const QMimeData *DataObj);
  /// The data offers text.
  static bool IsTextData(const QMimeData *DataObj);
  /// The local file names of the data, sorted case-insensitively in the user's locale; URLs of
  /// other schemes are left out. False when none.
  static bool FillFileData(const QMimeData *DataObj, QStringList &Strings);
  /// The text up to its first NUL character (invalid UTF-8 replaced). False without text or when
  /// it is longer than MaxTextBytes (Text is then empty).
  static bool FillTextData(const QMimeData *DataObj, QString &Text);
  /// The same, as lines (CR, LF or both end a line).
  static bool FillTextData(const QMimeData *DataObj, QStringList &Strings);
};

/// The text of dragged file-list rows and its reader.
class TBaseDragText {
public:
  /// No "[Base]" section: the source partition is unknown.
  static constexpr int NoPartition = -1;

  /// "[Base]", "PartitionID=<id>" and an empty line when APartitionID is not NoPartition, then
  /// the media list's "[Files]" section with full paths. Every line ends with CR LF.
  static QString Build(int APartitionID, TMediaList &Medias);
  /// The text holds a "[Files]" section header line (case ignored, any line end).
  static bool HasFiles(const QString &Text);

  /// Reads a drag text once: the source partition and the items of its "[Files]" section.
  /// Without "[Files]", HasFiles is false and Medias is empty; a missing or non-numeric
  /// "PartitionID" reads as NoPartition.
  explicit TBaseDragText(const QString &Text);
  ~TBaseDragText();
  TBaseDragText(const TBaseDragText &) = delete;
  TBaseDragText &operator=(const TBaseDragText &) = delete;

  bool FilesFound() const { return FHasFiles; }
  int PartitionID() const { return FPartitionID; }
  /// The items, in text order, each file once (owned by this object).
  TMediaList &Medias() { return *FMedias; }

private:
  bool FHasFiles = false;
  int FPartitionID = NoPartition;
  std::unique_ptr<TMediaList> FMedias;
};
