#pragma once

// The folder sources of a list file: folders from which files are to be drawn, with the settings
// of the drawing. The model keeps, copies, reads, writes, sorts and finds them; it draws nothing.
// Used on the thread that loads or saves their list file.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"

#include <QString>
#include <QStringList>

class TFolderList : public TBasicProp {
  TALVENOR_DATA_OBJECT(TFolderList)
public:
  /// Span in hours of the log and list checks.
  int CheckHours = 24;
  bool CheckLists = false;
  bool CheckLog = false;
  bool Cyclic = false;
  /// The fade preset of the drawn files.
  TDataID FadeID = QStringLiteral("Default");
  int FilesCount = 0;
  int MaxFiles = 0;
  /// The folder; a full path whenever the list has a file (relative only in the file's text).
  QString Path;
  bool Recurse = false;

  TFolderList();

  /// Every field to its cleared value; DataFile stays.
  void Clear() override;
  /// The source must be a TFolderList (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
};

/// The folder sources of one list, section "[Folders]"; duplicates are kept.
class TFolderLists : public TBasicPropList<TFolderList> {
  TALVENOR_DATA_LIST(TFolderLists)
public:
  TFolderLists() = default;

  /// By Path, A..Z without case, every other character by its code; equal paths in no set order.
  void SortFolders();
  /// The first source whose Path equals APath exactly; nullptr when none does.
  TFolderList *FindByPath(const QString &APath) const;
};
