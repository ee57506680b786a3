// Media lists at the size of a day's catalogue: 10,000 items of media text (fade, tag and
// technical keys) and an m3u of 10,000 entries, each beside a plain read of the same file
// (read, UTF-8 decode, split); writing, ToString, look-up by file name, sorts by a text column
// and by a "1:05" column, and one screen of a list view over the list with every column shown.
//   bench_medialist                     (Release build: -DTALVENOR_BENCHMARKS=ON)
#include "components/gui/KZListView.h"
#include "media/Class_Media.h"
#include "media/gui/Class_MediaColumns_Gui.h"
#include "media/gui/Class_Resources.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Also the expected count in the read and look-up benchmarks, so the files written and the checks
// change together.
constexpr int kItems = 10'000;

// The input files, built once per process. `dir` is declared first, so it exists before the paths
// derived from it and removes the folder last.
struct Files {
  QTemporaryDir dir;
  QString mediaText, m3u, folder;

  Files() {
    folder = dir.path() + QStringLiteral("/");
    mediaText = folder + QStringLiteral("lists/day.lst");
    m3u = folder + QStringLiteral("lists/day.m3u");
    TMediaList list;
    list.DataFile.SetFileName(mediaText);
    for (int i = 0; i < kItems; ++i) {
      auto m = list.NewTypedItem();
      // The running number keeps each path unique, while folders repeat after 50 items and artists
      // after 977: item 1000 is "music/0/Artist 23 - Song 1000.mp3".
      m->SetFileName(folder + QStringLiteral("music/%1/Artist %2 - Song %3.mp3").arg(i % 50).arg(i % 977).arg(i));
      m->EditTagData().CreateTags(m->FileName());
      m->EditTagData().SetStrValue(tvTitle, QStringLiteral("Song %1").arg(i));
      m->EditTagData().SetStrValue(tvArtist, QStringLiteral("Artist %1").arg(i % 977));
      m->EditTagData().SetStrValue(tvYear, QString::number(1960 + i % 60));
      // Spreads the durations over 120,000 to 359,999 ms out of item order: item 30 gets 357,570
      // ms, item 31 gets 125,489 ms.
      m->SetDurationMs(120000 + (i * 7919) % 240000);
      m->EditFade().Simple.SetValue(wmInLength, 500 + i % 700);
      m->EditFade().ExtraMarks.SetValue(wmIntro, 3000 + i % 5000);
      m->EditInfoData().SetFileName(m->FileName());
      m->EditInfoData().FileSize = 3'000'000 + i;
      m->EditInfoData().Common.BitRate = 192;
      m->EditInfoData().Common.SampleRate = 44100;
      // Duration() is a fraction of a day, so 86,400 turns it into seconds: 120,000 ms becomes
      // 120.
      m->EditInfoData().Common.DurationSec = m->Duration() * 86400;
      m->EditInfo().Artist = QStringLiteral("Artist %1").arg(i % 977);
      // Minutes unpadded, seconds padded to two digits: item 5 gives "5:05" (5 * 13 = 65, modulo
      // 60).
      m->EditInfo().Info = QStringLiteral("%1:%2").arg(i % 60).arg((i * 13) % 60, 2, 10, QLatin1Char('0'));
      list.Add(std::move(m));
    }
    list.SaveToFile(mediaText);
    QStringList lines{QStringLiteral("#EXTM3U")};
    for (int i = 0; i < kItems; ++i) {
      lines << QStringLiteral("#EXTINF:%1,Artist %2 - Song %3").arg(120 + i % 240).arg(i % 977).arg(i);
      // Relative to the m3u's own folder `lists/`, so the entries name the same paths as the media
      // text.
      lines << QStringLiteral("../music/%1/Artist %2 - Song %3.mp3").arg(i % 50).arg(i % 977).arg(i);
    }
    StringsSaveToFile(lines, m3u);
  }
};

// Built on the first call and kept until the process ends; main() makes that call so that no timed
// loop pays for writing the files.
Files &files() {
  static Files f;
  return f;
}

void PlainRead(benchmark::State &state, const QString &name) {
  for (auto _ : state) {
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    benchmark::DoNotOptimize(lines.size());
  }
}

void MediaText_PlainRead(benchmark::State &state) { PlainRead(state, files().mediaText); }
void M3U_PlainRead(benchmark::State &state) { PlainRead(state, files().m3u); }

// The list is created and destroyed inside the loop, so freeing 10,000 items is part of the
// figure.
void MediaText_Read(benchmark::State &state) {
  for (auto _ : state) {
    TMediaList list;
    list.LoadFromFile(files().mediaText);
    if (list.Count() != kItems)
      state.SkipWithError("items lost");
  }
}

void M3U_Read(benchmark::State &state) {
  for (auto _ : state) {
    TMediaList list;
    list.ImportWinampList(files().m3u);
    if (list.Count() != kItems)
      state.SkipWithError("items lost");
  }
}

// One list shared by the benchmarks that don't measure loading. They call it once before their
// loop to keep the load out of the timing. The order a sort leaves stays for whatever runs later,
// such as the list view.
TMediaList &loaded() {
  static TMediaList list;
  if (list.IsEmpty())
    list.LoadFromFile(files().mediaText);
  return list;
}

void MediaText_Write(benchmark::State &state) {
  loaded();
  for (auto _ : state) {
    QStringList lines;
    loaded().Write(lines, true);
    benchmark::DoNotOptimize(lines.size());
  }
}

void MediaText_ToString(benchmark::State &state) {
  loaded();
  for (auto _ : state)
    benchmark::DoNotOptimize(loaded().ToString().size());
}

void MediaByFileName(benchmark::State &state) {
  TMediaList &list = loaded();
  for (auto _ : state) {
    // Rebuilding the hash is timed too: an iteration is one rebuild plus a look-up for each item.
    list.UpdateFileNameHash();
    int found = 0;
    // Comparing pointers works as a check because the paths are unique: each name must lead back
    // to its own item.
    for (TMedia *m : list)
      found += list.MediaByFileName(m->FileName()) == m;
    if (found != kItems)
      state.SkipWithError("not found");
  }
}

void SortByTag(benchmark::State &state) {
  const int tag = int(state.range(0));
  loaded();
  for (auto _ : state) {
    // Opposite flags make each sort start from the other's order rather than from a list already
    // sorted its way. One iteration is therefore two sorts.
    loaded().SortByTag(tag, false);
    loaded().SortByTag(tag, true);
  }
}

void ListView_OneScreen(benchmark::State &state) {
  TCommonResources::Create();
  TMediaList &list = loaded();
  auto view = std::make_unique<TKZListView>();
  TMediaColumnsView::Update(*view, mctPlay);
  for (int i = 0; i < view->KZColumns().Count(); ++i)
    view->KZColumns()[i]->Visible = true;
  view->UpdateColumns();
  long asked = 0;
  // Captures `asked` and `list` by reference, so the view must not paint after this function
  // returns. `list[3]` needs at least four items.
  view->OnCellData = [&](TKZListView &, int row, int col, int tag, TKZCellParams &params) {
    ++asked;
    TMediaColumnsView::OnCellData(list, row, col, tag, params, list[3], psPlay, true, true);
  };
  view->SetRowCount(list.Count());
  view->resize(1600, 900);
  view->show();
  // A widget has no window handle until its native window is made, and Qt doesn't paint a window
  // that isn't exposed; without this wait the loop could time empty repaints.
  while (!view->windowHandle() || !view->windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
  // Drops the cells asked for by the first paint, so the counter covers the timed repaints alone.
  asked = 0;
  long iterations = 0;
  for (auto _ : state) {
    // repaint() paints before it returns, whereas update() would only queue the work outside the
    // timing.
    view->viewport()->repaint();
    ++iterations;
  }
  state.counters["cells"] = double(asked) / double(iterations ? iterations : 1);
  // The view goes before the common resources it was set up with.
  view.reset();
  TCommonResources::Destroy();
}

}  // namespace

BENCHMARK(MediaText_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(MediaText_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(M3U_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(M3U_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(MediaText_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(MediaText_ToString)->Unit(benchmark::kMillisecond);
BENCHMARK(MediaByFileName)->Unit(benchmark::kMillisecond);
// Each Arg runs as a benchmark of its own and reaches SortByTag() as state.range(0).
BENCHMARK(SortByTag)->Arg(101)->Arg(104)->Arg(211)->Unit(benchmark::kMillisecond);
BENCHMARK(ListView_OneScreen)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A value
  // already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  files();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
