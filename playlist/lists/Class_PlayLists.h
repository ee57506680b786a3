#pragma once

// One list file of the playout model (TPlayList: header, retransmission source, folder sources,
// media items) and the folder of list files (TPlayLists), which holds its lists header-only and
// sorted by their start. Lists are used on the thread that loads them (the main thread in this
// program) and are not shared between threads.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "foundation/Values.h"
#include "media/Class_Media.h"
#include "media/MediaReadMode.h"
#include "playlist/Class_PlayListHeader.h"
#include "playlist/Class_PlayType.h"
#include "playlist/Period.h"
#include "playlist/lists/Class_FolderList.h"
#include "playlist/lists/Class_RetransmitSource.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
class TLineSink;
class TUndo;

class TPlayList : public TBasicProp {
  TALVENOR_DATA_OBJECT(TPlayList)
public:
  TFolderLists FolderLists;
  TPlayListHeader Header;
  /// What UpdateListID hands to every item.
  QString ListID;
  TMediaList Medias;
  TRetransmitSource RetransmitSource;
  /// For the list's users; nothing here reads it.
  bool SkipUndo = false;

  TPlayList();
  ~TPlayList() override;

  /// Header, sources and items cleared; the file name stays.
  void Clear() override;
  /// The source must be a TPlayList (EInvalidCast): file name, selection, ListID, header, copies of
  /// the items and sources, the retransmission source, and whether the items are in memory.
  void Assign(const TAbstractData &Value) override;
  /// The parts the load flags choose.
  void ReadStrings(const TTextLines &SL) override;
  /// The current form; every part with its section.
  void Write(QStringList &SL, bool AddSection) override;
  /// Reads through the list-file reader (bounded size; EListFileTooLarge).
  bool LoadFromFile(const QString &AFileName = QString()) override;
  /// The current form, UTF-8 with its mark and CR LF, written beside and renamed over the old
  /// file. The items carry their list properties again afterwards, also when the write raises.
  /// A header-only list reads its items from its own file first; when that file cannot be read
  /// the save is refused (EFileError) and nothing is written.
  void SaveToFile(const QString &AFileName = QString()) override;
  /// The name also reaches the items and folder sources (their paths are relative to its folder).
  void SetDataFileName(const QString &AFileName) override;
  QString GetDefaultFileName(const QString &AFolder) const override;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;
  static void ReportFields(QStringList &Fields, const QString &Prefix);

  /// The version-1 form in the ANSI code page ("Version=2" first); the list keeps its own name
  /// (one that had none keeps AFileName). A path the code page cannot hold would name another
  /// file: refused with EFileError naming it, nothing written.
  void SaveVersion1(const QString &AFileName);
  /// Header and sources only; true when text was read. The list is then header-only.
  bool LoadHeader(const QString &FileName);
  /// The items only (empty name: the list's own file).
  void LoadMedias(const QString &AFileName = QString());
  /// Only the header and sources of the file are in memory, not its items.
  bool IsHeaderOnly() const { return FHeaderOnly; }
  /// Saves the list to its own file; a header-only list reads its items from the file first.
  void RewriteHeader();
  bool ListExists() const;

  static QString DefaultFileName(const QString &ListFolder, TDateTime ADate, TDateTime ATime, TDayType ADay,
                                 TPlayType AType, bool IsReserve, int ReserveLevel);
  static QString DefaultFileName_Version1(const QString &ListFolder, TDateTime ADate, TDateTime ATime, TDayType ADay,
                                          TPlayType AType, bool UseDayFolders, bool LocalizeFolder);
  /// Saves under the default name in ListFolder; asks (Owner, "WarningListReplace") before it
  /// replaces another list and answers false on No. With AUndo the save is recorded in its
  /// current step (one is opened when the history has none). A default name that is the list's
  /// own file under another spelling saves in place. A header-only list reads its items first,
  /// as SaveToFile does.
  bool SaveToDefaultFile(QObject *AOwner, const QString &ListFolder, bool IsCreate, TUndo *AUndo);

  QString GetListTitle() const;
  QString GetListTitleMultiLine() const;
  QString GetListTitleNoType() const;

  /// Drops folder sources naming the list itself; a ptSource list starts and stops at once.
  void TestHeader();
  /// Hands the list's properties to the items (Reset: clears them).
  void UpdateMediaProps(bool Reset);
  void TestPlayList();
  void UpdateListID();
  void UpdateMediaTimes(TDateTime FirstDateTime);
  void LoadMediaInfo(const TMediaReadMode &ReadMode);
  /// The header's duration as a share of its maximum, 0..MaxRange.
  int GetDurationPercent(int MaxRange) const;
  void FilterMedias(bool RemoveJingles, bool RemoveAddons);
  /// Renames a fade preset in the items, the header and the retransmission source; a header-only
  /// list brings its items in first. When anything changed the list is saved. True then.
  bool ReplaceFadeID(const TDataID &FromID, const TDataID &ToID);
  /// Takes the default template of the play type, keeping the list's file.
  void SetDefaultType(TPlayType APlayType);
  /// The start day or date as a sort key (negated).
  int SortPriority() const;

private:
  /// Hidden: a list saves under its default name only through the operation above, which asks.
  using TBasicProp::SaveToDefaultFile;
  QString formatListTitle(bool MultiLine, bool ShowType, bool ShowDate, bool ShowReserve) const;
  void setLoadParts(bool LoadHeader, bool LoadMedias) {
    FLoadHeader = LoadHeader;
    FLoadMedias = LoadMedias;
  }
  /// A header-only list reads its items from its own file; raises EFileError when it cannot.
  void loadItemsBeforeSave();
  /// The current form as the bytes of the file.
  QByteArray fileBytes();
  /// Write's lines; with a sink the items write into it (the lines before them are moved into
  /// it first, what is left after them stays in SL).
  void writeLines(QStringList &SL, TLineSink *Sink);

  bool FLoadHeader = true;
  bool FLoadMedias = true;
  bool FHeaderOnly = false;
  /// While a file is read: the lines of its "[Files]" section, which ReadStrings reads the items
  /// from (the lines it is given then hold the rest of the file).
  const TEncodedLines *FItemsRead = nullptr;
};

enum TPlayListsSortOrder { psoTimeDate, psoDateTime };

/// The list files of one folder, header-only, sorted by their start.
class TPlayLists : public TBasicPropList<TPlayList> {
  TALVENOR_DATA_LIST(TPlayLists)
public:
  TPlayListsSortOrder SortOrder = psoTimeDate;

  /// The mask of the player lists.
  TPlayLists();

  /// Reads the header only.
  bool ReloadItem(TBasicProp *Data, const QString &FileName) override;
  /// Sorts, then TestPlayList on every list.
  void OnCheckAfterRead() override;
  /// By DefaultCompare. The comparison is not transitive (every day equals each weekday), so a
  /// merge sort of our own that any comparison leaves well-defined.
  void Sort() override;
  /// The folder is never written as a whole (its lists are header-only): every list is saved
  /// to its own file through RewriteHeader and no file is deleted. A list that cannot be saved
  /// does not stop the others: one EFileError at the end names every one.
  void SaveToFolder(const QString &AFolder = QString()) override;
  void SaveToFile(const QString &AFileName = QString()) override;

  int DefaultCompare(const TPlayList *PlayList1, const TPlayList *PlayList2) const;
  void SortByRealStartTime();
  /// Types holding only ptNone means every type.
  void FilterLists(TPlayTypeSet Types, TDayTypeSet ADays, const TPeriod &APeriod, bool UsePeriod);
  void FilterMedias(bool RemoveJingles, bool RemoveAddons);
  /// Reads every list whole again; copies of the items whose file is missing. True when any.
  bool FindDeadMedias(TMediaList &AMedias);
  /// Removes the lists of that file (exact name); the files stay.
  void DeleteByFileName(const QString &AFileName);
  void LoadMedias();
  bool ReplaceFadeID(const TDataID &FromID, const TDataID &ToID);
  void UpdateMediaTimes();

private:
  void mergeSort(const std::function<int(const TPlayList *, const TPlayList *)> &Compare);
};
