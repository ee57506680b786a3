// Adding 10,000 generated audio files (short MP3, Ogg and FLAC encoded once, copied with distinct
// tags into 200 folders, 500 artists) to a fresh base with sub-partitions, technical data and tags
// (waveform and trim apart), beside TagLib's FileRef reading the same files and the `mariadb`
// client inserting the same rows in one transaction; then the file list of 1,000 rows with 100 KB
// waveforms beside the client's SELECT *. A timed command: prints its figures.
// Needs a server: start one with tools/test-db.sh and source its env file (TALVENOR_TEST_DB_*).
#include "base/BaseSchema.h"
#include "base/BaseFileStore.h"
#include "base/BaseAdding.h"
#include "base/BaseSession.h"
#include "base/BaseFile.h"
#include "benchmarks/bench_server.h"
#include "foundation/File_Functions.h"
#include "foundation/Extension_Functions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Set before anything is generated; the file tree, the rate and the printed count all follow it.
int kFiles = 10000;  // an argument may ask for fewer
// With 10,000 files each folder holds 50 and each artist has 20.
constexpr int kFolders = 200;
constexpr int kArtists = 500;
const QString kBase = QStringLiteral("bench_adding");
const QString kClientBase = QStringLiteral("bench_adding_client");

// Waits without a time limit, as an encoder or a large input may take long. A program that cannot
// be started gives false as well.
bool run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Finds the line that starts with the field and takes its first number: "VmHWM:   5120 kB" gives
// 5120. The field must include its colon, and -1 means that the file or the field is not there.
qint64 statusKiB(const char *field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  return -1;
}

// The counters cover the whole server, so work done on other connections, such as the mariadb
// client's, is counted too. Other users of the server during a run would therefore distort the
// figures.
qint64 globalStatus(TDBConnection &db, const char *name) {
  // Held until the value has been taken, because the result sits in the connection's shared query
  // object. A status row is the name and then the value, hence column 1.
  auto lock = db.Lock();
  db.ExecuteQuery(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name)), QString());
  return db.Query().Value(1).toLongLong();
}

/// The tree of files: folder f/NNN, file i with its own title and one of 500 artists.
QStringList makeFiles(const QString &root) {
  // The sources lie beside the music folder and not in it, so the scan and the add do not meet
  // them.
  const QString src = root + QStringLiteral("src/");
  QDir().mkpath(src);
  // Two seconds of mono 16-bit noise at 22,050 Hz, the one input of the three encoders below; it
  // has to exist before they run. Failures are not checked here: main looks for the encoded files
  // afterwards.
  run(QStringLiteral("sox"),
      {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"), QStringLiteral("-c"), QStringLiteral("1"),
       QStringLiteral("-b"), QStringLiteral("16"), src + QStringLiteral("s.wav"), QStringLiteral("synth"),
       QStringLiteral("2"), QStringLiteral("pinknoise")});
  run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("32"),
                               src + QStringLiteral("s.wav"), src + QStringLiteral("s.mp3")});
  run(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("0"),
                                 src + QStringLiteral("s.wav"), QStringLiteral("-o"), src + QStringLiteral("s.ogg")});
  run(QStringLiteral("flac"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
                               src + QStringLiteral("s.flac"), src + QStringLiteral("s.wav")});
  const char *kinds[] = {"mp3", "ogg", "flac"};
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    // File 1234 goes to folder f034 (1234 % 200) as "track 01234.ogg" (1234 % 3 is 1), with the
    // title "Title 1234" and the artist "Artist 234".
    const QString folder = root + QStringLiteral("music/f%1/").arg(i % kFolders, 3, 10, QLatin1Char('0'));
    QDir().mkpath(folder);
    const QString kind = QLatin1String(kinds[i % 3]);
    const QString path = folder + QStringLiteral("track %1.").arg(i, 5, 10, QLatin1Char('0')) + kind;
    QFile::copy(src + QStringLiteral("s.") + kind, path);
    // A file that could not be copied gives a null reference and is left without tags.
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (!ref.isNull() && ref.tag()) {
      ref.tag()->setTitle(TagLib::String(QStringLiteral("Title %1").arg(i).toStdString(), TagLib::String::UTF8));
      ref.tag()->setArtist(
          TagLib::String(QStringLiteral("Artist %1").arg(i % kArtists).toStdString(), TagLib::String::UTF8));
      ref.save();
    }
    // The path is listed whether or not the copy worked, so the list has kFiles entries in any
    // case.
    files << path;
  }
  return files;
}

}  // namespace

// Generates the files, times the parts of an add, then the add itself, then the client's insert of
// the same rows, and last the reading of a file list. The order matters: the client's rows are
// exported from the base that the add filled, and the list test changes that base afterwards.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!bench::startTimedCommand(argc, argv, kFiles))
    return 2;
  // Removes the whole generated tree when main returns.
  QTemporaryDir dir;
  const QString root = dir.path() + u'/';
  QElapsedTimer timer;
  timer.start();
  const QStringList files = makeFiles(root);
  std::printf("generated %d files in %.1f s\n", int(files.size()), double(timer.elapsed()) / 1000);
  for (const char *kind : {"mp3", "ogg", "flac"})
    if (!QFile::exists(root + QStringLiteral("src/s.") + QLatin1String(kind)))
      std::printf("the %s source could not be made\n", kind);

  TBaseSession Session;
  Session.SetDBLogin(bench::serverLogin());
  Session.Connect(QString());
  // A run that was broken off leaves its bases behind; both must be gone before they are created
  // anew.
  for (const QString &name : {kBase, kClientBase})
    if (Session.SchemaExists(name))
      Session.DropSchema(name);
  TBaseSchema(Session).CreateSchema(nullptr, kBase);
  TBasePartition target;
  {
    // The lock spans the query and the reading of its result.
    auto lock = Session.Lock();
    Session.ExecuteQuery(QStringLiteral("SELECT MIN(`Partition_Id`) FROM `Partition`"), QString());
    target.DBID = Session.Query().Value(0).toInt();  // "Primary"
  }

  // The parts measured on their own.
  timer.start();
  // Only the time of the scan is used; the loops below take their paths from the generated list.
  TFileFind find;
  find.FindFiles(root + QStringLiteral("music/"), TExtension::GetMask(extMedia), true, false);
  const double scan = double(timer.nsecsElapsed()) / 1e9;
  // The same set goes to the single reads and to AddFolder, so both are asked for the same
  // information.
  const TBaseFileInfoTypes infos{bfiInfo, bfiTag, bfiRecurse, bfiSubPartitions};
  timer.start();
  for (const QString &path : files) {
    TBaseFile file;
    file.SetFullFileName(path);
    file.InfoFromFile(infos);
  }
  const double read = double(timer.nsecsElapsed()) / 1e9;
  timer.start();
  for (const QString &path : files) {
    // Audio properties are read too, so that TagLib does more than parse the tags.
    TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    if (!ref.isNull() && ref.tag())
      (void)ref.tag()->title();
  }
  const double taglib = double(timer.nsecsElapsed()) / 1e9;

  // The add.
  const qint64 questions = globalStatus(Session, "Questions");
  // The counters are read before the timer starts, which keeps their queries out of the measured
  // time.
  const qint64 commits = globalStatus(Session, "Com_commit");
  timer.start();
  const TAddResult added = TBaseAdding(Session).AddFolder(infos, root + QStringLiteral("music"), target, false);
  const double add = double(timer.nsecsElapsed()) / 1e9;
  const qint64 statements = globalStatus(Session, "Questions") - questions - 1;
  const qint64 commitCount = globalStatus(Session, "Com_commit") - commits;
  std::printf("added %d, ignored %d, failed %d\n", added.Added, added.Ignored, added.Failed);

  // The same rows through the client, in one transaction.
  TBaseSchema(Session).CreateSchema(nullptr, kClientBase);
  // The rows to export are in kBase, so the session has to be on it for the unqualified table
  // names here and in the list test.
  Session.Connect(kBase);
  const QString sqlFile = root + QStringLiteral("rows.sql");
  {
    // The inner block closes the file, and so flushes it, before the client reads it.
    QFile out(sqlFile);
    out.open(QIODevice::WriteOnly);
    // Only the `File` rows are copied, so the rows they refer to may be absent from the client's
    // base; the key checks are off for that reason.
    out.write("SET FOREIGN_KEY_CHECKS=0;\nSTART TRANSACTION;\n");
    size_t columns = 0;
    // The first callback stores the number of columns, which the row callback needs to know how
    // far its arrays reach.
    Session.StreamQuery(
        "SELECT * FROM `File`", [&](const std::vector<TDBConnection::TRawField> &fields) { columns = fields.size(); },
        [&](const char *const *values, const unsigned long *lengths) {
          QByteArray line = "INSERT INTO `File` VALUES (";
          for (size_t c = 0; c < columns; ++c) {
            if (c)
              line += ',';
            // A null pointer is SQL NULL; an empty text has a pointer and the length 0, and is
            // written as two quotes.
            if (!values[c]) {
              line += "NULL";
              continue;
            }
            QByteArray v(values[c], int(lengths[c]));
            // Backslashes are doubled first. In the other order the backslash put before a quote
            // would itself be doubled, and the quote would end the literal.
            v.replace('\\', "\\\\").replace('\'', "\\'");
            line += '\'' + v + '\'';
          }
          out.write(line + ");\n");
        });
    out.write("COMMIT;\n");
  }
  timer.start();
  // The time includes the start of the client and its connection, not the export above.
  const QByteArray clientError = bench::runClient(kClientBase, {}, sqlFile);
  const double client = double(timer.nsecsElapsed()) / 1e9;

  std::printf("\nadd of %d files: %.2f s, %.0f files/s (aim >= 200)\n", kFiles, add, kFiles / add);
  // The add reads the files on threads of its own while its worker talks to the server: the
  // read on its own (one thread) is shown beside it, not subtracted from it.
  std::printf("  scan %.2f s; read on its own (technical data and tags, one thread) %.2f s\n", scan, read);
  // At least 1 as the divisor, so a run that added nothing still prints a number.
  std::printf("  statements %lld (%.1f per file), commits %lld\n", statements,
              double(statements) / std::max(1, added.Added), commitCount);
  // If TagLib takes 12 s and the client 8 s, an add of 30 s gives 30 / 20 = 1.50.
  std::printf("TagLib FileRef %.2f s; mariadb client inserts %.2f s%s; sum %.2f s; add / sum = %.2f (aim <= 2)\n",
              taglib, client, clientError.isEmpty() ? "" : " (client failed)", taglib + client,
              add / (taglib + client));

  // The file list of 1,000 rows with 100 KB waveforms.
  Session.ExecuteRaw("UPDATE `File` SET `Wave_Form` = REPEAT('7', 100000), `Partition_Id` = " +
                     QByteArray::number(target.DBID.AsInteger()) + " ORDER BY `File_Id` LIMIT 1000");
  TBasePartitionRefList partitions;
  partitions.Add(&target);
  TBaseFileList list;
  // Read again before each side, so that each difference covers one reading of the rows. The small
  // status replies are part of it.
  qint64 sent = globalStatus(Session, "Bytes_sent");
  timer.start();
  TBaseFileStore(Session).LoadFileList(list, partitions);
  const double load = double(timer.nsecsElapsed()) / 1e6;
  const qint64 loadBytes = globalStatus(Session, "Bytes_sent") - sent;
  sent = globalStatus(Session, "Bytes_sent");
  timer.start();
  bench::runClient(kBase,
                   {QStringLiteral("-e"),
                    QStringLiteral("SELECT * FROM `File` WHERE `Partition_Id` = %1").arg(target.DBID.AsInteger())});
  const double select = double(timer.nsecsElapsed()) / 1e6;
  const qint64 selectBytes = globalStatus(Session, "Bytes_sent") - sent;
  std::printf("LoadFileList of %d rows: %.0f ms, %lld bytes; client SELECT *: %.0f ms, %lld bytes\n", int(list.Count()),
              load, loadBytes, select, selectBytes);
  // The high-water mark of this process over the whole run, generation included; the encoders and
  // the client are processes of their own and do not count.
  std::printf("peak memory %lld KiB\n", statusKiB("VmHWM:"));

  // Leaves the base before it is dropped.
  Session.Connect(QString());
  Session.DropSchema(kBase);
  Session.DropSchema(kClientBase);
  return 0;
}
