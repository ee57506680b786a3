// Partition operations on the private test server: the archive refused, folder moves that stop at
// folder boundaries and write only what changed, deleting a subtree as stored, re-parenting that
// refuses a cycle, commands on a partition another workstation deleted.
#include "foundation/Language_Functions.h"
#include "base/BasePartitionTree.h"
#include "tests/base/basefilestorefixture.h"

#include <algorithm>
#include <functional>

using talvenor::test::BaseFileStoreTest;

namespace {

// The helpers read rows straight from the tables, so that an operation is judged by what it stored
// and not by the records it was given.
class PartitionOpsTest : public BaseFileStoreTest {
protected:
  /// A partition record holding the row's identifier and folder.
  std::unique_ptr<TBasePartition> record(int id, const QString &folder = {}) {
    // Name, parent and children stay unset, so an operation given such a record cannot learn the
    // subtree from it and has to read that from the server.
    auto p = std::make_unique<TBasePartition>();
    p->DBID = id;
    p->Folder = folder;
    return p;
  }
  QString folderOf(int partitionId) {
    return scalar(
               QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Id` = %1").arg(partitionId))
        .toString();
  }
  QString pathOf(int fileId) {
    return scalar(QStringLiteral("SELECT `File_Path` FROM `File` WHERE `File_Id` = %1").arg(fileId)).toString();
  }
  bool exists(int partitionId) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(partitionId))
               .toInt() == 1;
  }
  /// Rows an UPDATE touched from now on, as "P<id>" and "F<id>".
  void recordUpdates() {
    // An AFTER UPDATE trigger runs for a row even when the new values equal the old ones. A
    // needless rewrite of an unchanged folder therefore leaves an entry as well, and a row written
    // twice leaves two.
    exec(QStringLiteral("CREATE TABLE `Touched` (`What` varchar(20))"));
    exec(QStringLiteral("CREATE TRIGGER `TouchP` AFTER UPDATE ON `Partition` FOR EACH ROW INSERT INTO `Touched` "
                        "VALUES (CONCAT('P', OLD.`Partition_Id`))"));
    exec(QStringLiteral("CREATE TRIGGER `TouchF` AFTER UPDATE ON `File` FOR EACH ROW INSERT INTO `Touched` "
                        "VALUES (CONCAT('F', OLD.`File_Id`))"));
  }
  /// Rows the server's handlers read for this session so far (all of Handler_read_*).
  qint64 rowsRead() {
    // The lock is held until the last row is read, because the result stays in the session's
    // shared query.
    auto lock = session_.Lock();
    // The backslash keeps LIKE from taking the underscore as a wildcard for one character.
    session_.ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Handler\\_read\\_%'"), QString());
    qint64 sum = 0;
    for (TDBQuery &q = session_.Query(); !q.Eof(); q.Next())
      sum += q.Value(1).toLongLong();
    return sum;
  }
  QStringList touched() {
    QStringList result;
    auto lock = session_.Lock();
    // Sorted as text, so "P10" comes before "P9", the same order that sorting a string list gives
    // the expected names. Duplicates are kept.
    session_.ExecuteQuery(QStringLiteral("SELECT `What` FROM `Touched` ORDER BY `What`"), QString());
    for (TDBQuery &q = session_.Query(); !q.Eof(); q.Next())
      result << q.AsString(0);
    return result;
  }
};

}  // namespace

TEST_F(PartitionOpsTest, TheArchiveIsRefusedAndNothingIsSent) {
  const auto owned = record(partition(QStringLiteral("P")));
  TBasePartition &p = *owned;
  TBasePartition &archive = session_.ArchivePartition();
  // Taken after the partition above was inserted, so that its statements do not count.
  const qint64 before = questions();
  EXPECT_THROW(TBasePartitionTree(session_).UpdatePartition(archive), Exception);
  // The archive is refused both as the new parent and, in the next line, as the partition to be
  // moved.
  EXPECT_THROW(TBasePartitionTree(session_).ChangeParentPartition(p, archive), Exception);
  EXPECT_THROW(TBasePartitionTree(session_).ChangeParentPartition(archive, p), Exception);
  EXPECT_THROW(TBasePartitionTree(session_).DeletePartition(archive, true), Exception);
  // Unlike the calls above, a folder change on the archive is passed over without an exception.
  TBasePartitionTree(session_).UpdatePartitionFolder(archive, QStringLiteral("/m/"));
  // Reading the counter is itself a statement, hence the 1. A larger difference would mean that
  // one of the five calls had sent something before it stopped.
  EXPECT_EQ(questions(), before + 1);  // the status query itself

  // A partition with a row is written: name, folder, flag.
  p.Name = QStringLiteral("Renamed");
  p.Folder = QStringLiteral("/m/x/");
  p.Sync = true;
  TBasePartitionTree(session_).UpdatePartition(p);
  EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(`Partition_Name`, '|', `Partition_Folder`, '|', `Partition_Synch`) "
                                  "FROM `Partition` WHERE `Partition_Id` = %1")
                       .arg(p.DBID.AsInteger()))
                .toString(),
            QStringLiteral("Renamed|/m/x/|1"));
}

TEST_F(PartitionOpsTest, AFolderMoveFollowsFolderBoundariesAndWritesOnlyWhatChanged) {
  struct Case {
    const char *what;
    QString from, to;
    QList<std::pair<QString, QString>> partitions;  // sub-partition folder: stored -> after
    QList<std::pair<QString, QString>> files;       // file folder in the first sub-partition: stored -> after
  };
  // "/m/OldStuff/" begins with the same letters as "/m/Old" but is another folder, so comparing
  // plain prefixes would move it by mistake. In the last case the new folder lies inside the old
  // one: "/m/Old/A/" must become "/m/Old/Sub/A/" and stop there, since a second pass would find
  // the result under the old folder again and give "/m/Old/Sub/Sub/A/".
  const Case cases[] = {
      {"plain move",
       QStringLiteral("/m/Old/"),
       QStringLiteral("/n/New/"),
       {{"/m/Old/Sub/", "/n/New/Sub/"},
        {"/m/old/Sub/", "/m/old/Sub/"},  // another folder on this file system
        {"/m/OldStuff/", "/m/OldStuff/"},
        {"/f/Else/", "/f/Else/"},
        {"/m/Old/Sub/Deep", "/n/New/Sub/Deep/"},  // stored without "/": written in its clean spelling
        {"/m/Old", "/n/New/"},
        {"/m//Old/./Sub2", "/n/New/Sub2/"}},
       {{"/m/Old/Sub/", "/n/New/Sub/"}, {"/m/OldStuff/", "/m/OldStuff/"}, {"/m/old/Sub/", "/m/old/Sub/"}}},
      {"old folder without /",
       QStringLiteral("/m/Old"),
       QStringLiteral("/n/New/"),
       {{"/m/Old/Sub/", "/n/New/Sub/"}, {"/m/OldStuff/", "/m/OldStuff/"}},
       {{"/m/Old/", "/n/New/"}, {"/m/OldStuff/x/", "/m/OldStuff/x/"}}},
      {"into its own sub-folder",
       QStringLiteral("/m/Old/"),
       QStringLiteral("/m/Old/Sub/"),
       {{"/m/Old/A/", "/m/Old/Sub/A/"}, {"/m/Old/Sub/", "/m/Old/Sub/Sub/"}},
       {{"/m/Old/", "/m/Old/Sub/"}, {"/m/Old/Sub/", "/m/Old/Sub/Sub/"}}},
  };
  // The triggers are created once for the whole loop; each case empties the table just before its
  // move.
  recordUpdates();
  for (const Case &c : cases) {
    // The root is stored with the new folder already. The move has to follow it in the rows below
    // and leave the root's own row alone, which is why the root is missing from the expected
    // writes.
    const int root = partition(QStringLiteral("Root"), 0, c.to);
    std::vector<int> subs;
    int parent = root;
    for (const auto &[stored, after] : c.partitions) {
      subs.push_back(partition(stored, parent, stored));
      // The size is tested after the push: with one entry the next row goes below it, afterwards
      // back to the root. The subtree is thus two levels deep, enough to show that the move goes
      // beyond direct children.
      parent = subs.size() == 1 ? subs.front() : root;  // the second one below the first, the rest flat
    }
    std::vector<int> files;
    for (const auto &[stored, after] : c.files)
      files.push_back(fileRow(QStringLiteral("a.mp3"), stored, subs.front()));
    // Changes the row by SQL alone. A move that wrote whole file records back, and not just the
    // path, could overwrite this value.
    exec(QStringLiteral("UPDATE `File` SET `File_Song` = 'edited elsewhere' WHERE `File_Id` = %1").arg(files.front()));
    // A partition outside the subtree whose folder lies in the old one stays.
    const int outside = partition(QStringLiteral("Outside"), 0, c.from + QStringLiteral("X/"));
    // This file lies in the folder being moved but belongs to a partition outside the subtree:
    // membership decides, not the path alone.
    const int outsideFile = fileRow(QStringLiteral("o.mp3"), c.from, outside);
    // The edit of the song above has fired the trigger for files, so the notes are cleared right
    // before the move.
    exec(QStringLiteral("DELETE FROM `Touched`"));

    // The record carries the new folder and the second argument the old one.
    TBasePartitionTree(session_).UpdatePartitionFolder(*record(root, c.to), c.from);

    QStringList expectTouched;
    for (size_t i = 0; i < subs.size(); ++i) {
      EXPECT_EQ(folderOf(subs[i]), c.partitions[qsizetype(i)].second) << c.what << " " << i;
      // A write is expected just where the stored and the final spelling differ. "/m/Old" counts
      // as changed, "/m/old/Sub/" does not.
      if (c.partitions[qsizetype(i)].first != c.partitions[qsizetype(i)].second)
        expectTouched << QStringLiteral("P%1").arg(subs[i]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(pathOf(files[i]), c.files[qsizetype(i)].second) << c.what << " " << i;
      if (c.files[qsizetype(i)].first != c.files[qsizetype(i)].second)
        expectTouched << QStringLiteral("F%1").arg(files[i]);
    }
    EXPECT_EQ(folderOf(root), c.to) << c.what;
    EXPECT_EQ(folderOf(outside), c.from + QStringLiteral("X/")) << c.what;
    EXPECT_EQ(pathOf(outsideFile), BaseFolderPath(c.from)) << c.what;  // saved in its clean spelling
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT `File_Song` FROM `File` WHERE `File_Id` = %1").arg(files.front())).toString(),
        QStringLiteral("edited elsewhere"))
        << c.what;
    expectTouched.sort();
    // Comparing the full list also catches extra entries: the root, the outside partition, or a
    // row updated twice.
    EXPECT_EQ(touched(), expectTouched) << c.what;
  }
}

TEST_F(PartitionOpsTest, AFolderMoveThatFailsHalfWayLeavesEverythingAsItWas) {
  const int root = partition(QStringLiteral("Root"), 0, QStringLiteral("/n/New/"));
  const int sub = partition(QStringLiteral("Sub"), root, QStringLiteral("/m/Old/Sub/"));
  std::vector<int> files;
  for (int i = 0; i < 6; ++i)
    files.push_back(fileRow(QStringLiteral("f%1.mp3").arg(i), QStringLiteral("/m/Old/Sub/"), sub));
  // @n belongs to the connection and starts as NULL, so IFNULL begins the count at 0. The fifth
  // file updated raises the error, when four of the six have already been rewritten and must be
  // taken back.
  exec(QStringLiteral("CREATE TRIGGER `Fifth` BEFORE UPDATE ON `File` FOR EACH ROW BEGIN SET @n = IFNULL(@n, 0) + 1; "
                      "IF @n = 5 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'fifth'; END IF; END"));
  EXPECT_THROW(TBasePartitionTree(session_).UpdatePartitionFolder(*record(root, QStringLiteral("/n/New/")),
                                                                  QStringLiteral("/m/Old/")),
               EMyError);
  // The sub-partition's folder must be the old one too, although it was a file's update that
  // failed: folders and paths change together or not at all.
  EXPECT_EQ(folderOf(sub), QStringLiteral("/m/Old/Sub/"));
  for (const int f : files)
    EXPECT_EQ(pathOf(f), QStringLiteral("/m/Old/Sub/"));
  // The error must not leave the transaction open, or later statements of this session would join
  // it.
  EXPECT_FALSE(session_.InTransaction());
}

TEST_F(PartitionOpsTest, DeletingArchivesTheSubtreeAsStoredInOneTransaction) {
  // A partition beside the deleted ones; its file is checked after both rounds to show that
  // nothing outside the subtree was archived.
  const int other = partition(QStringLiteral("Other"));
  const int otherFile = fileRow(QStringLiteral("o.mp3"), QStringLiteral("/o/"), other);
  for (const bool recurse : {true, false}) {
    const int p = partition(QStringLiteral("P"));
    const int child = partition(QStringLiteral("C"), p);
    const int pFile = fileRow(QStringLiteral("p.mp3"), QStringLiteral("/p/"), p);
    const int childFile = fileRow(QStringLiteral("c.mp3"), QStringLiteral("/c/"), child);
    // Added by another workstation after the frame loaded its tree.
    exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) VALUES ('G', %1)").arg(child));
    // Identifiers are handed out in rising order, so the highest one belongs to the row just
    // inserted.
    const int grandchild = scalar(QStringLiteral("SELECT MAX(`Partition_Id`) FROM `Partition`")).toInt();
    const int grandchildFile = fileRow(QStringLiteral("g.mp3"), QStringLiteral("/g/"), grandchild);
    // The record holds no more than the identifier, so the child and the grandchild can be found
    // only in the stored rows.
    TBasePartitionTree(session_).DeletePartition(*record(p), recurse);
    EXPECT_FALSE(exists(p));
    EXPECT_EQ(partitionOf(pFile), 0);
    EXPECT_EQ(exists(child), !recurse) << recurse;
    EXPECT_EQ(exists(grandchild), !recurse) << recurse;
    // An archived file reads as partition 0. Without recursion the file stays with its own
    // partition, which is kept.
    EXPECT_EQ(partitionOf(childFile), recurse ? 0 : child);
    EXPECT_EQ(partitionOf(grandchildFile), recurse ? 0 : grandchild);
    if (!recurse) {
      // Kept at the top level as stored, the grandchild still under it.
      EXPECT_TRUE(scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(child))
                      .isNull());
      EXPECT_EQ(
          scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(grandchild))
              .toInt(),
          child);
    }
  }
  // Checked after the loop, so it covers the deletion with recursion and the one without.
  EXPECT_EQ(partitionOf(otherFile), other);

  // A row that names itself as its parent ends the walk.
  const int self = partition(QStringLiteral("Self"));
  // Both places marked %1 take the same identifier. The row is now its own child, and a walk that
  // did not remember where it had been would go round without end.
  exec(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = %1 WHERE `Partition_Id` = %1").arg(self));
  const int selfFile = fileRow(QStringLiteral("s.mp3"), QStringLiteral("/s/"), self);
  TBasePartitionTree(session_).DeletePartition(*record(self), true);
  EXPECT_FALSE(exists(self));
  EXPECT_EQ(partitionOf(selfFile), 0);

  // Refused half-way: the files stay where they were.
  const int kept = partition(QStringLiteral("Kept"));
  const int keptFile = fileRow(QStringLiteral("k.mp3"), QStringLiteral("/k/"), kept);
  // From here on the trigger refuses each deletion of a partition, so this part has to come last
  // in the test.
  exec(QStringLiteral("CREATE TRIGGER `NoDelete` BEFORE DELETE ON `Partition` FOR EACH ROW SIGNAL SQLSTATE '45000' "
                      "SET MESSAGE_TEXT = 'refused'"));
  EXPECT_THROW(TBasePartitionTree(session_).DeletePartition(*record(kept), true), EMyError);
  EXPECT_TRUE(exists(kept));
  // The partition's deletion failed, so the file must not be left in the archive: its move there
  // is undone with the rest.
  EXPECT_EQ(partitionOf(keptFile), kept);
}

TEST_F(PartitionOpsTest, ANewParentInsideTheStoredSubtreeIsRefused) {
  const int p = partition(QStringLiteral("P"));
  const int child = partition(QStringLiteral("C"), p);
  // The frame's tree does not know this one yet.
  const int grandchild = partition(QStringLiteral("G"), child);
  const int other = partition(QStringLiteral("Other"));
  // The pointer is kept in a variable because the reference below is used until the end of the
  // test.
  const auto owned = record(p);
  TBasePartition &moved = *owned;
  // Tries the partition itself, its child and its grandchild. Accepting one of them would close a
  // ring and cut the branch off from the top level.
  for (const int parent : {p, child, grandchild}) {
    EXPECT_THROW(TBasePartitionTree(session_).ChangeParentPartition(moved, *record(parent)), Exception) << parent;
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(p)).isNull());
  }
  TBasePartitionTree(session_).ChangeParentPartition(moved, *record(other));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(p)).toInt(),
            other);
  // After a successful move the record passed in carries the new parent as well, so the caller's
  // tree agrees with the row.
  EXPECT_EQ(moved.ParentID.AsInteger(), other);
}

TEST_F(PartitionOpsTest, AFolderMoveGrowsWithTheSubtreeNotItsSquare) {
  // Sub-partitions without a folder: read and passed over, nothing written for them. The work is
  // counted on the server (statements and rows its handlers read for this session), so a busy
  // machine cannot decide.
  struct Work {
    qint64 statements, rowsRead;
  };
  const auto work = [&](int partitions) {
    const int root = partition(QStringLiteral("Root %1").arg(partitions), 0, QStringLiteral("/m/%1/").arg(partitions));
    // MariaDB's sequence table seq_1_to_N yields the numbers 1 to N, so one statement makes all
    // the sub-partitions. They lie directly below the root, and their folder stays NULL.
    exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) SELECT CONCAT('p', `seq`), %1 "
                        "FROM `seq_1_to_%2`")
             .arg(root)
             .arg(partitions));
    // Members in braces are evaluated from left to right, so the statement count is read first
    // here and below. The counting queries then add the same number of statements to both runs and
    // cancel out when these are compared.
    const Work before{questions(), rowsRead()};
    TBasePartitionTree(session_).UpdatePartitionFolder(*record(root, QStringLiteral("/n/%1/").arg(partitions)),
                                                       QStringLiteral("/m/%1/").arg(partitions));
    const Work done{questions() - before.statements, rowsRead() - before.rowsRead};
    // Removes the sub-partitions so that the next run does not read them too. It comes after the
    // measurement and is not part of it.
    exec(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_FId` = %1").arg(root));
    return done;
  };
  const Work small = work(10000);
  const Work large = work(40000);
  EXPECT_EQ(large.statements, small.statements) << "no statement per sub-partition";
  // Four times the rows read, and a little for the counting queries themselves; the square would
  // read sixteen times as many.
  EXPECT_LE(large.rowsRead, small.rowsRead * 5) << small.rowsRead << " rows, then " << large.rowsRead;
  // The lower bound keeps the test meaningful: if the counters missed the walk and stayed near
  // zero, the comparison above could pass without showing anything.
  EXPECT_GE(large.rowsRead, 40000) << "every partition is read once";
}

TEST_F(PartitionOpsTest, CommandsOnAPartitionDeletedElsewhereSayItAndWriteNothing) {
  // This workstation's tree still shows "Shown"; the other workstation deleted it.
  struct Case {
    const char *what;
    std::function<void(TBasePartition &Shown, TBasePartition &Other)> run;
  };
  // clang-format off
  const QList<Case> cases{
      {"a sub-partition made under it",
       [&](TBasePartition &shown, TBasePartition &) {
         TBasePartition child;
         child.Name = QStringLiteral("Child");
         // The new partition names its parent both by identifier and by pointer, as a tree that
         // still shows the deleted one would.
         child.ParentID = shown.DBID;
         child.Parent = &shown;
         TBasePartitionTree(session_).AddPartition(child, false);
       }},
      {"a partition dragged under it",
       [&](TBasePartition &shown, TBasePartition &other) { TBasePartitionTree(session_).ChangeParentPartition(other, shown); }},
      {"it dragged under another", [&](TBasePartition &shown, TBasePartition &other) {
         TBasePartitionTree(session_).ChangeParentPartition(shown, other);
       }},
      {"renamed",
       [&](TBasePartition &shown, TBasePartition &) {
         shown.Name = QStringLiteral("Renamed");
         TBasePartitionTree(session_).UpdatePartition(shown);
         shown.Name = QStringLiteral("Shown");
       }},
      {"deleted", [&](TBasePartition &shown, TBasePartition &) { TBasePartitionTree(session_).DeletePartition(shown, true); }},
  };
  // clang-format on
  TBaseSession other;
  // Plays the other workstation. Deleting through its own session leaves the first one without a
  // sign that the partition is gone.
  openSession(other);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto shown = record(partition(QStringLiteral("Shown")));
    shown->Name = QStringLiteral("Shown");
    const auto moved = record(partition(QStringLiteral("Other")));
    moved->Name = QStringLiteral("Other");
    TBasePartitionTree(other).DeletePartition(*shown, true);
    // Taken after the deletion, so it is the state the command must leave untouched. "-" stands
    // for a NULL parent, which makes a changed parent visible next to an added or renamed row.
    const QString before = scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', `Partition_Id`, "
                                                 "IFNULL(`Partition_FId`, '-'), `Partition_Name`) ORDER BY 1) FROM "
                                                 "`Partition`"))
                               .toString();
    // Stays empty when the command throws nothing, so a command that silently succeeds fails the
    // comparison below.
    QString said;
    try {
      c.run(*shown, *moved);
    } catch (const Exception &e) {
      said = e.message();
    }
    // Whichever way the drag goes, the message names the partition that is gone and not the one
    // that still exists.
    EXPECT_EQ(said, LangFormat(QStringLiteral("Error.Partition.NoLonger"), QStringLiteral("Shown")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', `Partition_Id`, IFNULL(`Partition_FId`, "
                                    "'-'), `Partition_Name`) ORDER BY 1) FROM `Partition`"))
                  .toString(),
              before);
  }
}
