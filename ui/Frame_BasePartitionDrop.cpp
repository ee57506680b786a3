/*
 * Turns dropped file-list text into plain values, the source partition and each row's id and path;
 * text without files gives the defaults of TDroppedFiles.
 */
#include "ui/Frame_BasePartitionPrivate.h"

#include "baseui/DragDrop_Functions.h"
#include "media/Class_Media.h"

TDroppedFiles ReadDroppedFiles(const QString &AText) {
  TDroppedFiles result;
  if (!TBaseDragText::HasFiles(AText))
    return result;
  TBaseDragText drag(AText);
  result.FilesFound = drag.FilesFound();
  result.SourceID = drag.PartitionID();
  TMediaList &medias = drag.Medias();
  for (int i = 0; i < medias.Count(); ++i)
    result.Items << TDroppedFile{medias.Items(i)->BaseID, medias.Items(i)->FileName()};
  return result;
}
