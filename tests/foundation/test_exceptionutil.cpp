/*
 * Exercises the process-wide ExceptionUtil: how it words a report, appends it to the log file,
 * opens an error window through an installed callback, and reports signals and uncaught errors.
 * The fixture points the log at a temporary folder and sets fixed program data, so the tests can
 * read the file back and compare it with spelled-out text. Reports are counted by the line of
 * equal signs that closes each one. Windows reach the callback through the main thread's event
 * loop, so tests that throw there serve events before they look at the recorded calls. Settings of
 * ExceptionUtil outlive a test, which is why SetUp, TearDown and some tests put them back.
 */
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Thread_Functions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

// Outside any anonymous namespace, so that its frames carry an exported name on a call stack; never
// optimised, so that each recursion keeps its frame in an optimised build too.
#if defined(__clang__)
#define NEVER_OPTIMISED __attribute__((noinline, optnone))
#else
#define NEVER_OPTIMISED __attribute__((noinline, optimize("O0")))
#endif
namespace stacktest {
// Counts ADepth down to zero and throws from the innermost call, so a depth of 3 leaves four
// frames on the stack. ADepth must not be negative, as the recursion ends only at zero.
NEVER_OPTIMISED void ThrowFromDeepInside(int ADepth) {
  if (ADepth == 0)
    throw EFileError(QStringLiteral("deep failure"));
  // The outer frames of one throw all wait at this call and so share one return address, while the
  // innermost frame stands at the throw. The stack test relies on that difference.
  ThrowFromDeepInside(ADepth - 1);
}
}  // namespace stacktest

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Tail spells these values out again in their printed form, for example the creation time as
// 04.03.2026 05:06:07, so the two have to be changed together.
TAppInfo FixedAppInfo() {
  TAppInfo info;
  info.ExeName = QStringLiteral("/opt/talvenor/talvenor");
  info.ModuleName = QStringLiteral("talvenor");
  info.ExeVersion = QStringLiteral("3.1.0.42");
  info.ExeCreateTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
  info.OSVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
  return info;
}

// Calls of the installed error window, as the GUI layer would get them.
struct WindowCalls {
  // Goes up with each window shown. A test that closes a window itself takes one off, so that
  // TearDown knows how many are still open.
  int Count = 0;
  // Once a call comes from another thread this stays false. It is also true when no call came at
  // all, so it proves something only together with a count.
  bool AllOnMain = true;
  QString LastMessage;
  QString LastText;
  bool LastShowDetails = false;
  bool Opens = true;  // the window stays open (counts as showing) once shown
};

// Googletest makes a new fixture object for each test, so the folder, the log in it and the record
// of windows start empty each time.
class ExceptionUtilTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so nothing is logged without a
    // valid folder.
    ASSERT_TRUE(Folder.isValid());
    ExceptionUtil.SetAppInfo(FixedAppInfo());
    // The new temporary folder has no Data folder in it, and no test makes one. Finding a log
    // there therefore also shows that the reporter creates the folder.
    ExceptionUtil.SetLogFolder(Folder.path() + QStringLiteral("/Data/"));
    ExceptionUtil.Disable();
    ExceptionUtil.SetForceLog(false);
  }
  void TearDown() override {
    // The callback holds a pointer to this fixture, so it must be taken out before the fixture is
    // destroyed.
    ExceptionUtil.SetWindowProc({});
    // Each recorded window still open needs its own WindowClosed, or the next test would start
    // with a window showing. Counting down also ends the loop if IsShowing should stay true.
    while (ExceptionUtil.IsShowing() && Windows.Opens && Windows.Count > 0) {
      ExceptionUtil.WindowClosed();
      --Windows.Count;
    }
  }
  // Plays the part of the GUI: the callback records what it was given and reports the window as
  // open. It stays open until somebody calls WindowClosed, as no real window exists that could do
  // so.
  void InstallWindow() {
    ExceptionUtil.SetWindowProc([this](QObject *, const QString &AMessage, const QString &AText, bool ADetails) {
      ++Windows.Count;
      Windows.AllOnMain = Windows.AllOnMain && TThreadUtil::IsMainThread();
      Windows.LastMessage = AMessage;
      Windows.LastText = AText;
      Windows.LastShowDetails = ADetails;
      if (Windows.Opens)
        ExceptionUtil.WindowOpened();
    });
  }
  // Keeps serving for the whole time instead of stopping at the first idle pass, so events posted
  // while others are handled get their turn too. Tests that expect no window need that full wait
  // as well.
  static void ServeEvents(int AMs = 50) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Reads without text mode, so the CR LF line ends stay visible to the comparisons. A log that
  // was never written gives an empty text and thus zero reports.
  QString LogText() const {
    QFile file(ExceptionUtil.GetLogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // QString::count also counts overlapping matches: a line of exactly 80 signs counts once, one of
  // 81 would count twice.
  int Reports() const { return static_cast<int>(LogText().count(QString(80, QLatin1Char('=')))); }

  QTemporaryDir Folder;
  WindowCalls Windows;
};

// The closing lines every report has.
QString Tail(bool ADebug) {
  // The command line is asked of TExceptionUtil because it depends on how the test program was
  // started. The result has no closing line break, since a window text goes on after it and a log
  // entry adds its own.
  return QStringLiteral("DEBUG: ") + (ADebug ? QStringLiteral("YES") : QStringLiteral("NO")) + CRLF +
         QStringLiteral("EXE: talvenor v.3.1.0.42 (04.03.2026 05:06:07)") + CRLF + QStringLiteral("CMD: ") +
         TExceptionUtil::CommandLine() + CRLF + QStringLiteral("OS: Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
}

// Pins down which parts appear and what stands between them. An empty part leaves out its heading
// and its blank line as well, a class name is printed only along with a message, and the message
// loses its surrounding white space.
TEST_F(ExceptionUtilTest, ReportTextHasItsPartsInOrder) {
  struct Case {
    const char *Name;
    // The initialisers below give stack, class, details and message in this order, while the
    // report prints class, message, details and stack.
    TExceptionInfo Info;
    bool Debug;
    QString Expected;
  };
  // clang-format off
  const Case cases[] = {
      {"all parts", {"a => b => +0x1\r\nc => d => +0x2", "EFileError", "DebugTimer: Load", "  cannot open \r\n"}, true,
       "[EFileError]\r\ncannot open\r\n\r\nDETAILS:\r\nDebugTimer: Load\r\n\r\nSTACK:\r\na => b => +0x1\r\n"
       "c => d => +0x2\r\n\r\n" + Tail(true)},
      {"message only", {"", "", "", "ошибка"}, false, "ошибка\r\n\r\n" + Tail(false)},
      {"class without message", {"", "EFileError", "", ""}, false, Tail(false)},
      {"details without message", {"", "", "DebugThread: TThreadUtil.Queue", ""}, false,
       "DETAILS:\r\nDebugThread: TThreadUtil.Queue\r\n\r\n" + Tail(false)},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Enabling with false still gives "DEBUG: NO": the argument alone decides what the line says.
    ExceptionUtil.Enable(c.Debug);
    EXPECT_EQ(ExceptionUtil.ReportText(c.Info).toStdString(), c.Expected.toStdString());
  }

  // Without a version and a creation time the " v." and the brackets go too, leaving just the name
  // on the EXE line.
  TAppInfo bare = FixedAppInfo();
  bare.ExeVersion.clear();
  bare.ExeCreateTime = QDateTime();
  ExceptionUtil.SetAppInfo(bare);
  EXPECT_TRUE(ExceptionUtil.ReportText({}).contains(QStringLiteral("\r\nEXE: talvenor\r\nCMD: ")));
}

// Details gathers lines until the next report takes them all. The empty line given in between
// leaves no trace, and the second report has no DETAILS part because the first one used them up.
TEST_F(ExceptionUtilTest, LogIsAppendedInTheDataFolderWithDetailsTakenOnce) {
  EXPECT_EQ(ExceptionUtil.GetLogFileName(), Folder.path() + QStringLiteral("/Data/talvenor-error.log"));
  ExceptionUtil.Details(QStringLiteral("DebugThread: TThreadUtil.PerformThread"));
  ExceptionUtil.Details(QString());
  ExceptionUtil.Details(QStringLiteral("second line"));
  ExceptionUtil.Log(EFileError(QStringLiteral("Файл занят")));
  ExceptionUtil.Log(std::runtime_error("plain"));

  // The time of writing isn't known to the test, so only the form of the time stamp is checked, as
  // in 04.03.2026 05:06:07.
  const QString entry = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
  const QString rule = QString(80, QLatin1Char('=')) + CRLF;
  // Anchored at both ends, so the log may hold these two entries and nothing before them. The
  // fixed texts are escaped because brackets and dots have a meaning in a pattern.
  const QString expected =
      QStringLiteral("^") + entry +
      QRegularExpression::escape(QStringLiteral("[EFileError]\r\nФайл занят\r\n\r\nDETAILS:\r\n"
                                                "DebugThread: TThreadUtil.PerformThread\r\nsecond line\r\n\r\n") +
                                 Tail(false) + CRLF + rule) +
      entry +
      QRegularExpression::escape(QStringLiteral("[std::runtime_error]\r\nplain\r\n\r\n") + Tail(false) + CRLF + rule) +
      QStringLiteral("$");
  EXPECT_TRUE(QRegularExpression(expected).match(LogText()).hasMatch()) << LogText().toStdString();
}

// No callback is installed here, so both ways of reporting must end in the log and leave nothing
// marked as showing.
TEST_F(ExceptionUtilTest, WithoutAWindowReportsAreOnlyLogged) {
  ExceptionUtil.Throw(EFileError(QStringLiteral("no gui")));
  ExceptionUtil.Show(nullptr, std::make_exception_ptr(EFileError(QStringLiteral("no gui"))), true);
  EXPECT_FALSE(ExceptionUtil.IsShowing());
  EXPECT_EQ(Reports(), 2);
}

TEST_F(ExceptionUtilTest, ThrowShowsOneWindowAndLogsWhileItIsOpen) {
  InstallWindow();
  ExceptionUtil.SetShowDetails(true);
  ExceptionUtil.Throw(ERangeError(QStringLiteral("first")));
  EXPECT_TRUE(ExceptionUtil.IsShowing());  // on its way: a second Throw is only logged already
  ExceptionUtil.Throw(ERangeError(QStringLiteral("second")));
  // On the main thread Throw returns before the window is there; the callback runs only once
  // events are served.
  ServeEvents();
  EXPECT_EQ(Windows.Count, 1);
  EXPECT_EQ(Windows.LastMessage, QStringLiteral("first"));
  EXPECT_TRUE(Windows.LastShowDetails);
  // The window text starts straight with the class, without the time stamp of the log entry, and
  // ends with the path of the log file instead of the closing rule.
  EXPECT_TRUE(Windows.LastText.startsWith(QStringLiteral("[ERangeError]\r\nfirst\r\n\r\nDEBUG: NO")));
  EXPECT_TRUE(
      Windows.LastText.endsWith(Tail(false) + QStringLiteral("\r\n\r\nLOG FILE: ") + ExceptionUtil.GetLogFileName()));
  EXPECT_EQ(Reports(), 2);

  ExceptionUtil.WindowClosed();
  // Keeps the count in step with the closed window. The third error raises it to 1 again, which is
  // the one window TearDown then closes.
  --Windows.Count;
  ExceptionUtil.Throw(ERangeError(QStringLiteral("third")));
  ServeEvents();
  EXPECT_EQ(Windows.LastMessage, QStringLiteral("third"));
  // SetUp doesn't reset this setting, so the test does it for those that follow.
  ExceptionUtil.SetShowDetails(false);
}

TEST_F(ExceptionUtilTest, ForceLogNeverShowsAWindow) {
  InstallWindow();
  ExceptionUtil.SetForceLog(true);
  ExceptionUtil.Throw(ERangeError(QStringLiteral("forced")));
  ExceptionUtil.Show(nullptr, std::make_exception_ptr(ERangeError(QStringLiteral("forced"))), true);
  // Gives a window that had been queued by mistake the time to appear before the count is checked.
  ServeEvents();
  EXPECT_EQ(Windows.Count, 0);
  EXPECT_EQ(Reports(), 2);
}

// Unlike Throw, which lets one window through, errors of the event loop each open their own until
// MaxWindows are up. With three times as many errors, a third get a window and every one is
// logged.
TEST_F(ExceptionUtilTest, ErrorsOfTheEventLoopOpenWindowsUpToALimit) {
  InstallWindow();
  for (int i = 0; i < 3 * TExceptionUtil::MaxWindows; ++i) {
    try {
      throw EConvertError(QStringLiteral("loop %1").arg(i));
    } catch (...) {
      // Takes no argument and so has to be called inside the handler, while the error is still the
      // current exception.
      ExceptionUtil.HandleApplicationException();
    }
  }
  ServeEvents();
  EXPECT_EQ(Windows.Count, TExceptionUtil::MaxWindows);
  EXPECT_EQ(Reports(), 3 * TExceptionUtil::MaxWindows);
}

TEST_F(ExceptionUtilTest, AWorkerWaitsForItsWindowOnTheMainThread) {
  InstallWindow();
  // The value -1 tells a worker that never got past Throw from one that did but found no window,
  // which would give 0.
  std::atomic<int> shownBeforeReturn{-1};
  // Nothing here serves events, so the window can only open if the main thread keeps serving it
  // while it waits in RunWait.
  ThreadUtil.RunWait([&] {
    ExceptionUtil.Throw(EFileError(QStringLiteral("from a worker")));
    // Count is a plain int written on the main thread. Reading it here relies on Throw coming back
    // only after the callback has finished.
    shownBeforeReturn = Windows.Count;
  });
  EXPECT_EQ(shownBeforeReturn, 1);
  EXPECT_TRUE(Windows.AllOnMain);
}

TEST_F(ExceptionUtilTest, DebugReportsCarryTheThrowersCallStack) {
  ExceptionUtil.Enable(true);
  // The thread name set next is kept only when the level includes edlThread.
  ExceptionUtil.SetDebugLevel(edlThread);
  ExceptionUtil.ThreadName(QStringLiteral("Loader"));
  try {
    stacktest::ThrowFromDeepInside(3);
  } catch (const Exception &e) {
    // The frames of stacktest are already unwound when this handler runs, so the stack in the
    // report must have been taken at the moment of the throw.
    ExceptionUtil.Log(e);
  }
  ExceptionUtil.ThreadName(QString());
  const QString log = LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("STACK:\r\nThread: Loader\r\n"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: YES")));
  EXPECT_FALSE(log.contains(QStringLiteral("__cxa_throw")));
  // The throw site and the three identical recursive calls, the latter reported once.
  const QRegularExpression frame(QStringLiteral(" => stacktest::ThrowFromDeepInside\\(int\\) => \\+0x[0-9a-f]+\r\n"));
  // Four frames give two lines: one for the throw, and one for the three calls waiting at the same
  // address.
  EXPECT_EQ(log.count(frame), 2) << log.toStdString();

  // An error handed from the thread that threw it to another keeps its stack.
  std::exception_ptr error;
  // The thread has ended by the time its error is logged, so its stack can't be read any more.
  // Depth 0 adds a single frame, which brings the count from 2 to 3.
  std::thread([&] {
    try {
      stacktest::ThrowFromDeepInside(0);
    } catch (...) {
      error = std::current_exception();
    }
  }).join();
  ExceptionUtil.Log(error);
  EXPECT_EQ(LogText().count(frame), 3);

  ExceptionUtil.Disable();
  try {
    stacktest::ThrowFromDeepInside(1);
  } catch (const Exception &e) {
    ExceptionUtil.Log(e);
  }
  // The log ends with a rule and a line break, so the last section is just that line break and the
  // last report is the one before it.
  const QString last = LogText().section(QString(80, QLatin1Char('=')), -2, -2);
  EXPECT_FALSE(last.contains(QStringLiteral("STACK:"))) << last.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("DEBUG: NO")));
}

// Thread and timer names share one place, read by CurrentThreadName, and each kind is stored only
// if the level includes it. Clearing the name between the steps keeps the first from passing for
// the second.
TEST_F(ExceptionUtilTest, ThreadAndTimerNamesFollowTheDebugLevel) {
  struct Case {
    TExceptionDebugLevelSet Level;
    bool ThreadNamed;
    bool TimerNamed;
  };
  for (const Case &c : {Case{{}, false, false}, Case{edlThread, true, false}, Case{edlTimer, false, true},
                        Case{edlThread | edlTimer, true, true}}) {
    ExceptionUtil.SetDebugLevel(c.Level);
    ExceptionUtil.ThreadName(QStringLiteral("Worker"));
    EXPECT_EQ(TExceptionUtil::CurrentThreadName() == QStringLiteral("Worker"), c.ThreadNamed);
    ExceptionUtil.ThreadName(QString());
    ExceptionUtil.TimerName(QStringLiteral("Tick"));
    EXPECT_EQ(TExceptionUtil::CurrentThreadName() == QStringLiteral("Tick"), c.TimerNamed);
    ExceptionUtil.TimerName(QString());
    EXPECT_TRUE(TExceptionUtil::CurrentThreadName().isEmpty());
  }
}

TEST(ExceptionUtilSwitches, DebugSwitchesTurnTheReporterAndNamingOn) {
  struct Case {
    QStringList Arguments;
    bool Active;
    TExceptionDebugLevelSet Level;
  };
  // A switch may start with "/", "-", "\" or nothing, in any letter case, but its name must match
  // as a whole. Of several level switches the last one counts, as the two rows with both show, and
  // a value after "=" does no harm.
  const Case cases[] = {
      {{"talvenor"}, false, {}},
      {{"talvenor", "/Data=/srv/x", "Backup"}, false, {}},
      {{"talvenor", "debug"}, true, {}},
      {{"talvenor", "-DEBUG"}, true, {}},
      {{"talvenor", "\\DebugTimers"}, true, edlTimer},
      {{"talvenor", "/DebugTimers", "/DebugThreads"}, true, edlThread},
      {{"talvenor", "DebugThreads", "-debugtimers=1"}, true, edlTimer},
      {{"talvenor", "/Debugger", "--Debug"}, false, {}},
      {{"Debug"}, false, {}},  // the program itself is no switch
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
    const TExceptionUtil::TDebugSwitches switches = TExceptionUtil::ReadDebugSwitches(c.Arguments);
    EXPECT_EQ(switches.Active, c.Active);
    EXPECT_EQ(switches.Level, c.Level);
  }
}

TEST_F(ExceptionUtilTest, FatalSignalAppendsAReportToTheLog) {
  ExceptionUtil.Log(EFileError(QStringLiteral("before the crash")));
  // The statement runs in a child process, so the handlers never touch the test program itself.
  // The child must still die of the signal after reporting it. The parent then reads the log that
  // the child has added to.
  EXPECT_EXIT(
      {
        ExceptionUtil.InstallCrashHandlers();
        ExceptionUtil.ThreadName(QString());
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const QString log = LogText();
  // Drops the first report together with its rule and keeps all that follows, so the pattern and
  // the ending are checked against the crash report alone.
  const QString crash = log.section(QString(80, QLatin1Char('=')) + CRLF, 1);
  // The STACK part is expected although debugging is off: a crash report carries it in any case.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"
                                                "\\[SIGSEGV\\]\r\nSegmentation fault\r\n\r\nSTACK:\r\n"))
                  .match(crash)
                  .hasMatch())
      << log.toStdString();
  EXPECT_TRUE(crash.endsWith(Tail(false) + CRLF + QString(80, QLatin1Char('=')) + CRLF)) << crash.toStdString();
  EXPECT_EQ(Reports(), 2);
}

// An exception that leaves a thread function makes the runtime call std::terminate, which ends in
// SIGABRT. Two reports are therefore expected: one naming the error, which the signal alone could
// not tell, and one for the signal.
TEST_F(ExceptionUtilTest, AnUncaughtErrorIsLoggedBeforeTheProcessEnds) {
  EXPECT_EXIT(
      {
        ExceptionUtil.InstallCrashHandlers();
        std::thread([] { throw ERangeError(QStringLiteral("nobody catches this")); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const QString log = LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("[ERangeError]\r\nnobody catches this\r\n"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("[SIGABRT]\r\nAborted\r\n")));
}

}  // namespace
