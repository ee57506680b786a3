#pragma once

// Helpers shared by the source files of TUniPlayer; not for other units.

#include <atomic>
#include <chrono>
#include <cstdint>

#include <QString>

#include "foundation/Values.h"

namespace uniplayer {

/// Clears a flag for its lifetime and restores what it was.
class THoldOff {
public:
  explicit THoldOff(std::atomic<bool> &AFlag) : FFlag(AFlag), FOld(AFlag.exchange(false)) {}
  ~THoldOff() { FFlag = FOld; }

private:
  std::atomic<bool> &FFlag;
  bool FOld;
};

inline QString msText(TDurationMs AValue) { return QString::number(qint64(AValue)); }

// The timer thread's tick, the period of the mix and position jobs, and that of the device job.
constexpr int TimerTickMs = 20;
constexpr int64_t DeviceJobMs = 500;

inline int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace uniplayer
