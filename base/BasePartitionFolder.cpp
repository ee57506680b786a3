// Moving a partition's folder: the folders of its sub-partitions and the paths of its subtree's
// files that lie in the old folder follow it.
#include "base/BasePartitionPrivate.h"

#include "base/BaseFileStore.h"
#include "base/BaseFilesAtPaths.h"
#include "base/BasePartitionTree.h"
#include "base/BaseReferenceNameLock.h"
#include "foundation/System_Functions.h"

#include <QSet>

#include <memory>
#include <optional>

using namespace talvenor::base;
using namespace talvenor::base::partition;

namespace {

/// Value moved from From to To when it lies in From (folders as stored, with "/"); it is written
/// in its clean spelling. Empty when it does not move.
QString moved(const QString &Value, const QString &From, const QString &To) {
  const QString key = folderKey(Value);
  if (From.isEmpty() || !key.startsWith(From))
    return {};
  const QString result = To + key.mid(From.size());
  return result == Value ? QString() : result;
}

}  // namespace

namespace talvenor::base::partition {

std::unique_ptr<TReferenceNameLock> lockFolderDestinations(TBaseSession &Session, int Root, const QString &FromFolder,
                                                           const QString &ToFolder) {
  const QString from = folderKey(FromFolder);
  const QString to = folderKey(ToFolder);
  if (Root == 0 || from.isEmpty() || to.isEmpty() || from == to)
    return {};
  QList<TFilePath> destinations;
  {
    auto lock = Session.Lock();
    const QList<int> ids = subtreeIds(readPartitionRows(Session), Root);
    if (ids.isEmpty())
      return {};
    TDBQuery query(Session);
    query.SetSQL(
        QStringLiteral("SELECT DISTINCT `File_Path` FROM `File` WHERE `Partition_Id` IN ( %1 )").arg(sqlIdList(ids)));
    query.Execute();
    for (; !query.Eof(); query.Next())
      if (const QString folder = moved(query.AsString(0), from, to); !folder.isEmpty())
        destinations << TFilePath{QString(), folder};
  }
  if (destinations.isEmpty())
    return {};
  return std::make_unique<TReferenceNameLock>(Session, std::vector<const TBaseData *>{},
                                              TReferenceNameLock::TNameUse::Stored,
                                              FolderLocksOf(Session, destinations));
}

}  // namespace talvenor::base::partition

void TBasePartitionTree::UpdatePartitionFolder(const TBasePartition &Partition, const QString &FromFolder) {
  const int root = Partition.DBID.AsInteger();
  const QString from = folderKey(FromFolder);
  const QString to = folderKey(Partition.Folder.AsString());
  if (root == 0 || from.isEmpty() || to.isEmpty() || from == to)
    return;
  const TWaitCursor wait;
  auto lock = FSession.Lock();
  // The partition dialog's save locked them already, before its partition's row.
  const bool filesLocked = FSession.InTransaction();
  // The folders the files move into are locked as an add into them locks them, before the write:
  // a file another tree registered there, or registers meanwhile, is found in the write.
  const std::unique_ptr<TReferenceNameLock> destinations =
      filesLocked ? nullptr : lockFolderDestinations(FSession, root, from, to);
  std::optional<TReferenceNameLock> foundInWrite;
  const auto work = [&] {
    foundInWrite.reset();
    if (!filesLocked)
      lockFilesBeforeTree(FSession, root);
    const std::vector<TPartitionRow> rows = lockSubtreeRows(FSession, root);
    const QList<int> ids = subtreeIds(rows, root);
    const QSet<int> inSubtree(ids.cbegin(), ids.cend());
    TDBQuery query(FSession);
    // The partition itself already holds the folder its caller gave it.
    query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_Folder` = :Folder WHERE `Partition_Id` = :Id"));
    for (const TPartitionRow &row : rows) {
      if (row.Id == root || !inSubtree.contains(row.Id))
        continue;
      const QString folder = moved(row.Folder, from, to);
      if (folder.isEmpty())
        continue;
      query.ParamByName(QStringLiteral("Folder")).SetAsString(folder);
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(row.Id);
      query.Execute();
    }
    // Only the path is written: the rest of each row stays as other workstations left it.
    std::vector<std::pair<int, QString>> files;
    QList<TFilePath> destinations;
    QSet<int> moving;
    const QList<int> locked = TBaseFileStore(FSession).LockFilesOfPartitions(ids);
    if (!locked.isEmpty()) {
      // Locked already: the read is of the rows as stored now, not as the transaction first saw them.
      query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name` FROM `File` WHERE `File_Id` IN ( %1 ) "
                                  "ORDER BY `File_Id` FOR UPDATE")
                       .arg(sqlIdList(locked)));
      query.Execute();
      for (; !query.Eof(); query.Next())
        if (const QString path = moved(query.AsString(1), from, to); !path.isEmpty()) {
          files.emplace_back(query.Value(0).toInt(), path);
          destinations << TFilePath{query.AsString(2), path};
          moving.insert(query.Value(0).toInt());
        }
    }
    // Folders no lock taken before the write covers (files come since): taken now without waiting,
    // to the commit; one another workstation holds refuses the move as busy.
    foundInWrite.emplace(FSession, std::vector<const TBaseData *>{}, TReferenceNameLock::TNameUse::Stored,
                         FolderLocksOf(FSession, destinations));
    // Never two rows of one file: a file registered where one of these moves refuses the move.
    RequirePathsFree(FSession, destinations, moving);
    query.SetSQL(QStringLiteral("UPDATE `File` SET `File_Path` = :Path WHERE `File_Id` = :Id"));
    for (const auto &[id, path] : files) {
      query.ParamByName(QStringLiteral("Path")).SetAsString(path);
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(id);
      query.Execute();
    }
  };
  RunBaseWrite(FSession, "talvenor_partition_folder", work);
}
