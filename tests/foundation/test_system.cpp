#include "foundation/Process_Functions.h"
#include "foundation/System_Functions.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

/// Counts queued calls that the event loop has run.
struct EventProbe {
  int handled = 0;
  void post() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { ++handled; }, Qt::QueuedConnection);
  }
};

const QString sh = QStringLiteral("/bin/sh");

}  // namespace

TEST(SysUtil, ProcessMessagesEveryNthCallOnTheMainThreadOnly) {
  SysUtil.ProcessMessages(1);  // starts the count afresh
  EventProbe probe;
  probe.post();
  for (int i = 0; i < 99; ++i)
    SysUtil.ProcessMessages(100);
  EXPECT_EQ(probe.handled, 0);
  SysUtil.ProcessMessages(100);
  EXPECT_EQ(probe.handled, 1);
  for (int i = 0; i < 150; ++i) {
    probe.post();
    SysUtil.ProcessMessages(100);
  }
  EXPECT_EQ(probe.handled, 101);  // the 200th call handled the hundred pending ones

  probe.post();
  for (int i = 0; i < 300; ++i)
    SysUtil.ProcessMessages(0);
  std::thread worker([] {
    for (int i = 0; i < 300; ++i)
      SysUtil.ProcessMessages(1);
  });
  worker.join();
  EXPECT_EQ(probe.handled, 101);
  QCoreApplication::processEvents();
}

TEST(SysUtil, BusyCursorNests) {
  std::vector<bool> cursor;
  TSysUtilGuiHooks hooks;
  hooks.SetBusyCursor = [&](bool busy) { cursor.push_back(busy); };
  SysUtil.SetGuiHooks(hooks);
  SysUtil.SetWait();
  SysUtil.SetWait();
  SysUtil.ReleaseWait();
  EXPECT_EQ(SysUtil.WaitCount(), 1);
  EXPECT_EQ(cursor.back(), true);
  SysUtil.ReleaseWait();
  EXPECT_EQ(cursor.back(), false);
  SysUtil.ReleaseWait();
  EXPECT_EQ(SysUtil.WaitCount(), 0);
  SysUtil.SetGuiHooks({});
}

TEST(SysUtil, WaitingKeepsItsTimes) {
  // Waits are lower bounds, which a busy machine can only lengthen; "at once" and "ends when the
  // condition holds" are told by events due far later, not by how long the call took.
  bool later = false;
  QTimer::singleShot(60000, [&] { later = true; });
  QElapsedTimer clock;
  clock.start();
  SysUtil.Wait(0);
  EXPECT_FALSE(later) << "Wait(0) returns at once";
  clock.restart();
  SysUtil.Wait(50);
  EXPECT_GE(clock.elapsed(), 50);

  clock.restart();
  SysUtil.WaitFor([&] { return clock.elapsed() >= 300; }, 60000);
  EXPECT_GE(clock.elapsed(), 300);
  EXPECT_FALSE(later) << "the condition ended the wait, not its time-out";

  int asked = 0;
  clock.restart();
  SysUtil.WaitFor([&] { return ++asked, false; }, 250);
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_FALSE(later) << "the time-out ended the wait";
  EXPECT_GE(asked, 2);
  asked = 0;
  SysUtil.WaitFor([&] { return ++asked, false; }, 0);
  EXPECT_EQ(asked, 1);  // asked at least once
}

TEST(SysUtil, SystemQuestions) {
  // Days since 30 December 1899 of today's local date.
  const qint64 days = QDate(1899, 12, 30).daysTo(QDate::currentDate());
  EXPECT_NEAR(double(SysUtil.GetTimeMSec() / 86400000), double(days), 1.0);

  qputenv("TALVENOR_TEST_VARIABLE", "value");
  EXPECT_EQ(SysUtil.EnvironmentVariable(erCurrentUser, "TALVENOR_TEST_VARIABLE", "x"), "value");
  EXPECT_EQ(SysUtil.EnvironmentVariable(erCurrentUser, "TALVENOR_TEST_UNSET", "x"), "x");
  EXPECT_EQ(SysUtil.EnvironmentVariable(erOther, "TALVENOR_TEST_VARIABLE", "x"), "x");
  qunsetenv("TALVENOR_TEST_VARIABLE");
  EXPECT_TRUE(SysUtil.SystemPath().contains("/usr/bin"));

  EXPECT_TRUE(SysUtil.GetOSVersion().endsWith("bit"));
  EXPECT_FALSE(SysUtil.GetWindowsUserName().isEmpty());
  QTemporaryDir temp;
  QFile lib(temp.path() + "/libx.so.1.2.3");
  ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
  EXPECT_EQ(SysUtil.GetDLLVersion(lib.fileName()), "1.2.3.0");
  EXPECT_EQ(SysUtil.GetDLLVersion(temp.path() + "/plain"), "Unknown");

  const QString affinity = SysUtil.GetProcessAffinity();
  EXPECT_FALSE(affinity.isEmpty());
  EXPECT_GE(SysUtil.GetProcessors(false), SysUtil.GetProcessors(true));
  try {
    SysUtil.SetProcessors(SysUtil.GetProcessors(false) + 1);
    FAIL() << "no error for too many processors";
  } catch (const ESysUtilError &e) {
    EXPECT_EQ(e.message(), "Wrong processors count.");
  }
  SysUtil.SetProcessAffinity(affinity);
  EXPECT_EQ(SysUtil.GetProcessAffinity(), affinity);
}

TEST(Processes, CapturedOutputAndExitCode) {
  QString out, err;
  // Arguments reach the program exactly, whatever they hold.
  EXPECT_EQ(RunProcessCaptured("/usr/bin/printf", {"%s|", "a b", "c;d", "$(x)", "'\""}, out, err), 0);
  EXPECT_EQ(out, "a b|c;d|$(x)|'\"|");
  EXPECT_EQ(RunProcessCaptured(sh, {"-c", "exit 3"}, out, err), 3);

  struct Case {
    const char *script;
    const char *output;
  };
  for (const Case &c :
       std::vector<Case>{{"echo out", "out\n"}, {"echo err >&2", "err\n"}, {"echo out; echo err >&2", "err\n"}})
    EXPECT_EQ(RunProcessOutput(sh, {"-c", c.script}), c.output) << c.script;

  // Much on both pipes at once cannot block the program.
  EXPECT_EQ(RunProcessCaptured(sh, {"-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"}, out, err), 0);
  EXPECT_EQ(out.size(), 3000000);
  EXPECT_EQ(err.size(), 2000000);

  EXPECT_THROW(RunProcessCaptured("/nonexistent/program", {}, out, err), EOSError);
  QElapsedTimer clock;
  clock.start();
  TProcessRunOptions limited;
  limited.TimeLimitMs = 200;
  // The time limit, not the child's end: the child would sleep a minute, a busy machine takes
  // well under half of that to end it.
  EXPECT_THROW(RunProcessCaptured(sh, {"-c", "sleep 60"}, out, err, limited), EProcessTimeout);
  EXPECT_LT(clock.elapsed(), 30000);
}

TEST(Processes, StartingAndWaiting) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  EXPECT_TRUE(ExecuteFileWait(sh, {"-c", "sleep 0.2; echo done > out.txt"}, temp.path()));
  QFile out(temp.path() + "/out.txt");
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(out.readAll(), "done\n");
  EXPECT_FALSE(ExecuteFile("/nonexistent/program"));
  EXPECT_FALSE(ExecuteFileWait("/nonexistent/program"));
}

TEST(Processes, OpeningADocumentNeverRunsIt) {
  // A stand-in desktop opener on the search path records what it was handed.
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString root = temp.path() + "/";
  ASSERT_TRUE(
      talvenor::test::writeFile(root + "bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/../opened\"\n"));
  QFile::setPermissions(root + "bin/xdg-open", QFile::permissions(root + "bin/xdg-open") | QFile::ExeOwner);
  // A document with the execute bit, as every file on a FAT or SMB mount has it.
  ASSERT_TRUE(talvenor::test::writeFile(root + "doc.txt", "#!/bin/sh\necho \"ran $1\" > \"$(dirname \"$0\")/ran\"\n"));
  QFile::setPermissions(root + "doc.txt", QFile::permissions(root + "doc.txt") | QFile::ExeOwner);
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(root + "bin:") + savedPath);

  EXPECT_TRUE(ShellOpen(root + "doc.txt"));
  EXPECT_TRUE(talvenor::test::waitFor([&] { return talvenor::test::readFile(root + "opened").endsWith('\n'); }));
  EXPECT_EQ(talvenor::test::readFile(root + "opened"), (root + "doc.txt\n").toUtf8());
  EXPECT_TRUE(ShellOpenFile(root + "doc.txt"));
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(root + "ran"));

  // A call that hands parameters asks to run the program.
  EXPECT_TRUE(ShellOpenFile(root + "doc.txt", {"now"}));
  EXPECT_TRUE(talvenor::test::waitFor([&] { return talvenor::test::readFile(root + "ran").endsWith('\n'); }));
  EXPECT_EQ(talvenor::test::readFile(root + "ran"), "ran now\n");
  qputenv("PATH", savedPath);
}
