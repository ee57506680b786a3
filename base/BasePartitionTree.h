#pragma once

// The partition tree and folder synchronisation: adding, renaming, moving and deleting partitions,
// a partition's folder moved with its files, and a folder partition's subtree brought in step with
// its folder (BasePartitionTree.cpp, BasePartitionFolder.cpp, BaseSync*.cpp).
//
// Subtrees are read from table Partition by the operation itself (each row once, a row that names
// itself or loops too), never taken from the loaded tree. Folders are compared case-sensitively at
// folder boundaries: "X" and "X/" are one folder, "/m/Old/" is no prefix of "/m/OldStuff/".
// Main thread (or a worker that may wait).

#include "base/BaseFileInfo.h"
#include "base/BaseRun.h"
#include "base/BaseSession.h"
#include "foundation/Exceptions.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class IProcessDisplay;

/// What one SyncPartition did. Counts are rows; times in milliseconds.
struct TSyncResult {
  int Added = 0;      ///< files given to the add: new rows, rows taken from the archive or elsewhere
  int Refreshed = 0;  ///< of those, rows of the subtree read again (file changed, or Reload)
  int Moved = 0;      ///< rows moved to their folder's partition without reading the file
  int Unchanged = 0;  ///< rows in place whose file was not read
  int Archived = 0;   ///< rows whose file is gone (or whose partition went), archived last
  int PartitionsMade = 0;
  int PartitionsDeleted = 0;
  int Failed = 0;                ///< files the add refused or failed on (logged one by one)
  TFailedFiles FailedFiles;      ///< those files and why
  TCutTexts TextsCut;            ///< files stored with tag values cut to fit their columns
  bool FolderMissing = false;    ///< the partition's folder is missing or not absolute: nothing done
  bool Canceled = false;         ///< cancelled: nothing was archived or deleted
  bool EmptyFolderKept = false;  ///< the folder held no media while the subtree held files, not confirmed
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

/// A partition's subtree as the base holds it: what a delete asks the user about and then finds
/// again under the tree's lock before it writes.
struct TPartitionSubtree {
  bool Exists = false;
  QString Name;
  QList<int> Partitions;  ///< the partition and every one below it, each once
  qint64 Files = 0;       ///< file rows in them
  bool operator==(const TPartitionSubtree &) const = default;
  /// What changed since Asked in what a delete would take, a line each in the program's language:
  /// the partition renamed, sub-partitions that joined or left the subtree, files where Asked had
  /// none. Not the number of files of a subtree that held files already: the question names no
  /// number, and another workstation adding into the partition changes it at every batch. Empty:
  /// the delete takes what the user agreed to.
  QStringList ChangesSince(const TPartitionSubtree &Asked) const;
};

/// Raised by a delete that found the subtree changed since the user was asked: Now is what the
/// base holds, to ask about again. Nothing was written.
class EPartitionChanged : public Exception {
public:
  explicit EPartitionChanged(TPartitionSubtree Stored)
      : Exception(QStringLiteral("The partition changed meanwhile")), Now(std::move(Stored)) {}
  const char *className() const noexcept override { return "EPartitionChanged"; }
  TPartitionSubtree Now;
};

/// The partition operations on a session. Light: made on the spot over the session
/// (`TBasePartitionTree(Session).DeletePartition(P, true)`); a sync's display and cancel are its
/// run's own.
class TBasePartitionTree {
public:
  explicit TBasePartitionTree(TBaseSession &Session) : FSession(Session) {}
  TBasePartitionTree(const TBasePartitionTree &) = delete;
  TBasePartitionTree &operator=(const TBasePartitionTree &) = delete;

  /// Stores the partition; with SearchByFolder the lowest existing row of the same parent and
  /// exactly the same folder gives only its identifier.
  void AddPartition(TBasePartition &Partition, bool SearchByFolder);
  /// Writes name, folder and synchronisation flag. The archive raises "WarningArchiveRename" and
  /// sends nothing.
  void UpdatePartition(const TBasePartition &Partition);
  /// Writes what this user changed in the partition as read (Original), as SaveBaseData with an
  /// original does; the archive and a partition deleted meanwhile as UpdatePartition.
  void UpdatePartition(const TBasePartition &Partition, const TBasePartition &Original);
  /// Writes what the user changed in the partition as the tree read it (Read), and, when both
  /// folders are set and differ, moves the subtree's folders and file paths from the folder as
  /// read (UpdatePartitionFolder): one write, all or nothing. The archive raises and sends nothing.
  void UpdatePartitionAndFolder(const TBasePartition &Partition, const TBasePartition &Read);
  /// Moves into Partition the file rows of Paths (row → the full path it was dragged as) whose
  /// stored path is still that path, byte for byte: a row of another base with the same number
  /// is not moved. Returns the paths of the rows not moved that way; Moved tells whether any was.
  QStringList MoveFilesAt(const QHash<int, QString> &Paths, const TBasePartition &Partition, bool &Moved);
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
  /// Takes the partition tree's server lock for the time, waiting a few seconds for it (an add's
  /// batch into the tree); while a sync of the tree runs on any workstation, raises
  /// "Error.Partition.Busy" and writes nothing.
  void DeletePartition(const TBasePartition &Partition, bool Recurse);
  /// The partition's subtree as stored now (Exists false, Name empty, for a row that is gone).
  TPartitionSubtree StoredSubtree(int Partition);
  /// Whether the partition's row is stored now (one read by its key).
  bool IsStored(int Partition);
  /// Deletes the partition with its subtree as DeletePartition with Recurse does, under the same
  /// lock, once the subtree as stored changed in nothing since Asked (ChangesSince; else raises
  /// EPartitionChanged); the subtree's file rows are archived, or with Removal Delete deleted
  /// with their personal fades.
  void DeletePartition(const TBasePartition &Partition, const TPartitionSubtree &Asked, TFileRemoval Removal);
  /// Brings a folder partition's subtree in step with its folder. Computes first and writes after:
  /// sub-partitions found or made, new files added and changed ones read again through the add,
  /// misplaced rows moved; last, unless cancelled, rows whose file is gone archived and
  /// sub-partitions without an existing folder deleted, never below a folder the scan could not
  /// read. A folder with no media while the subtree holds files archives nothing unless Confirm
  /// says so (none: never). Progress "SynchWithFolder" with Cancel, in Display when given (a
  /// test's hook), else in one made for it with ShowProgress. One sync per database and
  /// partition at a time across workstations: waits the session's RunTreeLockWaitSeconds, then
  /// raises "Error.Synch.Busy". Raises when the folder cannot be read; server errors propagate.
  TSyncResult SyncPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition, bool ShowProgress,
                            const TSyncConfirm &Confirm = {}, std::shared_ptr<IProcessDisplay> Display = {});

private:
  struct TSyncRun;
  /// Both deletes: Asked null takes the subtree as it is.
  void deletePartition(const TBasePartition &Partition, bool Recurse, const TPartitionSubtree *Asked,
                       TFileRemoval Removal);
  TBaseSession &FSession;
};
