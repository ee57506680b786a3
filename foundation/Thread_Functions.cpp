#include "foundation/Thread_Functions.h"

#include "foundation/Exception_Functions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

const TThreadUtil ThreadUtil;

namespace {

// The thread that ran static initialisation is the process's first thread; it is the main thread
// until a QCoreApplication says otherwise.
const std::thread::id firstThread = std::this_thread::get_id();

// Completion of one anonymous thread. Shared by the caller and the thread, so it stays valid until
// both are done with it.
struct TCompletion {
  std::mutex Lock;
  std::condition_variable Done;
  bool IsSet = false;
  QEventLoop *Loop = nullptr;  // the waiting caller's loop, while it waits in one

  void Set() {
    const std::lock_guard lock(Lock);
    IsSet = true;
    Done.notify_all();
    if (Loop)
      QMetaObject::invokeMethod(Loop, &QEventLoop::quit, Qt::QueuedConnection);
  }
};

void ReportFailure(const char *ADetail, const std::exception_ptr &AError) {
  ExceptionUtil.Details(QString::fromLatin1(ADetail));
  ExceptionUtil.Throw(AError);
}

// Runs AProc on the main thread, waiting for it. The error of AProc is reported there.
void RunOnMainWaiting(const TThreadProc &AProc, const char *ADetail) {
  QCoreApplication *app = QCoreApplication::instance();
  auto guarded = [&AProc, ADetail] {
    try {
      AProc();
    } catch (...) {
      ReportFailure(ADetail, std::current_exception());
    }
  };
  if (!app || TThreadUtil::IsMainThread()) {
    // Without an application there is no main event loop to hand the work to.
    guarded();
    return;
  }
  QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

// Starts one anonymous thread; ACompletion, when given, is set once the work, its report and its
// completion handler are all done.
void StartThread(TThreadProc AProc, bool ASynchronized, int ADelay, TThreadProc AOnFinishedEvent,
                 TThreadPriority APriority, std::shared_ptr<TCompletion> ACompletion) {
  std::thread([AProc = std::move(AProc), ASynchronized, ADelay, AOnFinishedEvent = std::move(AOnFinishedEvent),
               APriority, ACompletion = std::move(ACompletion)] {
    SetCurrentThreadSystemName(QStringLiteral("ThreadUtil"));
    SetCurrentThreadPriority(APriority);
    ExceptionUtil.ThreadName(QString::fromLatin1(TThreadUtil::AnonymousThreadName));
    if (ADelay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(ADelay));
    bool failed = false;
    if (ASynchronized) {
      if (AProc)
        RunOnMainWaiting(AProc, "DebugThread: TThreadUtil.Synchronize");
    } else {
      try {
        if (AProc)
          AProc();
      } catch (...) {
        failed = true;
        ReportFailure("DebugThread: TThreadUtil.PerformThread", std::current_exception());
      }
    }
    if (!failed && AOnFinishedEvent)
      RunOnMainWaiting(AOnFinishedEvent, "DebugThread: TThreadUtil.Synchronize");
    if (ACompletion)
      ACompletion->Set();
    ExceptionUtil.ThreadName(QString());
  }).detach();
}

}  // namespace

void SetCurrentThreadPriority(TThreadPriority APriority) {
  if (APriority == TThreadPriority::tpIdle) {
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  static constexpr int nice[] = {19, 10, 5, 0, -5, -10, -15};
  const int value = nice[static_cast<int>(APriority)];
  if (value != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), value);  // per thread on Linux
}

void SetCurrentThreadSystemName(const QString &AName) {
  QByteArray name = AName.toUtf8();
  if (name.size() > 15) {
    name.truncate(15);
    while (!name.isEmpty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
      name.chop(1);  // drop the tail of a cut multi-byte character
    if (!name.isEmpty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0xC0)
      name.chop(1);
  }
  pthread_setname_np(pthread_self(), name.constData());
}

bool TThreadUtil::IsMainThread() {
  if (const QCoreApplication *app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == firstThread;
}

void TThreadUtil::Run(TThreadProc AProc, bool ASynchronized, int ADelay, TThreadProc AOnFinishedEvent,
                      TThreadPriority APriority) const {
  StartThread(std::move(AProc), ASynchronized, ADelay, std::move(AOnFinishedEvent), APriority, nullptr);
}

void TThreadUtil::RunMain(TThreadProc AProc, int ADelay, TThreadProc AOnFinishedEvent,
                          TThreadPriority APriority) const {
  Run(std::move(AProc), true, ADelay, std::move(AOnFinishedEvent), APriority);
}

void TThreadUtil::RunWait(TThreadProc AProc, TThreadPriority APriority) const {
  auto completion = std::make_shared<TCompletion>();
  StartThread(std::move(AProc), false, 0, {}, APriority, completion);

  if (!QCoreApplication::instance()) {
    std::unique_lock lock(completion->Lock);
    completion->Done.wait(lock, [&] { return completion->IsSet; });
    return;
  }
  QEventLoop loop;
  {
    const std::lock_guard lock(completion->Lock);
    if (completion->IsSet)
      return;
    completion->Loop = &loop;
  }
  // Set() posts quit to the loop under the lock, so it cannot be lost between the check and exec().
  for (;;) {
    loop.exec();
    const std::lock_guard lock(completion->Lock);
    if (completion->IsSet) {
      completion->Loop = nullptr;
      return;
    }
  }
}

void TThreadUtil::Synchronize(const TThreadProc &AProc) const {
  if (!AProc)
    return;
  if (IsMainThread()) {
    AProc();
    return;
  }
  RunOnMainWaiting(AProc, "DebugThread: TThreadUtil.Synchronize");
}

void TThreadUtil::Queue(TThreadProc AProc) const {
  if (!AProc)
    return;
  QCoreApplication *app = QCoreApplication::instance();
  if (IsMainThread() || !app) {
    AProc();
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [AProc = std::move(AProc)] {
        try {
          AProc();
        } catch (...) {
          ReportFailure("DebugThread: TThreadUtil.Queue", std::current_exception());
        }
      },
      Qt::QueuedConnection);
}
