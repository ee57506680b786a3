#pragma once

// What the partition operations share: the partition rows as stored, subtrees read from them, and
// folders compared at folder boundaries. Private to base/ (the partition tree, the sync and the add).

#include "base/BaseFileInfo.h"
#include "base/BaseRun.h"
#include "base/BaseSession.h"
#include "base/BasePrivate.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TReferenceNameLock;

namespace talvenor::base::partition {

using talvenor::base::sqlIdList;
using talvenor::base::TWaitCursor;

/// One row of table Partition.
struct TPartitionRow {
  int Id = 0;
  int ParentId = 0;  ///< 0 for NULL
  QString Name;
  QString Folder;
  bool Sync = false;
};

/// Every row of table Partition, by identifier, without a lock.
std::vector<TPartitionRow> readPartitionRows(TBaseSession &Session);
/// Root and its descendants as stored now, each row once, locked until the transaction ends: from
/// the root down, a level at a time by the parents' key, so that tree operations take the rows of
/// a tree in one order (parents before children) and no row of another tree. Empty without Root's
/// row.
std::vector<TPartitionRow> lockSubtreeRows(TBaseSession &Session, int Root);
/// Locks the rows of the files of Root's subtree (of Root alone without Subtree) as a plain read
/// finds them now: a tree operation that changes files takes them before its partitions' rows. A
/// save locks its file's row before the partition row it names (its read of the file shares it, a
/// move or an insert checks it): taken the other way round, a save and a tree operation would
/// each wait for a row the other holds.
void lockFilesBeforeTree(TBaseSession &Session, int Root, bool Subtree = true);
/// Root and its descendants as stored, root first, breadth-first, each identifier once (a row
/// that names itself or a loop ends there). Root alone when it has no row.
QList<int> subtreeIds(const std::vector<TPartitionRow> &Rows, int Root);
/// The locks of the folders the files of Root's subtree move into when its folder moves from
/// FromFolder to ToFolder, as an add into them takes them; taken (awaited) before the move's write,
/// held to its end. None when nothing moves.
std::unique_ptr<TReferenceNameLock> lockFolderDestinations(TBaseSession &Session, int Root, const QString &FromFolder,
                                                           const QString &ToFolder);
/// The folder as stored (BaseFolderPath), ending with "/" (empty stays empty).
QString folderKey(const QString &Folder);
/// Folder lies at or below Parent, both taken with "/" at their ends; case-sensitive.
bool inFolder(const QString &Folder, const QString &Parent);
/// A folder this program can look at: absolute ("D:\Music\" of a peer is not).
bool isLocalFolder(const QString &Folder);

/// Raises "Error.Partition.NoLonger" with Name unless the partition row Id exists; the row stays
/// locked until the transaction ends, so nobody deletes it under the write that follows.
void requirePartition(TBaseSession &Session, int Id, const QString &Name);
/// The lowest partition row below Parent of each of the folders, compared exactly (the collation
/// only narrows: "Café/" and "Cafe/" are two folders); a folder without one is left out.
QHash<QString, int> childPartitions(TBaseSession &Session, int Parent, const QStringList &Folders);
/// The one way a folder's partition below a parent is found or made: Partition (its parent, name
/// and Folder in stored form) takes the row Existing holds for its folder (as childPartitions
/// found it), else it is inserted. Whether a row was made: only those count as made.
bool findOrMakePartition(TBaseSession &Session, TBasePartition &Partition, const QHash<QString, int> &Existing);

/// What one folder holds, read by the raw bytes of the names.
struct TFolderEntries {
  QStringList Folders;   ///< sub-folders (links to folders are not), names valid UTF-8, sorted
  QStringList Files;     ///< regular files (links to them too), names valid UTF-8, hidden ones left out
  QStringList NotUTF8;   ///< sub-folders and files whose names are not valid UTF-8, full, as displayName
  bool Readable = true;  ///< false when the folder or one of its entries could not be looked at
};
TFolderEntries listFolder(const QString &Folder);
/// Bytes of a name as text: valid UTF-8 decoded, every other byte as "\xNN".
QString displayName(const QByteArray &Name);
/// Whether the base takes a file of this name: the media mask the folder searches go by, so that a
/// file named one by one is taken or left out as in its folder.
bool isMediaName(const QString &Path);
/// Adds to LeftOut a file the base does not take, counted by its extension.
void countNotMedia(TLeftOutFiles &LeftOut, const QString &Name);
/// Adds to LeftOut the files of Entries (listed in Folder) that are not among MediaPaths (full
/// paths), and the names that are not UTF-8.
void countLeftOut(TLeftOutFiles &LeftOut, const QString &Folder, const TFolderEntries &Entries,
                  const QStringList &MediaPaths);

/// A media file the scan found.
struct TScannedFile {
  QString Name;
  qint64 Size = 0;
  qint64 ModifiedSec = 0;  ///< seconds since the epoch
  int ModifiedNsec = 0;
};

/// A time as the DATETIME column's number YYYYMMDDhhmmss in local time, as the add stores it.
qint64 localStamp(qint64 SecondsSinceEpoch);

/// A folder below the synchronised folder (the root first, each parent before its children).
struct TScannedFolder {
  QString Folder;  ///< ending with "/"
  QString LastFolder;
  int Parent = -1;  ///< index of the parent folder; -1 for the root
  std::vector<TScannedFile> Files;
  bool HasMedia = false;  ///< media here or below
};

struct TFolderScan {
  std::vector<TScannedFolder> Folders;
  /// Folders (ending with "/") that could not be listed or whose entries could not be looked at.
  QStringList Unreadable;
  TLeftOutFiles LeftOut;
  int FileCount = 0;
  bool Canceled = false;
};

/// The media files (the add's mask, regular files only, links to folders not followed) of Root
/// and every sub-folder. A folder that cannot be read is listed in Unreadable, never taken as
/// empty. Canceled is asked before each folder; Status is told each folder.
TFolderScan scanFolder(const QString &Root, const std::function<bool()> &Canceled,
                       const std::function<void(const QString &)> &Status);
/// Folder lies at or below one of Folders.
bool inAnyFolder(const QString &Folder, const QStringList &Folders);

/// A folder partition's folder exists as a folder; a folder that is not absolute counts as
/// missing, one that cannot be looked at as present.
bool folderExists(const QString &Folder);

/// A stored file row as the sync needs it.
struct TStoredFile {
  int Id = 0;
  int Partition = 0;     ///< 0: the archive
  QString StoredFolder;  ///< File_Path as stored, in whatever spelling
  QString Path;          ///< folder in its clean spelling with "/", and name
  bool InSubtree = false;
  bool HasValues = false;  ///< size, change time and the values asked for are stored
  qint64 Size = -1;
  qint64 Stamp = -1;  ///< change time as YYYYMMDDhhmmss
};

/// The rows in the partitions of Subtree or below Folder (clean, with "/"), each once, with
/// whether the values Infos asks for are stored.
std::vector<TStoredFile> readStoredFiles(TBaseSession &Session, const QList<int> &Subtree, const QString &Folder,
                                         TBaseFileInfoTypes Infos);

/// What a synchronisation will write, worked out before anything is.
struct TSyncPlan {
  /// Sub-partitions to find or make, parents first: folder index in the scan, and the index of the
  /// planned parent (-1: an existing partition, ParentId).
  struct TNewPartition {
    int Folder = 0;
    int PlannedParent = -1;
    int ParentId = 0;
  };
  std::vector<TNewPartition> NewPartitions;
  /// Per scanned folder: its partition (0: one still to be made, see FolderPlan).
  std::vector<int> FolderPartition;
  std::vector<int> FolderPlan;  ///< index into NewPartitions, -1 when it exists
  /// Files for the add: scan folder index and file index.
  std::vector<std::pair<int, int>> ToAdd;
  int Refreshed = 0;
  /// Rows to move, per scan folder whose partition they go to.
  QMap<int, QList<int>> Moves;
  int Unchanged = 0;
  /// Rows whose file is gone, with the path they had.
  std::vector<std::pair<int, QString>> Gone;
  /// Sub-partitions to delete.
  QList<int> DeletePartitions;
  /// Rows of files on disk, and sub-partitions, stored in another spelling of their folder: the
  /// clean spelling to write.
  std::vector<std::pair<int, QString>> FileFolders;
  std::vector<std::pair<int, QString>> PartitionFolders;
  int StoredFiles = 0;   ///< rows in the subtree
  bool Emptied = false;  ///< the folder holds no media while the subtree holds rows
};

/// Matches the scan with the rows stored: which sub-partitions to make, which files to add or
/// read again, which rows to move, archive or re-spell, which sub-partitions to delete. Reads
/// nothing but the disk (whether a file of a row not found is really gone).
TSyncPlan planSync(const TFolderScan &Scan, const std::vector<TStoredFile> &Stored,
                   const std::vector<TPartitionRow> &Partitions, int RootId, bool Reload);

/// The partition a sync of Root locks between workstations: the topmost above it in the stored
/// tree (itself at top level), so that no two partitions of one tree synchronise at once.
int syncLockPartition(const std::vector<TPartitionRow> &Rows, int Root);

/// The name of the server lock of a partition tree (0: the archive) in the session's database.
QString treeLockName(const QString &Database, int TreePartition);
/// The partition rows once the session holds the lock of Root's tree: a sync, an add into it
/// and a delete of one of its partitions exclude each other across workstations. The tree is
/// read again under the lock: re-parented meanwhile, its new tree is locked too. Raises
/// "Error.Partition.Busy" when another session keeps it WaitSeconds long.
/// Taken, when given, receives the names of the locks taken.
std::vector<TPartitionRow> lockedPartitionRows(TBaseSession &Session, int Root, int WaitSeconds,
                                               const QString &PartitionName,
                                               const std::function<void(const QString &)> &Waiting = {},
                                               QStringList *Taken = nullptr);
/// The same for several partitions at once (a move: the tree it leaves and the tree it joins),
/// each named in the refusal by its name in Names. The locks are taken in the order of their
/// trees' identifiers, so two sessions never wait for each other in a circle.
std::vector<TPartitionRow> lockedPartitionRows(TBaseSession &Session, const QList<int> &Roots, int WaitSeconds,
                                               const QStringList &Names,
                                               const std::function<void(const QString &)> &Waiting = {},
                                               QStringList *Taken = nullptr);

}  // namespace talvenor::base::partition
