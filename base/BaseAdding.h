#pragma once

// Adding files and folders to the music base (BaseAdding.cpp): the add loop with its batches,
// duplicates, the archive, files found again by name and size, sub-partitions per folder.

#include "base/BaseSession.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class IProcessDisplay;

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

/// The display of a running add or sync, and whether the user cancelled in it: what the window's
/// command gives the run and reads of it afterwards.
class TRunProgress {
public:
  /// Set by the caller before the run (a test's hook), or made for the run when ShowProgress asks
  /// for one; none otherwise. The run lets go of it when it ends.
  std::shared_ptr<IProcessDisplay> ProcDisplay;
  /// The user cancelled the last run in the display.
  std::atomic<bool> OperationCanceled{false};

  /// The user cancelled in the running operation's display; then also sets OperationCanceled.
  bool IsCanceled();
};

/// What the files' loop of one add (DoAddFiles) takes from the add or the sync that runs it, on
/// the worker.
struct TAddRunOptions {
  /// The run's own worker session (OpenWorkerSession), on which every statement goes.
  TBaseSession *Session = nullptr;
  /// A file whose row is already in its partition is read again into that row (a sync hands only
  /// files that changed, or all with Reload).
  bool Refresh = false;
  /// The files were found on disk (a folder add, a sync): one gone by the time the add reaches it
  /// is refused by name, not stored as a record without a file.
  bool MustExist = false;
  /// What the add does after the session was lost and opened again, before it replays its batch.
  /// The server locks went with the old session: it takes them again, or raises when the work
  /// cannot go on without having held them. None: nothing to take.
  std::function<void()> RetakeLocks;
  /// The locks each batch takes before its names' locks, once its files were read: the trees of
  /// the partitions it writes into (Targets, their identifiers), after which it checks they still
  /// exist; the names of the server locks taken are appended to Taken, and given back at the
  /// batch's end, committed or not. None: the run holds its locks itself, as a sync holds its
  /// tree's for the whole sync.
  std::function<void(const QList<int> &Targets, QStringList &Taken)> LockBatch;
  /// The tables the add inserted reference rows into, told to the data object's lists once the
  /// run has committed. Not owned.
  QSet<int> *Inserted = nullptr;
  /// The fade presets the files are read with, copied by the run's starter on its own thread (the
  /// data object's list belongs to the main thread): TBaseFilePresets::Copy(Session.FadePresets()).
  TBaseFilePresets Presets;
};

/// One add of files, from a window's command (or a sync, or a media list): made over the session
/// on the spot, it runs the add and holds what the add did until it goes. Called on the main
/// thread (or a worker that may wait); one worker of its own session runs the whole add while the
/// caller waits, and writes the counters below meanwhile.
class TBaseAdding : public TRunProgress {
public:
  explicit TBaseAdding(TBaseSession &Session) : FSession(Session) {}
  TBaseAdding(const TBaseAdding &) = delete;
  TBaseAdding &operator=(const TBaseAdding &) = delete;

  // What the last add of this object did (set by the adding worker, read by the caller after).
  std::atomic<int> LastAddedFiles{0};
  std::atomic<int> LastIgnoredFiles{0};
  /// Files of the add that were refused or failed.
  std::atomic<int> LastFailedFiles{0};
  /// Those files and why; written by the add's worker while the caller waits for it.
  TFailedFiles LastFailed;
  /// What the last AddFolder or AddFiles of paths saw and did not add (emptied by every add).
  TLeftOutFiles LastLeftOut;
  /// Sub-partitions the add made.
  int PartitionsMade = 0;

  /// Adds file records to a partition. With bfiSubPartitions each folder below BaseFolder gets a
  /// sub-partition of the target (the archive is refused as target). Failing files are logged one
  /// by one and summed up in one report; counters in LastAddedFiles, LastIgnoredFiles,
  /// LastFailedFiles. Every folder is taken in its clean spelling (BaseFolderPath), as the rows it
  /// is compared with are.
  void AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder);
  /// One new record per path (creation time now), then the form above.
  void AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder);
  /// The media files of the folder (below it with bfiRecurse), BaseFolder the folder; the other
  /// files, and sub-folders whose names are not UTF-8, in LastLeftOut.
  void AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition, bool ShowProgress);
  /// The per-file loop of an add, on the calling worker, through Run.Session; counts into this
  /// object. A sync runs its new and changed files through it.
  void DoAddFiles(TBaseFileInfoTypes Infos, TBaseFileList &FilesList, const TBasePartition &Partition,
                  const TAddRunOptions &Run);

private:
  TBaseSession &FSession;

  void addFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder, bool FoundOnDisk);
  void addFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                bool ShowProgress, const QString &BaseFolder, bool FoundOnDisk);
  /// The files sorted into sub-partitions below BaseFolder, then DoAddFiles; on the add's worker.
  /// Names, the sub-partitions' names by identifier, for the batches' refusals.
  void addWithSubPartitions(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                            const QString &BaseFolder, const TAddRunOptions &Run, QHash<int, QString> &Names);
};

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
