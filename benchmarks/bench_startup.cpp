// Start-up of the real program against a big music base: 100,000 files and the thirteen
// reference tables of 10,000 rows each, automatic login, offscreen with "/Debug". Times launch ->
// main window shown (several runs), the `mariadb` client sending the statements the program sent
// (captured through the server's general log), peak memory and close-to-exit after SIGTERM.
//   bench_startup [program]   (default: ui/talvenor beside the benchmarks folder)
// Needs the server of tools/test-db.sh (its env file sourced). Prints one line per figure.
#include "base/BaseSchema.h"
#include "bench_server.h"

#include "base/BaseSession.h"
#include "foundation/IniFiles32.h"
#include "foundation/KZCrypt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kFiles = 100000;
constexpr int kRows = 10000;
// Each entry serves twice in the SQL that fill() builds, as the table's name and as the prefix of
// its columns: "Sex" gives the table `Sex` and the column Sex_Name. An entry therefore has to
// match both.
const char *const kTables[] = {"Sex",  "Country",  "Artist",     "Album",    "Type",  "Temp", "Rate",
                               "Mood", "Composer", "TextAuthor", "Producer", "Style", "Info"};

// Works on whatever schema the session is connected to, so main creates the base and connects to
// it first. The rows come from MariaDB's seq_1_to_N sequence tables, so the server makes them
// itself and one statement fills a whole table.
void fill(TBaseSession &Session) {
  for (const char *t : kTables) {
    const QString table = QString::fromLatin1(t);
    QString columns = table + "_Name", values = QStringLiteral("CONCAT('%1 ', seq)").arg(table);
    // These three also get a number in their _Value column. For "Mood" the columns become
    // "Mood_Name, Mood_Value" and the values "CONCAT('Mood ', seq), seq".
    if (table == "Temp" || table == "Rate" || table == "Mood") {
      columns += ", " + table + "_Value";
      values += ", seq";
    }
    // The three-argument arg() fills %1 to %3 in one go and the second arg() takes the marker
    // left, %4. "Sex" ends as: INSERT INTO `Sex` (Sex_Name) SELECT CONCAT('Sex ', seq) FROM
    // seq_1_to_10000.
    Session.ExecuteRaw(QStringLiteral("INSERT INTO `%1` (%2) SELECT %3 FROM seq_1_to_%4")
                           .arg(table, columns, values)
                           .arg(kRows)
                           .toUtf8());
  }
  // The files inserted next all carry Partition_Id 1000, so this row goes in before them.
  Session.ExecuteRaw("INSERT INTO `Partition` (Partition_Id, Partition_Name) VALUES (1000, 'Bench')");
  // arg() replaces every occurrence of the lowest marker, so one kRows serves all three ids. 1 +
  // seq MOD 10000 stays within 1 to 10000: seq 9999 gives 10000 and seq 10000 gives 1, so each id
  // is used by ten of the 100,000 files. Paths cycle through 100 folders and durations run from
  // 180000 to 239999.
  Session.ExecuteRaw(
      QStringLiteral("INSERT INTO `File` (File_Name, File_Path, File_Title, File_Song, Partition_Id, Artist_Id, "
                     "Album_Id, Style_Id, File_Duration, File_Size) "
                     "SELECT CONCAT('song ', seq, '.mp3'), CONCAT('/music/', seq MOD 100, '/'), "
                     "CONCAT('Title ', seq), CONCAT('Song ', seq), 1000, 1 + seq MOD %1, 1 + seq MOD %1, "
                     "1 + seq MOD %1, 180000 + seq MOD 60000, 4000000 + seq FROM seq_1_to_%2")
          .arg(kRows)
          .arg(kFiles)
          .toUtf8());
}

// A figure stays -1 until it is measured. shownMs below zero is how callers tell that the window
// never appeared.
struct Run {
  qint64 shownMs = -1;   // launch -> "main window shown" seen
  qint64 loggedMs = -1;  // the program's own figure in that line
  qint64 closeMs = -1;   // SIGTERM -> exit
  qint64 peakKb = -1;    // VmHWM
  int exitCode = -1;
};

// Has to be called while the process still runs, since its /proc entry goes away with it. A file
// that cannot be opened or has no VmHWM line gives -1.
qint64 peakKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QRegularExpression re(QStringLiteral("VmHWM:\\s+(\\d+)"));
  const auto m = re.match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Starts the program, polls its debug log until the window line appears, calls onShown, reads the
// memory peak and then ends the program with SIGTERM. `data` must end with a slash, as names are
// appended to it directly.
Run launch(const QString &program, const QString &data, const QProcessEnvironment &env,
           const std::function<void()> &onShown = {}) {
  // A log left by the previous run already holds the window line and would be matched at once,
  // giving a far too short time.
  QDir(data + "Debug").removeRecursively();
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(data + "../stderr.txt");
  QElapsedTimer clock;
  // Started before the process is, so the cost of creating the process counts as launch time.
  clock.start();
  p.start(program, {"/Data=" + data, "/Debug"});
  Run r;
  // The pattern asks for " ms" after the digits, so a line caught half written does not match with
  // a cut-off number; the next poll finds it whole.
  const QRegularExpression shown(QStringLiteral("main window shown at (\\d+) ms"));
  while (clock.elapsed() < 120000 && p.state() != QProcess::NotRunning) {
    for (const QString &f : QDir(data + "Debug").entryList({"debug-*.log"})) {
      QFile log(data + "Debug/" + f);
      if (!log.open(QIODevice::ReadOnly))
        continue;
      const auto m = shown.match(QString::fromUtf8(log.readAll()));
      if (m.hasMatch()) {
        // Measured from outside, so it includes up to one poll interval of 2 ms and the time to
        // read the log.
        r.shownMs = clock.elapsed();
        r.loggedMs = m.captured(1).toLongLong();
      }
    }
    if (r.shownMs >= 0)
      break;
    QThread::msleep(2);
  }
  // No window within the limit: the process is killed and reaped, and onShown is not called.
  // Whatever the caller meant to undo there it has to undo itself.
  if (r.shownMs < 0) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // Called before the SIGTERM, so what the program does while closing stays out of what the caller
  // is recording.
  if (onShown)
    onShown();
  // Covers the peak up to the shown window; it has to be read before the signal below ends the
  // process.
  r.peakKb = peakKb(p.processId());
  QElapsedTimer close;
  close.start();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  p.waitForFinished(60000);
  r.closeMs = close.elapsed();
  // Death by a signal is not a normal exit and gives -1. A run counts in main only if the program
  // handles SIGTERM and leaves with code 0.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values,
// 30 for {10, 20, 30, 40}; with no values it returns -1.
qint64 median(std::vector<qint64> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return 2;
  }
  // The default is found from the benchmark's own executable, so the current directory does not
  // matter.
  const QString program =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath() + "/../ui/talvenor";
  const TDBLogin login = bench::serverLogin();
  // The process id keeps two benchmarks running on one server from sharing a schema.
  const QString base = QStringLiteral("bench_startup_%1").arg(QCoreApplication::applicationPid());

  TBaseSession Session;
  Session.SetDBLogin(login);
  // The base does not exist yet, so the session connects without a schema, creates it and only
  // then connects to it for fill().
  Session.Connect(QString());
  TBaseSchema(Session).CreateSchema(nullptr, base);
  Session.Connect(base);
  QElapsedTimer fillClock;
  fillClock.start();
  fill(Session);
  std::printf("fill: %d files, %d reference tables of %d rows in %lld ms\n", kFiles, int(std::size(kTables)), kRows,
              fillClock.elapsed());

  QTemporaryDir tmp;
  const QString root = tmp.path() + "/";
  const QString data = root + "profile/";
  QDir().mkpath(data);
  {
    // The settings have to be on disk before the first launch: they name the base to open and let
    // the program log in with nobody there to answer a dialog.
    TIniFile32Common ini(data + "DBSettings.ini", TTextEncoding::UTF8, false);
    ini.StringWrite("Base", "LastOpenBase", base);
    ini.BoolWrite("Base", "AutoLogin", true);
    ini.StringWrite("Base", "UserName", "Admin");
    ini.StringWrite("Base", "Password", ScrambleText(QString()));
    ini.SaveToFile();
  }
  // The home and XDG folders point into the temporary folder, so the user's own settings are
  // neither read nor changed. Without the two display variables the program cannot reach a real
  // desktop.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", root + "home");
  env.insert("XDG_CONFIG_HOME", root + "config");
  env.insert("XDG_DATA_HOME", root + "data");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("TALVENOR_DB_HOST", login.Host);
  env.insert("TALVENOR_DB_PORT", QString::number(login.Port));
  env.insert("TALVENOR_DB_USER", login.User);
  env.insert("TALVENOR_DB_PASSWORD", login.Password);

  // First run: the statements the program sends up to its window, from the general log (its
  // first login also upgrades and writes nothing else a later run repeats).
  launch(program, data, env);
  // Logging is controlled from a connection of its own, so the query below can leave out these
  // statements by their thread id.
  TDBConnection admin;
  admin.SetDBLogin(login);
  admin.Connect(QString());
  // Empties the log while logging is still off, so that only the next launch is in it.
  admin.ExecuteRaw("TRUNCATE TABLE mysql.general_log");
  // With the output set to TABLE the log can be read back by a SELECT.
  admin.ExecuteRaw("SET GLOBAL log_output = 'TABLE'");
  admin.ExecuteRaw("SET GLOBAL general_log = 1");
  const Run captured = launch(program, data, env, [&] { admin.ExecuteRaw("SET GLOBAL general_log = 0"); });
  // Repeated because the callback does not run when the window never shows; logging would then go
  // on through the timed runs.
  admin.ExecuteRaw("SET GLOBAL general_log = 0");
  // Only rows of type Query can be replayed as text; connects and quits are other types. Session
  // has a thread of its own too, but it sends nothing while the log is on.
  admin.ExecuteQuery(QStringLiteral("SELECT argument FROM mysql.general_log WHERE command_type = 'Query' AND "
                                    "thread_id <> CONNECTION_ID() ORDER BY event_time"),
                     QString());
  QStringList statements;
  for (TDBQuery &q = admin.Query(); !q.Eof(); q.Next()) {
    const QString s = q.Value(0).toString().trimmed();
    // Replayed by the client, such a statement would change the settings of the server the later
    // runs are measured on.
    if (!s.startsWith("SET GLOBAL", Qt::CaseInsensitive))
      statements << s;
  }
  const QString script = root + "statements.sql";
  {
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    // Choosing the schema at connect time leaves no Query row, so the script names the base
    // itself.
    f.write(("USE `" + base + "`;\n").toUtf8());
    for (const QString &s : statements)
      f.write((s + ";\n").toUtf8());
  }
  std::printf("captured: %lld statements (run shown after %lld ms)\n", qint64(statements.size()), captured.shownMs);

  std::vector<qint64> shown, logged, close, peak, client;
  // A failed run adds to none of the five lists, so all medians come from the same runs. The
  // client follows each launch directly and so meets the server in the same state.
  for (int i = 0; i < 5; ++i) {
    const Run r = launch(program, data, env);
    if (r.shownMs < 0 || r.exitCode != 0) {
      std::fprintf(stderr, "run %d failed (exit %d)\n", i, r.exitCode);
      continue;
    }
    shown.push_back(r.shownMs);
    logged.push_back(r.loggedMs);
    close.push_back(r.closeMs);
    peak.push_back(r.peakKb);
    QElapsedTimer c;
    c.start();
    const QByteArray error = bench::runClient(base, {}, script);
    client.push_back(c.elapsed());
    if (!error.isEmpty())
      std::fprintf(stderr, "client: %s\n", error.constData());
  }
  const qint64 program_ms = median(shown), client_ms = median(client);
  std::printf("program launch -> main window shown: median %lld ms (own clock %lld ms), %zu runs\n", program_ms,
              median(logged), shown.size());
  std::printf("mariadb client, same statements: median %lld ms\n", client_ms);
  // Takes off what the bare statements cost and the fixed timer: medians of 1400 ms and 300 ms
  // would leave 1400 - 300 - 500 = 600 ms.
  std::printf("program - client - 500 ms load timer: %lld ms (aim < 1000)\n", program_ms - client_ms - 500);
  std::printf("peak memory (VmHWM): median %lld KiB\n", median(peak));
  std::printf("SIGTERM -> exit: median %lld ms\n", median(close));
  // The steps of the last run, as its debug log has them.
  for (const QString &f : QDir(data + "Debug").entryList({"debug-*.log"})) {
    QFile log(data + "Debug/" + f);
    if (log.open(QIODevice::ReadOnly))
      for (const QByteArray &line : log.readAll().split('\n'))
        if (line.contains("Startup:"))
          std::printf("  %s\n", line.constData());
  }
  // Leaves the schema before dropping it.
  Session.Connect(QString());
  Session.DropSchema(base);
  return 0;
}
