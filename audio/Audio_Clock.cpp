/*
 * Serves the time from steady_clock or, while gManual is set, from a microsecond counter that
 * moves only when stepped or set again.
 */
#include "audio/Audio_Clock.h"

#include <atomic>

namespace {
std::atomic<bool> gManual{false};
std::atomic<int64_t> gManualUs{0};
}  // namespace

int64_t AudioClockMs() {
  if (gManual.load())
    return gManualUs.load() / 1000;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::time_point AudioClockNow() {
  if (gManual.load())
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(gManualUs.load()));
  return std::chrono::steady_clock::now();
}

void SetAudioManualClock(bool AOn, int64_t AStartMs) {
  // The start time is stored before the switch, so a thread that sees the manual clock on also
  // sees its start.
  gManualUs.store(AStartMs * 1000);
  gManual.store(AOn);
}

bool AudioManualClock() { return gManual.load(); }

void StepAudioClock(int64_t AMs) { gManualUs.fetch_add(AMs * 1000); }
