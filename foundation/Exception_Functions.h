#pragma once

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

class QObject;

/// Which of timers and threads are named in error reports.
enum TExceptionDebugLevel : unsigned { edlTimer = 1, edlThread = 2 };
Q_DECLARE_FLAGS(TExceptionDebugLevelSet, TExceptionDebugLevel)
Q_DECLARE_OPERATORS_FOR_FLAGS(TExceptionDebugLevelSet)

/// What an error report says about the running program.
struct TAppInfo {
  QDateTime ExeCreateTime;  ///< when the program file was built (modified); invalid when unknown
  QString ExeName;          ///< full path of the program file
  QString ExeVersion;       ///< version text; empty when unknown
  QString ModuleName;       ///< program file name without folder
  QString OSVersion;        ///< distribution and kernel

  /// The running program's data.
  static TAppInfo Current();
};

/// The parts of one error report.
struct TExceptionInfo {
  QString ExceptionCallStack;
  QString ExceptionClass;
  QString ExceptionDetails;
  QString ExceptionMessage;

  /// Class name and message of an error: the program's own class names, else the demangled C++ type.
  static TExceptionInfo Describe(const std::exception &E);
  /// Same for a caught error of any type ("Unknown exception" when it is not a std::exception).
  static TExceptionInfo Describe(const std::exception_ptr &E);
};

/// Shows one error window. Installed by the GUI layer; always called on the main thread.
/// AWindowText is the report text with the log file line; AShowDetails opens the window on the details.
using TExceptionWindowProc =
    std::function<void(QObject *AOwner, const QString &AMessage, const QString &AWindowText, bool AShowDetails)>;

/// Every error that escapes to the event loop, a worker thread or a thread timer ends here: the report
/// is appended to "<program>-error.log" and, when the GUI layer installed a window procedure, shown
/// in an error window on the main thread. Every method may be called from any thread unless it says
/// otherwise; the reporting path never throws.
class TExceptionUtil {
public:
  /// Reads the switches "Debug", "DebugTimers" and "DebugThreads" from the process command line.
  /// Safe to run before the application object exists.
  TExceptionUtil();
  ~TExceptionUtil();
  TExceptionUtil(const TExceptionUtil &) = delete;
  TExceptionUtil &operator=(const TExceptionUtil &) = delete;

  /// Builds and logs the report of E and, when AShowDialog and not IsForceLog, shows the error window
  /// centred over AOwner. ACallStack replaces the stack the reporter would give. A missing E does nothing.
  void Show(QObject *AOwner, const std::exception *E, bool AShowDialog = true, const QString &ACallStack = {});
  void Show(QObject *AOwner, const std::exception_ptr &E, bool AShowDialog = true, const QString &ACallStack = {});
  /// Show without window.
  void Log(const std::exception &E);
  void Log(const std::exception_ptr &E);
  /// Logs only while an error window is open or on its way; otherwise shows E in a window.
  void Throw(const std::exception &E);
  void Throw(const std::exception_ptr &E);
  /// Adds a non-empty line of detail for the next report.
  void Details(const QString &AExtraDetails);
  /// Names the calling thread in reports when edlThread is set (an empty name clears it).
  void ThreadName(const QString &AThreadName);
  /// Names the calling thread in reports when edlTimer is set (an empty name clears it).
  void TimerName(const QString &ATimerName);
  /// The calling thread's name in reports; empty when it has none.
  static QString CurrentThreadName();

  /// Switches the reporter (call stacks, naming) on or off.
  void Enable(bool ANewActive);
  void Disable() { Enable(false); }
  bool IsActive() const { return FActive.load(); }
  /// At least one error window is open or about to be shown.
  bool IsShowing() const { return FOpenWindows.load() + FPendingWindows.load() > 0; }
  /// LogFolder with a path delimiter, then the program file's name with "-error.log" as extension.
  QString GetLogFileName() const;

  TExceptionDebugLevelSet DebugLevel() const { return TExceptionDebugLevelSet::fromInt(FDebugLevel.load()); }
  void SetDebugLevel(TExceptionDebugLevelSet ALevel) { FDebugLevel = ALevel.toInt(); }
  /// Log only, never show the error window.
  bool IsForceLog() const { return FForceLog.load(); }
  void SetForceLog(bool AValue) { FForceLog = AValue; }
  /// The error window opens with the details shown.
  bool IsShowDetails() const { return FShowDetails.load(); }
  void SetShowDetails(bool AValue) { FShowDetails = AValue; }
  /// Folder of the error log; the program's folder until set.
  QString LogFolder() const;
  void SetLogFolder(const QString &AFolder);
  TAppInfo AppInfo() const;
  void SetAppInfo(const TAppInfo &AInfo);

  /// The report text of one error, lines joined by CR LF, as the log and the window show it.
  QString ReportText(const TExceptionInfo &AInfo) const;
  /// What the switches "Debug", "DebugTimers" and "DebugThreads" among a program's arguments (the first
  /// being the program) ask for.
  struct TDebugSwitches {
    bool Active = false;
    TExceptionDebugLevelSet Level;
  };
  static TDebugSwitches ReadDebugSwitches(const QStringList &AArguments);
  /// The process's whole command line, arguments joined by blanks (an argument holding a blank quoted).
  static QString CommandLine();

  /// Installs the error window (main thread). Without one, reports are only logged.
  void SetWindowProc(TExceptionWindowProc AProc);
  /// The GUI's error window calls these when it is created and destroyed (main thread).
  void WindowOpened() { ++FOpenWindows; }
  void WindowClosed() { --FOpenWindows; }
  /// Windows asked for while this many are open or on their way are not shown, only logged, so that a
  /// failing timer cannot bury the screen.
  static constexpr int MaxWindows = 8;

  /// Opens the debug settings; set by the main window and the debug page (main thread only).
  std::function<void(QObject *ASender)> OnDebugSettings;
  /// Whether OnDebugSettings can open them now (unset: whenever it is set); the error window offers
  /// no button that would open nothing.
  std::function<bool()> DebugSettingsAvailable;
  /// OnDebugSettings is set and can open the settings now.
  bool CanOpenDebugSettings() const { return OnDebugSettings && (!DebugSettingsAvailable || DebugSettingsAvailable()); }

  /// Installs the crash handlers: fatal signals append a report to the error log, and an error that
  /// nobody catches is logged before the process ends. Called once by the program's entry point.
  void InstallCrashHandlers();

  /// The handler of errors that reach the event loop (see TReportingApplication): shows the current
  /// exception in a window. Call it inside a catch block.
  void HandleApplicationException() noexcept;

private:
  bool ClaimWindow(bool AOnlyFirst);
  void Report(QObject *AOwner, TExceptionInfo AInfo, const void *AObject, bool AWindowClaimed,
              const QString &ACallStack) noexcept;
  void UpdateCrashReport();
  void AppendToLog(const QString &AReport) noexcept;
  void ShowWindow(QObject *AOwner, const QString &AMessage, const QString &AWindowText) noexcept;
  QString TakeDetails();

  mutable std::mutex FDetailsLock;
  QStringList FExtraDetails;
  mutable std::mutex FDataLock;              // AppInfo, LogFolder, window procedure
  mutable std::optional<TAppInfo> FAppInfo;  // looked up when first needed
  QString FLogFolder;                        // empty: the program's folder
  TExceptionWindowProc FWindowProc;
  std::mutex FLogLock;
  std::mutex FWindowLock;
  std::atomic<unsigned> FDebugLevel{0};
  std::atomic<bool> FActive{false};
  std::atomic<bool> FCrashHandlersInstalled{false};
  std::atomic<bool> FForceLog{false};
  std::atomic<bool> FShowDetails{false};
  std::atomic<int> FOpenWindows{0};
  std::atomic<int> FPendingWindows{0};
};

/// The program's one exception utility.
extern TExceptionUtil ExceptionUtil;

/// An application class whose event delivery hands escaping errors to ExceptionUtil instead of letting
/// them end the program. The entry point uses TReportingApplication<QApplication>.
template <class TApplication>
class TReportingApplication : public TApplication {
public:
  using TApplication::TApplication;
  bool notify(QObject *AReceiver, QEvent *AEvent) override {
    try {
      return TApplication::notify(AReceiver, AEvent);
    } catch (...) {
      ExceptionUtil.HandleApplicationException();
      return false;
    }
  }
};
