// The file operations (TBaseFileStore) over a session of the private test server: loading the files of
// partitions and the archive, finding a file exactly by name and folder, saving fades, moving and
// deleting files, what a failing delete leaves behind, and what a read for an update locks.
#include "base/BaseFile.h"
#include "base/BasePartitionTree.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "base/BaseFileGroup.h"

#include "tests/base/basefilestorefixture.h"

using talvenor::test::BaseFileStoreTest;

namespace {

// Runs the store's calls against real rows and compares both the objects in memory and the tables
// afterwards. Rows are set up through the fixture's helpers or by saving a file, the call goes
// through a temporary store built on session_, and direct queries then show what the server holds.
// Partition 0 stands for the archive throughout, and partitionOf gives -1 once a row is gone. Fade
// rows are counted against a number taken earlier in the same test, since the table already holds
// presets. Triggers named no_delete make the server refuse a delete and have to be dropped before
// the retry.
class FileOpsTest : public BaseFileStoreTest {};

// Sorts the ids so that a comparison doesn't depend on the order in which rows were loaded. The
// expected lists must therefore be written in ascending order, which the tests do by naming rows
// in the order they were inserted.
QList<int> ids(const TBaseFileList &files) {
  QList<int> result;
  for (int i = 0; i < files.Count(); ++i)
    result << files.Items(i)->DBID.AsInteger();
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace

TEST_F(FileOpsTest, LoadFileListTakesPartitionsAndTheArchive) {
  const int p1 = partition(QStringLiteral("P1"));
  const int p2 = partition(QStringLiteral("P2"));
  const int a = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), p1);
  const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), p2);
  // A row with partition 0 is an archived one: it is expected back only in the cases that list
  // ArchivePartition().
  const int c = fileRow(QStringLiteral("c.mp3"), QStringLiteral("/m/"), 0);
  TBasePartition one, two;
  one.DBID = p1;
  two.DBID = p2;
  struct Case {
    const char *what;
    QList<TBasePartition *> partitions;
    QList<int> expected;
  } cases[] = {
      {"the archive alone", {&session_.ArchivePartition()}, {c}},
      {"one partition", {&one}, {a}},
      {"two partitions", {&one, &two}, {a, b}},
      {"a partition and the archive", {&two, &session_.ArchivePartition()}, {b, c}},
  };
  // Inside the loop c is the case and hides the row id c, whose value the table has already
  // copied.
  for (const Case &c : cases) {
    TBasePartitionRefList partitions;
    for (TBasePartition *p : c.partitions)
      partitions.Add(p);
    TBaseFileList files;
    TBaseFileStore(session_).LoadFileList(files, partitions);
    EXPECT_EQ(ids(files), c.expected) << c.what;
  }
  // No partition: nothing is asked of the server.
  TBaseFileList files;
  TBasePartitionRefList none;
  // Reading the counter is itself a query the server counts, so two readings with nothing between
  // them differ by 1. A difference of 2 would mean that the empty list still sent a statement.
  const qint64 before = questions();
  TBaseFileStore(session_).LoadFileList(files, none);
  EXPECT_EQ(files.Count(), 0);
  EXPECT_EQ(questions() - before, 1);
}

// A miss is reported as -1 in both the id and the partition, and a hit in the archive as partition
// 0. Case, accents, the Unicode form, a trailing space and the folder's closing slash all make a
// different name, however the server's collation would compare them.
TEST_F(FileOpsTest, FindFileIdComparesExactlyAndTheLowestRowWins) {
  const int p1 = partition(QStringLiteral("P1"));
  const QString folder = QStringLiteral("/m/");
  const int song = fileRow(QStringLiteral("Song.mp3"), folder, p1);
  const int cafe = fileRow(QStringLiteral("Caf\u00e9.mp3"), folder, p1);
  const int blank = fileRow(QStringLiteral("a.mp3"), folder, p1);
  const int archived = fileRow(QStringLiteral("old.mp3"), folder, 0);
  // Same name, folder and partition as song, so only the id can decide between the two rows.
  const int second = fileRow(QStringLiteral("Song.mp3"), folder, p1);
  struct Case {
    QString name, folder;
    bool archive;
    int id, partition;
  } cases[] = {
      {QStringLiteral("Song.mp3"), folder, false, song, p1},  // lowest of two equal rows
      {QStringLiteral("song.mp3"), folder, false, -1, -1},
      {QStringLiteral("Cafe.mp3"), folder, false, -1, -1},
      {QStringLiteral("Cafe\u0301.mp3"), folder, false, -1, -1},  // decomposed: another name on disk
      {QStringLiteral("Caf\u00e9.mp3"), folder, false, cafe, p1},
      {QStringLiteral("a.mp3 "), folder, false, -1, -1},
      {QStringLiteral("a.mp3"), QStringLiteral("/m"), false, -1, -1},
      {QStringLiteral("a.mp3"), QString(), false, blank, p1},  // no folder: any folder
      {QStringLiteral("old.mp3"), folder, true, archived, 0},
      {QStringLiteral("Song.mp3"), folder, true, -1, -1},
  };
  for (const Case &c : cases) {
    // Starting from 0 rather than -1 shows that a miss is written by the call and not just left
    // over from the initial values.
    int id = 0, part = 0;
    // The archive flag picks one side and doesn't widen the search: Song.mp3 exists in P1, yet
    // asking for it with the flag set gives -1.
    TBaseFileStore(session_).FindFileID(c.name, c.folder, c.archive, id, part);
    EXPECT_EQ(id, c.id) << c.name.toStdString();
    EXPECT_EQ(part, c.partition) << c.name.toStdString();
  }
  // Guards the premise of the first case: song is the lowest match only if the later insert got
  // the higher id.
  EXPECT_GT(second, song);
}

// Child holds no file of its own, so reaching b in Grandchild proves that the walk goes on through
// an empty level. Without recursion Top gives {a}, with it {a, b}.
TEST_F(FileOpsTest, FindFilesRecursesThroughTheTree) {
  const int top = partition(QStringLiteral("Top"));
  const int child = partition(QStringLiteral("Child"), top);
  const int grandchild = partition(QStringLiteral("Grandchild"), child);
  const int a = fileRow(QStringLiteral("a.mp3"), QStringLiteral("/m/"), top);
  const int b = fileRow(QStringLiteral("b.mp3"), QStringLiteral("/m/"), grandchild);
  fileRow(QStringLiteral("c.mp3"), QStringLiteral("/m/"), 0);
  TBasePartitions tree;
  // The tree is loaded only after the three partitions are inserted, because the search starts
  // from a node of this tree.
  TBaseRecords(session_).LoadBaseDataList(tree);
  TBasePartition *root = tree.FindByDBID(top);
  // Has to be an ASSERT: root is dereferenced below, and a null pointer would end the whole test
  // run.
  ASSERT_TRUE(root);
  TBaseFileList flat, deep, archive;
  TBaseFileStore(session_).FindFiles(*root, false, flat);
  TBaseFileStore(session_).FindFiles(*root, true, deep);
  TBaseFileStore(session_).FindFiles(session_.ArchivePartition(), true, archive);
  EXPECT_EQ(ids(flat), QList<int>{a});
  EXPECT_EQ(ids(deep), (QList<int>{a, b}));
  // The archive does hold c.mp3 at this point, yet FindFiles returns nothing for it, unlike
  // LoadFileList, which reads the archive when it is listed.
  EXPECT_EQ(archive.Count(), 0);
}

// One file object goes through all the steps, so each save starts from the ids the previous one
// left in it. The number of fade rows must follow the current state and not the number of saves:
// two personal saves in a row still leave one row beyond the presets, and going back to common
// leaves none.
TEST_F(FileOpsTest, SavingKeepsOneFadeRowPerPersonalFade) {
  const int p1 = partition(QStringLiteral("P1"));
  const int presets = count(QStringLiteral("Fade"));
  TBaseFile file;
  file.Name = QStringLiteral("a.mp3");
  file.Folder = QStringLiteral("/m/");
  file.Partition.DBID = p1;
  file.BaseFade.Name = QStringLiteral("Default");
  TBaseFileStore(session_).SaveBaseFile(file);
  const int fileId = file.DBID.AsInteger();
  const auto fadeOf = [&] {
    return scalar(QStringLiteral("SELECT `Fade_Id` FROM `File` WHERE `File_Id` = %1").arg(fileId));
  };
  // The fade the file points to after a save under the name Default. Each later return to common
  // must lead back to this same id.
  const QVariant preset = fadeOf();
  ASSERT_TRUE(preset.isValid());

  struct Step {
    const char *what;
    bool personal;
    int fadeRows;  // beyond the presets
  } steps[] = {{"common to personal", true, 1}, {"personal again", true, 1},     {"personal to common", false, 0},
               {"common again", false, 0},      {"personal once more", true, 1}, {"and saved twice", true, 1}};
  for (const Step &s : steps) {
    file.BaseFade.Fade.IsPersonal = s.personal;
    if (!s.personal) {
      // After a personal save this id is that of the personal row. Clearing it leaves the name
      // Default as what identifies the common fade.
      file.BaseFade.DBID = TInteger();
      file.BaseFade.Name = QStringLiteral("Default");
    } else {
      file.BaseFade.Name = QStringLiteral("*");
    }
    TBaseFileStore(session_).SaveBaseFile(file);
    EXPECT_EQ(count(QStringLiteral("Fade")) - presets, s.fadeRows) << s.what;
    // After a personal save the id in memory and the one in the file's row must agree, or the next
    // save would work on another row.
    if (s.personal)
      EXPECT_EQ(fadeOf().toInt(), file.BaseFade.DBID.AsInteger()) << s.what;
    else
      EXPECT_EQ(fadeOf(), preset) << s.what;
  }
}

// Whichever of the two deletes is refused, the file row and its fade row both remain, DeleteFile
// returns false and the file ends up in partition 0. Once the trigger is gone the same call on the
// same object removes both rows.
TEST_F(FileOpsTest, AFailingDeleteChangesNothingAndArchives) {
  const int p1 = partition(QStringLiteral("P1"));
  struct Case {
    const char *what, *trigger;
  } cases[] = {
      {"the file row refuses",
       "CREATE TRIGGER `no_delete` BEFORE DELETE ON `File` FOR EACH ROW SIGNAL SQLSTATE '45000' "
       "SET MESSAGE_TEXT = 'kept'"},
      {"its fade row refuses",
       "CREATE TRIGGER `no_delete` BEFORE DELETE ON `Fade` FOR EACH ROW SIGNAL SQLSTATE '45000' "
       "SET MESSAGE_TEXT = 'kept'"},
  };
  for (const Case &c : cases) {
    TBaseFile file;
    file.Name = QStringLiteral("a.mp3");
    file.Folder = QStringLiteral("/m/");
    file.Partition.DBID = p1;
    file.BaseFade.Fade.IsPersonal = true;
    file.BaseFade.Name = QStringLiteral("*");
    TBaseFileStore(session_).SaveBaseFile(file);
    // Counted after the save, so the file's personal row is included: a refused delete leaves this
    // number and a successful one takes 1 off.
    const int fades = count(QStringLiteral("Fade"));
    exec(QString::fromLatin1(c.trigger));
    EXPECT_FALSE(TBaseFileStore(session_).DeleteFile(file, TFileRemoval::Delete)) << c.what;
    EXPECT_EQ(partitionOf(file.DBID.AsInteger()), 0) << c.what;
    EXPECT_EQ(count(QStringLiteral("Fade")), fades) << c.what;
    // Both cases use the same trigger name, so it must be free again before the next round. The
    // checks above are EXPECTs, which let the loop reach this line even when one fails.
    exec(QStringLiteral("DROP TRIGGER `no_delete`"));
    EXPECT_TRUE(TBaseFileStore(session_).DeleteFile(file, TFileRemoval::Delete)) << c.what;
    EXPECT_EQ(partitionOf(file.DBID.AsInteger()), -1) << c.what;
    EXPECT_EQ(count(QStringLiteral("Fade")), fades - 1) << c.what;
  }
}

TEST_F(FileOpsTest, MovingFilesSendsIntegersAndNothingForNone) {
  const int p1 = partition(QStringLiteral("P1"));
  TBaseFileList files;
  const qint64 before = questions();
  EXPECT_FALSE(TBaseFileStore(session_).ChangeFilePartition(files, session_.ArchivePartition()));
  // A file that was never saved has no id, so the list isn't empty but still holds nothing to
  // move. The result must be false as for the empty list.
  auto unsaved = std::make_unique<TBaseFile>();
  files.Add(std::move(unsaved));
  EXPECT_FALSE(TBaseFileStore(session_).ChangeFilePartition(files, session_.ArchivePartition()));
  EXPECT_EQ(questions() - before, 1);  // only the second status query

  for (const char *name : {"a.mp3", "b.mp3"}) {
    auto f = std::make_unique<TBaseFile>();
    f->DBID = fileRow(QString::fromLatin1(name), QStringLiteral("/m/"), 0);
    // The unsaved file stays at index 0, which is why the checks below look at items 1 and 2. The
    // move must succeed for these two in spite of it.
    files.Add(std::move(f));
  }
  TBasePartition target;
  target.DBID = p1;
  EXPECT_TRUE(TBaseFileStore(session_).ChangeFilePartition(files, target));
  EXPECT_EQ(partitionOf(files.Items(1)->DBID.AsInteger()), p1);
  EXPECT_EQ(partitionOf(files.Items(2)->DBID.AsInteger()), p1);
  // The overload for a single file, moving it back from P1 to the archive.
  TBaseFileStore(session_).ChangeFilePartition(*files.Items(1), session_.ArchivePartition());
  EXPECT_EQ(partitionOf(files.Items(1)->DBID.AsInteger()), 0);
}

TEST_F(FileOpsTest, AddPartitionFindsAChildByItsExactFolder) {
  const int parent = partition(QStringLiteral("Parent"));
  // Returns the id that AddPartition leaves in the object, whether it found an existing child or
  // inserted a new row. Parent 0 means that ParentID stays unset, which makes the partition a
  // top-level one.
  const auto add = [&](int parentId, const QString &folder) {
    TBasePartition p;
    p.Name = folder;
    if (parentId)
      p.ParentID = parentId;
    p.Folder = folder;
    TBasePartitionTree(session_).AddPartition(p, true);
    return p.DBID.AsInteger();
  };
  const int child = add(parent, QStringLiteral("/m/Caf\u00e9/"));
  // The same parent and the same folder give the existing child. The two lines after it differ by
  // one accent or one capital letter and must not match it.
  EXPECT_EQ(add(parent, QStringLiteral("/m/Caf\u00e9/")), child);
  EXPECT_NE(add(parent, QStringLiteral("/m/Cafe/")), child);
  EXPECT_NE(add(parent, QStringLiteral("/m/caf\u00e9/")), child);
  // A top-level partition has no parent to be found under: always a new row.
  const int top = add(0, QStringLiteral("/top/"));
  EXPECT_NE(add(0, QStringLiteral("/top/")), top);
}

TEST_F(FileOpsTest, AGroupGivingUpPersonalFadesLeavesNoFadeRow) {
  const int p1 = partition(QStringLiteral("P1"));
  const int presets = count(QStringLiteral("Fade"));
  // Read before any personal fade is saved, so the lowest id is certain to belong to a preset.
  const int preset = scalar(QStringLiteral("SELECT MIN(`Fade_Id`) FROM `Fade`")).toInt();
  TBaseFileList files;
  for (const char *name : {"a.mp3", "b.mp3"}) {
    auto f = std::make_unique<TBaseFile>();
    f->Name = QString::fromLatin1(name);
    f->Folder = QStringLiteral("/m/");
    f->Partition.DBID = p1;
    f->BaseFade.Fade.IsPersonal = true;
    f->BaseFade.Name = QStringLiteral("*");
    TBaseFileStore(session_).SaveBaseFile(*f);
    files.Add(std::move(f));
  }
  ASSERT_EQ(count(QStringLiteral("Fade")), presets + 2);
  // Builds a new group on each call, so the retry after the refused save doesn't reuse the group
  // that failed. The common file carries the preset's id, marked, as the fade for both files.
  const auto save = [&] {
    TBaseFileGroup group;
    for (int i = 0; i < files.Count(); ++i)
      group.AddFile(*files.Items(i));
    group.CommonFile.BaseFade.Fade.IsPersonal = false;
    group.CommonFile.BaseFade.DBID = preset;
    group.CommonFile.BaseFade.DBID.IsMarked = true;
    TBaseFileStore(session_).SaveBaseGroup(group);
  };
  const auto fadesOfFiles = [&] {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Fade_Id` = %1").arg(preset)).toInt();
  };
  // A refused delete of the fade rows undoes the update too.
  exec(QStringLiteral("CREATE TRIGGER `no_delete` BEFORE DELETE ON `Fade` FOR EACH ROW SIGNAL SQLSTATE '45000' "
                      "SET MESSAGE_TEXT = 'kept'"));
  // A refused group save throws, where DeleteFile reports its refusal by returning false.
  // Afterwards no file points to the preset and both personal rows remain; the retry turns this
  // into 2 files and no extra row.
  EXPECT_THROW(save(), EMyError);
  EXPECT_EQ(fadesOfFiles(), 0);
  EXPECT_EQ(count(QStringLiteral("Fade")), presets + 2);
  exec(QStringLiteral("DROP TRIGGER `no_delete`"));
  save();
  EXPECT_EQ(fadesOfFiles(), 2);
  EXPECT_EQ(count(QStringLiteral("Fade")), presets);
}

TEST_F(FileOpsTest, ALongListReadStopsBetweenChunksWhenAskedAndTakesBackItsRows) {
  // The program's end is asked while a partition's list is read: the read asks between chunks of
  // rows, and stops at the next question, not after the last row.
  const int p = partition(QStringLiteral("Long"));
  // seq_1_to_2500 is a virtual table of MariaDB's Sequence engine, which yields the numbers 1 to
  // 2500, so one statement inserts all the rows.
  session_.ExecuteRaw(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) "
                                     "SELECT CONCAT('song ', seq, '.mp3'), '/m/', %1 FROM seq_1_to_2500")
                          .arg(p)
                          .toUtf8());
  TBasePartition one;
  one.DBID = p;
  TBasePartitionRefList partitions;
  partitions.Add(&one);
  struct Case {
    const char *what;
    int stopAt;  // the question answered with "stop"; 0: none
    int asked;   // questions asked in all
    int rows;
  } cases[] = {
      {"never asked to stop", 0, 3, 2500},
      {"asked before the first row", 1, 1, 0},
      {"asked after the first chunk", 2, 2, 0},
  };
  for (const Case &c : cases) {
    TBaseFileList files;
    int asked = 0;
    // The counter goes up before the comparison, so the first question is number 1 and a stopAt of
    // 0 never matches. A full read asks 3 times for 2500 rows, as chunks of 1000 would give: at 0,
    // 1000 and 2000 rows. A change of the chunk size can change these counts.
    files.StopAsked = [&] { return ++asked == c.stopAt; };
    if (c.stopAt)
      EXPECT_THROW(TBaseFileStore(session_).LoadFileList(files, partitions), EReadStopped) << c.what;
    else
      TBaseFileStore(session_).LoadFileList(files, partitions);
    EXPECT_EQ(asked, c.asked) << c.what;
    // When stopped at the second question, the first chunk has already been read, yet the list
    // must be empty: a caller never sees part of a partition.
    EXPECT_EQ(files.Count(), c.rows) << c.what;
    // The connection is ready for the next statement: the rest of the stopped result is gone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` = %1").arg(p)).toInt(), 2500)
        << c.what;
  }
}

// A row read for the update that follows (an add taking the row over) is locked for that update
// alone: the artist and album it names stay open to every other reader's share lock, or each save
// sharing that artist would deadlock with the add.
TEST_F(FileOpsTest, AFileReadForUpdateLocksItsRowAndOnlySharesItsReferences) {
  exec(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES ('Shared Artist')"));
  const int artist = scalar(QStringLiteral("SELECT MAX(`Artist_Id`) FROM `Artist`")).toInt();
  const int file = fileRow(QStringLiteral("taken.mp3"), QStringLiteral("/m/"), 0);
  exec(QStringLiteral("UPDATE `File` SET `Artist_Id` = %1 WHERE `File_Id` = %2").arg(artist).arg(file));
  // A transaction is never blocked by its own locks, so the probe needs a second connection.
  TBaseSession other;
  openSession(other);
  // Tells whether the other session gets a share lock on the row right away. NOWAIT turns a
  // conflicting lock into an immediate error instead of a wait, and that error, caught as
  // EMyError, becomes false. The table's name also forms its key column, as in Artist and
  // Artist_Id.
  const auto sharesAtOnce = [&](const QString &table, int id) {
    auto lock = other.Lock();
    try {
      other.ExecuteRaw(QStringLiteral("SELECT 1 FROM `%1` WHERE `%1_Id` = %2 LOCK IN SHARE MODE NOWAIT")
                           .arg(table)
                           .arg(id)
                           .toUtf8());
      return true;
    } catch (const EMyError &) {
      return false;
    }
  };
  {
    // The block releases the session's lock before the store uses the session. The transaction
    // itself stays open: with autocommit the row lock would end with the reading statement, and
    // the probe on the file would succeed.
    auto lock = session_.Lock();
    session_.ExecuteRaw("START TRANSACTION");
  }
  TBaseFile read;
  EXPECT_TRUE(TBaseFileStore(session_).FillFileForUpdate(file, read));
  EXPECT_EQ(read.Artist.Name.AsString(), QStringLiteral("Shared Artist"));
  // No row has this id, so the call reports false instead of throwing.
  EXPECT_FALSE(TBaseFileStore(session_).FillFileForUpdate(file + 1000, read));
  EXPECT_TRUE(sharesAtOnce(QStringLiteral("Artist"), artist)) << "the artist's row was taken for the update too";
  EXPECT_FALSE(sharesAtOnce(QStringLiteral("File"), file)) << "the file's row was not locked for the update";
  // Ends the transaction and with it the lock on the file's row. The probes must come before this
  // line.
  exec(QStringLiteral("ROLLBACK"));
}
