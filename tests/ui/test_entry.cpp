// The real program, started as a child on a private profile and offscreen (so unattended): the
// switches that take the run, the exit codes and their reasons, the window size on a small
// screen, and the end of a logged-in run by SIGTERM.
#include "tests/base/basesessionfixture.h"
#include "base/BaseSchema.h"
#include "tests/support/childrun.h"
#include "tests/support/testsupport.h"

#include "foundation/IniFiles32.h"
#include "foundation/KZCrypt.h"

#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <unistd.h>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

class Entry : public talvenor::test::PrivateHomeTest {
protected:
  QString defaultData() const { return root() + "data/Ostrevan/Talvenor 3/Data/"; }

  void SetUp() override {
    PrivateHomeTest::SetUp();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
      env.remove(name);
    env.insert("TALVENOR_DB_HOST", "127.0.0.1");
    env.insert("TALVENOR_DB_PORT", "1");  // no server unless a test gives the private one
  }

  using Result = Ended;
  /// Runs the program to its end (a minute at most).
  Result run(const QStringList &args) { return runChild(TALVENOR_PROGRAM, args, env); }

  /// The private server's login for the child; false (and the test skipped) without one.
  bool useServer(talvenor::test::TestDatabase &db) {
    auto found = talvenor::test::TestDatabase::fromEnvironment();
    if (!found)
      return false;
    db = *found;
    env.insert("TALVENOR_DB_HOST", db.host);
    env.insert("TALVENOR_DB_PORT", QString::number(db.port));
    env.insert("TALVENOR_DB_USER", db.user);
    env.insert("TALVENOR_DB_PASSWORD", db.password);
    return true;
  }

  /// A report of the program in its first language (Russian), as far as its first "%s".
  static QString report(const char *key) {
    const TIniFile32Common texts(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/talvenorRUS.lng"),
                                 TTextEncoding::UTF8, false);
    const QString text = texts.StringRead(QStringLiteral("Messages"), QLatin1String(key));
    EXPECT_FALSE(text.isEmpty()) << key;
    return text.section(QStringLiteral("%s"), 0, 0);
  }

  /// The debug log of the last run with "/Debug" (the first one found); empty without one.
  QString debugLog() const {
    const QStringList logs = QDir(defaultData() + "Debug").entryList({"debug-*.log"});
    EXPECT_EQ(logs.size(), 1);
    return logs.isEmpty() ? QString() : QString::fromUtf8(readFile(defaultData() + "Debug/" + logs[0]));
  }

  /// The debug logs of a data folder, as far as they are written.
  static QString debugLogOf(const QString &folder) {
    QByteArray all;
    for (const QString &f : QDir(folder + "Debug").entryList({"debug-*.log"}))
      all += readFile(folder + "Debug/" + f);
    return QString::fromUtf8(all);
  }

  /// The saved login of a data folder: base, automatic login, user and password.
  static void saveLogin(const QString &folder, const QString &base, bool automatic, const QString &password) {
    QDir().mkpath(folder);
    TIniFile32Common ini(folder + "DBSettings.ini", TTextEncoding::UTF8, false);
    ini.StringWrite("Base", "LastOpenBase", base);
    ini.BoolWrite("Base", "AutoLogin", automatic);
    ini.StringWrite("Base", "UserName", "Admin");
    ini.StringWrite("Base", "Password", ScrambleText(password));
    ini.SaveToFile();
  }
};

#define REQUIRE_SERVER(db)                                                        \
  talvenor::test::TestDatabase db;                                                \
  if (!useServer(db)) {                                                           \
    if (talvenor::test::runningInCi())                                            \
      FAIL() << "no test database";                                               \
    GTEST_SKIP() << "no test database: run the tests through tools/run-tests.sh"; \
  }

}  // namespace

TEST_F(Entry, SwitchesWithoutABaseEndWithTheirCode) {
  QDir().mkpath(root() + "empty");
  writeFile(root() + "a-file", "x");
  struct Case {
    QStringList args;
    int code;
    QString reason;  // a part of standard error
  };
  // Every report in the profile's language (the first start's: Russian), none in code.
  const QString loginPage = report("Unattended.LoginPage"), profiler = report("Unattended.Profiler");
  const QList<Case> cases{
      // No automatic login: the login page would wait for a user.
      {{}, 1, loginPage},
      {{"/Data="}, 1, loginPage},
      {{"/Delay=abc"}, 1, loginPage},
      {{"/Delay=-5"}, 1, loginPage},
      {{"/Data=" + root() + "empty"}, 1, loginPage},
      {{"/Data=" + root() + "missing"}, 2, root() + "missing/"},
      {{"/Data=" + root() + "missing"}, 2, profiler},
      {{"/Data=" + root() + "a-file"}, 2, root() + "a-file/"},
      {{"/Profile"}, 2, profiler},
      {{"/Profile", "/Backup"}, 2, profiler},
      {{"/Backup"}, 2, report("Backup.Error")},  // could not start: no server
      {{"/Synch"}, 1, ""},
      // Removes the entries and ends there, before any login page.
      {{"/RemoveAutoStart"}, 0, ""},
  };
  for (const Case &c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(c.reason)) << c.args.join(' ').toStdString() << "\n" << r.errors.toStdString();
    if (c.code == 0)
      EXPECT_FALSE(r.errors.contains(loginPage)) << r.errors.toStdString();
  }
  // The first run made the default data folder; an unusable one is never made.
  EXPECT_TRUE(QFileInfo(defaultData()).isDir());
  EXPECT_FALSE(QFile::exists(root() + "missing"));
  // Every reason also went to the error log of the default profile.
  EXPECT_TRUE(QString::fromUtf8(readFile(defaultData() + "talvenor-error.log")).contains(loginPage));
}

TEST_F(Entry, ReadOnlyDataFolderCannotStart) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into any folder";
  const QString folder = root() + "ro/";
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const Result r = run({"/Data=" + folder});
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_NE(r.code, 0) << r.errors.toStdString();
  EXPECT_NE(r.code, -1) << r.errors.toStdString();
}

TEST_F(Entry, WindowFitsASmallScreen) {
  writeFile(
      root() + "screen.json",
      R"({"screens":[{"name":"small","x":0,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + root() + "screen.json");
  const Result r = run({"/Debug"});
  EXPECT_EQ(r.code, 1) << r.errors.toStdString();
  const QString log = debugLog();
  EXPECT_TRUE(log.contains("main window created 1024x648")) << log.toStdString();
}

TEST_F(Entry, TheSharedPicturesAreMadeBeforeTheMainWindow) {
  const Result r = run({"/Debug"});
  EXPECT_EQ(r.code, 1) << r.errors.toStdString();
  const QString log = debugLog();
  const QRegularExpressionMatch pictures =
      QRegularExpression(QStringLiteral("shared pictures: (\\d+) waveform, (\\d+) tag")).match(log);
  ASSERT_TRUE(pictures.hasMatch()) << log.toStdString();
  EXPECT_GT(pictures.captured(1).toInt(), 0);
  EXPECT_GT(pictures.captured(2).toInt(), 0);
  EXPECT_LT(pictures.capturedStart(), log.indexOf(QStringLiteral("main window created")));
}

TEST_F(Entry, TheErrorWindowIsTitledByTheProgramsNameInEitherLanguage) {
  // An attended run (the minimal platform: no display, yet every window waits for its user) with
  // no server: the login page's list of bases cannot be read, and the error window says so.
  env.insert("QT_QPA_PLATFORM", "minimal");
  const QString data = root() + "p/";
  const QRegularExpression shown(QStringLiteral("indow shown: TFormSmartException \\S* \"([^\"]*)\""));
  for (const char *language : {"RUS", "ENG"}) {
    QDir(data + "Debug").removeRecursively();
    writeFile(data + "Language.ini", QByteArray("[Language]\nLanguage=") + language + "\n");
    const TIniFile32Common texts(
        QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/Common%1.lng").arg(QLatin1String(language)),
        TTextEncoding::UTF8, false);
    // The window names what it is; the platform adds the program's name (" — Talvenor 3") to it as
    // to every window's title, so the title itself holds no name that would then show twice.
    const QString expected = texts.StringRead("Messages", "Error");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(root() + "title.txt");
    p.start(TALVENOR_PROGRAM, {"/Data=" + data, "/Debug"});
    ASSERT_TRUE(p.waitForStarted());
    QRegularExpressionMatch match;
    for (int i = 0; i < 600 && !match.hasMatch() && p.state() == QProcess::Running; ++i) {
      QThread::msleep(50);
      match = shown.match(debugLogOf(data));
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
    }
    ASSERT_TRUE(match.hasMatch()) << language << "\n"
                                  << readFile(root() + "title.txt").toStdString() << debugLogOf(data).toStdString();
    EXPECT_EQ(match.captured(1), expected) << language;
  }
}

namespace {

class EntryOnServer : public Entry {
protected:
  talvenor::test::TestDatabase db;
  QString base;
  bool ready = false;

  void SetUp() override {
    Entry::SetUp();
    if (!useServer(db)) {
      if (talvenor::test::runningInCi())
        FAIL() << "no test database";
      GTEST_SKIP() << "no test database: run the tests through tools/run-tests.sh";
    }
    TBaseSession c;
    talvenor::test::applyLogin(c, db);
    c.Connect(QString());
    base = talvenor::test::uniqueBaseName("tentry");
    TBaseSchema(c).CreateSchema(nullptr, base);
    ready = true;
  }
  void TearDown() override {
    if (ready) {
      TDBConnection c;
      talvenor::test::applyLogin(c, db);
      c.Connect(QString());
      c.DropSchema(base);
    }
  }
  /// Another session on the base.
  void openOnBase(TDBConnection &Other) {
    talvenor::test::applyLogin(Other, db);
    Other.Connect(base);
  }
  /// Count files in every partition and in the archive: the list the login reads holds files
  /// whichever partition it shows.
  void addFilesEverywhere(TDBConnection &Holder, int Count) {
    Holder.ExecuteRaw(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) SELECT "
                                     "CONCAT('song ', seq, '.mp3'), '/m/', `Partition_Id` FROM seq_1_to_%1 JOIN "
                                     "(SELECT `Partition_Id` FROM `Partition` UNION ALL SELECT NULL) AS p")
                          .arg(Count)
                          .toUtf8());
  }
  /// Starts the program logged in on the base with "/Debug" (standard error into term.txt) while
  /// Holder holds the file table, and sends SIGTERM once its login's read waits for the table, as
  /// Watcher sees; false (no signal sent) when it never came to wait.
  bool terminatedWhileHeldByTheFileTable(QProcess &P, const QString &Data, TDBConnection &Holder,
                                         TDBConnection &Watcher) {
    Holder.ExecuteRaw("LOCK TABLES `File` WRITE");
    P.setProcessEnvironment(env);
    P.setStandardOutputFile(QProcess::nullDevice());
    P.setStandardErrorFile(root() + "term.txt");
    P.start(TALVENOR_PROGRAM, {"/Data=" + Data, "/Debug"});
    if (!P.waitForStarted())
      return false;
    const bool held = waitsForAHeldTable(Watcher, P);
    if (held)
      ::kill(static_cast<pid_t>(P.processId()), SIGTERM);
    return held;
  }
  /// Whether the program, while it runs, comes to wait for a table another session holds, as
  /// Watcher sees in the server's list of this base's sessions (asked for at most 30 s).
  bool waitsForAHeldTable(TDBConnection &Watcher, const QProcess &P) {
    for (int i = 0; i < 600 && P.state() == QProcess::Running; ++i) {
      QThread::msleep(50);
      Watcher.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = :B AND "
                                          "`STATE` LIKE 'Waiting for table%'"),
                           QString(), {"B", base});
      if (Watcher.Query().Value(0).toInt() > 0)
        return true;
    }
    return false;
  }
};

}  // namespace

TEST_F(EntryOnServer, UnattendedRunsReportWhyTheyFailed) {
  const QString data = root() + "p/";
  struct Case {
    QStringList args;
    bool automatic;
    QString password;
    QString reason;
  };
  const QList<Case> cases{
      {{"/Synch"}, false, "", ""},                            // automatic login off
      {{"/Synch"}, true, "wrong", ""},                        // the login is refused
      {{"/Synch"}, true, "", report("Synch.MissingFolder")},  // a marked partition's folder is gone
      {{}, true, "wrong", report("Unattended.LoginPage")},    // refused: the login page
  };
  {
    TDBConnection c;
    talvenor::test::applyLogin(c, db);
    c.Connect(base);
    auto lock = c.Lock();
    c.ExecuteQuery(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_Folder`, `Partition_Synch`) "
                                  "VALUES ('Gone', '/nonexistent/talvenor-test/', 1)"),
                   QString());
  }
  for (const Case &c : cases) {
    saveLogin(data, base, c.automatic, c.password);
    const Result r = run(QStringList{"/Data=" + data} + c.args);
    EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString() << "\n" << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(c.reason)) << c.args.join(' ').toStdString() << "\n" << r.errors.toStdString();
    EXPECT_FALSE(r.errors.trimmed().isEmpty());
  }
}

TEST_F(EntryOnServer, AnUpgradeQuestionNobodyAnswersEndsTheRunWithOne) {
  // The run ends from inside the login, with its windows open; the base is left as it was.
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  TDBConnection c;
  talvenor::test::applyLogin(c, db);
  c.Connect(base);
  {
    auto lock = c.Lock();
    c.ExecuteQuery(QStringLiteral("UPDATE `Setting` SET `DB_Version` = '3.0.0'"), QString());
  }
  for (const QStringList &args : {QStringList{}, QStringList{"/Synch"}}) {
    const Result r = run(QStringList{"/Data=" + data} + args);
    EXPECT_EQ(r.code, 1) << args.join(' ').toStdString() << "\n" << r.errors.toStdString();
    EXPECT_FALSE(r.errors.trimmed().isEmpty());
    c.Disconnect();
    c.Connect(base);
    EXPECT_EQ(c.DBVersion(), "3.0.0");
  }
}

TEST_F(EntryOnServer, TerminationEndsALoggedInRunAsANormalExit) {
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(root() + "term.txt");
  p.start(TALVENOR_PROGRAM, {"/Data=" + data, "/Debug"});
  ASSERT_TRUE(p.waitForStarted());
  const auto shown = [&] {
    for (const QString &f : QDir(data + "Debug").entryList({"debug-*.log"}))
      if (readFile(data + "Debug/" + f).contains("main window shown"))
        return true;
    return false;
  };
  bool up = false;
  for (int i = 0; i < 600 && !up && p.state() == QProcess::Running; ++i) {
    QThread::msleep(50);
    up = shown();
  }
  ASSERT_TRUE(up) << readFile(root() + "term.txt").toStdString();
  // Logged in: the content is shown once the splash went.
  QThread::msleep(300);
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << readFile(root() + "term.txt").toStdString();
  // The user's ini file (the main one until the user's first differs) holds the window's state.
  QStringList saved;
  QDirIterator it(data + "Ini", {"talvenor.ini"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (TIniFile32Common(file, TTextEncoding::UTF8, false).StringRead("MainForm", "PageControl.ActiveTab") ==
        "Sheet_Base")
      saved << file;
  }
  EXPECT_EQ(saved.size(), 1);
}

TEST_F(EntryOnServer, TerminationEndsARunHeldByAModalDialog) {
  // An attended run (the minimal platform: no display, yet every window waits for its user) held
  // by the upgrade question of an older base; SIGTERM ends it as a close would, dialog open.
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  {
    TDBConnection c;
    talvenor::test::applyLogin(c, db);
    c.Connect(base);
    auto lock = c.Lock();
    c.ExecuteQuery(QStringLiteral("UPDATE `Setting` SET `DB_Version` = '3.0.0'"), QString());
  }
  env.insert("QT_QPA_PLATFORM", "minimal");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(root() + "term.txt");
  p.start(TALVENOR_PROGRAM, {"/Data=" + data, "/Debug"});
  ASSERT_TRUE(p.waitForStarted());
  const auto debugText = [&] { return debugLogOf(data); };
  bool held = false;
  for (int i = 0; i < 600 && !held && p.state() == QProcess::Running; ++i) {
    QThread::msleep(50);
    held = debugText().contains("Modal window shown");
  }
  ASSERT_TRUE(held) << readFile(root() + "term.txt").toStdString() << debugText().toStdString();
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  // The bound only ends a test that would otherwise wait for ever; the run ends at once.
  const bool ended = p.waitForFinished(8000);
  if (!ended) {
    p.kill();
    p.waitForFinished();
  }
  ASSERT_TRUE(ended) << "still running with the dialog open\n" << readFile(root() + "term.txt").toStdString();
  // Ended by the run itself (the declined upgrade ends it with 1), not by the signal or the
  // time limit of the end.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_FALSE(readFile(root() + "term.txt").contains("took too long"));
  EXPECT_TRUE(debugText().contains("Termination asked")) << debugText().toStdString();
  // The question was answered as if cancelled, never confirmed: the base is left as it was.
  TDBConnection c;
  talvenor::test::applyLogin(c, db);
  c.Connect(base);
  EXPECT_EQ(c.DBVersion(), "3.0.0");
}

TEST_F(EntryOnServer, TerminationDuringTheLoginsFileListReadStopsTheReadAndEndsTheRun) {
  // Every partition and the archive hold files, so the list the login reads is long whichever
  // partition it shows. The table is held by another session until SIGTERM is sent: the read
  // starts, the signal comes, then the rows arrive, and the read stops at its next chunk.
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  TDBConnection holder, watcher;
  openOnBase(holder);
  openOnBase(watcher);
  holder.ExecuteRaw("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Long')");
  addFilesEverywhere(holder, 3000);
  QProcess p;
  const bool held = terminatedWhileHeldByTheFileTable(p, data, holder, watcher);
  holder.ExecuteRaw("UNLOCK TABLES");
  const bool ended = p.waitForFinished(30000);
  if (!ended) {
    p.kill();
    p.waitForFinished();
  }
  ASSERT_TRUE(held) << readFile(root() + "term.txt").toStdString() << debugLogOf(data).toStdString();
  ASSERT_TRUE(ended) << readFile(root() + "term.txt").toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << readFile(root() + "term.txt").toStdString();
  EXPECT_FALSE(readFile(root() + "term.txt").contains("took too long"));
  const QString log = debugLogOf(data);
  const qsizetype asked = log.indexOf("Termination asked");
  EXPECT_GE(asked, 0) << log.toStdString();
  EXPECT_TRUE(log.contains("File list: the read stopped")) << log.toStdString();
  // The window the end closed is not shown again by the rest of the login.
  EXPECT_EQ(log.indexOf("main window shown", asked), -1) << log.toStdString();
}

TEST_F(EntryOnServer, TheEndsTimeCountsFromTheSignalWhenTheMainThreadIsHeld) {
  // The login's read waits for a table another session holds, and the table stays held after
  // SIGTERM: the main thread never comes to read the signal. The end still comes, by its time
  // limit counted from the signal, while the table is held.
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  TDBConnection holder, watcher;
  openOnBase(holder);
  openOnBase(watcher);
  addFilesEverywhere(holder, 10);
  QProcess p;
  const bool held = terminatedWhileHeldByTheFileTable(p, data, holder, watcher);
  // The bound only ends a test that would otherwise wait for ever (the limit is 10 s).
  const bool ended = held && p.waitForFinished(30000);
  holder.ExecuteRaw("UNLOCK TABLES");
  if (!ended) {
    p.kill();
    p.waitForFinished();
  }
  ASSERT_TRUE(held) << readFile(root() + "term.txt").toStdString() << debugLogOf(data).toStdString();
  ASSERT_TRUE(ended) << "still running with its main thread held\n" << readFile(root() + "term.txt").toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(readFile(root() + "term.txt").contains("took too long")) << readFile(root() + "term.txt").toStdString();
}

TEST_F(EntryOnServer, TheMainWindowComesBeforeTheLoginsFileListInEitherLanguage) {
  // Another session holds the file table: the login's read of the shown partition's files waits
  // on it. The window is shown meanwhile, and the rows come once the table is free.
  const QString data = root() + "p/";
  saveLogin(data, base, true, "");
  TDBConnection holder, watcher;
  openOnBase(holder);
  openOnBase(watcher);
  addFilesEverywhere(holder, 50);
  for (const char *language : {"RUS", "ENG"}) {
    SCOPED_TRACE(language);
    QDir(data + "Debug").removeRecursively();
    writeFile(data + "Language.ini", QByteArray("[Language]\nLanguage=") + language + "\n");
    holder.ExecuteRaw("LOCK TABLES `File` WRITE");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(root() + "shown.txt");
    p.start(TALVENOR_PROGRAM, {"/Data=" + data, "/Debug"});
    ASSERT_TRUE(p.waitForStarted());
    const bool held = waitsForAHeldTable(watcher, p);
    // Read while the program still waits for the table: nothing more can happen in it meanwhile.
    const QString whileHeld = debugLogOf(data);
    holder.ExecuteRaw("UNLOCK TABLES");
    bool listed = false;
    for (int i = 0; i < 600 && !listed && p.state() == QProcess::Running; ++i) {
      QThread::msleep(50);
      listed = debugLogOf(data).contains("files listed");
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
    }
    ASSERT_TRUE(held) << readFile(root() + "shown.txt").toStdString() << debugLogOf(data).toStdString();
    EXPECT_TRUE(whileHeld.contains("main window shown")) << whileHeld.toStdString();
    EXPECT_FALSE(whileHeld.contains("files listed")) << whileHeld.toStdString();
    // The saved partition (none saved: the first) shows its files once they are read.
    const QRegularExpressionMatch rows =
        QRegularExpression(QStringLiteral("files listed at \\d+ ms \\((\\d+) rows\\)")).match(debugLogOf(data));
    ASSERT_TRUE(listed && rows.hasMatch()) << debugLogOf(data).toStdString();
    EXPECT_EQ(rows.captured(1).toInt(), 50);
    EXPECT_EQ(p.exitCode(), 0) << readFile(root() + "shown.txt").toStdString();
  }
}

TEST_F(EntryOnServer, BackupSwitchMakesTheArchiveOrEndsWithItsCode) {
  const QString data = root() + "b/";
  const QString folder = data + "Backup/";
  saveLogin(data, base, false, "");
  Result r = run({"/Data=" + data, "/Backup"});
  ASSERT_EQ(r.code, 0) << r.errors.toStdString();
  const QStringList made = QDir(folder).entryList({"Talvenor3-Backup-*.zip"}, QDir::Files);
  ASSERT_EQ(made.size(), 1);

  // Beside a backup in progress (this process holds its lock): the run fails, the archive stays.
  {
    QLockFile busy(folder + ".Talvenor3-Backup.lock");
    busy.setStaleLockTime(0);
    ASSERT_TRUE(busy.tryLock());
    r = run({"/Data=" + data, "/Backup"});
    EXPECT_EQ(r.code, 1) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(report("Backup.Failed"))) << r.errors.toStdString();
  }
  EXPECT_EQ(QDir(folder).entryList({"Talvenor3-Backup-*.zip"}, QDir::Files), made);

  // A base that cannot be opened: the run could not start, and says which base it looked for.
  saveLogin(data, base + "_missing", false, "");
  r = run({"/Data=" + data, "/Backup"});
  EXPECT_EQ(r.code, 2) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains(report("DBNotFound") + base + "_missing")) << r.errors.toStdString();
}

TEST_F(EntryOnServer, ABackupOfAPartOfTheBaseFailsAndKeepsTheDaysArchive) {
  const QString data = root() + "b/";
  const QString folder = data + "Backup/";
  saveLogin(data, base, false, "");
  Result r = run({"/Data=" + data, "/Backup"});
  ASSERT_EQ(r.code, 0) << r.errors.toStdString();
  const QStringList made = QDir(folder).entryList({"Talvenor3-Backup-*.zip"}, QDir::Files);
  ASSERT_EQ(made.size(), 1);
  QFile archive(folder + made[0]);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  const QByteArray whole = archive.readAll();
  archive.close();

  // An account that sees 2 of the base's tables: "one archive a day" must not replace the day's
  // whole archive by a part of it.
  const QString account = talvenor::test::uniqueBaseName("tpart");
  TDBConnection admin;
  talvenor::test::applyLogin(admin, db);
  admin.Connect(QString());
  const QByteArray user = "'" + account.toUtf8() + "'@'%'";
  admin.ExecuteRaw("CREATE USER " + user + " IDENTIFIED BY 'pw'");
  for (const char *table : {"Country", "Setting"})
    admin.ExecuteRaw("GRANT SELECT ON " + QuoteIdentifier(base).toUtf8() + ".`" + table + "` TO " + user);
  env.insert("TALVENOR_DB_USER", account);
  env.insert("TALVENOR_DB_PASSWORD", "pw");
  r = run({"/Data=" + data, "/Backup"});
  admin.ExecuteRaw("DROP USER " + user);
  EXPECT_EQ(r.code, 1) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("Album")) << r.errors.toStdString();  // names a table it lacks
  EXPECT_EQ(QDir(folder).entryList({"Talvenor3-Backup-*.zip"}, QDir::Files), made);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  EXPECT_EQ(archive.readAll(), whole);
}

TEST_F(EntryOnServer, ADoneBackupLeavesStandardErrorEmptyInEitherLanguage) {
  // Cron mails whatever a run prints: a backup that was made has nothing to report.
  const QString data = root() + "b/";
  saveLogin(data, base, false, "");
  for (const char *locale : {"RUS", "ENG"}) {
    writeFile(data + "Language.ini", QByteArray("[Language]\nLanguage=") + locale + "\n");
    const Result r = run({"/Data=" + data, "/Backup"});
    EXPECT_EQ(r.code, 0) << locale << "\n" << r.errors.toStdString();
    EXPECT_EQ(r.errors, QString()) << locale;
  }
  EXPECT_EQ(QDir(data + "Backup/").entryList({"Talvenor3-Backup-*.zip"}, QDir::Files).size(), 1);
}
