// The partition tree over 10,000 partitions six levels deep on the test server, 1,000 nodes
// expanded and a node deep in the tree at the top of the view: a rebuild from the loaded list
// (UpdateFrame), a reload from the base (F5), and the `mariadb` client reading the same table;
// then twenty arrow-key steps, counting the partitions handed to the file list; last, on the music
// base page, a click on a partition of 145,000 files (Cyrillic titles) until the file list has
// painted its rows, beside the `mariadb` client running the file list's statement for them.
//   source the env file of tools/test-db.sh, then: QT_QPA_PLATFORM=offscreen bench_partition_tree
#include "base/BaseFileStore.h"
#include "bench_musicbase.h"

#include "base/BaseSession.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "components/gui/KZListView.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Frame_BasePartition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Dropped both before the run, if it exists, and after it, so it must never name a base worth
// keeping.
const QString kBase = QStringLiteral("bench_partition_tree");
/// Partitions per level: 10,000 in six levels.
constexpr int kLevels[] = {10, 40, 160, 640, 2560, 6590};
constexpr int kExpanded = 1000;

// Holds the temporary home that the settings and data object were opened in, so it has to outlive
// them; tearDown() frees the globals while it still exists.
std::unique_ptr<QTemporaryDir> home;
std::unique_ptr<QWidget> host;
// Owned by `host` through Qt's parent link: null until setUp() and dangling once tearDown() resets
// the host.
TFrameBasePartition *tree = nullptr;
int topID = 0;
// Filled by fillPartitions() in id order, so index 0 holds id 1 and parents come before their
// children.
QList<int> expandedIDs;
int loads = 0;

TBaseSession &Session() { return *Data().BaseSession; }

// The lock lasts until the function returns, so it covers the whole statement.
void exec(const QString &sql) {
  auto lock = Session().Lock();
  Session().ExecuteQuery(sql, QString());
}

/// Ids 1..10,000 level by level; each partition's parent is spread over the level above.
void fillPartitions() {
  exec(QStringLiteral("DELETE FROM `Partition`"));  // a new base's own partitions
  // `levelCount` starts at 0, but the modulo below isn't reached on level 0, whose rows get a NULL
  // parent.
  int next = 1, levelStart = 0, levelCount = 0;
  for (int level = 0; level < 6; ++level) {
    QStringList rows;
    const int start = next;
    for (int i = 0; i < kLevels[level]; ++i, ++next) {
      // Level 1 starts at id 11 with ten parents from id 1: ids 11 and 21 both go under 1, id 12
      // under 2.
      const QString parent = level == 0 ? QStringLiteral("NULL") : QString::number(levelStart + i % levelCount);
      rows << QStringLiteral("(%1, %2, 'Partition %1', '', 0)").arg(next).arg(parent);
      // Levels 0..3 (850 nodes) expanded, then the first 150 of level 4.
      if (expandedIDs.size() < kExpanded && level < 5)
        expandedIDs << next;
    }
    // At most 1,000 rows a statement: the 2,560 rows of level 4 take three, the last with 560, as
    // mid() stops at the end of the list.
    for (int i = 0; i < rows.size(); i += 1000)
      exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_FId`, `Partition_Name`, "
                          "`Partition_Folder`, `Partition_Synch`) VALUES ") +
           rows.mid(i, 1000).join(QLatin1Char(',')));
    // Set only after the level's rows are built, since they still need the level above to find
    // their parents.
    levelStart = start;
    levelCount = kLevels[level];
  }
}

// The id of the partition at the view's top left corner, or -1 if there is none.
int topNow() {
  const TBasePartition *top = TFrameBasePartition::NodePartition(tree->TreeView->itemAt(QPoint(1, 1)));
  return top ? top->DBID.AsInteger() : -1;
}

// Looks each node up by id instead of keeping pointers, so the count also holds for nodes created
// anew by a rebuild or reload.
int expandedNow() {
  int expanded = 0;
  for (int id : std::as_const(expandedIDs)) {
    const TBasePartition *p = tree->FindPartition(TInteger(id));
    if (const QTreeWidgetItem *node = tree->PartitionNode(p); node && node->isExpanded())
      ++expanded;
  }
  return expanded;
}

void setUp() {
  home = bench::openNewBase(kBase);
  fillPartitions();
  Data().LoadAllTables();
  host = std::make_unique<QWidget>();
  host->resize(300, 700);
  tree = new TFrameBasePartition(host.get());
  // Only counts the calls; no file list is loaded, so the figures for this tree are the tree's
  // own.
  tree->OnLoadFiles = [](const TBasePartitions &) { ++loads; };
  host->show();
  tree->SettingsLoad(QStringLiteral("MainForm"));
  // Runs from the top level down, so a node's ancestors are already open when it is expanded.
  for (int id : std::as_const(expandedIDs))
    tree->PartitionNode(tree->FindPartition(TInteger(id)))->setExpanded(true);
  // Index 700 is id 701, on the fourth level (ids 211 to 850). Scrolling comes after the
  // expanding, which would otherwise move the rows again.
  topID = expandedIDs.at(700);
  tree->TreeView->scrollToItem(tree->PartitionNode(tree->FindPartition(TInteger(topID))),
                               QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  std::fprintf(stderr, "expanded %d of %d, top %d (asked %d)\n", expandedNow(), int(expandedIDs.size()), topNow(),
               topID);
}

// The widgets go first, while the data object they show still exists; the base is dropped before
// the globals that hold the session are freed.
void tearDown() {
  host.reset();
  Session().Connect(QString());
  Session().DropSchema(kBase);
  FreeGlobals();
}

void BM_RebuildKeepingExpansionAndTop(benchmark::State &state) {
  const int top = topNow();
  for (auto _ : state) {
    tree->UpdateFrame();
    tree->TreeView->viewport()->repaint();
  }
  state.counters["expanded"] = expandedNow();
  // `top > 0` keeps two failed look-ups (-1 and -1) from passing as a kept position.
  state.counters["top_kept"] = top > 0 && topNow() == top ? 1 : 0;
  state.counters["partitions"] = tree->Partitions().Count();
}
BENCHMARK(BM_RebuildKeepingExpansionAndTop)->Unit(benchmark::kMillisecond);

void BM_ReloadFromTheBase(benchmark::State &state) {
  const int top = topNow();
  for (auto _ : state) {
    // Unlike UpdateFrame() above, this goes back to the base, so the difference between the two
    // figures is roughly the cost of the reading.
    tree->ReloadPartitions(TInteger(0));
    tree->TreeView->viewport()->repaint();
  }
  state.counters["expanded"] = expandedNow();
  state.counters["top_kept"] = top > 0 && topNow() == top ? 1 : 0;
}
BENCHMARK(BM_ReloadFromTheBase)->Unit(benchmark::kMillisecond);

// The figure includes starting the client process. An empty answer from runClient() counts as
// success.
void BM_MariadbClientSameSelect(benchmark::State &state) {
  for (auto _ : state) {
    const QByteArray error =
        bench::runClient(kBase, {QStringLiteral("-e"), QStringLiteral("SELECT * FROM `Partition`")});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}
BENCHMARK(BM_MariadbClientSameSelect)->Unit(benchmark::kMillisecond);

constexpr int kFiles = 145'000;

// The rows are inserted on each call of this function, so it relies on the fixed iteration count
// below, with which the library doesn't call it again to find one. Id 20001 lies clear of the
// tree's 1 to 10,000.
void BM_ClickOnABigPartitionUntilPainted(benchmark::State &state) {
  exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`) VALUES (20001, 'Big')"));
  // `seq_1_to_145000` is a virtual table of MariaDB's Sequence engine, giving one file per number
  // without sending the rows from here.
  exec(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Title`, `File_Duration`, `Partition_Id`) "
                      "SELECT CONCAT('f', seq, '.mp3'), '/srv/music/big/', CONCAT('Песня номер ', seq), seq % 300000, "
                      "20001 FROM seq_1_to_%1")
           .arg(kFiles));
  Data().LoadAllTables();
  QWidget page;
  page.resize(1200, 700);
  auto *manager = new TFrameBaseFileManager(&page);
  page.show();
  manager->SettingsLoad(QStringLiteral("MainForm"));
  TFrameBasePartition *pages = manager->FrameBasePartition;
  QTreeWidgetItem *big = pages->PartitionNode(pages->FindPartition(TInteger(20001)));
  QTreeWidgetItem *other = pages->PartitionNode(pages->FindPartition(TInteger(1)));
  int rows = 0;
  for (auto _ : state) {
    // Moves the selection away untimed; selecting an item that is already current would signal no
    // change and load nothing.
    state.PauseTiming();
    pages->TreeView->setCurrentItem(other);
    QApplication::processEvents();
    state.ResumeTiming();
    QElapsedTimer wait;
    wait.start();
    pages->TreeView->setCurrentItem(big);
    // How long the click itself blocks, apart from the wait for the rows. Each iteration
    // overwrites it, so the last one is reported.
    state.counters["click_call_ms"] = double(wait.elapsed());
    // Gives up after 60 s; the `rows` counter then shows fewer than 145,000.
    while (manager->FrameBaseFile->FileView->RowCount() < kFiles && wait.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    manager->FrameBaseFile->FileView->viewport()->repaint();
    rows = manager->FrameBaseFile->FileView->RowCount();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ClickOnABigPartitionUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads the files inserted by the click benchmark, so it must run after it. The statement comes
// from TBaseFileStore, and --quick makes the client print rows as they arrive instead of holding
// the whole result.
void BM_MariadbClientBigPartition(benchmark::State &state) {
  for (auto _ : state) {
    const QByteArray error =
        bench::runClient(kBase, {QStringLiteral("--quick"), QStringLiteral("-e"),
                                 TBaseFileStore::FileSelectSQL(QStringLiteral("`File`.`Partition_Id` = 20001"))});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}
BENCHMARK(BM_MariadbClientBigPartition)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwentyArrowKeySteps(benchmark::State &state) {
  int handed = 0;
  for (auto _ : state) {
    tree->TreeView->setFocus();
    const int before = loads;
    for (int i = 0; i < 20; ++i)
      QTest::keyClick(tree->TreeView, Qt::Key_Down);
    QElapsedTimer settle;
    settle.start();
    // Waits up to 2 s for the first load, then 400 ms more to catch any that follow. The time
    // therefore includes that fixed wait; the counter is the result to watch: 20 would mean a load
    // for every step, 1 a single load for the whole run of keys.
    while (loads == before && settle.elapsed() < 2000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qWait(400);
    handed = loads - before;
  }
  state.counters["partitions_loaded"] = handed;
}
BENCHMARK(BM_TwentyArrowKeySteps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The benchmarks use `tree` without a null check, so setUp() has to have run before the first of
// them.
int main(int argc, char **argv) { return bench::runWithServer(argc, argv, setUp, tearDown, true); }
