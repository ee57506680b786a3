#pragma once

// A fresh music base with a few partitions and helpers to put file rows into it, for the file
// operations and adding tests.

#include "base/BaseAddingPrivate.h"
#include "base/BaseFile.h"
#include "base/BasePartitionPrivate.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseSession.h"
#include "base/BaseRecords.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/File_Functions.h"
#include "tests/base/basesessionfixture.h"
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QFileInfo>

#include <chrono>
#include <mutex>
#include <functional>
#include <thread>

namespace talvenor::test {

/// A display that runs a hook on the worker as each file of an add or a synchronisation is
/// reached (position 1 is the first): where the tests cancel or change files half-way.
class THookDisplay : public THeadlessProcessDisplay {
public:
  std::function<void(THookDisplay &, int)> Hook;
  void ProcessPosition(int APos) override {
    THeadlessProcessDisplay::ProcessPosition(APos);
    if (Hook)
      Hook(*this, APos);
  }
};

class BaseFileStoreTest : public BaseSessionTest {
protected:
  /// A new partition row (top level without parent).
  int partition(const QString &name, int parent = 0, const QString &folder = {}) {
    TBasePartition p;
    p.Name = name;
    if (parent)
      p.ParentID = parent;
    if (!folder.isEmpty())
      p.Folder = folder;
    TBaseRecords(session_).SaveBaseData(p);
    return p.DBID.AsInteger();
  }
  /// A new file row; partition 0 is the archive.
  int fileRow(const QString &name, const QString &folder, int partitionId, qint64 size = -1) {
    TBaseFile f;
    f.Name = name;
    f.Folder = folder;
    if (partitionId)
      f.Partition.DBID = partitionId;
    if (size >= 0)
      f.FileSize = size;
    TBaseRecords(session_).SaveBaseData(f);
    return f.DBID.AsInteger();
  }
  /// A fade of the file's own, as the file window's save makes one.
  void giveOwnFade(int fileId) {
    exec(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`, `Fade_Personal`) VALUES ('*', 1)"));
    exec(QStringLiteral("UPDATE `File` SET `Fade_Id` = (SELECT MAX(`Fade_Id`) FROM `Fade`) WHERE `File_Id` = %1")
             .arg(fileId));
  }
  /// The partition of a file row: 0 for the archive, -1 without the row.
  int partitionOf(int fileId) {
    const QVariant v =
        scalar(QStringLiteral("SELECT IFNULL(`Partition_Id`, 0) FROM `File` WHERE `File_Id` = %1").arg(fileId));
    return v.isValid() ? v.toInt() : -1;
  }
  void exec(const QString &sql) {
    auto lock = session_.Lock();
    session_.ExecuteRaw(sql.toUtf8());
  }
  /// Another workstation's session with the test base.
  void openSession(TBaseSession &Other) {
    applyLogin(Other, env_);
    Other.Connect(name_);
  }
  /// What sessions of the test base other than Watcher hold at this moment that a write of the
  /// file at Path or of the artist's name waits for: the lock of the file's folder or of the
  /// artist's name, or a transaction open (the rows of an add's or a sync's batch); none: empty.
  QStringList heldAgainst(TBaseSession &Watcher, const QString &Path, const QString &Artist, int Tree = -1) {
    TBaseArtist artist;
    artist.Name = Artist;
    auto lock = Watcher.Lock();
    Watcher.ExecuteQuery(
        QStringLiteral("SELECT IS_USED_LOCK(:Folder), IS_USED_LOCK(%1), IS_USED_LOCK(:Tree)")
            .arg(NameLockSQL(Watcher, artist.TableName(), artist.NameColumn(), TDBQuery::SQLLiteral(Artist))),
        QString(),
        {QStringLiteral("Folder"),
         talvenor::base::add::folderLockName(name_, TFileUtil::AddSlash(BaseFolderPath(QFileInfo(Path).path()))),
         QStringLiteral("Tree"), Tree < 0 ? QString() : talvenor::base::partition::treeLockName(name_, Tree)});
    QStringList held;
    if (!Watcher.Query().IsNull(0))
      held << QStringLiteral("the file's folder");
    if (!Watcher.Query().IsNull(1))
      held << QStringLiteral("the artist's name");
    if (!Watcher.Query().IsNull(2))
      held << QStringLiteral("the tree's lock");
    // InnoDB's table of transactions (information_schema.INNODB_TRX) is a copy made at most every
    // 100 ms by whoever reads it, other tests on the server too: it may still show a batch that
    // has committed. The engine's status is written at the moment it is asked for.
    QSet<QString> others;
    Watcher.ExecuteQuery(QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND `ID` <> "
                                        "CONNECTION_ID()"),
                         QString(), {QStringLiteral("Db"), name_});
    for (TDBQuery &q = Watcher.Query(); !q.Eof(); q.Next())
      others << q.Value(0).toString();
    Watcher.ExecuteQuery(QStringLiteral("SHOW ENGINE INNODB STATUS"), QString());
    const QString status = Watcher.Query().Value(2).toString();
    static const QRegularExpression thread(QStringLiteral("(?:MariaDB|MySQL) thread id (\\d+)"));
    for (const QString &trx : status.split(QStringLiteral("\n---TRANSACTION "))) {
      const QRegularExpressionMatch m = thread.match(trx);
      if (trx.section(u'\n', 0, 0).contains(QStringLiteral(", ACTIVE")) && m.hasMatch() &&
          others.contains(m.captured(1))) {
        held << QStringLiteral("a transaction");
        break;
      }
    }
    return held;
  }
  /// Whether the transaction of the server's session Connection waits for a row lock, as the
  /// engine's status says at this moment (its table of transactions leaves out a transaction that
  /// waits in this server's version).
  static bool waitsForARow(TBaseSession &Watcher, qint64 Connection) {
    auto lock = Watcher.Lock();
    Watcher.ExecuteQuery(QStringLiteral("SHOW ENGINE INNODB STATUS"), QString());
    const QString status = Watcher.Query().Value(2).toString();
    const QString thread = QStringLiteral(" thread id %1,").arg(Connection);
    for (const QString &trx : status.split(QStringLiteral("\n---TRANSACTION ")))
      if (trx.contains(thread) && trx.contains(QStringLiteral("\nLOCK WAIT ")))
        return true;
    return false;
  }
  /// The server's session of Session.
  static qint64 connectionOf(TBaseSession &Session) {
    auto lock = Session.Lock();
    Session.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    return Session.Query().Value(0).toLongLong();
  }
  /// The reads of one file by an add or a sync, each looked at from another session the moment
  /// it starts (heldAgainst); Mutex guards the rest, which the reading worker writes.
  struct TWatchedReads {
    std::mutex Mutex;
    int Reads = 0;
    QStringList Held;
  };
  /// Watches the reads of Path from Watcher, for the file's folder and Artist (and the lock of the
  /// partition tree Tree, when given), until the guard returned goes.
  [[nodiscard]] auto watchReads(TWatchedReads &Watched, const QString &Path, TBaseSession &Watcher,
                                const QString &Artist, int Tree = -1) {
    session_.SetFileReadHookForTests([this, &Watched, Path, &Watcher, Artist, Tree](const QString &read) {
      if (read != Path)
        return;
      const std::lock_guard guard(Watched.Mutex);
      ++Watched.Reads;
      Watched.Held << heldAgainst(Watcher, Path, Artist, Tree);
    });
    return qScopeGuard([this] { session_.SetFileReadHookForTests({}); });
  }
  /// Kills every session on the test base but the test's own: the add's or the sync's worker
  /// session, which the test's session does not reach.
  void killWorkerSessions() {
    TBaseSession killer;
    openSession(killer);
    auto lock = killer.Lock();
    killer.ExecuteQuery(QStringLiteral("SELECT `ID` FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND `ID` <> "
                                       "CONNECTION_ID() AND `COMMAND` <> 'Killed'"),
                        QString(), {QStringLiteral("Db"), name_});
    QList<qint64> sessions;
    for (TDBQuery &q = killer.Query(); !q.Eof(); q.Next())
      sessions << q.Value(0).toLongLong();
    auto own = session_.Lock();
    session_.ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    const qint64 mine = session_.Query().Value(0).toLongLong();
    for (qint64 id : sessions)
      if (id != mine)
        killer.ExecuteRaw(QByteArray("KILL ") + QByteArray::number(id));
  }
  /// The worker's session killed, and the lock of the partition tree Tree taken by another
  /// workstation (Locker) as soon as the server has freed it with the session. Returns the files
  /// committed by then: a batch also ends by the clock, so on a slow machine a batch before the
  /// one the kill cut off may have committed; those stay, and nothing may come after them.
  int killWorkerAndTakeTreeLock(TBaseSession &Locker, int Tree) {
    killWorkerSessions();
    openSession(Locker);
    auto lock = Locker.Lock();
    Locker.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 60)"), QString(),
                        {QStringLiteral("Name"), talvenor::base::partition::treeLockName(name_, Tree)});
    EXPECT_EQ(Locker.Query().Value(0).toInt(), 1);
    Locker.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM `File`"), QString());
    return Locker.Query().Value(0).toInt();
  }
  /// Waits until a session on the test base waits for a named server lock, or Finished says the
  /// other side ended without waiting; false when neither happened within a generous deadline.
  bool waitUntilALockIsAwaited(const std::function<bool()> &Finished) {
    TBaseSession watcher;
    openSession(watcher);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        auto lock = watcher.Lock();
        watcher.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = :Db AND "
                                            "`STATE` = 'User lock'"),
                             QString(), {QStringLiteral("Db"), name_});
        if (watcher.Query().Value(0).toInt() > 0)
          return true;
      }
      if (Finished())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace of the polls only
    }
    return false;
  }
  /// Statements this session has sent so far (the status query itself counts one).
  qint64 questions() {
    auto lock = session_.Lock();
    session_.ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"), QString());
    return session_.Query().Value(1).toLongLong();
  }
};

}  // namespace talvenor::test
