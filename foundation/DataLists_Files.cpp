// Loading and saving lists as one file or as a folder of item files.
#include "foundation/DataLists.h"

#include "foundation/File_Functions.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

// An empty name keeps the one recorded earlier, so a list can be loaded again from its own file
// without naming it.
bool TPropList::LoadFromFile(const QString &AFileName) {
  if (!AFileName.isEmpty())
    SetDataFileName(AFileName);
  return Ini->ListLoadFromFile();
}

void TPropList::SaveToFile(const QString &AFileName) {
  if (!AFileName.isEmpty())
    SetDataFileName(AFileName);
  Ini->ListSaveToFile(false);
}

// Items already in the list take the list's file name too; items added later get nothing from
// here.
void TPropList::SetDataFileName(const QString &AFileName) {
  DataFile.SetFileName(AFileName);
  for (int i = 0; i < Count(); ++i)
    Items(i)->SetDataFileName(AFileName);
}

// The file is read into a temporary owning list first, so a failed load returns false with this
// list's items as they were.
bool TPropList::AppendFromFile(const QString &AFileName) {
  RequireOwnership(true, "AppendFromFile");
  TPropList loaded(true);
  // The temporary list needs this list's factory and parser settings to make the same class of
  // items from the same sections and keys.
  loaded.SetItemFactory(ItemFactory(), ItemClassName());
  loaded.Ini->Assign(*Ini);
  if (!loaded.LoadFromFile(AFileName))
    return false;
  // The items move over one by one; one this list refuses (a duplicate identifier) is destroyed,
  // and those after it die with the temporary list.
  while (!loaded.IsEmpty())
    Add(std::unique_ptr<TAbstractData>(loaded.TakeAt(0)), false);
  return true;
}

bool TPropList::ReloadItem(TBasicProp *Data, const QString &FileName) { return Data->LoadFromFile(FileName); }

// Without Append this brings the list in line with the folder. With items for a and b and files b
// and c, a is removed, b is read again only if its file time differs, and c is loaded as a new
// item. With Append every file found is loaded. Outside the early return, the result says whether
// something changed, not whether files were found.
bool TPropList::LoadFromFolder(const QString &AFolder, bool Recurse, bool Append) {
  RequireOwnership(true, "LoadFromFolder");
  if (!AFolder.isEmpty())
    DataFile.Folder = AFolder;
  bool loaded = false;
  OnBeforeRead(TTextLines(), loaded);
  if (loaded)
    return true;

  bool changed = false;
  {
    TFileFind find;
    find.FindFiles(DataFile.Folder, DataFile.FileMask, Recurse, false);
    QStringList found = find.FoundFiles;
    if (!Append) {
      // Runs backwards because Remove shortens the list, which would make a forward loop skip
      // items.
      for (int i = Count() - 1; i >= 0; --i) {
        TBasicProp *item = Items(i);
        // File names follow the file system: case-sensitive.
        const qsizetype at = found.indexOf(item->DataFile.FileName());
        if (at < 0) {
          Remove(item);
          changed = true;
          continue;
        }
        // What stays in found are the files without an item, so the loop below does not load this
        // one a second time.
        found.removeAt(at);
        if (item->DataFile.IsChanged()) {
          item->LoadFromFile();
          changed = true;
        }
      }
    }
    for (const QString &fileName : found) {
      std::unique_ptr<TAbstractData> made = NewItem();
      if (ReloadItem(static_cast<TBasicProp *>(made.get()), fileName)) {
        Add(std::move(made), false);
        changed = true;
      }
    }
  }
  if (changed)
    Sort();
  // Needed even when nothing changed: TIDPropList switches its index off in OnBeforeRead and
  // rebuilds it here.
  OnAfterRead(TTextLines());
  if (changed)
    OnCheckAfterRead();
  return changed;
}

void TPropList::SaveToFolder(const QString &AFolder) {
  if (DataFile.FileMask.isEmpty())
    throw Exception(QStringLiteral("FileMask is not set for") + ClassName());
  if (!AFolder.isEmpty())
    DataFile.Folder = AFolder;
  TFileFind find;
  find.FindFiles(DataFile.Folder, DataFile.FileMask, TFileFindOptions{ffoRecurse});
  const QStringList old = find.FoundFiles;
  // The new files are written first: a failure on the way leaves the old files in place.
  for (int i = 0; i < Count(); ++i)
    Items(i)->SaveToDefaultFile(DataFile.Folder);
  // Both sides are compared as absolute paths, so two spellings of one path do not get a fresh
  // file deleted. Files below the folder that fit the mask but were not written by this save are
  // removed.
  QSet<QString> written;
  for (int i = 0; i < Count(); ++i)
    written.insert(QFileInfo(Items(i)->DataFile.FileName()).absoluteFilePath());
  for (const QString &fileName : old)
    if (!written.contains(QFileInfo(fileName).absoluteFilePath()))
      QFile::remove(fileName);
  TFileUtil::DeleteEmptyFolders(DataFile.Folder, TFileFindOptions{ffoRecurse});
}

bool TPropList::LoadFromPath(const QString &APath, bool Recurse) {
  if (TFileUtil::FolderExists(APath))
    return LoadFromFolder(APath, Recurse, false);
  return LoadFromFile(APath);
}

// The path counts as a folder only if that folder exists already; otherwise the whole list goes
// into one file of that name.
void TPropList::SaveToPath(const QString &APath) {
  if (TFileUtil::FolderExists(APath))
    SaveToFolder(APath);
  else
    SaveToFile(APath);
}
