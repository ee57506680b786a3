#pragma once

// A .pro list: a title, the item count, the list view's top and focused item, and the media.
// The media list imports and exports such files through the registry of list kinds. Used on the
// thread that imports or exports.

#include "foundation/DataObjects.h"
#include "media/Class_Media.h"

#include <QString>
#include <QStringList>

class TProList : public TBasicProp {
  TALVENOR_DATA_OBJECT(TProList)
public:
  QString Title;
  /// The count as read; writing uses the media's actual count.
  int FilesCount = 0;
  TMediaList Medias;
  /// -1: none.
  int ListTopItem = -1;
  int ListFocusedItem = -1;

  TProList();

  void Clear() override;
  /// The media of the same text ("[Files]"); an empty text empties them.
  void OnAfterRead(const TTextLines &SL) override;
  bool Read(const QString &AParam, const QString &AValue) override;
  /// The whole file: "[Header]" (whatever AddSection says), its keys, then the media's section.
  void Write(QStringList &SL, bool AddSection) override;
  /// The source must be a TProList (EInvalidCast); the media are copied.
  void Assign(const TAbstractData &Value) override;
  /// Also for the media, so that their paths are relative to the .pro file's folder.
  void SetDataFileName(const QString &AFileName) override;
  /// Reads through the list-file reader (bounded size; EListFileTooLarge).
  bool LoadFromFile(const QString &AFileName = QString()) override;
  /// UTF-8 with its mark, CR LF, written beside and renamed over the old file.
  void SaveToFile(const QString &AFileName = QString()) override;
};
