// The file list of a whole base: 100,000 files in 200 partitions, every reference set, half the
// names Cyrillic, 1 % with a stored waveform, read by the joined file select and parsed into a
// TBaseFileList (records, identifier index, sort), beside the `mariadb` client running the same
// statement into /dev/null. One run each. Needs a server: start one with tools/test-db.sh and
// source its env file (TALVENOR_TEST_DB_*).
#include "base/Class_Base_Connection.h"
#include "base/Class_Base_File.h"
#include "benchmarks/bench_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <memory>

namespace {

constexpr int kFiles = 100000;
constexpr int kPartitions = 200;
const QString kDatabase = QStringLiteral("bench_filelist");

std::unique_ptr<TBaseConnection> connect(const QString &database) {
  auto db = std::make_unique<TBaseConnection>();
  db->SetDBLogin(bench::serverLogin());
  db->Connect(database);
  return db;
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

void BM_FileList_Layer(benchmark::State &state) {
  auto db = connect(kDatabase);
  const QString sql = TBaseConnection::FileSelectSQL(condition());
  for (auto _ : state) {
    const double before = residentBytes();
    auto files = std::make_unique<TBaseFileList>();
    QElapsedTimer timer;
    timer.start();
    db->ExecuteQuery(sql, QString());
    const double select = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    files->ParseDataSet(db->Query());  // records, identifier index and the sort by name
    const double parse = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    files->Sort();
    state.counters["select_s"] = select;
    state.counters["parse_and_sort_s"] = parse;
    state.counters["sort_again_s"] = double(timer.nsecsElapsed()) / 1e9;
    db->Query().Close();
    state.counters["list_MB"] = (residentBytes() - before) / 1e6;
    state.counters["record_bytes"] = double(sizeof(TBaseFile));
    if (files->Count() != kFiles)
      state.SkipWithError("the list did not load every file");
    state.PauseTiming();
    files.reset();
    state.ResumeTiming();
  }
}

void BM_FileList_Client(benchmark::State &state) {
  const QString sql = TBaseConnection::FileSelectSQL(condition());
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), sql});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

void setUp() {
  auto db = connect(QString());
  db->DropSchema(kDatabase);
  db->CreateSchema(nullptr, kDatabase);
  const auto run = [&db](const QString &sql) { db->ExecuteQuery(sql, QString()); };
  // Names: every other one Cyrillic.
  const QString name = QStringLiteral(
      "CONCAT(ELT(1 + seq MOD 2, 'Ёлка Яблоко жук ', 'alpha beta '), LEFT(MD5(seq), 16))");
  for (const char *table : {"Sex", "Country", "Album", "Style", "Type", "Info", "TextAuthor", "Producer", "Composer"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`) SELECT %2 FROM seq_1_to_500").arg(QLatin1String(table), name));
  for (const char *table : {"Mood", "Rate", "Temp"})
    run(QStringLiteral("INSERT INTO `%1` (`%1_Name`, `%1_Value`) SELECT %2, seq FROM seq_1_to_20")
            .arg(QLatin1String(table), name));
  run(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Sex_Id`, `Country_Id`, `Artist_Comment`) "
                     "SELECT %1, 1 + seq MOD 500, 1 + (seq * 31) MOD 500, CONCAT('Комментарий ', seq) "
                     "FROM seq_1_to_5000")
          .arg(name));
  run(QStringLiteral("INSERT INTO `Fade` (`Fade_Name`, `Fade_InLength`, `Fade_OutLength`) "
                     "SELECT CONCAT('Fade ', seq), seq * 100, seq * 200 FROM seq_1_to_20"));
  run(QStringLiteral("DELETE FROM `Partition`"));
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

}  // namespace

BENCHMARK(BM_FileList_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileList_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
  return bench::runWithServer(argc, argv, setUp, [] { connect(QString())->DropSchema(kDatabase); });
}
