#pragma once

#include <QString>

/// The crash reporter behind the exception utility: call stacks of thrown errors (glibc backtrace(),
/// demangled), the names of threads in reports, and fatal signals written to the error log.
/// Every method may be called from any thread.
class TException7 {
public:
  /// Records the call stack of every error thrown while on.
  static void SetState(bool AActive);
  static bool GetState();

  /// The call stack recorded when the object at AThrownObject was thrown (the address of the caught
  /// error), else that of the last error thrown on the calling thread; empty while off. One frame of the
  /// program's own file a line, innermost first: program file, " => ", routine, " => ", offset.
  /// A named thread adds a first line "Thread: " and its name.
  static QString GetCallStack(const void *AThrownObject);

  /// The readable form of a C++ symbol or type name; the name itself when it is none.
  static QString Demangle(const char *AName);

  /// Names the calling thread in reports; an empty name clears it.
  static void SetThreadName(const QString &AThreadName);
  static QString ThreadName();

  /// Installs the handlers of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT): each appends
  /// a report to the error log with async-signal-safe calls only, then lets the signal end the process.
  /// Called once by the program's entry point.
  static void InstallCrashHandlers();
  /// What a fatal signal writes: the log file, and the closing lines of a report (from "DEBUG: " on).
  static void SetCrashReport(const QString &ALogFileName, const QString &AReportTail);
};
