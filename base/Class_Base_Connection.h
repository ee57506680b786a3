#pragma once

// The connection to the music base: users and their rights, and `TBaseConnection`, which holds
// every statement the program sends to the base (records, users and login, a new base).
//
// Threads: the data object's connection is called from the main thread and from one worker at a
// time (adding, synchronising). Each operation holds the connection's Lock() from its statement
// to its last row read, an INSERT up to its Last_Insert_Id, so two threads never read each
// other's rows or identifiers. The records and lists handed in belong to the calling thread.

#include "base/Class_Base_File.h"
#include "base/Class_Base_FileInfo.h"
#include "base/Class_Base_Types.h"
#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IProcessDisplay;
class TBaseFileGroup;
class TBaseWrite;

class TBaseFileList;
class TBaseSearchParamList;

// ---------------------------------------------------------------------------------------------
// Users

/// The rights of a user, in the order of their columns in table User.
enum class TBaseUserRight : std::uint8_t {
  urAddFile,
  urDelFile,
  urEditFile,
  urAddObject,
  urDelObject,
  urEditObject,
  urAddPartition,
  urDelPartition,
  urEditPartition,
  urSettings,
};
using enum TBaseUserRight;
using TBaseUserRights = TEnumSet<TBaseUserRight>;
inline constexpr int BaseUserRightCount = 10;

/// "Allow_Add_Files" .. "Allow_Settings".
QString BaseUserRightColumn(TBaseUserRight Right);
/// The language text of "UserRight_AddFile" .. "UserRight_Settings".
QString BaseUserRightCaption(TBaseUserRight Right);
/// All ten rights.
TBaseUserRights AllBaseUserRights();

/// A user of the program (a row of table User; not an account of the MySQL server). Rights are
/// checked by the program itself; an administrator holds every right whatever the set says.
class TBaseUser : public TBaseData {
  TALVENOR_DATA_OBJECT(TBaseUser)
public:
  bool IsAdmin = false;
  /// The stored hash: "*" and 40 upper-case hex digits, or empty for the empty password.
  TString Password;
  /// A new password in plain text, set by the user editor; empty or null keeps Password.
  TString NewPassword;
  TBaseUserRights Rights;

  TBaseUser();

  /// Identifier, name, IsAdmin, Password and Rights (not NewPassword). The source must be a
  /// TBaseUser (EInvalidCast).
  void Assign(const TAbstractData &Value) override;
  /// The base columns, "Password", "Admin", the ten "Allow_" columns.
  void FillFields() override;
  /// "Password" is the hash of NewPassword when one is set, else the stored hash.
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  /// Name "Admin", administrator, all rights.
  void SetAdmin();
  /// Nobody: no identifier, name, password, administrator flag or right.
  void Clear() override;
  /// An administrator or the right in Rights.
  bool HasRight(TBaseUserRight Right) const { return IsAdmin || Rights.contains(Right); }
};

/// All users of the base (owning).
class TBaseUserList : public TBaseDataList<TBaseUser> {
  TALVENOR_DATA_LIST(TBaseUserList)
public:
  TBaseUserList() = default;

  int CountAdmins() const;
  /// Without any administrator, the user "Admin" (appended with the empty password when there is
  /// none) becomes one, in memory only. Returns that user, or none when an administrator exists.
  TBaseUser *CheckAdmin();
};

// ---------------------------------------------------------------------------------------------
// Partition operations and folder synchronisation: result and confirmation types

/// What one SyncPartition did. Counts are rows; times in milliseconds.
/// Files a folder add or a synchronisation saw in its folders and did not take, and why.
struct TLeftOutFiles {
  /// Regular files outside the media mask (hidden files not counted), per extension in lower
  /// case ("" for a name without one).
  QMap<QString, int> NotMedia;
  /// Folders (ending with "/") and files whose names are not valid UTF-8, each byte that is not
  /// shown as "\xNN": the base cannot store their paths, nothing in or below them is taken.
  QStringList NotUTF8;

  int Count() const;
  bool IsEmpty() const { return NotMedia.isEmpty() && NotUTF8.isEmpty(); }
  /// For the user, in the current language: how many files were left out and why; empty when none.
  QString Summary() const;
};

/// Files an add or a synchronisation refused or failed on, each with the reason, in the order met.
struct TFailedFiles {
  struct TItem {
    QString Path;
    QString Reason;  ///< the error's message, in the current language where it is the program's own
  };
  QList<TItem> Items;

  void Add(const QString &APath, const std::exception_ptr &AError);
  bool IsEmpty() const { return Items.isEmpty(); }
  /// For the user, in the current language: how many files were not added, then each with its
  /// reason on a line of its own (the first few; the rest counted, with the error log named);
  /// empty when none.
  QString Summary() const;
};

struct TSyncResult {
  int Added = 0;              ///< files given to the add: new rows, rows taken from the archive or elsewhere
  int Refreshed = 0;          ///< of those, rows of the subtree read again (file changed, or Reload)
  int Moved = 0;              ///< rows moved to their folder's partition without reading the file
  int Unchanged = 0;          ///< rows in place whose file was not read
  int Archived = 0;           ///< rows whose file is gone (or whose partition went), archived last
  int PartitionsMade = 0;
  int PartitionsDeleted = 0;
  int Failed = 0;             ///< files the add refused or failed on (logged one by one)
  TFailedFiles FailedFiles;   ///< those files and why
  bool FolderMissing = false; ///< the partition's folder is missing or not absolute: nothing done
  bool Canceled = false;      ///< cancelled: nothing was archived or deleted
  bool EmptyFolderKept = false; ///< the folder held no media while the subtree held files, not confirmed
  /// Folders the scan could not read; nothing below them was archived or deleted.
  QStringList Unreadable;
  /// What the scan saw and did not take; a name that is not UTF-8 fails the run.
  TLeftOutFiles LeftOut;
  qint64 ScanMs = 0, ReadMs = 0, MatchMs = 0, WriteMs = 0;
  /// Nothing failed, nothing was held back: an unattended run exits 0 only then.
  bool Ok() const {
    return !Canceled && !EmptyFolderKept && Failed == 0 && Unreadable.isEmpty() && LeftOut.NotUTF8.isEmpty();
  }
};

/// Asked, on the calling thread, before a sync archives the files of a partition whose folder holds
/// no media file at all (an unmounted share looks so): true archives them. Folder, rows it would archive.
using TSyncConfirm = std::function<bool(const QString &Folder, int StoredFiles)>;

/// A field of a file that this user changed and another workstation changed otherwise since the
/// file was read. The values as texts for the question (a reference by its name, NULL empty).
struct TFileSaveConflict {
  QString FileName;  ///< the file's full path
  QString Column;    ///< the column of table File
  QString Stored;    ///< what the row holds now
  QString Mine;      ///< what this user set
  QVariant StoredValue;  ///< the stored value the answer was given for
};
/// Asked on the calling thread, holding no lock and no transaction, for each such field: true
/// keeps this user's value, false takes the stored one.
using TFileSaveAsk = std::function<bool(const TFileSaveConflict &)>;
/// The answers given during one save by column: the stored value asked about, and keep mine.
using TFileSaveAnswers = QHash<QString, std::pair<QVariant, bool>>;

/// A file save refused because a reference chosen in the window (a style, a fade preset, ...) was
/// deleted on another workstation and no row has its name now; the message, in the user's
/// language, names it. Nothing was written: the window's edits can be saved again once another
/// is chosen.
TALVENOR_DECLARE_EXCEPTION(EBaseReferenceGone, Exception);

// ---------------------------------------------------------------------------------------------
// Connection

/// The version a base must not exceed, and that a new base gets.
inline const QString BaseVersionMax = QStringLiteral("3.1.0");
/// The oldest version the program opens.
inline const QString BaseVersionMin = QStringLiteral("3.0.0");

/// The connection to the music base. See the top of this header for threads.
class TBaseConnection : public TDBConnection {
public:
  TBaseConnection();
  ~TBaseConnection() override;

  /// The archive pseudo-partition (no identifier). Never changes.
  TBasePartition &ArchivePartition() { return *FArchivePartition; }
  /// The logged-in user (a copy). Main thread.
  TBaseUser &BaseUser() { return *FBaseUser; }
  /// All users, loaded at login. Main thread.
  TBaseUserList &BaseUsers() { return *FBaseUsers; }
  /// "Admin", all rights: the first user of a new base.
  TBaseUser &DefaultAdmin() { return *FDefaultAdmin; }

  /// Counters of the last add (set by the adding worker, read by the main thread).
  std::atomic<int> LastAddedFiles{0};
  std::atomic<int> LastIgnoredFiles{0};
  std::atomic<bool> OperationCanceled{false};
  /// Partitions this connection's adds and syncs made, counted since it was made: a view of the
  /// partitions loads them again when the count moved.
  std::atomic<int> PartitionsMade{0};

  // Records

  /// Replaces the list's items by the rows of its select.
  void LoadBaseDataList(TBaseDataListCommon &BaseDataList);
  /// Inserts a record without DBID (which then holds the server's identifier and is indexed by
  /// its list), else updates its row (raises when no row has that identifier any more); then
  /// renumbers the record's list when it is a value list.
  void SaveBaseData(TBaseData &BaseData);
  /// Saves what this user changed in a stored record: the columns whose values differ from the
  /// record as read (Original), compared exactly, each written only when the row, locked, still
  /// holds its value as read; a column only another workstation changed keeps that change. A
  /// column both changed refuses the whole save ("Error.Record.ChangedMeanwhile", naming the
  /// record and the fields), as does a row deleted meanwhile ("Error.Record.Deleted"); a name
  /// another row of the table holds, as the column's collation compares, refuses it too
  /// ("BaseDataExists", "BaseUserExists"). A value list's order is written when changed. A record
  /// without DBID is inserted as by SaveBaseData.
  void SaveBaseData(TBaseData &BaseData, const TBaseData &Original);
  /// Gives every item of a value list its position as value, writing the order column of only the
  /// changed items (in one transaction when none is running). Nothing for none or another list.
  void NormalizeValueTable(TBaseDataListCommon *DataList);
  /// A record with a name but no DBID takes the identifier of the lowest row of that name (for
  /// fades: of the common fades); without one it is inserted, the notifier is told, and the
  /// answer is true.
  bool UpdateID(TBaseData &ABaseData);
  /// Deletes the record's row; nothing for a record without DBID.
  void DeleteBaseData(const TBaseData &BaseData);
  void DeleteBaseData(TBaseTableType Table, const TInteger &DBID);
  /// Deletes the rows whose identifiers are in the comma-separated list of integers (blanks
  /// around them allowed). Anything else raises and deletes nothing; an empty list deletes nothing.
  void DeleteBaseDataList(TBaseTableType Table, const QString &IDList);
  /// Appends the distinct non-NULL values of the column (empty Field: the name column), sorted.
  void GetTableDataNames(QStringList &List, TBaseTableType ATable, const QString &Field);

  /// Told, with the table, after UpdateID inserted a record so that the data object reloads that
  /// table's list. It runs on the main thread: a worker's call waits there for it to return.
  using TUpdateIDNotifier = std::function<void(TBaseTableType Table)>;
  /// Installed by the data object. Main thread, before any worker runs.
  void SetUpdateIDNotifier(TUpdateIDNotifier Notifier) { FUpdateIDNotifier = std::move(Notifier); }

  // Search by conditions (BaseConnection_Search.cpp)

  /// Appends to BaseFiles the complete records of the files that meet the conditions, only
  /// within the partitions when a non-empty list is given (a partition without identifier stands
  /// for the archive). Raises EBaseSearchError before anything is sent when the conditions make
  /// no condition and no partition is given, or when a condition names an unknown field.
  void FindFiles(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions, TBaseFileList &BaseFiles);
  /// The condition FindFiles puts after " WHERE ".
  static QString SearchCondition(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions);

  // Files

  /// The joined statement of file rows: every column of File but Wave_Form and of its fade,
  /// partition, artist (with country and sex), album, style, type, mood, rate, info, tempo, text
  /// author, producer and composer rows; " WHERE " and the condition follow when WHERE is not
  /// empty. Wave_Form is left out altogether: named in any form, it makes the server read (and
  /// inflate) the stored text of every row it examines. Records read from it learn whether
  /// they hold a waveform by LearnWaveForms.
  static QString FileSelectSQL(const QString &WHERE);

  // -- File lists read narrow (LoadFileList, FindFiles)
  /// File's own columns of FileSelectSQL only (the references' identifiers among them), from
  /// File alone or, with JoinReferences, through the same joins (for a condition on the
  /// referenced tables). A list read from it fills its references from their tables (at most
  /// a statement per table): the records equal those of FileSelectSQL.
  static QString FileRowsSQL(const QString &WHERE, bool JoinReferences);
  // -- end of file lists read narrow
  /// The stored waveform text of a file; empty when the row or the value is missing.
  QString LoadWaveForm(int FileID);
  /// One statement (per 1,000 records) for the records whose waveform presence is not known:
  /// each keeps its link or becomes null. Records known already are left alone.
  void LearnWaveForms(const QList<TBaseFile *> &Files);

  // ---- File operations and adding files (BaseConnectionFile*.cpp, BaseConnectionAdd.cpp) ----
  //
  // Identifier lists go into statements as integers only; the archive (a partition without
  // identifier) as "IS NULL". Names and folders are found by the server and then compared
  // exactly by the program (the collation takes "a.mp3" and "A.mp3 " for one name).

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
  /// Resolves every reference of the file by name (sex and country before the artist).
  void UpdateFileIDs(TBaseFile &BaseFile);
  /// UpdateFileIDs of each file in turn, the names not resolved yet looked up together: the
  /// same rows are found and made as a file at a time, with a statement per batch of names
  /// instead of one per name.
  void UpdateFileIDs(const std::vector<TBaseFile *> &Files);

  /// Moves the file to the partition (the archive for one without identifier).
  void ChangeFilePartition(TBaseFile &BaseFile, const TBasePartition &Partition);
  /// One statement for the files with an identifier; false, and nothing sent, for none.
  bool ChangeFilePartition(TBaseFileList &Files, const TBasePartition &Partition);
  /// UseArchive: archives the file (false). Else deletes its row and then its personal fade in one
  /// transaction (true); when that fails, nothing of it stays done, the error is logged and the
  /// file is archived instead (false).
  bool DeleteFile(TBaseFile &BaseFile, bool UseArchive);

  /// Adds file records to a partition (see BaseConnectionAdd.cpp). Called on the main thread (or
  /// a worker that may wait); one worker of its own session runs the whole add while the caller
  /// waits. With bfiSubPartitions each folder below BaseFolder gets a sub-partition of the target
  /// (the archive is refused as target). Failing files are logged one by one and summed up in one
  /// report; counters in LastAddedFiles, LastIgnoredFiles, LastFailedFiles. Every folder is
  /// taken in its clean spelling (BaseFolderPath), as the rows it is compared with are.
  void AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder);
  /// One new record per path (creation time now), then the form above.
  void AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder);
  /// The media files of the folder (below it with bfiRecurse), BaseFolder the folder; the other
  /// files, and sub-folders whose names are not UTF-8, in LastLeftOut.
  void AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition, bool ShowProgress);
  /// The user cancelled in the running operation's display; then also sets OperationCanceled.
  bool IsCanceled();
  /// Stores the partition; with SearchByFolder the lowest existing row of the same parent and
  /// exactly the same folder gives only its identifier.
  void AddPartition(TBasePartition &Partition, bool SearchByFolder);
  /// Files of the last add that were refused or failed.
  std::atomic<int> LastFailedFiles{0};
  /// Those files and why; written by the add's worker while the caller waits for it.
  TFailedFiles LastFailed;
  /// What the last AddFolder saw in its folders and did not add (emptied by every add).
  TLeftOutFiles LastLeftOut;
  /// The display of the running add; none otherwise.
  std::shared_ptr<IProcessDisplay> ProcDisplay;

  // ---- end of file operations ----

  // ---- Partition operations and folder synchronisation (BaseConnectionPartition*.cpp) ----
  //
  // Subtrees are read from table Partition by the operation itself (each row once, a row that names
  // itself or loops too), never taken from the loaded tree. Folders are compared case-sensitively at
  // folder boundaries: "X" and "X/" are one folder, "/m/Old/" is no prefix of "/m/OldStuff/".
  // Main thread (or a worker that may wait).

  /// Writes name, folder and synchronisation flag. The archive raises "WarningArchiveRename" and
  /// sends nothing.
  void UpdatePartition(const TBasePartition &Partition);
  /// Writes what this user changed in the partition as read (Original), as SaveBaseData with an
  /// original does; the archive and a partition deleted meanwhile as UpdatePartition.
  void UpdatePartition(const TBasePartition &Partition, const TBasePartition &Original);
  /// After the partition's folder changed from FromFolder to its Folder: the folders of the
  /// sub-partitions and the paths of the subtree's files that lie in FromFolder move along. Only
  /// changed Partition_Folder and File_Path values are written, in one transaction (a savepoint
  /// inside the caller's); a failure leaves everything as it was. The archive: nothing.
  void UpdatePartitionFolder(const TBasePartition &Partition, const QString &FromFolder);
  /// Makes NewParentPartition the parent (Partition.ParentID follows). The archive, as either,
  /// raises "WarningArchiveParent"; a new parent that is the partition or lies in its subtree as
  /// stored raises "Error.Partition.ParentInSubtree". Nothing is written then.
  void ChangeParentPartition(TBasePartition &Partition, const TBasePartition &NewParentPartition);
  /// Archives the files of the partition (with Recurse: of its subtree as stored) and deletes the
  /// partition rows, in one transaction (a savepoint inside the caller's). The archive raises
  /// "WarningArchiveDelete" and sends nothing. Without Recurse the sub-partitions stay, top level.
  /// Takes the partition tree's server lock for the time: while a sync of the tree or an add into
  /// it runs on any workstation, raises "Error.Partition.Busy" and writes nothing.
  void DeletePartition(const TBasePartition &Partition, bool Recurse);
  /// Brings a folder partition's subtree in step with its folder. Computes first and writes after:
  /// sub-partitions found or made, new files added and changed ones read again through the add,
  /// misplaced rows moved; last, unless cancelled, rows whose file is gone archived and
  /// sub-partitions without an existing folder deleted, never below a folder the scan could not
  /// read. A folder with no media while the subtree holds files archives nothing unless Confirm
  /// says so (none: never). Progress "SynchWithFolder" with Cancel. One sync per database and
  /// partition at a time across workstations: waits SyncLockWaitSeconds, then raises
  /// "Error.Synch.Busy". Raises when the folder cannot be read; server errors propagate.
  TSyncResult SyncPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition, bool ShowProgress,
                              const TSyncConfirm &Confirm = {});
  /// How long a sync waits for another workstation's sync of the same partition, in seconds.
  int SyncLockWaitSeconds = 60;

private:
  struct TSyncRun;
  /// Set on a synchronisation's session: the add reads a file whose row is already in its
  /// partition again into that row (the sync hands it only files that changed, or with Reload).
  bool FSyncRefresh = false;
  /// Set on an add's or a synchronisation's session: what the add does after the session was lost
  /// and opened again, before it replays its batch. The server locks went with the old session:
  /// it takes them again, or raises when the work cannot go on without having held them.
  std::function<void()> FRetakeLocks;

public:

  // ---- end of partition operations ----

  // Users and login

  /// Raises "Error.BaseIsNotSupported" unless the base is a talvenor base of a version from
  /// BaseVersionMin to BaseVersionMax.
  void CheckVersion();
  /// BaseUsers from table User, then CheckAdmin.
  void LoadUsers();
  /// True when a user of that name (A..Z case ignored) has that password; BaseUser is then that
  /// user. A failed login leaves nobody logged in. Writes nothing.
  bool UserLogin(const QString &DBUser, const QString &DBPassword);
  /// Whether the base was replaced since this user logged in (its generation, ReadBaseGeneration,
  /// changed; a base without table `Setting` counts as replaced): restored, reset, imported into,
  /// or deleted and made again. False for a session nobody ever logged in to.
  bool BaseReplaced();
  /// Raises "BaseRestored" when the base was replaced since this user logged in (BaseReplaced):
  /// the rows this workstation knows are gone, and it logs in again.
  /// Nothing is asked of a session nobody ever logged in to; one that did goes on checking the
  /// generation of its last successful login after a failed one. The worker sessions of an add or a sync
  /// carry the generation of the workstation they write for. Every write calls it through
  /// TBaseWrite, inside its transaction, after its first statement on the table it writes and
  /// before the commit: a replacement either came before (and is seen) or waits for the commit.
  void CheckNotRestored();
  /// This workstation was told that the base was replaced or that its user was deleted, and no
  /// login succeeded since: it writes nothing more, the settings mirror of its close among it.
  bool MustLogInAgain() const { return FMustLogInAgain; }
  /// The logged-in user's row as the base holds it now, not as the login read it: raises
  /// "UserDeleted" without the row (MustLogInAgain then holds), "UserNotAdmin" when Admin is
  /// asked of a user who is none, "UserHasNoRights" for the first right of Rights the user lacks
  /// (an administrator holds them all). Inside a transaction the row stays locked to its end, so
  /// a change of the user waits for the write or is seen by it. Nothing is read for nobody logged
  /// in or for the stand-in administrator of a base that stores none; "Admin" is one as long as
  /// the base stores no administrator (as a login would decide). BaseUser is left as the login
  /// read it (what the windows show).
  void CheckUserRights(TBaseUserRights Rights, bool Admin = false);
  /// The last UserLogin succeeded. The stand-in administrator of a base that stores none has no
  /// identifier, so this, not BaseUser's identifier, tells whether anyone is logged in.
  bool UserLoggedIn() const { return FUserLoggedIn; }
  /// Stores the hash of NewPassword as the user's password (and in User.Password).
  void SaveUserPassword(TBaseUser &User, const QString &NewPassword);

  // Users of the settings dialog: the base never loses its last administrator. The count is
  // taken from table User under row locks inside the statement's transaction (one is started when
  // none runs), so a user another workstation removed meanwhile counts as gone.

  /// Saves the user (SaveBaseData; with the user as read, Original, only what was changed, and a
  /// new name checked under the add lock) unless
  /// that takes the flag from the base's last administrator; then false and nothing is saved. A
  /// saved new password becomes the stored hash. The logged-in user must be an administrator as
  /// the base holds him now (CheckUserRights), as for the next.
  bool SaveBaseUser(TBaseUser &User, const TBaseUser *Original = nullptr);
  /// Deletes the user's row unless it is the base's last administrator; then false.
  bool DeleteBaseUser(const TBaseUser &User);

  // A new base

  /// Creates the database, its tables and first rows: the partition "Primary", the fade
  /// "Default", DefaultAdmin with AdminPassword, the version. On failure a database this call
  /// created is dropped again, and an empty one that existed loses the tables made here.
  /// AOwner is not used.
  void CreateSchema(QObject *AOwner, const QString &ABaseName, const QString &AdminPassword = QString());
  /// Inserts the preset "Default".
  void CreateDefaultFade();

protected:
  /// The script CreateSchema runs (a resource under ":/sql/").
  QString SchemaScript = SQL_CREATE_DB;

private:
  friend class TBaseWrite;
  friend class TBaseCommandRights;
  /// This session writes for Owner (an add's or a sync's worker): Owner's server and base, and
  /// the generation Owner logged in with, so that its writes stop once the base was restored.
  void openWorkerSession(const TBaseConnection &Owner);
  /// TBaseWrites that own the running transaction (0 or 1; the add's batches are such writes).
  int FCheckedWrites = 0;
  /// What the running command needs of its user (TBaseCommandRights); every write checks it.
  TBaseUserRights FCommandRights;
  bool FCommandAdmin = false;
  /// The logged-in user's row (0: none, or the stand-in administrator).
  int FUserId = 0;
  bool FMustLogInAgain = false;
  /// Set by openWorkerSession: the session gives back every server lock it took before it closes.
  bool FWorkerSession = false;
  void releaseWorkerLocks();
  /// Set while AddFolder adds the files it found: one gone by the time the add reaches it is
  /// refused by name, not stored as a record without a file.
  bool FFoundOnDisk = false;

  // File operations and adding.
  /// The per-file loop of an add, on the calling worker, through Session (this connection's own
  /// worker session).
  void DoAddFiles(TBaseFileInfoTypes Infos, TBaseFileList &FilesList, const TBasePartition &Partition,
                  TBaseConnection &Session);
  /// The files sorted into sub-partitions below BaseFolder, then DoAddFiles; on the add's worker.
  void addWithSubPartitions(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                            const QString &BaseFolder, TBaseConnection &Session);
  /// Set on an add's own session: the tables UpdateFileIDs inserted into, told to the data
  /// object's lists once the add has committed (a worker's wait for the main thread while the
  /// main thread waits for the add would deadlock). Not owned.
  QSet<int> *FGatherInserted = nullptr;
  /// Set on an add's own session while a batch runs: the identifiers UpdateFileIDs resolved, by
  /// table and exact name, so a name repeated across the batch's files is looked up once. Cleared
  /// whenever the batch or one of its files is rolled back. Not owned.
  QHash<std::pair<int, QString>, int> *FAddReferenceIDs = nullptr;
  /// The collation and character set of each reference table's name column as
  /// "utf8mb4_unicode_520_ci utf8mb4" (empty: not usable to group names), read once per session.
  QHash<int, QString> FNameCollations;
  /// UpdateFileIDs of one file; Absent: names no row had when looked up, each with the first
  /// name of the batch that the name column takes for the same (that one makes the row).
  void updateFileIDs(TBaseFile &BaseFile, const QHash<std::pair<int, QString>, QString> *Absent);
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
  QList<int> lockNamedPersonalFades(const QList<int> &FileIDs);
  /// The references of the file in Columns that the save writes as chosen (an identifier from the
  /// window's lists; the partition and the file's own personal fade aside), each kept from being
  /// deleted until the commit. One deleted meanwhile is found again by its name; without a row
  /// of that name the save is refused by EBaseReferenceGone.
  void confirmReferences(TBaseFile &BaseFile, const QSet<QString> &Columns);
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
  void saveBaseData(TBaseData &BaseData, const TBaseData *Original);
  /// INSERT or UPDATE of one record, without renumbering; with the record as read (Original), only
  /// the changed columns (saveChangedColumns). Under the lock.
  void saveRecord(TBaseData &BaseData, const TBaseData *Original = nullptr);
  void saveChangedColumns(TBaseData &BaseData, const TBaseData &Original);
  /// The save stores a name that must be free in its table: a new record's, a changed one.
  static bool savesName(const TBaseData &BaseData, const TBaseData *Original);
  /// Raises "already exists" in the user's language when another row of the table holds the name.
  void requireNameFree(const TBaseData &BaseData);
  /// Appends the files of a FileRowsSQL statement, its rows and their references read in one
  /// consistent snapshot (the caller's transaction when one runs).
  void readFileRows(TBaseFileList &BaseFiles, const QString &SQL);
  /// FillFile with Locking put after the statement.
  bool fillFile(int FileId, TBaseFile &BaseFile, const QString &Locking);
  void notifyInserted(TBaseTableType Table);
  void createSchemaRows(const QString &AdminPassword);

  std::unique_ptr<TBaseUser> FDefaultAdmin;
  std::unique_ptr<TBaseUser> FBaseUser;
  bool FUserLoggedIn = false;
  /// The base's generation at the last successful login, and whether there was one.
  QString FBaseGeneration;
  bool FGenerationKnown = false;
  std::unique_ptr<TBaseUserList> FBaseUsers;
  std::unique_ptr<TBasePartition> FArchivePartition;
  TUpdateIDNotifier FUpdateIDNotifier;
  /// The user LoadUsers made administrator in memory; none while the base stores one.
  TBaseUser *FFallbackAdmin = nullptr;
};

/// One write of a workstation to the base: every statement that changes a row runs inside one.
/// It runs in a transaction of its own, or inside the caller's running one. Commit, called after
/// the write's statements, raises "BaseRestored" when the base was replaced since the login
/// (CheckNotRestored) and only then commits its own transaction; inside a transaction that no
/// TBaseWrite owns, it checks too (the owner of that transaction commits). Left without Commit,
/// its own transaction is rolled back. Holds the connection's lock for its life. A write of its
/// own made while a command guarded by rights runs (TBaseCommandRights) first reads the user's
/// row, locked to its commit (CheckUserRights), and raises before any statement of its own.
class TBaseWrite {
public:
  explicit TBaseWrite(TBaseConnection &Connection);
  ~TBaseWrite();
  TBaseWrite(const TBaseWrite &) = delete;
  TBaseWrite &operator=(const TBaseWrite &) = delete;

  void Commit();
  /// The transaction is this write's own (no savepoint is needed to undo it alone).
  bool Own() const { return FOwn != nullptr; }

private:
  TBaseConnection &FConnection;
  std::unique_lock<std::recursive_mutex> FLock;
  std::shared_ptr<IDBTransaction> FOwn;
};

/// Runs Work as one write of its own (TBaseWrite) and commits it. A write the server chose as a
/// deadlock victim (it rolled the transaction back whole) runs once more, as the add's batches do;
/// a write that fails in a base replaced meanwhile raises "BaseRestored" in place of its error, on
/// the first run as on the second. Inside a running transaction Work runs once, in it: its owner
/// decides what a failure undoes.
void RunBaseWrite(TBaseConnection &Connection, const std::function<void()> &Work);
/// Whether the server chose the statement that raised E to break a deadlock and rolled its
/// transaction back whole: such a write may run once more.
bool ChosenAsDeadlockVictim(const std::exception &E);

/// For its life, a command guarded by rights: every write of the connection (and of the worker
/// sessions an add or a sync opens meanwhile) checks in its own transaction, before its own
/// statements and with the row locked to its commit, that the user's row as the base holds it now
/// still grants them (CheckUserRights). Scopes nest; each adds to the ones around it. Main thread.
class TBaseCommandRights {
public:
  TBaseCommandRights(TBaseConnection &Connection, TBaseUserRights Rights, bool Admin = false);
  ~TBaseCommandRights();
  TBaseCommandRights(const TBaseCommandRights &) = delete;
  TBaseCommandRights &operator=(const TBaseCommandRights &) = delete;

private:
  TBaseConnection &FConnection;
  const TBaseUserRights FRights;
  const bool FAdmin;
};

// ---------------------------------------------------------------------------------------------
// Adding with sub-partitions

/// A node of the folder tree of files being added with sub-partitions (BaseFolderTree.cpp). Used
/// by the adding worker only.
class TBaseFolderTree {
public:
  /// The files directly in this node's folder (not owned).
  std::unique_ptr<TBaseFileRefList> BaseFiles;
  /// The folder's own name (the root: the base folder).
  QString LastFolder;
  /// The full folder, ending with "/" (empty for a root without a base folder).
  QString FullFolder;
  /// Sub-folder nodes in the order of creation (owned).
  std::vector<std::unique_ptr<TBaseFolderTree>> Children;
  /// None for the root. Not owned.
  TBaseFolderTree *Parent = nullptr;
  /// The partition of this folder's files; -1 until set.
  qint32 PartitionID = -1;

  TBaseFolderTree(TBaseFolderTree *AParent, const QString &ALastFolder, const QString &AFullFolder);
  ~TBaseFolderTree();
  TBaseFolderTree(const TBaseFolderTree &) = delete;
  TBaseFolderTree &operator=(const TBaseFolderTree &) = delete;

  /// Puts the file into the node of its folder below this (root) node, creating the nodes on the
  /// way. A file outside this node's folder, or any file when the folder is empty, stays here.
  void AddFile(TBaseFile *BaseFile);
  void AddFiles(TBaseFileList &Files);
  /// The child of AParent for that folder (compared exactly, with "/"), made when missing.
  static TBaseFolderTree *FindFolder(TBaseFolderTree *AParent, const QString &ALastFolder, const QString &AFullFolder);
  /// The nodes below this one at any depth.
  int AllCount() const;
  /// Tests: the existing children FindFolder looked at to find one, over all trees: a lookup by
  /// name looks at one at most, a walk at every sibling before it.
  static inline std::atomic<qint64> ChildrenLookedAt{0};

private:
  /// Children by FullFolder: a folder with many sub-folders is found without a walk through them.
  QHash<QString, TBaseFolderTree *> FChildByFolder;
};
