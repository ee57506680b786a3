#pragma once

#include "foundation/Thread_Functions.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TThreadTimer;
struct TWorkerThread;

/// Handler of a timer tick; receives the timer.
using TTimerEvent = std::function<void(TThreadTimer *ASender)>;

/// A repeating timer with a worker thread of its own that calls the handler on that thread or,
/// with UseMainThread, on the main thread while the worker waits. The next interval starts only after
/// the previous tick has returned: ticks never overlap and missed ticks are not made up.
/// Start, Stop, the setters and the destructor may be called from any thread (usually the main thread
/// or the timer's own handler). Destroying a timer waits for a handler running on another thread; a
/// tick still on its way to the main thread is dropped.
class TThreadTimer {
public:
  /// Creates the worker thread (waiting), sets interval (ms) and handler, leaves the timer disabled
  /// and registers it. ANoDebug: the thread is not named in reports and handler errors are only logged.
  TThreadTimer(const QString &ATimerName, bool AUseMainThread, int AInterval, TTimerEvent AOnTimer,
               bool ANoDebug = false);
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer &) = delete;
  TThreadTimer &operator=(const TThreadTimer &) = delete;

  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  /// Stop, then start: the interval counts anew.
  void Restart();

  bool Enabled() const;
  /// True starts the worker when Interval is above 0, or 0 with AllowZero; otherwise the timer counts
  /// as enabled but never fires. False pauses the worker.
  void SetEnabled(bool AValue);
  /// Interval in milliseconds.
  int Interval() const;
  /// A changed interval restarts a running timer with a full new interval.
  void SetInterval(int AValue);
  /// An interval of 0 still runs, without pause between ticks.
  bool AllowZero() const;
  void SetAllowZero(bool AValue);
  bool NoDebug() const;
  void SetNoDebug(bool AValue);
  bool UseMainThread() const;
  void SetUseMainThread(bool AValue);
  TThreadPriority ThreadPriority() const;
  void SetThreadPriority(TThreadPriority AValue);
  /// Sets the handler; a tick already running keeps the handler it started with.
  void SetOnTimer(TTimerEvent AOnTimer);
  const QString &TimerName() const { return FTimerName; }

  /// Runs AMethod on the main thread from the timer's thread, waiting for it.
  void Synchronize(const TThreadProc &AMethod) const { ThreadUtil.Synchronize(AMethod); }

  /// Disables every existing timer, last created first; a timer that fails to stop is passed over.
  static void StopAllTimers();

private:
  friend struct TWorkerThread;
  void DoTimer();  // the tick, on the worker or (UseMainThread) on the main thread

  QString FTimerName;
  std::shared_ptr<TWorkerThread> FTimerThread;
  TTimerEvent FOnTimer;
};

/// An owning list of timers.
/// Used from the thread that owns it.
class TThreadTimers {
public:
  TThreadTimers() = default;
  TThreadTimers(const TThreadTimers &) = delete;
  TThreadTimers &operator=(const TThreadTimers &) = delete;

  /// Creates a timer with the same arguments as TThreadTimer, keeps it and returns it (owned by the list).
  TThreadTimer *NewTimer(const QString &ATimerName, bool AUseMainThread, int AInterval, TTimerEvent AOnTimer,
                         bool ANoDebug = false);
  /// Sets Enabled on every timer of the list.
  void SetEnabled(bool AValue);
  int Count() const { return static_cast<int>(FTimers.size()); }
  TThreadTimer *operator[](int AIndex) const { return FTimers.at(static_cast<size_t>(AIndex)).get(); }

  static void StopAllTimers() { TThreadTimer::StopAllTimers(); }

private:
  std::vector<std::unique_ptr<TThreadTimer>> FTimers;
};
