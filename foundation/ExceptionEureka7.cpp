#include "foundation/ExceptionEureka7.h"

#include <QStringList>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace {

constexpr int MaxFrames = 64;

struct TFrames {
  std::array<void *, MaxFrames> Addresses{};
  int Count = 0;
};

std::atomic<bool> recording{false};

// The stacks of the last errors thrown, by the address of the thrown object, so that an error caught
// on another thread than it was thrown on (an exception_ptr handed over) still finds its stack.
struct TThrowLog {
  static constexpr int Size = 32;
  std::mutex Lock;
  std::array<const void *, Size> Objects{};
  std::array<TFrames, Size> Stacks{};
  int Next = 0;
};

TThrowLog &ThrowLog() {
  static TThrowLog log;
  return log;
}

thread_local TFrames lastThrow;
thread_local QString threadName;
thread_local char threadNameForCrash[64];

void RecordThrow(const void *AObject) {
  TFrames frames;
  frames.Count = backtrace(frames.Addresses.data(), MaxFrames);
  lastThrow = frames;
  TThrowLog &log = ThrowLog();
  const std::lock_guard lock(log.Lock);
  log.Objects[static_cast<size_t>(log.Next)] = AObject;
  log.Stacks[static_cast<size_t>(log.Next)] = frames;
  log.Next = (log.Next + 1) % TThrowLog::Size;
}

// The program file: its program headers lie in it, whichever module asks.
const void *ProgramBase() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void *>(getauxval(AT_PHDR)), &info) == 0)
    return nullptr;
  return info.dli_fbase;
}

// Our own code: the program file, or one of the program's own libraries (Debug builds link the
// subsystems as libtalvenor_*.so).
bool IsOwnModule(const Dl_info &AInfo, const void *AProgramBase) {
  if (AInfo.dli_fbase == AProgramBase)
    return true;
  if (!AInfo.dli_fname)
    return false;
  const char *slash = std::strrchr(AInfo.dli_fname, '/');
  const char *name = slash ? slash + 1 : AInfo.dli_fname;
  return std::strncmp(name, "libtalvenor_", 12) == 0;
}

QString FramesText(const TFrames &AFrames) {
  QStringList lines;
  if (!threadName.isEmpty())
    lines << QStringLiteral("Thread: ") + threadName;
  const void *base = ProgramBase();
  for (int i = 0; i < AFrames.Count; ++i) {
    Dl_info info{};
    if (dladdr(AFrames.Addresses[static_cast<size_t>(i)], &info) == 0 || !IsOwnModule(info, base) || !info.dli_sname ||
        std::strcmp(info.dli_sname, "__cxa_throw") == 0)
      continue;  // another library's frame, one without a name, or the recording hook
    const QString file = QString::fromLocal8Bit(info.dli_fname).section(QLatin1Char('/'), -1);
    const auto offset = static_cast<const char *>(AFrames.Addresses[static_cast<size_t>(i)]) -
                        static_cast<const char *>(info.dli_saddr);
    lines << file + QStringLiteral(" => ") + TException7::Demangle(info.dli_sname) + QStringLiteral(" => +0x") +
                 QString::number(offset, 16);
  }
  return lines.join(QLatin1String("\r\n"));
}

// ---- fatal signals ------------------------------------------------------------------------------------

// What the crash handler writes, made ready beforehand: the handler only copies it. Two slots, so that
// a handler never reads a slot that is being rewritten.
struct TCrashText {
  char LogFile[4096];
  char Tail[16384];
  long UtcOffset;  // seconds east of UTC when the text was made
};
TCrashText crashTexts[2];
std::atomic<int> crashSlot{-1};
std::mutex crashLock;
volatile sig_atomic_t crashing = 0;

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The class line and the message line of a fatal signal's report.
const char *SignalReport(int ASignal) {
  switch (ASignal) {
  case SIGSEGV: return "[SIGSEGV]\r\nSegmentation fault";
  case SIGBUS: return "[SIGBUS]\r\nBus error";
  case SIGFPE: return "[SIGFPE]\r\nArithmetic exception";
  case SIGILL: return "[SIGILL]\r\nIllegal instruction";
  case SIGABRT: return "[SIGABRT]\r\nAborted";
  default: return "[Signal]\r\nFatal signal";
  }
}

// Appends text to a fixed buffer without allocating.
struct TSafeBuffer {
  char Data[8192];
  size_t Length = 0;
  void Add(const char *AText) {
    while (*AText && Length < sizeof(Data))
      Data[Length++] = *AText++;
  }
  void AddNumber(long AValue, int ADigits) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + AValue % 10);
      AValue /= 10;
    } while (AValue > 0 && n < 20);
    while (n < ADigits && n < 20)
      digits[n++] = '0';
    while (n > 0 && Length < sizeof(Data))
      Data[Length++] = digits[--n];
  }
};

void WriteAll(int AFile, const char *AData, size_t ALength) {
  while (ALength > 0) {
    const ssize_t written = write(AFile, AData, ALength);
    if (written <= 0)
      return;
    AData += written;
    ALength -= static_cast<size_t>(written);
  }
}

// "dd.mm.yyyy hh:nn:ss" of the current local time from the offset known beforehand (localtime_r is not
// async-signal-safe); days to civil date as in the proleptic Gregorian calendar.
void AddTimestamp(TSafeBuffer &ABuffer, long AUtcOffset) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long seconds = now.tv_sec + AUtcOffset;
  long days = seconds / 86400;
  long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long doe = days - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  ABuffer.AddNumber(day, 2);
  ABuffer.Add(".");
  ABuffer.AddNumber(month, 2);
  ABuffer.Add(".");
  ABuffer.AddNumber(year, 4);
  ABuffer.Add(" ");
  ABuffer.AddNumber(rest / 3600, 2);
  ABuffer.Add(":");
  ABuffer.AddNumber(rest / 60 % 60, 2);
  ABuffer.Add(":");
  ABuffer.AddNumber(rest % 60, 2);
  ABuffer.Add("\r\n");
}

void CrashHandler(int ASignal) {
  const int slot = crashSlot.load();
  if (!crashing && slot >= 0) {
    crashing = 1;
    const TCrashText &text = crashTexts[slot];
    const int file = open(text.LogFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) {
      TSafeBuffer head;
      AddTimestamp(head, text.UtcOffset);
      head.Add(SignalReport(ASignal));
      head.Add("\r\n\r\n");
      if (threadNameForCrash[0]) {
        head.Add("DETAILS:\r\nThread: ");
        head.Add(threadNameForCrash);
        head.Add("\r\n\r\n");
      }
      head.Add("STACK:\r\n");
      WriteAll(file, head.Data, head.Length);
      void *frames[MaxFrames];
      const int count = backtrace(frames, MaxFrames);
      backtrace_symbols_fd(frames, count, file);
      WriteAll(file, "\r\n", 2);
      WriteAll(file, text.Tail, strnlen(text.Tail, sizeof(text.Tail)));
      close(file);
    }
  }
  signal(ASignal, SIG_DFL);
  raise(ASignal);
}

}  // namespace

// Every C++ throw of the process passes here first, so that the reporter knows where it came from.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *AThrown, std::type_info *AType, void (*ADestructor)(void *)) {
  using TThrow = void (*)(void *, std::type_info *, void (*)(void *));
  static const auto next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (recording.load(std::memory_order_relaxed))
    RecordThrow(AThrown);
  next(AThrown, AType, ADestructor);
  std::abort();  // the real __cxa_throw never returns
}
}  // namespace __cxxabiv1

QString TException7::Demangle(const char *AName) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(AName, nullptr, nullptr, &status),
                                                        &std::free);
  return QString::fromUtf8(status == 0 && demangled ? demangled.get() : AName);
}

void TException7::SetState(bool AActive) { recording = AActive; }

bool TException7::GetState() { return recording; }

QString TException7::GetCallStack(const void *AThrownObject) {
  if (!recording)
    return {};
  TFrames frames = lastThrow;
  if (AThrownObject) {
    TThrowLog &log = ThrowLog();
    const std::lock_guard lock(log.Lock);
    for (int i = 1; i <= TThrowLog::Size; ++i) {
      const int at = (log.Next - i + TThrowLog::Size) % TThrowLog::Size;
      if (log.Objects[static_cast<size_t>(at)] == AThrownObject) {
        frames = log.Stacks[static_cast<size_t>(at)];
        break;
      }
    }
  }
  return FramesText(frames);
}

void TException7::SetThreadName(const QString &AThreadName) {
  threadName = AThreadName;
  const QByteArray utf8 = AThreadName.toUtf8();
  const size_t length = std::min(static_cast<size_t>(utf8.size()), sizeof(threadNameForCrash) - 1);
  std::memcpy(threadNameForCrash, utf8.constData(), length);
  threadNameForCrash[length] = '\0';
}

QString TException7::ThreadName() { return threadName; }

void TException7::InstallCrashHandlers() {
  // backtrace() loads libgcc on its first call; do that now, not inside a handler.
  void *warmUp[4];
  backtrace(warmUp, 4);
  // An own stack, so that a stack overflow of the main thread can still be reported.
  static std::array<char, 64 * 1024> alternateStack;
  stack_t stack{};
  stack.ss_sp = alternateStack.data();
  stack.ss_size = alternateStack.size();
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &CrashHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (const int sig : fatalSignals)
    sigaction(sig, &action, nullptr);
}

void TException7::SetCrashReport(const QString &ALogFileName, const QString &AReportTail) {
  const std::lock_guard lock(crashLock);
  const int slot = crashSlot.load() == 0 ? 1 : 0;
  TCrashText &text = crashTexts[slot];
  const QByteArray file = ALogFileName.toLocal8Bit();
  const QByteArray tail =
      (AReportTail + QStringLiteral("\r\n") + QString(80, QLatin1Char('=')) + QStringLiteral("\r\n")).toUtf8();
  std::memset(&text, 0, sizeof(text));
  std::memcpy(text.LogFile, file.constData(), std::min(static_cast<size_t>(file.size()), sizeof(text.LogFile) - 1));
  std::memcpy(text.Tail, tail.constData(), std::min(static_cast<size_t>(tail.size()), sizeof(text.Tail) - 1));
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  text.UtcOffset = local.tm_gmtoff;
  crashSlot = slot;
}
