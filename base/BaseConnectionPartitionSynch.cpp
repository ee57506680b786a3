// Synchronising a folder partition with its folder.
//
// Everything is worked out before anything is written: the folder is scanned, the subtree's
// partitions and the rows in it or below its folder are read once, and each file on disk is
// matched with its row. Only then are sub-partitions made, new and changed files handed to the
// add (its batches, progress, cancel and per-file failures), rows in the wrong partition moved,
// and, last and only when not cancelled, rows whose file is gone archived and sub-partitions
// without a folder deleted. A file that is present never leaves its partition on the way, so
// other workstations (playout among them) never see the partition emptied.
#include "base/BaseConnectionPartition.h"

#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Values.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

using namespace talvenor::base::partition;

namespace {

constexpr int kStatusChars = 128;

qint64 questions(TBaseConnection &Session) {
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"));
  query.Execute();
  return query.Eof() ? 0 : query.Value(1).toLongLong();
}

/// Takes the server lock of a partition tree, waiting for another workstation's sync of it a
/// bounded time; the lock belongs to the session and goes with it.
void lockSynchTree(TBaseConnection &Session, int TreePartition, int WaitSeconds, const QString &PartitionName) {
  const QString name = QStringLiteral("talvenor.synch.") +
                       QString::fromLatin1(QCryptographicHash::hash(
                                               (Session.Database() + u'/' + QString::number(TreePartition)).toUtf8(),
                                               QCryptographicHash::Md5)
                                               .toHex());
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT GET_LOCK(:Name, :Wait)"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(name);
  query.ParamByName(QStringLiteral("Wait")).SetAsInteger(std::max(0, WaitSeconds));
  query.Execute();
  if (query.Eof() || query.IsNull(0) || query.Value(0).toInt() != 1)
    throw Exception(LangFormat(QStringLiteral("Error.Synch.Busy"), PartitionName));
}

/// The partition rows once the sync of Root holds the lock of its tree. A partition and one of
/// its sub-partitions would otherwise insert the same new file or sub-partition twice. The tree
/// is read again under the lock: re-parented meanwhile, its new tree is locked too.
std::vector<TPartitionRow> lockedPartitionRows(TBaseConnection &Session, int Root, int WaitSeconds,
                                               const QString &PartitionName) {
  std::vector<TPartitionRow> rows = readPartitionRows(Session);
  QSet<int> locked;
  for (int tree = synchLockPartition(rows, Root); !locked.contains(tree); tree = synchLockPartition(rows, Root)) {
    lockSynchTree(Session, tree, WaitSeconds, PartitionName);
    locked.insert(tree);
    rows = readPartitionRows(Session);
  }
  return rows;
}

/// Sub-partitions, parents first; AddPartition's search finds one another workstation just made.
void makeSubPartitions(TBaseConnection &Session, const TFolderScan &Scan, TSynchPlan &Plan, TSynchResult &Result) {
  for (const TSynchPlan::TNewPartition &planned : Plan.NewPartitions) {
    const TScannedFolder &folder = Scan.Folders[size_t(planned.Folder)];
    TBasePartition partition;
    partition.ParentID = planned.PlannedParent >= 0
                             ? Plan.FolderPartition[size_t(Plan.NewPartitions[size_t(planned.PlannedParent)].Folder)]
                             : planned.ParentId;
    partition.Name = folder.LastFolder;
    partition.Folder = folder.Folder;
    partition.Synch = false;
    Session.AddPartition(partition, true);
    Plan.FolderPartition[size_t(planned.Folder)] = partition.DBID.AsInteger();
    ++Result.PartitionsMade;
  }
}

/// Folders stored in another spelling written clean, before the add looks rows up by them.
void respellFolders(TBaseConnection &Session, const TSynchPlan &Plan) {
  if (Plan.FileFolders.empty() && Plan.PartitionFolders.empty())
    return;
  inOneTransaction(Session, "talvenor_synch_respell", [&] {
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
void moveRows(TBaseConnection &Session, const TSynchPlan &Plan, TSynchResult &Result) {
  if (Plan.Moves.isEmpty())
    return;
  inOneTransaction(Session, "talvenor_synch_move", [&] {
    for (auto it = Plan.Moves.cbegin(); it != Plan.Moves.cend(); ++it) {
      Session.ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = %1 WHERE `File_Id` IN ( %2 )")
                             .arg(Plan.FolderPartition[size_t(it.key())])
                             .arg(sqlIdList(it.value()))
                             .toUtf8());
      Result.Moved += int(it.value().size());
    }
  });
}

/// The records the add gets: each new or changed file with the partition of its folder.
void filesToAdd(const TFolderScan &Scan, const TSynchPlan &Plan, TBaseFileList &Files) {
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
void archiveGone(TBaseConnection &Session, const TSynchPlan &Plan, TSynchResult &Result) {
  inOneTransaction(Session, "talvenor_synch_archive", [&] {
    QList<int> archive;
    if (!Plan.Gone.empty()) {
      QList<int> ids;
      QHash<int, QString> paths;
      for (const auto &[id, path] : Plan.Gone) {
        ids << id;
        paths.insert(id, path);
      }
      auto lock = Session.Lock();
      TDBQuery query(Session);
      query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name`, `Partition_Id` FROM `File` "
                                  "WHERE `File_Id` IN ( %1 ) FOR UPDATE")
                       .arg(sqlIdList(ids)));
      query.Execute();
      // A row the add took over meanwhile (a moved file) names its new place.
      for (; !query.Eof(); query.Next()) {
        const int id = query.Value(0).toInt();
        const QString path = folderKey(query.AsString(1)) + query.AsString(2);
        if (!query.IsNull(3) && path == paths.value(id) && isGone(path))
          archive << id;
      }
    }
    if (!archive.isEmpty())
      Session.ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL WHERE `File_Id` IN ( %1 )")
                             .arg(sqlIdList(archive))
                             .toUtf8());
    Result.Archived = int(archive.size());
    if (Plan.DeletePartitions.isEmpty())
      return;
    const QString ids = sqlIdList(Plan.DeletePartitions);
    {
      auto lock = Session.Lock();
      TDBQuery query(Session);
      query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IN ( %1 )").arg(ids));
      query.Execute();
      Result.Archived += query.Value(0).toInt();
    }
    Session.ExecuteRaw(
        QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL WHERE `Partition_Id` IN ( %1 )").arg(ids).toUtf8());
    Session.ExecuteRaw(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` IN ( %1 )").arg(ids).toUtf8());
    Result.PartitionsDeleted = int(Plan.DeletePartitions.size());
  });
}

}  // namespace

TSynchResult TBaseConnection::SynchPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition,
                                             bool ShowProgress, const TSynchConfirm &Confirm) {
  OperationCanceled = false;
  LastAddedFiles = 0;
  LastIgnoredFiles = 0;
  LastFailedFiles = 0;
  LastFailed = {};
  TSynchResult result;
  const int rootId = Partition.DBID.AsInteger();
  const QString rootFolder = folderKey(Partition.Folder.AsString());
  if (rootId == 0 || !folderExists(rootFolder)) {
    result.FolderMissing = true;
    return result;
  }
  const TWaitCursor wait;
  if (ShowProgress) {
    if (!ProcDisplay)
      ProcDisplay = CreateProcessDisplay(LangText(QStringLiteral("SynchWithFolder")), true);
    ProcDisplay->ProcessMax(0);
    ProcDisplay->ProcessName(LangText(QStringLiteral("SynchWithFolder")));
    ProcDisplay->ProcessStart();
  }
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  const auto status = [&display](const QString &text) {
    if (display)
      display->ProcessName(TFileUtil::CompactPath(text, kStatusChars));
  };

  QSet<int> inserted;
  std::unique_ptr<TBaseConnection> session;
  std::exception_ptr error;
  // Each phase on a worker (the main thread keeps serving events); its error is kept for the end.
  const auto run = [&](const std::function<void()> &work) {
    const auto guarded = [&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
    };
    if (TThreadUtil::IsMainThread() && QCoreApplication::instance())
      ThreadUtil.RunWait(guarded);
    else
      guarded();
  };

  TFolderScan scan;
  TSynchPlan plan;
  qint64 questionsBefore = 0;
  QElapsedTimer clock;

  // ---- Scan and plan. Nothing is written.
  run([&] {
    session = std::make_unique<TBaseConnection>();
    session->AssignConnection(*this, Database());
    session->Connect(Database());
    session->FGatherInserted = &inserted;
    session->FSynchRefresh = true;
    questionsBefore = questions(*session);
    std::vector<TPartitionRow> partitions =
        lockedPartitionRows(*session, rootId, SynchLockWaitSeconds, Partition.Name.AsString());

    clock.start();
    scan = scanFolder(rootFolder, [this] { return IsCanceled(); }, status);
    result.ScanMs = clock.restart();
    if (scan.Canceled)
      return;
    if (scan.Unreadable.contains(rootFolder))
      throw Exception(LangFormat(QStringLiteral("Error.Synch.Unreadable"), rootFolder));
    result.Unreadable = scan.Unreadable;
    result.LeftOut = scan.LeftOut;

    if (std::none_of(partitions.begin(), partitions.end(), [&](const TPartitionRow &r) { return r.Id == rootId; })) {
      result.FolderMissing = true;
      return;
    }
    const std::vector<TStoredFile> stored =
        readStoredFiles(*session, subtreeIds(partitions, rootId), rootFolder, Infos);
    result.ReadMs = clock.restart();
    plan = planSynch(scan, stored, partitions, rootId, Infos.contains(bfiReload));
    result.MatchMs = clock.restart();
  });

  // A folder without media while the partition holds files is most likely an unmounted share.
  bool archiveAllowed = !error && !scan.Canceled && !result.FolderMissing;
  if (archiveAllowed && plan.Emptied) {
    archiveAllowed = Confirm && Confirm(rootFolder, plan.StoredFiles);
    result.EmptyFolderKept = !archiveAllowed;
    if (!archiveAllowed)
      ExceptionUtil.Log(Exception(LangFormat(QStringLiteral("Error.Synch.FolderEmpty"), rootFolder,
                                             QString::number(plan.StoredFiles))));
  }

  // ---- Write: partitions, spellings and moves, then the add, and last what is gone.
  if (!error && !scan.Canceled && !result.FolderMissing)
    run([&] {
      clock.start();
      TBaseConnection &s = *session;
      makeSubPartitions(s, scan, plan, result);
      respellFolders(s, plan);
      moveRows(s, plan, result);
      // New and changed files through the add: found in the archive or elsewhere, by name and
      // size when so set, or inserted; read as Infos asks.
      if (!plan.ToAdd.empty()) {
        TBaseFileList files;
        filesToAdd(scan, plan, files);
        DoAddFiles(Infos + TBaseFileInfoTypes{bfiDuplicates}, files, ArchivePartition(), s);
        result.Added = int(plan.ToAdd.size()) - plan.Refreshed;
        result.Refreshed = plan.Refreshed;
      }
      result.Unchanged = plan.Unchanged;
      if (IsCanceled())
        result.Canceled = true;
      else if (archiveAllowed)
        archiveGone(s, plan, result);
      result.WriteMs = clock.restart();
      result.Statements = questions(s) - questionsBefore - 1;
    });
  if (scan.Canceled || OperationCanceled)
    result.Canceled = true;
  result.Failed = LastFailedFiles;
  result.FailedFiles = LastFailed;
  if (session)
    run([&] { session.reset(); });

  if (const std::shared_ptr<IProcessDisplay> d = std::exchange(ProcDisplay, nullptr))
    d->ProcessStop();
  for (const int table : inserted)
    notifyInserted(TBaseTableType(TBaseTableType::Value(table)));
  if (error)
    std::rethrow_exception(error);
  if (LastFailedFiles > 0)
    ExceptionUtil.Throw(Exception(LangFormat(QStringLiteral("Error.AddFile.Summary"),
                                             QString::number(LastFailedFiles.load()), ExceptionUtil.GetLogFileName())));
  for (const QString &folder : result.Unreadable)
    ExceptionUtil.Log(Exception(LangFormat(QStringLiteral("Error.Synch.Unreadable"), folder)));
  for (const QString &name : result.LeftOut.NotUTF8)
    ExceptionUtil.Log(Exception(LangFormat(QStringLiteral("Error.Synch.NotUTF8"), name)));
  return result;
}
