// A new music base (database, schema script, first rows) made through TBaseSession::CreateSchema,
// beside the `mariadb` client running the same SQL; and a 10,000-row table loaded through
// LoadBaseDataList beside the client running its select. Needs a server: start one with
// tools/test-db.sh and source its env file (TALVENOR_TEST_DB_*).
#include "base/BaseArtist.h"
#include "base/BaseSchema.h"
#include "base/BaseRecords.h"
#include "base/BaseSession.h"
#include "benchmarks/bench_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <memory>

// Times two pairs of equal work, each side through the session classes and through the
// command-line client: making a base and loading the artist list. setUp fills one schema that the
// load pair only reads, while the creation pair makes and drops a second one in each iteration.
// initBaseSql must run before the schema script is opened from the Qt resources, and it stands
// outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initBaseSql() { Q_INIT_RESOURCE(base_sql); }

namespace {

constexpr int kRows = 10000;
const QString kDatabase = QStringLiteral("bench_baseconn");
const QString kNewBase = QStringLiteral("bench_baseconn_new");

std::unique_ptr<TBaseSession> connect(const QString &database) {
  auto Session = std::make_unique<TBaseSession>();
  Session->SetDBLogin(bench::serverLogin());
  Session->Connect(database);
  return Session;
}

void BM_NewBase_Layer(benchmark::State &state) {
  auto Session = connect(QString());
  for (auto _ : state) {
    TBaseSchema(*Session).CreateSchema(nullptr, kNewBase);
    state.PauseTiming();
    // The session leaves the new schema before dropping it; both steps run with the clock stopped,
    // so only the creation is measured.
    Session->Connect(QString());
    Session->DropSchema(kNewBase);
    state.ResumeTiming();
  }
}

void BM_NewBase_Client(benchmark::State &state) {
  initBaseSql();
  QFile script(QStringLiteral(":/sql/SQL_CREATE_DB"));
  script.open(QIODevice::ReadOnly);
  // What CreateSchema sends, as one file for the client.
  const QByteArray sql = "CREATE SCHEMA `" + kNewBase.toUtf8() + "` DEFAULT CHARACTER SET utf8mb4;\nUSE `" +
                         kNewBase.toUtf8() + "`;\nSTART TRANSACTION;\n" + script.readAll() +
                         "\nCOMMIT;\n"
                         "INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`, `Partition_FId`, "
                         "`Partition_Folder`, `Partition_Synch`) VALUES (NULL, 'Primary', NULL, NULL, 0);\n"
                         "INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`) VALUES (NULL, 'Default');\n"
                         "INSERT INTO `User` (`User_Id`, `User_Name`, `Password`, `Admin`) VALUES (NULL, 'Admin', "
                         "'', 1);\nUPDATE `Setting` SET `DB_Version` = '3.1.0';\n";
  QTemporaryFile file;
  file.open();
  file.write(sql);
  // The client opens the file by name, so the buffered bytes have to reach it first. The file is
  // deleted when this object goes out of scope, after the last iteration.
  file.flush();
  auto Session = connect(QString());
  for (auto _ : state) {
    // The client needs a schema that already exists to log in to; kNewBase appears only with the
    // script's first statement, and its USE then switches over.
    const QByteArray error = bench::runClient(QStringLiteral("information_schema"), {}, file.fileName());
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
    state.PauseTiming();
    Session->DropSchema(kNewBase);
    state.ResumeTiming();
  }
}

void BM_Load_Layer(benchmark::State &state) {
  auto Session = connect(kDatabase);
  for (auto _ : state) {
    // A fresh list in each iteration keeps the count check honest, and its construction and
    // destruction are part of the measured time.
    TBaseArtistList artists;
    TBaseRecords(*Session).LoadBaseDataList(artists);
    if (artists.Count() != kRows)
      state.SkipWithError("the list did not load every row");
  }
}

void BM_Load_Client(benchmark::State &state) {
  // The select carries a :Table placeholder that the client would send as it is, so the table name
  // is put in here.
  const QString select = TBaseArtistList().GetSelectSQL().replace(QStringLiteral(":Table"), QStringLiteral("Artist"));
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), select});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

void setUp() {
  auto Session = connect(QString());
  Session->DropSchema(kNewBase);
  Session->DropSchema(kDatabase);
  // The inserts below name no schema, so they rely on the session standing in kDatabase after this
  // call.
  TBaseSchema(*Session).CreateSchema(nullptr, kDatabase);
  // For seq = 7, 1 + 7 MOD 6 is 2, which picks 'alpha ' and adds 20 hex digits of the hash.
  const QString name = QStringLiteral(
      "CONCAT(ELT(1 + seq MOD 6, 'Ёлка ', 'alpha ', 'Яблоко ', 'Beta ', 'жук ', 'Zulu '), LEFT(MD5(seq), 20))");
  for (const char *table : {"Sex", "Country"})
    Session->ExecuteQuery(QStringLiteral("INSERT INTO `%1` (`%1_Name`) SELECT %2 FROM seq_1_to_100")
                              .arg(QString::fromLatin1(table), name),
                          QString());
  // Both ids stay within 1 to 100, matching the 100 rows given to Sex and Country: seq = 99 gives
  // sex 100, seq = 100 gives 1, and seq = 3 gives country 94.
  Session->ExecuteQuery(
      QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Sex_Id`, `Country_Id`, `Artist_Comment`) "
                     "SELECT %1, 1 + seq MOD 100, 1 + (seq * 31) MOD 100, CONCAT('Комментарий ', seq) "
                     "FROM seq_1_to_%2")
          .arg(name, QString::number(kRows)),
      QString());
}

}  // namespace

// Wall time is reported because the server and the client work in processes whose CPU time is not
// counted here.
BENCHMARK(BM_NewBase_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_NewBase_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Load_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Load_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv) {
  return bench::runWithServer(argc, argv, setUp, [] {
    auto Session = connect(QString());
    Session->DropSchema(kDatabase);
    Session->DropSchema(kNewBase);
  });
}
