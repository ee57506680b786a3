/*
 * Keeps the progress state of a running process and hands out the displays that show it.
 * CreateProcessDisplay asks the registered factory first and falls back to the headless display,
 * which reports through debug messages. The factory and the name are each guarded by a mutex of
 * their own.
 */
#include "foundation/Class_ProcessDisplay.h"

#include <QLoggingCategory>

namespace {
// Debug messages: an unattended run's standard error holds its report only; "/Debug" shows them.
Q_LOGGING_CATEGORY(lcProcess, "talvenor.process", QtInfoMsg)

std::mutex factoryLock;
TProcessDisplayFactory &factory() {
  static TProcessDisplayFactory f;
  return f;
}
}  // namespace

THeadlessProcessDisplay::THeadlessProcessDisplay(QString ATitle) : FTitle(std::move(ATitle)) {}

TProcessDisplayParams TProcessDisplayState::ProcessParams() {
  TProcessDisplayParams params;
  params.Max = FMax;
  params.Pos = FPos;
  params.IsCanceled = FIsCanceled;
  params.IsFinished = FIsFinished;
  params.Name = Name();
  return params;
}

// Compare and store share one lock, so when two threads set the same new name just one gets true
// and logs it.
bool TProcessDisplayState::SetName(const QString &AName) {
  std::lock_guard lock(FNameLock);
  if (AName == FName)
    return false;
  FName = AName;
  return true;
}

QString TProcessDisplayState::Name() const {
  std::lock_guard lock(FNameLock);
  return FName;
}

void THeadlessProcessDisplay::ProcessName(const QString &AProcessName) {
  if (SetName(AProcessName) && !AProcessName.isEmpty())
    qCDebug(lcProcess).noquote() << FTitle << AProcessName;
}

void THeadlessProcessDisplay::ProcessStart() {
  FIsCanceled = false;
  FIsFinished = false;
  qCDebug(lcProcess).noquote() << FTitle << "started";
}

void THeadlessProcessDisplay::ProcessStop() {
  // The exchange makes a repeated stop silent until ProcessStart clears the flag again.
  if (FIsFinished.exchange(true))
    return;
  qCDebug(lcProcess).noquote() << FTitle << (FIsCanceled ? "cancelled" : "finished") << FPos.load() << "/"
                               << FMax.load();
}

void SetProcessDisplayFactory(TProcessDisplayFactory AFactory) {
  std::lock_guard lock(factoryLock);
  factory() = std::move(AFactory);
}

std::shared_ptr<IProcessDisplay> CreateProcessDisplay(const QString &ATitle, bool AShowCancel) {
  // The factory is copied under the lock and called after its release, so it may itself call
  // SetProcessDisplayFactory without a deadlock.
  TProcessDisplayFactory make;
  {
    std::lock_guard lock(factoryLock);
    make = factory();
  }
  if (make)
    if (auto display = make(ATitle, AShowCancel))
      return display;
  return std::make_shared<THeadlessProcessDisplay>(ATitle);
}
