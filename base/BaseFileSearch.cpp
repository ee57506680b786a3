// The search (TBaseFileSearch): files by search conditions, optionally within partitions.
#include "base/BaseFileSearch.h"
#include "base/BaseFileStore.h"

#include "base/BaseFile.h"
#include "base/BaseSearch.h"
#include "foundation/Language_Functions.h"

#include <QStringList>

QString TBaseFileSearch::SearchCondition(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions) {
  const QString condition = AParams.GetSearchQuery();
  // Partitions by their integer identifiers only; the archive (a partition without one) is the
  // files without a partition.
  QStringList partitions;
  if (APartitions && APartitions->Count() > 0) {
    QStringList ids;
    bool archive = false;
    for (int i = 0; i < APartitions->Count(); ++i) {
      const TBasePartition *partition = APartitions->Items(i);
      if (partition->IsArchive())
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

void TBaseFileSearch::FindFiles(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions,
                                TBaseFileList &BaseFiles) {
  const QString condition = SearchCondition(AParams, APartitions);
  // The joins only where a condition names a referenced table's column; without them the server
  // looks up no referenced row for each file it examines.
  bool joins = false;
  for (int i = 0; i < AParams.Count(); ++i) {
    const TBaseSearchField field = AParams.Items(i)->SearchField;
    if (field != prmDivider && field.GetTable() != TBaseTableType::tblFile)
      joins = true;
  }
  TBaseFileStore(FSession).ReadFileRows(BaseFiles, TBaseFileStore(FSession).FileRowsSQL(condition, joins));
}
