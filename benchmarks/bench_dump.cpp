// Dump and restore of a music base with the real schema and 100,000 `File` rows (texts of every
// kind, some waveforms), by this program (TDBDump) and by mariadb-dump / the mariadb client on the
// same data in one run: wall time, ratio and peak memory of each side. A timed command of our own
// (each side runs as a child process, so that its peak memory is its own):
//   source <test-db env>; build/Release/benchmarks/bench_dump [rows]

#include "bench_server.h"
#include "bench_child.h"
#include "bench_filldata.h"

#include "base/BaseSession.h"
#include "data/Class_DB_Dump.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QString kSource = QStringLiteral("bench_dump_source");
const QString kOurs = QStringLiteral("bench_dump_ours");
const QString kTheirs = QStringLiteral("bench_dump_theirs");

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return 2;
  }
  const QStringList args = app.arguments();
  // Child modes: one side of our own program.
  if (args.size() == 3 && (args[1] == "--dump" || args[1] == "--restore")) {
    TDBConnection db;
    db.SetDBLogin(bench::serverLogin());
    db.Connect(args[1] == "--dump" ? kSource : kOurs);
    TDBDump dump(db);
    try {
      if (args[1] == "--dump")
        dump.Dump(args[2]);
      else
        dump.Restore(args[2]);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  }
  const int rows = args.size() > 1 ? args[1].toInt() : 100000;
  std::fprintf(stderr, "filling %d File rows...\n", rows);
  TBaseSession Session;
  bench::makeBases(Session, rows, kSource, {}, {kOurs, kTheirs});

  QTemporaryDir dir;
  const QString ours = dir.filePath("ours.sql"), theirs = dir.filePath("theirs.sql");
  const QString self = QCoreApplication::applicationFilePath();
  qputenv("MYSQL_PWD", bench::serverLogin().Password.toUtf8());  // not on the command line
  // Each side three times, alternating, so that neither always meets the server's caches first;
  // the median counts.
  const auto median = [](std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    Run m = runs[runs.size() / 2];
    for (const Run &r : runs) {
      m.peakKiB = std::max(m.peakKiB, r.peakKiB);
      m.status = m.status ? m.status : r.status;
    }
    return m;
  };
  std::vector<Run> ourDumps, theirDumps, ourRestores, theirRestores;
  for (int i = 0; i < 3; ++i) {
    ourDumps.push_back(runChild({self, "--dump", ours}, {}, {}));
    theirDumps.push_back(
        runChild(bench::clientArguments("mariadb-dump") + QStringList{"--single-transaction", kSource}, {}, theirs));
  }
  for (int i = 0; i < 3; ++i) {
    ourRestores.push_back(runChild({self, "--restore", ours}, {}, {}));
    theirRestores.push_back(runChild(bench::clientArguments("mariadb") + QStringList{kTheirs}, theirs, {}));
  }
  const Run ourDump = median(ourDumps), theirDump = median(theirDumps), ourRestore = median(ourRestores),
            theirRestore = median(theirRestores);
  std::printf("rows %d; dump files: ours %.1f MB, mariadb-dump %.1f MB\n", rows, QFileInfo(ours).size() / 1e6,
              QFileInfo(theirs).size() / 1e6);
  std::printf("%-10s %10s %10s %8s %12s %12s %10s %10s\n", "", "ours s", "theirs s", "ratio", "ours MiB", "theirs MiB",
              "ours cpu", "theirs cpu");
  const auto line = [](const char *what, const Run &a, const Run &b) {
    std::printf("%-10s %10.2f %10.2f %8.2f %12.1f %12.1f %10.2f %10.2f%s\n", what, a.seconds, b.seconds,
                a.seconds / b.seconds, a.peakKiB / 1024.0, b.peakKiB / 1024.0, a.cpuSeconds, b.cpuSeconds,
                a.status || b.status ? "  (a side FAILED)" : "");
  };
  line("dump", ourDump, theirDump);
  line("restore", ourRestore, theirRestore);
  // Both copies hold the same rows.
  std::printf("CHECKSUM TABLE File (source, ours, theirs): %s\n",
              qPrintable(bench::fileChecksums(Session, {kSource, kOurs, kTheirs})));
  if (!qEnvironmentVariableIsSet("BENCH_DUMP_KEEP"))
    for (const QString &name : {kSource, kOurs, kTheirs})
      Session.DropSchema(name);
  return ourDump.status || ourRestore.status || theirDump.status || theirRestore.status;
}
