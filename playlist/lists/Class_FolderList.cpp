/*
 * Holds the settings of one folder source and converts them to and from the key lines of a list
 * file. Write leaves out most settings that still have their cleared value, and reading relies on
 * Clear having set them, so Clear, Read and Write must agree on the defaults. The path is
 * converted against the list file's folder on both ways, which is why that folder has to be known
 * before reading or writing.
 */
#include "playlist/lists/Class_FolderList.h"

#include "foundation/IniParser.h"
#include "foundation/Text_Compare.h"
#include "foundation/Values.h"
#include "media/MediaPaths.h"

namespace {

const QString kFolderPath = QStringLiteral("FolderPath");

}  // namespace

TFolderList::TFolderList() {
  Ini().Setup(QStringLiteral("[Folders]"), kFolderPath);
  Clear();
}

// These values are also what a missing key means in a file. Changing one, such as the 24 hours,
// changes the meaning of lists already saved without that key.
void TFolderList::Clear() {
  TBasicProp::Clear();
  CheckHours = 24;
  CheckLists = false;
  CheckLog = false;
  Cyclic = false;
  FadeID = QStringLiteral("Default");
  FilesCount = 0;
  MaxFiles = 0;
  Path.clear();
  Recurse = false;
}

void TFolderList::Assign(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const TFolderList *>(&Value);
  // Checked before any field is touched, so a source of the wrong type leaves this object
  // unchanged.
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TBasicProp::Assign(Value);
  CheckHours = source->CheckHours;
  CheckLists = source->CheckLists;
  CheckLog = source->CheckLog;
  Cyclic = source->Cyclic;
  FadeID = source->FadeID;
  FilesCount = source->FilesCount;
  MaxFiles = source->MaxFiles;
  Path = source->Path;
  Recurse = source->Recurse;
}

// The base class is offered the key first; false at the end tells the caller that nobody here
// knows it.
bool TFolderList::Read(const QString &AParam, const QString &AValue) {
  if (TBasicProp::Read(AParam, AValue))
    return true;
  if (SameKey(AParam, kFolderPath)) {
    // Without a folder there is nothing to resolve against, and the path is taken as it stands.
    const QString &base = DataFile->Folder;
    // The list's own folder is stored as the empty value (or a lone backslash from Windows).
    if (!base.isEmpty() && (AValue.isEmpty() || AValue == QLatin1String("\\")))
      Path = base;
    else
      Path = base.isEmpty() ? AValue : MediaPathFromList(base, AValue);
    return true;
  }
  // Built on each call because the pointers lead to the fields of this very object. A new flag
  // also needs its place in Clear, Assign and Write.
  const struct {
    const char *key;
    bool *field;
  } flags[] = {{"FolderRecurse", &Recurse},
               {"FolderCheckLog", &CheckLog},
               {"FolderCheckLists", &CheckLists},
               {"FolderCyclic", &Cyclic}};
  for (const auto &f : flags)
    if (SameKey(AParam, QLatin1String(f.key))) {
      *f.field = BoolFromString(AValue);
      return true;
    }
  const struct {
    const char *key;
    int *field;
  } numbers[] = {{"FolderCount", &FilesCount}, {"FolderCheckHours", &CheckHours}, {"FolderMaxFiles", &MaxFiles}};
  for (const auto &f : numbers)
    if (SameKey(AParam, QLatin1String(f.key))) {
      *f.field = IntFromString(AValue, 0);
      return true;
    }
  if (SameKey(AParam, QStringLiteral("FolderFadeType"))) {
    FadeID = AValue;
    return true;
  }
  return false;
}

void TFolderList::Write(QStringList &SL, bool AddSection) {
  TBasicProp::Write(SL, AddSection);
  const QString &base = DataFile->Folder;
  // Written without a condition, unlike the settings below.
  AppendKeyLine(SL, kFolderPath, base.isEmpty() ? Path : MediaPathToList(base, Path));
  if (Recurse)
    SL << QStringLiteral("FolderRecurse=True");
  if (FilesCount != 0)
    SL << QStringLiteral("FolderCount=") + QString::number(FilesCount);
  if (CheckLog)
    SL << QStringLiteral("FolderCheckLog=True");
  if (CheckLists)
    SL << QStringLiteral("FolderCheckLists=True");
  // The test is against the default, not against zero: 0 is written as "FolderCheckHours=0", while
  // 24 leaves no line.
  if (CheckHours != 24)
    SL << QStringLiteral("FolderCheckHours=") + QString::number(CheckHours);
  if (MaxFiles != 0)
    SL << QStringLiteral("FolderMaxFiles=") + QString::number(MaxFiles);
  if (Cyclic)
    SL << QStringLiteral("FolderCyclic=True");
  if (FadeID != QLatin1String("Default"))
    AppendKeyLine(SL, QStringLiteral("FolderFadeType"), FadeID);
}

// ---------------------------------------------------------------------------------------------

void TFolderLists::SortFolders() {
  Sort([](TFolderList *a, TFolderList *b) { return CompareTextAscii(a->Path, b->Path); });
}

// Case matters here although SortFolders ignores it. The item found stays in the list, so the
// pointer is good only as long as the item is.
TFolderList *TFolderLists::FindByPath(const QString &APath) const {
  for (TFolderList *item : *this)
    if (item->Path == APath)
      return item;
  return nullptr;
}
