#pragma once

// Files in the music base: the statements that read file rows, file lists by partition, one file
// filled from its row, the waveform text; saving a file (whole, or field by field what this user
// changed), a group of files, moving and deleting files.
//
// Identifier lists go into statements as integers only; the archive (a partition without
// identifier) as "IS NULL". Names and folders are found by the server and then compared exactly
// by the program (the collation takes "a.mp3" and "A.mp3 " for one name).

#include "base/BaseFile.h"
#include "base/BaseSession.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class TBaseFileGroup;

/// A field of a file that this user changed and another workstation changed otherwise since the
/// file was read. The values as texts for the question (a reference by its name, NULL empty).
struct TFileSaveConflict {
  QString FileName;      ///< the file's full path
  QString Column;        ///< the column of table File
  QString Stored;        ///< what the row holds now
  QString Mine;          ///< what this user set
  QVariant StoredValue;  ///< the stored value the answer was given for
};
/// Asked on the calling thread, holding no lock and no transaction, for each such field: true
/// keeps this user's value, false takes the stored one.
using TFileSaveAsk = std::function<bool(const TFileSaveConflict &)>;
/// The answers given during one save by column: the stored value asked about, and keep mine.
using TFileSaveAnswers = QHash<QString, std::pair<QVariant, bool>>;

/// A save refused because a reference chosen in the window (a file's style or fade preset, an
/// artist's country or sex, ...) was deleted on another workstation and no row has its name now
/// (ConfirmChosenReference); the message, in the user's language, names it. Nothing was written:
/// the window's edits can be saved again once another is chosen.
TALVENOR_DECLARE_EXCEPTION(EBaseReferenceGone, Exception);

/// What an add shares across the saves of its files (TBaseAdding hands it to the TBaseFileStore its
/// worker saves with). Not owned.
struct TAddReferences {
  /// The identifiers UpdateFileIDs resolved while a batch runs, by table and exact name, so a
  /// name repeated across the batch's files is looked up once. Cleared whenever the batch or one
  /// of its files is rolled back.
  QHash<std::pair<int, QString>, int> *IDs = nullptr;
  /// The tables UpdateFileIDs inserted into, told to the data object's lists once the add has
  /// committed (a worker's wait for the main thread while the main thread waits for the add
  /// would deadlock).
  QSet<int> *Inserted = nullptr;
};

/// The file operations on a session. Light: made on the spot over the session
/// (`TBaseFileStore(Session).SaveBaseFile(File)`); an add's worker makes one with its TAddReferences.
class TBaseFileStore {
public:
  explicit TBaseFileStore(TBaseSession &Session, const TAddReferences &Add = {}) : FSession(Session), FAdd(Add) {}

  // Reading

  /// The joined statement of file rows: every column of File but Wave_Form and of its fade,
  /// partition, artist (with country and sex), album, style, type, mood, rate, info, tempo, text
  /// author, producer and composer rows; " WHERE " and the condition follow when WHERE is not
  /// empty. Wave_Form is left out altogether: named in any form, it makes the server read (and
  /// inflate) the stored text of every row it examines. Records read from it learn whether
  /// they hold a waveform by LearnWaveForms.
  static QString FileSelectSQL(const QString &WHERE);
  /// File's own columns of FileSelectSQL only (the references' identifiers among them), from
  /// File alone or, with JoinReferences, through the same joins (for a condition on the
  /// referenced tables). A list read from it fills its references from their tables (at most
  /// a statement per table): the records equal those of FileSelectSQL.
  static QString FileRowsSQL(const QString &WHERE, bool JoinReferences);
  /// Appends the files of a FileRowsSQL statement, its rows and their references read in one
  /// consistent snapshot (the caller's transaction when one runs).
  void ReadFileRows(TBaseFileList &BaseFiles, const QString &SQL);
  /// The stored waveform text of a file; empty when the row or the value is missing.
  QString LoadWaveForm(int FileID);
  /// The record's database link replaced by the stored text, its presence learned first.
  void LoadWaveForm(TBaseFile &File);
  /// One statement (per 1,000 records) for the records whose waveform presence is not known:
  /// each keeps its link or becomes null. Records known already are left alone.
  void LearnWaveForms(const QList<TBaseFile *> &Files);
  /// Clears the list and fills it with the files of the partitions (the archive for a partition
  /// without identifier). Nothing is sent when no partition is given.
  void LoadFileList(TBaseFileList &BaseFileList, const TBasePartitions &Partitions);
  /// Appends one record per file of the partition holding only its identifier; with Recurse also
  /// those of every descendant (the partition's Children). The archive finds nothing.
  void FindFiles(const TBasePartition &ParentPartition, bool Recurse, TBaseFileList &BaseFiles);
  /// The lowest identifier of a row of exactly that name (and folder, when FilePath is not empty;
  /// archived rows only with FromArchive) and its partition (0 for the archive); both -1 without.
  void FindFileID(const QString &FileName, const QString &FilePath, bool FromArchive, int &FileID, int &PartitionID);
  /// Replaces every field of the record by the stored row; nothing without a row (false).
  bool FillFile(int FileId, TBaseFile &BaseFile);
  /// FillFile from the row as last committed, kept from other writers until the transaction ends.
  bool FillFileLocked(int FileId, TBaseFile &BaseFile);
  /// FillFileLocked for a row the transaction is about to change: its row is locked for the update
  /// first (no other reader's share lock stands between it and its write), the reference rows it
  /// names only shared, as any reader of the file shares them.
  bool FillFileForUpdate(int FileId, TBaseFile &BaseFile);
  /// Locks the rows of Files, and of the files of Partitions as a plain read finds them now, for
  /// an update inside the running write: all in one statement, in the order of their ids. Every
  /// write that changes several file rows takes them so before its first change: two such writes
  /// then wait for each other, instead of each holding a row the other needs (a deadlock, and a
  /// write run again or refused as busy).
  void LockFileRows(const QList<int> &Files, const QList<int> &Partitions = {});
  /// For a write that holds the rows of Partitions locked already: their files' rows locked as
  /// LockFileRows locks them, then those that joined since its plain read, through the partitions'
  /// key. Returns the files of Partitions as stored now, in the order of their ids, for the
  /// caller to write by identifier. A write by partition could walk the whole table, locking every
  /// row, and meets another workstation's insert in flight: its row is written before the
  /// partition's row is checked (and shared), its entry in the partitions' key after.
  QList<int> LockFilesOfPartitions(const QList<int> &Partitions);
  /// Moves the rows of Files, locked already, to the archive (no partition). Writes of several
  /// file rows by identifier go through the primary key: a table walk, which the server may
  /// choose when the ids are most of the table, would lock every row it passes, another
  /// workstation's new file in flight too.
  void ArchiveFileRows(const QList<int> &Files);

  // Saving

  /// Saves the file with its personal fade and references in one transaction (inside the
  /// caller's when one runs); a personal fade given up is deleted after the file.
  void SaveBaseFile(TBaseFile &BaseFile);
  /// Saves what this user changed in a stored file: the columns where BaseFile differs from
  /// Original (the record as it was read, maybe hours ago), nothing else, under a lock on the row.
  /// A column another workstation changed meanwhile to another value than this user's goes to Ask
  /// (none: this user's value is kept), and the save starts again once all are answered; a
  /// column only the other side changed keeps its value. Afterwards BaseFile holds the row as
  /// stored. A record without a row is saved by SaveBaseFile; a row deleted meanwhile raises.
  /// Runs its own transactions: not inside a caller's.
  void SaveBaseFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAsk &Ask);
  /// One update of the group's marked columns for all its files, in one transaction; when the
  /// group's fade changes, the files' personal fades are deleted after it. A failure changes
  /// nothing.
  void SaveBaseGroup(TBaseFileGroup &BaseGroup);
  /// Resolves every reference of the file by name (sex and country before the artist); with
  /// Only, just those of its references.
  void UpdateFileIDs(TBaseFile &BaseFile, const std::vector<const TBaseData *> *Only = nullptr);
  /// Looks the references' names up as UpdateFileIDs finds them, with a statement per 250 names
  /// and no lock: the rows found go into Known (by table and exact name); the answer is the
  /// references of the names no row has (the first reference of each name).
  std::vector<const TBaseData *> LookUpNames(const std::vector<const TBaseData *> &References,
                                             QHash<std::pair<int, QString>, int> &Known);
  /// UpdateFileIDs of each file in turn, the names not resolved yet looked up together: the
  /// same rows are found and made as a file at a time, with a statement per batch of names
  /// instead of one per name.
  void UpdateFileIDs(const std::vector<TBaseFile *> &Files);

  // Moving and deleting

  /// Moves the file to the partition (the archive for one without identifier).
  void ChangeFilePartition(TBaseFile &BaseFile, const TBasePartition &Partition);
  /// One statement for the files with an identifier; false, and nothing sent, for none.
  bool ChangeFilePartition(TBaseFileList &Files, const TBasePartition &Partition);
  /// Archive: archives the file (false). Delete: deletes its row and then its personal fade in one
  /// write (true); when the server refuses it, nothing of it stays done, the error is logged and
  /// the file is archived instead (false). A write the server gave up to break a deadlock is no
  /// refusal: it runs once more (RunBaseWrite), and given up again it is raised as busy, the row
  /// left as it was.
  bool DeleteFile(TBaseFile &BaseFile, TFileRemoval Removal);
  /// What RemoveFileRows did with the rows.
  struct TRowsRemoved {
    /// Archived or deleted as asked; ArchivedInstead among them: their delete refused by the
    /// server (not as a deadlock's victim), kept in the archive, the error logged.
    QList<int> Removed, ArchivedInstead;
    /// With shown paths: rows no longer stored, and rows whose stored path is no longer the one
    /// shown (an add found the file elsewhere meanwhile), both left alone.
    QList<int> Gone, Changed;
  };
  /// DeleteFile for many rows in one write, one statement removing them all: Archive archives
  /// them; Delete deletes them and then the personal fades they name now or named as listed
  /// (ListedFades). With ShownPaths (the delete of rows whose files are missing, their disk
  /// looked at before, with no row locked) only the rows whose stored path, locked to the end, is
  /// still the one shown. A write the server gave up is raised as RunBaseWrite raises it, nothing
  /// of the batch done.
  TRowsRemoved RemoveFileRows(const QList<int> &Files, const QList<int> &ListedFades, TFileRemoval Removal,
                              const QHash<int, QString> *ShownPaths = nullptr);
  /// Deletes the rows of the files in the partitions and the personal fades they name, inside the
  /// running write (a write of its own otherwise).
  void DeleteFilesOfPartitions(const QList<int> &Partitions);
  /// What DeleteMissingFile did with a row.
  enum class TMissingDelete { Deleted, Archived, FileThere, PathChanged, RowGone };
  /// The delete of a row whose file is missing. ShownPath is looked at first, with no row locked
  /// (a lock is never held across a look at the disk): a file that is not gone (isGone) keeps its
  /// row. Then the row as stored now, locked to the end: a row whose stored path is no longer
  /// ShownPath (an add found the file elsewhere meanwhile) stays. Else DeleteFile.
  TMissingDelete DeleteMissingFile(int FileId, const QString &ShownPath, TFileRemoval Removal);

private:
  TBaseSession &FSession;
  /// The add's shared lookups; UpdateFileIDs of a list points IDs at a table of its own for
  /// the call when the add gives none.
  TAddReferences FAdd;

  /// FillFile with Locking put after the statement.
  bool fillFile(int FileId, TBaseFile &BaseFile, const QString &Locking);
  /// UpdateFileIDs of one file; Absent: names no row had when looked up, each with the first
  /// name of the batch that the name column takes for the same (that one makes the row).
  void updateFileIDs(TBaseFile &BaseFile, const QHash<std::pair<int, QString>, QString> *Absent,
                     const std::vector<const TBaseData *> *Only = nullptr);
  /// Which of the names in Absent the name column takes for one, for UpdateFileIDs.
  void groupAbsentNames(int Table, const QString &IdColumn, const QStringList &Names,
                        QHash<std::pair<int, QString>, QString> &Absent);
  /// The personal fade of the file stored before the file names it; the fade row the file gives
  /// up (null for none), deleted by dropGivenUpFade after the file no longer names it.
  TInteger saveFileFade(TBaseFile &BaseFile);
  void dropGivenUpFade(const TInteger &FadeID);
  /// One try of SaveBaseGroup.
  void saveBaseGroupOnce(TBaseFileGroup &BaseGroup);
  /// Deletes those of the fade rows that are personal and that no file names (any other stays),
  /// inside the running write: a file's personal fade goes once the file stops naming it.
  void dropUnnamedPersonalFades(const QList<int> &FadeIDs);
  /// The personal fades the files' rows name now, read with a lock on the rows until the commit.
  /// FilesHeld: the write holds the files' rows already (after their partitions' rows).
  QList<int> lockNamedPersonalFades(const QList<int> &FileIDs, bool FilesHeld = false);
  /// LockFileRows without noting the rank.
  void lockFileRows(const QList<int> &Files, const QList<int> &Partitions);
  /// Those of the fade rows that are personal, held shared until the commit.
  QList<int> personalFades(const QList<int> &FadeIDs);
  /// The references of the file in Columns that the save writes as chosen (an identifier from the
  /// window's lists; the partition and the file's own personal fade aside), each kept from being
  /// deleted until the commit. One deleted meanwhile is found again by its name; without a row
  /// of that name the save is refused by EBaseReferenceGone.
  /// Resolved: the references the save looked up by name, each found with a shared lock or
  /// made by the save itself: nothing more to confirm.
  void confirmReferences(TBaseFile &BaseFile, const QSet<QString> &Columns,
                         const std::vector<const TBaseData *> &Resolved = {});
  /// One try of SaveBaseFileChanges in its own transaction: true when saved; false with the
  /// fields still to be answered in Conflicts, everything rolled back and BaseFile as it was.
  bool trySaveFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAnswers &Answers,
                          QList<TFileSaveConflict> &Conflicts);
  /// The question about a column, the stored value and this user's as texts (a reference's name
  /// read from its table).
  TFileSaveConflict conflictOf(const TBaseFile &BaseFile, const QString &Column, const QVariant &Stored,
                               const QVariant &Mine);
  /// The name of the reference's row of that identifier; the identifier's text without the row.
  QString referenceName(const TBaseData &Reference, const QVariant &ID);
};
