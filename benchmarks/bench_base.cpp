// Loading the partition tree and the thirteen reference lists of a base with 10,000 rows in each
// (Latin and Cyrillic names, artists with country and sex, nested partitions): select, parse, sort,
// index and tree, beside the server's command-line client running the same selects into /dev/null.
// Needs a server: start one with tools/test-db.sh and source its env file (TALVENOR_TEST_DB_*).
#include "base/BaseArtist.h"
#include "base/BaseDataList.h"
#include "base/BasePartition.h"
#include "base/BaseReference.h"
#include "base/BaseSchema.h"
#include "base/BaseTableType.h"
#include "benchmarks/bench_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRows = 10000;
const QString kDatabase = QStringLiteral("bench_base");

std::unique_ptr<TDBConnection> connect(const QString &database = kDatabase) {
  auto db = std::make_unique<TDBConnection>();
  db->SetDBLogin(bench::serverLogin());
  db->Connect(database);
  return db;
}

/// The lists the data object loads at login, apart from the fades.
struct Lists {
  TBaseArtistList artists;
  TBaseAlbumList albums;
  TBaseMoodList moods;
  TBaseTempoList temps;
  TBaseRateList rates;
  TBaseStyleList styles;
  TBaseTypeList types;
  TBaseCountryList countries;
  TBaseSexList sexes;
  TBaseComposerList composers;
  TBaseTextAuthorList authors;
  TBaseInfoList infos;
  TBaseProducerList producers;
  TBasePartitions partitions;

  std::vector<TBaseDataListCommon *> all() {
    return {&artists,   &albums, &moods,     &temps,   &rates, &styles,    &types,
            &countries, &sexes,  &composers, &authors, &infos, &producers, &partitions};
  }
};

QString selectOf(TBaseDataListCommon &list) {
  return list.GetSelectSQL().replace(QStringLiteral(":Table"), TBaseTableType::GetTableName(list.GetTable()));
}

qint64 statusKiB(const char *field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}

void BM_Load_Layer(benchmark::State &state) {
  auto db = connect();
  double select = 0, parse = 0, sort = 0, tree = 0;
  double heap = 0;
  for (auto _ : state) {
    const size_t heapBefore = mallinfo2().uordblks;
    auto lists = std::make_unique<Lists>();
    QElapsedTimer timer;
    for (TBaseDataListCommon *list : lists->all()) {
      timer.start();
      const bool rows = db->ExecuteQuery(list->GetSelectSQL(), TBaseTableType::GetTableName(list->GetTable()));
      select += double(timer.nsecsElapsed());
      timer.start();
      if (rows)
        list->ParseDataSet(db->Query());  // rows, sort, index (and the tree of the partitions)
      parse += double(timer.nsecsElapsed());
      db->Query().Close();
    }
    state.PauseTiming();
    heap = double(mallinfo2().uordblks - heapBefore) / 1024;  // what the loaded lists hold
    // The parts again on their own, outside the measured load: a sort of every list and the tree.
    timer.start();
    for (TBaseDataListCommon *list : lists->all())
      list->Sort();
    sort += double(timer.nsecsElapsed());
    timer.start();
    lists->partitions.UpdateTree();
    tree += double(timer.nsecsElapsed());
    if (lists->artists.Count() != kRows || lists->partitions.Count() != kRows)
      state.SkipWithError("a list did not load every row");
    lists.reset();
    state.ResumeTiming();
  }
  const double n = double(state.iterations()) * 1e6;
  state.counters["select_ms"] = select / n;
  state.counters["parse_sort_index_tree_ms"] = parse / n;
  state.counters["sort_alone_ms"] = sort / n;
  state.counters["tree_alone_ms"] = tree / n;
  state.counters["lists_heap_KiB"] = heap;
  state.counters["peak_KiB"] = double(statusKiB("VmHWM:"));
}

void BM_Load_Client(benchmark::State &state) {
  Lists lists;
  QStringList selects;
  for (TBaseDataListCommon *list : lists.all())
    selects << selectOf(*list);
  for (auto _ : state) {
    const QByteArray error = bench::runClient(kDatabase, {QStringLiteral("-e"), selects.join(QStringLiteral(";\n"))});
    if (!error.isEmpty())
      state.SkipWithError(error.constData());
  }
}

void setUp() {
  auto db = connect(QString());
  db->DropSchema(kDatabase);
  db->CreateSchemaUTF(kDatabase, true);
  ExecuteBaseScript(*db, SQL_CREATE_DB);
  // Names of mixed scripts and letter case, so that the order is real work.
  const QString name = QStringLiteral(
      "CONCAT(ELT(1 + seq %% 6, 'Ёлка ', 'alpha ', 'Яблоко ', 'Beta ', 'жук ', 'Zulu '), LEFT(MD5(seq), %1))");
  QStringList script;
  for (const char *table : {"Sex", "Country", "Album", "Style", "Type", "Composer", "TextAuthor", "Info", "Producer"})
    script << QStringLiteral("INSERT INTO `%1` (`%1_Name`) SELECT %2 FROM seq_1_to_%3")
                  .arg(QString::fromLatin1(table), name.arg(12), QString::number(kRows));
  for (const char *table : {"Mood", "Temp", "Rate"})
    script << QStringLiteral("INSERT INTO `%1` (`%1_Name`, `%1_Value`) SELECT %2, (seq * 7919) %% %3 FROM seq_1_to_%3")
                  .arg(QString::fromLatin1(table), name.arg(12), QString::number(kRows));
  script << QStringLiteral("INSERT INTO `Artist` (`Artist_Name`, `Sex_Id`, `Country_Id`, `Artist_Comment`) "
                           "SELECT %1, 1 + seq %% %2, 1 + (seq * 31) %% %2, CONCAT('Комментарий ', seq) "
                           "FROM seq_1_to_%2")
                .arg(name.arg(20), QString::number(kRows));
  // Ten top partitions, every other one the child of id div 10: a tree four levels deep.
  script << QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_FId`, `Partition_Name`, "
                           "`Partition_Folder`) SELECT seq, IF(seq <= 10, NULL, seq DIV 10), %1, "
                           "CONCAT('/music/', seq, '/') FROM seq_1_to_%2")
                .arg(name.arg(8), QString::number(kRows));
  for (QString &statement : script)
    db->ExecuteQuery(statement.replace(QStringLiteral("%%"), QStringLiteral("%")), QString());
}

}  // namespace

BENCHMARK(BM_Load_Layer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Load_Client)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char **argv) {
  return bench::runWithServer(argc, argv, setUp, [] { connect(QString())->DropSchema(kDatabase); });
}
