/*
 * Turns a title and its media into list text and back. Loading sets the file name, reads the lines
 * and hands them to the parser; Read takes the header keys, and OnAfterRead passes the same lines
 * to Medias for the items. Saving writes the text that Write builds. The name has to reach Medias
 * before the items are read, because their paths are relative to its folder.
 */
#include "playlist/lists/Class_ProList.h"

#include "foundation/IniParser.h"
#include "foundation/Text_Functions.h"
#include "foundation/Values.h"
#include "playlist/lists/ListFileText.h"

TProList::TProList() { Ini().Setup(QStringLiteral("[Header]"), QStringLiteral("Description")); }

void TProList::Clear() {
  TBasicProp::Clear();
  Title.clear();
  FilesCount = 0;
  Medias.Clear();
  ListTopItem = -1;
  ListFocusedItem = -1;
}

void TProList::OnAfterRead(const TTextLines &SL) {
  TBasicProp::OnAfterRead(SL);
  if (SL.isEmpty())
    Medias.Clear();
  else
    Medias.LoadFromLines(SL);
}

bool TProList::Read(const QString &AParam, const QString &AValue) {
  if (SameKey(AParam, QStringLiteral("Description"))) {
    Title = AValue;
    return true;
  }
  if (SameKey(AParam, QStringLiteral("Count"))) {
    FilesCount = IntFromString(AValue, 0);
    return true;
  }
  if (SameKey(AParam, QStringLiteral("TopItem"))) {
    ListTopItem = IntFromString(AValue, -1);
    return true;
  }
  if (SameKey(AParam, QStringLiteral("FocusedItem"))) {
    ListFocusedItem = IntFromString(AValue, -1);
    return true;
  }
  return false;
}

void TProList::Write(QStringList &SL, bool) {
  TBasicProp::Write(SL, true);
  if (!Title.isEmpty())
    AppendKeyLine(SL, QStringLiteral("Description"), Title);
  // Counted from the items, not taken from FilesCount: a file with Count=5 that yields three items
  // is saved with Count=3.
  if (Medias.Count() != 0)
    SL << QStringLiteral("Count=") + QString::number(Medias.Count());
  // Row 0 is written. Only -1 is left out, the value Clear sets, so on a cleared list a missing
  // key means none.
  if (ListTopItem != -1)
    SL << QStringLiteral("TopItem=") + QString::number(ListTopItem);
  if (ListFocusedItem != -1)
    SL << QStringLiteral("FocusedItem=") + QString::number(ListFocusedItem);
  Medias.Write(SL, true);
}

void TProList::Assign(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const TProList *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TBasicProp::Assign(Value);
  FilesCount = source->FilesCount;
  Title = source->Title;
  ListTopItem = source->ListTopItem;
  ListFocusedItem = source->ListFocusedItem;
  Medias.AssignCopy(source->Medias);
}

void TProList::SetDataFileName(const QString &AFileName) {
  TBasicProp::SetDataFileName(AFileName);
  // The name comes from DataFile, not the argument, so Medias gets the one the base class settled
  // on.
  if (!DataFile.FileName().isEmpty())
    Medias.SetDataFileName(DataFile.FileName());
}

bool TProList::LoadFromFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  const TTextLines lines = ReadListFileLines(DataFile.FileName());
  if (DataFile.Exists())
    DataFile.ReadFileCreateTime();
  return Ini().DataLoadFromStrings(lines);
}

void TProList::SaveToFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  WriteListFile(DataFile.FileName(), ListTextUtf8(Ini().DataToString()));
  // Must follow the write, which renames a new file over the old one.
  DataFile.WriteFileCreateTime();
}
