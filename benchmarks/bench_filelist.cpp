// The file list of a whole base: 100,000 files in 200 partitions, every reference set, half the
// names Cyrillic, 1 % with a stored waveform, read by the joined file select and parsed into a
// TBaseFileList (records, identifier index, sort), beside the `mariadb` client running the same
// statement into /dev/null. On the same list: the first paint of a list view with the default
// columns; sorting by artist, title and duration beside `sort` of the artist names under the same
// pinned locale; one group update of 10,000 files beside the client sending the same UPDATE.
// The file list frame on a second base of 145,000 files in one partition (Cyrillic titles, every
// reference set, a 4 KB waveform each): from LoadPartitions to the first paint, with the server,
// parse, sort and paint split out, the peak memory, the `mariadb --quick` client sending the same
// statement, the bytes the waveform marker saves, a paint after a scroll, and sorting all rows
// selected by title, artist and duration. On the same base, a click in the partition tree of the
// music base page until the file list's first paint, beside the client (three clicks).
// One run each. Needs a server: start one with tools/test-db.sh and source its env file
// (TALVENOR_TEST_DB_*); run with QT_QPA_PLATFORM=offscreen.
#include "base/BaseUserStore.h"
#include "base/BaseSchema.h"
#include "base/BaseRecords.h"
#include "base/BaseFileStore.h"
#include "base/BaseSession.h"
#include "base/BaseFile.h"
#include "base/BaseFilePrivate.h"
#include "base/BaseFileColumns.h"
#include "base/BaseFileGroup.h"
#include "base/gui/BaseFileColumnsGui.h"
#include "benchmarks/bench_filldata.h"
#include "benchmarks/bench_server.h"
#include "components/gui/KZListView.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_Data.h"
#include "foundation/Language_Functions.h"
#include "media/gui/Class_Resources.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Frame_BasePartition.h"

#include <QLabel>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <clocale>
#include <memory>

namespace {

constexpr int kFiles = 100000;
constexpr int kPartitions = 200;
const QString kDatabase = QStringLiteral("bench_filelist");

std::unique_ptr<TBaseSession> connect(const QString &database) {
  auto Session = std::make_unique<TBaseSession>();
  Session->SetDBLogin(bench::serverLogin());
  Session->Connect(database);
  return Session;
}

QString condition() {
  QStringList ids;
  for (int i = 1; i <= kPartitions; ++i)
    ids << QString::number(i);
  return QStringLiteral("`File`.`Partition_Id` IN ( ") + ids.join(u',') + QStringLiteral(" )");
}

/// Resident memory of the process in bytes.
double residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> parts = statm.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * 4096 : 0;
}

/// The partitions of the base, as the partition tree hands them to the list.
std::unique_ptr<TBasePartitions> allPartitions() {
  auto partitions = std::make_unique<TBasePartitions>();
  for (int i = 1; i <= kPartitions; ++i) {
    auto p = std::make_unique<TBasePartition>();
    p->DBID = i;
    partitions->Add(std::move(p));
  }
  return partitions;
}

/// The list read as the program reads it: LoadFileList sends the statement the client runs below
/// and parses the rows while they arrive (records, identifier index and the sort by name). The
/// statement alone (executed and stored) is timed apart, outside the measured time.
void BM_FileList_Layer(benchmark::State &state) {
  auto Session = connect(kDatabase);
  const auto partitions = allPartitions();
  for (auto _ : state) {
    const double before = residentBytes();
    auto files = std::make_unique<TBaseFileList>();
    QElapsedTimer timer;
    timer.start();
    TBaseFileStore(*Session).LoadFileList(*files, *partitions);
    state.counters["load_s"] = double(timer.nsecsElapsed()) / 1e9;
    state.PauseTiming();
    state.counters["list_MB"] = (residentBytes() - before) / 1e6;
    state.counters["record_bytes"] = double(sizeof(TBaseFile));
    if (files->Count() != kFiles)
      state.SkipWithError("the list did not load every file");
    // The list's name sort alone, once more (the load ends with it).
    timer.restart();
    files->Sort();
    state.counters["sort_again_s"] = double(timer.nsecsElapsed()) / 1e9;
    const QStringList references = talvenor::base::fileReferenceStatements(*files);
    files.reset();
    timer.restart();
    {
      auto lock = Session->Lock();
      for (const QString &sql : QStringList{TBaseFileStore::FileRowsSQL(condition(), false)} + references) {
        Session->ExecuteQuery(sql, QString());
        Session->Query().Close();
      }
    }
    state.counters["select_only_s"] = double(timer.nsecsElapsed()) / 1e9;
    state.ResumeTiming();
  }
}

/// A script of the statements a load sends (the file rows, then their references), for the
/// client's standard input.
QString writeScript(const QTemporaryDir &dir, const QString &fileRows, const QStringList &references) {
  const QString path = dir.filePath(QStringLiteral("load.sql"));
  QFile script(path);
  if (script.open(QIODevice::WriteOnly))
    script.write(((QStringList{fileRows} + references).join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
  return path;
}

void BM_FileList_Client(benchmark::State &state) {
  // Every statement LoadFileList sends, in one client run.
  QStringList references;
  {
    auto Session = connect(kDatabase);
    TBaseFileList files;
    TBaseFileStore(*Session).LoadFileList(files, *allPartitions());
    references = talvenor::base::fileReferenceStatements(files);
  }
  QTemporaryDir dir;
  const QString script = writeScript(dir, TBaseFileStore::FileRowsSQL(condition(), false), references);
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {}, script);
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
  state.counters["statements"] = double(references.size() + 1);
}

/// Every file of the base, read as the layer benchmark reads them.
std::unique_ptr<TBaseFileList> loadAll(TBaseSession &Session) {
  auto files = std::make_unique<TBaseFileList>();
  auto lock = Session.Lock();
  Session.ExecuteQuery(TBaseFileStore::FileSelectSQL(condition()), QString());
  files->ParseDataSet(Session.Query());
  Session.Query().Close();
  return files;
}

/// The locale the sorts are compared under (ours through Qt, `sort` through LC_ALL).
const char *const kLocale = "ru_RU.UTF-8";

void BM_FileList_FirstPaint(benchmark::State &state) {
  auto Session = connect(kDatabase);
  auto files = loadAll(*Session);
  TCommonResources::Create();
  for (auto _ : state) {
    TKZListView view;
    TBaseFileColumnsView::Update(view);
    qint64 cells = 0;
    view.OnCellData = [&](TKZListView &, int row, int col, int tag, TKZCellParams &params) {
      ++cells;
      TBaseFileColumnsView::OnCellData(*files, row, col, tag, params, TBaseFileCellSources{});
    };
    view.resize(1600, 900);
    QElapsedTimer timer;
    timer.start();
    view.SetRowCount(files->Count());
    view.show();
    const QImage shot = view.grab().toImage();
    state.counters["first_paint_ms"] = double(timer.nsecsElapsed()) / 1e6;
    state.counters["cells_asked"] = double(cells);
    benchmark::DoNotOptimize(shot.width());
  }
  TCommonResources::Destroy();
}

void BM_FileList_SortFiles(benchmark::State &state) {
  std::setlocale(LC_ALL, kLocale);
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  auto Session = connect(kDatabase);
  auto files = loadAll(*Session);
  QTemporaryDir dir;
  const QString names = dir.filePath(QStringLiteral("artists.txt"));
  {
    QFile out(names);
    out.open(QIODevice::WriteOnly);
    for (TBaseFile *f : *files)
      out.write(f->Artist.Name.AsString().toUtf8() + '\n');
  }
  for (auto _ : state) {
    const struct {
      int tag;
      const char *counter;
    } columns[] = {{8, "artist_ms"}, {3, "title_ms"}, {6, "duration_ms"}};
    for (const auto &c : columns) {
      QElapsedTimer timer;
      timer.start();
      TBaseFileColumns::SortFiles(*files, c.tag, true);
      state.counters[c.counter] = double(timer.nsecsElapsed()) / 1e6;
    }
    QProcess sort;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(kLocale));
    sort.setProcessEnvironment(environment);
    sort.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    sort.start(QStringLiteral("sort"), {names});
    sort.waitForFinished(-1);
    const double sortMs = double(timer.nsecsElapsed()) / 1e6;
    state.counters["sort_command_ms"] = sortMs;
    state.counters["artist_vs_sort"] = state.counters["artist_ms"] / sortMs;
  }
}

void BM_FileList_GroupUpdate(benchmark::State &state) {
  constexpr int kGroup = 10000;
  auto Session = connect(kDatabase);
  auto files = loadAll(*Session);
  QTemporaryDir dir;
  for (auto _ : state) {
    TBaseFileGroup group;
    for (int i = 0; i < kGroup; ++i)
      group.AddFile(*files->Items(i));
    group.CommonFile.Title = QStringLiteral("Group title");
    group.CommonFile.Title.IsMarked = true;
    group.CommonFile.Year = 2020;
    group.CommonFile.Year.IsMarked = true;
    QElapsedTimer timer;
    timer.start();
    TBaseRecords(*Session).SaveBaseData(group);
    const double layerMs = double(timer.nsecsElapsed()) / 1e6;
    // The same update with other values, so that the client's rows change too.
    const QString script = dir.filePath(QStringLiteral("update.sql"));
    {
      QFile out(script);
      out.open(QIODevice::WriteOnly);
      out.write(("UPDATE `File` SET File_Title='Group title 2', File_Year=2021 where `File_Id` in (" +
                 group.FileIDs().GetSeparatedList(QStringLiteral(",")) + ");\n")
                    .toUtf8());
    }
    timer.restart();
    const QByteArray error = bench::runClient(kDatabase, {}, script);
    const double clientMs = double(timer.nsecsElapsed()) / 1e6;
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
    state.counters["layer_ms"] = layerMs;
    state.counters["client_ms"] = clientMs;
    state.counters["layer_vs_client"] = layerMs / clientMs;
  }
}

constexpr int kFrameFiles = 145000;
const QString kFrameDatabase = QStringLiteral("bench_filelist_frame");

/// The peak resident memory of the process in bytes.
double peakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024;
}

double seconds(QElapsedTimer &timer) {
  const double s = double(timer.nsecsElapsed()) / 1e9;
  timer.restart();
  return s;
}

void BM_FileList_Frame(benchmark::State &state) {
  QTemporaryDir profile;
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + profile.path() + "/"}));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  TCommonResources::Create();
  Data().BaseSession->SetDBLogin(bench::serverLogin());
  Data().BaseSession->Connect(kFrameDatabase);
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  QStringList frameReferences;
  for (auto _ : state) {
    // The parts on their own, as the frame runs them.
    {
      TBasePartitions one;
      auto p = std::make_unique<TBasePartition>();
      p->DBID = 1;
      one.Add(std::move(p));
      TBaseSession &Session = *Data().BaseSession;
      QElapsedTimer timer;
      timer.start();
      auto files = std::make_unique<TBaseFileList>();
      {
        // The file rows as LoadFileList asks for them (stored here, to time the server apart);
        // the parse then reads the references' rows (a statement per table) and sorts by name.
        auto lock = Session.Lock();
        Session.ExecuteQuery(TBaseFileStore::FileRowsSQL(QStringLiteral("`File`.`Partition_Id` = 1"), false),
                             QString());
        state.counters["server_s"] = seconds(timer);
        files->ParseDataSet(Session.Query());
        Session.Query().Close();
      }
      state.counters["parse_and_name_sort_s"] = seconds(timer);
      frameReferences = talvenor::base::fileReferenceStatements(*files);
      TBaseFileColumns::SortFiles(*files, 3, true);
      state.counters["title_sort_s"] = seconds(timer);
    }
    QWidget host;
    host.resize(1600, 900);
    auto *frame = new TFrameBaseFileView(&host);
    host.show();
    QApplication::processEvents();
    TBasePartitions one;
    auto p = std::make_unique<TBasePartition>();
    p->DBID = 1;
    one.Add(std::move(p));
    QElapsedTimer total;
    total.start();
    frame->LoadPartitions(one);
    const double loaded = double(total.nsecsElapsed()) / 1e9;
    // The first paint: the repaint timer's tick, then the window drawn.
    const QString info = LangFormat(QStringLiteral("FileListInfo"), kFrameFiles, 1);
    // Without a language loaded the caption can match before the rows are in: wait for both.
    while ((frame->Label_Info->text() != info || frame->FileView->RowCount() < kFrameFiles) && total.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer paint;
    paint.start();
    const QImage first = host.grab().toImage();
    state.counters["paint_ms"] = double(paint.nsecsElapsed()) / 1e6;
    state.counters["load_to_first_paint_s"] = double(total.nsecsElapsed()) / 1e9;
    state.counters["load_partitions_s"] = loaded;
    state.counters["rows"] = frame->BaseFiles().Count();
    benchmark::DoNotOptimize(first.width());
    // A paint after a scroll to the middle.
    frame->FileView->SetTopItemIndex(kFrameFiles / 2);
    paint.restart();
    frame->FileView->viewport()->repaint();
    state.counters["scroll_paint_ms"] = double(paint.nsecsElapsed()) / 1e6;
    // Sorting with every row selected and kept.
    frame->FileView->SelectAll();
    for (const auto &[tag, counter] :
         {std::pair{3, "sort_title_all_selected_ms"}, std::pair{8, "sort_artist_all_selected_ms"},
          std::pair{6, "sort_duration_all_selected_ms"}}) {
      QElapsedTimer timer;
      timer.start();
      frame->SetSortColumn(tag);
      state.counters[counter] = double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["selected_after_sorts"] = frame->FileView->SelectedCount();
    state.counters["peak_MB"] = peakBytes() / 1e6;
    if (frame->BaseFiles().Count() != kFrameFiles)
      state.SkipWithError("the frame did not load every file");
  }
  // The client beside: the program's statements (file rows without the waveform, then the
  // references' rows) in one run, the former joined statement, and the file rows with the
  // waveform text, each into /dev/null.
  const QString marker = TBaseFileStore::FileRowsSQL(QStringLiteral("`File`.`Partition_Id` = 1"), false);
  QTemporaryDir scriptDir;
  const QString script = writeScript(scriptDir, marker, frameReferences);
  QElapsedTimer timer;
  timer.start();
  QByteArray error = bench::runClient(kFrameDatabase, {QStringLiteral("--quick")}, script);
  state.counters["client_quick_s"] = seconds(timer);
  state.counters["statements"] = double(frameReferences.size() + 1);
  error +=
      bench::runClient(kFrameDatabase, {QStringLiteral("--quick"), QStringLiteral("-e"),
                                        TBaseFileStore::FileSelectSQL(QStringLiteral("`File`.`Partition_Id` = 1"))});
  state.counters["client_quick_joined_s"] = seconds(timer);
  // The list names no waveform column: what sending every waveform text would cost beside it.
  QString text = marker;
  text.replace(0, 7, QStringLiteral("SELECT `File`.`Wave_Form`, "));
  error += bench::runClient(kFrameDatabase, {QStringLiteral("--quick"), QStringLiteral("-e"), text});
  state.counters["client_quick_with_waveform_text_s"] = seconds(timer);
  {
    TBaseSession &Session = *Data().BaseSession;
    auto lock = Session.Lock();
    Session.ExecuteQuery(QStringLiteral("SELECT SUM(LENGTH(`Wave_Form`)) FROM `File`"), QString());
    state.counters["waveform_bytes_not_sent_MB"] = Session.Query().Value(0).toDouble() / 1e6;
    Session.Query().Close();
  }
  state.counters["statement_changed_for_text"] = text != marker;
  if (!error.isEmpty())
    state.SkipWithError(error.constData());
  TCommonResources::Destroy();
  FreeGlobals();
}

// ---------------------------------------------------------------------------------------------
// A click in the partition tree on the 145,000-file partition of the frame's base, on the music
// base page as the program wires it (partition tree and file list linked in their splitter):
// from the mouse press until the file list's first paint is grabbed. Each iteration first clicks
// an empty partition (the big list goes), then the big one; the `mariadb --quick` client sends
// the program's statements for the same click right after it (the file rows, their references,
// then the waveform question for the rows on the first page), so each pair runs under the same
// load.

constexpr int kClickEmptyPartition = 2;

QPoint partitionCentre(TFrameBasePartition &Tree, int DBID) {
  QTreeWidgetItem *item = Tree.PartitionNode(Tree.FindPartition(TInteger(DBID)));
  Tree.TreeView->scrollToItem(item);
  return Tree.TreeView->visualItemRect(item).center();
}

void BM_FileList_ClickUntilPainted(benchmark::State &state) {
  QTemporaryDir profile;
  for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qputenv(variable, profile.path().toUtf8());
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + profile.path() + "/"}));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  TCommonResources::Create();
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  TBaseSession &Session = *Data().BaseSession;
  Session.SetDBLogin(bench::serverLogin());
  Session.Connect(kFrameDatabase);
  {
    auto lock = Session.Lock();
    Session.ExecuteQuery(
        QStringLiteral("INSERT IGNORE INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) "
                       "VALUES (%1, 'Пусто', '/music/empty/')")
            .arg(kClickEmptyPartition),
        QString());
  }
  TBaseUserStore(Session).UserLogin(QStringLiteral("Admin"), QString());
  Data().LoadAllTables();
  {
    QWidget page;
    page.resize(1600, 900);
    auto *manager = new TFrameBaseFileManager(&page);
    page.show();
    manager->SettingsLoad(QStringLiteral("MainForm"));
    QApplication::processEvents();
    TFrameBasePartition &tree = *manager->FrameBasePartition;
    TFrameBaseFileView &list = *manager->FrameBaseFile;
    const QString fileRows = TBaseFileStore::FileRowsSQL(QStringLiteral("`File`.`Partition_Id` IN ( 1 )"), false);
    QTemporaryDir scriptDir;
    int click = 0;
    QByteArray error;
    for (auto _ : state) {
      ++click;
      QTest::mouseClick(tree.TreeView->viewport(), Qt::LeftButton, {}, partitionCentre(tree, kClickEmptyPartition));
      QElapsedTimer away;
      away.start();
      while (list.FileView->RowCount() > 0 && away.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
      const double rssBefore = residentBytes();
      const QPoint big = partitionCentre(tree, 1);
      QElapsedTimer total;
      total.start();
      QTest::mouseClick(tree.TreeView->viewport(), Qt::LeftButton, {}, big);
      const double loaded = double(total.nsecsElapsed()) / 1e9;
      // The click loads at once; wait anyway in case the load ever leaves the event loop.
      while (list.FileView->RowCount() < kFrameFiles && total.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
      const QImage first = page.grab().toImage();
      const double clickSeconds = double(total.nsecsElapsed()) / 1e9;
      benchmark::DoNotOptimize(first.width());
      state.PauseTiming();
      // The waveform question the paint asked, for the rows now on the first page.
      QStringList ids;
      for (int row = 0; row < std::min<int>(64, list.BaseFiles().Count()); ++row)
        ids << QString::number(list.BaseFiles().Items(row)->DBID.AsInteger());
      const QString learn =
          QStringLiteral("SELECT `File_Id` FROM `File` WHERE `File_Id` IN ( %1 ) AND `Wave_Form` IS NOT NULL")
              .arg(ids.join(u','));
      QElapsedTimer client;
      client.start();
      const QString script =
          writeScript(scriptDir, fileRows, talvenor::base::fileReferenceStatements(list.BaseFiles()) << learn);
      error += bench::runClient(kFrameDatabase, {QStringLiteral("--quick")}, script);
      const double clientSeconds = double(client.nsecsElapsed()) / 1e9;
      const std::string n = std::to_string(click);
      state.counters["click" + n + "_to_first_paint_s"] = clickSeconds;
      state.counters["click" + n + "_load_s"] = loaded;
      state.counters["click" + n + "_client_quick_s"] = clientSeconds;
      state.counters["click" + n + "_vs_client"] = clickSeconds / clientSeconds;
      state.counters["click" + n + "_list_MB"] = (residentBytes() - rssBefore) / 1e6;
      state.counters["rows"] = list.BaseFiles().Count();
      if (list.BaseFiles().Count() != kFrameFiles)
        state.SkipWithError("the click did not load every file");
      state.ResumeTiming();
    }
    state.counters["record_bytes"] = double(sizeof(TBaseFile));
    state.counters["peak_MB"] = peakBytes() / 1e6;
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
  TCommonResources::Destroy();
  FreeGlobals();
}

void setUpFrameBase() {
  auto Session = connect(QString());
  Session->DropSchema(kFrameDatabase);
  TBaseSchema(*Session).CreateSchema(nullptr, kFrameDatabase);
  const auto run = [&Session](const QString &sql) { Session->ExecuteQuery(sql, QString()); };
  const QString name =
      QStringLiteral("CONCAT(ELT(1 + seq MOD 3, 'Ёлка Яблоко жук ', 'Песня о ', 'alpha '), LEFT(MD5(seq), 12))");
  bench::fillReferences(*Session, name);
  run(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) "
                     "VALUES (1, 'Эфир', '/music/air/')"));
  TAudioSamples samples;
  samples.SamplesPerSecond = 20;
  samples.SetCount(1400);
  for (int i = 0; i < samples.Count(); ++i)
    samples.Samples[size_t(i)] = TAudioSample{{int16_t(i % 200), int16_t(i % 150)}};
  QString wave = samples.ToString(false);
  wave.truncate(4096);
  run(QStringLiteral(
          "INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `File_UseTime`, `Type_Id`, `File_CD`, "
          "`File_Track`, `File_Intro_Time`, `File_Outro_Time`, `Fade_Id`, `Partition_Id`, `Temp_Id`, `File_Song`, "
          "`Artist_Id`, `Album_Id`, `File_Year`, `Style_Id`, `Mood_Id`, `Rate_Id`, `Info_Id`, `Text_File`, "
          "`File_Size`, `File_Duration`, `File_Channels`, `File_Sample_Rate`, `File_Bitrate`, `Composer_Id`, "
          "`Text_Author_Id`, `Producer_Id`, `File_Title`, `Wave_Form`, `Trim_Start`, `Trim_End`, `Time_Create`, "
          "`Time_Change`, `File_Time_Change`, `File_Time_Create`) "
          "SELECT CONCAT(%1, '.mp3'), '/music/air/', 180000 + seq MOD 60000, 0, "
          "1 + seq MOD 500, 'CD', seq MOD 20, 1000, 170000, 2 + seq MOD 20, 1, 1 + seq MOD 20, %1, "
          "1 + seq MOD 5000, 1 + seq MOD 500, 1990 + seq MOD 30, 1 + (seq * 7) MOD 500, 1 + seq MOD 20, "
          "1 + (seq * 3) MOD 20, 1 + (seq * 11) MOD 500, NULL, 4000000 + seq, 180000 + seq MOD 60000, 1, 44100, "
          "320, 1 + (seq * 13) MOD 500, 1 + (seq * 17) MOD 500, 1 + (seq * 19) MOD 500, "
          "CONCAT(ELT(1 + seq MOD 2, 'Песня ', 'Мелодия '), seq), '%2', 100, 500, NOW(), NOW(), NOW(), NOW() "
          "FROM seq_1_to_%3")
          .arg(name, wave, QString::number(kFrameFiles)));
}

void setUp() {
  setUpFrameBase();
  auto Session = connect(QString());
  Session->DropSchema(kDatabase);
  TBaseSchema(*Session).CreateSchema(nullptr, kDatabase);
  const auto run = [&Session](const QString &sql) { Session->ExecuteQuery(sql, QString()); };
  // Names: every other one Cyrillic.
  const QString name =
      QStringLiteral("CONCAT(ELT(1 + seq MOD 2, 'Ёлка Яблоко жук ', 'alpha beta '), LEFT(MD5(seq), 16))");
  bench::fillReferences(*Session, name);
  run(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) "
                     "SELECT seq, %1, CONCAT('/music/', seq, '/') FROM seq_1_to_%2")
          .arg(name, QString::number(kPartitions)));
  // A real waveform text of about 20 KB for 1 % of the files.
  TAudioSamples samples;
  samples.SamplesPerSecond = 20;
  samples.SetCount(7000);
  for (int i = 0; i < samples.Count(); ++i)
    samples.Samples[size_t(i)] = TAudioSample{{int16_t(i % 200), int16_t(i % 150)}};
  const QString wave = samples.ToString(false);
  run(QStringLiteral(
          "INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `File_UseTime`, `Type_Id`, `File_CD`, "
          "`File_Track`, `File_Intro_Time`, `File_Outro_Time`, `Fade_Id`, `Partition_Id`, `Temp_Id`, `File_Song`, "
          "`Artist_Id`, `Album_Id`, `File_Year`, `Style_Id`, `Mood_Id`, `Rate_Id`, `Info_Id`, `Text_File`, "
          "`File_Size`, `File_Duration`, `File_Channels`, `File_Sample_Rate`, `File_Bitrate`, `Composer_Id`, "
          "`Text_Author_Id`, `Producer_Id`, `File_Title`, `Wave_Form`, `Trim_Start`, `Trim_End`, `Time_Create`, "
          "`Time_Change`, `File_Time_Change`, `File_Time_Create`) "
          "SELECT CONCAT(%1, '.mp3'), CONCAT('/music/', 1 + seq MOD %2, '/'), 180000 + seq MOD 60000, 0, "
          "1 + seq MOD 500, 'CD', seq MOD 20, 1000, 170000, 2 + seq MOD 20, 1 + seq MOD %2, 1 + seq MOD 20, %1, "
          "1 + seq MOD 5000, 1 + seq MOD 500, 1990 + seq MOD 30, 1 + (seq * 7) MOD 500, 1 + seq MOD 20, "
          "1 + (seq * 3) MOD 20, 1 + (seq * 11) MOD 500, NULL, 4000000 + seq, 180000 + seq MOD 60000, 1, 44100, "
          "320, 1 + (seq * 13) MOD 500, 1 + (seq * 17) MOD 500, 1 + (seq * 19) MOD 500, CONCAT(%1, ' - ', seq), "
          "IF(seq MOD 100 = 0, '%3', NULL), 100, 500, NOW(), NOW(), NOW(), NOW() FROM seq_1_to_%4")
          .arg(name, QString::number(kPartitions), wave, QString::number(kFiles)));
}

/// Both bases are on the server already.
bool basesExist() {
  auto Session = connect(QString());
  auto lock = Session->Lock();
  Session->ExecuteQuery(
      QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME IN ('%1', '%2')")
          .arg(kDatabase, kFrameDatabase),
      QString());
  const bool both = Session->Query().Value(0).toInt() == 2;
  Session->Query().Close();
  return both;
}

}  // namespace

BENCHMARK(BM_FileList_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_SortFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_GroupUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_ClickUntilPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) {
  // TALVENOR_BENCH_KEEP_BASES=1: the bases are made only where missing and kept afterwards, so
  // that runs taken in turn (before and after a change) measure the same rows.
  const bool keep = qEnvironmentVariableIntValue("TALVENOR_BENCH_KEEP_BASES") == 1;
  return bench::runWithServer(
      argc, argv,
      [keep] {
        if (!keep || !basesExist())
          setUp();
      },
      [keep] {
        if (keep)
          return;
        connect(QString())->DropSchema(kDatabase);
        connect(QString())->DropSchema(kFrameDatabase);
      },
      true);
}
