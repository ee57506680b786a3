// The file list's delete of the rows whose files are missing (Ctrl+Del) over 100,000 selected
// rows of one partition, as a user does it on the music base page: the keys pressed in the list,
// the question answered Yes by a click, until the summary box is closed. First to the archive,
// then, with the archive shown, deleted from the base; beside the `mariadb` client sending one
// UPDATE and one DELETE of the same rows. The files' folder does not exist, so every row's file is
// missing. Needs a server: start one with tools/test-db.sh and source its env file
// (TALVENOR_TEST_DB_*); run with QT_QPA_PLATFORM=offscreen.
#include "base/BaseSchema.h"
#include "base/BaseSession.h"
#include "base/BaseUserStore.h"
#include "benchmarks/bench_server.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "media/gui/Class_Resources.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Frame_BasePartition.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr int kFiles = 100000;
// Beside what a new base holds already.
constexpr int kPartition = 101;
constexpr int kEmptyPartition = 102;
const QString kDatabase = QStringLiteral("bench_delete");

std::unique_ptr<TBaseSession> connect(const QString &database) {
  auto Session = std::make_unique<TBaseSession>();
  Session->SetDBLogin(bench::serverLogin());
  Session->Connect(database);
  return Session;
}

void fill() {
  auto Session = connect(QString());
  Session->DropSchema(kDatabase);
  TBaseSchema(*Session).CreateSchema(nullptr, kDatabase);
  Session->Connect(kDatabase);
  const auto run = [&Session](const QString &sql) { Session->ExecuteQuery(sql, QString()); };
  run(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) VALUES "
                     "(%1, 'Эфир', '/nonexistent/bench_delete/'), (%2, 'Пусто', '/nonexistent/bench_empty/')")
          .arg(kPartition)
          .arg(kEmptyPartition));
  run(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`, `File_Title`, `File_Duration`, "
                     "`Time_Create`, `Time_Change`) SELECT CONCAT('Песня ', seq, '.mp3'), "
                     "'/nonexistent/bench_delete/', %2, CONCAT('Песня ', seq), 180000, NOW(), NOW() FROM seq_1_to_%1")
          .arg(kFiles)
          .arg(kPartition));
}

qint64 rows(TBaseSession &Session, const QString &where) {
  auto lock = Session.Lock();
  Session.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM `File` WHERE ") + where, QString());
  const qint64 n = Session.Query().Value(0).toLongLong();
  Session.Query().Close();
  return n;
}

QPoint partitionCentre(TFrameBasePartition &Tree, const TInteger &DBID) {
  QTreeWidgetItem *item = Tree.PartitionNode(Tree.FindPartition(DBID));
  Tree.TreeView->scrollToItem(item);
  return Tree.TreeView->visualItemRect(item).center();
}

/// Clicks the default button of every message box that opens: the delete's question (Yes) and
/// its summary (OK).
class BoxClicker {
public:
  BoxClicker() {
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      QWidget *w = QApplication::activeModalWidget();
      if (!w || !w->inherits("TDialogMessage"))
        return;
      for (QPushButton *button : w->findChildren<QPushButton *>())
        if (button->isDefault()) {
          QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
          return;
        }
    });
    FTimer.start(10);
  }

private:
  QTimer FTimer;
};

/// Shows the partition and selects every row of it, as a click in the tree and Ctrl+A do.
bool showAndSelect(TFrameBasePartition &Tree, TFrameBaseFileView &List, const TInteger &Partition, int Expected) {
  QTest::mouseClick(Tree.TreeView->viewport(), Qt::LeftButton, {}, partitionCentre(Tree, TInteger(kEmptyPartition)));
  QTest::mouseClick(Tree.TreeView->viewport(), Qt::LeftButton, {}, partitionCentre(Tree, Partition));
  QElapsedTimer wait;
  wait.start();
  while (List.FileView->RowCount() < Expected && wait.elapsed() < 120000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  List.FileView->setFocus();
  List.FileView->SelectAll();
  return List.FileView->SelectedCount() == Expected;
}

void BM_Delete_MissingFiles(benchmark::State &state) {
  QTemporaryDir profile;
  for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qputenv(variable, profile.path().toUtf8());
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + profile.path() + "/"}));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  TCommonResources::Create();
  TBaseSession &Session = *Data().BaseSession;
  Session.SetDBLogin(bench::serverLogin());
  Session.Connect(kDatabase);
  TBaseUserStore(Session).UserLogin(QStringLiteral("Admin"), QString());
  Data().LoadAllTables();
  QByteArray error;
  {
    QWidget page;
    page.resize(1600, 900);
    auto *manager = new TFrameBaseFileManager(&page);
    page.show();
    manager->SettingsLoad(QStringLiteral("MainForm"));
    QApplication::processEvents();
    TFrameBasePartition &tree = *manager->FrameBasePartition;
    TFrameBaseFileView &list = *manager->FrameBaseFile;
    BoxClicker clicker;
    for (auto _ : state) {
      if (!showAndSelect(tree, list, TInteger(kPartition), kFiles)) {
        state.SkipWithError("the partition's rows are not all selected");
        break;
      }
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(list.FileView, Qt::Key_Delete, Qt::ControlModifier);
      state.counters["archive_s"] = double(timer.nsecsElapsed()) / 1e9;
      state.counters["archived"] = double(rows(Session, QStringLiteral("`Partition_Id` IS NULL")));
      tree.ReloadPartitions(TInteger(0));
      if (!showAndSelect(tree, list, TInteger(), kFiles)) {
        state.SkipWithError("the archive's rows are not all selected");
        break;
      }
      timer.restart();
      QTest::keyClick(list.FileView, Qt::Key_Delete, Qt::ControlModifier);
      state.counters["delete_s"] = double(timer.nsecsElapsed()) / 1e9;
      state.counters["left"] = double(rows(Session, QStringLiteral("1")));
      if (state.counters["archived"] != kFiles || state.counters["left"] != 0)
        state.SkipWithError("the rows were not all archived and deleted");
    }
    // The same rows by the client: one UPDATE to the archive, one DELETE.
    fill();
    QElapsedTimer client;
    client.start();
    error +=
        bench::runClient(kDatabase, {QStringLiteral("-e"), QStringLiteral("UPDATE `File` SET `Partition_Id` = NULL")});
    state.counters["client_archive_s"] = double(client.nsecsElapsed()) / 1e9;
    client.restart();
    error += bench::runClient(kDatabase, {QStringLiteral("-e"), QStringLiteral("DELETE FROM `File`")});
    state.counters["client_delete_s"] = double(client.nsecsElapsed()) / 1e9;
  }
  if (!error.isEmpty())
    state.SkipWithError(error.constData());
  TCommonResources::Destroy();
  FreeGlobals();
}

}  // namespace

BENCHMARK(BM_Delete_MissingFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
  return bench::runWithServer(
      argc, argv, [] { fill(); }, [] { connect(QString())->DropSchema(kDatabase); }, true);
}
