#include "ui/Frame_BasePartitionStore.h"

#include "base/BaseSession.h"
#include "base/BasePartitionTree.h"
#include "base/BaseTypes.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"

#include <QStringList>

namespace PartitionStore {

namespace {

/// The partition and every partition below it as stored, each once (a cycle ends the walk).
QList<int> storedSubtree(TBaseSession &ADB, int AID) {
  QList<int> ids;
  ADB.ExecuteQuery(QStringLiteral("WITH RECURSIVE `Tree` (`Id`) AS (SELECT `Partition_Id` FROM `Partition` "
                                  "WHERE `Partition_Id` = %1 UNION SELECT p.`Partition_Id` FROM `Partition` p "
                                  "JOIN `Tree` t ON p.`Partition_FId` = t.`Id`) SELECT `Id` FROM `Tree`")
                       .arg(AID),
                   QString());
  for (TDBQuery &q = ADB.Query(); !q.Eof(); q.Next())
    ids << q.Value(0).toInt();
  return ids;
}

QString idList(const QList<int> &AIDs) {
  QStringList parts;
  parts.reserve(AIDs.size());
  for (int id : AIDs)
    parts << QString::number(id);
  return parts.join(QLatin1Char(','));
}

void requireStored(const TBasePartition &APartition) {
  if (APartition.DBID.IsNull())
    throw Exception(QStringLiteral("The archive is no stored partition"));
}

void deleteOnce(TBaseSession &ADB, TBasePartition &APartition, bool AUseArchive) {
  if (!AUseArchive) {
    const QList<int> partitions = storedSubtree(ADB, APartition.DBID.AsInteger());
    if (!partitions.isEmpty()) {
      const QString in = idList(partitions);
      // The personal fades named by the files, found before the files go; each fade row belongs to
      // its one file.
      QList<int> fades;
      ADB.ExecuteQuery(QStringLiteral("SELECT DISTINCT d.`Fade_Id` FROM `File` f JOIN `Fade` d ON d.`Fade_Id` = "
                                      "f.`Fade_Id` WHERE d.`Fade_Personal` = 1 AND f.`Partition_Id` IN (%1)")
                           .arg(in),
                       QString());
      for (TDBQuery &q = ADB.Query(); !q.Eof(); q.Next())
        fades << q.Value(0).toInt();
      ADB.ExecuteQuery(QStringLiteral("DELETE FROM `File` WHERE `Partition_Id` IN (%1)").arg(in), QString());
      if (!fades.isEmpty())
        ADB.ExecuteQuery(
            QStringLiteral("DELETE FROM `Fade` WHERE `Fade_Personal` = 1 AND `Fade_Id` IN (%1)").arg(idList(fades)),
            QString());
    }
  }
  TBasePartitionTree(ADB).DeletePartition(APartition, true);
}

}  // namespace

void Update(TBaseSession &ADB, TBasePartition &APartition, const TBasePartition &ARead) {
  requireStored(APartition);
  // One write: a deadlock victim runs once more, else is refused as busy.
  RunBaseWrite(ADB, [&] {
    TBasePartitionTree(ADB).UpdatePartition(APartition, ARead);
    const QString read = ARead.Folder.AsString();
    const QString from = read.trimmed().isEmpty() ? QString() : TFileUtil::AddSlash(read);
    const QString to = APartition.Folder.AsString();
    if (!from.isEmpty() && !to.isEmpty() && from != to)
      TBasePartitionTree(ADB).UpdatePartitionFolder(APartition, from);
  });
}

void Delete(TBaseSession &ADB, TBasePartition &APartition, bool AUseArchive) {
  requireStored(APartition);
  // Checked before its commit: a base restored meanwhile loses no file of the restored rows. A
  // deadlock victim runs once more, else is refused as busy.
  RunBaseWrite(ADB, [&] { deleteOnce(ADB, APartition, AUseArchive); });
}

}  // namespace PartitionStore
