#include "playlist/lists/Class_PlayLists.h"

#include "foundation/File_Functions.h"
#include "foundation/IniParser.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/WithFinally.h"
#include "media/MediaEnvironment.h"
#include "playlist/lists/Class_PlayListSettings.h"
#include "playlist/lists/Class_Undo.h"
#include "playlist/lists/ListFileText.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QFileInfo>

#include <cmath>

TPlayList::TPlayList() {
  Ini().Setup(QStringLiteral("[Header]"), QStringLiteral("Description"));
  Clear();
  setLoadParts(true, true);
}

TPlayList::~TPlayList() = default;

void TPlayList::Clear() {
  TBasicProp::Clear();
  ListID.clear();
  Header.Clear();
  FolderLists.Clear();
  Medias.Clear();
  RetransmitSource.Clear();
  FHeaderOnly = false;
}

void TPlayList::Assign(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const TPlayList *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  TBasicProp::Assign(Value);
  ListID = source->ListID;
  Header = source->Header;
  Medias.AssignCopy(source->Medias);
  FolderLists.AssignCopy(source->FolderLists);
  RetransmitSource.Assign(source->RetransmitSource);
  FHeaderOnly = source->FHeaderOnly;
}

void TPlayList::ReadStrings(const TTextLines &SL) {
  if (FLoadHeader) {
    Header.Clear();
    Header.Read(SL);
    RetransmitSource.ReadStrings(SL);
    FolderLists.LoadFromLines(SL);
    TestHeader();
  }
  if (FLoadMedias) {
    if (FItemsRead)
      Medias.Ini->ListLoadFromSection(*FItemsRead);
    else
      Medias.LoadFromLines(SL);
    UpdateMediaProps(false);
  }
}

void TPlayList::Write(QStringList &SL, bool) { writeLines(SL, nullptr); }

void TPlayList::writeLines(QStringList &SL, TLineSink *Sink) {
  Header.Write(SL, true);
  if (Header.PlayType == TPlayType::ptSource)
    RetransmitSource.Write(SL, true);
  if (!FolderLists.IsEmpty())
    FolderLists.Write(SL, true);
  if (Medias.IsEmpty())
    return;
  if (Sink)
    Medias.Ini->ListSaveToSink(SL, *Sink, true, false);
  else
    Medias.Ini->ListSaveToStrings(SL, true, false);
}

bool TPlayList::LoadFromFile(const QString &AFileName) {
  SetDataFileName(AFileName);
  const bool headerOnly = FLoadHeader && !FLoadMedias;
  // The items are read from their section's lines one at a time: the whole text of a long list
  // decoded at once would take twice its bytes beside the items.
  TListFileText text;
  if (headerOnly)
    text.Lines = ReadListFileLines(DataFile.FileName(), true);
  else
    text = ReadListFile(DataFile.FileName());
  if (DataFile.Exists())
    DataFile.ReadFileCreateTime();
  bool read = false;
  FItemsRead = text.HasItemsSection ? &text.Items : nullptr;
  withFinally([&] { read = Ini().DataLoadFromStrings(text.Lines); }, [&] { FItemsRead = nullptr; });
  if (read)
    FHeaderOnly = headerOnly;
  return read;
}

QByteArray TPlayList::fileBytes() {
  // The parser's text form, the items written straight into the file's bytes instead of as lines
  // joined first.
  OnCheckBeforeWrite();
  Ini().CheckIniFormat();
  TListLinesUtf8 bytes;
  bytes.Reserve(qMin(QFileInfo(DataFile.FileName()).size() + 4096, MaxListFileBytes));
  QStringList lines;
  OnBeforeWrite(lines);
  withFinally([&] { writeLines(lines, &bytes); }, [&] { OnAfterWrite(lines); });
  bytes.Add(lines);
  return bytes.TakeBytes();
}

void TPlayList::loadItemsBeforeSave() {
  if (!FHeaderOnly)
    return;
  // Only the header was read: the items are still in the list's own file, and a save that wrote
  // none would empty the list.
  const QString own = DataFile.FileName();
  if (TFileUtil::FileExists(own)) {
    LoadMedias();
    if (!FHeaderOnly || QFileInfo(own).size() == 0)
      return;
  }
  throw EFileError(
      QStringLiteral("The items of the list \"%1\" cannot be read from its file: the list is not saved").arg(own));
}

void TPlayList::SaveToFile(const QString &AFileName) {
  loadItemsBeforeSave();
  SetDataFileName(AFileName);
  UpdateMediaTimes(0);
  TestHeader();
  UpdateMediaProps(true);
  withFinally(
      [&] {
        WriteListFile(DataFile.FileName(), fileBytes());
        DataFile.WriteFileCreateTime();
        // What the file holds is what memory holds now.
        FHeaderOnly = false;
      },
      [&] { UpdateMediaProps(false); });
}

void TPlayList::SaveVersion1(const QString &AFileName) {
  loadItemsBeforeSave();
  const QString own = DataFile.FileName();
  SetDataFileName(AFileName);
  withFinally(
      [&] {
        // A name transliterated into the code page would point at another file.
        const auto refuse = [](const QString &what, const QString &path) {
          throw EFileError(QStringLiteral("The version-1 list cannot hold the %1 \"%2\": the ANSI code page has "
                                          "no such characters")
                               .arg(what, path));
        };
        for (TMedia *item : Medias) {
          if (!AnsiCanHold(item->FileName()))
            refuse(QStringLiteral("item"), item->FileName());
          if (!AnsiCanHold(item->TextFileName()))
            refuse(QStringLiteral("item"), item->TextFileName());
        }
        for (TFolderList *source : FolderLists)
          if (!AnsiCanHold(source->Path))
            refuse(QStringLiteral("folder source"), source->Path);
        QStringList SL;
        // As in the current form the items go without their list keys, so the file reads back
        // to the same bytes (and names no folder of the machine that wrote it).
        UpdateMediaProps(true);
        Header.WriteVersion(SL, true, 1);
        if (!FolderLists.IsEmpty())
          FolderLists.Write(SL, true);
        if (!Medias.IsEmpty()) {
          SL << QString() << QStringLiteral("[Files]");
          for (TMedia *item : Medias) {
            item->WriteVersion(SL, false, 1);
            SL << QString();
          }
        }
        WriteListFile(AFileName, StringToAnsi(StringsToText(SL)));
      },
      [&] {
        if (!own.isEmpty())
          SetDataFileName(own);
        UpdateMediaProps(false);
      });
}

void TPlayList::SetDataFileName(const QString &AFileName) {
  TBasicProp::SetDataFileName(AFileName);
  if (DataFile.FileName().isEmpty())
    return;
  // The items take the list's file record as Medias.SetDataFileName would give it, worked out
  // once for the list instead of once per item (each a look at the disk).
  Medias.DataFile.SetFileName(DataFile.FileName());
  for (TMedia *item : Medias) {
    TDataFile &file = item->DataFile;
    if (file.FileName() == Medias.DataFile.FileName() && file.Folder == Medias.DataFile.Folder)
      continue;
    const TDateTime created = file.FileCreateTime;
    const QString mask = file.FileMask;
    file = Medias.DataFile;
    file.FileCreateTime = created;
    file.FileMask = mask;
  }
  FolderLists.SetDataFileName(DataFile.FileName());
}

bool TPlayList::LoadHeader(const QString &FileName) {
  bool read = false;
  setLoadParts(true, false);
  withFinally(
      [&] {
        try {
          read = LoadFromFile(FileName);
        } catch (const EListFileTooLarge &) {
          // No list: a folder load leaves it out.
          read = false;
        }
      },
      [&] { setLoadParts(true, true); });
  return read;
}

void TPlayList::LoadMedias(const QString &AFileName) {
  setLoadParts(false, true);
  withFinally(
      [&] {
        if (LoadFromFile(AFileName))
          FHeaderOnly = false;
      },
      [&] { setLoadParts(true, true); });
}

void TPlayList::RewriteHeader() {
  if (FHeaderOnly)
    LoadMedias();
  SaveToFile();
}

bool TPlayList::ListExists() const { return TFileUtil::FileExists(DataFile.FileName()); }

bool TPlayList::SaveToDefaultFile(QObject *AOwner, const QString &ListFolder, bool IsCreate, TUndo *AUndo) {
  const QString own = DataFile.FileName();
  // The folder may be spelled another way ("Lists/../Lists/", a link to it): the default name is
  // then the list's own file, saved in place. Taken for a move, the save would delete its own file.
  const QString defaultName = GetDefaultFileName(ListFolder);
  const bool inPlace = TFileUtil::IsSameFile(defaultName, own);
  const QString name = inPlace ? own : defaultName;
  if ((IsCreate || !inPlace) && TFileUtil::FileExists(name)) {
    TPlayList other;
    other.LoadHeader(name);
    const auto &ask = MediaEnvironment().YesNo;
    if (!ask || !ask(AOwner, LangFormat(QStringLiteral("WarningListReplace"), other.GetListTitle())))
      return false;
  }
  // Before the undo copy and any write: a header-only list whose items cannot be read is refused
  // with nothing changed.
  loadItemsBeforeSave();
  const auto write = [&] { SaveToFile(name); };
  if (!AUndo) {
    write();
    return true;
  }
  if (!AUndo->Current())
    AUndo->NewOperations();
  AUndo->Current()->Save(IsCreate ? QString() : own, name, write);
  return true;
}

void TPlayList::TestHeader() {
  const QString own = DataFile.FileName();
  if (!own.isEmpty())
    for (int i = FolderLists.Count() - 1; i >= 0; --i)
      if (FolderLists[i]->Path == own)
        FolderLists.Delete(i);
  if (Header.PlayType == TPlayType::ptSource) {
    Header.StartType = TListStartType::lstartNow;
    Header.StopType = TListStopType::lstopNow;
  }
}

void TPlayList::UpdateMediaProps(bool Reset) {
  const QString own = DataFile.FileName();
  const QString title = Reset ? QString() : GetListTitle();
  const auto header = Reset ? nullptr : std::make_shared<const TPlayListHeader>(Header);
  const bool takeFade = Header.DefaultFadeID != QLatin1String("Default");
  for (TMedia *item : Medias) {
    if (!own.isEmpty() && item->FileName() == own)
      item->SetFileName(QString());
    if (Reset) {
      item->PlayType = TPlayType::ptNone;
      item->ListFileName.clear();
      item->ListTitle.clear();
      item->SetListHeader(nullptr);
      continue;
    }
    item->PlayType = Header.PlayType;
    item->ListFileName = own;
    item->ListTitle = title;
    item->SetListHeader(header);
    if (takeFade && !item->Fade().IsPersonal && item->Fade().ID() == QLatin1String("Default"))
      item->SetFadeID(Header.DefaultFadeID);
  }
}

void TPlayList::TestPlayList() {
  TestHeader();
  UpdateMediaProps(false);
}

void TPlayList::UpdateListID() {
  if (ListID.isEmpty())
    ListID = DataFile.FileName();
  if (ListID.isEmpty())
    ListID = GetListTitle();
  for (TMedia *item : Medias)
    item->ListID = ListID;
}

void TPlayList::UpdateMediaTimes(TDateTime FirstDateTime) {
  Medias.CalcStartStopTime(FirstDateTime);
  Header.Duration = Medias.GetMixDuration();
  Header.FilesCount = Medias.Count();
}

void TPlayList::LoadMediaInfo(const TMediaReadMode &ReadMode) {
  Medias.LoadMediaInfo(ReadMode, true);
  UpdateMediaTimes(0);
}

int TPlayList::GetDurationPercent(int MaxRange) const {
  if (Header.DurationMax == 0)
    return 0;
  const double percent = std::nearbyint(Header.Duration / Header.DurationMax * 100);
  if (!(percent > 0))
    return 0;
  return percent > MaxRange ? MaxRange : int(percent);
}

void TPlayList::FilterMedias(bool RemoveJingles, bool RemoveAddons) {
  if (!RemoveJingles && !RemoveAddons)
    return;
  for (int i = Medias.Count() - 1; i >= 0; --i) {
    const TMediaOrigin origin = Medias[i]->Origin;
    if ((RemoveJingles && origin == foJingle) || (RemoveAddons && origin == foAddOn))
      Medias.Delete(i);
  }
}

bool TPlayList::ReplaceFadeID(const TDataID &FromID, const TDataID &ToID) {
  // The items of a header-only list are in its file: replaced there too, not lost.
  if (FHeaderOnly)
    LoadMedias();
  bool changed = Medias.ReplaceFadeID(FromID, ToID);
  changed = Header.DefaultFadeID.Replace(FromID, ToID) || changed;
  changed = RetransmitSource.FadeID.Replace(FromID, ToID) || changed;
  if (changed)
    RewriteHeader();
  return changed;
}

void TPlayList::SetDefaultType(TPlayType APlayType) {
  const TDataFile own = DataFile;
  TPlayListSettingsList *sets = PlayListEnvironment().ListSettings;
  if (sets && APlayType >= TPlayType::ptFile && APlayType <= TPlayType::ptSource) {
    Assign(*sets->GetData(pstDefault)->GetData(APlayType));
  } else {
    Clear();
    Header.PlayType = APlayType;
  }
  // The whole file record comes back: a list without a file must not take the template's file.
  DataFile = own;
  Medias.SetDataFileName(own.FileName());
  FolderLists.SetDataFileName(own.FileName());
}

int TPlayList::SortPriority() const {
  if (Header.Start.FDate != 0)
    return -int(std::trunc(Header.Start.FDate));
  return -int(Header.Start.FDay);
}
