/*
 * Exercises the thread helpers and the timer class, with each test body on the main thread. Work
 * aimed at that thread arrives only while it serves Qt events, so the tests pump events through
 * WaitUntil or ServeEventsFor before they judge what such callbacks did. Worker code hands its
 * results back through atomics or, for tick times, through a log guarded by a mutex. Reported
 * errors are checked by reading the log file back as text, including its exact line ends.
 */
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/ThreadTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Serves the main thread's events until APredicate holds or ATimeoutMs pass.
bool WaitUntil(const std::function<bool()> &APredicate, int ATimeoutMs = 5000) {
  // The predicate is tested before the clock, so a condition that already holds returns true
  // without serving any event, and one that turns true during the last pass still wins over the
  // timeout.
  QElapsedTimer clock;
  clock.start();
  while (!APredicate()) {
    if (clock.elapsed() > ATimeoutMs)
      return false;
    // Without a wait flag this call returns once nothing is pending, so the sleep below keeps the
    // loop from spinning while workers run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A predicate that never holds turns the timeout into a plain span of event serving, which gives
// an unwanted callback time to show itself.
void ServeEventsFor(int AMs) {
  WaitUntil([] { return false; }, AMs);
}

// Each test writes its error log into a folder of its own.
class ThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without a valid
    // folder.
    ASSERT_TRUE(Folder.isValid());
    ExceptionUtil.SetLogFolder(Folder.path());
    ExceptionUtil.Disable();
  }
  // The file is read afresh on each call. One that cannot be opened counts as empty text, so a
  // wait on LogCount sees 0 until something has been written.
  QString LogText() const {
    QFile file(ExceptionUtil.GetLogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  int LogCount(const QString &AText) const { return static_cast<int>(LogText().count(AText)); }

  QTemporaryDir Folder;
};

// ---- TThreadUtil --------------------------------------------------------------------------------------

TEST_F(ThreadsTest, RunReturnsAtOnceAndFinishesOnTheMainThread) {
  // The work waits until Run has returned: a Run that waited for it would only return when the
  // work gave up waiting, after a deadline no busy machine reaches.
  std::atomic<bool> returned{false};
  std::atomic<bool> workSawReturn{false};
  std::atomic<bool> workOnMain{true};
  std::atomic<bool> workDone{false};
  // Plain bools suffice for these two, because the completion is expected on the main thread,
  // where the waiting predicate runs as well.
  bool finishedOnMain = false;
  bool finished = false;
  const auto started = std::chrono::steady_clock::now();
  ThreadUtil.Run(
      [&] {
        workOnMain = TThreadUtil::IsMainThread();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!returned && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(1ms);
        workSawReturn = returned.load();
        workDone = true;
      },
      false, 200,
      [&] {
        finishedOnMain = TThreadUtil::IsMainThread();
        // Copies workDone instead of setting true: if the completion ran before the work had
        // ended, finished would stay false and the wait below would time out.
        finished = workDone.load();
      });
  returned = true;
  // The limit is longer than the worker's own 60 s deadline, so a worker that gave up still gets
  // here and is reported by the check on workSawReturn.
  ASSERT_TRUE(WaitUntil([&] { return finished; }, 120000));
  EXPECT_TRUE(workSawReturn) << "Run returned before its work was done";
  // The delay is a lower bound, which a busy machine can only lengthen.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_FALSE(workOnMain);
  EXPECT_TRUE(finishedOnMain);
}

TEST_F(ThreadsTest, RunMainRunsTheWorkOnTheMainThread) {
  bool onMain = false;
  bool finished = false;
  ThreadUtil.RunMain([&] { onMain = TThreadUtil::IsMainThread(); }, 50, [&] { finished = true; });
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_TRUE(onMain);
}

TEST_F(ThreadsTest, RunWaitServesEventsWhileWaiting) {
  bool eventServed = false;
  // A zero timer fires only from an event loop. Nothing else in this test serves events, so
  // eventServed can turn true only inside RunWait.
  QTimer::singleShot(0, [&] { eventServed = true; });
  std::atomic<bool> sawEvent{false};
  ThreadUtil.RunWait([&] {
    std::this_thread::sleep_for(200ms);
    sawEvent = true;
  });
  EXPECT_TRUE(sawEvent);
  EXPECT_TRUE(eventServed);
}

// The inner call waits on a worker thread instead of the main one. Both increments must be done
// when the outer call returns, so 2 is read without a further wait.
TEST_F(ThreadsTest, RunWaitFromAWorkerThread) {
  std::atomic<int> steps{0};
  ThreadUtil.RunWait([&] {
    ThreadUtil.RunWait([&] { ++steps; });
    ++steps;
  });
  EXPECT_EQ(steps, 2);
}

TEST_F(ThreadsTest, FailedWorkIsReportedBeforeRunWaitReturnsAndSkipsCompletion) {
  ThreadUtil.RunWait([] { throw EConvertError(QStringLiteral("bad number")); });
  const QString log = LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("[EConvertError]\r\nbad number\r\n"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("DETAILS:\r\nDebugThread: TThreadUtil.PerformThread\r\n")));

  bool finished = false;
  ThreadUtil.Run([] { throw ERangeError(QStringLiteral("out of range")); }, false, 0, [&] { finished = true; });
  ASSERT_TRUE(WaitUntil([&] { return LogCount(QStringLiteral("out of range")) == 1; }));
  // The log entry marks the moment the work has failed. Serving events for another 100 ms gives a
  // wrongly posted completion the chance to run.
  ServeEventsFor(100);
  EXPECT_FALSE(finished);
}

// A failure in the main thread part is logged under Synchronize and does not cancel the
// completion, unlike a failure on the worker in the test above.
TEST_F(ThreadsTest, FailedMainThreadWorkIsReportedThereAndCompletionStillRuns) {
  bool finished = false;
  ThreadUtil.RunMain([] { throw ERangeError(QStringLiteral("synchronised failure")); }, 0, [&] { finished = true; });
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_TRUE(LogText().contains(QStringLiteral("DETAILS:\r\nDebugThread: TThreadUtil.Synchronize\r\n")));
}

TEST_F(ThreadsTest, SynchronizeAndQueueFromAWorker) {
  std::atomic<bool> syncOnMain{false};
  std::atomic<bool> syncBeforeReturn{false};
  std::atomic<bool> queued{false};
  std::atomic<bool> queuedOnMain{false};
  ThreadUtil.RunWait([&] {
    ThreadUtil.Synchronize([&] { syncOnMain = TThreadUtil::IsMainThread(); });
    // Copied straight after the call, so it is true only if the main thread had run the work
    // before Synchronize returned.
    syncBeforeReturn = syncOnMain.load();
    ThreadUtil.Queue([&] {
      queuedOnMain = TThreadUtil::IsMainThread();
      queued = true;
    });
    ThreadUtil.Queue([] { throw EFileError(QStringLiteral("queued failure")); });
  });
  EXPECT_TRUE(syncBeforeReturn);
  // Queue does not wait for its work, so both queued calls may still be pending when RunWait
  // returns; the wait serves events until each has left its trace.
  ASSERT_TRUE(WaitUntil([&] { return queued.load() && LogCount(QStringLiteral("queued failure")) == 1; }));
  EXPECT_TRUE(queuedOnMain);
  EXPECT_TRUE(LogText().contains(QStringLiteral("DebugThread: TThreadUtil.Queue")));
}

TEST_F(ThreadsTest, SynchronizeOnTheMainThreadRunsAtOnceAndPassesErrorsOn) {
  bool ran = false;
  ThreadUtil.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  // On the main thread the error reaches the caller directly, whereas the failed Queue call above
  // ended in the log.
  EXPECT_THROW(ThreadUtil.Synchronize([] { throw EFileError(QStringLiteral("to the caller")); }), EFileError);
}

// ---- TThreadTimer ------------------------------------------------------------------------------------

// Tick times of a timer's handler, from any thread.
struct TickLog {
  std::mutex Lock;
  std::vector<std::chrono::steady_clock::time_point> Times;
  // Handlers between Enter and Leave at this moment. A MaxRunning above 1 would prove that two
  // ticks overlapped.
  std::atomic<int> Running{0};
  std::atomic<int> MaxRunning{0};

  void Enter() {
    const int now = ++Running;
    int seen = MaxRunning;
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once now
    // is stored or another thread has stored a value at least as large.
    while (now > seen && !MaxRunning.compare_exchange_weak(seen, now)) {
    }
    const std::lock_guard lock(Lock);
    Times.push_back(std::chrono::steady_clock::now());
  }
  void Leave() { --Running; }
  int Count() {
    const std::lock_guard lock(Lock);
    return static_cast<int>(Times.size());
  }
  // Measures from the start of one tick to the start of the next. AIndex must be at least 1 and
  // below Count; otherwise at() throws.
  long GapMs(int AIndex) {
    const std::lock_guard lock(Lock);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Times.at(AIndex) - Times.at(AIndex - 1)).count());
  }
};

TEST_F(ThreadsTest, NextIntervalStartsAfterTheTickAndTicksNeverOverlap) {
  // A 300 ms handler on a 100 ms timer ticks about every 400 ms, on either thread.
  for (const bool onMain : {false, true}) {
    SCOPED_TRACE(onMain ? "main thread" : "worker thread");
    // Declared before the timer, so it is destroyed after it: the handler may write here until the
    // timer is gone.
    TickLog ticks;
    TThreadTimer timer(QStringLiteral("SlowTimer"), onMain, 100, [&](TThreadTimer *) {
      ticks.Enter();
      std::this_thread::sleep_for(300ms);
      ticks.Leave();
    });
    timer.Start();
    ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 3; }));
    timer.Stop();
    // The gap is 300 ms of handler plus 100 ms of interval, 400 ms in all, with 5 ms of slack.
    // Counting the interval from the start of a tick would give only about 300 ms and fail.
    EXPECT_GE(ticks.GapMs(1), 395);
    EXPECT_GE(ticks.GapMs(2), 395);
    // The ticks go on: a busy machine may stretch a gap, not to ten seconds.
    EXPECT_LT(ticks.GapMs(2), 10000);
    EXPECT_EQ(ticks.MaxRunning, 1);
  }
}

TEST_F(ThreadsTest, StopSuppressesATickAlreadyOnItsWayToTheMainThread) {
  std::atomic<int> handled{0};
  TThreadTimer timer(QStringLiteral("Pending"), true, 20, [&](TThreadTimer *) { ++handled; });
  timer.Start();
  // The main thread is busy while the interval ends: the tick waits in its queue.
  std::this_thread::sleep_for(150ms);
  // No events have been served since Start, so a tick posted after 20 ms is still queued here. The
  // 200 ms of events that follow would deliver it if Stop did not make it void.
  timer.Stop();
  ServeEventsFor(200);
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(ThreadsTest, ZeroIntervalFiresOnlyWithAllowZero) {
  std::atomic<int> ticks{0};
  TThreadTimer timer(QStringLiteral("Zero"), false, 0, [&](TThreadTimer *) { ++ticks; });
  timer.Start();
  std::this_thread::sleep_for(100ms);
  // Enabled tells that the timer was started, not that it will tick: with a zero interval it is
  // true while the count stays at 0.
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(ticks, 0);
  timer.Stop();
  timer.SetAllowZero(true);
  timer.Start();
  ASSERT_TRUE(WaitUntil([&] { return ticks > 100; }));
  timer.Stop();
}

namespace {

// One try of a Restart (or a new interval) 200 ms into a 300 ms interval: the next tick comes a
// full interval after it. A try decides only when the change came well before the tick it puts
// off would have come (a busy machine may oversleep the 200 ms); otherwise it is void.
enum class TTry { Void, Decided };

TTry restartTry(const std::function<void(TThreadTimer &)> &AChange, std::chrono::milliseconds AInterval) {
  TickLog ticks;
  TThreadTimer timer(QStringLiteral("Restarted"), false, 300, [&](TThreadTimer *) { ticks.Enter(); });
  const auto started = std::chrono::steady_clock::now();
  timer.Start();
  std::this_thread::sleep_for(200ms);
  // Taken before the change is made, so time spent inside AChange can only lengthen the measured
  // gap and cannot cause a false failure.
  const auto changed = std::chrono::steady_clock::now();
  AChange(timer);
  // Unchanged, the first tick would come at 300 ms, so 250 ms leaves 50 ms to spare. A tick
  // already logged also voids the try, because Times[0] would then be older than the change.
  if (std::chrono::steady_clock::now() - started >= 250ms || ticks.Count() > 0)
    return TTry::Void;
  EXPECT_TRUE(timer.Enabled());
  // gtest's ASSERT macros need a function returning void, so a timeout here does not end the try;
  // the check for an empty list below guards Times[0].
  EXPECT_TRUE(WaitUntil([&] { return ticks.Count() >= 1; }, 30000));
  // The timer is still running and may add a tick while Times is read. As the last local, the lock
  // is released before the timer is destroyed, so a handler waiting for it can finish.
  const std::lock_guard lock(ticks.Lock);
  if (!ticks.Times.empty())
    EXPECT_GE(ticks.Times[0] - changed, AInterval - 5ms);
  return TTry::Decided;
}

}  // namespace

TEST_F(ThreadsTest, RestartAndNewIntervalCountAFullIntervalAnew) {
  struct {
    const char *what;
    std::function<void(TThreadTimer &)> change;
    std::chrono::milliseconds interval;
  } cases[] = {{"Restart", [](TThreadTimer &t) { t.Restart(); }, 300ms},
               {"a new interval", [](TThreadTimer &t) { t.SetInterval(250); }, 250ms}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int tries = 0;
    // A decided try ends the loop whether or not its checks held; the 50th void one fails the
    // test.
    while (restartTry(c.change, c.interval) == TTry::Void)
      ASSERT_LT(++tries, 50) << "no try came in time";
  }
}

TEST_F(ThreadsTest, DestroyingATimerWaitsForItsRunningHandler) {
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  auto timer = std::make_unique<TThreadTimer>(QStringLiteral("Busy"), false, 10, [&](TThreadTimer *ASender) {
    entered = true;
    std::this_thread::sleep_for(200ms);
    // The handler still uses its timer after a while; it must not have been freed meanwhile.
    ASender->Synchronize([&] { finished = !ASender->TimerName().isEmpty(); });
  });
  timer->Start();
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  // The handler sleeps for 200 ms after setting entered, so it is normally still busy here. Its
  // Synchronize call is made while the main thread sits in the destructor and must still get
  // through for finished to turn true.
  timer.reset();
  EXPECT_TRUE(finished);
}

TEST_F(ThreadsTest, ATimerMayDestroyItselfInItsHandler) {
  for (const bool onMain : {false, true}) {
    SCOPED_TRACE(onMain ? "main thread" : "worker thread");
    std::atomic<bool> done{false};
    // The handler owns the deletion, so the test must not touch this pointer once the timer has
    // been started.
    auto *timer = new TThreadTimer(QStringLiteral("OneShot"), onMain, 10, {});
    timer->SetOnTimer([&](TThreadTimer *ASender) {
      delete ASender;
      // Set only after delete has returned: a destructor that waited for its own running handler
      // would show up as a timeout.
      done = true;
    });
    timer->Start();
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
  }
}

TEST_F(ThreadsTest, HandlerErrorsAreLoggedOnceAndTheTimerGoesOn) {
  // The reporter is off (no debug switch): timer errors still reach the log, with the timer's name.
  for (const bool noDebug : {false, true}) {
    SCOPED_TRACE(noDebug ? "NoDebug" : "named");
    std::atomic<int> ticks{0};
    // Both passes write to the same log file, so each needs a name of its own; with a shared one
    // the second pass would count the first pass's entry too.
    const QString name = noDebug ? QStringLiteral("FailingQuiet") : QStringLiteral("Failing");
    TThreadTimer timer(
        name, false, 10,
        [&](TThreadTimer *) {
          ++ticks;
          throw EConvertError(QStringLiteral("tick failed"));
        },
        noDebug);
    timer.Start();
    ASSERT_TRUE(WaitUntil([&] { return ticks > 5; }));
    timer.Stop();
    // At least six ticks have failed by now, yet a single entry is expected: the same error of one
    // timer is not logged again on every tick.
    EXPECT_EQ(LogCount(QStringLiteral("DebugTimer: ") + name + QStringLiteral("\r\n")), 1);
  }
  EXPECT_TRUE(LogText().contains(QStringLiteral("DEBUG: NO")));
}

TEST_F(ThreadsTest, StopAllTimersDisablesEveryTimer) {
  TThreadTimers timers;
  std::atomic<int> ticks{0};
  // The first timer ticks on the main thread and the other two on workers, so both kinds have to
  // be stopped.
  for (int i = 0; i < 3; ++i)
    timers.NewTimer(QStringLiteral("Listed%1").arg(i), i == 0, 10, [&](TThreadTimer *) { ++ticks; });
  timers.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ticks > 6; }));
  TThreadTimers::StopAllTimers();
  for (int i = 0; i < timers.Count(); ++i)
    EXPECT_FALSE(timers[i]->Enabled());
  ServeEventsFor(50);
  // The count is taken after 50 ms of events, so that a tick already under way at the stop can end
  // first; from then on it must not move.
  const int stoppedAt = ticks;
  ServeEventsFor(100);
  EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
