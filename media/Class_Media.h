#pragma once

// Media items and media lists: one audio file (or URL) with its duration, title, descriptive data,
// fade, tags, technical data and the times and list membership a playout list gives it; the list
// of such items with its text form (section "[Files]"), m3u/pls/list-file import and export,
// sorts and sums; the column set of the views that show them (texts, comparisons).
//
// Items and lists are used by one thread at a time. Nothing here opens an audio file while a
// text or a list file is read: durations, tags and technical data are read on request only.

#include "audio/Audio_PlayStatus.h"
#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "foundation/Values.h"
#include "media/Class_InfoData.h"
#include "media/Class_TagData.h"
#include "media/Fade.h"
#include "media/MediaEnvironment.h"
#include "media/MediaReadMode.h"
#include "playlist/Class_PlayListHeader.h"
#include "playlist/Class_PlayType.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class TLineSink;

enum TMediaMark : std::uint8_t { fmNone, fmCycle, fmCycleStart, fmCycleStop, fmStopPause, fmStopBreak, fmLock };
enum TMediaOrigin : std::uint8_t { foNone, foCard, foJingle, foAddOn };
enum TMediaImportMode : std::uint8_t { mimAsk, mimDoNotExpand, mimExpand };
enum TMediaColumnsType : std::uint8_t { mctView, mctPlay, mctEmbedded, mctHistory, mctHistoryError, mctHistoryStat };

/// "", "Cycle", "CycleStart", "CycleStop", "Stop", "Break", "Lock"; raises outside the members.
QString MediaMarkToString(TMediaMark AValue);
/// Case-insensitive, in member order; fmNone for any other text.
TMediaMark MediaMarkFromString(const QString &AText);
/// "", "Card", "Jingle", "AddOn"; raises outside the members.
QString MediaOriginToString(TMediaOrigin AValue);
TMediaOrigin MediaOriginFromString(const QString &AText);

/// State flags of an item.
struct TMediaFlag {
  bool IsAutoJingle = false;
  /// The file was not found.
  bool IsDead = false;
  bool IsFocused = false;
  bool IsMarkToRemove = false;
  bool IsPlayed = false;
  bool IsReserve = false;
  bool IsSelected = false;
  bool IsLocked = false;
  bool IsNewHour = false;

  void Clear() { *this = TMediaFlag(); }
  /// "Selected", "Focused", "AutoJingle", "Reserve", each only when set.
  void Write(QStringList &SL) const;
  void Write(TLineSink &Sink) const;
  bool Read(const QString &Param, const QString &Value);
};

/// Descriptive data of an item.
struct TMediaInfo {
  QString Album, Artist, Composer, Copyright, Genre, Info, Link, Partition, Producer, Song, TextAuthor, Year;

  void Clear() { *this = TMediaInfo(); }
  void Assign(const TMediaInfo &AValue) { *this = AValue; }
  /// Each key only when not empty; Genre's key is "Style".
  void Write(QStringList &SL) const;
  void Write(TLineSink &Sink) const;
  bool Read(const QString &Param, const QString &Value);
  static void ReportFields(QStringList &Fields, const QString &Prefix);
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const;
  /// "Artist - Song", or whichever is set.
  QString GetArtistTitle() const;
  /// Only when the tags hold a tag; with EmptyOnly a field that is set keeps its value.
  void FillFromTag(const TTagData &ATagData, bool EmptyOnly);
  void WriteToTag(TTagData &ATagData) const;
};

/// Identifiers of the advertising card of a spot.
struct TCardInfo {
  TDataID AdvertiserID, AnnouncerID, CustomerID, GridTempletID, GroupID, ManagerID, PositionID, SectionID, TariffID;

  void Clear() { *this = TCardInfo(); }
  void Assign(const TCardInfo &AValue) { *this = AValue; }
  void Write(QStringList &SL) const;
  void Write(TLineSink &Sink) const;
  bool Read(const QString &Param, const QString &Value);
  static void ReportFields(QStringList &Fields, const QString &Prefix);
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const;
};

/// Texts few items have, kept apart from the item and made when one is set.
struct TMediaRareTexts {
  QString CDLabel;
  QString Error;
  QString PreloadFileName;
  QString PreloadId;
  /// Accompanying text file, full path.
  QString TextFileName;
};

/// The parts of an item that are made on first use.
enum TMediaPart : std::uint8_t { mpFade, mpInfo, mpCardInfo, mpInfoData, mpTagData, mpRareTexts };

/// One audio item of the media model. Owns its fade and tags.
///
/// Most items of a list (a player's, a folder's) have no card, no technical data and often no
/// tags or fade of their own: those parts are made on first use, so that such an item costs
/// little more than its texts. Reading an absent part gives a shared empty one and makes
/// nothing; the Edit accessor makes it. A key read from a list text makes only the part it
/// belongs to, and only when it sets something (a "FadeID=Default" line makes no fade).
class TMedia : public TBasicProp {
  TALVENOR_DATA_OBJECT(TMedia)
public:
  int BaseID = 0;
  /// How many times the item counts (statistics).
  int SpotsCount = 1;
  TDateTime FileStartTime = 0;
  /// Used instead of FileStartTime when above 0.
  TDateTime FileInternalStartTime = 0;
  TDateTime FileStopTime = 0;
  QString ListFileName;
  QString ListID;
  TDateTime ListStartTime = 0;
  QString ListTitle;
  TDateTime LogStartTime = 0;
  TDateTime LogStopTime = 0;
  /// An outside object; not owned.
  void *Spot = nullptr;
  int MarkIndex = -1;
  /// Temporary position while a list sorts; 0 otherwise.
  int SortIndex = 0;
  /// The duration is fixed and not read from the file (key "UseTime").
  bool FixedDuration = false;
  TMediaMark Mark = fmNone;
  TMediaOrigin Origin = foNone;
  TPlayType PlayType = TPlayType::ptFile;
  TMediaFlag Flag;

  TMedia();
  ~TMedia() override;

  /// The fade; a cleared one ("Default") while the item has none of its own.
  const TFade &Fade() const;
  TFade &EditFade();
  /// The descriptive texts; all empty while none was set.
  const TMediaInfo &Info() const;
  TMediaInfo &EditInfo();
  /// The advertising card's identifiers; all empty while none was set.
  const TCardInfo &CardInfo() const;
  TCardInfo &EditCardInfo();
  /// The technical data; a cleared record while none was set or loaded. Made, it starts with
  /// the item's file name and the type its extension gives.
  const TInfoData &InfoData() const;
  TInfoData &EditInfoData();
  /// The tags; none while none was set or loaded. Made after a "Path" line was read, it holds
  /// the (empty) blocks that file can have.
  const TTagData &TagData() const;
  TTagData &EditTagData();
  /// Whether the part is made.
  bool HasPart(TMediaPart APart) const;

  const QString &CDLabel() const { return rareTexts().CDLabel; }
  void SetCDLabel(const QString &AValue) { setRareText(&TMediaRareTexts::CDLabel, AValue); }
  /// The item's own error text (see GetErrorText).
  const QString &Error() const { return rareTexts().Error; }
  void SetError(const QString &AValue) { setRareText(&TMediaRareTexts::Error, AValue); }
  const QString &PreloadFileName() const { return rareTexts().PreloadFileName; }
  void SetPreloadFileName(const QString &AValue) { setRareText(&TMediaRareTexts::PreloadFileName, AValue); }
  const QString &PreloadId() const { return rareTexts().PreloadId; }
  void SetPreloadId(const QString &AValue) { setRareText(&TMediaRareTexts::PreloadId, AValue); }
  /// Accompanying text file, full path.
  const QString &TextFileName() const { return rareTexts().TextFileName; }
  void SetTextFileName(const QString &AValue) { setRareText(&TMediaRareTexts::TextFileName, AValue); }

  void Clear() override;
  bool Read(const QString &AParam, const QString &AValue) override;
  /// Version 0.
  void Write(QStringList &SL, bool AddSection) override;
  /// The fade's keys take the form of Version; everything else is the same.
  void WriteVersion(QStringList &SL, bool AddSection, int Version);
  /// Version 0 (a section through Write).
  void WriteTo(TLineSink &Sink, bool AddSection) override;
  /// The source must be a TMedia (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;
  static void ReportFields(QStringList &Fields, const QString &Prefix);

  /// The header of the item's list as the list last set it; a cleared header until then.
  const TPlayListHeader &ListHeader() const;
  /// Every item of a list shares one copy of its header: a list sets it on thousands of items.
  void SetListHeader(std::shared_ptr<const TPlayListHeader> AHeader) { FListHeader = std::move(AHeader); }

  TDateTime Duration() const { return FDuration; }
  /// Also clears the mix cache.
  void SetDuration(TDateTime AValue);
  TDurationMs DurationMs() const;
  /// Leaves the mix cache alone.
  void SetDurationMs(TDurationMs AValue);
  const QString &FileName() const { return FFileName; }
  /// Also gives the name to InfoData; drops the derived title.
  void SetFileName(const QString &AValue);
  /// The set title, else the one derived from Info or the file name (made once, cached).
  QString Title() const;
  void SetTitle(const QString &AValue) { FTitle = AValue; }
  /// Write paths whole instead of relative to the data file's folder.
  bool WriteFullPath() const { return FWriteFullPath; }
  void SetWriteFullPath(bool AValue) { FWriteFullPath = AValue; }

  /// The fade takes the given fade's values; the mix duration is computed again.
  void AssignFade(const TFade &AFade);
  TDateTime CalcFileStartTime() const;
  TDateTime CalcFileStopTime() const;
  TDateTime GetStartTime() const;
  TDateTime GetStopTime() const;
  void ClearError();
  void SetFileNotExists() { Flag.IsDead = true; }
  bool HasError() const { return Flag.IsDead || !Error().isEmpty(); }
  /// The translated "file not found" for a dead item, else Error.
  QString GetErrorText() const;
  void ClearMixDuration() { FMixDuration = 0; }
  void ClearTrimMarks();
  void ZeroDuration();
  void SetLogDuration(TDateTime ADuration) { FLogDuration = ADuration; }
  TDateTime GetDurationTotal() const { return SpotsCount * FDuration; }
  TDateTime GetMixDuration();
  TDurationMs GetMixDurationMs();
  TDateTime GetMixDurationTotal() { return SpotsCount * GetMixDuration(); }
  TDateTime GetLogDuration();
  TDateTime GetLogDurationTotal() { return SpotsCount * GetLogDuration(); }
  /// Mix duration minus duration; 0 below one millisecond.
  TDateTime GetDurationDelta();
  QString GetArtist() const;
  QString GetSong() const;
  /// Splits at the first " - " when there is one, else at the first "-"; without "-" the whole
  /// title is the song.
  static void SplitArtistSong(const QString &ATitle, QString &AArtist, QString &ASong);
  void UpdateTitle(bool EmptyOnly);
  void UpdateDuration(bool ForceReload);
  /// The audio duration of a file as a day fraction; list files give the sum of their items.
  static TDateTime DurationFromFile(const QString &AFileName);
  void DetectTrimStartEnd(bool ForceReload);
  void LoadWaveForm(bool ForceReload);
  void LoadMediaInfo(const TMediaReadMode &Mode, bool UseBaseLookup, bool ZeroNonExisting, bool ForceUpdateTitle);
  /// The file (or URL) exists, else the text file does. A relative name exists nowhere.
  bool MediaExists() const;
  bool TextFileExists() const;
  bool PlayListExists() const;
  bool IsPreloaded() const { return PreloadFileName() == FFileName; }
  /// The file name shortened to 64 characters.
  QString ProcessName() const;
  void SetFadeID(const TDataID &AFadeID);
  void ValidateFade();
  bool ReplaceFadeID(const TDataID &FromID, const TDataID &ToID);

  /// A shared empty item; never change it.
  static const TMedia &Empty();

protected:
  const TIniSetup *IniSetup() const override;

private:
  /// The folder of the item's data file ("" when none is known).
  QString dataFolder() const { return DataFile->Folder; }
  /// The item's key lines (no section).
  void writeLines(TLineSink &Sink, int Version);
  bool baseLookup(const TMediaReadMode &Mode);
  void takeTagFade();
  /// Keys of the parts made on first use: each part is made only when it takes the key.
  bool readPartKey(const QString &AParam, const QString &AValue);
  bool readFadeKey(const QString &AParam, const QString &AValue);
  /// Keeps the fade made for a key or a check unless it is a cleared one.
  void keepUnlessCleared(std::unique_ptr<TFade> AFade);
  bool readTagKey(const QString &AParam, const QString &AValue);
  bool readInfoDataKey(const QString &AParam, const QString &AValue);
  /// The technical data a part made now would start with.
  TInfoData namedInfoData() const;
  /// The tags a part made now would start with.
  std::unique_ptr<TTagData> newTagData() const;
  const TMediaRareTexts &rareTexts() const;
  /// An empty text makes nothing.
  void setRareText(QString TMediaRareTexts::*AText, const QString &AValue);
  bool reportPart(TMediaPart APart, const QString &AName, QVariant &Value);

  std::unique_ptr<TFade> FFade;
  std::unique_ptr<TMediaInfo> FInfo;
  std::unique_ptr<TCardInfo> FCardInfo;
  std::unique_ptr<TInfoData> FInfoData;
  std::unique_ptr<TTagData> FTagData;
  std::unique_ptr<TMediaRareTexts> FRareTexts;
  /// What the technical data holds until it is made, taken by it when made: the type the
  /// extensions of the names given so far say (another extension keeps the last known type) or
  /// a type line gave, and whether that line said MP3 or Ogg. Every item of a list written here
  /// has a type line.
  TInfoType FNamedInfoType = infoUnknown;
  bool FNamedMP3 = false;
  bool FNamedOgg = false;
  /// A non-empty "Path" was read: tags made later are the blocks that file can have.
  bool FTagsForPath = false;
  bool FWriteFullPath = false;
  TDateTime FDuration = 0;
  mutable QString FEmptyTitle;
  QString FFileName;
  std::shared_ptr<const TPlayListHeader> FListHeader;
  TDateTime FLogDuration = 0;
  TDateTime FMixDuration = 0;
  QString FTitle;
};

/// The owning list of media items (a selection of items other lists own is a TMediaRefList).
class TMediaList : public TBasicPropList<TMedia> {
public:
  /// The template of the import in progress (not owned).
  TMedia *DefMedia = nullptr;
  /// The list's own template for imports.
  TMedia DefaultMedia;

  TMediaList();
  ~TMediaList() override;
  QString ClassName() const override { return QStringLiteral("TMediaList"); }

  /// The generic check, then play types, fades and titles (empty ones only).
  void OnCheckAfterRead() override;
  /// Does nothing: a media list is never a folder of item files.
  bool LoadFromFolder(const QString &AFolder, bool Recurse, bool Append = false) override;
  /// The list text with every path whole (clipboard, drag and drop).
  QString ToString() override;

  /// Adds the audio files of a folder in the order found; the list is not cleared.
  void LoadFromFolder(const QString &Folder, bool Recurse, bool LoadDuration, const TDataID &FadeID);
  /// One file (or, without a name, the template's file) as an item, list files expanded by the mode.
  /// True when the list is not empty afterwards.
  bool ImportFile(const TMedia *Media, const QString &AFileName, TMediaImportMode ImportMode);
  void ImportFiles(const QStringList &Files, TMediaImportMode ImportMode);
  void ImportFolder(QObject *AOwner, const QString &Folder, bool Recurse, TMediaImportMode ImportMode);
  /// m3u and pls lists.
  void ImportWinampList(const QString &AFileName);
  /// Items naming folders are replaced by the folders' files (added at the end).
  void ExpandFolders(QObject *AOwner);
  /// Imports every item again; items that cannot be imported again stay as they were.
  void ReImport(TMediaImportMode ImportMode);
  /// .pro (through the registered kind) and m3u; false when nothing was written.
  bool ExportPlayList(const QString &AListFileName);
  /// Names of items the last m3u export left out (a line break in the path).
  QStringList ExportSkipped;
  /// Entries of m3u and pls lists read into this list that were left out because they name no
  /// file (an empty name, a NUL, a "file:" URI whose decoded path holds a control character).
  /// Counted over every list read; a caller that reports them sets it to 0 first.
  int ImportSkipped = 0;

  void LoadMediaInfo(const TMediaReadMode &ReadMode, bool UseBaseLookup);
  void UpdateDuration(bool ForceReload);
  void UpdateTitle(bool EmptyOnly);
  void DetectTrimStartEnd(bool EmptyOnly);
  void ValidateFade();
  void ValidatePlayType();
  void SetDefaultFade(const TDataID &FadeID);
  void SetPlayType(TPlayType APlayType);
  void SetReserve(bool IsReserve);
  void SetSpotCount(int ASpotsCount);
  bool ReplaceFadeID(const TDataID &FromID, const TDataID &ToID);
  void RemoveNotExistingFiles();
  void CropByLogTime(TDateTime FromTime, TDateTime ToTime);
  void CalcStartStopTime(TDateTime FirstStartTime);
  TDateTime GetDuration() const;
  TDateTime GetMixDuration() const;
  TDateTime GetAverageDuration() const;
  TDateTime GetAverageMixDuration() const;
  /// Items by their exact file name (the first item wins); not kept in step with changes.
  void UpdateFileNameHash();
  TMedia *MediaByFileName(const QString &AFileName) const;

  static int DefaultCompare(TMedia *Left, TMedia *Right);
  void SortAlpha(bool Reverse);
  void SortDuration(bool Reverse);
  void SortLogTime(bool Reverse);
  void SortByTag(int ColumnTag, bool ReverseSort);
  /// Names separated by ";"; a name beginning with "-" sorts descending. GroupSpots merges
  /// neighbours equal on every name.
  void SortByReportValue(const QString &SortBy, bool GroupSpots);
  void SortRandom();

  /// How deep DurationFromFile follows lists inside lists.
  static constexpr int MaxListDepth = 8;

private:
  void addSingle(const QString &AFileName);
  void importM3U(const QStringList &Lines, const QString &Folder);
  void importPLS(const QStringList &Lines, const QString &Folder);
  bool exportM3U(const QString &AListFileName);

  QHash<QString, TMedia *> FFileNameHash;
};

/// Media items that other lists own.
using TMediaRefList = TBasicPropRefList<TMedia>;

/// One column of the media views. Tags are stored with the users' column choices: never renumber.
struct TMediaColumnDef {
  int Tag;
  /// Language key of the caption.
  const char *CaptionKey;
  /// Pixels at 96 dpi.
  int Width;
  Qt::Alignment Align;
  /// Shown by default; mctHistoryError also shows the error column.
  bool Shown;
  /// The view kinds that get the column (bits of TMediaColumnsType).
  unsigned Kinds;
};

/// The column set of every view that shows media items: cell texts and comparisons (the view's
/// columns and cell colours are in media/gui/). Stateless.
class TMediaColumns {
public:
  /// Every column, in the order a view creates them.
  static const std::vector<TMediaColumnDef> &Columns();
  /// The columns a view of this kind gets, in order.
  static std::vector<TMediaColumnDef> ColumnsOf(TMediaColumnsType AType);
  static QString GetCaption(int ATag, int ARow, TMedia &AMedia, const TMedia *CurrentMedia, TPlayStatus PlayStatus,
                            bool ShowPlayPos);
  static int Compare(int ATag, TMedia &Left, TMedia &Right);
  static bool IsSortable(int ATag);

  /// What Compare looks at in one item for one column: a sort makes it once per item.
  struct TSortKey {
    /// The column's value as a number: its own for number columns, else the cell text read
    /// as one where it reads so.
    bool IsNumber = false;
    double Number = 0;
    QString Text;
    QString Title;
    /// The name part of the item's path.
    QString FileName;
  };
  static TSortKey SortKey(int ATag, TMedia &AMedia);
  /// Compare of the two items whose keys these are.
  static int CompareKeys(const TSortKey &ALeft, const TSortKey &ARight);
};
