// Partition operations of the music base connection: renaming and re-flagging, re-parenting,
// deleting a partition with its subtree, and the helpers the folder moves and the synchronisation
// share.
#include "base/BaseConnectionPartition.h"

#include "base/Class_Base_Connection.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"

#include <QHash>
#include <QSet>

namespace talvenor::base::partition {

// Uses a query of its own and holds the connection's lock until the last row is read. The row
// locks of ForUpdate last only as long as a transaction, so the callers here that ask for them do
// so inside inOneTransaction.
std::vector<TPartitionRow> readPartitionRows(TBaseConnection &Connection, bool ForUpdate) {
  std::vector<TPartitionRow> rows;
  auto lock = Connection.Lock();
  TDBQuery query(Connection);
  query.SetSQL(QStringLiteral("SELECT `Partition_Id`, `Partition_FId`, `Partition_Name`, `Partition_Folder`, "
                              "`Partition_Synch` FROM `Partition` ORDER BY `Partition_Id`") +
               (ForUpdate ? QStringLiteral(" FOR UPDATE") : QString()));
  query.Execute();
  // A NULL parent is turned into 0, which subtreeIds takes as having no parent.
  for (; !query.Eof(); query.Next())
    rows.push_back({query.Value(0).toInt(), query.IsNull(1) ? 0 : query.Value(1).toInt(), query.AsString(2),
                    query.AsString(3), query.Value(4).toInt() != 0});
  return rows;
}

// Indexes the rows by parent, then uses the result itself as the queue. With rows 1, 2 and 3 under
// 1, and 4 under 2, Root 1 first appends 2 and 3, then 4, giving 1, 2, 3, 4.
QList<int> subtreeIds(const std::vector<TPartitionRow> &Rows, int Root) {
  QHash<int, QList<int>> children;
  for (const TPartitionRow &row : Rows)
    if (row.ParentId != 0 && row.ParentId != row.Id)
      children[row.ParentId].append(row.Id);
  QList<int> result{Root};
  QSet<int> seen{Root};
  // Walks by index and asks for the size again on each pass, because the body appends to the list;
  // an iterator could be invalidated.
  for (qsizetype i = 0; i < result.size(); ++i)
    for (const int child : children.value(result[i]))
      if (!seen.contains(child)) {
        // Marking before queuing is what ends a loop: if 5 and 6 name each other as parent, Root 5
        // gives 5, 6 and stops.
        seen.insert(child);
        result.append(child);
      }
  return result;
}

QString folderKey(const QString &Folder) {
  return TFileUtil::AddSlash(BaseFolderPath(Folder));
}

// The closing "/" keeps "/music/rockabilly" from counting as below "/music/rock". An empty Parent
// is refused first, since every string starts with an empty one.
bool inFolder(const QString &Folder, const QString &Parent) {
  const QString parent = folderKey(Parent);
  return !parent.isEmpty() && folderKey(Folder).startsWith(parent);
}

bool isLocalFolder(const QString &Folder) { return Folder.startsWith(u'/'); }

}  // namespace talvenor::base::partition

using namespace talvenor::base::partition;

namespace {

// The archive is identifier 0 here, while its files hold a NULL Partition_Id.
bool isArchive(const TBasePartition &Partition) { return Partition.DBID.AsInteger() == 0; }

}  // namespace

// Writes name, folder and synch flag only; a new parent goes through ChangeParentPartition, which
// checks for cycles.
void TBaseConnection::UpdatePartition(const TBasePartition &Partition) {
  if (isArchive(Partition))
    throw Exception(LangText(QStringLiteral("WarningArchiveRename")));
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = :Partition_Name, `Partition_Folder` = "
                              ":Partition_Folder, `Partition_Synch` = :Partition_Synch WHERE `Partition_Id` = "
                              ":Partition_Id"));
  query.ParamByName(QStringLiteral("Partition_Name")).SetAsString(Partition.Name.AsString());
  // Stored through BaseFolderPath, which folderKey also applies before folders are compared.
  query.ParamByName(QStringLiteral("Partition_Folder")).SetAsString(BaseFolderPath(Partition.Folder.AsString()));
  query.ParamByName(QStringLiteral("Partition_Synch")).SetAsBoolean(Partition.Synch);
  query.ParamByName(QStringLiteral("Partition_Id")).SetAsInteger(Partition.DBID.AsInteger());
  query.Execute();
}

// As the archive is refused as the new parent, this cannot turn a sub-partition into a top-level
// one.
void TBaseConnection::ChangeParentPartition(TBasePartition &Partition, const TBasePartition &NewParentPartition) {
  if (isArchive(NewParentPartition) || isArchive(Partition))
    throw Exception(LangText(QStringLiteral("WarningArchiveParent")));
  const int id = Partition.DBID.AsInteger();
  const int parent = NewParentPartition.DBID.AsInteger();
  // The subtree includes the partition itself, so naming it as its own parent is refused too. With
  // 4 under 2, moving 2 below 4 finds 4 in the subtree 2, 4 and throws before the update.
  inOneTransaction(*this, "talvenor_partition_parent", [&] {
    // The frame's tree may be older than the table: a cycle is refused as stored, rows locked.
    if (subtreeIds(readPartitionRows(*this, true), id).contains(parent))
      throw Exception(LangText(QStringLiteral("Error.Partition.ParentInSubtree")));
    TDBQuery &query = Query();
    query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = :Partition_FId WHERE `Partition_Id` = "
                                ":Partition_Id"));
    query.ParamByName(QStringLiteral("Partition_FId")).SetAsInteger(parent);
    query.ParamByName(QStringLiteral("Partition_Id")).SetAsInteger(id);
    query.Execute();
  });
  // Reached only when the work went through, so after an exception the caller's object still has
  // its old parent.
  Partition.ParentID = parent;
}

// Files are kept: those of the deleted partitions move to the archive.
void TBaseConnection::DeletePartiton(const TBasePartition &Partition, bool Recurse) {
  if (isArchive(Partition))
    throw Exception(LangText(QStringLiteral("WarningArchiveDelete")));
  const int id = Partition.DBID.AsInteger();
  inOneTransaction(*this, "talvenor_partition_delete", [&] {
    // Read inside the transaction, rows locked: a sub-partition another workstation just added
    // goes too instead of keeping a parent that is gone.
    const QList<int> ids = Recurse ? subtreeIds(readPartitionRows(*this, true), id) : QList<int>{id};
    // Never built from an empty list, as subtreeIds returns at least its root; an empty IN ( )
    // would be a syntax error.
    const QString list = sqlIdList(ids);
    ExecuteRaw(QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL WHERE `Partition_Id` IN ( %1 )")
                   .arg(list)
                   .toUtf8());
    // Runs after the files are detached, so no file is left naming a deleted partition; if it
    // fails, the files get their partitions back.
    ExecuteRaw(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` IN ( %1 )").arg(list).toUtf8());
  });
}
