#pragma once

// Helpers shared by the sources of the music base records; not part of their interface.

#include "base/BasePartition.h"
#include "base/BaseTableType.h"
#include "foundation/DataObjects.h"

#include <exception>
#include <functional>

namespace talvenor::base {

/// The source of an Assign as the class the record needs; EInvalidCast for any other class.
template <typename T>
const T &assignSource(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const T *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return *source;
}

/// The columns every table names after itself.
enum class TColumn { Id, Name, Value };
/// "<Table>_Id", "<Table>_Name", "<Table>_Value", made once per table (rows are read by name, so
/// this is asked for at every column of every row). Raises for a value outside the members.
const QString &columnName(TBaseTableType Table, TColumn Column);

/// Identifiers as the list of an SQL "IN ( ... )": "1,2,3". Integers only, so nothing outside
/// reaches the statement's text.
QString sqlIdList(const QList<int> &Ids);

/// The archive's files in SQL, for the table File under the name Table: a NULL partition. The
/// one spelling of it (TBasePartition::IsArchive is the record's).
QString archiveCondition(const QString &Table);
/// The files of the partitions, the archive's among them, in SQL for the table File under the
/// name Table: "`File`.`Partition_Id` IN ( 1,2 ) OR <archiveCondition>"; empty for none.
QString partitionFilesCondition(const TBasePartitions &Partitions, const QString &Table);

/// The path names nothing any more ("no such file or folder"): the one meaning of a gone file
/// for the add, the sync and the delete of missing files. A path that cannot be looked at (no
/// right, a link loop) is not gone: its row stays.
bool isGone(const QString &Path);

/// The wait cursor from construction to destruction (through SysUtil: nothing without a display).
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

/// Runs Work on a worker while the main thread of a running application keeps serving events
/// (anywhere else: right here). Work's error is kept in Error, unless one is kept already.
void runOnWorker(const std::function<void()> &Work, std::exception_ptr &Error);
/// How an add or a sync ends after its worker: the error that stopped it is raised, since the run
/// did not finish (its failed files are each in the log, their summary logged with them); without
/// one, the summary of the failed files is shown, and the call returns.
void raiseAfterWorker(const std::exception_ptr &Error, int FailedFiles);

}  // namespace talvenor::base
