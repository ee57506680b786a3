// The search of the music base connection: files by search conditions, optionally within
// partitions.
#include "base/Class_Base_Connection.h"

#include "base/Class_Base_File.h"
#include "base/Class_Base_Search.h"
#include "foundation/Language_Functions.h"

#include <QStringList>

QString TBaseConnection::SearchCondition(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions) {
  const QString condition = AParams.GetSearchQuery();
  // Partitions by their integer identifiers only; the archive (a partition without one) is the
  // files without a partition.
  QStringList partitions;
  if (APartitions && APartitions->Count() > 0) {
    QStringList ids;
    bool archive = false;
    for (int i = 0; i < APartitions->Count(); ++i) {
      const TBasePartition *partition = APartitions->Items(i);
      if (partition->DBID.IsNull() || partition->DBID.AsInteger() == 0)
        archive = true;
      else
        ids << QString::number(partition->DBID.AsInteger());
    }
    ids.removeDuplicates();
    if (!ids.isEmpty())
      partitions << QStringLiteral("`File`.`Partition_Id` IN ( ") + ids.join(u',') + QStringLiteral(" )");
    if (archive)
      partitions << QStringLiteral("`File`.`Partition_Id` IS NULL");
  }
  if (condition.isEmpty()) {
    if (partitions.isEmpty())
      throw EBaseSearchError(LangText(QStringLiteral("Search_NoCondition")));
    return partitions.join(QStringLiteral(" OR "));
  }
  if (partitions.isEmpty())
    return condition;
  // Both sides bracketed: an Or of the conditions cannot reach past the partitions.
  return u'(' + condition + QStringLiteral(") AND (") + partitions.join(QStringLiteral(" OR ")) + u')';
}

void TBaseConnection::FindFiles(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions,
                                TBaseFileList &BaseFiles) {
  // The conditions may name the referenced tables' columns: the joins stay in the statement.
  readFileRows(BaseFiles, FileRowsSQL(SearchCondition(AParams, APartitions), true));
}
