// The file-level undo on real files, and a saving child killed at random moments.
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_Undo.h"

#include "foundation/File_Functions.h"
#include "media/MediaEnvironment.h"
#include "tests/media/killchild.h"
#include "tests/playlist/lists/listfixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using namespace talvenor::test;

namespace {

// Drives the undo history on real files: each step records its operations, deleted or overwritten
// files leave a copy in Temp/, and a restore moves copies back or removes new files. This helper
// lists those copies, so the tests can see whether some are left over. RestoreAll may still be
// deleting unused copies when it returns, so FinishRemovals has to come before such a count. The
// last two groups rerun this same program as a child, chosen by an environment variable, to see
// what a kill or a normal exit leaves behind.
QStringList copies(const ListScratch &scratch) {
  return QDir(scratch.path(QStringLiteral("Temp/"))).entryList(QDir::Files);
}

/// Restoring the last step raises EUndoError, naming the copy that could not go back.
void expectCopyNamed(TUndo &undo, const QString &copy) {
  // The line after Restore is reached only if nothing was raised. The message must hold the path
  // of the copy, as that file is then what is left of the old list.
  try {
    undo.Restore();
    ADD_FAILURE() << "restored";
  } catch (const EUndoError &e) {
    EXPECT_TRUE(e.message().contains(copy)) << e.message().toStdString();
  }
}

// Spells the operations in the order they were recorded: N for a file that was new, D for the
// others.
QString types(const TUndoOperations &step) {
  QString s;
  for (int i = 0; i < step.Count(); ++i)
    s += step.Operation(i).UndoType == undoNew ? u'N' : u'D';
  return s;
}

}  // namespace

TEST(Undo, SaveRecordsCopiesWritesAndRestoresInReverse) {
  struct Case {
    const char *name;
    bool oldExists, newExists, sameName;
    // "DDN" means that the old a and the old b are each copied before b counts as new. A restore
    // runs backwards: it removes the new b, then moves both copies back. Rewriting in place has a
    // single D, since both names are one file.
    const char *ops;
  } cases[] = {
      {"new file", false, false, false, "N"},
      {"replace both", true, true, false, "DDN"},
      {"rewrite in place", true, true, true, "DN"},
      {"move", true, false, false, "DN"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ListScratch scratch;
    const QString a = scratch.path(QStringLiteral("a.mpl"));
    const QString b = c.sameName ? a : scratch.path(QStringLiteral("b.mpl"));
    if (c.oldExists)
      writeFile(a, "old a");
    if (c.newExists && !c.sameName)
      writeFile(b, "old b");
    TUndo undo(10);
    TUndoOperations &step = undo.NewOperations();
    // An empty first name means that the list had no file before.
    step.Save(c.oldExists ? a : QString(), b, [&] { writeFile(b, "new"); });
    EXPECT_EQ(types(step), QLatin1String(c.ops));
    EXPECT_EQ(readFile(b), "new");
    if (c.oldExists && !c.sameName)
      EXPECT_FALSE(QFile::exists(a)) << "the old name goes last";
    undo.Restore();
    EXPECT_FALSE(undo.HasUndo());
    if (c.oldExists)
      EXPECT_EQ(readFile(a), "old a");
    if (!c.sameName)
      EXPECT_EQ(readFile(b), c.newExists ? QByteArray("old b") : QByteArray("<missing>"));
    // Copies are moved back rather than duplicated, so none may remain after the restore.
    EXPECT_TRUE(copies(scratch).isEmpty());
  }
}

TEST(Undo, AFailedWriteChangesNoFileAndDropsItsOperations) {
  ListScratch scratch;
  const QString a = scratch.path(QStringLiteral("a.mpl")), b = scratch.path(QStringLiteral("b.mpl"));
  writeFile(a, "old a");
  writeFile(b, "old b");
  TUndo undo(10);
  TUndoOperations &step = undo.NewOperations();
  // The writer fails before it touches b. Save must pass the error on with both files as they
  // were, and drop the recorded operations together with their copies.
  EXPECT_THROW(step.Save(a, b, [] { throw EFileError(QStringLiteral("disk full")); }), EFileError);
  EXPECT_EQ(readFile(a), "old a");
  EXPECT_EQ(readFile(b), "old b");
  EXPECT_FALSE(step.HasUndo());
  EXPECT_TRUE(copies(scratch).isEmpty());
}

TEST(Undo, DeleteWithoutACopyRaisesAndACopyThatCannotGoBackIsNamed) {
  ListScratch scratch;
  const QString a = scratch.path(QStringLiteral("sub/a.mpl"));
  writeFile(a, "old a");
  TUndo undo(10);
  // The temporary folder cannot be made: no copy, so nothing is deleted or recorded.
  writeFile(scratch.path(QStringLiteral("blocker")), "x");
  // A plain file stands where the parent folder would be, so Temp/ cannot be created below it.
  PlayListEnvironment().Folder_Temp = scratch.path(QStringLiteral("blocker/Temp/"));
  EXPECT_THROW(undo.NewOperations().Delete(a), EUndoError);
  EXPECT_EQ(readFile(a), "old a");
  // NewOperations had already opened the step when Delete raised, so there is a current step, and
  // it must be empty.
  EXPECT_FALSE(undo.Current()->HasUndo());
  PlayListEnvironment().Folder_Temp = scratch.path(QStringLiteral("Temp/"));

  undo.Current()->Delete(scratch.path(QStringLiteral("missing.mpl")));
  EXPECT_FALSE(undo.Current()->HasUndo());
  undo.Current()->Delete(a);
  EXPECT_FALSE(QFile::exists(a));
  // The path is noted before the restore, while the operation is certain to be there.
  const QString copy = undo.Current()->Operation(0).TempFile;
  // The list's folder became a file: the copy cannot go back, stays, and is named.
  ASSERT_TRUE(QDir(scratch.path(QStringLiteral("sub"))).removeRecursively());
  writeFile(scratch.path(QStringLiteral("sub")), "now a file");
  expectCopyNamed(undo, copy);
  // The restore failed, so this copy is the last one of the list's content and must not be cleaned
  // up.
  EXPECT_EQ(readFile(copy), "old a");
}

TEST(Undo, RestoreAllGivesEachFileItsOldestCopyOnce) {
  ListScratch scratch;
  const QString a = scratch.path(QStringLiteral("a.mpl")), b = scratch.path(QStringLiteral("b.mpl"));
  writeFile(a, "a0");
  TUndo undo(100);
  // a saved over in every step; b made in the second and saved over after.
  for (int i = 1; i <= 5; ++i) {
    TUndoOperations &step = undo.NewOperations();
    step.Save(a, a, [&] { writeFile(a, "a" + QByteArray::number(i)); });
    if (i >= 2)
      step.Save(QString(), b, [&] { writeFile(b, "b" + QByteArray::number(i)); });
  }
  // List a is copied in each of the 5 steps. List b is new in step 2 and has nothing to copy, so
  // it adds copies only in steps 3, 4 and 5.
  EXPECT_EQ(copies(scratch).size(), 5 + 3);
  undo.RestoreAll();
  EXPECT_EQ(readFile(a), "a0");
  EXPECT_FALSE(QFile::exists(b)) << "b did not exist before its first step";
  EXPECT_FALSE(undo.HasUndo());
  // The newer copies are deleted behind; a second restore waits for them first.
  undo.NewOperations().Save(a, a, [&] { writeFile(a, "a6"); });
  undo.RestoreAll();
  EXPECT_EQ(readFile(a), "a0");
  // Waits for the deletions still running; without this the next line could find copies that are
  // about to go.
  undo.FinishRemovals();
  EXPECT_TRUE(copies(scratch).isEmpty());
}

TEST(Undo, ACopyThatCannotGoBackLeavesTheNextNewerOneOrTheNewFile) {
  ListScratch scratch;
  const QString a = scratch.path(QStringLiteral("a.mpl"));
  // A copy that became a folder cannot be moved back.
  const auto spoil = [](const QString &copy) {
    // A folder put at the copy's path makes the move back fail.
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QDir().mkpath(copy));
  };
  {
    SCOPED_TRACE("one step: the new file stays instead of no file");
    writeFile(a, "old");
    TUndo undo(10);
    undo.NewOperations().Save(a, a, [&] { writeFile(a, "new"); });
    const QString copy = undo.Current()->Operation(0).TempFile;
    spoil(copy);
    expectCopyNamed(undo, copy);
    // The new file may go only once the old one can take its place, or the list would be lost
    // altogether.
    EXPECT_EQ(readFile(a), "new");
    ASSERT_TRUE(QDir(copy).removeRecursively());
  }
  {
    SCOPED_TRACE("several steps: the next newer copy goes back");
    writeFile(a, "a0");
    TUndo undo(10);
    // The three copies hold a0, a1 and a2, and the file ends as a3. With the a0 copy spoiled, the
    // best state that can be brought back is a1.
    for (int i = 1; i <= 3; ++i)
      undo.NewOperations().Save(a, a, [&] { writeFile(a, "a" + QByteArray::number(i)); });
    const QString oldest = undo.OperationsList.front()->Operation(0).TempFile;
    spoil(oldest);
    // The error is raised even though a newer copy went back, because the file is not in its
    // oldest state.
    EXPECT_THROW(undo.RestoreAll(), EUndoError);
    undo.FinishRemovals();
    EXPECT_EQ(readFile(a), "a1");
    EXPECT_EQ(copies(scratch), QStringList()) << "only the folder that stood for the oldest copy is left";
    EXPECT_TRUE(QFileInfo(oldest).isDir());
  }
}

TEST(Undo, HistoryBoundsAndEmptySteps) {
  ListScratch scratch;
  TUndo two(2);
  EXPECT_EQ(two.Current(), nullptr);
  TUndoOperations *newest = nullptr;
  for (int i = 0; i < 5; ++i)
    newest = &two.NewOperations();
  // The limit counts the steps kept besides the current one: with 2, five opened steps leave 3.
  EXPECT_EQ(two.OperationsList.size(), 3u);
  EXPECT_EQ(two.Current(), newest);
  TUndo none(-5);
  // A negative limit becomes 0, which still leaves room for the current step.
  EXPECT_EQ(none.MaxUndo(), 0);
  none.NewOperations();
  none.NewOperations();
  EXPECT_EQ(none.OperationsList.size(), 1u);
  none.DeleteEmtyOperations();
  EXPECT_FALSE(none.HasUndo());

  // Clear and destruction delete the copies and restore nothing.
  const QString a = scratch.path(QStringLiteral("a.mpl"));
  writeFile(a, "a");
  {
    TUndo undo(10);
    undo.NewOperations().Delete(a);
    undo.NewOperations();
    EXPECT_EQ(copies(scratch).size(), 1);
    undo.Restore();  // the empty last step: no file changes
    EXPECT_FALSE(QFile::exists(a));
    // Only the empty step was taken off; the one holding the deletion remains until the history is
    // destroyed.
    EXPECT_EQ(undo.OperationsList.size(), 1u);
  }
  EXPECT_TRUE(copies(scratch).isEmpty());
  EXPECT_FALSE(QFile::exists(a));
}

TEST(Undo, SaveToDefaultFileOpensAStepAndRestoreAllBringsEveryListBack) {
  ListScratch scratch;
  const QString folder = scratch.path(QStringLiteral("Lists/"));
  TPlayList list;
  list.Header.PlayType = TPlayType::ptMusic;
  list.Medias.Add(media(scratch.path(QStringLiteral("a.mp3"))));
  TUndo undo(10);
  // No step was opened beforehand, so the save opens one itself, as the size of 1 below shows.
  ASSERT_TRUE(list.SaveToDefaultFile(nullptr, folder, true, &undo));
  const QString first = list.DataFile.FileName();
  const QByteArray firstBytes = readFile(first);
  ASSERT_EQ(undo.OperationsList.size(), 1u);
  undo.NewOperations();
  // The default name is made from the start time, so a new start turns the next save into a move:
  // the old file goes and another name appears.
  list.Header.Start.SetTime(0.5);
  ASSERT_TRUE(list.SaveToDefaultFile(nullptr, folder, false, &undo));
  EXPECT_FALSE(QFile::exists(first));
  undo.Restore();
  EXPECT_EQ(readFile(first), firstBytes);
  // Undo works on files only: the list object still carries the name of the file that the restore
  // removed.
  EXPECT_FALSE(QFile::exists(list.DataFile.FileName()));
  undo.RestoreAll();
  EXPECT_FALSE(QFile::exists(first));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Carries the work folder to the child and also marks the process as one; in a normal run it is
// unset and the child test skips itself.
const char *const kChildVariable = "TALVENOR_LIST_UNDO_KILL_CHILD";

/// The list the child saves: its start alternates, and so does its default name.
void fillList(TPlayList &list, const QString &folder, int round) {
  list.Clear();
  list.Header.PlayType = TPlayType::ptMusic;
  // Odd rounds start at 06:00 (0.25 of a day) and even ones at 12:00 (0.5), so each save in the
  // child moves the list to the other name.
  list.Header.Start.SetTime(round % 2 ? 0.25 : 0.5);
  for (int i = 0; i < 2000; ++i)
    list.Medias.Add(media(folder + QStringLiteral("Music/%1.mp3").arg(i), QStringLiteral("Title %1").arg(i), 180));
}

}  // namespace

TEST(UndoKill, Child) {
  const QString folder = qEnvironmentVariable(kChildVariable);
  if (folder.isEmpty())
    GTEST_SKIP() << "runs only as the child of UndoKill.KilledSavesLeaveOneWholeList";
  // The child is a process of its own and sets up no ListScratch, so it must name the temporary
  // folder itself.
  PlayListEnvironment().Folder_Temp = folder + QStringLiteral("Temp/");
  // A list left under the other name by an earlier kill is replaced.
  MediaEnvironment().YesNo = [](QObject *, const QString &) { return true; };
  std::printf("ready\n");
  // Output to a pipe is buffered, and this process ends only by being killed. Without the flush
  // the word might never get out.
  std::fflush(stdout);
  TUndo undo(3);
  TPlayList list;
  // This is the name for a 12:00 start, while round 1 starts at 06:00, so the very first save is
  // already a move.
  list.SetDataFileName(folder + QStringLiteral("00_12-00-00.mpl"));
  for (int round = 1;; ++round) {
    fillList(list, folder, round);
    undo.NewOperations();
    list.SaveToDefaultFile(nullptr, folder, false, &undo);
  }
}

TEST(UndoKill, KilledSavesLeaveOneWholeList) {
  ListScratch scratch;
  const QString folder = scratch.path(QStringLiteral("Lists/"));
  // The content depends only on whether the round is odd or even, so two versions cover whatever
  // the child can write.
  QByteArray versions[2];
  for (int round = 0; round < 2; ++round) {
    TPlayList list;
    fillList(list, folder, round);
    const QString name = folder + QStringLiteral("probe.mpl");
    list.SaveToFile(name);
    versions[round] = readFile(name);
    // The probe must go, or it would later count as one of the lists found in the folder.
    QFile::remove(name);
  }
  {
    TPlayList list;
    fillList(list, folder, 0);
    // Version 0 starts at 12:00, which fits this name, and the child takes the same name as its
    // old file.
    list.SaveToFile(folder + QStringLiteral("00_12-00-00.mpl"));
  }
  // The folder is not reset between rounds, so each child carries on from what the last kill left.
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(killSavingChild(kChildVariable, folder, QStringLiteral("UndoKill.Child")));
    const QStringList lists = QDir(folder).entryList({QStringLiteral("*.mpl")}, QDir::Files);
    ASSERT_FALSE(lists.isEmpty()) << "round " << round << ": no list at all";
    for (const QString &name : lists) {
      const QByteArray bytes = readFile(folder + name);
      // The bytes do not depend on the name: each list is the old or the new one, whole.
      EXPECT_TRUE(bytes == versions[0] || bytes == versions[1]) << "round " << round << ": " << name.toStdString();
    }
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// A separate variable keeps the two children apart: each runs only when its own parent test asks
// for it.
const char *const kExitChildVariable = "TALVENOR_LIST_UNDO_EXIT_CHILD";

}  // namespace

TEST(UndoExit, Child) {
  const QString folder = qEnvironmentVariable(kExitChildVariable);
  if (folder.isEmpty())
    GTEST_SKIP() << "runs only as the child of UndoExit.TheProgramsExitWaitsForTheCopiesToGo";
  PlayListEnvironment().Folder_Temp = folder + QStringLiteral("Temp/");
  const QString name = folder + QStringLiteral("s.mpl");
  writeFile(name, "[Header]\r\n");
  // A history never destroyed, its dropped copies still being deleted when the program ends.
  auto *undo = new TUndo(300);
  for (int i = 0; i < 300; ++i)
    undo->NewOperations().Save(name, name, [&] { writeFile(name, QByteArray::number(i)); });
  // The oldest of the 300 copies, holding the header line, goes back over the file, and the other
  // 299 are left to be deleted.
  undo->RestoreAll();
  // Unlike a kill, std::exit runs the exit handlers and the destructors of static objects, which
  // is where waiting is still possible.
  std::exit(0);
}

TEST(UndoExit, TheProgramsExitWaitsForTheCopiesToGo) {
  ListScratch scratch;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kExitChildVariable), scratch.path());
  child.setProcessEnvironment(env);
  // Starts this same test program again, with a filter that picks the child test alone.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UndoExit.Child")});
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
  // Were the child test skipped, the exit code would be 0 as well; the file's content shows that
  // it ran and restored its first state.
  EXPECT_EQ(readFile(scratch.path(QStringLiteral("s.mpl"))), QByteArray("[Header]\r\n"));
  EXPECT_TRUE(copies(scratch).isEmpty()) << copies(scratch).size() << " copies left behind";
}
