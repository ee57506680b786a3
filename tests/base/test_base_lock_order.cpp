// The one order of locks (TLockRank), checked by a Debug build: a write that awaits a lock of a
// lower rank while it holds one of a higher rank is caught the moment it takes it, whether or not
// another workstation waits for it then; locks in the order, and a lock only tried, pass.
#include "base/BaseFileStore.h"
#include "base/BasePartitionPrivate.h"
#include "tests/base/basefilestorefixture.h"

#include <QScopeGuard>

#include <atomic>
#include <thread>

using talvenor::test::BaseFileStoreTest;

namespace {

class LockOrder : public BaseFileStoreTest {
protected:
  /// The misorders Work made, each as the message that would stop a Debug build.
  QStringList misordersOf(const std::function<void()> &Work) {
    QStringList said;
    TBaseSession::SetLockOrderHookForTests([&said](const QString &Text) { said << Text; });
    const auto reset = qScopeGuard([] { TBaseSession::SetLockOrderHookForTests({}); });
    Work();
    return said;
  }
  /// A named lock of Rank, awaited for a second when another session held it.
  void take(TLockRank Rank, const QString &Name) {
    QString holder;
    ASSERT_TRUE(session_.TakeNamedLock(Rank, Name, 1, holder));
  }
};

}  // namespace

TEST_F(LockOrder, AWriteAwaitingALowerRankThanItHoldsIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the order is checked by Debug builds";
#endif
  const int p1 = partition(QStringLiteral("P1"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), p1);
  const QString tree = TBaseSession::ServerLockName(QStringLiteral("test.tree"), name_, p1);
  const QString name = TBaseSession::ServerLockName(QStringLiteral("test.name"), name_, 1);
  const auto lockFile = [&] { TBaseFileStore(session_).LockFileRows({file}); };
  const auto lockPartition = [&] { talvenor::base::partition::requirePartition(session_, p1, QStringLiteral("P1")); };
  struct Case {
    const char *what;
    std::function<void()> run;
    QStringList said;  ///< the misorders caught, in order
  };
  const std::vector<Case> cases{
      {"a file's row after its partition's",
       [&] {
         RunBaseWrite(session_, [&] {
           lockPartition();
           lockFile();
         });
       },
       {QStringLiteral("Lock order: a FileRow lock awaited while a PartitionRow lock is held")}},
      {"a tree's lock awaited inside a write that holds a row",
       [&] {
         RunBaseWrite(session_, [&] {
           lockFile();
           take(TLockRank::Tree, tree);
         });
       },
       {QStringLiteral("Lock order: a Tree lock awaited while a FileRow lock is held")}},
      {"a tree's lock awaited while a name's is held",
       [&] {
         take(TLockRank::Name, name);
         take(TLockRank::Tree, tree);
       },
       {QStringLiteral("Lock order: a Tree lock awaited while a Name lock is held")}},
      {"a name only tried inside a write still counts as held",
       [&] {
         RunBaseWrite(session_, [&] {
           lockFile();
           QString holder;
           ASSERT_TRUE(session_.TakeNamedLock(TLockRank::Name, name, 0, holder));
         });
         take(TLockRank::Tree, tree);
       },
       {QStringLiteral("Lock order: a Tree lock awaited while a Name lock is held")}},
      {"the documented order: a tree, a name, then rows of files before partitions",
       [&] {
         take(TLockRank::Tree, tree);
         take(TLockRank::Name, name);
         RunBaseWrite(session_, [&] {
           lockFile();
           lockPartition();
         });
       },
       {}},
      {"rows are held to their write's end, named locks to their release",
       [&] {
         take(TLockRank::Name, name);
         RunBaseWrite(session_, lockPartition);
         session_.ReleaseNamedLock(name);
         RunBaseWrite(session_, lockFile);
         take(TLockRank::Tree, tree);
       },
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(misordersOf(c.run), c.said);
    EXPECT_FALSE(session_.InTransaction());
    session_.ReleaseNamedLocks({tree, name});
  }
}

// The session's notes of the named locks it holds follow the server: a session killed on the
// server (and opened again by its next statement) gave every lock back, and a wait for a name's
// lock that the server cut took nothing. A tree's lock awaited after either is in order.
TEST_F(LockOrder, NamedLocksTheServerFreedAreNoLongerHeld) {
#ifdef NDEBUG
  GTEST_SKIP() << "the order is checked by Debug builds";
#endif
  const int p1 = partition(QStringLiteral("P1"));
  const QString tree = TBaseSession::ServerLockName(QStringLiteral("test.tree"), name_, p1);
  const QString name = TBaseSession::ServerLockName(QStringLiteral("test.name"), name_, 1);
  TBaseSession other;
  openSession(other);
  const auto otherExec = [&](const QString &Sql) {
    auto lock = other.Lock();
    other.ExecuteRaw(Sql.toUtf8());
  };
  struct Case {
    const char *what;
    std::function<void()> run;
  };
  const std::vector<Case> cases{
      {"held, then the session killed",
       [&] {
         take(TLockRank::Name, name);
         otherExec(QStringLiteral("KILL %1").arg(connectionOf(session_)));
         EXPECT_ANY_THROW(exec(QStringLiteral("DO 1")));  // the loss is found; the next statement opens anew
         take(TLockRank::Tree, tree);
       }},
      {"awaited, and the session killed while it waits",
       [&] {
         otherExec(QStringLiteral("DO GET_LOCK('%1', 0)").arg(name));
         const qint64 mine = connectionOf(session_);
         std::atomic<bool> done{false};
         std::thread waiter([&] {
           QString holder;
           EXPECT_ANY_THROW(session_.TakeNamedLock(TLockRank::Name, name, 60, holder));
           done = true;
         });
         EXPECT_TRUE(waitUntilALockIsAwaited([&] { return done.load(); }));
         otherExec(QStringLiteral("KILL %1").arg(mine));
         waiter.join();
         otherExec(QStringLiteral("DO RELEASE_LOCK('%1')").arg(name));
         take(TLockRank::Tree, tree);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(misordersOf(c.run), QStringList());
    session_.ReleaseNamedLocks({tree, name});
  }
}
