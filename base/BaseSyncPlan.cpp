// The synchronisation's plan: the rows stored for a partition's subtree, matched with what the
// folder scan found, decide everything the sync will write. Nothing here writes.
#include "base/BaseFileInfo.h"
#include "base/BasePartitionPrivate.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace talvenor::base::partition {

namespace {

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

/// Each scanned folder with media gets the sub-partition of its parent's partition and its folder:
/// an existing one (the lowest identifier), else one to be made.
void planPartitions(const TFolderScan &Scan, const std::vector<TPartitionRow> &Partitions, const QSet<int> &InSubtree,
                    int RootId, TSyncPlan &Plan) {
  Plan.FolderPartition.assign(Scan.Folders.size(), 0);
  Plan.FolderPlan.assign(Scan.Folders.size(), -1);
  Plan.FolderPartition[0] = RootId;
  QHash<QPair<int, QString>, int> byParentFolder;
  for (const TPartitionRow &row : Partitions)
    if (InSubtree.contains(row.Id) && row.Id != RootId) {
      const QString folder = folderKey(row.Folder);
      const auto key = qMakePair(row.ParentId, folder);
      if (!byParentFolder.contains(key))
        byParentFolder.insert(key, row.Id);  // rows come by identifier: the lowest wins
      // Stored in another spelling: written clean, so that every lookup finds it.
      if (isLocalFolder(row.Folder) && row.Folder != folder)
        Plan.PartitionFolders.emplace_back(row.Id, folder);
    }
  for (size_t i = 1; i < Scan.Folders.size(); ++i) {
    const TScannedFolder &folder = Scan.Folders[i];
    if (!folder.HasMedia)
      continue;
    const size_t parent = size_t(folder.Parent);
    const int parentId = Plan.FolderPartition[parent];
    if (parentId != 0) {
      if (const int found = byParentFolder.value(qMakePair(parentId, folder.Folder), 0)) {
        Plan.FolderPartition[i] = found;
        continue;
      }
    }
    Plan.FolderPlan[i] = int(Plan.NewPartitions.size());
    Plan.NewPartitions.push_back({int(i), parentId != 0 ? -1 : Plan.FolderPlan[parent], parentId});
  }
}

/// The row a file on disk keeps: the one in its folder's partition, else an archived one, else
/// the lowest elsewhere; -1 for none. Rows are lowest identifier first.
int chooseRow(const QList<int> &Rows, const std::vector<TStoredFile> &Stored, int Target) {
  if (Target != 0)
    for (const int r : Rows)
      if (Stored[size_t(r)].Partition == Target)
        return r;
  for (const int r : Rows)
    if (Stored[size_t(r)].Partition == 0)
      return r;
  return Rows.isEmpty() ? -1 : Rows.first();
}

/// Each file on disk matched with its row: added, read again, moved or left; the rows matched
/// are marked in Present.
void matchFiles(const TFolderScan &Scan, const std::vector<TStoredFile> &Stored, bool Reload, TSyncPlan &Plan,
                std::vector<bool> &Present) {
  QHash<QString, QList<int>> byPath;  // stored rows by path, lowest identifier first
  for (size_t i = 0; i < Stored.size(); ++i)
    byPath[Stored[i].Path].append(int(i));
  for (QList<int> &rows : byPath)
    std::sort(rows.begin(), rows.end(), [&](int a, int b) { return Stored[size_t(a)].Id < Stored[size_t(b)].Id; });
  Present.assign(Stored.size(), false);
  for (size_t f = 0; f < Scan.Folders.size(); ++f) {
    const TScannedFolder &folder = Scan.Folders[f];
    const int target = Plan.FolderPartition[f];
    for (size_t k = 0; k < folder.Files.size(); ++k) {
      const TScannedFile &file = folder.Files[k];
      const QList<int> rows = byPath.value(folder.Folder + file.Name);
      for (const int r : rows) {
        Present[size_t(r)] = true;
        if (Stored[size_t(r)].StoredFolder != folder.Folder)
          Plan.FileFolders.emplace_back(Stored[size_t(r)].Id, folder.Folder);
      }
      const int chosen = chooseRow(rows, Stored, target);
      if (chosen < 0) {
        Plan.ToAdd.emplace_back(int(f), int(k));
        continue;
      }
      const TStoredFile &row = Stored[size_t(chosen)];
      // The column keeps whole seconds, cut or rounded by the server.
      const bool same = row.HasValues && row.Size == file.Size &&
                        (row.Stamp == localStamp(file.ModifiedSec) ||
                         (file.ModifiedNsec > 0 && row.Stamp == localStamp(file.ModifiedSec + 1)));
      if (Reload || !same) {
        Plan.ToAdd.emplace_back(int(f), int(k));
        if (row.Partition == target)
          ++Plan.Refreshed;
      } else if (row.Partition == target) {
        ++Plan.Unchanged;
      } else {
        Plan.Moves[int(f)].append(row.Id);
      }
    }
  }
}

/// Rows of the subtree whose file is gone, and sub-partitions without an existing folder, unless
/// they lie below a folder the scan could not read or hold a row below one.
void planRemovals(const TFolderScan &Scan, const std::vector<TStoredFile> &Stored,
                  const std::vector<TPartitionRow> &Partitions, const QSet<int> &InSubtree, int RootId,
                  const std::vector<bool> &Present, TSyncPlan &Plan) {
  QSet<int> protectedPartitions;
  for (size_t i = 0; i < Stored.size(); ++i) {
    const TStoredFile &row = Stored[i];
    if (!row.InSubtree || Present[i])
      continue;
    if (inAnyFolder(row.Path.left(row.Path.lastIndexOf(u'/') + 1), Scan.Unreadable)) {
      protectedPartitions.insert(row.Partition);
      continue;
    }
    if (isGone(row.Path))
      Plan.Gone.emplace_back(row.Id, row.Path);
  }
  QSet<QString> scanned;
  for (const TScannedFolder &folder : Scan.Folders)
    scanned.insert(folder.Folder);
  for (const TPartitionRow &row : Partitions) {
    if (row.Id == RootId || !InSubtree.contains(row.Id) || protectedPartitions.contains(row.Id))
      continue;
    // A folder the scan walked exists as it saw it; one elsewhere is asked of the disk.
    const QString folder = folderKey(row.Folder.trimmed());
    if (!folder.isEmpty() && (scanned.contains(folder) || inAnyFolder(folder, Scan.Unreadable) || folderExists(folder)))
      continue;
    Plan.DeletePartitions.append(row.Id);
  }
  // A partition that holds a sub-partition that stays (one of a folder elsewhere, put there by a
  // user) stays too: deleting it would move that sub-partition to the top of the tree.
  for (bool kept = true; kept;) {
    kept = false;
    for (const TPartitionRow &row : Partitions)
      if (row.ParentId != 0 && InSubtree.contains(row.Id) && !Plan.DeletePartitions.contains(row.Id) &&
          Plan.DeletePartitions.removeAll(row.ParentId) > 0)
        kept = true;
  }
}

}  // namespace

bool folderExists(const QString &Folder) {
  if (!isLocalFolder(Folder))
    return false;
  struct stat status {};
  if (::stat(QFile::encodeName(Folder).constData(), &status) == 0)
    return S_ISDIR(status.st_mode);
  return !(errno == ENOENT || errno == ENOTDIR);
}

std::vector<TStoredFile> readStoredFiles(TBaseSession &Session, const QList<int> &Subtree, const QString &Folder,
                                         TBaseFileInfoTypes Infos) {
  const QSet<int> inSubtree(Subtree.cbegin(), Subtree.cend());
  QString values = QStringLiteral("`File_Size` IS NOT NULL AND `File_Time_Change` IS NOT NULL");
  if (Infos.contains(bfiWaveForm))
    values += QStringLiteral(" AND `Wave_Form` IS NOT NULL");
  if (Infos.contains(bfiTrimFade))
    values += QStringLiteral(" AND `Trim_Start` IS NOT NULL");
  if (Infos.contains(bfiTag))
    values += QStringLiteral(" AND `File_Title` IS NOT NULL");
  std::vector<TStoredFile> stored;
  auto lock = Session.Lock();
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT `File_Id`, `Partition_Id`, `File_Path`, `File_Name`, `File_Size`, "
                              "`File_Time_Change` + 0, %1 FROM `File` WHERE `Partition_Id` IN ( %2 ) OR "
                              "`File_Path` LIKE :Prefix")
                   .arg(values, sqlIdList(Subtree)));
  query.ParamByName(QStringLiteral("Prefix")).SetAsString(likePrefix(Folder));
  query.Execute();
  for (; !query.Eof(); query.Next()) {
    TStoredFile row;
    row.Id = query.Value(0).toInt();
    row.Partition = query.IsNull(1) ? 0 : query.Value(1).toInt();
    row.InSubtree = row.Partition != 0 && inSubtree.contains(row.Partition);
    row.StoredFolder = query.AsString(2);
    // Matched in its clean spelling: a row stored as "…/./one/" or "…//one" is the file's row.
    const QString folder = folderKey(row.StoredFolder);
    // The collation only narrows the LIKE: below the folder means exactly so.
    if (!row.InSubtree && !folder.startsWith(Folder))
      continue;
    row.Path = folder + query.AsString(3);
    row.HasValues = query.Value(6).toInt() != 0;
    row.Size = query.IsNull(4) ? -1 : query.Value(4).toLongLong();
    row.Stamp = query.IsNull(5) ? -1 : query.AsString(5).toLongLong();
    stored.push_back(std::move(row));
  }
  return stored;
}

TSyncPlan planSync(const TFolderScan &Scan, const std::vector<TStoredFile> &Stored,
                   const std::vector<TPartitionRow> &Partitions, int RootId, bool Reload) {
  TSyncPlan plan;
  const QList<int> subtree = subtreeIds(Partitions, RootId);
  const QSet<int> inSubtree(subtree.cbegin(), subtree.cend());
  plan.StoredFiles = int(std::count_if(Stored.begin(), Stored.end(), [](const TStoredFile &f) { return f.InSubtree; }));
  planPartitions(Scan, Partitions, inSubtree, RootId, plan);
  std::vector<bool> present;
  matchFiles(Scan, Stored, Reload, plan, present);
  planRemovals(Scan, Stored, Partitions, inSubtree, RootId, present, plan);
  plan.Emptied = Scan.FileCount == 0 && plan.StoredFiles > 0;
  return plan;
}

int syncLockPartition(const std::vector<TPartitionRow> &Rows, int Root) {
  QHash<int, int> parentOf;
  for (const TPartitionRow &row : Rows)
    parentOf.insert(row.Id, row.ParentId);
  QList<int> chain{Root};
  // Up to the partition without a parent (or whose parent has no row).
  for (int parent = parentOf.value(Root); parent != 0 && parentOf.contains(parent); parent = parentOf.value(parent)) {
    if (const qsizetype at = chain.indexOf(parent); at >= 0) {
      // A loop in the stored tree: every partition that leads into it gets the loop's lowest.
      return *std::min_element(chain.cbegin() + at, chain.cend());
    }
    chain.append(parent);
  }
  return chain.last();
}

}  // namespace talvenor::base::partition
