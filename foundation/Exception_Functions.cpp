/*
 * Turns caught errors into report texts, appends them to the error log and, where a window is
 * allowed, shows them on the main thread. Show, Log and Throw reduce an error to its description
 * and address, and Report then adds pending details and the call stack, logs, and hands over to
 * the window. A window must first be claimed, which counts it as pending until it has been shown
 * or given up. Settings that appear in a crash report are followed by a rebuild of the text
 * prepared for the signal handler, because that handler cannot build one itself.
 */
#include "foundation/Exception_Functions.h"
#include "foundation/Exception_Details.h"

#include "foundation/ExceptionEureka7.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Termination.h"
#include "foundation/Thread_Functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <typeinfo>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Each line that equals the one before it (ignoring case) is left out: a recursion shows once.
QString DropRepeatedLines(const QString &AText) {
  // Compares with the last line kept, so only neighbours collapse: a, A, b, a becomes a, b, a.
  QStringList kept;
  const QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n")));
  for (const QString &line : lines)
    if (kept.isEmpty() || kept.back().compare(line, Qt::CaseInsensitive) != 0)
      kept << line;
  return kept.join(CRLF);
}

// What a report needs of a caught error, and where the error object lives (to find its stack).
struct TCaught {
  TExceptionInfo Info;
  // GetCallStack compares this address with those of recently thrown objects and does not read
  // through it; null makes it use the calling thread's last throw.
  const void *Object = nullptr;
};

TCaught Catch(const std::exception &E) { return {TExceptionInfo::Describe(E), &E}; }

TCaught Catch(const std::exception_ptr &E) {
  try {
    // Rethrowing is the way to reach the object inside an exception_ptr. E still holds that object
    // after the catch block ends, so its address keeps identifying the throw.
    std::rethrow_exception(E);
  } catch (const std::exception &error) {
    return Catch(error);
  } catch (...) {
    return {TExceptionInfo::Describe(E), nullptr};
  }
}

}  // namespace

// After the texts above, which its constructor uses.
TExceptionUtil ExceptionUtil;

TAppInfo TAppInfo::Current() {
  TAppInfo info;
  info.ModuleName = FileUtil.ExeInfo(infoOriginalFilename);
  info.ExeName = FileUtil.ExeFolder() + info.ModuleName;
  info.ExeVersion = FileUtil.ExeVersion(true);
  // Without an application object the time stays invalid, and ReportText then leaves out the
  // bracketed date.
  if (QCoreApplication::instance())
    info.ExeCreateTime = SysUtil.GetAppBuildTime();
  info.OSVersion = SysUtil.GetOSVersion();
  return info;
}

TExceptionInfo TExceptionInfo::Describe(const std::exception &E) {
  TExceptionInfo info;
  info.ExceptionDetails = ExceptionDetailsOf(E);
  // The program's own errors carry their class name and a QString message. For others typeid on
  // the reference yields the dynamic type, so a std::runtime_error is not reported as plain
  // std::exception.
  if (const auto *own = dynamic_cast<const Exception *>(&E)) {
    info.ExceptionClass = QString::fromLatin1(own->className());
    info.ExceptionMessage = own->message();
  } else {
    info.ExceptionClass = TException7::Demangle(typeid(E).name());
    info.ExceptionMessage = QString::fromUtf8(E.what());
  }
  return info;
}

TExceptionInfo TExceptionInfo::Describe(const std::exception_ptr &E) {
  // Rethrowing a null exception_ptr is undefined, so an empty description is returned instead.
  if (!E)
    return {};
  try {
    std::rethrow_exception(E);
  } catch (const std::exception &error) {
    return Describe(error);
  } catch (...) {
    TExceptionInfo info;
    // The class stays empty, so ReportText writes this message without a line in square brackets.
    info.ExceptionMessage = QStringLiteral("Unknown exception");
    return info;
  }
}

TExceptionUtil::TDebugSwitches TExceptionUtil::ReadDebugSwitches(const QStringList &AArguments) {
  TDebugSwitches switches;
  for (int i = 1; i < AArguments.size(); ++i) {
    // Wraps one argument behind an empty entry in the program's place, so that each is tested by
    // itself and their order counts. DebugTimers followed by DebugThreads ends with Level
    // edlThread alone, as the level is assigned, not combined.
    const QStringList one{QString(), AArguments[i]};
    // Of the two naming switches the later one wins.
    if (FileUtil.HasParam(one, QStringLiteral("DebugTimers")))
      switches.Level = edlTimer;
    else if (FileUtil.HasParam(one, QStringLiteral("DebugThreads")))
      switches.Level = edlThread;
    else if (!FileUtil.HasParam(one, QStringLiteral("Debug")))
      continue;
    // Reached by any of the three switches; plain Debug turns the reporter on and leaves the level
    // as it was.
    switches.Active = true;
  }
  return switches;
}

// Made while the program starts: what needs the application object (the program's data, the log
// folder) is looked up when first needed.
TExceptionUtil::TExceptionUtil() {
  // Enable also asks for a new crash text, but that does nothing until the crash handlers are
  // installed, so no program data is looked up this early.
  const TDebugSwitches switches = ReadDebugSwitches(FileUtil.ProcessArguments());
  FDebugLevel = switches.Level.toInt();
  Enable(switches.Active);
}

TExceptionUtil::~TExceptionUtil() = default;

void TExceptionUtil::Show(QObject *AOwner, const std::exception *E, bool AShowDialog, const QString &ACallStack) {
  if (!E)
    return;
  const TCaught caught = Catch(*E);
  // The claim is made only when a dialog is wanted, so a call from Log takes no window slot.
  // Report must receive the result, since it has to give the claim back.
  Report(AOwner, caught.Info, caught.Object, AShowDialog && ClaimWindow(false), ACallStack);
}

void TExceptionUtil::Show(QObject *AOwner, const std::exception_ptr &E, bool AShowDialog, const QString &ACallStack) {
  if (!E)
    return;
  const TCaught caught = Catch(E);
  Report(AOwner, caught.Info, caught.Object, AShowDialog && ClaimWindow(false), ACallStack);
}

void TExceptionUtil::Log(const std::exception &E) { Show(nullptr, &E, false); }

void TExceptionUtil::Log(const std::exception_ptr &E) { Show(nullptr, E, false); }

void TExceptionUtil::Throw(const std::exception &E) {
  const TCaught caught = Catch(E);
  // Passing true grants a window only if none is open or pending; otherwise the error is still
  // logged.
  Report(nullptr, caught.Info, caught.Object, ClaimWindow(true), {});
}

void TExceptionUtil::Throw(const std::exception_ptr &E) {
  if (!E)
    return;
  const TCaught caught = Catch(E);
  Report(nullptr, caught.Info, caught.Object, ClaimWindow(true), {});
}

// Outside a catch block current_exception is null, and Show returns without a report.
void TExceptionUtil::HandleApplicationException() noexcept { Show(nullptr, std::current_exception(), true); }

void TExceptionUtil::InstallCrashHandlers() {
  // Must be set before UpdateCrashReport, which does nothing without it. The text in turn is made
  // before the handlers go in, because the signal handler writes nothing until one has been set.
  FCrashHandlersInstalled = true;
  UpdateCrashReport();
  TException7::InstallCrashHandlers();
  std::set_terminate([] {
    // Terminate can also be called with no error in flight; then nothing is logged here. The abort
    // that follows raises SIGABRT, whose handler appends an entry of its own.
    if (const std::exception_ptr error = std::current_exception())
      ExceptionUtil.Log(error);
    std::abort();
  });
}

void TExceptionUtil::Details(const QString &AExtraDetails) {
  if (AExtraDetails.isEmpty())
    return;
  const std::lock_guard lock(FDetailsLock);
  FExtraDetails << AExtraDetails;
}

// Joins and clears under one lock, so a detail goes into a single report: the next one built, on
// whichever thread.
QString TExceptionUtil::TakeDetails() {
  const std::lock_guard lock(FDetailsLock);
  const QString details = FExtraDetails.join(CRLF);
  FExtraDetails.clear();
  return details;
}

void TExceptionUtil::ThreadName(const QString &AThreadName) {
  // An empty name passes whatever the level, so a name can still be cleared after naming was
  // switched off. TimerName writes the same per-thread name, and the later call replaces the
  // earlier.
  if (AThreadName.isEmpty() || DebugLevel().testFlag(edlThread))
    TException7::SetThreadName(AThreadName);
}

void TExceptionUtil::TimerName(const QString &ATimerName) {
  if (ATimerName.isEmpty() || DebugLevel().testFlag(edlTimer))
    TException7::SetThreadName(ATimerName);
}

QString TExceptionUtil::CurrentThreadName() { return TException7::ThreadName(); }

void TExceptionUtil::Enable(bool ANewActive) {
  // Set before the rebuild below, because ReportText reads it for the DEBUG line.
  FActive = ANewActive;
  TException7::SetState(ANewActive);
  UpdateCrashReport();
}

QString TExceptionUtil::LogFolder() const {
  {
    const std::lock_guard lock(FDataLock);
    if (!FLogFolder.isEmpty())
      return FLogFolder;
  }
  return FileUtil.ExeFolder();
}

void TExceptionUtil::SetLogFolder(const QString &AFolder) {
  {
    // The lock ends before UpdateCrashReport, which takes FDataLock again through LogFolder and
    // AppInfo; std::mutex is not recursive, so holding it would deadlock. SetAppInfo follows the
    // same pattern.
    const std::lock_guard lock(FDataLock);
    FLogFolder = AFolder;
  }
  UpdateCrashReport();
}

TAppInfo TExceptionUtil::AppInfo() const {
  // Held during the lookup, so that threads asking together do it once; the result is kept until
  // SetAppInfo replaces it.
  const std::lock_guard lock(FDataLock);
  if (!FAppInfo)
    FAppInfo = TAppInfo::Current();
  return *FAppInfo;
}

void TExceptionUtil::SetAppInfo(const TAppInfo &AInfo) {
  {
    const std::lock_guard lock(FDataLock);
    FAppInfo = AInfo;
  }
  UpdateCrashReport();
}

void TExceptionUtil::SetWindowProc(TExceptionWindowProc AProc) {
  const std::lock_guard lock(FDataLock);
  FWindowProc = std::move(AProc);
}

QString TExceptionUtil::GetLogFileName() const {
  const TAppInfo info = AppInfo();
  QString folder = LogFolder();
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  // completeBaseName drops just the last suffix: folder /opt/x and module tool.v2.bin give
  // /opt/x/tool.v2-error.log.
  return folder + QFileInfo(info.ModuleName).completeBaseName() + QStringLiteral("-error.log");
}

QString TExceptionUtil::CommandLine() {
  QStringList quoted;
  for (const QString &argument : FileUtil.ProcessArguments())
    quoted << (argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
  return quoted.join(QLatin1Char(' '));
}

QString TExceptionUtil::ReportText(const TExceptionInfo &AInfo) const {
  QStringList lines;
  // Empty parts are skipped with their headings, and the class appears only along with a message.
  // An empty TExceptionInfo therefore yields just the lines from DEBUG on, which is the tail
  // UpdateCrashReport needs.
  if (!AInfo.ExceptionMessage.isEmpty()) {
    if (!AInfo.ExceptionClass.isEmpty())
      lines << QLatin1Char('[') + AInfo.ExceptionClass + QLatin1Char(']');
    lines << AInfo.ExceptionMessage.trimmed() << QString();
  }
  if (!AInfo.ExceptionDetails.isEmpty())
    lines << QStringLiteral("DETAILS:") << AInfo.ExceptionDetails.trimmed() << QString();
  if (!AInfo.ExceptionCallStack.isEmpty())
    lines << QStringLiteral("STACK:") << AInfo.ExceptionCallStack.trimmed() << QString();
  lines << QStringLiteral("DEBUG: ") + (IsActive() ? QStringLiteral("YES") : QStringLiteral("NO"));
  const TAppInfo info = AppInfo();
  QString exe = QStringLiteral("EXE: ") + info.ModuleName;
  if (!info.ExeVersion.isEmpty())
    exe += QStringLiteral(" v.") + info.ExeVersion;
  if (info.ExeCreateTime.isValid())
    exe += QStringLiteral(" (") + info.ExeCreateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QLatin1Char(')');
  lines << exe << QStringLiteral("CMD: ") + CommandLine() << QStringLiteral("OS: ") + info.OSVersion;
  return lines.join(CRLF);
}

void TExceptionUtil::UpdateCrashReport() {
  if (FCrashHandlersInstalled)
    TException7::SetCrashReport(GetLogFileName(), ReportText({}));
}

bool TExceptionUtil::ClaimWindow(bool AOnlyFirst) {
  // Once the end is asked nobody answers a window: whatever settings apply meanwhile, reports are
  // only logged.
  if (IsForceLog() || TerminationAsked())
    return false;
  {
    const std::lock_guard lock(FDataLock);
    if (!FWindowProc)
      return false;  // no GUI: reports are only logged
  }
  // Counting and claiming happen under one lock, so two threads cannot both claim the last slot.
  // With 7 windows shown an ordinary claim gets the eighth and the next is refused; with
  // AOnlyFirst a single one is enough to refuse.
  const std::lock_guard lock(FWindowLock);
  const int shown = FOpenWindows + FPendingWindows;
  if ((AOnlyFirst && shown > 0) || shown >= MaxWindows)
    return false;
  ++FPendingWindows;
  return true;
}

void TExceptionUtil::Report(QObject *AOwner, TExceptionInfo AInfo, const void *AObject, bool AWindowClaimed,
                            const QString &ACallStack) noexcept {
  try {
    // Takes the waiting details even if this report is only logged; they follow the error's own
    // details on a new line.
    const QString extra = TakeDetails();
    if (!extra.isEmpty())
      AInfo.ExceptionDetails += (AInfo.ExceptionDetails.isEmpty() ? QString() : CRLF) + extra;
    // A stack given by the caller is used unchanged; only the recorded one has repeated lines
    // dropped.
    AInfo.ExceptionCallStack =
        ACallStack.isEmpty() ? DropRepeatedLines(TException7::GetCallStack(AObject)) : ACallStack;
    const QString report = ReportText(AInfo);
    // Logged before the window, since a worker thread waits in ShowWindow until the main thread
    // has shown it.
    AppendToLog(report);
    if (AWindowClaimed) {
      // ShowWindow now owns the claim and counts it down; left set, it would be counted down again
      // below.
      AWindowClaimed = false;
      ShowWindow(AOwner, AInfo.ExceptionMessage,
                 report + CRLF + CRLF + QStringLiteral("LOG FILE: ") + GetLogFileName());
    }
  } catch (...) {
    // the reporting path never raises
  }
  // Still set only when building or logging the report threw before the window was reached.
  if (AWindowClaimed)
    --FPendingWindows;
}

void TExceptionUtil::AppendToLog(const QString &AReport) noexcept {
  try {
    const QString fileName = GetLogFileName();
    // The result is not checked: if the folder cannot be made, the open below fails and the entry
    // is dropped.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QByteArray entry = (QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + CRLF +
                              AReport + CRLF + QString(80, QLatin1Char('=')) + CRLF)
                                 .toUtf8();
    // Also keeps this process's other threads out while a partly written entry is being continued
    // by the loop below.
    const std::lock_guard lock(FLogLock);
    // One write with O_APPEND: reports of other threads and processes never interleave with it.
    const int file = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
      return;
    const char *data = entry.constData();
    qsizetype left = entry.size();
    while (left > 0) {
      const ssize_t written = ::write(file, data, static_cast<size_t>(left));
      // An error or a zero count ends the loop, so it cannot spin; the rest of the entry is lost.
      if (written <= 0)
        break;
      data += written;
      left -= written;
    }
    ::close(file);
  } catch (...) {
    // a failing log write is ignored
  }
}

void TExceptionUtil::ShowWindow(QObject *AOwner, const QString &AMessage, const QString &AWindowText) noexcept {
  TExceptionWindowProc proc;
  {
    // Copied under the lock but called without it, so the procedure may itself use methods that
    // take FDataLock.
    const std::lock_guard lock(FDataLock);
    proc = FWindowProc;
  }
  QCoreApplication *app = QCoreApplication::instance();
  if (!proc || !app) {
    // No window will come, so the claim is given back here.
    --FPendingWindows;
    return;
  }
  // A queued call may run after the owner is gone; QPointer then gives null instead of a dangling
  // pointer.
  const QPointer<QObject> owner(AOwner);
  // Captures copies, because on the main thread this method returns before the queued call runs. A
  // blocking call from the main thread to itself would deadlock, hence the two connection types
  // below.
  auto show = [this, proc, owner, AMessage, AWindowText, details = IsShowDetails()] {
    try {
      proc(owner.data(), AMessage, AWindowText, details);
    } catch (...) {
      // errors while showing are swallowed
    }
    // Stands after the catch, so the slot is freed even when the procedure throws.
    --FPendingWindows;
  };
  // Windows live on the main thread. Asked for from there, the window comes once the current event is
  // done; a worker waits until the main thread has shown it.
  QMetaObject::invokeMethod(app, std::move(show),
                            TThreadUtil::IsMainThread() ? Qt::QueuedConnection : Qt::BlockingQueuedConnection);
}
