// The search result window on a base of 100,000 files (13 reference tables of 10,000 rows; a 60 KB
// waveform text in every file row, so a select that fetched `Wave_Form` would show): from Search
// to the result list's first paint for an artist-and-year search (about 1,100 hits), a
// three-line title value (123 hits) and a search matching every file, split into the statement
// alone, FindFiles (statement and records), the window (frame, search, show) and the paint,
// beside the `mariadb` client running the same statement into /dev/null; the process's peak
// resident memory after each. Then the condition editor's file-name drop-down (100,000 names)
// beside the client's SELECT DISTINCT. One run each; each of ours is paired with a client run
// right after it (client_s, ratio), so a loaded machine moves both alike: take several runs with
// --benchmark_repetitions. Needs a server: start one with tools/test-db.sh and source its env
// file (TALVENOR_TEST_DB_*); run with QT_QPA_PLATFORM=offscreen.
//
// The file table is stored compressed (ROW_FORMAT=COMPRESSED): the repeated waveform text costs
// little disk, while a row read that fetched it would still inflate 60 KB per file.
#include "base/BaseSchema.h"
#include "base/BaseFileStore.h"
#include "base/BaseFileSearch.h"
#include "base/BaseSession.h"
#include "base/BaseFile.h"
#include "base/BaseSearch.h"
#include "benchmarks/bench_server.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "data/Class_Data.h"
#include "ui/Form_Base_File.h"
#include "ui/Form_Base_SearchParam.h"
#include "ui/Form_Base_SearchResult.h"
#include "ui/Frame_BaseFileView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <memory>

namespace {

constexpr int kFiles = 100000;
constexpr int kRows = 10000;
const QString kDatabase = QStringLiteral("bench_searchwindow");

std::unique_ptr<TBaseSession> connect(const QString &database) {
  auto Session = std::make_unique<TBaseSession>();
  Session->SetDBLogin(bench::serverLogin());
  Session->Connect(database);
  return Session;
}

double peakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

/// The three searches: artist and year, a three-line title, every file.
void fillParams(int index, TBaseSearchParamList &params) {
  TBaseSearchParam *p = params.Add();
  switch (index) {
  case 0: {
    p->SearchField = prmArtistName;
    p->SearchOperator = opLike;
    p->SetValue(QStringLiteral("Artist 1"));
    TBaseSearchParam *year = params.Add();
    year->SearchField = prmFileYear;
    year->SearchOperator = opEqual;
    year->SetValue(qint64(1995));
    break;
  }
  case 1:
    p->SearchField = prmFileTitle;
    p->SearchOperator = opLike;
    p->SetValue(QStringLiteral("Song 4242\nSong 777\nSong 31337"));
    break;
  default:
    p->SearchField = prmFileName;
    p->SearchOperator = opLike;
    p->SetValue(QStringLiteral("*"));
    break;
  }
}

/// The file properties windows in being (the program makes one when an edit first asks).
int propertiesWindows() {
  int count = 0;
  for (QWidget *widget : QApplication::allWidgets())
    if (qobject_cast<TFormBaseFile *>(widget))
      ++count;
  return count;
}

/// Seconds the client takes for one statement; skips the benchmark when it fails.
double timeClient(benchmark::State &state, const QString &sql) {
  QElapsedTimer timer;
  timer.start();
  const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), sql});
  if (!error.isEmpty())
    state.SkipWithError(error.constData());
  return double(timer.nsecsElapsed()) / 1e9;
}

/// Counts the paints of a widget.
class PaintWatch : public QObject {
public:
  bool painted = false;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted = true;
    return false;
  }
};

void BM_SearchToFirstPaint(benchmark::State &state) {
  TBaseSearchParamList params;
  fillParams(int(state.range(0)), params);
  TBaseSession &Session = *Data().BaseSession;
  const QString sql = TBaseFileStore::FileSelectSQL(TBaseFileSearch::SearchCondition(params, nullptr));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    try {
      {
        auto lock = Session.Lock();
        Session.ExecuteQuery(sql, QString());
        Session.Query().Close();
      }
      state.counters["sql_s"] = double(timer.nsecsElapsed()) / 1e9;
      timer.restart();
      TBaseFileList files;
      TBaseFileSearch(Session).FindFiles(params, nullptr, files);
      state.counters["files"] = files.Count();
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
      return;
    }
    state.counters["findfiles_s"] = double(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    TFormBaseSearchResult *form = TFormBaseSearchResult::Execute(nullptr, params, nullptr, {});
    state.counters["window_s"] = double(timer.nsecsElapsed()) / 1e9;
    if (!form) {
      state.SkipWithError("nothing found");
      return;
    }
    timer.restart();
    PaintWatch watch;
    form->FrameBaseFile->FileView->viewport()->installEventFilter(&watch);
    while (!watch.painted)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    state.counters["paint_s"] = double(timer.nsecsElapsed()) / 1e9;
    state.counters["first_paint_s"] = state.counters["window_s"] + state.counters["paint_s"];
    state.counters["peak_MB"] = peakMB();
    state.counters["properties_windows"] = propertiesWindows();
    // A paint with every shown row's waveform presence known: the first paint's share of asking.
    timer.restart();
    form->FrameBaseFile->FileView->viewport()->repaint();
    state.counters["repaint_s"] = double(timer.nsecsElapsed()) / 1e9;
    form->FrameBaseFile->FileView->viewport()->removeEventFilter(&watch);
    delete form;
    state.counters["client_s"] = timeClient(state, sql);
    state.counters["ratio"] = state.counters["first_paint_s"] / state.counters["client_s"];
  }
}

void BM_SearchClient(benchmark::State &state) {
  TBaseSearchParamList params;
  fillParams(int(state.range(0)), params);
  const QString sql = TBaseFileStore::FileSelectSQL(TBaseFileSearch::SearchCondition(params, nullptr));
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), sql});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

void BM_FileNameDropDown(benchmark::State &state) {
  for (auto _ : state) {
    TFormBaseSearchParam editor(nullptr);
    editor.Setup(false, true);
    TBaseSearchParam param;
    param.SearchField = prmFileName;
    param.SetValue(QString());
    editor.ParamToControls(param);
    QElapsedTimer timer;
    timer.start();
    try {
      editor.Combo_ValueDropDown();
    } catch (const std::exception &e) {
      // The program tells a server error at its event loop; here it spoils only this benchmark.
      state.SkipWithError(e.what());
      return;
    }
    state.counters["names"] = editor.Combo_Value->count();
    state.counters["dropdown_s"] = double(timer.nsecsElapsed()) / 1e9;
    state.counters["client_s"] =
        timeClient(state, QStringLiteral("SELECT DISTINCT `File_Name` FROM `File` ORDER BY `File_Name`"));
    state.counters["ratio"] = state.counters["dropdown_s"] / state.counters["client_s"];
  }
}

void BM_FileNameDistinctClient(benchmark::State &state) {
  for (auto _ : state) {
    const QByteArray error =
        bench::runClient(kDatabase, {QStringLiteral("-e"),
                                     QStringLiteral("SELECT DISTINCT `File_Name` FROM `File` ORDER BY `File_Name`")});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

void setUp() {
  auto Session = connect(QString());
  Session->DropSchema(kDatabase);
  TBaseSchema(*Session).CreateSchema(nullptr, kDatabase);
  const auto run = [&Session](const QString &sql) { Session->ExecuteQuery(sql, QString()); };
  const QString rows = QString::number(kRows);
  for (const char *table : {"Sex", "Country", "Album", "Type", "Info", "TextAuthor", "Producer", "Composer", "Style"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`) SELECT CONCAT('%1 ', seq) FROM seq_1_to_%2")
            .arg(QLatin1String(table), rows));
  for (const char *table : {"Mood", "Rate", "Temp"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`, `%1_Value`) SELECT CONCAT('%1 ', seq), seq FROM seq_1_to_%2")
            .arg(QLatin1String(table), rows));
  run(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Sex_Id`, `Country_Id`) "
                     "SELECT CONCAT('Artist ', seq), 1 + seq MOD %1, 1 + seq MOD %1 FROM seq_1_to_%1")
          .arg(rows));
  run(QStringLiteral("DELETE FROM `Partition`"));
  run(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) "
                     "SELECT seq, CONCAT('Partition ', seq), CONCAT('/music/', seq, '/') FROM seq_1_to_200"));
  run(QStringLiteral("ALTER TABLE `File` ROW_FORMAT=COMPRESSED"));
  // Artist a has ten files, one in each year 1990..1999.
  run(QStringLiteral(
          "INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `Type_Id`, `File_Track`, `Partition_Id`, "
          "`Temp_Id`, `File_Song`, `Artist_Id`, `Album_Id`, `File_Year`, `Style_Id`, `Mood_Id`, `Rate_Id`, "
          "`Info_Id`, `File_Size`, `File_Duration`, `File_Channels`, `File_Sample_Rate`, `File_Bitrate`, "
          "`Composer_Id`, `Text_Author_Id`, `Producer_Id`, `File_Title`, `Wave_Form`) "
          "SELECT CONCAT('File ', seq, '.mp3'), CONCAT('/music/', 1 + seq MOD 200, '/'), 180000 + seq MOD 60000, "
          "1 + seq MOD %1, seq MOD 20, 1 + seq MOD 200, 1 + seq MOD %1, CONCAT('Song ', seq), "
          "1 + (seq - 1) MOD %1, 1 + seq MOD %1, 1990 + ((seq - 1) DIV %1) MOD 10, 1 + seq MOD %1, "
          "1 + seq MOD %1, 1 + seq MOD %1, 1 + seq MOD %1, 4000000 + seq, 180000 + seq MOD 60000, 1, 44100, 320, "
          "1 + seq MOD %1, 1 + seq MOD %1, 1 + seq MOD %1, CONCAT('Song ', seq), REPEAT('0123456789,', 5585) "
          "FROM seq_1_to_%2")
          .arg(rows, QString::number(kFiles)));
  SetData(std::make_unique<TData>());
  InstallFileProperties();
  Data().BaseSession->SetDBLogin(bench::serverLogin());
  Data().BaseSession->Connect(kDatabase);
}

}  // namespace

BENCHMARK(BM_SearchToFirstPaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SearchClient)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileNameDropDown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileNameDistinctClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
  return bench::runWithServer(
      argc, argv, setUp,
      [] {
        SetData(nullptr);
        connect(QString())->DropSchema(kDatabase);
      },
      true);
}
