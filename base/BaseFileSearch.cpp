// The search (TBaseFileSearch): files by search conditions, optionally within partitions.
#include "base/BaseFileSearch.h"
#include "base/BaseFileStore.h"

#include "base/BaseFile.h"
#include "base/BasePrivate.h"
#include "base/BaseSearch.h"
#include "foundation/Language_Functions.h"

#include <QStringList>

QString TBaseFileSearch::SearchCondition(const TBaseSearchParamList &AParams, const TBasePartitions *APartitions) {
  const QString condition = AParams.GetSearchQuery();
  const QString partitions =
      APartitions ? talvenor::base::partitionFilesCondition(*APartitions, QStringLiteral("File")) : QString();
  if (condition.isEmpty()) {
    if (partitions.isEmpty())
      throw EBaseSearchError(LangText(QStringLiteral("Search_NoCondition")));
    return partitions;
  }
  if (partitions.isEmpty())
    return condition;
  // Both sides bracketed: an Or of the conditions cannot reach past the partitions.
  return u'(' + condition + QStringLiteral(") AND (") + partitions + u')';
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
