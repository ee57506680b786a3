// The server locks of an add: the partition trees a batch writes into, and which errors drop
// the batch's transaction with them.
#include "base/BaseAddingPrivate.h"

#include "base/BasePartitionPrivate.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"

#include <algorithm>

#include <errmsg.h>
#include <mysqld_error.h>

namespace talvenor::base::add {

/// The session itself is gone, and with it every server lock it held.
bool lostSession(const EMyError &Error) {
  return Error.ErrorCode() == CR_SERVER_GONE_ERROR || Error.ErrorCode() == CR_SERVER_LOST;
}

/// Errors after which the server has dropped the whole transaction.
bool replayable(const EMyError &Error) {
  return ChosenAsDeadlockVictim(Error) || Error.ErrorCode() == ER_LOCK_WAIT_TIMEOUT || lostSession(Error);
}

/// Takes the locks of the partition trees a batch of an add writes into (the archive has one of its
/// own), and checks, under them, that Partition and each of Targets still exist (Names: the names of
/// sub-partitions the add made or found): a sync of the tree, a delete of one of its partitions and
/// another add's batch into it wait for this batch, or it for them. The names of the locks taken
/// are appended to Taken, also when it raises.
void lockAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                   const QHash<int, QString> &Names, int WaitSeconds, const std::shared_ptr<IProcessDisplay> &Display,
                   QStringList &Taken) {
  using namespace talvenor::base::partition;
  const int id = Partition.DBID.AsInteger();
  const QString name = Partition.Name.AsString();
  const auto waiting = [&Display](const QString &holder) {
    if (Display)
      Display->ProcessName(LangFormat(QStringLiteral("WaitingForWorkstation"), holder));
  };
  if (Partition.IsArchive()) {
    const QString tree = treeLockName(Session.Database(), 0);
    QString holder;
    if (!Session.TakeNamedLock(tree, WaitSeconds, holder, waiting))
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Busy"), name, holder));
    Taken << tree;
    return;
  }
  QList<int> roots{id};
  QStringList names{name};
  for (const int target : Targets)
    if (!roots.contains(target)) {
      roots << target;
      names << Names.value(target, name);
    }
  const std::vector<TPartitionRow> rows = lockedPartitionRows(Session, roots, WaitSeconds, names, waiting, &Taken);
  for (qsizetype i = 0; i < roots.size(); ++i)
    if (std::none_of(rows.begin(), rows.end(),
                     [root = roots[i]](const TPartitionRow &row) { return row.Id == root; })) {
      // A base replaced since the add began has lost the partitions it made: that is the news.
      Session.CheckNotRestored();
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Gone"), names[i]));
    }
}

TBatchLocks::TBatchLocks(TBaseSession &Session, const std::function<void(const QList<int> &, QStringList &)> &Lock,
                         const QList<int> &Targets)
    : FSession(Session) {
  if (!Lock)
    return;
  try {
    Lock(Targets, FTaken);
  } catch (...) {
    FSession.ReleaseNamedLocks(FTaken);
    throw;
  }
}

TBatchLocks::~TBatchLocks() { FSession.ReleaseNamedLocks(FTaken); }

}  // namespace talvenor::base::add
