// Finding files by search templates on a base of 100,000 files (200 partitions, every reference
// set, half the names Cyrillic): five templates of several conditions, FindFiles into a
// TBaseFileList beside the `mariadb` client running the same statement into /dev/null, one run
// each. Without a server: the SQL text of a group value and the reading of a template file at two
// sizes each, to show linear time. Needs a server: start one with tools/test-db.sh and source its
// env file (TALVENOR_TEST_DB_*).
#include "base/BaseSchema.h"
#include "base/BaseFileStore.h"
#include "base/BaseFileSearch.h"
#include "base/BaseSession.h"
#include "base/BaseFile.h"
#include "base/BaseSearchTemplate.h"
#include "benchmarks/bench_filldata.h"
#include "benchmarks/bench_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QStringList>

#include <memory>

namespace {

constexpr int kFiles = 100000;
constexpr int kPartitions = 200;
const QString kDatabase = QStringLiteral("bench_search");

std::unique_ptr<TBaseSession> connect(const QString &database) {
  auto Session = std::make_unique<TBaseSession>();
  Session->SetDBLogin(bench::serverLogin());
  Session->Connect(database);
  return Session;
}

/// The five templates, written as a user's template file.
const char *const kTemplates = R"([Template]
Name=Like and a case-insensitive artist
Param=FileName
Operator=Like
Value=alpha*beta*0
Param=ArtistName
Operator=Like
Value=ЁЛКА
CaseSensitive=False

[Template]
Name=Years 1995 to 1999, Cyrillic titles with case
Param=FileYear
Operator=GreaterOrEqual
Value=1995
Param=FileYear
Operator=Less
Value=2000
Param=FileTitle
Operator=Like
Value=Ёлка
CaseSensitive=True

[Template]
Name=Duration equal
Param=FileDuration
Operator=Equal
Value=180500

[Template]
Name=Three styles
Param=StyleName
Operator=Like
Value=alpha beta 1
Value=Яблоко жук 2
Value=alpha beta 3
Param=Divider
Operator=Like
Value=Or
Param=FileTrack
Operator=Equal
Value=7

[Template]
Name=Case and partitions
Param=FileSong
Operator=Like
Value=Ёлка Яблоко жук a
CaseSensitive=True
Param=FileYear
Operator=Equal
Value=2000
)";

TBaseSearchTemplateList &templates() {
  static const auto list = [] {
    auto l = std::make_unique<TBaseSearchTemplateList>();
    l->LoadFromStrings(QString::fromUtf8(kTemplates).split(u'\n'));
    return l;
  }();
  return *list;
}

/// The fifth template searches the first 50 partitions.
std::unique_ptr<TBasePartitions> partitionsOf(int index) {
  if (index != 4)
    return nullptr;
  auto list = std::make_unique<TBasePartitions>();
  for (int i = 1; i <= 50; ++i) {
    auto p = std::make_unique<TBasePartition>();
    p->DBID = i;
    list->Add(std::move(p));
  }
  return list;
}

void BM_Search_Layer(benchmark::State &state) {
  auto Session = connect(kDatabase);
  const int index = int(state.range(0));
  const auto partitions = partitionsOf(index);
  for (auto _ : state) {
    auto files = std::make_unique<TBaseFileList>();
    TBaseFileSearch(*Session).FindFiles(templates().Items(index)->Params, partitions.get(), *files);
    state.counters["files"] = files->Count();
    state.PauseTiming();
    files.reset();
    // The statement alone (execute and store the rows), for where the time goes.
    QElapsedTimer timer;
    timer.start();
    Session->ExecuteQuery(TBaseFileStore::FileSelectSQL(
                              TBaseFileSearch::SearchCondition(templates().Items(index)->Params, partitions.get())),
                          QString());
    Session->Query().Close();
    state.counters["select_only_s"] = double(timer.nsecsElapsed()) / 1e9;
    state.ResumeTiming();
  }
}

void BM_Search_Client(benchmark::State &state) {
  const int index = int(state.range(0));
  const auto partitions = partitionsOf(index);
  const QString sql = TBaseFileStore::FileSelectSQL(
      TBaseFileSearch::SearchCondition(templates().Items(index)->Params, partitions.get()));
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), sql});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

/// The SQL text of one condition whose value has N lines.
void BM_GroupQuery(benchmark::State &state) {
  QStringList lines;
  for (int i = 0; i < state.range(0); ++i)
    lines << QStringLiteral("Ёлка line %1").arg(i);
  TBaseSearchParamList list;
  list.Add()->SetValueStr(lines.join(QStringLiteral("\r\n")));
  for (auto _ : state)
    benchmark::DoNotOptimize(list.GetSearchQuery());
  state.SetComplexityN(state.range(0));
}

/// Reading and writing a template file of N lines: templates of ten conditions, and as many lines
/// " [Template]" that older readers read N²/2 times.
void BM_TemplateFile(benchmark::State &state) {
  const int n = int(state.range(0));
  QStringList file;
  while (file.size() < n) {
    file << QStringLiteral("[Template]") << QStringLiteral("Name=T%1").arg(file.size());
    for (int c = 0; c < 10; ++c)
      file << QStringLiteral("Param=FileName") << QStringLiteral("Operator=Like") << QStringLiteral("Value=v%1").arg(c);
    file << QString();
  }
  file = file.mid(0, n / 2);
  for (int i = 0; i < n / 2; ++i)
    file << QStringLiteral(" [Template]");
  for (auto _ : state) {
    TBaseSearchTemplateList list;
    list.LoadFromStrings(file);
    QStringList written;
    list.SaveToStrings(written);
    benchmark::DoNotOptimize(written);
  }
  state.SetComplexityN(n);
}

void setUp() {
  auto Session = connect(QString());
  Session->DropSchema(kDatabase);
  TBaseSchema(*Session).CreateSchema(nullptr, kDatabase);
  const auto run = [&Session](const QString &sql) { Session->ExecuteQuery(sql, QString()); };
  const QString name =
      QStringLiteral("CONCAT(ELT(1 + seq MOD 2, 'Ёлка Яблоко жук ', 'alpha beta '), LEFT(MD5(seq), 16))");
  const QString shortName = QStringLiteral("CONCAT(ELT(1 + seq MOD 2, 'Яблоко жук ', 'alpha beta '), seq)");
  bench::fillReferences(*Session, name, shortName);
  run(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_Folder`) "
                     "SELECT seq, %1, CONCAT('/music/', seq, '/') FROM seq_1_to_%2")
          .arg(name, QString::number(kPartitions)));
  run(QStringLiteral(
          "INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `File_UseTime`, `Type_Id`, `File_CD`, "
          "`File_Track`, `File_Intro_Time`, `File_Outro_Time`, `Fade_Id`, `Partition_Id`, `Temp_Id`, `File_Song`, "
          "`Artist_Id`, `Album_Id`, `File_Year`, `Style_Id`, `Mood_Id`, `Rate_Id`, `Info_Id`, `Text_File`, "
          "`File_Size`, `File_Duration`, `File_Channels`, `File_Sample_Rate`, `File_Bitrate`, `Composer_Id`, "
          "`Text_Author_Id`, `Producer_Id`, `File_Title`, `Trim_Start`, `Trim_End`, `Time_Create`, "
          "`Time_Change`, `File_Time_Change`, `File_Time_Create`) "
          "SELECT CONCAT(%1, '.mp3'), CONCAT('/music/', 1 + seq MOD %2, '/'), 180000 + seq MOD 60000, 0, "
          "1 + seq MOD 500, 'CD', seq MOD 20, 1000, 170000, 2 + seq MOD 20, 1 + seq MOD %2, 1 + seq MOD 20, %1, "
          "1 + seq MOD 5000, 1 + seq MOD 500, 1990 + seq MOD 30, 1 + (seq * 7) MOD 500, 1 + seq MOD 20, "
          "1 + (seq * 3) MOD 20, 1 + (seq * 11) MOD 500, NULL, 4000000 + seq, 180000 + seq MOD 60000, 1, 44100, "
          "320, 1 + (seq * 13) MOD 500, 1 + (seq * 17) MOD 500, 1 + (seq * 19) MOD 500, CONCAT(%1, ' - ', seq), "
          "100, 500, NOW(), NOW(), NOW(), NOW() FROM seq_1_to_%3")
          .arg(name, QString::number(kPartitions), QString::number(kFiles)));
}

}  // namespace

BENCHMARK(BM_Search_Layer)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Search_Client)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GroupQuery)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TemplateFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv) {
  return bench::runWithServer(argc, argv, setUp, [] { connect(QString())->DropSchema(kDatabase); });
}
