#pragma once

#include <QString>

#include <functional>

/// A piece of work without arguments. A method of an object is given as a closure that binds it.
using TThreadProc = std::function<void()>;

/// Priority of a worker thread. On Linux, threads below normal get a higher nice value (tpIdle the
/// idle scheduling class); above normal is tried and silently stays normal without the right to raise it.
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

/// Sets the calling thread's priority; best effort.
void SetCurrentThreadPriority(TThreadPriority APriority);

/// Gives the calling thread its name in system tools (top, gdb); the kernel keeps at most 15 bytes.
void SetCurrentThreadSystemName(const QString &AName);

/// Anonymous worker threads with delay, completion on the main thread and waiting.
/// Every method may be called from any thread. The main thread is the one that runs QCoreApplication.
class TThreadUtil {
public:
  /// Starts a new thread that waits ADelay ms (when above 0), then runs AProc on the main thread when
  /// ASynchronized, else on itself, then calls AOnFinishedEvent on the main thread. Returns at once.
  void Run(TThreadProc AProc, bool ASynchronized = false, int ADelay = 0, TThreadProc AOnFinishedEvent = {},
           TThreadPriority APriority = TThreadPriority::tpNormal) const;
  /// Run with ASynchronized true: AProc runs on the main thread after the delay without blocking it meanwhile.
  void RunMain(TThreadProc AProc, int ADelay = 0, TThreadProc AOnFinishedEvent = {},
               TThreadPriority APriority = TThreadPriority::tpNormal) const;
  /// Runs AProc on a new thread and returns when it has finished; meanwhile the calling thread keeps
  /// handling its events (so other ticks and queued work may run during the wait).
  void RunWait(TThreadProc AProc, TThreadPriority APriority = TThreadPriority::tpNormal) const;
  /// Runs AProc on the main thread and returns when it has run; on the main thread it runs at once and
  /// its errors reach the caller. From another thread, an error is reported on the main thread.
  void Synchronize(const TThreadProc &AProc) const;
  /// Hands AProc to the main thread without waiting; on the main thread it runs at once.
  void Queue(TThreadProc AProc) const;
  /// The calling thread is the main thread.
  static bool IsMainThread();

  /// Thread name that reports give work run by Run, RunMain and RunWait.
  static constexpr const char *AnonymousThreadName = "ThreadUtil.AnonymousThread";
};

/// The program's one TThreadUtil.
extern const TThreadUtil ThreadUtil;
