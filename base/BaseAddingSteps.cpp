// The add's rule for one file, and its test hooks (BaseAddingSteps.h).
#include "base/BaseAddingSteps.h"

#include "base/BaseAddingPrivate.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

namespace talvenor::base::add {

TAddDecision decideAdd(int ArchiveRow, int AnyRow, int AnyPartition, int Target, bool Duplicates, bool Refresh) {
  if (ArchiveRow != -1)
    return {TAddDecision::TakeOver, TAddDecision::Added, ArchiveRow};
  if (AnyRow == -1)
    return {TAddDecision::Insert, TAddDecision::Added, -1};
  if (AnyPartition == Target && !Refresh)
    return {TAddDecision::Skip, TAddDecision::None, -1};
  if (!Duplicates)
    return {TAddDecision::Skip, TAddDecision::Ignored, -1};
  return {TAddDecision::TakeOver, TAddDecision::Ignored, AnyRow};
}

std::function<void(const QString &)> &fileReadHook() {
  static std::function<void(const QString &)> hook;
  return hook;
}

void SetFileReadHook(std::function<void(const QString &)> Hook) { fileReadHook() = std::move(Hook); }

namespace {
std::atomic<std::chrono::milliseconds::rep> &batchTimeMs() {
  static std::atomic<std::chrono::milliseconds::rep> ms{500};
  return ms;
}
}  // namespace

std::chrono::milliseconds SetBatchTime(std::chrono::milliseconds Time) {
  return std::chrono::milliseconds(batchTimeMs().exchange(Time.count()));
}

std::chrono::milliseconds batchTime() { return std::chrono::milliseconds(batchTimeMs().load()); }

}  // namespace talvenor::base::add
