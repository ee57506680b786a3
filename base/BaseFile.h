#pragma once

// The record of one audio file of the music base (a row of table File) and the list of them.
//
// A file record maps itself onto table File, reads itself from the joined row of
// TBaseFileStore::FileSelectSQL, converts to and from the media item and its fade, reads
// technical data, tags, the tag fade, the waveform and trim marks from the audio file and writes
// tags and the tag fade back into it. Its sources: BaseFile.cpp (fields, columns, state),
// BaseFileParse.cpp (the joined row), BaseFileMedia.cpp (fade and media item),
// BaseFileAudio.cpp (the audio file), BaseFilePresets.cpp (the presets copied for its reads).
//
// Waveform: a record read from its row holds only the link "DB=<own id>"; the stored text is
// fetched by TBaseFileStore::LoadWaveForm. The list statement does not even say whether the row
// holds one (that alone makes the server read every stored text): such a record holds its link
// with the presence unknown until TBaseFileStore::LearnWaveForms asks. While the record holds its
// own link, saving leaves the stored text as it is (Wave_Form is not in the statement); a link to
// another row is resolved before it is written; a null waveform writes NULL.
//
// Threads: a record is used by one thread at a time (an add's or a sync's worker while adding or
// re-reading, else the main thread). It reaches nothing above itself: whoever reads its audio file
// hands it the fade presets (TBaseFileSources), and whoever reads its row learns whether the row
// holds a waveform (TBaseFileStore).

#include "base/BaseArtist.h"
#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BaseFade.h"
#include "base/BaseFileInfo.h"
#include "base/BasePartition.h"
#include "base/BaseReference.h"

#include <QHash>

#include <cstddef>
#include <memory>
#include <vector>

struct TInfoData;
class TTagData;
class TMedia;
class TMediaList;

/// Copies of the base's fade presets, for reading files off the main thread: the data object's
/// list belongs to the main thread, so a run's starter copies it once (Copy) and every read of the
/// run shares the copies, which nothing changes.
struct TBaseFilePresets {
  /// The default preset's identifier and name; null and empty without presets.
  TInteger DefaultID;
  QString DefaultName;
  std::shared_ptr<const TFade> Default;
  /// Every preset by its identifier (the first of an identifier listed twice).
  QHash<int, std::shared_ptr<const TFade>> ByID;

  /// Copies of List's presets, the default found as TBaseFadeList::GetDefaultFadeID finds it;
  /// none for no list. On the list's thread.
  static TBaseFilePresets Copy(const TBaseFadeList *List);
  /// The preset of that identifier; none for a null one or one not among the presets.
  const TFade *Find(const TInteger &ID) const;
};

/// What reading a record's audio file takes from above the record (TBaseFile::InfoFromFile).
struct TBaseFileSources {
  /// Consulted for the fade the trim marks are found with and for a record without a fade.
  TBaseFilePresets Presets;
};

class TBaseFile : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseFile)
public:
  TBaseAlbum Album;
  TBaseArtist Artist;
  /// The file's fade record; its Owner is this file.
  TBaseFade BaseFade;
  TInteger Bitrate;
  TString CD;
  /// The channel-mode code: TChannelType + 1 (1 stereo .. 5 unknown); not the number of channels.
  TInteger Channels;
  /// Not mapped: File_Comment keeps what other programs wrote there.
  TString Comment;
  TBaseComposer Composer;
  TDTime DBTimeChange;
  TDTime DBTimeCreate;
  /// Milliseconds; the largest 64-bit value means endless (stored as NULL).
  TInt64 DurationMs;
  /// Bytes.
  TInt64 FileSize;
  TDTime FileTimeChange;
  /// The file system's birth time; null where it keeps none.
  TDTime FileTimeCreate;
  TBaseType FileType;
  TBoolean FixedDuration;
  /// Ends with "/" (a folder written by a Windows peer may end with "\").
  TString Folder;
  TBaseInfo Info;
  TInteger IntroMs;
  TBaseMood Mood;
  TInteger OutroMs;
  /// A null DBID: the archive.
  TBasePartition Partition;
  TBaseProducer Producer;
  TBaseRate Rate;
  TInt64 RealDurationMs;
  TInteger SampleRate;
  TString Song;
  TBaseStyle Style;
  TBaseTempo Tempo;
  TBaseTextAuthor TextAuthor;
  TString TextFile;
  TString Title;
  TInteger Track;
  TInteger TrimEndMs;
  TInteger TrimStartMs;
  /// The peaks' text form without compression, or the link "DB=<id>".
  TString WaveForm;
  TInteger Year;

  TBaseFile();
  ~TBaseFile() override;
  TBaseFile(const TBaseFile &) = delete;
  TBaseFile &operator=(const TBaseFile &) = delete;
  /// A whole base is loaded at once: records of this class come from a pool of large blocks
  /// (base/BaseRecordPool.h); a descendant of another size uses the global heap.
  static void *operator new(std::size_t Size);
  static void operator delete(void *Pointer, std::size_t Size);

  /// The file's tags, made on first use; not stored.
  TTagData &TagData();
  /// The technical data last read from the file (media/Class_InfoData.h), made on first use; not
  /// stored.
  TInfoData &InfoData();

  /// ClearData(true, true, true), then type, partition, folder, text file, durations and tempo.
  /// DBID and Name stay.
  void Clear() override;
  void ClearData(bool ClearInfo, bool ClearData, bool ClearFade);
  /// Every field of another TBaseFile (EInvalidCast for another class, after the base part);
  /// the load state is not copied.
  void Assign(const TAbstractData &Value) override;
  /// The base columns and 36 more; Wave_Form only when the record does not hold its own link.
  void FillFields() override;
  bool FillQuery(TDBQuery &Query) override;
  /// Reads the joined row (column positions found for this one row).
  void ParseDataSet(const TDBQuery &AData) override;

  /// Folder + Name (Name alone for an empty folder).
  QString FullFileName() const;
  /// Name after the last "/", Folder up to and including it.
  void SetFullFileName(const QString &AValue);
  TDateTime DurationDT() const;
  /// DurationMs minus the fade's in-start and out-mix (null as 0), saturating.
  qint64 GetMixDurationMs() const;
  /// The caption of the channel type Channels − 1; empty for null or a code outside 1..5.
  QString GetChannelsStr() const;

  /// Waveform and marks into BaseFade.Fade.
  void ToFade();
  /// Waveform and marks back from BaseFade.Fade; a database link without peaks is kept.
  void FromFade();
  void ToMedia(TMedia &AMedia);
  /// ABaseIDOfThisBase: the media item's BaseID names a row of this base (the caller knows the
  /// item came from it); otherwise the BaseID is not taken.
  void FromMedia(TMedia &Media, bool ABaseIDOfThisBase = false);

  /// The descriptive values into TagData, each only where it differs from what the tag holds.
  void FillTag();
  void FillTagFade();
  /// False when the file does not exist.
  bool SaveTag();
  bool SaveTagFade();
  /// True when something was taken; false for a missing file. Reader errors reach the caller.
  /// The waveform and trim marks (bfiWaveForm, bfiTrimFade) take what they need from Sources;
  /// without Sources they are refused (Exception) before the file is opened. With AHoldsAudio,
  /// also whether the file's content is audio (ContentHoldsAudio), told from the same open and,
  /// with bfiInfo, from the length the technical read finds: a file that is there and holds none
  /// sets it false and is read no further (false). A missing file leaves it. A record whose
  /// waveform presence is not known (IsWaveFormKnown) keeps its link: its reader asks first.
  bool InfoFromFile(TBaseFileInfoTypes Infos, const TBaseFileSources &Sources, bool *AHoldsAudio = nullptr);
  bool InfoFromFile(TBaseFileInfoTypes Infos, bool *AHoldsAudio = nullptr);
  /// The columns whose tag values the last InfoFromFile with bfiTag cut to fit (TextColumnChars),
  /// for the add to say so; not stored, not copied by Assign.
  QStringList TagTextsCut;
  /// Writes the record's tags (bfiTag) and fade (bfiTagFade) into the file; true when the file was
  /// written, false when it held them already. Writer errors (a file that is no audio among them)
  /// reach the caller.
  bool InfoToFile(TBaseFileInfoTypes Infos);
  bool InfoClear(TBaseFileInfoTypes Infos);

  /// The state text differs from the one taken when the row was read.
  bool IsStateChanged() const;
  QString GetStateText() const;
  /// WaveForm is a database link ("DB=..." with IsCommon).
  bool IsWaveFormLink() const;
  /// The link names this record's own row.
  bool IsOwnWaveFormLink() const;
  /// The row the database link names; 0 when it is not a number.
  int WaveFormLinkID() const;
  /// The stored text of the link it holds (TBaseFileStore::LoadWaveForm) in place of the link.
  void TakeLoadedWaveForm(const QString &Text);
  /// Whether TakeLoadedWaveForm took the text of the own row into this record (or the one it was
  /// copied from); IsLoadedWaveForm tells whether Text is that text.
  bool HasLoadedWaveForm() const { return FLoadedWaveFormLength >= 0; }
  bool IsLoadedWaveForm(const QString &Text) const;
  /// False while the record holds its own link from a list statement that did not say whether
  /// the row holds a waveform (the text is never read for a list): saving leaves it as stored.
  bool IsWaveFormKnown() const;
  /// The answer of TBaseFileStore::LearnWaveForms for a record whose presence was not known: its
  /// link stays, or it becomes null (also in its fade). A record unchanged before stays unchanged.
  void TakeWaveFormPresence(bool Stored);

  /// The leading whole number of a tag text ("2001-05-03" 2001, "3/12" 3); 0 without one.
  static int LeadingNumber(const QString &AText);

private:
  friend class TBaseFileList;
  struct RowLayout;
  void parseRow(const TDBQuery &AData, const RowLayout &Layout);
  /// After rows without the referenced tables' columns: the references from their tables (AData
  /// the rows' query, for its connection and column names), then the fade and the load state.
  static void fillReferences(const TDBQuery &AData, const std::vector<TBaseFile *> &Files);
  void afterFileWritten();
  void appendStateText(QString &Text) const;
  /// Takes the state of the record as read from its row.
  void noteLoadState();

  /// The hash and length of the state text when the row was read (length -1: never read).
  size_t FLoadStateHash = 0;
  qsizetype FLoadStateLength = -1;
  /// Set by LoadWaveForm: the hash and length of the text loaded from the own row, so that
  /// holding it counts as holding the link.
  size_t FLoadedWaveFormHash = 0;
  qsizetype FLoadedWaveFormLength = -1;
  /// Set by a row without a waveform marker; see IsWaveFormKnown.
  bool FWaveFormUnknown = false;
  std::unique_ptr<TTagData> FTagData;
  std::unique_ptr<TInfoData> FInfoData;
};

/// A read of file rows ended because its list's StopAsked said so: nothing failed.
class EReadStopped : public Exception {
public:
  EReadStopped() : Exception(QStringLiteral("The read of the file list was stopped")) {}
};

/// The file records of a partition, a search or a selection. Owning or not as chosen at creation
/// (TBaseFileRefList for records owned elsewhere).
class TBaseFileList : public TBaseDataList<TBaseFile> {
  TALVENOR_DATA_LIST(TBaseFileList)
public:
  TBaseFileList() = default;

  /// Reads every row from the current one (column positions found once), then sorts by name
  /// unless SortByName is cleared.
  void ParseDataSet(TDBQuery &AData) override;
  /// Runs the query's statement with its rows read as they arrive and appends them. A failure on
  /// the way takes back what it appended and raises; the query is closed either way.
  void ReadStreamed(TDBQuery &AQuery);
  /// One new record per media item, in order, appended unsorted. A file named twice is one
  /// record. ABaseIDOfThisBase as for TBaseFile::FromMedia.
  void FromMediaList(TMediaList &Medias, bool ABaseIDOfThisBase = false);

  /// ParseDataSet sorts by name. An owner that puts the rows in an order of its own right after
  /// a parse clears it, so that the rows are sorted once.
  bool SortByName = true;
  /// Asked by ParseDataSet before each chunk of rows (none: never asked); true stops the read with
  /// EReadStopped, and ReadStreamed takes back what it appended.
  std::function<bool()> StopAsked;

protected:
  explicit TBaseFileList(RefTag Tag) : TBaseDataList<TBaseFile>(Tag) {}
};

using TBaseFileRefList = TBaseDataRefList<TBaseFile, TBaseFileList>;
