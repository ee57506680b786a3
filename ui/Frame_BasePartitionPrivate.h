#pragma once

// The partition tree's reading of dropped file-list text, in a source of its own: the media
// model's headers and the data object's cannot meet in one source.

#include <QList>
#include <QString>

struct TDroppedFile {
  /// The row the text names; 0 when it names none.
  int BaseID = 0;
  QString Path;
};

struct TDroppedFiles {
  bool FilesFound = false;
  /// The partition the rows came from; -1 when the text does not say.
  int SourceID = -1;
  QList<TDroppedFile> Items;
};

/// Reads the text once.
TDroppedFiles ReadDroppedFiles(const QString &AText);
