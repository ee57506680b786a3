// Synchronising a folder partition with its folder.
//
// Everything is worked out before anything is written: the folder is scanned, the subtree's
// partitions and the rows in it or below its folder are read once, and each file on disk is
// matched with its row. Only then are sub-partitions made, new and changed files handed to the
// add (its batches, progress, cancel and per-file failures), rows in the wrong partition moved,
// and, last and only when not cancelled, rows whose file is gone archived and sub-partitions
// without a folder deleted. A file that is present never leaves its partition on the way, so
// other workstations (playout among them) never see the partition emptied.
#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BasePartitionTree.h"
#include "base/BaseAdding.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "base/BasePartitionPrivate.h"
#include "base/BaseRunFrame.h"

#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

using namespace talvenor::base::partition;
using talvenor::base::isGone;
using talvenor::base::TRunFrame;

namespace {

constexpr int kStatusChars = 128;

/// Sub-partitions, parents first, in one write (a write each would wait for the disk each time),
/// each checked as AddPartition checks one: its parent still there (its row locked), and a
/// partition of its folder that another workstation made meanwhile taken instead of a twin.
void makeSubPartitions(TBaseSession &Session, const TFolderScan &Scan, TSyncPlan &Plan, TSyncResult &Result) {
  if (Plan.NewPartitions.empty())
    return;
  RunBaseWrite(Session, [&] {
    // A run the server gave up took back the partitions it made.
    Session.KeepForRollback(Result.PartitionsMade);
    // Partitions made here have no rows below them yet: only those below existing ones are
    // looked up.
    QMap<int, QStringList> folders;
    for (const TSyncPlan::TNewPartition &planned : Plan.NewPartitions)
      if (planned.PlannedParent < 0)
        folders[planned.ParentId] << BaseFolderPath(Scan.Folders[size_t(planned.Folder)].Folder);
    QHash<int, QHash<QString, int>> existing;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
      requirePartition(Session, it.key(), QString::number(it.key()));
      existing.insert(it.key(), childPartitions(Session, it.key(), it.value()));
    }
    for (const TSyncPlan::TNewPartition &planned : Plan.NewPartitions) {
      const TScannedFolder &folder = Scan.Folders[size_t(planned.Folder)];
      TBasePartition partition;
      partition.ParentID = planned.PlannedParent >= 0
                               ? Plan.FolderPartition[size_t(Plan.NewPartitions[size_t(planned.PlannedParent)].Folder)]
                               : planned.ParentId;
      partition.Name = folder.LastFolder;
      partition.Folder = BaseFolderPath(folder.Folder);
      partition.Sync = false;
      // The record goes with this step; its identifier is kept in the plan, written anew by a run
      // once more.
      const TBaseWriteScratch scratch(Session);
      if (findOrMakePartition(Session, partition,
                              planned.PlannedParent < 0 ? existing.value(planned.ParentId) : QHash<QString, int>{}))
        ++Result.PartitionsMade;
      Plan.FolderPartition[size_t(planned.Folder)] = partition.DBID.AsInteger();
    }
  });
}

/// Folders stored in another spelling written clean, before the add looks rows up by them.
void respellFolders(TBaseSession &Session, const TSyncPlan &Plan) {
  if (Plan.FileFolders.empty() && Plan.PartitionFolders.empty())
    return;
  RunBaseWrite(Session, "talvenor_synch_respell", [&] {
    QList<int> files;
    for (const auto &[id, folder] : Plan.FileFolders)
      files << id;
    TBaseFileStore(Session).LockFileRows(files);
    TDBQuery query(Session);
    query.SetSQL(QStringLiteral("UPDATE `File` SET `File_Path` = :Folder WHERE `File_Id` = :Id"));
    for (const auto &[id, folder] : Plan.FileFolders) {
      query.ParamByName(QStringLiteral("Folder")).SetAsString(folder);
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(id);
      query.Execute();
    }
    query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_Folder` = :Folder WHERE `Partition_Id` = :Id"));
    for (const auto &[id, folder] : Plan.PartitionFolders) {
      query.ParamByName(QStringLiteral("Folder")).SetAsString(folder);
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(id);
      query.Execute();
    }
  });
}

/// Rows in the wrong partition whose file did not change: moved, not read.
void moveRows(TBaseSession &Session, const TSyncPlan &Plan, TSyncResult &Result) {
  if (Plan.Moves.isEmpty())
    return;
  int moved = 0;  // counted once: a deadlock victim runs again
  RunBaseWrite(Session, "talvenor_synch_move", [&] {
    moved = 0;
    QList<int> files;
    for (const QList<int> &ids : Plan.Moves)
      files << ids;
    TBaseFileStore(Session).LockFileRows(files);
    for (auto it = Plan.Moves.cbegin(); it != Plan.Moves.cend(); ++it) {
      Session.ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = %1 WHERE `File_Id` IN ( %2 )")
                             .arg(Plan.FolderPartition[size_t(it.key())])
                             .arg(sqlIdList(it.value()))
                             .toUtf8());
      moved += int(it.value().size());
    }
  });
  Result.Moved += moved;
}

/// The records the add gets: each new or changed file with the partition of its folder.
void filesToAdd(const TFolderScan &Scan, const TSyncPlan &Plan, TBaseFileList &Files) {
  const TDTime now(QDateTimeToDateTime(QDateTime::currentDateTime()));
  for (const auto &[f, k] : Plan.ToAdd) {
    const TScannedFolder &folder = Scan.Folders[size_t(f)];
    auto file = std::make_unique<TBaseFile>();
    file->SetFullFileName(folder.Folder + folder.Files[size_t(k)].Name);
    file->DBTimeCreate = now;
    file->Partition.DBID = Plan.FolderPartition[size_t(f)];
    Files.Add(std::move(file));
  }
}

/// Last: rows whose file is still gone, and the sub-partitions that go with their rows.
void archiveGone(TBaseSession &Session, const TSyncPlan &Plan, TSyncResult &Result) {
  RunBaseWrite(Session, "talvenor_synch_archive", [&] {
    QList<int> gone;
    QHash<int, QString> paths;
    for (const auto &[id, path] : Plan.Gone) {
      gone << id;
      paths.insert(id, path);
    }
    TBaseFileStore(Session).LockFileRows(gone, Plan.DeletePartitions);
    QList<int> archive;
    if (!Plan.Gone.empty()) {
      auto lock = Session.Lock();
      Session.NoteLock(TLockRank::FileRow);
      TDBQuery query(Session);
      query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name`, `Partition_Id` FROM `File` "
                                  "WHERE `File_Id` IN ( %1 ) ORDER BY `File_Id` FOR UPDATE")
                       .arg(sqlIdList(gone)));
      query.Execute();
      // A row the add took over meanwhile (a moved file) names its new place.
      for (; !query.Eof(); query.Next()) {
        const int id = query.Value(0).toInt();
        const QString path = folderKey(query.AsString(1)) + query.AsString(2);
        if (!query.IsNull(3) && path == paths.value(id) && isGone(path))
          archive << id;
      }
    }
    TBaseFileStore(Session).ArchiveFileRows(archive);
    Result.Archived = int(archive.size());
    if (Plan.DeletePartitions.isEmpty())
      return;
    const QString ids = sqlIdList(Plan.DeletePartitions);
    // Files before partitions, as every write of a tree takes them; then the files that joined.
    Session.NoteLock(TLockRank::PartitionRow);
    Session.ExecuteRaw(
        QStringLiteral(
            "SELECT `Partition_Id` FROM `Partition` WHERE `Partition_Id` IN ( %1 ) ORDER BY `Partition_Id` FOR UPDATE")
            .arg(ids)
            .toUtf8());
    const QList<int> leaving = TBaseFileStore(Session).LockFilesOfPartitions(Plan.DeletePartitions);
    // The partitions' files as stored now, but those archived just above.
    QList<int> rest;
    for (const int file : leaving)
      if (!archive.contains(file))
        rest << file;
    Result.Archived += int(rest.size());
    TBaseFileStore(Session).ArchiveFileRows(rest);
    // A sub-partition made after the plan (another workstation's, under a partition going here) was
    // never judged: it stays, at the top level, rather than naming a parent that is gone.
    Session.ExecuteRaw(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = NULL WHERE `Partition_FId` IN ( %1 ) "
                                      "AND `Partition_Id` NOT IN ( %1 )")
                           .arg(ids)
                           .toUtf8());
    Session.ExecuteRaw(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` IN ( %1 )").arg(ids).toUtf8());
    Result.PartitionsDeleted = int(Plan.DeletePartitions.size());
  });
}

}  // namespace

/// One synchronisation across its steps: the scan and the plan made under the tree's lock, held by
/// the run's own session, and what it wrote. The steps run on a worker, but for the confirmation,
/// which asks the user on the calling thread.
struct TBasePartitionTree::TSyncRun {
  TSyncRun(TBasePartitionTree &ATree, TRunProgress &AProgress, TRunFrame &AFrame, TBaseFileInfoTypes AInfos,
           const TBasePartition &APartition)
      : Tree(ATree),
        Progress(AProgress),
        Frame(AFrame),
        Infos(AInfos),
        Partition(APartition),
        RootId(APartition.DBID.AsInteger()),
        RootFolder(folderKey(APartition.Folder.AsString())) {}

  TBasePartitionTree &Tree;
  /// The run's display and cancel: the scan, the add and the last step all ask it.
  TRunProgress &Progress;
  TRunFrame &Frame;
  const TBaseFileInfoTypes Infos;
  const TBasePartition &Partition;
  const int RootId;
  const QString RootFolder;
  TFolderScan Scan;
  TSyncPlan Plan;
  TSyncResult Result;
  /// What the add of the new and changed files did: its failures are the sync's.
  TAddResult Added;
  QElapsedTimer Clock;
  bool ArchiveAllowed = false;

  void status(const QString &Text) const {
    if (const std::shared_ptr<IProcessDisplay> display = Frame.Display())
      display->ProcessName(TFileUtil::CompactPath(Text, kStatusChars));
  }
  /// Nothing stopped the run before its writes.
  bool planned() const { return !Scan.Canceled && !Result.FolderMissing; }

  /// The tree's lock taken by the run's session: the partition rows as read under it.
  std::vector<TPartitionRow> lockTree() {
    return lockedPartitionRows(
        Frame.Session(), RootId, Tree.FSession.RunTreeLockWaitSeconds(), Partition.Name.AsString(),
        [this](const QString &holder) { status(LangFormat(QStringLiteral("WaitingForWorkstation"), holder)); });
  }

  /// The folder scanned, the rows read and matched with it. Nothing is written.
  void scanAndPlan() {
    const std::vector<TPartitionRow> partitions = lockTree();
    Clock.start();
    Scan = scanFolder(
        RootFolder, [this] { return Progress.IsCanceled(); }, [this](const QString &text) { status(text); });
    Result.ScanMs = Clock.restart();
    if (Scan.Canceled)
      return;
    if (Scan.Unreadable.contains(RootFolder))
      throw Exception(LangFormat(QStringLiteral("Error.Synch.Unreadable"), RootFolder));
    Result.Unreadable = Scan.Unreadable;
    Result.LeftOut = Scan.LeftOut;
    if (std::none_of(partitions.begin(), partitions.end(), [this](const TPartitionRow &r) { return r.Id == RootId; })) {
      Result.FolderMissing = true;
      return;
    }
    const std::vector<TStoredFile> stored =
        readStoredFiles(Frame.Session(), subtreeIds(partitions, RootId), RootFolder, Infos);
    Result.ReadMs = Clock.restart();
    Plan = planSync(Scan, stored, partitions, RootId, Infos.contains(bfiReload));
    Result.MatchMs = Clock.restart();
  }

  /// A folder without media while the partition holds files is most likely an unmounted share:
  /// its files are archived only when the caller confirms.
  void confirmArchive(const TSyncConfirm &Confirm) {
    ArchiveAllowed = planned();
    if (!ArchiveAllowed || !Plan.Emptied)
      return;
    ArchiveAllowed = Confirm && Confirm(RootFolder, Plan.StoredFiles);
    Result.EmptyFolderKept = !ArchiveAllowed;
    if (!ArchiveAllowed)
      ExceptionUtil.Log(Exception(
          LangFormat(QStringLiteral("Error.Synch.FolderEmpty"), RootFolder, QString::number(Plan.StoredFiles))));
  }

  /// Partitions, spellings and moves, then the add, and last what is gone.
  void write() {
    Clock.start();
    TBaseSession &WorkerSession = Frame.Session();
    makeSubPartitions(WorkerSession, Scan, Plan, Result);
    respellFolders(WorkerSession, Plan);
    moveRows(WorkerSession, Plan, Result);
    // New and changed files through the add: found in the archive or elsewhere, by name and
    // size when so set, or inserted; read as Infos asks; each into its folder's partition.
    if (!Plan.ToAdd.empty()) {
      TBaseFileList files;
      filesToAdd(Scan, Plan, files);
      const TRunOptions add = Frame.Options({
          .Infos = Infos + TBaseFileInfoTypes{bfiDuplicates},
          .KeepFilePartitions = true,
          .Refresh = true,
          // The files read again into their rows were there when the scan looked.
          .MustExist = true,
          // The plan holds only while the tree's lock does, and the lock goes with a lost session.
          .RetakeLocks =
              [name = Partition.Name.AsString()] {
                throw Exception(LangFormat(QStringLiteral("Error.Synch.SessionLost"), name));
              },
      });
      TBaseAdding::DoAddFiles(files, add, Added);
      Result.Added = int(Plan.ToAdd.size()) - Plan.Refreshed;
      Result.Refreshed = Plan.Refreshed;
    }
    Result.Unchanged = Plan.Unchanged;
    // After a cancel nothing is archived or deleted: the files not looked at may be there.
    if (ArchiveAllowed && !Progress.IsCanceled())
      archiveGone(WorkerSession, Plan, Result);
    Result.WriteMs = Clock.restart();
  }
};

TSyncResult TBasePartitionTree::SyncPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition,
                                              bool ShowProgress, const TSyncConfirm &Confirm,
                                              std::shared_ptr<IProcessDisplay> Display) {
  TRunProgress progress;
  progress.ProcDisplay = std::move(Display);
  TRunFrame frame(FSession, progress);
  TSyncRun run(*this, progress, frame, Infos, Partition);
  if (run.RootId == 0 || !folderExists(run.RootFolder)) {
    run.Result.FolderMissing = true;
    return run.Result;
  }
  const TWaitCursor wait;
  frame.Start(ShowProgress, LangText(QStringLiteral("SynchWithFolder")), LangText(QStringLiteral("SynchWithFolder")));
  frame.OnWorker([&] { run.scanAndPlan(); });
  if (!frame.Failed())
    run.confirmArchive(Confirm);
  if (run.planned())
    frame.OnWorker([&] { run.write(); });
  TSyncResult &result = run.Result;
  // The run's one cancel: the scan, the add and the last step all asked it.
  result.Canceled = progress.OperationCanceled;
  result.Failed = run.Added.Failed;
  result.FailedFiles = run.Added.FailedFiles;
  result.TextsCut = run.Added.TextsCut;
  frame.PartitionsMade = result.PartitionsMade;
  frame.Finish(result.Failed);
  for (const QString &folder : result.Unreadable)
    ExceptionUtil.Log(Exception(LangFormat(QStringLiteral("Error.Synch.Unreadable"), folder)));
  for (const QString &name : result.LeftOut.NotUTF8)
    ExceptionUtil.Log(Exception(LangFormat(QStringLiteral("Error.Synch.NotUTF8"), name)));
  return result;
}
