/*
 * Imitates a sound device by arithmetic alone: written bytes only raise a counter, and elapsed
 * time moves them from queued to played. There is no thread behind it; the calls that need current
 * counts first run advance, which settles the time since the last call. All state is shared under
 * one lock.
 */
#include "audio/Audio_NullOutput.h"

#include "audio/Audio_Clock.h"

#include <algorithm>

void TNullOutput::Start(const TWaveFormatEx &AFormat, int ABufferMs) {
  std::lock_guard lock(FLock);
  FFormat = AFormat;
  // At least one block must fit; otherwise a very short buffer could never accept data.
  FCapacity = std::max<int64_t>(AFormat.MsToBytes(ABufferMs), AFormat.nBlockAlign);
  FQueued = FPlayed = 0;
  FCarry = 0;
  FRunning = true;
  FPaused = false;
  FLastTick = AudioClockNow();
}

void TNullOutput::Stop() {
  std::lock_guard lock(FLock);
  // Settles the time up to now while the output still counts as running; afterwards that playback
  // would be lost from FPlayed.
  advance();
  FRunning = false;
  FQueued = 0;
}

void TNullOutput::Pause() {
  std::lock_guard lock(FLock);
  advance();
  FPaused = true;
}

void TNullOutput::Resume() {
  std::lock_guard lock(FLock);
  FPaused = false;
  FLastTick = AudioClockNow();
}

bool TNullOutput::Running() const {
  std::lock_guard lock(FLock);
  return FRunning && !FPaused;
}

void TNullOutput::advance() {
  const TClock::time_point now = AudioClockNow();
  if (FRunning && !FPaused) {
    const double seconds = std::chrono::duration<double>(now - FLastTick).count();
    // A device plays only what it holds: time without data is not made up later.
    const double due = seconds * FFormat.nAvgBytesPerSec + FCarry;
    // Only whole blocks are played and the rest is carried over. At 176400 bytes per second and
    // 4-byte blocks, 10.01 ms make 1765.764 bytes due: 1764 are played and 1.764 carried. When the
    // queue runs dry, the carry is dropped.
    const int64_t take = std::min<int64_t>(FFormat.AlignBytes(int64_t(due)), FQueued);
    FCarry = take < FQueued ? due - double(take) : 0;
    FQueued -= take;
    FPlayed += take;
  }
  FLastTick = now;
}

int64_t TNullOutput::WritableBytes() {
  std::lock_guard lock(FLock);
  advance();
  return FRunning ? FFormat.AlignBytes(FCapacity - FQueued) : 0;
}

int64_t TNullOutput::Write(const void *, int64_t ASize) {
  std::lock_guard lock(FLock);
  advance();
  if (!FRunning || ASize <= 0)
    return 0;
  const int64_t taken = FFormat.AlignBytes(std::min(ASize, FCapacity - FQueued));
  FQueued += taken;
  return taken;
}

int64_t TNullOutput::QueuedBytes() {
  std::lock_guard lock(FLock);
  advance();
  return FQueued;
}

int64_t TNullOutput::PlayedBytes() {
  std::lock_guard lock(FLock);
  advance();
  return FPlayed;
}

int64_t TNullOutput::PlayedMs() {
  // PlayedBytes takes the lock itself and the mutex is not recursive, so it must be called before
  // locking here.
  const int64_t bytes = PlayedBytes();
  std::lock_guard lock(FLock);
  return FFormat.BytesToMs(bytes);
}
