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

void THeadlessProcessDisplay::ProcessName(const QString &AProcessName) {
  std::lock_guard lock(FNameLock);
  if (AProcessName == FName)
    return;
  FName = AProcessName;
  if (!FName.isEmpty())
    qCDebug(lcProcess).noquote() << FTitle << FName;
}

TProcessDisplayParams THeadlessProcessDisplay::ProcessParams() {
  TProcessDisplayParams params;
  params.Max = FMax;
  params.Pos = FPos;
  params.IsCanceled = FIsCanceled;
  params.IsFinished = FIsFinished;
  std::lock_guard lock(FNameLock);
  params.Name = FName;
  return params;
}

void THeadlessProcessDisplay::ProcessStart() {
  FIsCanceled = false;
  FIsFinished = false;
  qCDebug(lcProcess).noquote() << FTitle << "started";
}

void THeadlessProcessDisplay::ProcessStop() {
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
