// The partition tree on the private server: what it shows and keeps across rebuilds, what it
// hands to the file list, the rights of its commands, deleting, moving partitions and files by
// mouse, its saved state, commands after a restore or a delete on another workstation, and the
// partitions an add made.
#include "components/gui/Dialog_Message.h"
#include "base/BaseAdding.h"
#include "base/BaseUserStore.h"
#include "config/Class_Settings.h"
#include "foundation/IniFiles32.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/base/scratchrestore.h"
#include "tests/support/screenshot.h"
#include "tests/ui/gui/tree_fixture.h"
#include "ui/Form_Base_Partition.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <optional>

using namespace talvenor::test;

namespace {

using PartitionTree = TreeTest;

}  // namespace

TEST_F(PartitionTree, AnEmptyTableShowsOnlyTheArchiveSelectedWithNothingToEdit) {
  load();
  ASSERT_EQ(tree->TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(tree->TreeView->currentItem(), archiveNode());
  // The archive has two forms: 0 where a plain number is asked for, NULL where the database value
  // is.
  EXPECT_EQ(tree->CurrentPartitionID(), 0);
  EXPECT_TRUE(tree->SelectedPartitionID().IsNull());
  EXPECT_EQ(archiveNode()->text(0), LangText(QStringLiteral("Archive")));
  for (QAction *button : {tree->ToolButton_Delete, tree->ToolButton_Edit, tree->ToolButton_Synch})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  // `loads` collects the id lists handed to the file list, one entry per load: here a single load,
  // of the archive.
  EXPECT_EQ(loads, (QList<QList<int>>{{0}}));
}

TEST_F(PartitionTree, TheArchiveNodeFollowsALanguageSwitchAtOnce) {
  exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Музыка')"));
  load();
  // Going back to Russian at the end shows that the text can be replaced again and again, not just
  // once.
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    // As the language menu switches: the locale, then every open window.
    LanguageManager().ChangeLocale(locale);
    // Must come after ChangeLocale: it brings the windows already open to the language set at that
    // moment.
    TranslateOpenForms();
    const QString archive = LangText(QStringLiteral("Archive"));
    // Checked against the literal word first. If the lookup itself did not change with the
    // language, the comparisons below would still agree with each other.
    EXPECT_EQ(archive, locale == QLatin1String("RUS") ? QStringLiteral("Архив") : QStringLiteral("Archive"));
    EXPECT_EQ(archiveNode()->text(0), archive);
    // A null id finds the archive's own partition object, whose name has to change together with
    // the text of its node.
    EXPECT_EQ(tree->FindPartition(TInteger())->Name.AsString(), archive);
    SaveShot(host.get(), QStringLiteral("partition-tree-") + locale);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(PartitionTree, NodesFollowTheStoredTreeWithOneIconPerKind) {
  QTemporaryDir dir;
  const int news = addPartition(QStringLiteral("News"));
  const int music = addPartition(QStringLiteral("Music"), -1, dir.path() + QStringLiteral("/"));
  const int rock = addPartition(QStringLiteral("Rock"), music, dir.path() + QStringLiteral("/Rock/"), true);
  const int self = addPartition(QStringLiteral("Loop"));
  // Done with an UPDATE because the id is not known before the row exists. A partition that is its
  // own parent hangs under no other node; it has to appear at the top level instead of being lost
  // or looped over.
  exec(QStringLiteral("UPDATE `Partition` SET `Partition_FId` = %1 WHERE `Partition_Id` = %1").arg(self));
  load();
  ASSERT_EQ(tree->TreeView->topLevelItemCount(), 4);  // News, Music, Loop (its own parent), Archive
  EXPECT_EQ(tree->TreeView->topLevelItem(3), archiveNode());
  EXPECT_EQ(node(rock)->parent(), node(music));
  // The image number is kept in the item's data: 0 without a folder, 1 with a folder, 2 with a
  // folder and the synchronise mark, 3 for the archive.
  const QList<std::pair<QTreeWidgetItem *, int>> icons{
      {node(news), 0}, {node(music), 1}, {node(rock), 2}, {archiveNode(), 3}};
  for (const auto &[item, image] : icons)
    EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), image) << item->text(0).toStdString();
  select(rock);
  EXPECT_TRUE(tree->ToolButton_Synch->isEnabled());
  select(news);
  // News has no folder, so there is nothing to synchronise it with, but it can still be edited.
  EXPECT_FALSE(tree->ToolButton_Synch->isEnabled());
  EXPECT_TRUE(tree->ToolButton_Edit->isEnabled());
}

TEST_F(PartitionTree, ARebuildKeepsSelectionExpansionAndTopNodeAndF5DoesNotSynchronise) {
  QList<int> top;
  // The numbers are padded to two digits, P00 to P39, so that the order by name is also the order
  // by number. Forty rows give the view something to scroll.
  for (int i = 0; i < 40; ++i)
    top << addPartition(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
  const int child = addPartition(QStringLiteral("Child"), top[30]);
  addPartition(QStringLiteral("Grandchild"), child);
  load();
  // P30 is opened while Child, which has a child of its own, stays closed: the rebuild has to keep
  // both states and not simply open the path to the selection.
  node(top[30])->setExpanded(true);
  select(child);
  tree->TreeView->scrollToItem(node(top[20]), QAbstractItemView::PositionAtTop);
  // Kept for comparing addresses only. F5 replaces the items, so this pointer must not be followed
  // afterwards.
  const QTreeWidgetItem *before = node(child);
  loads.clear();
  QTest::keyClick(tree->TreeView, Qt::Key_F5);
  EXPECT_NE(node(child), before);  // a new rebuild
  EXPECT_EQ(selectedName(), "Child");
  EXPECT_TRUE(node(top[30])->isExpanded());
  EXPECT_FALSE(node(child)->isExpanded());
  // The item at the view's upper left corner is the top one, so P20 here means that the scroll
  // position survived.
  EXPECT_EQ(tree->TreeView->itemAt(QPoint(1, 1)), node(top[20]));
  // One load for the selected partition: the rebuild must not load other partitions on its way to
  // restoring the selection.
  EXPECT_EQ(loads, (QList<QList<int>>{{child}}));
}

TEST_F(PartitionTree, RecurseHandsTheSubtreeAsCopiesThatOutliveARebuild) {
  const int a = addPartition(QStringLiteral("A"));
  const int b = addPartition(QStringLiteral("B"), a);
  const int c = addPartition(QStringLiteral("C"), b);
  addPartition(QStringLiteral("Other"));
  load();
  select(a);
  loads.clear();
  tree->SetRecurse(true);
  // The subtree comes with parents before children. The later checks on Items(0) to Items(2) rely
  // on the same order.
  EXPECT_EQ(loads, (QList<QList<int>>{{a, b, c}}));  // at once, by the box
  std::unique_ptr<TBasePartitions> copies = tree->GetSelectedPartitions();
  // Two rebuilds throw away the partitions that the tree held when the copies were made. Copies
  // that still pointed into the tree would break in the checks below.
  tree->UpdateFrame();
  tree->UpdateFrame();
  ASSERT_EQ(copies->Count(), 3);
  EXPECT_EQ(copies->Items(2)->Name.AsString(), "C");
  EXPECT_EQ(copies->Items(2)->Parent, copies->Items(1));      // linked among themselves, not into the tree
  EXPECT_EQ(tree->PartitionNode(copies->Items(0)), nullptr);  // no node of the tree shows a copy
  loads.clear();
  tree->SetRecurse(false);
  EXPECT_EQ(loads, (QList<QList<int>>{{a}}));
}

TEST_F(PartitionTree, ArrowKeysLoadOnlyThePartitionWhereTheSelectionRests) {
  for (int i = 0; i < 30; ++i)
    addPartition(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
  load();
  tree->TreeView->setFocus();
  // Forgets the load made by load() itself, so that what is counted below comes from the keys.
  loads.clear();
  for (int i = 0; i < 20; ++i)
    QTest::keyClick(tree->TreeView, Qt::Key_Down);
  // The keys are sent without a pause, so the load, which waits for the selection to rest, has not
  // started yet. Loading on every key would give twenty entries here.
  EXPECT_TRUE(loads.isEmpty());
  ASSERT_TRUE(waitFor([&] { return !loads.isEmpty(); }, 3000));
  // Waits on after the first load, so that a second, late one would be caught by the count.
  QTest::qWait(300);
  ASSERT_EQ(loads.size(), 1);
  // Twenty steps down from P00, which is selected after loading.
  EXPECT_EQ(selectedName(), "P20");
  EXPECT_EQ(loads[0], QList<int>{tree->CurrentPartitionID()});
}

TEST_F(PartitionTree, SavedStateReadsJunkAsDefaults) {
  const int a = addPartition(QStringLiteral("A"));
  const int b = addPartition(QStringLiteral("B"));
  // `id` and `synchInfo` are written to the settings as they stand, and `selected` is the
  // partition expected after loading. In the cases with an unusable id that is A, the first one.
  struct Case {
    const char *what;
    QString id, synchInfo;
    QString selected;
  };
  const QList<Case> cases{
      {"stored id", QString::number(b), QStringLiteral("Tag,TagFade"), QStringLiteral("B")},
      {"the archive (0) has no node of its own id", QStringLiteral("0"), {}, QStringLiteral("A")},
      {"a deleted partition", QStringLiteral("99999"), {}, QStringLiteral("A")},
      {"not a number", QStringLiteral("B;DROP"), QStringLiteral("Nonsense,,Tag"), QStringLiteral("A")},
      {"negative", QStringLiteral("-7"), QStringLiteral("\x01\x02"), QStringLiteral("A")},
      {"beyond int", QStringLiteral("99999999999999"), {}, QStringLiteral("A")},
  };
  (void)a;
  TIniFile32 &ini = *Settings().IniFile_User;
  // The name of the form followed by the frame's own part; SettingsSave("MainForm") writes to the
  // same section.
  const QString section = QStringLiteral("MainForm.FramePartition");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ini.StringWrite(section, QStringLiteral("PartitionID"), c.id);
    ini.StringWrite(section, QStringLiteral("SynchInfo"), c.synchInfo);
    // Not a truth value at all, so reading it has to fall back as well.
    ini.StringWrite(section, QStringLiteral("Recurse"), QStringLiteral("maybe"));
    // Without a current item the load has to take the selection from the settings. Otherwise it
    // could keep the one from the case before and hide a wrong reading.
    tree->TreeView->setCurrentItem(nullptr);
    load();
    EXPECT_EQ(selectedName(), c.selected);
    tree->SettingsSave(QStringLiteral("MainForm"));
    // What is saved is the partition really selected, so junk in the settings is replaced by a
    // valid id at the next exit.
    EXPECT_EQ(ini.StringRead(section, QStringLiteral("PartitionID")), QString::number(tree->CurrentPartitionID()));
  }
  // The archive selected at exit is saved as 0.
  tree->TreeView->setCurrentItem(archiveNode());
  tree->SettingsSave(QStringLiteral("MainForm"));
  EXPECT_EQ(ini.StringRead(section, QStringLiteral("PartitionID")), "0");
}

TEST_F(PartitionTree, EveryCommandAsksItsRight) {
  QTemporaryDir dir;
  // A has a folder, so the synchronise command has something to work on and is stopped by the
  // missing right and not by a missing folder.
  const int a = addPartition(QStringLiteral("A"), -1, dir.path() + QStringLiteral("/"));
  const int b = addPartition(QStringLiteral("B"));
  const int file = addFile(b, QStringLiteral("/m/"), QStringLiteral("x.mp3"));
  struct Case {
    const char *what;
    TBaseUserRight missing;
    std::function<void()> run;
  };
  // The text that the file list puts into a drag: the partition the files come from, then a path
  // and a file id per item. It is built once, because its ids stay the same through all cases.
  QMimeData drop;
  drop.setText(
      QStringLiteral("[Base]\r\nPartitionID=%1\r\n\r\n[Files]\r\nPath=/m/x.mp3\r\nBaseID=%2\r\n").arg(b).arg(file));
  const QList<Case> cases{
      {"add", urAddPartition, [&] { tree->ToolButton_AddClick(); }},
      {"add child", urAddPartition, [&] { tree->ToolButton_AddChildClick(); }},
      {"edit", urEditPartition, [&] { tree->ToolButton_EditClick(); }},
      {"move", urEditPartition, [&] { tree->DropPartition(b, node(a)); }},
      {"synchronise without editing", urEditPartition, [&] { tree->ToolButton_SynchClick(); }},
      {"synchronise without adding files", urAddFile, [&] { tree->ToolButton_SynchClick(); }},
      {"delete", urDelPartition, [&] { tree->ToolButton_DeleteClick(); }},
      {"file drop", urEditFile, [&] { tree->DropFiles(drop, node(a)); }},
  };
  int user = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new user per case with every right but one, so the message can only be about that right.
    loginAs(QStringLiteral("user%1").arg(++user), AllBaseUserRights() - TBaseUserRights{c.missing});
    load();
    select(a);
    // The whole table as one text, to compare before and after. CONCAT_WS leaves out a NULL
    // parent: partition 5 named A reads "5:A" at the top level and "5:3:A" under partition 3.
    const QString before = scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', `Partition_Id`, "
                                                 "`Partition_FId`, `Partition_Name`)) FROM `Partition`"))
                               .toString();
    QString told;
    // A single answer is prepared: the refusal has to come before any dialog or question of the
    // command itself.
    ModalDriver driver({answer(mrOk, &told)});
    c.run();
    EXPECT_TRUE(driven(driver));
    // The message names the missing right by its caption, so the user knows what to ask for.
    EXPECT_TRUE(told.contains(BaseUserRightCaption(c.missing))) << told.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS(':', `Partition_Id`, `Partition_FId`, "
                                    "`Partition_Name`)) FROM `Partition`"))
                  .toString(),
              before);
    // count() is used to read a number here: the file's partition, which still has to be B.
    EXPECT_EQ(count(QStringLiteral("SELECT `Partition_Id` FROM `File` WHERE `File_Id` = %1").arg(file)), b);
  }
}

TEST_F(PartitionTree, APartitionMovesOnlyWhereItCannotMakeACycle) {
  const int a = addPartition(QStringLiteral("A"));
  const int a1 = addPartition(QStringLiteral("A1"), a);
  const int a11 = addPartition(QStringLiteral("A11"), a1);
  const int b = addPartition(QStringLiteral("B"));
  load();
  // The targets are items of the tree as loaded above. They stay valid through the loop because
  // CanDropPartition only answers and moves nothing.
  struct Case {
    const char *what;
    int dragged;
    QTreeWidgetItem *target;
    bool ok;
  };
  // Dropping A onto A1 or A11 would put it below itself and cut the branch off from the top level.
  // The parent is refused because nothing would change, the archive because it is no partition; 0
  // is the archive's id.
  const QList<Case> cases{
      {"onto itself", a1, node(a1), false},
      {"onto its parent", a1, node(a), false},
      {"onto its child", a, node(a1), false},
      {"onto a grandchild", a, node(a11), false},
      {"onto the archive", a1, archiveNode(), false},
      {"the archive dragged", 0, node(b), false},
      {"onto no node", a1, nullptr, false},
      {"onto another branch", a1, node(b), true},
      {"a grandchild up to the top's sibling", a11, node(b), true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tree->CanDropPartition(c.dragged, c.target), c.ok) << c.what;
  // Moved after the question, and selected where it went.
  QString asked;
  // The question has to name both the partition that is moved and the one it goes to.
  ModalDriver driver({answer(mrYes, &asked)});
  EXPECT_TRUE(tree->DropPartition(a1, node(b)));
  EXPECT_TRUE(driven(driver));
  EXPECT_TRUE(asked.contains(QStringLiteral("A1")) && asked.contains(QStringLiteral("B"))) << asked.toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT `Partition_FId` FROM `Partition` WHERE `Partition_Id` = %1").arg(a1)), b);
  EXPECT_EQ(selectedName(), "A1");
  // A11 was not moved itself. It is still a child of A1 and so went along: A11, A1, B.
  EXPECT_EQ(node(a11)->parent()->parent(), node(b));
  // A read-only tree also hides its toolbar, which takes the commands away together with the
  // dragging.
  tree->SetReadOnly(true);
  EXPECT_FALSE(tree->CanDropPartition(a1, node(b)));
  EXPECT_FALSE(tree->ToolBar->isVisible());
}

TEST_F(PartitionTree, DroppedTextMovesOnlyRowsWhosePathIsTheItems) {
  const int from = addPartition(QStringLiteral("From"));
  const int to = addPartition(QStringLiteral("To"));
  // The three rows stand for three fates: the path agrees with the text, the path differs in the
  // case of one letter, and the path is another one altogether.
  const int ours = addFile(from, QStringLiteral("/m/"), QStringLiteral("a.mp3"));
  const int renamed = addFile(from, QStringLiteral("/m/"), QStringLiteral("B.mp3"));  // the text says b.mp3
  const int archived = addFile(-1, QStringLiteral("/m/"), QStringLiteral("c.mp3"));
  load();
  // Builds text in the file list's form. A source of -2 leaves out the [Base] section and an id of
  // 0 leaves out the BaseID line.
  const auto text = [](const QList<std::pair<QString, int>> &items, int source) {
    QString t = source == -2 ? QString() : QStringLiteral("[Base]\r\nPartitionID=%1\r\n").arg(source);
    t += QStringLiteral("[Files]\r\n");
    for (const auto &[path, id] : items) {
      t += QStringLiteral("Path=%1\r\n").arg(path);
      if (id)
        t += QStringLiteral("BaseID=%1\r\n").arg(id);
      t += QStringLiteral("\r\n");
    }
    return t;
  };
  // The archive's NULL is turned into 0, so the result can be compared as a number.
  const auto partitionOf = [&](int file) {
    return scalar(QStringLiteral("SELECT IFNULL(`Partition_Id`, 0) FROM `File` WHERE `File_Id` = %1").arg(file))
        .toInt();
  };
  QMimeData mime;
  // From its own partition: nothing to do.
  mime.setText(text({{QStringLiteral("/m/a.mp3"), ours}}, from));
  // False means that nothing was done: the files already are in the partition they are dropped on.
  EXPECT_FALSE(tree->DropFiles(mime, node(from)));
  // Our row and two that are not ours at those paths: one message names the two.
  mime.setText(text({{QStringLiteral("/m/a.mp3"), ours},
                     {QStringLiteral("/m/b.mp3"), renamed},
                     {QStringLiteral("/other/base/z.mp3"), archived}},
                    from));
  QString told;
  ModalDriver driver({answer(mrOk, &told)});
  // True although two of the three rows were refused: the row that does match is moved, and the
  // others don't hold it back.
  EXPECT_TRUE(tree->DropFiles(mime, node(to)));
  EXPECT_TRUE(driven(driver));
  EXPECT_EQ(partitionOf(ours), to);
  // /m/B.mp3 and /m/b.mp3 are different files on a file system that heeds case, so an agreeing id
  // is not enough.
  EXPECT_EQ(partitionOf(renamed), from);
  EXPECT_EQ(partitionOf(archived), 0);
  EXPECT_TRUE(told.contains(QStringLiteral("/m/b.mp3")) && told.contains(QStringLiteral("/other/base/z.mp3")))
      << told.toStdString();
  // Onto the archive.
  mime.setText(text({{QStringLiteral("/m/a.mp3"), ours}}, to));
  EXPECT_TRUE(tree->DropFiles(mime, archiveNode()));
  // 0 is the archive here: the drop set the file's partition to NULL.
  EXPECT_EQ(partitionOf(ours), 0);
}

TEST_F(PartitionTree, OnlyFileListTextIsTakenAndTheTargetIsHighlighted) {
  const int a = addPartition(QStringLiteral("A"));
  const int b = addPartition(QStringLiteral("B"));
  load();
  // In a scroll area drag events go to the viewport and not to the tree widget itself.
  QWidget *viewport = tree->TreeView->viewport();
  // Sends one enter event and tells whether the tree took it; a drag that is refused here gets no
  // move events from Qt.
  const auto enter = [&](QMimeData &mime) {
    QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    return e.isAccepted();
  };
  // Moves over the middle of an item. Both actions are offered, and the drop counts as possible
  // only if the tree chose the move.
  const auto over = [&](QMimeData &mime, QTreeWidgetItem *item) {
    const QPoint at = tree->TreeView->visualItemRect(item).center();
    QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
    return e.isAccepted() && e.dropAction() == Qt::MoveAction;
  };
  QMimeData plain;
  plain.setText(QStringLiteral("just some words"));
  EXPECT_FALSE(enter(plain));
  QMimeData uris;
  // A real file path, but offered as a link from outside: it carries none of the text that the
  // file list makes, so it is refused.
  uris.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"))});
  EXPECT_FALSE(enter(uris));
  QMimeData ours;
  ours.setText(QStringLiteral("[Base]\r\nPartitionID=%1\r\n\r\n[Files]\r\nPath=/m/a.mp3\r\n").arg(a));
  ASSERT_TRUE(enter(ours));
  EXPECT_FALSE(over(ours, node(a)));  // where the files came from
  EXPECT_TRUE(over(ours, node(b)));
  EXPECT_EQ(tree->DropTarget(), node(b));
  EXPECT_TRUE(over(ours, archiveNode()));  // NULL counts as 0, no partition's id
  QDragLeaveEvent leave;
  QApplication::sendEvent(viewport, &leave);
  // When the drag leaves, the highlight must go with it, or a row would stay marked with nothing
  // above it.
  EXPECT_EQ(tree->DropTarget(), nullptr);
}

namespace {

// Lays out the same small tree for each case and can put partitions, files and fades into one
// text, so that "nothing changed" is a single comparison.
class PartitionDelete : public TreeTest {
protected:
  struct Ids {
    int t1, child, t2, t3, f0, f1, fade;
  };
  /// Top level T1 (a file; its only child C holds a file with a personal fade), T2, T3 (empty).
  Ids seed() {
    // Files first, since they refer to fades and partitions; those can then go without leaving a
    // reference behind. The tests call seed() once per case, so what the case before left is
    // cleared here.
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Fade` WHERE `Fade_Personal` = 1"));
    exec(QStringLiteral("DELETE FROM `Partition`"));
    Ids ids{};
    ids.t1 = addPartition(QStringLiteral("T1"));
    ids.child = addPartition(QStringLiteral("C"), ids.t1);
    ids.t2 = addPartition(QStringLiteral("T2"));
    ids.t3 = addPartition(QStringLiteral("T3"));
    ids.f0 = addFile(ids.t1, QStringLiteral("/m/"), QStringLiteral("f0.mp3"));
    // The last argument gives the file a fade of its own; the id read below is how the tests
    // follow that fade.
    ids.f1 = addFile(ids.child, QStringLiteral("/m/"), QStringLiteral("f1.mp3"), true);
    ids.fade = scalar(QStringLiteral("SELECT `Fade_Id` FROM `File` WHERE `File_Id` = %1").arg(ids.f1)).toInt();
    load();
    return ids;
  }
  /// Partitions, files with their partition, and personal fades, as one text.
  QString state() {
    // Three parts joined by a bar: partition ids, file:partition pairs with 0 for the archive, and
    // personal fade ids. The partition and file lists are ordered, so the same content gives the
    // same text.
    return scalar(QStringLiteral("SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(Partition_Id ORDER BY Partition_Id) FROM "
                                 "`Partition`), (SELECT GROUP_CONCAT(CONCAT(File_Id, ':', IFNULL(Partition_Id, 0)) "
                                 "ORDER BY File_Id) FROM `File`), (SELECT GROUP_CONCAT(Fade_Id) FROM `Fade` WHERE "
                                 "Fade_Personal = 1))"))
        .toString();
  }
};

}  // namespace

TEST_F(PartitionDelete, WhatIsAskedIsWhatIsDone) {
  struct Case {
    const char *what;
    // `shift` is the key when the command is given, `useArchive` the setting, and
    // `shiftAfterQuestion` turns the key over while the question is open.
    bool shift, useArchive, shiftAfterQuestion;
    int answer;
    const char *said;  // the language key of the files' fate
    bool deleted, filesStay;
  };
  // Files leave the base only with Shift held at the start and the archive setting off. The last
  // two cases show that the question fixes the choice: whatever the key does afterwards, what is
  // done is what was asked.
  const QList<Case> cases{
      {"no", false, false, false, mrNo, "BaseMoveToArchive", false, true},
      {"files to the archive", false, false, false, mrYes, "BaseMoveToArchive", true, true},
      {"Shift: files leave the base", true, false, false, mrYes, "BaseDeleteDirect", true, false},
      {"Shift, the archive setting on", true, true, false, mrYes, "BaseMoveToArchive", true, true},
      {"Shift let go during the question", true, false, true, mrYes, "BaseDeleteDirect", true, false},
      {"Shift pressed during the question", false, false, true, mrYes, "BaseMoveToArchive", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Settings().DialogModel.Main_UseArchive = c.useArchive;
    const Ids ids = seed();
    const QString before = state();
    select(ids.t1);
    shift = c.shift;
    QString asked;
    // Reads the question first, then changes the key, then answers, so the change falls between
    // asking and doing.
    ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                           asked = messageText(w);
                           if (c.shiftAfterQuestion)
                             shift = !shift;
                           static_cast<QDialog *>(w)->done(c.answer);
                         }}});
    tree->ToolButton_DeleteClick();
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(asked.contains(LangText(QString::fromLatin1(c.said)))) << asked.toStdString();
    // After No the whole base is compared, so a half-done delete would show as well.
    if (!c.deleted) {
      EXPECT_EQ(state(), before);
      continue;
    }
    // T1 takes its child C with it, so neither of the two may be left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` IN (%1, %2)")
                        .arg(ids.t1)
                        .arg(ids.child)),
              0);
    // Both files, f0 of T1 and f1 of C, are in the archive, or neither exists any more.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `Partition_Id` IS NULL")), c.filesStay ? 2 : 0);
    // The personal fade belongs to f1: it stays as long as the file does and goes when the file
    // leaves the base.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Id` = %1").arg(ids.fade)),
              c.filesStay ? 1 : 0);
    // The first top-level partition gone, the next top-level one is selected (not its child).
    EXPECT_EQ(selectedName(), "T2");
  }
  // The settings outlive the test, and one case has turned the archive on.
  Settings().DialogModel.Main_UseArchive = false;
}

TEST_F(PartitionDelete, TheNeighbourIsTakenWhereThePartitionStood) {
  struct Case {
    const char *what;
    // A pointer to a member, because the cases are written before seed() has made the rows: it
    // says which of the fresh ids to delete, and the loop applies it to its own Ids.
    int Ids::*deleted;
    const char *selected;
  };
  // Deleting T3 selects T2 before it, while deleting T1, which has nothing before it, selects T2
  // after it. C has no sibling, so its parent T1 is next.
  const QList<Case> cases{
      {"the only child: its parent", &Ids::child, "T1"},
      {"the first top-level: the second top-level", &Ids::t1, "T2"},
      {"a later top-level: the one before", &Ids::t3, "T2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Ids ids = seed();
    select(ids.*c.deleted);
    ModalDriver driver({answer(mrYes)});
    tree->ToolButton_DeleteClick();
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(selectedName(), c.selected);
  }
}

TEST_F(PartitionDelete, AServerRefusalHalfWayLeavesTheBaseAsItWas) {
  const Ids ids = seed();
  // The trigger refuses T1 alone, so work on the files and on the child C may already be done when
  // the server says no.
  exec(
      QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON `Partition` FOR EACH ROW BEGIN IF OLD.Partition_Id "
                     "= %1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the server'; END IF; END")
          .arg(ids.t1));
  const QString before = state();
  select(ids.t1);
  shift = true;  // the files leave the base first, then the partitions are refused
  QString error;
  // Yes to the question, then the message with the server's error, whose text has to reach the
  // user.
  ModalDriver driver({answer(mrYes), answer(mrOk, &error)});
  tree->ToolButton_DeleteClick();
  EXPECT_TRUE(driven(driver));
  EXPECT_TRUE(error.contains(QStringLiteral("refused by the server"))) << error.toStdString();
  // Files, partitions and the fade are all as before: what was done ahead of the refusal has been
  // taken back.
  EXPECT_EQ(state(), before);
  EXPECT_EQ(selectedName(), "T1");
  // The trigger is part of the base and would stay in force after this test.
  exec(QStringLiteral("DROP TRIGGER refuse_delete"));
}

TEST_F(PartitionTree, CommandsOnARestoredBaseOrAPartitionDeletedElsewhereSayWhyAndShowTheBaseAsItIs) {
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // The round before ended with the session told to log in again; without a new login the
    // commands of this round would be refused at once.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    exec(QStringLiteral("DELETE FROM `Partition`"));
    const int shown = addPartition(QStringLiteral("Shown"));
    const int studio = addPartition(QStringLiteral("Studio"));
    load();

    // Another workstation deletes "Shown", which this tree still shows; Ctrl+Ins makes a child.
    exec(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` = %1").arg(shown));
    select(shown);
    QString told;
    // The dialog still opens for the deleted parent. The refusal comes when the new child is to be
    // stored.
    ModalDriver add({{"TFormBasePartition",
                      [](QWidget *w) {
                        auto *form = static_cast<TFormBasePartition *>(w);
                        form->Edit_Title->setText(QStringLiteral("Child"));
                        QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                      }},
                     answer(mrOk, &told, QStringLiteral("partition-tree-gone-") + locale)});
    QTest::keyClick(tree->TreeView, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(driven(add));
    // Names the missing parent, "Shown", and not the child that the user has just typed.
    EXPECT_EQ(told.trimmed(), LangFormat(QStringLiteral("Error.Partition.NoLonger"), QStringLiteral("Shown")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Partition`")), 1);
    // After the refusal the tree has been read again, so the deleted partition is gone from it
    // too.
    EXPECT_EQ(node(shown), nullptr);

    // Another workstation restores the base, where "Studio" is another partition; Delete. (The
    // click that selects it comes first: after the swap, that read would be refused as well.)
    select(studio);
    TScratchRestore restore(Session().DBLogin(), name_);
    // The statement alters the copy that is to be restored, so that after the swap the same id
    // carries another name.
    restore.Backup(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored studio'"));
    restore.Swap();
    told.clear();
    // Told before anything is asked (the right is checked against the base as it is now), and
    // the workstation is sent to the login, as for a user deleted meanwhile.
    ModalDriver remove({answer(mrOk, &told, QStringLiteral("partition-tree-restored-") + locale)});
    QWidget *button = tree->ToolBar->widgetForAction(tree->ToolButton_Delete);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(driven(remove));
    EXPECT_EQ(told.trimmed(), LangText(QStringLiteral("BaseRestored")));
    // The partition that now has Studio's id was not deleted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Name` = 'Restored studio'")), 1);
    EXPECT_TRUE(Session().MustLogInAgain());
    EXPECT_EQ(Settings().RestartMode, rmApplication);
    // Withdrawn so that the next round, and later tests, start without a pending restart.
    Settings().RestartMode = rmNone;
    SaveShot(host.get(), QStringLiteral("partition-tree-after-restore-") + locale);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(PartitionTree, SubPartitionsAnAddMadeAreShownWhenItEnds) {
  QTemporaryDir dir;
  const int music = addPartition(QStringLiteral("Music"));
  load();
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Sub")));
  QFile file(dir.path() + QStringLiteral("/Sub/a.mp3"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Not a song, so adding it may fail. The test looks only at the partition made for its folder.
  file.write("not audio");
  file.close();
  // Filled by hand with just an id and a name, since the add is called directly and not through
  // the tree.
  TBasePartition target;
  target.DBID = music;
  target.Name = QStringLiteral("Music");
  // The file itself may fail; its folder's partition is made first.
  TBaseAdding(Session()).AddFolder({bfiInfo, bfiRecurse, bfiSubPartitions}, dir.path() + u'/', target, false);
  // As the file list tells the tree when its add ended.
  tree->UpdateFrame();
  // count() returns the first number of the query, here the new partition's id.
  const int sub = count(QStringLiteral("SELECT `Partition_Id` FROM `Partition` WHERE `Partition_Name` = 'Sub'"));
  ASSERT_GT(sub, 0);
  // Stops the test when the node is missing, because the next line follows the pointer.
  ASSERT_NE(node(sub), nullptr);
  EXPECT_EQ(node(sub)->parent(), node(music));
}

// Another workstation moved "Jazz" with its files from /m/Old/ to /m/New/ after this tree was
// drawn; this user renames it in the dialog. The folder stays where the other put it; a name both
// changed is refused by the partition's name in the user's language.
TEST_F(PartitionTree, ARenameInAnOlderTreeKeepsWhatAnotherWorkstationChanged) {
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    exec(QStringLiteral("DELETE FROM `File`"));
    exec(QStringLiteral("DELETE FROM `Partition`"));
    const int jazz = addPartition(QStringLiteral("Jazz"), -1, QStringLiteral("/m/Old/"));
    const int file = addFile(jazz, QStringLiteral("/m/Old/"), QStringLiteral("take5.mp3"));
    load();
    // Changed behind this tree's back: its copy of the partition still says /m/Old/, and the
    // dialog is opened from that copy.
    otherRuns(
        QStringLiteral("UPDATE `Partition` SET `Partition_Folder` = '/m/New/' WHERE `Partition_Id` = %1").arg(jazz));
    otherRuns(QStringLiteral("UPDATE `File` SET `File_Path` = '/m/New/' WHERE `File_Id` = %1").arg(file));
    // Makes the step that types a new title and presses OK; with an empty `shot` no picture is
    // taken.
    const auto rename = [&](const QString &name, const QString &shot) -> ModalDriver::Step {
      return {"TFormBasePartition", [name, shot](QWidget *w) {
                auto *form = static_cast<TFormBasePartition *>(w);
                form->Edit_Title->setText(name);
                if (!shot.isEmpty())
                  SaveShot(w, shot);
                QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
              }};
    };
    select(jazz);
    ModalDriver renamed({rename(QStringLiteral("Modern jazz"), QStringLiteral("older-tree-dialog-") + locale)});
    QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Edit), Qt::LeftButton);
    ASSERT_TRUE(driven(renamed));
    // The name comes from this user and the folder from the other workstation. Writing back the
    // whole record as loaded would have restored /m/Old/.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(`Partition_Name`, '|', `Partition_Folder`) FROM `Partition` WHERE "
                                    "`Partition_Id` = %1")
                         .arg(jazz))
                  .toString(),
              QStringLiteral("Modern jazz|/m/New/"));
    // Nor may the outdated folder pull the file's path back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Path` FROM `File` WHERE `File_Id` = %1").arg(file)).toString(),
              QStringLiteral("/m/New/"));

    // The tree was reloaded by the save; another workstation renames the partition again.
    otherRuns(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Jazz classics' WHERE `Partition_Id` = %1")
                  .arg(jazz));
    // Three names now differ: the tree has "Modern jazz", the base "Jazz classics", and the user
    // will type "Cool jazz". The stored name is no longer the loaded one, so the save has to be
    // refused.
    select(jazz);
    QString told;
    ModalDriver refused({rename(QStringLiteral("Cool jazz"), QString()),
                         answer(mrOk, &told, QStringLiteral("older-tree-refused-") + locale)});
    QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Edit), Qt::LeftButton);
    ASSERT_TRUE(driven(refused));
    // The message calls the partition by the name this user knows and adds the field that both
    // changed.
    EXPECT_EQ(told.trimmed(),
              LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"),
                         QStringLiteral("%1 \"Modern jazz\"").arg(LangText(QStringLiteral("Data_Partition"))),
                         LangText(QStringLiteral("SaveConflict.Field.Name"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = %1").arg(jazz))
                  .toString(),
              QStringLiteral("Jazz classics"));
    SaveShot(host.get(), QStringLiteral("older-tree-") + locale);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// A delete asked on a tree drawn earlier, while another workstation changes the subtree between
// the question and the answer: what is deleted is what the user agreed to, asked again by the
// name stored now when it changed; files leave with their personal fades (any non-zero mark).
TEST_F(PartitionDelete, WhatChangedWhileTheQuestionWasOpenIsAskedAgainByItsNameNow) {
  struct Case {
    const char *what;
    // Written with placeholders such as {t1}, which the first step fills in, because the ids exist
    // only after seed().
    QStringList other;       // run by another workstation while the first question is open
    int secondAnswer;        // 0: no second question
    QString partitionsLeft;  // names, in order of identifier
    int filesLeft;           // file rows left in the base
    int fadesLeft;           // fade rows of the seed's personal fade left
  };
  // In the last case C is moved out while the question is open, so a Yes deletes T1 with f0 alone:
  // C, T2 and T3 stay, with one file, f1, and its fade.
  const QList<Case> cases{
      {"nothing changed; a personal fade marked 2 goes with its file",
       {QStringLiteral("UPDATE `Fade` SET `Fade_Personal` = 2 WHERE `Fade_Id` = {fade}")},
       0,
       QStringLiteral("T2,T3"),
       0,
       0},
      {"renamed with a new sub-partition holding a file: asked again, yes",
       {QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'T1 renamed' WHERE `Partition_Id` = {t1}"),
        QStringLiteral("INSERT INTO `Partition` (`Partition_FId`, `Partition_Name`) VALUES ({t1}, 'New')"),
        QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES ('n.mp3', '/m/', "
                       "LAST_INSERT_ID())")},
       mrYes,
       QStringLiteral("T2,T3"),
       0,
       0},
      {"renamed: asked again, no",
       {QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'T1 renamed' WHERE `Partition_Id` = {t1}")},
       mrNo,
       QStringLiteral("T1 renamed,C,T2,T3"),
       2,
       1},
      {"the sub-partition moved out keeps its files",
       {QStringLiteral("UPDATE `Partition` SET `Partition_FId` = NULL WHERE `Partition_Id` = {child}")},
       mrYes,
       QStringLiteral("C,T2,T3"),
       1,
       1},
  };
  Settings().DialogModel.Main_UseArchive = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Ids ids = seed();
    select(ids.t1);
    shift = true;  // the files leave the base
    QString first, second;
    QList<ModalDriver::Step> steps{{"TDialogMessage", [&](QWidget *w) {
                                      first = messageText(w);
                                      // Taken by value on purpose, since replace() changes the
                                      // string and the cases are constant. The statements run in
                                      // their order on one connection; LAST_INSERT_ID() in the
                                      // third one refers to the partition inserted just before.
                                      for (QString sql : c.other)
                                        otherRuns(sql.replace(QStringLiteral("{t1}"), QString::number(ids.t1))
                                                      .replace(QStringLiteral("{child}"), QString::number(ids.child))
                                                      .replace(QStringLiteral("{fade}"), QString::number(ids.fade)));
                                      static_cast<QDialog *>(w)->done(mrYes);
                                    }}};
    // Without a second answer the driver has one step, and the delete has to go through after a
    // single question.
    if (c.secondAnswer)
      steps << answer(c.secondAnswer, &second, QStringLiteral("partition-delete-asked-again"));
    ModalDriver driver(steps);
    QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Delete), Qt::LeftButton);
    EXPECT_TRUE(driven(driver));
    EXPECT_TRUE(first.contains(QStringLiteral("\"T1\""))) << first.toStdString();
    if (c.secondAnswer) {
      EXPECT_TRUE(second.contains(LangText(QStringLiteral("PartitionChangedMeanwhile")))) << second.toStdString();
      // The second question must use the name stored now: "T1 renamed" where the case renames it,
      // plain "T1" where only the subtree changed.
      const QString now = c.other.join(u' ').contains(QStringLiteral("T1 renamed")) ? QStringLiteral("T1 renamed")
                                                                                    : QStringLiteral("T1");
      EXPECT_TRUE(second.contains(LangFormat(QStringLiteral("DeletePartitionAndFilesQuestion"), now)))
          << second.toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Partition_Name` ORDER BY `Partition_Id`) FROM `Partition`"))
                  .toString(),
              c.partitionsLeft);
    // Counts the whole table, so files that came in during the question are included: in the
    // second case f0, f1 and n.mp3 all have to be gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File`")), c.filesLeft);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Fade` WHERE `Fade_Id` = %1").arg(ids.fade)), c.fadesLeft);
  }
  // The key state is set back, so nothing after this runs with Shift held.
  shift = false;
}

// Another workstation keeps the tree's lock (a sync runs there) and a file row: the delete with
// files, after its short wait for the tree, says so by name and changes nothing.
TEST_F(PartitionDelete, ADeleteWithFilesWhileTheTreeStaysLockedIsRefusedAsBusy) {
  Settings().DialogModel.Main_UseArchive = false;
  const Ids ids = seed();
  const QString before = state();
  // Built with the session's own function from the kind, the base and the partition's id, so that
  // the other connection holds exactly the lock that the delete will ask for.
  const QString lock = TBaseSession::ServerLockName(QStringLiteral("synch"), name_, ids.t1);
  // The wait of 0 seconds takes the lock at once or not at all; DO throws the result away.
  otherRuns(QStringLiteral("DO GET_LOCK('%1', 0)").arg(lock));
  otherRuns(QStringLiteral("START TRANSACTION"));
  // The open transaction keeps f1's row locked until the rollback, as an add at work on that file
  // would.
  otherRuns(QStringLiteral("UPDATE `File` SET `File_Title` = 'adding' WHERE `File_Id` = %1").arg(ids.f1));
  select(ids.t1);
  shift = true;
  QString said;
  ModalDriver driver({answer(mrYes), answer(mrOk, &said)});
  QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Delete), Qt::LeftButton);
  EXPECT_TRUE(driven(driver));
  otherRuns(QStringLiteral("ROLLBACK"));
  // A named lock is not part of the transaction, so the rollback above leaves it in place. It has
  // to be released separately, and by the connection that took it.
  otherRuns(QStringLiteral("DO RELEASE_LOCK('%1')").arg(lock));
  EXPECT_TRUE(said.contains(QStringLiteral("\"T1\""))) << said.toStdString();
  // The expected text is cut at the first bracket, because what the message puts there is not
  // known to the test.
  EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("Error.Partition.Busy"), QStringLiteral("T1"), QString())
                                .section(QLatin1Char('('), 0, 0)))
      << said.toStdString();
  EXPECT_EQ(state(), before);
  shift = false;
}

// Another workstation replaces the base or deletes this user while a partition's window is open:
// the tree's command says why, and the workstation goes to the login page as the file window's
// does, in either language.
TEST_F(PartitionTree, ToldToLogInAgainATreeCommandGoesToTheLoginPage) {
  // Numbers the four rounds, so that each has its own user and its own partition name.
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    for (const bool replaced : {true, false}) {
      SCOPED_TRACE((locale + (replaced ? QStringLiteral(": replaced") : QStringLiteral(": deleted"))).toStdString());
      ++round;
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
      const QString user = QStringLiteral("Ed%1").arg(round);
      loginAs(user, {urEditPartition});
      // Cleared after the login, so that going to the login page is the work of this round's
      // command.
      Settings().RestartMode = rmNone;
      const QString name = QStringLiteral("Studio %1").arg(round);
      const int studio = addPartition(name);
      load();
      select(studio);
      // Outlives the step that fills it, because the checks after the command still read the base
      // that was put in place.
      std::optional<TScratchRestore> restore;
      QString told;
      ModalDriver edit(
          {{"TFormBasePartition",
            [&](QWidget *w) {
              auto *form = static_cast<TFormBasePartition *>(w);
              form->Edit_Title->setText(name + QStringLiteral(" renamed"));
              // Happens after the dialog has opened and before OK, so the command starts with a
              // valid session and meets the change only when it saves.
              replaceBaseOrDeleteUser(replaced, user, restore);
              QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
            }},
           answer(mrOk, &told,
                  QStringLiteral("partition-tree-login-again-%1-%2").arg(replaced ? "replaced" : "deleted", locale))});
      QWidget *button = tree->ToolBar->widgetForAction(tree->ToolButton_Edit);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
      ASSERT_TRUE(driven(edit));
      EXPECT_EQ(told.trimmed(), toldToLogInAgain(replaced, user));
      EXPECT_TRUE(wentToLoginPage());
      // The old name is still stored: nothing of the rename reached the base, whether it was
      // replaced or only the user was deleted.
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Name` = '%1'").arg(name)), 1);
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Another workstation replaces the base while this one shows its tree: a restore (an import swaps
// its tables in the same way) or a reset. This workstation's next read of the base, a click on a
// partition or F5, lists nothing of the new base under the old tree: it says the base was replaced
// and goes to the login page, as a write does, in either language.
// A partition another workstation deleted stays in this tree until it is read again: a click on
// it says so in the user's language, lists no files under it, and the tree drops it.
TEST_F(PartitionTree, AClickOnAPartitionDeletedElsewhereSaysSoAndTheTreeDropsIt) {
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    const int shown = addPartition(QStringLiteral("Shown ") + locale);
    const int gone = addPartition(QStringLiteral("Gone ") + locale);
    load();
    select(shown);
    loads.clear();
    otherRuns(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` = %1").arg(gone));
    QString told;
    ModalDriver driver({answer(mrOk, &told, QStringLiteral("partition-tree-clicked-gone-") + locale)});
    // The place is taken while the node still exists; the click on it is what makes the tree drop
    // it.
    const QRect rect = tree->TreeView->visualItemRect(node(gone));
    QTest::mouseClick(tree->TreeView->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(driven(driver));
    EXPECT_EQ(told.trimmed(), LangFormat(QStringLiteral("Partition.GoneMeanwhile"), QStringLiteral("Gone ") + locale));
    EXPECT_EQ(node(gone), nullptr);
    // Dropping the node may move the selection and load another partition, so loads are allowed as
    // long as none of them holds the deleted id.
    for (const QList<int> &ids : loads)
      EXPECT_FALSE(ids.contains(gone));
    // A click on a partition that is stored lists it and asks nothing.
    tree->TreeView->setCurrentItem(archiveNode());
    // Cleared after the move to the archive, so that the list starts with what the click causes.
    loads.clear();
    QTest::mouseClick(tree->TreeView->viewport(), Qt::LeftButton, {},
                      tree->TreeView->visualItemRect(node(shown)).center());
    // value() gives an empty list for an index out of range, so a click that loaded nothing fails
    // the comparison instead of crashing.
    EXPECT_EQ(loads.value(loads.size() - 1), QList<int>{shown});
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(PartitionTree, AReadAfterTheBaseWasReplacedSaysSoAndGoesToTheLoginPage) {
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // Two ways to replace the base times two ways to read it again, so four rounds per language,
    // each with a new login and new partitions.
    for (const bool reset : {false, true})
      for (const bool click : {true, false}) {
        SCOPED_TRACE((locale + (reset ? QStringLiteral(" reset") : QStringLiteral(" restore")) +
                      (click ? QStringLiteral(", click") : QStringLiteral(", F5")))
                         .toStdString());
        ++round;
        ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
        Settings().RestartMode = rmNone;
        const int shown = addPartition(QStringLiteral("Shown %1").arg(round));
        const int other = addPartition(QStringLiteral("Other %1").arg(round));
        load();
        select(shown);
        loads.clear();
        std::optional<TScratchRestore> restore;
        if (reset) {
          // A second session connects to the same base and clears its tables, while the session of
          // the tree goes on without knowing.
          TBaseSession server;
          server.SetDBLogin(Session().DBLogin());
          server.Connect(name_);
          server.CleanTables();
        } else {
          restore.emplace(Session().DBLogin(), name_);
          // Alters the copy so that the same id gets the name "Restored". If the tree were to take
          // the new base in, the node's text below would show that name.
          restore->Backup(
              QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Restored' WHERE `Partition_Id` = %1")
                  .arg(other));
          restore->Swap();
        }
        QString told;
        // Read, message, login page: a single answer is enough, since nothing else may be asked.
        ModalDriver driver({answer(mrOk, &told,
                                   QStringLiteral("partition-tree-read-replaced-%1-%2-%3")
                                       .arg(reset ? "reset" : "restore", click ? "click" : "f5", locale))});
        if (click) {
          const QRect rect = tree->TreeView->visualItemRect(node(other));
          QTest::mouseClick(tree->TreeView->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
          tree->TreeView->setFocus();
          QTest::keyClick(tree->TreeView, Qt::Key_F5);
        }
        EXPECT_TRUE(driven(driver));
        EXPECT_EQ(told.trimmed(), LangText(QStringLiteral("BaseRestored")));
        EXPECT_TRUE(wentToLoginPage());
        // Not one list of files was handed over, so nothing of the new base appears under the old
        // tree.
        EXPECT_TRUE(loads.isEmpty()) << loads.size();
        ASSERT_NE(node(other), nullptr);
        // The node is still there with the name from before the replacement: even F5 did not
        // rebuild the tree.
        EXPECT_EQ(node(other)->text(0), QStringLiteral("Other %1").arg(round));
      }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// Another workstation's add commits a batch into the partition while each question of its delete
// is open. A batch into a partition that held files already changes only their number, which the
// question never named: asked once, and every file goes. A partition asked about as empty, or a
// sub-partition made meanwhile, is asked about once more, saying what changed; the batches that
// follow ask nothing more.
TEST_F(PartitionDelete, AnAddIntoThePartitionAsksAgainOnlyWhenWhatTheDeleteTakesChanged) {
  struct Case {
    const char *what;
    bool empty;         // T3 (no files) in place of T1
    bool subPartition;  // the first batch goes into a sub-partition made for it
    bool shift;         // the files leave the base
    // How many questions are expected in all; the batches go on with every question, so a count of
    // 2 also means that the second batch asked nothing more.
    int questions;
  };
  const QList<Case> cases{
      {"batches into a partition with files", false, false, false, 1},
      {"batches into a partition with files, Shift", false, false, true, 1},
      {"batches into an empty partition", true, false, false, 2},
      {"a sub-partition made with the first batch", false, true, false, 2},
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    for (const Case &c : cases) {
      SCOPED_TRACE((locale + u' ' + QLatin1String(c.what)).toStdString());
      Settings().DialogModel.Main_UseArchive = false;
      const Ids ids = seed();
      // T3 holds no files, so the first batch turns a partition asked about as empty into one with
      // files. T1 already has one.
      const int target = c.empty ? ids.t3 : ids.t1;
      select(target);
      shift = c.shift;
      int batch = 0;
      // One batch of the other workstation's add, committed while the question is open.
      const auto addBatch = [&] {
        ++batch;
        QString partition = QString::number(target);
        // Only the first batch makes the sub-partition, and its file goes in there by
        // LAST_INSERT_ID(), which needs both statements to run on the same connection. Later
        // batches go into the partition itself.
        if (c.subPartition && batch == 1) {
          otherRuns(QStringLiteral("INSERT INTO `Partition` (`Partition_FId`, `Partition_Name`) VALUES (%1, 'Made')")
                        .arg(target));
          partition = QStringLiteral("LAST_INSERT_ID()");
        }
        otherRuns(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES "
                                 "('batch%1.mp3', '/add/', %2)")
                      .arg(batch)
                      .arg(partition));
      };
      QStringList asked;
      QList<ModalDriver::Step> steps;
      // Four steps although two questions are the most expected: a delete that kept asking would
      // be answered No and show up in the count, instead of leaving a window open.
      for (int i = 0; i < 4; ++i)
        steps << ModalDriver::Step{
            "TDialogMessage", [&, i](QWidget *w) {
              asked << messageText(w);
              if (i == 1)
                SaveShot(
                    w, QStringLiteral("partition-delete-asked-again-%1-%2").arg(c.empty ? "files" : "joined", locale));
              // Committed before the answer, so that each Yes is given to a state that is already
              // out of date.
              addBatch();
              // A question past those expected is refused: the test ends.
              static_cast<QDialog *>(w)->done(i < c.questions ? mrYes : mrNo);
            }};
      ModalDriver driver(steps);
      QTest::mouseClick(tree->ToolBar->widgetForAction(tree->ToolButton_Delete), Qt::LeftButton);
      // Counts the questions and does not ask whether the driver is done, because steps are left
      // over here by design. It also guards asked[1] below.
      ASSERT_EQ(asked.size(), c.questions) << asked.join(QStringLiteral("\n--\n")).toStdString();
      if (c.questions == 2) {
        // The reason given has to fit the case: one file in what was empty, or one partition that
        // joined the subtree.
        const QString change = c.empty ? LangFormat(QStringLiteral("PartitionChanged.Files"), 1)
                                       : LangFormat(QStringLiteral("PartitionChanged.Joined"), 1);
        EXPECT_TRUE(asked[1].contains(LangText(QStringLiteral("PartitionChangedMeanwhile")) + u'\n' + change + u'\n'))
            << asked[1].toStdString();
      }
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Id` = %1").arg(target)), 0);
      // Every batch went with the partition: deleted with Shift, else into the archive.
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Path` = '/add/'")), c.shift ? 0 : batch);
      // Without Shift the rows are still there but may belong to no partition, and that includes
      // the one that was made during the question.
      EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE `File_Path` = '/add/' AND `Partition_Id` IS "
                                     "NOT NULL")),
                0);
    }
  }
  shift = false;
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}
