// The partition tree (TBasePartitionTree): adding, renaming and re-flagging, re-parenting,
// deleting a partition with its subtree, and the helpers the folder moves, the synchronisation
// and the add share.
#include "base/BasePartitionPrivate.h"
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"

#include "base/BasePartitionTree.h"
#include "base/BaseReferenceNameLock.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace talvenor::base::partition {

namespace {

/// The rows of table Partition that Where picks, by identifier; with ForUpdate locked until the
/// transaction ends.
std::vector<TPartitionRow> partitionRows(TBaseSession &Session, const QString &Where, bool ForUpdate) {
  std::vector<TPartitionRow> rows;
  auto lock = Session.Lock();
  if (ForUpdate)
    Session.NoteLock(TLockRank::PartitionRow);
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT `Partition_Id`, `Partition_FId`, `Partition_Name`, `Partition_Folder`, "
                              "`Partition_Synch` FROM `Partition`") +
               (Where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + Where) +
               QStringLiteral(" ORDER BY `Partition_Id`") + (ForUpdate ? QStringLiteral(" FOR UPDATE") : QString()));
  query.Execute();
  for (; !query.Eof(); query.Next())
    rows.push_back({query.Value(0).toInt(), query.IsNull(1) ? 0 : query.Value(1).toInt(), query.AsString(2),
                    query.AsString(3), query.Value(4).toInt() != 0});
  return rows;
}

}  // namespace

std::vector<TPartitionRow> readPartitionRows(TBaseSession &Session) { return partitionRows(Session, {}, false); }

namespace {

std::vector<TPartitionRow> subtreeRows(TBaseSession &Session, int Root, bool Locked) {
  std::vector<TPartitionRow> subtree;
  QSet<int> seen;
  // A level at a time from the root down, each by its parents' key: the rows of other trees are
  // neither read with a lock nor waited for.
  QString where = QStringLiteral("`Partition_Id` = %1").arg(Root);
  for (;;) {
    QList<int> level;
    for (TPartitionRow &row : partitionRows(Session, where, Locked))
      if (!seen.contains(row.Id)) {
        seen.insert(row.Id);
        level << row.Id;
        subtree.push_back(std::move(row));
      }
    if (level.isEmpty())
      return subtree;
    where = QStringLiteral("`Partition_FId` IN ( %1 )").arg(sqlIdList(level));
  }
}

}  // namespace

std::vector<TPartitionRow> lockSubtreeRows(TBaseSession &Session, int Root) { return subtreeRows(Session, Root, true); }

void lockFilesBeforeTree(TBaseSession &Session, int Root, bool Subtree) {
  TBaseFileStore(Session).LockFileRows({}, Subtree ? subtreeIds(subtreeRows(Session, Root, false), Root)
                                                   : QList<int>{Root});
}

QList<int> subtreeIds(const std::vector<TPartitionRow> &Rows, int Root) {
  QHash<int, QList<int>> children;
  for (const TPartitionRow &row : Rows)
    if (row.ParentId != 0 && row.ParentId != row.Id)
      children[row.ParentId].append(row.Id);
  QList<int> result{Root};
  QSet<int> seen{Root};
  for (qsizetype i = 0; i < result.size(); ++i)
    for (const int child : children.value(result[i]))
      if (!seen.contains(child)) {
        seen.insert(child);
        result.append(child);
      }
  return result;
}

QString folderKey(const QString &Folder) { return TFileUtil::AddSlash(BaseFolderPath(Folder)); }

bool inFolder(const QString &Folder, const QString &Parent) {
  const QString parent = folderKey(Parent);
  return !parent.isEmpty() && folderKey(Folder).startsWith(parent);
}

bool isLocalFolder(const QString &Folder) { return Folder.startsWith(u'/'); }

QString treeLockName(const QString &Database, int TreePartition) {
  // The name earlier versions take for their syncs: workstations not yet updated keep out too.
  return TBaseSession::ServerLockName(QStringLiteral("synch"), Database, TreePartition);
}

std::vector<TPartitionRow> lockedPartitionRows(TBaseSession &Session, const QList<int> &Roots, int WaitSeconds,
                                               const QStringList &Names,
                                               const std::function<void(const QString &)> &Waiting,
                                               QStringList *Taken) {
  std::vector<TPartitionRow> rows = readPartitionRows(Session);
  QSet<int> locked;
  for (;;) {
    // The trees not locked yet, by identifier, each with the name it is refused under.
    QMap<int, QString> trees;
    for (qsizetype i = 0; i < Roots.size(); ++i)
      if (const int tree = syncLockPartition(rows, Roots[i]); !locked.contains(tree) && !trees.contains(tree))
        trees.insert(tree, Names.value(i));
    if (trees.isEmpty())
      return rows;
    for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
      const QString name = treeLockName(Session.Database(), it.key());
      QString holder;
      if (!Session.TakeNamedLock(TLockRank::Tree, name, WaitSeconds, holder, Waiting))
        throw Exception(holder.isEmpty() ? LangFormat(QStringLiteral("Error.Synch.Busy"), it.value())
                                         : LangFormat(QStringLiteral("Error.Partition.Busy"), it.value(), holder));
      if (Taken)
        Taken->append(name);
      locked.insert(it.key());
    }
    // Re-parented meanwhile, a partition's tree is another: that one is locked too.
    rows = readPartitionRows(Session);
  }
}

std::vector<TPartitionRow> lockedPartitionRows(TBaseSession &Session, int Root, int WaitSeconds,
                                               const QString &PartitionName,
                                               const std::function<void(const QString &)> &Waiting,
                                               QStringList *Taken) {
  return lockedPartitionRows(Session, QList<int>{Root}, WaitSeconds, QStringList{PartitionName}, Waiting, Taken);
}

void requirePartition(TBaseSession &Session, int Id, const QString &Name) {
  auto lock = Session.Lock();
  Session.NoteLock(TLockRank::PartitionRow);
  TDBQuery query(Session);
  query.SetSQL(QStringLiteral("SELECT 1 FROM `Partition` WHERE `Partition_Id` = :Id FOR UPDATE"));
  query.ParamByName(QStringLiteral("Id")).SetAsInteger(Id);
  query.Execute();
  if (query.Eof())
    throw Exception(LangFormat(QStringLiteral("Error.Partition.NoLonger"), Name));
}

QHash<QString, int> childPartitions(TBaseSession &Session, int Parent, const QStringList &Folders) {
  constexpr qsizetype kFoldersPerLookup = 500;
  QHash<QString, int> found;
  auto lock = Session.Lock();
  TDBQuery &query = Session.Query();
  for (qsizetype from = 0; from < Folders.size(); from += kFoldersPerLookup) {
    QStringList literals;
    for (const QString &folder : Folders.mid(from, kFoldersPerLookup))
      literals << TDBQuery::SQLLiteral(folder);
    // Parent and folder only: a sub-partition the user marked for synchronisation is still the
    // folder's partition, not a reason to make a twin.
    query.SetSQL(QStringLiteral("SELECT `Partition_Id`, `Partition_Folder` FROM `Partition` WHERE `Partition_FId` = ") +
                 QString::number(Parent) + QStringLiteral(" AND `Partition_Folder` IN (") + literals.join(u',') +
                 QStringLiteral(") ORDER BY `Partition_Id`"));
    query.Execute();
    for (; !query.Eof(); query.Next())
      if (!found.contains(query.AsString(1)))
        found.insert(query.AsString(1), query.Value(0).toInt());
  }
  return found;
}

bool findOrMakePartition(TBaseSession &Session, TBasePartition &Partition, const QHash<QString, int> &Existing) {
  if (const auto found = Existing.constFind(Partition.Folder.AsString()); found != Existing.constEnd()) {
    Session.KeepForRollback(Partition.DBID);
    Partition.DBID = *found;
    return false;
  }
  TBaseRecords(Session).SaveBaseData(Partition);
  return true;
}

}  // namespace talvenor::base::partition

using namespace talvenor::base::partition;

namespace {

/// RequireTextsFit on a copy: filling its statement tidies the folder.
void requirePartitionTextsFit(TBaseSession &Session, const TBasePartition &Partition) {
  TBasePartition checked;
  checked.Assign(Partition);
  TBaseRecords(Session).RequireTextsFit(checked);
}

}  // namespace

void TBasePartitionTree::UpdatePartition(const TBasePartition &Partition) {
  if (Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("WarningArchiveRename")));
  requirePartitionTextsFit(FSession, Partition);
  RunBaseWrite(FSession, [&] {
    // An update of a row deleted elsewhere changes nothing and would pass unseen.
    requirePartition(FSession, Partition.DBID.AsInteger(), Partition.Name.AsString());
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = :Partition_Name, `Partition_Folder` = "
                                ":Partition_Folder, `Partition_Synch` = :Partition_Synch WHERE `Partition_Id` = "
                                ":Partition_Id"));
    query.ParamByName(QStringLiteral("Partition_Name")).SetAsString(Partition.Name.AsString());
    query.ParamByName(QStringLiteral("Partition_Folder")).SetAsString(BaseFolderPath(Partition.Folder.AsString()));
    query.ParamByName(QStringLiteral("Partition_Synch")).SetAsBoolean(Partition.Sync);
    query.ParamByName(QStringLiteral("Partition_Id")).SetAsInteger(Partition.DBID.AsInteger());
    query.Execute();
  });
}

void TBasePartitionTree::UpdatePartition(const TBasePartition &Partition, const TBasePartition &Original) {
  if (Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("WarningArchiveRename")));
  RunBaseWrite(FSession, [&] {
    requirePartition(FSession, Partition.DBID.AsInteger(), Original.Name.AsString());
    TBasePartition edited;  // filling the statement tidies the folder
    edited.Assign(Partition);
    TBaseRecords(FSession).SaveRecord(edited, &Original);
  });
}

void TBasePartitionTree::UpdatePartitionAndFolder(const TBasePartition &Partition, const TBasePartition &Read) {
  if (Partition.IsArchive())
    throw Exception(QStringLiteral("The archive is no stored partition"));
  requirePartitionTextsFit(FSession, Partition);
  const QString read = Read.Folder.AsString();
  const QString from = read.trimmed().isEmpty() ? QString() : TFileUtil::AddSlash(read);
  const QString to = Partition.Folder.AsString();
  const bool folderMoves = !from.isEmpty() && !to.isEmpty() && from != to;
  // Before the write, as an add takes them: the folders the files move into.
  const std::unique_ptr<TReferenceNameLock> destinations =
      folderMoves ? lockFolderDestinations(FSession, Partition.DBID.AsInteger(), from, to) : nullptr;
  // One write: a deadlock victim runs once more, else is refused as busy.
  RunBaseWrite(FSession, [&] {
    // The subtree's files before the partition's row, as a tree command and a file's save take
    // them: the other way round, a delete or a move in the tree would hold the files and wait for
    // the row while this waited for the files.
    if (folderMoves)
      lockFilesBeforeTree(FSession, Partition.DBID.AsInteger());
    UpdatePartition(Partition, Read);
    if (folderMoves)
      UpdatePartitionFolder(Partition, from);
  });
}

QStringList TBasePartitionTree::MoveFilesAt(const QHash<int, QString> &Paths, const TBasePartition &Partition,
                                            bool &Moved) {
  Moved = false;
  if (Paths.isEmpty())
    return {};
  QStringList ids;
  for (auto it = Paths.cbegin(); it != Paths.cend(); ++it)
    ids << QString::number(it.key());
  TBaseFileList files;
  QSet<int> matched;
  {
    auto lock = FSession.Lock();
    TDBQuery query(FSession);
    query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name` FROM `File` WHERE `File_Id` IN (%1)")
                     .arg(ids.join(QLatin1Char(','))));
    query.Execute();
    for (; !query.Eof(); query.Next()) {
      const int id = query.Value(0).toInt();
      const QString stored = query.Value(1).toString() + query.Value(2).toString();
      if (stored.toUtf8() == Paths.value(id).toUtf8()) {
        auto file = std::make_unique<TBaseFile>();
        file->DBID = id;
        files.Add(std::move(file));
        matched.insert(id);
      }
    }
  }
  QStringList refused;
  for (auto it = Paths.cbegin(); it != Paths.cend(); ++it)
    if (!matched.contains(it.key()))
      refused << it.value();
  Moved = files.Count() > 0 && TBaseFileStore(FSession).ChangeFilePartition(files, Partition);
  return refused;
}

namespace {

/// Raises "Error.Partition.NoLonger" with Name unless Rows hold the partition Id.
void requireRow(const std::vector<TPartitionRow> &Rows, int Id, const QString &Name) {
  if (std::none_of(Rows.begin(), Rows.end(), [Id](const TPartitionRow &row) { return row.Id == Id; }))
    throw Exception(LangFormat(QStringLiteral("Error.Partition.NoLonger"), Name));
}

}  // namespace

void TBasePartitionTree::ChangeParentPartition(TBasePartition &Partition, const TBasePartition &NewParentPartition) {
  if (NewParentPartition.IsArchive() || Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("WarningArchiveParent")));
  const int id = Partition.DBID.AsInteger();
  const int parent = NewParentPartition.DBID.AsInteger();
  // A sync in the tree the partition leaves or in the one it joins would go on writing by the
  // tree it knew, and so would an add's batch: the move waits for a batch, and is refused while a
  // sync runs.
  QStringList taken;
  const auto release = qScopeGuard([&] { FSession.ReleaseNamedLocks(taken); });
  lockedPartitionRows(FSession, {id, parent}, TLockWaits::TreeForCommand,
                      {Partition.Name.AsString(), NewParentPartition.Name.AsString()}, {}, &taken);
  RunBaseWrite(FSession, "talvenor_partition_parent", [&] {
    // The frame's tree may be older than the table: rows locked, both must still be there and
    // a cycle is refused as stored. The new parent first, then the subtree from its top down: the
    // order every tree operation takes rows in, parents before children.
    requirePartition(FSession, parent, NewParentPartition.Name.AsString());
    const std::vector<TPartitionRow> rows = lockSubtreeRows(FSession, id);
    requireRow(rows, id, Partition.Name.AsString());
    if (subtreeIds(rows, id).contains(parent))
      throw Exception(LangText(QStringLiteral("Error.Partition.ParentInSubtree")));
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = :Partition_FId WHERE `Partition_Id` = "
                                ":Partition_Id"));
    query.ParamByName(QStringLiteral("Partition_FId")).SetAsInteger(parent);
    query.ParamByName(QStringLiteral("Partition_Id")).SetAsInteger(id);
    query.Execute();
  });
  Partition.ParentID = parent;
}

void TBasePartitionTree::DeletePartition(const TBasePartition &Partition, bool Recurse) {
  deletePartition(Partition, Recurse, nullptr, TFileRemoval::Archive);
}

void TBasePartitionTree::DeletePartition(const TBasePartition &Partition, const TPartitionSubtree &Asked,
                                         TFileRemoval Removal) {
  deletePartition(Partition, true, &Asked, Removal);
}

namespace {

/// The one reading of "the subtree as stored" for a delete: Rows as read, files counted (locked
/// with ForUpdate, so none leaves or joins before the delete).
TPartitionSubtree subtreeOf(TBaseSession &Session, const std::vector<TPartitionRow> &Rows, int Id, bool ForUpdate) {
  TPartitionSubtree result;
  const auto row = std::find_if(Rows.begin(), Rows.end(), [Id](const TPartitionRow &r) { return r.Id == Id; });
  if (row == Rows.end())
    return result;
  result.Exists = true;
  result.Name = row->Name;
  result.Partitions = subtreeIds(Rows, Id);
  auto lock = Session.Lock();
  TDBQuery query(Session);
  // Through the partitions' key, as the files were locked (LockFileRows).
  query.SetSQL(
      QStringLiteral("SELECT COUNT(*) FROM `File` FORCE INDEX (`Filepartition`) WHERE `Partition_Id` IN ( %1 )")
          .arg(sqlIdList(result.Partitions)) +
      (ForUpdate ? QStringLiteral(" FOR UPDATE") : QString()));
  query.Execute();
  result.Files = query.Eof() ? 0 : query.Value(0).toLongLong();
  return result;
}

}  // namespace

QStringList TPartitionSubtree::ChangesSince(const TPartitionSubtree &Asked) const {
  QStringList changes;
  if (Name != Asked.Name)
    changes << LangFormat(QStringLiteral("PartitionChanged.Renamed"), Name);
  const QSet<int> now(Partitions.cbegin(), Partitions.cend());
  const QSet<int> then(Asked.Partitions.cbegin(), Asked.Partitions.cend());
  if (const qsizetype joined = (now - then).size(); joined > 0)
    changes << LangFormat(QStringLiteral("PartitionChanged.Joined"), int(joined));
  if (const qsizetype left = (then - now).size(); left > 0)
    changes << LangFormat(QStringLiteral("PartitionChanged.Left"), int(left));
  if (Asked.Files == 0 && Files != 0)
    changes << LangFormat(QStringLiteral("PartitionChanged.Files"), Files);
  return changes;
}

TPartitionSubtree TBasePartitionTree::StoredSubtree(int Partition) {
  return subtreeOf(FSession, readPartitionRows(FSession), Partition, false);
}

bool TBasePartitionTree::IsStored(int Partition) {
  return !partitionRows(FSession, QStringLiteral("`Partition_Id` = %1").arg(Partition), false).empty();
}

void TBasePartitionTree::deletePartition(const TBasePartition &Partition, bool Recurse, const TPartitionSubtree *Asked,
                                         TFileRemoval Removal) {
  if (Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("WarningArchiveDelete")));
  const int id = Partition.DBID.AsInteger();
  // A sync of the tree or an add's batch into it would go on writing into the partitions deleted
  // here: the delete waits for a batch, and is refused while a sync runs, saying where.
  QStringList taken;
  const auto release = qScopeGuard([&] { FSession.ReleaseNamedLocks(taken); });
  lockedPartitionRows(FSession, id, TLockWaits::TreeForCommand, Partition.Name.AsString(), {}, &taken);
  RunBaseWrite(FSession, "talvenor_partition_delete", [&] {
    lockFilesBeforeTree(FSession, id, Recurse);
    // Read inside the transaction, rows locked: a sub-partition another workstation just added
    // goes too instead of keeping a parent that is gone.
    const std::vector<TPartitionRow> rows = lockSubtreeRows(FSession, id);
    requireRow(rows, id, Asked ? Asked->Name : Partition.Name.AsString());
    const QList<int> ids = Recurse ? subtreeIds(rows, id) : QList<int>{id};
    const QList<int> files = TBaseFileStore(FSession).LockFilesOfPartitions(ids);
    // What the user agreed to is what goes: a rename, a sub-partition that joined or left, files
    // in a partition asked about as empty are asked about again.
    if (Asked)
      if (TPartitionSubtree now = subtreeOf(FSession, rows, id, true); !now.ChangesSince(*Asked).isEmpty())
        throw EPartitionChanged(std::move(now));
    const QString list = sqlIdList(ids);
    if (Removal == TFileRemoval::Archive)
      TBaseFileStore(FSession).ArchiveFileRows(files);
    else
      TBaseFileStore(FSession).DeleteFilesOfPartitions(ids);
    // Kept sub-partitions go to the top level as stored, not only as shown: a row naming a parent
    // that is gone would be a stray every later reader has to guess about.
    if (!Recurse)
      FSession.ExecuteRaw(
          QStringLiteral("UPDATE `Partition` SET `Partition_FId` = NULL WHERE `Partition_FId` = %1").arg(id).toUtf8());
    FSession.ExecuteRaw(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` IN ( %1 )").arg(list).toUtf8());
  });
}

void TBasePartitionTree::AddPartition(TBasePartition &Partition, bool SearchByFolder) {
  Partition.Folder = BaseFolderPath(Partition.Folder.AsString());
  requirePartitionTextsFit(FSession, Partition);
  // A run the server gave up took back the row it made, and its journal the row's identifier.
  RunBaseWrite(FSession, [&] {
    // A parent deleted elsewhere would leave the new partition a stray at the top level.
    const int parent = Partition.ParentID.AsInteger();
    if (parent != 0)
      talvenor::base::partition::requirePartition(
          FSession, parent, Partition.Parent ? Partition.Parent->Name.AsString() : QString::number(parent));
    talvenor::base::partition::findOrMakePartition(
        FSession, Partition,
        SearchByFolder ? talvenor::base::partition::childPartitions(FSession, parent, {Partition.Folder.AsString()})
                       : QHash<QString, int>{});
  });
}
