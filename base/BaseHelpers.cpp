// Small helpers the sources of the music base share.
#include "base/BasePrivate.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Thread_Functions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

namespace talvenor::base {

// Only ENOENT and ENOTDIR count as gone. A stat that fails for another reason, such as denied
// permission, gives false, so a file that merely cannot be reached is not taken for a deleted one.
bool isGone(const QString &Path) {
  struct stat status {};
  if (::stat(QFile::encodeName(Path).constData(), &status) == 0)
    return false;
  return errno == ENOENT || errno == ENOTDIR;
}

// An empty list gives empty text, which IN ( ) does not accept in MySQL, so test for that first.
QString sqlIdList(const QList<int> &Ids) {
  QStringList parts;
  parts.reserve(Ids.size());
  for (const int id : Ids)
    parts << QString::number(id);
  return parts.join(u',');
}

QString archiveCondition(const QString &Table) { return QStringLiteral("`%1`.`Partition_Id` IS NULL").arg(Table); }

// The parts are joined by OR without outer parentheses, so wrap the result before adding an AND.
// No partitions give an empty string; partitions 3, archive, 3 give IN ( 3 ) OR IS NULL.
QString partitionFilesCondition(const TBasePartitions &Partitions, const QString &Table) {
  // Integers only reach the statement's text; the archive has no row to name.
  QList<int> ids;
  QSet<int> named;
  bool archive = false;
  for (int i = 0; i < Partitions.Count(); ++i) {
    const TBasePartition *partition = Partitions.Items(i);
    if (partition->IsArchive())
      archive = true;
    else if (const int id = partition->DBID.AsInteger(); !named.contains(id)) {
      named.insert(id);
      ids << id;
    }
  }
  QStringList conditions;
  if (!ids.isEmpty())
    conditions << QStringLiteral("`%1`.`Partition_Id` IN ( %2 )").arg(Table, sqlIdList(ids));
  if (archive)
    conditions << archiveCondition(Table);
  return conditions.join(QStringLiteral(" OR "));
}

TWaitCursor::TWaitCursor() { SysUtil.SetWait(); }

TWaitCursor::~TWaitCursor() { SysUtil.ReleaseWait(); }

// An exception must not leave the worker thread: it is kept in Error, for raiseAfterWorker to
// rethrow on the calling thread.
void runOnWorker(const std::function<void()> &Work, std::exception_ptr &Error) {
  const auto guarded = [&] {
    try {
      Work();
    } catch (...) {
      // An error already there wins over a later one.
      if (!Error)
        Error = std::current_exception();
    }
  };
  // Off the main thread, or without an application object, Work runs directly on the calling
  // thread.
  if (TThreadUtil::IsMainThread() && QCoreApplication::instance())
    ThreadUtil.RunWait(guarded);
  else
    guarded();
}

void raiseAfterWorker(const std::exception_ptr &Error, int FailedFiles) {
  if (FailedFiles <= 0 && !Error)
    return;
  const Exception summary(LangFormat(QStringLiteral("Error.AddFile.Summary"), QString::number(FailedFiles),
                                     ExceptionUtil.GetLogFileName()));
  if (!Error) {
    ExceptionUtil.Throw(summary);  // shown and logged; the run itself went through
    return;
  }
  // The rethrown error says nothing of the failed files, so their count goes to the log first.
  if (FailedFiles > 0)
    ExceptionUtil.Log(summary);
  std::rethrow_exception(Error);
}

}  // namespace talvenor::base
