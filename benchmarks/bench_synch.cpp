// Synchronising a partition of 10,000 generated audio files in 200 folders (short MP3, Ogg and
// FLAC encoded once and copied): the first run, a run without change, and a run after 100 changes
// (40 new, 30 deleted, 20 retagged, 10 moved), beside `find` listing the folder and the `mariadb`
// client selecting the subtree's rows. A timed command: prints its figures.
// Needs a server: start one with tools/test-db.sh and source its env file (TALVENOR_TEST_DB_*).
#include "base/BaseFileInfo.h"
#include "base/BaseSchema.h"
#include "base/BaseRecords.h"
#include "base/BasePartitionTree.h"
#include "base/BaseSession.h"
#include "benchmarks/bench_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Not constant because main hands it to startTimedCommand(). The changes made in main reach file
// number 2818 (5 + 29 * 97), so all 100 of them find their files only with at least 2819 files.
int kFiles = 10000;  // an argument may ask for fewer
constexpr int kFolders = 200;
// A fixed name: an interrupted run leaves its schema behind, and main drops it before starting
// again.
const QString kBase = QStringLiteral("bench_synch");

// Waits without a time limit. False when the program cannot be started or ends with another code
// than 0; its output is collected by QProcess and not shown.
bool run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

// The folder is the number modulo 200, padded to three digits, with a closing slash: file 207 lies
// in music/f007/.
QString folderOf(const QString &root, int i) {
  return root + QStringLiteral("music/f%1/").arg(i % kFolders, 3, 10, QLatin1Char('0'));
}

// File i has the kind i % 3. The copying loops in main use the same rule, so that a file's content
// fits its extension.
const char *const kKinds[] = {"mp3", "ogg", "flac"};

// File 207 is music/f007/track 00207.mp3, as 207 % 3 is 0. The number in the name keeps names
// unique across folders, which the moves in main rely on.
QString fileOf(const QString &root, int i) {
  return folderOf(root, i) + QStringLiteral("track %1.").arg(i, 5, 10, QLatin1Char('0')) + QLatin1String(kKinds[i % 3]);
}

// Makes two sets, "s" of 2 seconds and "r" of 3 seconds, each in all three kinds. The files start
// as copies of "s"; "r" replaces some of them later with content of another length.
void makeSources(const QString &src) {
  QDir().mkpath(src);
  for (const auto &[name, seconds] : {std::pair{"s", "2"}, std::pair{"r", "3"}}) {
    const QString wav = src + QLatin1String(name) + QStringLiteral(".wav");
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                wav, QStringLiteral("synth"), QLatin1String(seconds), QStringLiteral("pinknoise")});
    const QString base = src + QLatin1String(name);
    run(QStringLiteral("lame"),
        {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"), wav, base + QStringLiteral(".mp3")});
    run(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("0"), wav,
                                   QStringLiteral("-o"), base + QStringLiteral(".ogg")});
    run(QStringLiteral("flac"),
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), base + QStringLiteral(".flac"), wav});
  }
}

/// Statements the server has run so far: the benchmark is alone on its server, so the sync's
/// own session sends all the others.
qint64 questions(TDBConnection &db) {
  // The result lives in the connection until the next query, so the lock is held from the query to
  // the reading of its value. Column 0 of the row is the variable's name, column 1 its count.
  auto lock = db.Lock();
  db.ExecuteQuery(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Questions'"), QString());
  return db.Query().Value(1).toLongLong();
}

// The number of files read is not a counter of its own: it is the sum of added and refreshed
// files.
void report(const char *what, const TSyncResult &r, double seconds, qint64 statements) {
  std::printf("%s: %.2f s (scan %lld ms, read %lld ms, match %lld ms, write %lld ms); files read %d; statements "
              "%lld; added %d, refreshed %d, moved %d, unchanged %d, archived %d, partitions made %d, deleted %d, "
              "failed %d%s\n",
              what, seconds, r.ScanMs, r.ReadMs, r.MatchMs, r.WriteMs, r.Added + r.Refreshed, statements, r.Added,
              r.Refreshed, r.Moved, r.Unchanged, r.Archived, r.PartitionsMade, r.PartitionsDeleted, r.Failed,
              r.Ok() ? "" : " (not ok)");
}

// Joins the server's checksums of both tables, one row per table, into one text. Two equal texts
// taken before and after a run mean that it left the rows as they were.
QString checksum(TDBConnection &db) {
  auto lock = db.Lock();
  db.ExecuteQuery(QStringLiteral("CHECKSUM TABLE `File`, `Partition`"), QString());
  QString sums;
  for (TDBQuery &q = db.Query(); !q.Eof(); q.Next())
    sums += q.AsString(1) + u' ';
  return sums;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!bench::startTimedCommand(argc, argv, kFiles))
    return 2;
  QTemporaryDir dir;
  const QString root = dir.path() + u'/';
  const QString src = root + QStringLiteral("src/");
  QElapsedTimer timer;
  timer.start();
  makeSources(src);
  // The first 200 numbers create the folders; for later ones mkpath() finds the folder there and
  // does nothing.
  for (int i = 0; i < kFiles; ++i) {
    QDir().mkpath(folderOf(root, i));
    QFile::copy(src + QStringLiteral("s.") + QLatin1String(kKinds[i % 3]), fileOf(root, i));
  }
  std::printf("generated %d files in %d folders in %.1f s\n", kFiles, kFolders, double(timer.elapsed()) / 1000);

  TBaseSession Session;
  Session.SetDBLogin(bench::serverLogin());
  Session.Connect(QString());
  // CreateSchema() below needs the name to be free.
  if (Session.SchemaExists(kBase))
    Session.DropSchema(kBase);
  TBaseSchema(Session).CreateSchema(nullptr, kBase);
  TBasePartition music;
  music.Name = QStringLiteral("Music");
  music.Folder = root + QStringLiteral("music/");
  music.Sync = true;
  TBaseRecords(Session).SaveBaseData(music);
  const TBaseFileInfoTypes infos{bfiInfo, bfiTag};

  // The lambda below holds this by reference, so it has to be taken anew just before each run. The
  // second status query counts itself, hence the 1: a count of 500 before and 513 after means 12
  // statements by the run.
  qint64 sent = questions(Session);
  // The statements of the sync's session: the status query that counts them left out.
  const auto statements = [&] { return questions(Session) - sent - 1; };
  timer.start();
  const TSyncResult first = TBasePartitionTree(Session).SyncPartition(infos, music, false);
  report("first synchronisation", first, double(timer.nsecsElapsed()) / 1e9, statements());

  // Taken before the counter is read again, so its own statement is not put down to the run.
  const QString before = checksum(Session);
  sent = questions(Session);
  timer.start();
  const TSyncResult same = TBasePartitionTree(Session).SyncPartition(infos, music, false);
  report("without change", same, double(timer.nsecsElapsed()) / 1e9, statements());
  // The second checksum comes after report() has counted the statements, for the same reason.
  std::printf("  tables %s\n", checksum(Session) == before ? "unchanged (CHECKSUM TABLE equal)" : "CHANGED");

  // 100 changes, spread over the folders.
  for (int i = 0; i < 40; ++i)
    QFile::copy(src + QStringLiteral("s.mp3"), folderOf(root, i * 5) + QStringLiteral("new %1.mp3").arg(i));
  // Numbers 5, 102 and so on to 2818. The three steps of 97, 131 and 211 pick no number twice, so
  // no file is both deleted and retagged or moved, and the expected counts stay 30, 20 and 10.
  for (int i = 0; i < 30; ++i)
    QFile::remove(fileOf(root, 5 + i * 97));
  // Lies ahead of the clock, so the new time differs from the old one even if both files were
  // written within the same second.
  const QDateTime later = QDateTime::currentDateTime().addSecs(5);
  for (int i = 0; i < 20; ++i) {
    const int n = 11 + i * 131;
    const QString path = fileOf(root, n);
    // QFile::copy() does not overwrite, so the old file has to go first.
    QFile::remove(path);
    QFile::copy(src + QStringLiteral("r.") + QLatin1String(kKinds[n % 3]), path);
    QFile f(path);
    // setFileTime() works only on an open file.
    if (f.open(QIODevice::ReadWrite))
      f.setFileTime(later, QFileDevice::FileModificationTime);
  }
  // Each file goes to the next folder under its old name: number 13 moves from f013 to f014 and is
  // still "track 00013.ogg". The content is not touched.
  for (int i = 0; i < 10; ++i) {
    const int n = 13 + i * 211;
    QFile::rename(fileOf(root, n), folderOf(root, n + 1) + QFileInfo(fileOf(root, n)).fileName());
  }
  sent = questions(Session);
  timer.start();
  const TSyncResult changed = TBasePartitionTree(Session).SyncPartition(infos, music, false);
  // Kept in a variable, as the closing comparison needs the same figure again, and taken before
  // the status query that counts the statements.
  const double changedSeconds = double(timer.nsecsElapsed()) / 1e9;
  report("after 100 changes", changed, changedSeconds, statements());

  // Beside it: the folder listed by find, the subtree's rows selected by the client.
  timer.start();
  run(QStringLiteral("find"), {root + QStringLiteral("music/"), QStringLiteral("-type"), QStringLiteral("f")});
  const double find = double(timer.nsecsElapsed()) / 1e9;
  QString ids;
  {
    // Held until the text is copied out, and released at the end of the block before the client is
    // timed.
    auto lock = Session.Lock();
    // One row with all partition ids joined by commas, ready to be put into the IN list below.
    Session.ExecuteQuery(QStringLiteral("SELECT GROUP_CONCAT(`Partition_Id`) FROM `Partition`"), QString());
    ids = Session.Query().AsString(0);
  }
  timer.start();
  // arg() knows no escape for a percent sign, so after the path is put in for %2 both signs
  // remain; in LIKE they match the same as a single one.
  const QByteArray clientError = bench::runClient(
      kBase, {QStringLiteral("-e"),
              QStringLiteral("SELECT `File_Id`, `Partition_Id`, `File_Path`, `File_Name`, `File_Size`, "
                             "`File_Time_Change` FROM `File` WHERE `Partition_Id` IN (%1) OR `File_Path` LIKE '%2%%'")
                  .arg(ids, root + QStringLiteral("music/"))});
  const double client = double(timer.nsecsElapsed()) / 1e9;
  std::printf("find %.2f s; mariadb client selecting the subtree's rows %.2f s%s; sum %.2f s\n", find, client,
              clientError.isEmpty() ? "" : " (client failed)", find + client);
  // The ratio sets the run against the least work it could be made of: 1.2 s beside 0.05 s for
  // find and 0.25 s for the client gives 4.0.
  std::printf("synchronisation after 100 changes %.2f s (aim < 2 s); / (find + client) = %.1f\n", changedSeconds,
              changedSeconds / (find + client));
  // The schema is dropped here; the generated files go when QTemporaryDir is destroyed on return.
  Session.Connect(QString());
  Session.DropSchema(kBase);
  return 0;
}
