/*
 * Gives the program its view of the system: serving events during long work, a counted busy state,
 * waits, version and user queries, environment lookup, and processor affinity and priority. Event
 * serving happens on the main thread only; elsewhere ProcessMessages does nothing and cursor
 * changes are queued to the main thread. Whatever needs a user interface goes through hooks_, and
 * each hook is tested first so that a program without one still works. The affinity functions
 * share a 32-bit mask in which bit i stands for processor i.
 */
#include "foundation/System_Functions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString osErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Processors 0 and 2 give 1 + 4 = 5. Processors from number 32 on have no bit and are left out.
std::uint32_t maskFromSet(const cpu_set_t &set) {
  std::uint32_t mask = 0;
  for (int i = 0; i < 32; ++i)
    if (CPU_ISSET(i, &set))
      mask |= std::uint32_t(1) << i;
  return mask;
}

// On failure the caller's mask is left untouched. Pid 0 asks for the calling thread.
bool processMask(std::uint32_t &mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return false;
  mask = maskFromSet(set);
  return true;
}

// Every processor the machine has configured, whether or not this process may use it.
bool systemMask(std::uint32_t &mask) {
  const long n = sysconf(_SC_NPROCESSORS_CONF);
  if (n <= 0)
    return false;
  // Eight processors give (1 << 8) - 1 = 255. From 32 on the full mask is used directly, because
  // shifting a 32-bit value by 32 is undefined.
  mask = n >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << n) - 1;
  return true;
}

bool applyProcessMask(std::uint32_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 32; ++i)
    if (mask & (std::uint32_t(1) << i))
      CPU_SET(i, &set);
  // Linux applies this to the calling thread; threads it creates later inherit the mask. An empty
  // set is refused, which leaves the affinity as it was.
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

bool TSysUtil::IsMainThread() const { return TThreadUtil::IsMainThread(); }

void TSysUtil::ProcessMessages(int Interval) {
  if (Interval == 0 || !IsMainThread())
    return;
  // With an Interval of 10 every tenth call serves events, with 1 each call does. The counter is
  // shared by all callers and is reset first, because handlers run by processEvents may call this
  // method again.
  if (++IteratorCnt >= Interval) {
    IteratorCnt = 0;
    QCoreApplication::processEvents();
  }
}

void TSysUtil::applyCursor(bool busy) {
  if (!IsMainThread()) {
    // Widgets belong to the main thread: the cursor follows the count there.
    if (QCoreApplication *app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app, [this] { applyCursor(WaitCount() > 0); }, Qt::QueuedConnection);
    return;
  }
  if (hooks_.SetBusyCursor)
    hooks_.SetBusyCursor(busy);
  QCoreApplication::processEvents();
}

void TSysUtil::SetWait() {
  {
    std::lock_guard lock(WaitState.CS);
    ++WaitState.WaitCount;
    applyCursor(true);
  }
  if (IsMainThread())
    QCoreApplication::processEvents();
}

void TSysUtil::ReleaseWait() {
  std::lock_guard lock(WaitState.CS);
  // Each SetWait needs its own ReleaseWait; the cursor returns when the last one is released. A
  // surplus release stops at 0, as a negative count would cancel out a later SetWait.
  if (WaitState.WaitCount > 0)
    --WaitState.WaitCount;
  if (WaitState.WaitCount == 0)
    applyCursor(false);
}

int TSysUtil::WaitCount() {
  std::lock_guard lock(WaitState.CS);
  return WaitState.WaitCount;
}

void TSysUtil::Wait(std::int64_t DelayMSec) {
  if (DelayMSec <= 0)
    return;
  QElapsedTimer clock;
  clock.start();
  const bool mainThread = IsMainThread();
  // The remainder comes from the clock, so time spent in event handlers counts as waiting. A delay
  // of 50 ms sleeps about 20, 20 and 10 ms, and a slow handler can make the return late.
  for (std::int64_t left = DelayMSec; left > 0; left = DelayMSec - clock.elapsed()) {
    QThread::msleep(static_cast<unsigned long>(std::min<std::int64_t>(20, left)));
    if (mainThread)
      QCoreApplication::processEvents();
  }
}

void TSysUtil::WaitFor(const TSysWaitProc &WaitProc, std::int64_t DelayMSec) {
  QElapsedTimer clock;
  clock.start();
  // The condition is first tested after 100 ms, even with a delay of 0. The caller is not told
  // whether it was met or the time ran out; without a WaitProc this simply waits.
  do {
    Wait(100);
    if (WaitProc && WaitProc())
      return;
  } while (clock.elapsed() <= DelayMSec);
}

std::int64_t TSysUtil::GetTimeMSec() const {
  // Milliseconds between 30 December 1899 and 1 January 1970.
  constexpr std::int64_t originToEpoch = std::int64_t(25569) * 86400000;
  const QDateTime now = QDateTime::currentDateTime();
  // Adding the UTC offset gives local wall-clock time, which jumps when the clock is changed, so
  // it does not suit measuring durations. At UTC+1 the start of 1970 in UTC gives 2209161600000 +
  // 3600000.
  return now.toMSecsSinceEpoch() + std::int64_t(now.offsetFromUtc()) * 1000 + originToEpoch;
}

QString TSysUtil::GetOSVersion() const {
  const QStringList kernel = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[.-]")));
  // Kernel "6.1.0-13" splits into 6, 1, 0 and 13, of which three are shown; a missing part reads
  // as 0.
  const auto part = [&](int i) { return i < kernel.size() ? kernel[i] : QStringLiteral("0"); };
  const bool wide = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
  return QStringLiteral("%1 (%2.%3.%4) %5bit")
      .arg(QSysInfo::prettyProductName(), part(0), part(1), part(2),
           wide ? QStringLiteral("64") : QStringLiteral("32"));
}

QDateTime TSysUtil::GetAppBuildTime() const {
  // The program file is written by the linker: its time is the build time.
  return QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toLocalTime();
}

QString TSysUtil::GetDLLVersion(const QString &FileName) const {
  // Following links leads from a bare "libx.so" to the file that carries the version. The result
  // is empty for a file that does not exist, and then the given name is examined.
  const QString real = QFileInfo(FileName).canonicalFilePath();
  static const QRegularExpression versioned(QStringLiteral("\\.so((?:\\.\\d+)+)$"));
  const QRegularExpressionMatch m = versioned.match(real.isEmpty() ? FileName : real);
  if (!m.hasMatch())
    return QStringLiteral("Unknown");
  QStringList numbers = m.captured(1).mid(1).split(QLatin1Char('.'));
  while (numbers.size() < 4)
    numbers << QStringLiteral("0");
  return numbers.mid(0, 4).join(QLatin1Char('.'));
}

QString TSysUtil::GetWindowsUserName() const {
  // getpwuid may leave errno alone when the user simply has no entry, so it is cleared first and 0
  // is then reported as ENOENT.
  errno = 0;
  const passwd *pw = getpwuid(geteuid());
  if (!pw)
    throw EOSError(osErrorText(errno ? errno : ENOENT));
  return QString::fromLocal8Bit(pw->pw_name);
}

QRect TSysUtil::GetWorkAreaRect(const QObject *Window) const {
  return hooks_.WorkAreaRect ? hooks_.WorkAreaRect(Window) : QRect();
}

bool TSysUtil::IsDarkStyle() const {
  return hooks_.StyleName && hooks_.StyleName().contains(QLatin1String("dark"), Qt::CaseInsensitive);
}

QString TSysUtil::EnvironmentVariable(TEnvironmentRoot ARootKey, const QString &Name,
                                      const QString &DefaultValue) const {
  switch (ARootKey) {
  case erCurrentUser:
    // A variable that is set but empty answers the empty string; the default is for an unset one
    // only.
    return qEnvironmentVariableIsSet(Name.toLocal8Bit().constData())
               ? qEnvironmentVariable(Name.toLocal8Bit().constData())
               : DefaultValue;
  case erLocalMachine: {
    // pam_env's machine-wide settings: NAME=value or NAME="value" lines.
    QFile file(QStringLiteral("/etc/environment"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
      return DefaultValue;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Skips comments, lines without "=" or without a name, and other names. The first matching
      // line decides.
      if (line.startsWith(QLatin1Char('#')) || eq <= 0 || line.left(eq).trimmed() != Name)
        continue;
      QString value = line.mid(eq + 1).trimmed();
      // Only a matching pair of quotes is removed. The size test keeps a value that is one lone
      // quote from counting as both ends.
      if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
          value.back() == value.front())
        value = value.mid(1, value.size() - 2);
      return value;
    }
    return DefaultValue;
  }
  case erOther: break;
  }
  return DefaultValue;
}

QString TSysUtil::SystemPath() const {
  const QString machine = EnvironmentVariable(erLocalMachine, QStringLiteral("PATH"));
  const QString user = EnvironmentVariable(erCurrentUser, QStringLiteral("PATH"));
  if (user.isEmpty())
    return machine;
  // Machine folders come first and so win a search; a folder named in both appears twice.
  return machine.isEmpty() ? user : machine + QLatin1Char(':') + user;
}

// Ends at once: no destructors, exit handlers or flushing of stdio buffers, so anything to be kept
// must be written before.
void TSysUtil::ExitProcess(int ExitCode) const { ::_exit(ExitCode); }

QString TSysUtil::GetProcessAffinity() const {
  // If the query fails, the answer is the letter of processor 0 alone.
  std::uint32_t mask = 1;
  if (!processMask(mask))
    mask = 1;
  QString letters;
  for (int i = 0; i < 32; ++i)
    if (mask & (std::uint32_t(1) << i))
      letters += QLatin1Char(ProcessorLetters[i]);
  return letters;
}

void TSysUtil::SetProcessAffinity(const QString &StringMask) const {
  std::uint32_t mask = 0;
  for (int i = 0; i < 32; ++i)
    if (StringMask.contains(QLatin1Char(ProcessorLetters[i])))
      mask |= std::uint32_t(1) << i;
  std::uint32_t process = 0, system = 0;
  // The system mask has all its low bits set, so the comparison rejects any processor beyond the
  // last: with four processors it is 15, which admits 5 but not 16. A rejected mask is ignored
  // silently.
  if (processMask(process) && systemMask(system) && system >= mask)
    applyProcessMask(mask);
}

int TSysUtil::GetProcessors(bool ForProcess) const {
  std::uint32_t mask = 0;
  if (!(ForProcess ? processMask(mask) : systemMask(mask)) || mask == 0)
    return 1;
  int highest = 0;
  for (int i = 0; i < 32; ++i)
    if (mask & (std::uint32_t(1) << i))
      highest = i;
  // This is the highest processor number plus one, not a count of set bits: a mask of 5 gives 3.
  return highest + 1;
}

void TSysUtil::SetProcessors(int Number) const {
  if (Number > GetProcessors(false))
    throw ESysUtilError(QStringLiteral("Wrong processors count."));
  if (Number <= 0)
    return;
  // Takes the lowest processors, so 4 gives mask 15. The check above has already limited Number to
  // 32 at most.
  applyProcessMask(Number >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << Number) - 1);
}

void TSysUtil::SetProcessPriority(TThreadPriority Priority) const {
  // Linux schedules ordinary threads by one nice value each: the process class and the thread
  // priority of the table fold into it for the calling thread. Raising it needs privileges; a
  // refusal leaves the priority as it was.
  static constexpr int nice[] = {19, 15, 5, 0, -5, -10, -20};
  // The enum value is the index, so the order of TThreadPriority and this table must stay in step:
  // value 0 gives 19, the weakest, and value 3 the normal 0.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice[static_cast<int>(Priority)]);
}

// Replaces the whole set, so a hook left empty in the new one is switched off. No lock guards
// hooks_ here; install it before other threads use it.
void TSysUtil::SetGuiHooks(TSysUtilGuiHooks Hooks) { hooks_ = std::move(Hooks); }
