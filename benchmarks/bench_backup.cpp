// Backup and restore of a profile (300 ini files) and a music base with the real schema and
// 100,000 `File` rows, by the backup manager (.zip and .7z) and by mariadb-dump + `7zz a` /
// `7zz x` + the mariadb client on the same data in one run: wall time, CPU, peak memory, archive
// size, ratio; the restore's safety steps (listing check, the reading of the dump's rows) timed apart. A timed command
// of our own (each side runs as a child process):
//   source <test-db env>; build/Release/benchmarks/bench_backup [rows]

#include "base/BaseUserStore.h"
#include "bench_child.h"
#include "bench_filldata.h"
#include "bench_server.h"

#include "config/Class_DataConfig.h"
#include "config/database/Class_DB_ScriptReader.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/Class_DB_DumpReader.h"
#include "data/Class_Data.h"
#include "foundation/Zip_Functions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kSource = QStringLiteral("bench_backup_source");
const QString kOurs = QStringLiteral("bench_backup_ours");
const QString kTheirs = QStringLiteral("bench_backup_theirs");

/// The program's settings on the data folder and its music base connected to `base`; the
/// caller ends them (and FreeGlobals) before it returns, as the program's main does.
std::unique_ptr<TDataConfig> startProgram(const QString &dataFolder, const QString &base) {
  SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + dataFolder}));
  SetData(std::make_unique<TData>());
  Settings().Initialize(QStringLiteral("Talvenor 3"));
  Data().BaseSession->SetDBLogin(bench::serverLogin());
  Data().BaseSession->Connect(base);
  TBaseUserStore(*Data().BaseSession).UserLogin(QStringLiteral("Admin"), QString());
  auto config = std::make_unique<TDataConfig>();
  config->Recreate();
  return config;
}

Run add(const Run &a, const Run &b) {
  Run r;
  r.seconds = a.seconds + b.seconds;
  r.cpuSeconds = a.cpuSeconds + b.cpuSeconds;
  r.peakKiB = std::max(a.peakKiB, b.peakKiB);
  r.status = a.status ? a.status : b.status;
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return 2;
  }
  const QStringList args = app.arguments();
  // Child modes: --backup <data folder> <ext> (prints the archive), --restore <data folder> <archive>.
  if (args.size() == 4 && (args[1] == "--backup" || args[1] == "--restore")) {
    int code = 0;
    try {
      const std::unique_ptr<TDataConfig> config = startProgram(args[2], args[1] == "--backup" ? kSource : kOurs);
      if (args[1] == "--backup") {
        TDataConfigSettings s = config->DataConfigSettings();
        s.Backup_ArchiveExt = args[3];
        s.Backup_DeleteOld = false;
        s.Backup_OnePerDay = false;
        config->SetDataConfigSettings(s);
        const QString archive = config->Backup(nullptr, false, false);
        std::printf("%s\n", qPrintable(archive));
        code = archive.isEmpty() ? 1 : 0;
      } else {
        config->RestoreArchive(args[3], true, dcaYes);
      }
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", e.what());
      code = 1;
    }
    // The globals end before the function statics they use (the audio cache) do.
    FreeGlobals();
    return code;
  }

  const int rows = args.size() > 1 ? args[1].toInt() : 100000;
  std::fprintf(stderr, "filling %d File rows and 300 ini files...\n", rows);
  TBaseSession Session;
  bench::makeBases(Session, rows, kSource, {kOurs}, {kTheirs});

  QTemporaryDir dir;
  const QString data = dir.filePath("data/"), restored = dir.filePath("restored/");
  for (int i = 0; i < 300; ++i) {
    QDir().mkpath(data + "Ini/User" + QString::number(i % 10));
    QFile f(data + "Ini/User" + QString::number(i % 10) + "/Settings" + QString::number(i) + ".ini");
    f.open(QIODevice::WriteOnly);
    for (int k = 0; k < 60; ++k)
      f.write(QStringLiteral("Key%1=Значение %2\n").arg(k).arg(QRandomGenerator::global()->generate()).toUtf8());
  }
  const QString self = QCoreApplication::applicationFilePath();
  qputenv("MYSQL_PWD", bench::serverLogin().Password.toUtf8());

  // Theirs: mariadb-dump, then 7zz a of the dump and the ini folder.
  const QString theirDump = dir.filePath("theirs/DataBase/Talvenor_DB.sql");
  QDir().mkpath(dir.filePath("theirs/DataBase"));
  const Run dump =
      runChild(bench::clientArguments("mariadb-dump") + QStringList{"--single-transaction", kSource}, {}, theirDump);
  std::printf("rows %d\n%-16s %9s %9s %7s %9s %9s %9s %10s\n", rows, "", "ours s", "theirs s", "ratio", "ours cpu",
              "ours MiB", "their MiB", "size MB");
  QString ourZip;
  for (const QString ext : {".zip", ".7z"}) {
    const QString out = dir.filePath("archive-name.txt");
    const Run ours = runChild({self, "--backup", data, ext}, {}, out);
    QFile name(out);
    name.open(QIODevice::ReadOnly);
    const QString archive = QString::fromUtf8(name.readAll()).trimmed();
    if (ext == QLatin1String(".zip"))
      ourZip = archive;
    const QString theirArchive = dir.filePath("theirs/theirs") + ext;
    QFile::remove(theirArchive);
    const Run pack = runChild(
        {TZipUtil::GetZipExePath(true), "a", "-bd", theirArchive, dir.filePath("theirs/DataBase"), data + "Ini"}, {},
        "/dev/null");
    const Run theirs = add(dump, pack);
    std::printf("%-16s %9.2f %9.2f %7.2f %9.2f %9.1f %9.1f %5.1f/%-5.1f%s\n", qPrintable("backup " + ext), ours.seconds,
                theirs.seconds, ours.seconds / theirs.seconds, ours.cpuSeconds, ours.peakKiB / 1024.0,
                theirs.peakKiB / 1024.0, QFileInfo(archive).size() / 1e6, QFileInfo(theirArchive).size() / 1e6,
                ours.status || theirs.status ? "  (a side FAILED)" : "");
  }

  // Restore: ours into kOurs (a scratch base and the swap included) beside 7zz x + the mariadb client.
  const Run oursRestore = runChild({self, "--restore", restored, ourZip}, {}, "/dev/null");
  const QString theirOut = dir.filePath("theirs-x/");
  const Run unpack =
      runChild({TZipUtil::GetZipExePath(true), "x", "-bd", "-y", "-o" + theirOut, dir.filePath("theirs/theirs.zip")},
               {}, "/dev/null");
  const Run load =
      runChild(bench::clientArguments("mariadb") + QStringList{kTheirs}, theirOut + "DataBase/Talvenor_DB.sql", {});
  const Run theirRestore = add(unpack, load);
  std::printf("%-16s %9.2f %9.2f %7.2f %9.2f %9.1f %9.1f%s\n", "restore .zip", oursRestore.seconds,
              theirRestore.seconds, oursRestore.seconds / theirRestore.seconds, oursRestore.cpuSeconds,
              oursRestore.peakKiB / 1024.0, theirRestore.peakKiB / 1024.0,
              oursRestore.status || theirRestore.status ? "  (a side FAILED)" : "");

  // The safety steps alone, in this process.
  QElapsedTimer timer;
  timer.start();
  QStringList entries;
  bool links = false;
  qint64 size = 0;
  TZipUtil::ListEntries(ourZip, entries, links, &size);
  const double listing = timer.nsecsElapsed() / 1e9;
  const QString extracted = dir.filePath("check/");
  TZipUtil::UnpackFiles(extracted, ourZip, "DataBase/Talvenor_DB.sql", true);
  timer.restart();
  qint64 statements = 0;
  TDumpReader reader(101100);  // a 10.11 server's reading of executable comments
  TDBScriptReadOptions raw;
  raw.Raw = true;
  ReadScriptStatements(
      extracted + "DataBase/Talvenor_DB.sql",
      [&](const TDBScriptStatement &statement) {
        reader.Read(statement.Text, statement.Line);
        ++statements;
      },
      raw);
  reader.Finish();
  const double scan = timer.nsecsElapsed() / 1e9;
  std::printf("safety steps: listing check %.2f s; reading the dump as values %.2f s (%lld statements, %.1f MB)\n",
              listing, scan, static_cast<long long>(statements),
              QFileInfo(extracted + "DataBase/Talvenor_DB.sql").size() / 1e6);

  std::printf("CHECKSUM TABLE File (source, ours, theirs): %s\n",
              qPrintable(bench::fileChecksums(Session, {kSource, kOurs, kTheirs})));
  for (const QString &name : {kSource, kOurs, kTheirs})
    Session.DropSchema(name);
  return oursRestore.status;
}
