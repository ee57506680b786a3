#pragma once

// What the partition operations share: the partition rows as stored, subtrees read from them, and
// folders compared at folder boundaries. Private to base/BaseConnectionPartition*.cpp.

#include "base/Class_Base_Connection.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace talvenor::base::partition {

/// One row of table Partition.
struct TPartitionRow {
  int Id = 0;
  int ParentId = 0;  ///< 0 for NULL
  QString Name;
  QString Folder;
  bool Synch = false;
};

/// Every row of table Partition, by identifier; with ForUpdate the rows are locked until the
/// transaction ends.
std::vector<TPartitionRow> readPartitionRows(TBaseConnection &Connection, bool ForUpdate = false);
/// Root and its descendants as stored, root first, breadth-first, each identifier once (a row
/// that names itself or a loop ends there). Root alone when it has no row.
QList<int> subtreeIds(const std::vector<TPartitionRow> &Rows, int Root);
/// The folder ending with "/" (empty stays empty).
QString folderKey(const QString &Folder);
/// Folder lies at or below Parent, both taken with "/" at their ends; case-sensitive.
bool inFolder(const QString &Folder, const QString &Parent);
/// A folder this program can look at: absolute ("D:\Music\" of a peer is not).
bool isLocalFolder(const QString &Folder);
/// "1,2,3".
QString integerList(const QList<int> &Ids);

/// Runs Work in one transaction, or inside the caller's behind the savepoint; a failure undoes
/// all of it and is raised again.
template <typename F> void inOneTransaction(TBaseConnection &Connection, const char *Savepoint, F &&Work) {
  auto lock = Connection.Lock();
  if (!Connection.InTransaction()) {
    const std::shared_ptr<IDBTransaction> transaction = Connection.CreateTransaction();
    Work();
    transaction->Commit();
    return;
  }
  Connection.ExecuteRaw(QByteArray("SAVEPOINT ") + Savepoint);
  try {
    Work();
  } catch (...) {
    Connection.ExecuteRaw(QByteArray("ROLLBACK TO SAVEPOINT ") + Savepoint);
    throw;
  }
  Connection.ExecuteRaw(QByteArray("RELEASE SAVEPOINT ") + Savepoint);
}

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

}  // namespace talvenor::base::partition
