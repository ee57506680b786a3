#pragma once

// The built-in "Null Output": an output device without a sound server. It takes PCM as a real
// device would, at real-time rate on a monotonic clock, and drops it, so that a player's position
// and buffers behave as on a real device in headless runs and tests. Its clock is AudioClockNow
// (Audio_Clock.h), which tests may step by hand.
//
// Any thread may call every method (one lock).

#include "foundation/WaveFormat.h"

#include <chrono>
#include <cstdint>
#include <mutex>

class TNullOutput {
public:
  using TClock = std::chrono::steady_clock;

  /// Starts empty and running with a buffer of ABufferMs of AFormat.
  void Start(const TWaveFormatEx &AFormat, int ABufferMs);
  /// Stops and drops what is queued; the played count stays until the next Start.
  void Stop();
  /// The clock stands still while paused.
  void Pause();
  void Resume();
  bool Running() const;

  /// Bytes that fit into the buffer now (whole blocks).
  int64_t WritableBytes();
  /// Takes up to WritableBytes of ASize; the count taken. The data itself is not kept.
  int64_t Write(const void *AData, int64_t ASize);
  /// Bytes queued and not yet played.
  int64_t QueuedBytes();
  /// Bytes played since Start; after an underrun the clock waits for new data, as a device does.
  int64_t PlayedBytes();
  int64_t PlayedMs();

private:
  void advance();  // under FLock

  mutable std::mutex FLock;
  TWaveFormatEx FFormat;
  int64_t FCapacity = 0;
  int64_t FQueued = 0;
  int64_t FPlayed = 0;
  double FCarry = 0;  ///< fraction of a byte the clock owes
  bool FRunning = false;
  bool FPaused = false;
  TClock::time_point FLastTick;
};
