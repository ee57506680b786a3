// The reference tables page over thirteen tables of 10,000 rows on the test server: choosing
// Artist until its first paint (with the cells asked per paint), sorting by title, a quick search
// that matches nothing, Refresh of Artist beside the `mariadb` client running the same SELECT, and
// Add and Move in a Temp table of 10,000 ordered rows, with the statements each sends; then the
// first save in a Temp table valued 0, 0, 3, ...
//   source the env file of tools/test-db.sh, then: bench_reftables
#include "base/BaseRecords.h"
#include "bench_musicbase.h"

#include "baseui/gui/Class_Base_Editors.h"
#include "baseui/gui/Frame_BaseTables.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

// Also picks the row BM_MoveInTemp starts from: index 5,000, which has neighbours on both sides,
// so it can move either way.
constexpr int kRows = 10'000;
const QString kBase = QStringLiteral("bench_reftables");

// Held until static destruction, because a QTemporaryDir removes its directory when it is
// destroyed.
std::unique_ptr<QTemporaryDir> home;
std::unique_ptr<QWidget> host;
// Created with host as its parent, so it must not be used once tearDown has reset host.
TFrameBaseTables *tables = nullptr;
long cellsAsked = 0;

TBaseSession &Session() { return *Data().BaseSession; }

void exec(const QString &sql) {
  auto lock = Session().Lock();
  Session().ExecuteQuery(sql, QString());
}

// Reads one counter of this connection. The lock spans both the statement and the read, because
// the session's current query holds the result. The pattern has no percent sign, so Com_update
// does not also match Com_update_multi. No row reads as 0.
qint64 status(const char *name) {
  auto lock = Session().Lock();
  Session().ExecuteQuery(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)), QString());
  return Session().Query().Eof() ? 0 : Session().Query().Value(1).toLongLong();
}

/// Thirteen reference tables of kRows rows each; artists with a country, a sex and a comment.
void fillTables() {
  bench::fillReferenceTables(kRows);
  // Spreads the artists over 100 countries and three sexes: Artist_Id 250 gets country 51 and sex
  // 2.
  exec(QStringLiteral("UPDATE Artist SET Country_Id = 1 + Artist_Id % 100, Sex_Id = 1 + Artist_Id % 3, "
                      "Artist_Comment = CONCAT('comment ', Artist_Id)"));
}

void setUp() {
  home = bench::openNewBase(kBase);
  fillTables();
  // Runs after the rows are written, so that the loaded lists include them.
  Data().LoadAllTables();
  // The editor only names the new record: the benchmark times the page, not a person typing.
  static int added = 0;
  // Returning true stands for an accepted edit. The static counter keeps rising across passes, so
  // the names do not repeat.
  SetEditBaseDataHook([](QObject *, TBaseData &record) {
    record.Name = QStringLiteral("new %1").arg(++added);
    return true;
  });
  host = std::make_unique<QWidget>();
  host->resize(1000, 700);
  tables = new TFrameBaseTables(host.get());
  host->show();
  // Handles the events of the first show here, so that no benchmark pays for them.
  QApplication::processEvents();
  TKZListView *view = tables->FrameOf(tblArtist)->ListView;
  // A copy, not a reference: the wrapper below replaces OnCellData and would otherwise call itself
  // without end.
  auto cells = view->OnCellData;
  view->OnCellData = [cells](TKZListView &sender, int row, int col, int tag, TKZCellParams &params) {
    ++cellsAsked;
    cells(sender, row, col, tag, params);
  };
}

void tearDown() {
  // The widgets go first, while the data they show still exists. The globals go last, because
  // Session() is reached through Data().
  host.reset();
  Session().Connect(QString());
  Session().DropSchema(kBase);
  FreeGlobals();
}

void BM_ChooseArtistUntilPainted(benchmark::State &state) {
  TFrameBaseDataList *artist = tables->FrameOf(tblArtist);
  long cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Leaves Artist before each pass, so that the timed ShowFrame really changes the page.
    tables->ShowFrame(tables->FrameOf(tblAlbum));
    QApplication::processEvents();
    cellsAsked = 0;
    state.ResumeTiming();
    tables->ShowFrame(artist);
    // repaint() paints before it returns, whereas update() would only queue the paint and leave it
    // outside the measured time.
    artist->ListView->viewport()->repaint();
    cells = cellsAsked;
  }
  state.counters["cells_per_paint"] = double(cells);
}
BENCHMARK(BM_ChooseArtistUntilPainted)->Unit(benchmark::kMillisecond);

void BM_SortArtistByTitle(benchmark::State &state) {
  TFrameBaseDataList *artist = tables->FrameOf(tblArtist);
  tables->ShowFrame(artist);
  artist->ListView->SetSortTag(TFrameBaseDataList::ColTitle);
  bool up = false;
  for (auto _ : state) {
    // Flips the direction on every pass, starting with ascending, so no pass sorts by the order
    // the previous one asked for.
    artist->ListView->SetSortUp(up = !up);
    artist->ListView->Sort();
    artist->ListView->viewport()->repaint();
  }
}
BENCHMARK(BM_SortArtistByTitle)->Unit(benchmark::kMillisecond);

void BM_QuickSearchWithoutMatch(benchmark::State &state) {
  TFrameBaseDataList *artist = tables->FrameOf(tblArtist);
  tables->ShowFrame(artist);
  // With signals blocked, setting the text cannot trigger a search of its own; only the direct
  // calls in the loop are measured.
  artist->Edit_QuickSearch->blockSignals(true);
  artist->Edit_QuickSearch->setText(QStringLiteral("no such artist"));
  artist->Edit_QuickSearch->blockSignals(false);
  for (auto _ : state)
    artist->QuickSearch(0);
}
BENCHMARK(BM_QuickSearchWithoutMatch)->Unit(benchmark::kMillisecond);

void BM_RefreshArtist(benchmark::State &state) {
  TFrameBaseDataList *artist = tables->FrameOf(tblArtist);
  tables->ShowFrame(artist);
  for (auto _ : state)
    artist->ToolButton_RefreshClick();
  state.counters["rows"] = artist->ViewList().Count();
}
BENCHMARK(BM_RefreshArtist)->Unit(benchmark::kMillisecond);

// Each pass starts a new client process, so its time includes launching and connecting as well as
// the SELECT.
void BM_MariadbClientSameSelect(benchmark::State &state) {
  const QString select =
      Data().BaseArtistList->GetSelectSQL().replace(QStringLiteral(":Table"), QStringLiteral("Artist"));
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kBase, {QStringLiteral("-e"), select});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}
BENCHMARK(BM_MariadbClientSameSelect)->Unit(benchmark::kMillisecond);

void BM_AddToTemp(benchmark::State &state) {
  TFrameBaseDataList *temp = tables->FrameOf(tblTempo);
  tables->ShowFrame(temp);
  qint64 inserts = 0, updates = 0;
  for (auto _ : state) {
    const qint64 i0 = status("Com_insert"), u0 = status("Com_update");
    temp->ToolButton_AddClick();
    // The closing counter reads are kept out of the time. Each difference covers one click, and
    // the last pass is the one reported.
    state.PauseTiming();
    inserts = status("Com_insert") - i0;
    updates = status("Com_update") - u0;
    state.ResumeTiming();
  }
  state.counters["inserts"] = double(inserts);
  state.counters["updates"] = double(updates);
  state.counters["rows"] = temp->ViewList().Count();
}
// Every pass leaves its new row behind, so a fixed count limits the growth to 20 rows a run.
BENCHMARK(BM_AddToTemp)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MoveInTemp(benchmark::State &state) {
  TFrameBaseDataList *temp = tables->FrameOf(tblTempo);
  tables->ShowFrame(temp);
  temp->ListView->SelectSingleItem(kRows / 2);
  qint64 updates = 0;
  bool up = true;
  for (auto _ : state) {
    const qint64 u0 = status("Com_update");
    if (up)
      temp->ToolButton_SortUpClick();
    else
      temp->ToolButton_SortDownClick();
    up = !up;
    state.PauseTiming();
    updates = status("Com_update") - u0;
    state.ResumeTiming();
  }
  state.counters["updates"] = double(updates);
}
// Passes alternate up and down, beginning with up. An even count pairs every move with its
// opposite, and the reported updates come from a move down.
BENCHMARK(BM_MoveInTemp)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FirstSaveInUnorderedTemp(benchmark::State &state) {
  qint64 updates = 0, commits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Values 0, 0, 3, 4, ...: the first save renumbers all but the first two rows.
    exec(QStringLiteral("UPDATE Temp SET Temp_Value = 0 WHERE Temp_Value = 1"));
    // Rows numbered 0, 1, 2, 3 become 0, 0, 2, 3 by the statement above and 0, 0, 3, 4 by this
    // one.
    exec(QStringLiteral("UPDATE Temp SET Temp_Value = Temp_Value + 1 WHERE Temp_Value > 1"));
    // The statements above bypass the list in memory, so it is reloaded before the record is taken
    // from it.
    Data().LoadBaseData(tblTempo);
    TBaseData *record = Data().BaseTempoList->Items(0);
    const qint64 u0 = status("Com_update"), c0 = status("Com_commit");
    state.ResumeTiming();
    TBaseRecords(Session()).SaveBaseData(*record);
    state.PauseTiming();
    updates = status("Com_update") - u0;
    commits = status("Com_commit") - c0;
    state.ResumeTiming();
  }
  state.counters["updates"] = double(updates);
  state.counters["commits"] = double(commits);
}
BENCHMARK(BM_FirstSaveInUnorderedTemp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  // Must precede the QApplication, which chooses its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  // The benchmarks share this one page and database, so rows added or moved by one are seen by
  // those that run later.
  setUp();
  benchmark::RunSpecifiedBenchmarks();
  tearDown();
  benchmark::Shutdown();
  return 0;
}
