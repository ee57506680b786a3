// The server locks of an add: the partition trees a batch writes into, and which errors drop
// the batch's transaction with them.
#include "base/BaseAddingPrivate.h"

#include "base/BasePartitionPrivate.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"

#include <QCryptographicHash>

#include <algorithm>

#include <errmsg.h>

namespace talvenor::base::add {

/// The session itself is gone, and with it every server lock it held.
bool lostSession(const EMyError &Error) {
  return Error.ErrorCode() == CR_SERVER_GONE_ERROR || Error.ErrorCode() == CR_SERVER_LOST;
}

/// Errors after which the batch's whole transaction is dropped: those the write helper runs a
/// batch once more after.
bool replayable(const EMyError &Error) { return GivenUpByServer(Error, true); }

QString folderLockName(const QString &Database, const QString &Folder) {
  // Hashed: a lock name is at most 64 characters.
  const QByteArray key = (Database + u'/' + Folder).toUtf8();
  return QStringLiteral("talvenor.folder.") +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex());
}

namespace {

/// The partitions a batch into Partition writes into (Targets beside it), each with the name it is
/// refused under (Names: the names of sub-partitions the add made or found).
void addTargets(const TBasePartition &Partition, const QList<int> &Targets, const QHash<int, QString> &Names,
                QList<int> &Roots, QStringList &RootNames) {
  Roots = {Partition.DBID.AsInteger()};
  RootNames = {Partition.Name.AsString()};
  for (const int target : Targets)
    if (!Roots.contains(target)) {
      Roots << target;
      RootNames << Names.value(target, Partition.Name.AsString());
    }
}

/// Raises for the first of Roots that Rows lacks.
void requireTargets(TBaseSession &Session, const QList<int> &Roots, const QStringList &RootNames,
                    const std::vector<partition::TPartitionRow> &Rows) {
  for (qsizetype i = 0; i < Roots.size(); ++i)
    if (std::none_of(Rows.begin(), Rows.end(),
                     [root = Roots[i]](const partition::TPartitionRow &row) { return row.Id == root; })) {
      // A base replaced since the add began has lost the partitions it made: that is the news.
      Session.CheckNotRestored();
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Gone"), RootNames[i]));
    }
}

}  // namespace

/// Takes the locks of the partition trees a batch of an add writes into (the archive has one of its
/// own), and checks, under them, that Partition and each of Targets still exist (Names: the names of
/// sub-partitions the add made or found): a sync of the tree, a delete of one of its partitions and
/// another add's batch into it wait for this batch, or it for them. The names of the locks taken
/// are appended to Taken, also when it raises.
void lockAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                   const QHash<int, QString> &Names, int WaitSeconds, const std::shared_ptr<IProcessDisplay> &Display,
                   QStringList &Taken) {
  using namespace talvenor::base::partition;
  const auto waiting = [&Display](const QString &holder) {
    if (Display)
      Display->ProcessName(LangFormat(QStringLiteral("WaitingForWorkstation"), holder));
  };
  if (Partition.IsArchive()) {
    const QString tree = treeLockName(Session.Database(), 0);
    QString holder;
    if (!Session.TakeNamedLock(TLockRank::Tree, tree, WaitSeconds, holder, waiting))
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Busy"), Partition.Name.AsString(), holder));
    Taken << tree;
    return;
  }
  QList<int> roots;
  QStringList names;
  addTargets(Partition, Targets, Names, roots, names);
  requireTargets(Session, roots, names, lockedPartitionRows(Session, roots, WaitSeconds, names, waiting, &Taken));
}

void checkAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                    const QHash<int, QString> &Names) {
  if (Partition.IsArchive())
    return;
  QList<int> roots;
  QStringList names;
  addTargets(Partition, Targets, Names, roots, names);
  requireTargets(Session, roots, names, partition::readPartitionRows(Session));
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
