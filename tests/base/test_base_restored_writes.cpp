// A workstation's writes while another restores the base: the restore's swap waits for a session
// that holds a table of the base, and the write comes in behind the swap, after the moment at which
// a check made before the write would still see the old base. Whatever the write is, it lands in
// no row of the restored base and says that the base was restored.
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseUserStore.h"

#include "foundation/Exceptions.h"
#include "tests/base/basefilestorefixture.h"
#include "tests/base/scratchrestore.h"

#include <exception>
#include <functional>
#include <thread>

using talvenor::test::BaseFileStoreTest;
using talvenor::test::restoredText;
using talvenor::test::TScratchRestore;
using talvenor::test::waitForMetadataWaits;

namespace {

/// The partitions, files and artists of the base the connection is on, as one text.
QString state(TDBConnection &Base) {
  const auto rows = [&](const char *Table, const char *Columns) {
    auto lock = Base.Lock();
    Base.ExecuteQuery(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', %1) ORDER BY 1) FROM `%2`")
                          .arg(QLatin1String(Columns), QLatin1String(Table)),
                      QString());
    return Base.Query().AsString(0);
  };
  return rows("Partition", "`Partition_Id`, IFNULL(`Partition_FId`, '-'), `Partition_Name`") + u'|' +
         rows("File", "`File_Id`, IFNULL(`Partition_Id`, '-'), `File_Name`") + u'|' +
         rows("Artist", "`Artist_Id`, `Artist_Name`");
}

using WorkstationRestore = BaseFileStoreTest;

}  // namespace

TEST_F(WorkstationRestore, AWriteHeldUpByTheSwapLandsInNoRowOfTheRestoredBase) {
  const int studio = partition(QStringLiteral("Studio"));
  const int jingles = partition(QStringLiteral("Jingles"));
  const int file = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), studio);
  TBaseArtist artist;
  artist.Name = QStringLiteral("Artist");
  TBaseRecords(session_).SaveBaseData(artist);
  const auto partitionRecord = [](int id, const char *name) {
    auto p = std::make_unique<TBasePartition>();
    p->DBID = id;
    p->Name = QString::fromLatin1(name);
    return p;
  };
  struct Case {
    const char *what;
    std::function<void()> write;
  };
  // clang-format off
  const QList<Case> cases{
      {"a record deleted", [&] { TBaseRecords(session_).DeleteBaseData(tblArtist, artist.DBID); }},
      {"a record saved",
       [&] {
         TBaseArtist mine;
         mine.DBID = artist.DBID;
         mine.Name = QStringLiteral("Mine");
         TBaseRecords(session_).SaveBaseData(mine);
       }},
      {"a file moved to another partition",
       [&] {
         TBaseFile f;
         f.DBID = file;
         TBaseFileStore(session_).ChangeFilePartition(f, *partitionRecord(jingles, "Jingles"));
       }},
      {"a partition renamed", [&] { TBasePartitionTree(session_).UpdatePartition(*partitionRecord(studio, "Mine")); }},
      {"a partition moved",
       [&] { TBasePartitionTree(session_).ChangeParentPartition(*partitionRecord(studio, "Studio"), *partitionRecord(jingles, "Jingles")); }},
      {"a partition deleted", [&] { TBasePartitionTree(session_).DeletePartition(*partitionRecord(studio, "Studio"), true); }},
      {"a sub-partition made",
       [&] {
         TBasePartition child;
         child.Name = QStringLiteral("Child");
         child.ParentID = studio;
         TBasePartitionTree(session_).AddPartition(child, false);
       }},
  };
  // clang-format on
  TBaseSession holder;
  openSession(holder);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
    // Taken now: once the write runs, the connection's lock is the write's until it ends.
    const TDBLogin login = session_.DBLogin();
    TScratchRestore restore(login, name_);
    // The backup holds other rows under the identifiers this workstation knows.
    restore.Backup(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = CONCAT('Restored ', `Partition_Id`)"));
    restore.Backup(QStringLiteral("UPDATE `Artist` SET `Artist_Name` = 'Restored artist'"));
    restore.Backup(QStringLiteral("UPDATE `File` SET `File_Name` = 'restored.mp3'"));
    const QString restored = state(restore.BackupBase());
    // Another session holds a table the swap needs after those the writes touch.
    {
      auto lock = holder.Lock();
      holder.ExecuteRaw("START TRANSACTION");
      holder.ExecuteRaw("SELECT COUNT(*) FROM `Rate`");
    }
    std::thread swap([&] { restore.Swap(); });
    ASSERT_TRUE(waitForMetadataWaits(login, name_, 1));
    QString said;
    std::thread writer([&] {
      try {
        c.write();
      } catch (const Exception &e) {
        said = e.message();
      }
    });
    // The write waits behind the swap; then the swap goes on.
    const bool heldUp = waitForMetadataWaits(login, name_, 2);
    {
      auto lock = holder.Lock();
      holder.ExecuteRaw("COMMIT");
    }
    swap.join();
    writer.join();
    EXPECT_TRUE(heldUp);
    ASSERT_TRUE(restore.Swapped());
    EXPECT_EQ(said, restoredText());
    EXPECT_EQ(state(session_), restored);
  }
}

// A login that fails after a restore (a wrong password, a lost connection) leaves the workstation
// where it was: its writes are still checked against the base it logged in to, and refused.
TEST_F(WorkstationRestore, AFailedLoginAfterARestoreLetsNoWriteThrough) {
  const int studio = partition(QStringLiteral("Studio"));
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  TScratchRestore restore(session_.DBLogin(), name_);
  restore.Backup(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored'"));
  restore.Swap();
  ASSERT_TRUE(restore.Swapped());
  const QString restored = state(session_);
  EXPECT_FALSE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QStringLiteral("not the password")));
  TBasePartition mine;
  mine.DBID = studio;
  mine.Name = QStringLiteral("Mine");
  try {
    TBasePartitionTree(session_).UpdatePartition(mine);
    ADD_FAILURE() << "the rename went through";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), restoredText());
  }
  EXPECT_EQ(state(session_), restored);
  // A login that succeeds works on the restored base.
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  TBasePartitionTree(session_).UpdatePartition(mine);
  EXPECT_NE(state(session_), restored);
}
