#pragma once

#include "foundation/Exceptions.h"
#include "foundation/Thread_Functions.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QObject;

/// An operating-system call failed; the message carries the system's own text.
TALVENOR_DECLARE_EXCEPTION(EOSError, Exception);
/// A system setting was asked for with a value the machine cannot give.
TALVENOR_DECLARE_EXCEPTION(ESysUtilError, Exception);

/// Where `TSysUtil::EnvironmentVariable` looks: the user's environment (the process environment)
/// or the machine's ("/etc/environment").
enum TEnvironmentRoot { erCurrentUser, erLocalMachine, erOther };

/// A condition polled by `TSysUtil::WaitFor`; true when the awaited state holds.
using TSysWaitProc = std::function<bool()>;

/// The count of outstanding busy requests; the hourglass shows while it is above 0.
struct TSysWaitState {
  std::recursive_mutex CS;
  int WaitCount = 0;
};

/// What the widget layer lends to `TSysUtil`: the busy cursor, monitor work areas and the style.
/// Installed once on the main thread by the widget layer; empty members answer neutral values.
struct TSysUtilGuiHooks {
  /// Shows (true) or removes (false) the hourglass; called on the main thread only.
  std::function<void(bool)> SetBusyCursor;
  /// The work area of the monitor nearest to the window (nullptr: the main window when it is
  /// visible, else the primary monitor).
  std::function<QRect(const QObject *)> WorkAreaRect;
  /// The active style's name.
  std::function<QString()> StyleName;
};

/// Questions about the running process and the system, and waiting without freezing the program.
/// Any thread may call it; message handling and the cursor are left to the main thread.
class TSysUtil {
public:
  bool IsMainThread() const;
  /// On the main thread with Interval not 0: handles pending events every Interval-th call.
  void ProcessMessages(int Interval = 1);
  void SetWait();
  void ReleaseWait();
  int WaitCount();
  /// Returns after at least DelayMSec milliseconds (monotonic clock), handling events meanwhile on
  /// the main thread.
  void Wait(std::int64_t DelayMSec);
  /// Polls WaitProc every 100 ms until it answers true or DelayMSec milliseconds have passed; asks
  /// at least once.
  void WaitFor(const TSysWaitProc &WaitProc, std::int64_t DelayMSec);
  /// The current local date and time in whole milliseconds since 30 December 1899. Use a monotonic
  /// clock (QElapsedTimer) for intervals.
  std::int64_t GetTimeMSec() const;
  QString GetOSVersion() const;
  /// Kept for callers that distinguish old systems: always true here.
  bool IsWindowsVistaOrLater() const { return true; }
  QDateTime GetAppBuildTime() const;
  /// "a.b.c.d" from a shared library's versioned file name ("libz.so.1.2.13" gives "1.2.13.0");
  /// "Unknown" when the name carries none.
  QString GetDLLVersion(const QString &FileName) const;
  /// Raises EOSError when the system cannot tell.
  QString GetWindowsUserName() const;
  QRect GetWorkAreaRect(const QObject *Window = nullptr) const;
  bool IsDarkStyle() const;
  QString EnvironmentVariable(TEnvironmentRoot ARootKey, const QString &Name, const QString &DefaultValue = {}) const;
  /// The machine's search path followed by the user's, ":"-separated.
  QString SystemPath() const;
  [[noreturn]] void ExitProcess(int ExitCode) const;
  QString GetProcessAffinity() const;
  void SetProcessAffinity(const QString &StringMask) const;
  int GetProcessors(bool ForProcess) const;
  void SetProcessors(int Number) const;
  void SetProcessPriority(TThreadPriority Priority) const;

  /// Installs the widget layer's services (main thread, once at start).
  void SetGuiHooks(TSysUtilGuiHooks Hooks);

  /// The processor letters of affinity texts: letter n stands for processor n.
  static constexpr const char *ProcessorLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

private:
  void applyCursor(bool busy);

  std::atomic<int> IteratorCnt{0};
  TSysWaitState WaitState;
  TSysUtilGuiHooks hooks_;
};

/// The program's system utility.
inline TSysUtil SysUtil;
