// The virtual list view against a plain QTableView over a QStandardItemModel, both with the same
// 1,000,000 x 12 texts: opening, painting one screen, selecting all, sorting. Run one family per
// process to see its own peak memory:
//   bench_listview --benchmark_filter=KZListView
//   bench_listview --benchmark_filter=StandardTable
#include "components/gui/KZListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kColumns = 12;

// getrusage gives the high-water mark of the whole process, in kilobytes on Linux. It never falls,
// so a figure read after several benchmarks holds the largest use of any that ran before.
double PeakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Row 1 of column 0 gives "0007919-0", while row 127 (127 * 7919 = 1,005,713, less 1,000,000)
// gives "0005713-0" and sorts before it. The zero padding makes text order match number order. The
// L suffix matters: row * 7919 reaches about 7.9 billion, beyond a 32-bit int. 7919 shares no
// factor with kRows, so no text repeats within a column.
QString CellText(int row, int col) {
  // Not in row order, so that sorting has work to do.
  return QStringLiteral("%1-%2").arg((row * 7919L + col * 104729L) % kRows, 7, 10, QLatin1Char('0')).arg(col);
}

/// Shows the window and waits until it can be painted, as a user's first look would.
void ShowExposed(QWidget &w) {
  w.show();
  // The native window handle can be null at first, and painting before exposure may draw nothing,
  // so both are awaited while events keep running.
  while (!w.windowHandle() || !w.windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
}

/// The owner of the virtual list: its texts and the order in which it shows them.
struct Owner {
  std::vector<QString> texts;  // row-major, kRows x kColumns
  // Maps a shown row to its stored row. Sorting permutes these ints and leaves the 12 million
  // strings where they are.
  std::vector<int> order;
  // Calls of OnCellData since the last reset; KZListView_PaintScreen zeroes it before each
  // repaint.
  long asked = 0;

  Owner() : texts(static_cast<size_t>(kRows) * kColumns), order(kRows) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        texts[static_cast<size_t>(r) * kColumns + c] = CellText(r, c);
    std::iota(order.begin(), order.end(), 0);
  }
  const QString &Text(int row, int col) const {
    // With order[5] == 42, shown row 5, column 3 reads texts[42 * 12 + 3], which is texts[507].
    return texts[static_cast<size_t>(order[static_cast<size_t>(row)]) * kColumns + col];
  }
};

// The callbacks capture `this`, so the fixture must stay at one address, which the unique_ptr
// below ensures. The view is declared after the owner and is therefore destroyed first, while the
// texts its callbacks read still exist.
struct KZFixture {
  Owner owner;
  std::unique_ptr<TKZListView> view;

  void Open() {
    view = std::make_unique<TKZListView>();
    view->resize(1200, 800);
    view->SetMultiSelect(true);
    for (int c = 0; c < kColumns; ++c)
      view->CreateColumn(c, 95, Qt::AlignLeft, true, QStringLiteral("Column %1").arg(c));
    view->UpdateColumns();
    // The tag given to CreateColumn comes back here and serves as the column index into the texts.
    view->OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
      ++owner.asked;
      params.Text = owner.Text(row, tag);
    };
    view->OnColumnSort = [this](TKZListView &list, const TKZListColumn *column, bool up) {
      const int tag = column ? column->Tag : 0;
      std::stable_sort(owner.order.begin(), owner.order.end(), [this, tag, up](int a, int b) {
        const int cmp = QString::compare(owner.texts[static_cast<size_t>(a) * kColumns + tag],
                                         owner.texts[static_cast<size_t>(b) * kColumns + tag]);
        // Both directions compare strictly, so equal texts give false either way, as
        // std::stable_sort requires.
        return up ? cmp < 0 : cmp > 0;
      });
      // The list holds no texts, so it must ask again for the visible rows once the order has
      // changed.
      list.RepaintVisibleRows();
    };
    view->SetSortEnabled(true);
    view->SetRowCount(kRows);
    ShowExposed(*view);
    view->viewport()->repaint();
  }
};

std::unique_ptr<KZFixture> kzFixture;
// Makes the owner's texts on first use but no view: `view` stays null until Open() has run.
KZFixture &KZ() {
  if (!kzFixture)
    kzFixture = std::make_unique<KZFixture>();
  return *kzFixture;
}

struct StandardFixture {
  std::unique_ptr<QStandardItemModel> model;
  std::unique_ptr<QTableView> view;

  // The model is filled before any view is attached, so no view reacts to the 12 million setItem
  // calls.
  void Open() {
    model = std::make_unique<QStandardItemModel>(kRows, kColumns);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        model->setItem(r, c, new QStandardItem(CellText(r, c)));  // the model owns its items
    view = std::make_unique<QTableView>();
    view->resize(1200, 800);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setModel(model.get());
    ShowExposed(*view);
    view->viewport()->repaint();
  }
};

std::unique_ptr<StandardFixture> standardFixture;
StandardFixture &Standard() {
  if (!standardFixture)
    standardFixture = std::make_unique<StandardFixture>();
  return *standardFixture;
}

void KZListView_Open(benchmark::State &state) {
  // The owner's own texts are made first and not counted: the list holds none of them.
  const auto started = std::chrono::steady_clock::now();
  KZFixture &f = KZ();
  const double fillMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  for (auto _ : state) {
    f.Open();
  }
  state.counters["owner_fill_ms"] = fillMs;
  state.counters["peak_MB"] = PeakMemoryMb();
}

// Needs the view that KZListView_Open leaves behind, so a filter must select that benchmark too.
void KZListView_PaintScreen(benchmark::State &state) {
  KZFixture &f = KZ();
  long asked = 0;
  long paints = 0;
  for (auto _ : state) {
    f.owner.asked = 0;
    f.view->viewport()->repaint();
    asked += f.owner.asked;
    ++paints;
  }
  state.counters["cells_per_paint"] = static_cast<double>(asked) / std::max(1L, paints);
  state.counters["peak_MB"] = PeakMemoryMb();
}

void KZListView_SelectAll(benchmark::State &state) {
  KZFixture &f = KZ();
  for (auto _ : state) {
    // Clearing first makes each pass select from nothing; the clearing is timed as well.
    f.view->ClearSelection();
    f.view->SelectAll();
  }
  state.counters["selected"] = f.view->SelectedCount();
}

void KZListView_Sort(benchmark::State &state) {
  KZFixture &f = KZ();
  bool up = true;
  for (auto _ : state) {
    f.view->SetSortTag(3);
    // `up` starts true and is flipped before use, so the first pass sorts descending and the
    // second ascending.
    f.view->SetSortUp(up = !up);
  }
  state.counters["peak_MB"] = PeakMemoryMb();
}

void StandardTable_Open(benchmark::State &state) {
  for (auto _ : state) {
    // The time includes making every text and item, since the model stores them; the virtual list
    // reports its owner's share apart, as owner_fill_ms.
    Standard().Open();
  }
  state.counters["peak_MB"] = PeakMemoryMb();
}

void StandardTable_PaintScreen(benchmark::State &state) {
  StandardFixture &f = Standard();
  for (auto _ : state)
    f.view->viewport()->repaint();
  state.counters["peak_MB"] = PeakMemoryMb();
}

void StandardTable_SelectAll(benchmark::State &state) {
  StandardFixture &f = Standard();
  for (auto _ : state) {
    f.view->clearSelection();
    f.view->selectAll();
  }
}

void StandardTable_Sort(benchmark::State &state) {
  StandardFixture &f = Standard();
  bool up = true;
  for (auto _ : state) {
    f.view->sortByColumn(3, (up = !up) ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  state.counters["peak_MB"] = PeakMemoryMb();
}

}  // namespace

// Registration order is running order by default, so each Open stands ahead of the benchmarks that
// use its view.
BENCHMARK(KZListView_Open)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KZListView_PaintScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(KZListView_SelectAll)->Unit(benchmark::kMillisecond);
// Two iterations cover one descending and one ascending sort.
BENCHMARK(KZListView_Sort)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardTable_Open)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardTable_PaintScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardTable_SelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(StandardTable_Sort)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Must precede QApplication, which picks its platform plugin when constructed; a platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kzFixture.reset();  // widgets go before the application
  standardFixture.reset();
  return 0;
}
