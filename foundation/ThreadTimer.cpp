#include "foundation/ThreadTimer.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Text_Functions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Every existing timer, so that all of them can be stopped when the program ends. Made on first use,
// so it outlives every timer; its end stops the timers still registered.
struct TTimerRegistry {
  std::mutex Lock;
  std::vector<TThreadTimer *> Timers;
  ~TTimerRegistry() { TThreadTimer::StopAllTimers(); }
};

TTimerRegistry &Registry() {
  static TTimerRegistry registry;
  return registry;
}

}  // namespace

/// The worker of one timer and the state it shares with it. The timer sets the flags from any
/// thread; the worker reads them at each step. Lives as long as either still holds it.
struct TWorkerThread {
  std::mutex Lock;
  std::condition_variable Signal;
  bool PauseSet = false;  // set while the timer runs
  bool SleepSet = false;  // set to cut a running interval short
  bool Terminated = false;
  TThreadTimer *CallBack = nullptr;  // the timer whose tick runs; cleared when it is destroyed
  bool InTick = false;               // a tick of CallBack runs on TickThread
  std::thread::id TickThread;
  QString LastError;  // the failure last logged; a repeat of it in the next ticks is not logged again

  const QString TimerName;
  std::atomic<int> Interval;
  std::atomic<bool> UseMainThread;
  std::atomic<bool> NoDebug;
  std::atomic<bool> Enabled{false};
  std::atomic<bool> AllowZero{false};
  std::atomic<TThreadPriority> Priority{TThreadPriority::tpNormal};

  TWorkerThread(QString AName, bool AUseMainThread, int AInterval, bool ANoDebug)
      : TimerName(std::move(AName)), Interval(AInterval), UseMainThread(AUseMainThread), NoDebug(ANoDebug) {}

  // The three hand-overs, called with Lock held.
  void Pause() {
    PauseSet = false;
    SleepSet = true;
    Signal.notify_all();
  }
  void Resume() {
    PauseSet = true;
    Signal.notify_all();
  }
  void End() {
    Terminated = true;
    PauseSet = true;
    SleepSet = true;
    Signal.notify_all();
  }

  static void Execute(const std::shared_ptr<TWorkerThread> &ASelf);
  void Tick();
  void TickOnMainThread(std::exception_ptr &AError);
  void ReportError(const std::exception_ptr &AError);
};

void TWorkerThread::Execute(const std::shared_ptr<TWorkerThread> &ASelf) {
  TWorkerThread &self = *ASelf;
  SetCurrentThreadSystemName(self.TimerName.isEmpty() ? QStringLiteral("ThreadTimer") : self.TimerName);
  TThreadPriority priority = TThreadPriority::tpNormal;
  const QString reportName = self.TimerName.isEmpty() ? QStringLiteral("ThreadTimer.WorkerThread") : self.TimerName;
  std::unique_lock lock(self.Lock);
  for (;;) {
    self.Signal.wait(lock, [&] { return self.PauseSet; });
    if (self.Terminated || !self.CallBack)
      break;
    if (self.Priority != priority) {
      priority = self.Priority;
      SetCurrentThreadPriority(priority);
    }
    const bool named = !self.NoDebug;
    if (named)
      ExceptionUtil.TimerName(reportName);
    const int interval = self.Interval;
    if (interval > 0 &&
        self.Signal.wait_for(lock, std::chrono::milliseconds(interval), [&] { return self.SleepSet; })) {
      // Paused, restarted or destroyed during the interval: no tick.
      self.SleepSet = false;
      if (named)
        ExceptionUtil.TimerName(QString());
      continue;
    }
    if (self.Terminated)
      break;
    lock.unlock();
    std::exception_ptr error;
    if (self.UseMainThread && QCoreApplication::instance() && !TThreadUtil::IsMainThread()) {
      self.TickOnMainThread(error);
    } else {
      try {
        self.Tick();
      } catch (...) {
        error = std::current_exception();
      }
    }
    self.ReportError(error);
    if (named)
      ExceptionUtil.TimerName(QString());
    lock.lock();
  }
}

// One tick of the timer, on the calling thread; a tick whose timer is gone is dropped.
void TWorkerThread::Tick() {
  TThreadTimer *timer;
  {
    const std::lock_guard lock(Lock);
    timer = CallBack;
    if (!timer)
      return;
    InTick = true;
    TickThread = std::this_thread::get_id();
  }
  struct EndTick {
    TWorkerThread &Worker;
    ~EndTick() {
      const std::lock_guard lock(Worker.Lock);
      Worker.InTick = false;
      Worker.Signal.notify_all();
    }
  } endTick{*this};
  timer->DoTimer();  // may destroy the timer; nothing of it is touched afterwards
}

void TWorkerThread::TickOnMainThread(std::exception_ptr &AError) {
  // The worker waits here until the main thread has run the tick; an error comes back with it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, &AError] {
        try {
          Tick();
        } catch (...) {
          AError = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
}

void TWorkerThread::ReportError(const std::exception_ptr &AError) {
  if (!AError) {
    LastError.clear();
    return;
  }
  // A timer that fails at every tick logs its failure once, until it succeeds or fails otherwise.
  const TExceptionInfo info = TExceptionInfo::Describe(AError);
  const QString key = info.ExceptionClass + QLatin1Char('\n') + info.ExceptionMessage;
  if (key == LastError)
    return;
  LastError = key;
  ExceptionUtil.Details(QStringLiteral("DebugTimer: ") + TimerName);
  if (!NoDebug && ExceptionUtil.IsActive())
    ExceptionUtil.Throw(AError);
  else
    ExceptionUtil.Log(AError);
}

TThreadTimer::TThreadTimer(const QString &ATimerName, bool AUseMainThread, int AInterval, TTimerEvent AOnTimer,
                           bool ANoDebug)
    : FTimerName(ATimerName),
      FTimerThread(std::make_shared<TWorkerThread>(ATimerName, AUseMainThread, AInterval, ANoDebug)),
      FOnTimer(std::move(AOnTimer)) {
  FTimerThread->CallBack = this;
  std::thread(&TWorkerThread::Execute, FTimerThread).detach();
  TTimerRegistry &registry = Registry();
  const std::lock_guard lock(registry.Lock);
  registry.Timers.push_back(this);
}

TThreadTimer::~TThreadTimer() {
  TWorkerThread &worker = *FTimerThread;
  {
    const std::lock_guard lock(worker.Lock);
    worker.CallBack = nullptr;
  }
  {
    TTimerRegistry &registry = Registry();
    const std::lock_guard lock(registry.Lock);
    std::erase(registry.Timers, this);
  }
  std::unique_lock lock(worker.Lock);
  worker.End();
  // A handler running on another thread still uses this timer: wait for it. A handler that runs on
  // this very thread is the caller itself. The main thread keeps answering the worker's requests for
  // it meanwhile, so that a handler that synchronises with the main thread can finish.
  const bool serveMain = TThreadUtil::IsMainThread() && QCoreApplication::instance();
  while (worker.InTick && worker.TickThread != std::this_thread::get_id()) {
    if (!serveMain) {
      worker.Signal.wait(lock);
      continue;
    }
    worker.Signal.wait_for(lock, std::chrono::milliseconds(5));
    lock.unlock();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    lock.lock();
  }
}

void TThreadTimer::DoTimer() {
  TTimerEvent handler;  // a copy: the handler may destroy this timer and with it FOnTimer
  {
    const std::lock_guard lock(FTimerThread->Lock);
    handler = FOnTimer;
  }
  if (FTimerThread->Enabled && handler) {
    handler(this);
    return;
  }
  if (!FTimerThread->Enabled) {
    // A tick that was already on its way when the timer was stopped.
    DebugOutput(QTime::currentTime().toString(QStringLiteral("mm:ss.zzz")) + QLatin1Char(' ') + FTimerName +
                QStringLiteral(" DoTimer False"));
    const std::lock_guard lock(FTimerThread->Lock);
    if (!FTimerThread->Enabled)
      FTimerThread->Pause();
  }
}

void TThreadTimer::Restart() {
  Stop();
  Start();
}

bool TThreadTimer::Enabled() const { return FTimerThread->Enabled; }

void TThreadTimer::SetEnabled(bool AValue) {
  TWorkerThread &worker = *FTimerThread;
  const std::lock_guard lock(worker.Lock);
  if (worker.Enabled == AValue)
    return;
  worker.Enabled = AValue;
  if (!AValue)
    worker.Pause();
  else if (worker.Interval > 0 || (worker.Interval == 0 && worker.AllowZero))
    worker.Resume();
}

int TThreadTimer::Interval() const { return FTimerThread->Interval; }

void TThreadTimer::SetInterval(int AValue) {
  if (AValue == FTimerThread->Interval)
    return;
  const bool wasEnabled = Enabled();
  Stop();
  FTimerThread->Interval = AValue;
  SetEnabled(wasEnabled);
}

bool TThreadTimer::AllowZero() const { return FTimerThread->AllowZero; }
void TThreadTimer::SetAllowZero(bool AValue) { FTimerThread->AllowZero = AValue; }
bool TThreadTimer::NoDebug() const { return FTimerThread->NoDebug; }
void TThreadTimer::SetNoDebug(bool AValue) { FTimerThread->NoDebug = AValue; }
bool TThreadTimer::UseMainThread() const { return FTimerThread->UseMainThread; }
void TThreadTimer::SetUseMainThread(bool AValue) { FTimerThread->UseMainThread = AValue; }
TThreadPriority TThreadTimer::ThreadPriority() const { return FTimerThread->Priority; }
void TThreadTimer::SetThreadPriority(TThreadPriority AValue) { FTimerThread->Priority = AValue; }
void TThreadTimer::SetOnTimer(TTimerEvent AOnTimer) {
  const std::lock_guard lock(FTimerThread->Lock);
  FOnTimer = std::move(AOnTimer);
}

void TThreadTimer::StopAllTimers() {
  TTimerRegistry &registry = Registry();
  const std::lock_guard lock(registry.Lock);
  for (auto it = registry.Timers.rbegin(); it != registry.Timers.rend(); ++it) {
    try {
      (*it)->Stop();
    } catch (...) {
      // the next timer is stopped all the same
    }
  }
}

TThreadTimer *TThreadTimers::NewTimer(const QString &ATimerName, bool AUseMainThread, int AInterval,
                                      TTimerEvent AOnTimer, bool ANoDebug) {
  FTimers.push_back(
      std::make_unique<TThreadTimer>(ATimerName, AUseMainThread, AInterval, std::move(AOnTimer), ANoDebug));
  return FTimers.back().get();
}

void TThreadTimers::SetEnabled(bool AValue) {
  for (const auto &timer : FTimers)
    timer->SetEnabled(AValue);
}
