#pragma once

// The monotonic clock of the playback code: positions, stall and silence timing, line positions
// and the null output all read it, so that a jump of the wall clock never moves them. Tests may
// switch it to a manual clock that only moves when they step it; then the null output, the back
// ends and the player all see the same time.
//
// Any thread may call every function.

#include <chrono>
#include <cstdint>

/// Milliseconds of the clock (steady_clock, or the manual clock while it is on).
int64_t AudioClockMs();
/// The same instant as a time point (microseconds of the manual clock while it is on).
std::chrono::steady_clock::time_point AudioClockNow();

/// Tests: switches the manual clock on (starting at AStartMs) or off.
void SetAudioManualClock(bool AOn, int64_t AStartMs = 1000000);
bool AudioManualClock();
/// Tests: moves the manual clock forward.
void StepAudioClock(int64_t AMs);
