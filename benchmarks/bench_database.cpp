// The MySQL layer beside the server's own command-line client, on the same work:
//   10,000 parameterised INSERTs in one transaction, and reading a 100,000-row table.
// Needs a server: start one with tools/test-db.sh and source its env file (TALVENOR_TEST_DB_*).
#include "benchmarks/bench_server.h"
#include "config/database/Class_DB_Types.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Compares inserting and reading rows through TDBConnection with the command-line client, on one
// schema that setUp builds. The table ins is emptied before each insert iteration, while big is
// filled once and then only read. Both insert sides take their values from nameOf and noteOf, so
// bound parameters and literal SQL carry the same text.
constexpr int kInserts = 10000;
constexpr int kRows = 100000;
const QString kDatabase = QStringLiteral("bench_database");

// Needs kDatabase to exist, so setUp and the cleanup log in on their own with an empty name.
std::unique_ptr<TDBConnection> connect() {
  auto db = std::make_unique<TDBConnection>();
  db->SetDBLogin(bench::serverLogin());
  db->Connect(kDatabase);
  return db;
}

// Holds both kinds of quote so that escaping is exercised: 3 gives Artist 3 - O'Title "21".
QString nameOf(int i) { return QStringLiteral("Artist %1 - O'Title \"%2\"").arg(i).arg(i * 7); }

QString noteOf(int i) { return QStringLiteral("Кириллица и заметка номер %1").arg(i); }

/// Runs the command-line client on the benchmark database; `input` is fed as a file when given.
void runClient(const QStringList &arguments, const QString &input = QString()) {
  // An error is only printed, and the benchmark goes on; BM_Insert_Client therefore counts the
  // rows at its end.
  const QByteArray error = bench::runClient(kDatabase, arguments, input);
  if (!error.isEmpty())
    std::fprintf(stderr, "mariadb: %s\n", error.constData());
}

// TRUNCATE also sets AUTO_INCREMENT back, so each iteration inserts the same ids into an empty
// table.
void resetTable(TDBConnection &db) { db.ExecuteQuery(QStringLiteral("TRUNCATE TABLE ins"), QString()); }

void BM_Insert_Layer(benchmark::State &state) {
  auto db = connect();
  for (auto _ : state) {
    state.PauseTiming();
    resetTable(*db);
    state.ResumeTiming();
    // One transaction spans the whole loop, as in the client's script; with autocommit, InnoDB
    // would commit row by row and the two sides would no longer do the same work.
    auto transaction = db->CreateTransaction();
    TDBQuery &q = db->Query();
    // The statement is set once; only its three parameters change from row to row.
    q.SetSQL(QStringLiteral("INSERT INTO ins (name, value, note) VALUES (:Name, :Value, :Note)"));
    for (int i = 0; i < kInserts; ++i) {
      q.ParamByName(QStringLiteral("Name")).SetAsString(nameOf(i));
      q.ParamByName(QStringLiteral("Value")).SetAsInteger(i);
      q.ParamByName(QStringLiteral("Note")).SetAsString(noteOf(i));
      q.Execute();
    }
    // The commit belongs to the measured time, as the COMMIT in the client's file does.
    transaction->Commit();
  }
  state.counters["statements"] = kInserts;
}

void BM_Insert_Client(benchmark::State &state) {
  auto db = connect();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("inserts.sql"));
  {
    // The end of this block closes the file and writes out its buffer, so the client later reads a
    // complete script.
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    QByteArray sql = "START TRANSACTION;\n";
    for (int i = 0; i < kInserts; ++i) {
      QString name = nameOf(i);
      // Doubling makes O'Title into O''Title; the double quotes need no change inside a
      // single-quoted literal.
      name.replace(u'\'', QStringLiteral("''"));
      // Later arg calls also scan text already inserted, so names must not contain a percent sign
      // followed by a digit.
      sql += QStringLiteral("INSERT INTO ins (name, value, note) VALUES ('%1', %2, '%3');\n")
                 .arg(name)
                 .arg(i)
                 .arg(noteOf(i))
                 .toUtf8();
    }
    sql += "COMMIT;\n";
    out.write(sql);
  }
  for (auto _ : state) {
    state.PauseTiming();
    resetTable(*db);
    state.ResumeTiming();
    runClient({}, file);
  }
  // Checks the last iteration only, since the table is emptied before each one.
  db->ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM ins"), QString());
  if (db->Query().Value(0).toInt() != kInserts)
    state.SkipWithError("the client did not insert every row");
}

void BM_Read_Layer(benchmark::State &state) {
  auto db = connect();
  qint64 sum = 0;
  for (auto _ : state) {
    TDBQuery &q = db->Query();
    db->ExecuteQuery(QStringLiteral("SELECT id, name, value, note FROM `:Table`"), QStringLiteral("big"));
    // The first row is current as soon as the query has run, so Next comes after the reads.
    for (; !q.Eof(); q.Next()) {
      sum += FieldAsInteger(q, QStringLiteral("id"));
      sum += FieldAsString(q, QStringLiteral("name")).size();
      sum += FieldAsInteger(q, QStringLiteral("value"));
      sum += FieldAsString(q, QStringLiteral("note")).size();
    }
    q.Close();
  }
  // Using the sum keeps the compiler from dropping the field reads as dead work.
  benchmark::DoNotOptimize(sum);
  state.counters["rows"] = kRows;
}

void BM_Read_Client(benchmark::State &state) {
  for (auto _ : state)
    runClient({QStringLiteral("-e"), QStringLiteral("SELECT id, name, value, note FROM big")});
}

void setUp() {
  TDBConnection db;
  db.SetDBLogin(bench::serverLogin());
  db.Connect(QString());
  db.DropSchema(kDatabase);
  // The script below names no schema, so the connection must stand in kDatabase after this call.
  db.CreateSchemaUTF(kDatabase, true);
  // The 100000 in seq_1_to_100000 is written out by hand and has to match kRows, which feeds only
  // the rows counter.
  db.ExecuteScriptText(QStringLiteral(
      "CREATE TABLE ins (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(100), value INT, note VARCHAR(200)) "
      "ENGINE=InnoDB;"
      "CREATE TABLE big (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(100), value INT, note VARCHAR(200)) "
      "ENGINE=InnoDB;"
      "INSERT INTO big (name, value, note) SELECT CONCAT('Artist ', seq, ' - Title'), seq, "
      "CONCAT('Кириллица и заметка номер ', seq) FROM seq_1_to_100000;"));
}

}  // namespace

BENCHMARK(BM_Insert_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Insert_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Read_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Read_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
  return bench::runWithServer(argc, argv, setUp, [] {
    TDBConnection db;
    db.SetDBLogin(bench::serverLogin());
    db.Connect(QString());
    db.DropSchema(kDatabase);
  });
}
