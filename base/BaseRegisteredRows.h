#pragma once

// The rows registered under the names of an add's batch (TRegisteredRows). Private to base/.

#include "base/BaseFile.h"
#include "base/BaseSession.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace talvenor::base::add {

/// The rows registered under the names of the batch's files, read with one statement, so that a
/// file's two name-and-folder lookups need no statement of their own. The add's own writes are
/// entered as they happen; after a rollback it is read again.
class TRegisteredRows {
public:
  void Clear() {
    FFrom = FTo = 0;
    FByPath.clear();
    FPathOf.clear();
  }
  bool Covers(int Index) const { return Index >= FFrom && Index < FTo; }
  /// The rows of the names of files From..To-1.
  void Load(TBaseSession &Session, TBaseFileList &Files, int From, int To) {
    Clear();
    QSet<QString> names;
    for (int i = From; i < To; ++i)
      names.insert(Files.Items(i)->Name.AsString());
    QStringList literals;
    for (const QString &name : names)
      literals << TDBQuery::SQLLiteral(name);
    // The collation narrows; exact names and folders are compared here, as FindFileID does.
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT `File_Id`, `Partition_Id`, `File_Name`, `File_Path` FROM `File` WHERE "
                                "`File_Name` IN (%1) ORDER BY `File_Id`")
                     .arg(literals.join(u',')));
    query.Execute();
    for (; !query.Eof(); query.Next()) {
      const QString name = query.AsString(2);
      if (!names.contains(name))
        continue;
      // A row stored in another spelling of its folder is the file's row too.
      const QString path = BaseFolderPath(query.AsString(3)) + name;
      const int id = query.Value(0).toInt();
      FByPath[path].append({id, query.IsNull(1) ? 0 : query.Value(1).toInt()});
      FPathOf.insert(id, path);
    }
    FFrom = From;
    FTo = To;
  }
  /// FindFileID from the rows read; false when it cannot answer (no folder: any folder counts).
  bool Find(const QString &Name, const QString &Folder, bool FromArchive, int &FileID, int &PartitionID) const {
    if (Folder.isEmpty())
      return false;
    FileID = PartitionID = -1;
    for (const TRow &row : FByPath.value(Folder + Name))
      if (!FromArchive || row.Partition == 0) {
        FileID = row.Id;
        PartitionID = row.Partition;
        break;
      }
    return true;
  }
  /// A row of the file waits to be inserted: it is found as there, without identifier yet.
  void Pending(const TBaseFile &File) {
    FByPath[File.Folder.AsString() + File.Name.AsString()].append({kPending, File.Partition.DBID.AsInteger()});
  }
  /// The waiting rows were inserted (each then told by Saved) or dropped.
  void DropPending() {
    for (QList<TRow> &rows : FByPath)
      rows.removeIf([](const TRow &row) { return row.Id == kPending; });
  }
  /// The file's row as it was just saved.
  void Saved(const TBaseFile &File) {
    const int id = File.DBID.AsInteger();
    if (const auto old = FPathOf.constFind(id); old != FPathOf.constEnd()) {
      QList<TRow> &rows = FByPath[*old];
      rows.removeIf([id](const TRow &row) { return row.Id == id; });
    }
    const QString path = File.Folder.AsString() + File.Name.AsString();
    QList<TRow> &rows = FByPath[path];
    const auto at = std::find_if(rows.begin(), rows.end(), [id](const TRow &row) { return row.Id > id; });
    rows.insert(at, {id, File.Partition.DBID.AsInteger()});
    FPathOf.insert(id, path);
  }

  static constexpr int kPending = -2;

private:
  struct TRow {
    int Id;
    int Partition;  // 0: the archive
  };
  int FFrom = 0;
  int FTo = 0;
  QHash<QString, QList<TRow>> FByPath;
  QHash<int, QString> FPathOf;
};

}  // namespace talvenor::base::add
