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
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

using namespace talvenor::base::partition;

namespace {

constexpr int kStatusChars = 128;

/// The wait cursor from construction to destruction.
struct TWaitCursor {
  TWaitCursor() { SysUtil.SetWait(); }
  ~TWaitCursor() { SysUtil.ReleaseWait(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

/// The path names nothing any more. A path that cannot be looked at (no right, a link loop)
/// is not taken as gone.
bool isGone(const QString &Path) {
  struct stat status {};
  if (::stat(QFile::encodeName(Path).constData(), &status) == 0)
    return false;
  return errno == ENOENT || errno == ENOTDIR;
}

/// A folder partition's folder exists as a folder; a folder that is not absolute counts as missing.
bool folderExists(const QString &Folder) {
  if (!isLocalFolder(Folder))
    return false;
  struct stat status {};
  if (::stat(QFile::encodeName(Folder).constData(), &status) == 0)
    return S_ISDIR(status.st_mode);
  return !(errno == ENOENT || errno == ENOTDIR);
}

/// The LIKE pattern of everything below Folder: its wild cards and escape taken literally.
QString likePrefix(const QString &Folder) {
  QString escaped;
  escaped.reserve(Folder.size() + 8);
  for (const QChar c : Folder) {
    if (c == u'\\' || c == u'%' || c == u'_')
      escaped += u'\\';
    escaped += c;
  }
  return escaped + u'%';
}

qint64 questions(TBaseConnection &Session) {
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"));
  query.Execute();
  return query.Eof() ? 0 : query.Value(1).toLongLong();
}

/// A stored file row as the sync needs it.
struct TStoredFile {
  int Id = 0;
  int Partition = 0;  ///< 0: the archive
  QString Path;       ///< folder with "/" and name
  bool InSubtree = false;
  bool HasValues = false;  ///< size, change time and the values asked for are stored
  qint64 Size = -1;
  qint64 Stamp = -1;  ///< change time as YYYYMMDDhhmmss
};

/// What the computation decided, for the writing phase.
struct TSynchPlan {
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
  int StoredFiles = 0;  ///< rows in the subtree
  bool Emptied = false;
};

}  // namespace

TSynchResult TBaseConnection::SynchPartition(TBaseFileInfoTypes Infos, const TBasePartition &Partition,
                                             bool ShowProgress, const TSynchConfirm &Confirm) {
  OperationCanceled = false;
  LastAddedFiles = 0;
  LastIgnoredFiles = 0;
  LastFailedFiles = 0;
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
  std::vector<TStoredFile> stored;
  qint64 questionsBefore = 0;
  QElapsedTimer clock;

  // ---- Compute: scan, read, match. Nothing is written.
  run([&] {
    session = std::make_unique<TBaseConnection>();
    session->AssignConnection(*this, Database());
    session->Connect(Database());
    session->FGatherInserted = &inserted;
    session->FSynchRefresh = true;
    questionsBefore = questions(*session);

    // Another workstation synchronising this partition: wait for it a bounded time. The lock
    // belongs to the session and goes with it.
    const QString lockName =
        QStringLiteral("talvenor.synch.") +
        QString::fromLatin1(QCryptographicHash::hash((Database() + u'/' + QString::number(rootId)).toUtf8(),
                                                     QCryptographicHash::Md5)
                                .toHex());
    {
      auto lock = session->Lock();
      TDBQuery query(*session);
      query.SetSQL(QStringLiteral("SELECT GET_LOCK(:Name, :Wait)"));
      query.ParamByName(QStringLiteral("Name")).SetAsString(lockName);
      query.ParamByName(QStringLiteral("Wait")).SetAsInteger(std::max(0, SynchLockWaitSeconds));
      query.Execute();
      if (query.Eof() || query.IsNull(0) || query.Value(0).toInt() != 1)
        throw Exception(LangFormat(QStringLiteral("Error.Synch.Busy"), Partition.Name.AsString()));
    }

    clock.start();
    scan = scanFolder(rootFolder, [this] { return IsCanceled(); }, status);
    result.ScanMs = clock.restart();
    if (scan.Canceled)
      return;
    if (scan.Unreadable.contains(rootFolder))
      throw Exception(LangFormat(QStringLiteral("Error.Synch.Unreadable"), rootFolder));
    result.Unreadable = scan.Unreadable;

    // The subtree as stored, and every row in it or below its folder, each once.
    const std::vector<TPartitionRow> partitions = readPartitionRows(*session);
    if (std::none_of(partitions.begin(), partitions.end(), [&](const TPartitionRow &r) { return r.Id == rootId; })) {
      result.FolderMissing = true;
      return;
    }
    const QList<int> subtree = subtreeIds(partitions, rootId);
    const QSet<int> inSubtree(subtree.begin(), subtree.end());
    {
      QString values = QStringLiteral("`File_Size` IS NOT NULL AND `File_Time_Change` IS NOT NULL");
      if (Infos.contains(bfiWaveForm))
        values += QStringLiteral(" AND `Wave_Form` IS NOT NULL");
      if (Infos.contains(bfiTrimFade))
        values += QStringLiteral(" AND `Trim_Start` IS NOT NULL");
      if (Infos.contains(bfiTag))
        values += QStringLiteral(" AND `File_Title` IS NOT NULL");
      auto lock = session->Lock();
      TDBQuery query(*session);
      query.SetSQL(QStringLiteral("SELECT `File_Id`, `Partition_Id`, `File_Path`, `File_Name`, `File_Size`, "
                                  "`File_Time_Change` + 0, %1 FROM `File` WHERE `Partition_Id` IN ( %2 ) OR "
                                  "`File_Path` LIKE :Prefix")
                       .arg(values, integerList(subtree)));
      query.ParamByName(QStringLiteral("Prefix")).SetAsString(likePrefix(rootFolder));
      query.Execute();
      for (; !query.Eof(); query.Next()) {
        TStoredFile row;
        row.Id = query.Value(0).toInt();
        row.Partition = query.IsNull(1) ? 0 : query.Value(1).toInt();
        row.InSubtree = row.Partition != 0 && inSubtree.contains(row.Partition);
        const QString folder = folderKey(query.AsString(2));
        // The collation only narrows the LIKE: below the folder means exactly so.
        if (!row.InSubtree && !folder.startsWith(rootFolder))
          continue;
        row.Path = folder + query.AsString(3);
        row.HasValues = query.Value(6).toInt() != 0;
        row.Size = query.IsNull(4) ? -1 : query.Value(4).toLongLong();
        row.Stamp = query.IsNull(5) ? -1 : query.AsString(5).toLongLong();
        stored.push_back(std::move(row));
      }
    }
    result.ReadMs = clock.restart();

    // ---- Match.
    QHash<QString, QList<int>> byPath;  // stored rows by path, lowest identifier first
    for (size_t i = 0; i < stored.size(); ++i)
      byPath[stored[i].Path].append(int(i));
    for (QList<int> &rows : byPath)
      std::sort(rows.begin(), rows.end(), [&](int a, int b) { return stored[size_t(a)].Id < stored[size_t(b)].Id; });
    plan.StoredFiles = int(std::count_if(stored.begin(), stored.end(), [](const TStoredFile &f) { return f.InSubtree; }));

    // Each folder with media gets the sub-partition of its parent's partition and its folder.
    plan.FolderPartition.assign(scan.Folders.size(), 0);
    plan.FolderPlan.assign(scan.Folders.size(), -1);
    plan.FolderPartition[0] = rootId;
    QHash<QPair<int, QString>, int> byParentFolder;
    for (const TPartitionRow &row : partitions)
      if (inSubtree.contains(row.Id) && row.Id != rootId) {
        const auto key = qMakePair(row.ParentId, folderKey(row.Folder));
        if (!byParentFolder.contains(key))
          byParentFolder.insert(key, row.Id);  // rows come by identifier: the lowest wins
      }
    for (size_t i = 1; i < scan.Folders.size(); ++i) {
      const TScannedFolder &folder = scan.Folders[i];
      if (!folder.HasMedia)
        continue;
      const size_t parent = size_t(folder.Parent);
      const int parentId = plan.FolderPartition[parent];
      if (parentId != 0) {
        if (const int found = byParentFolder.value(qMakePair(parentId, folder.Folder), 0)) {
          plan.FolderPartition[i] = found;
          continue;
        }
      }
      plan.FolderPlan[i] = int(plan.NewPartitions.size());
      plan.NewPartitions.push_back({int(i), parentId != 0 ? -1 : plan.FolderPlan[parent], parentId});
    }

    const bool reload = Infos.contains(bfiReload);
    QSet<int> present;
    for (size_t f = 0; f < scan.Folders.size(); ++f) {
      const TScannedFolder &folder = scan.Folders[f];
      for (size_t k = 0; k < folder.Files.size(); ++k) {
        const TScannedFile &file = folder.Files[k];
        const QList<int> rows = byPath.value(folder.Folder + file.Name);
        const int target = plan.FolderPartition[f];
        // The row in the folder's partition, else an archived one, else the lowest elsewhere.
        int chosen = -1;
        for (const int r : rows)
          if (target != 0 && stored[size_t(r)].Partition == target) {
            chosen = r;
            break;
          }
        if (chosen < 0)
          for (const int r : rows)
            if (stored[size_t(r)].Partition == 0) {
              chosen = r;
              break;
            }
        if (chosen < 0 && !rows.isEmpty())
          chosen = rows.first();
        for (const int r : rows)
          present.insert(r);
        if (chosen < 0) {
          plan.ToAdd.emplace_back(int(f), int(k));
          continue;
        }
        const TStoredFile &row = stored[size_t(chosen)];
        // The column keeps whole seconds, cut or rounded by the server.
        const bool same = row.HasValues && row.Size == file.Size &&
                          (row.Stamp == localStamp(file.ModifiedSec) ||
                           (file.ModifiedNsec > 0 && row.Stamp == localStamp(file.ModifiedSec + 1)));
        if (reload || !same) {
          plan.ToAdd.emplace_back(int(f), int(k));
          if (row.Partition == target)
            ++plan.Refreshed;
        } else if (row.Partition == target) {
          ++plan.Unchanged;
        } else {
          plan.Moves[int(f)].append(row.Id);
        }
      }
    }

    // Sub-partitions without an existing folder go, unless they lie below a folder the scan could
    // not read or hold a row below one.
    QSet<int> protectedPartitions;
    for (size_t i = 0; i < stored.size(); ++i) {
      const TStoredFile &row = stored[i];
      if (!row.InSubtree || present.contains(int(i)))
        continue;
      if (inAnyFolder(row.Path.left(row.Path.lastIndexOf(u'/') + 1), scan.Unreadable)) {
        protectedPartitions.insert(row.Partition);
        continue;
      }
      if (isGone(row.Path))
        plan.Gone.emplace_back(row.Id, row.Path);
    }
    for (const TPartitionRow &row : partitions) {
      if (row.Id == rootId || !inSubtree.contains(row.Id) || protectedPartitions.contains(row.Id))
        continue;
      const QString folder = folderKey(row.Folder.trimmed());
      if (!folder.isEmpty() && (inAnyFolder(folder, scan.Unreadable) || folderExists(folder)))
        continue;
      plan.DeletePartitions.append(row.Id);
    }
    plan.Emptied = scan.FileCount == 0 && plan.StoredFiles > 0;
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

  // ---- Write.
  if (!error && !scan.Canceled && !result.FolderMissing)
    run([&] {
      clock.start();
      TBaseConnection &s = *session;
      // Sub-partitions, parents first; the add's search finds one another workstation just made.
      for (const TSynchPlan::TNewPartition &planned : plan.NewPartitions) {
        const TScannedFolder &folder = scan.Folders[size_t(planned.Folder)];
        TBasePartition partition;
        partition.ParentID = planned.PlannedParent >= 0
                                 ? plan.FolderPartition[size_t(plan.NewPartitions[size_t(planned.PlannedParent)].Folder)]
                                 : planned.ParentId;
        partition.Name = folder.LastFolder;
        partition.Folder = folder.Folder;
        partition.Synch = false;
        s.AddPartition(partition, true);
        plan.FolderPartition[size_t(planned.Folder)] = partition.DBID.AsInteger();
        ++result.PartitionsMade;
      }
      // Rows in the wrong partition whose file did not change: moved, not read.
      if (!plan.Moves.isEmpty()) {
        inOneTransaction(s, "talvenor_synch_move", [&] {
          for (auto it = plan.Moves.cbegin(); it != plan.Moves.cend(); ++it) {
            s.ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = %1 WHERE `File_Id` IN ( %2 )")
                             .arg(plan.FolderPartition[size_t(it.key())])
                             .arg(integerList(it.value()))
                             .toUtf8());
            result.Moved += int(it.value().size());
          }
        });
      }
      // New and changed files through the add: found in the archive or elsewhere, by name and
      // size when so set, or inserted; read as Infos asks.
      if (!plan.ToAdd.empty()) {
        TBaseFileList files;
        const TDTime now(QDateTimeToDateTime(QDateTime::currentDateTime()));
        for (const auto &[f, k] : plan.ToAdd) {
          const TScannedFolder &folder = scan.Folders[size_t(f)];
          auto file = std::make_unique<TBaseFile>();
          file->SetFullFileName(folder.Folder + folder.Files[size_t(k)].Name);
          file->DBTimeCreate = now;
          file->Partition.DBID = plan.FolderPartition[size_t(f)];
          files.Add(std::move(file));
        }
        DoAddFiles(Infos + TBaseFileInfoTypes{bfiDuplicates}, files, ArchivePartition(), s);
        result.Added = int(plan.ToAdd.size()) - plan.Refreshed;
        result.Refreshed = plan.Refreshed;
      }
      result.Unchanged = plan.Unchanged;
      if (IsCanceled()) {
        result.Canceled = true;
      } else if (archiveAllowed) {
        // Last: rows whose file is still gone, and the rows of sub-partitions that go.
        inOneTransaction(s, "talvenor_synch_archive", [&] {
          QList<int> archive;
          if (!plan.Gone.empty()) {
            QList<int> ids;
            QHash<int, QString> paths;
            for (const auto &[id, path] : plan.Gone) {
              ids << id;
              paths.insert(id, path);
            }
            auto lock = s.Lock();
            TDBQuery query(s);
            query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name`, `Partition_Id` FROM `File` "
                                        "WHERE `File_Id` IN ( %1 ) FOR UPDATE")
                             .arg(integerList(ids)));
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
            s.ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL WHERE `File_Id` IN ( %1 )")
                             .arg(integerList(archive))
                             .toUtf8());
          result.Archived = int(archive.size());
          if (!plan.DeletePartitions.isEmpty()) {
            const QString ids = integerList(plan.DeletePartitions);
            {
              auto lock = s.Lock();
              TDBQuery query(s);
              query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IN ( %1 )").arg(ids));
              query.Execute();
              result.Archived += query.Value(0).toInt();
            }
            s.ExecuteRaw(
                QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL WHERE `Partition_Id` IN ( %1 )").arg(ids).toUtf8());
            s.ExecuteRaw(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` IN ( %1 )").arg(ids).toUtf8());
            result.PartitionsDeleted = int(plan.DeletePartitions.size());
          }
        });
      }
      result.WriteMs = clock.restart();
      result.Statements = questions(s) - questionsBefore - 1;
    });
  if (scan.Canceled || OperationCanceled)
    result.Canceled = true;
  result.Failed = LastFailedFiles;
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
  return result;
}
