// The timer jobs of TUniPlayer: mix, position and device, on one timer thread.

#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_Clock.h"
#include "audio/player/Audio_UniPlayerDetail.h"
#include "foundation/Exception_Functions.h"
#include "media/MarkArithmetic.h"

#include <exception>

using uniplayer::DeviceJobMs;
using uniplayer::steadyMs;

// Timers

void TUniPlayer::doTimer() {
  // A failing job leaves the others to run; the mix and device jobs' failures reach the timer's
  // report, the position job's are only logged.
  std::exception_ptr failure;
  try {
    DoMixTimer();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    DoPositionTimer();
  } catch (...) {
    ExceptionUtil.Details(QStringLiteral("DebugTimer: TUniPlayer.FPositionTimer"));
    ExceptionUtil.Log(std::current_exception());
  }
  const int64_t now = steadyMs();
  if (now >= FDeviceDueMs.load()) {
    // A tick held up (the main thread ran an event) does not make the device job run twice.
    FDeviceDueMs = now + DeviceJobMs;
    try {
      DoDeviceTimer();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TUniPlayer::DoMixTimer() {
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FStatus.load() == psStop)
      return;
  }
  stopFadeMix();
}

void TUniPlayer::DoPositionTimer() {
  QList<std::function<void()>> events;
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FStatus.load() == psStop)
      return;
    if (!FAudioFile->IsUpdating.load()) {
      try {
        if (FStatus.load() == psPlay) {
          updatePositionLocked();
          applyVolumeLocked();
        } else if (FStatus.load() == psPause) {
          FAudioFile->StartTime_Stored = markmath::Sub(AudioClockMs(), FAudioFile->PositionMs);
        }
      } catch (const std::exception &E) {
        addDebugLog(QStringLiteral("ERROR: SetPositionAndPlayMarks: ") + QString::fromUtf8(E.what()));
      }
    }
    updateMetersLocked();
    if (FIMixer->GetStatus() != psLoad)
      silenceDetectorLocked(events);
  }
  for (const auto &event : events)
    ThreadUtil.Synchronize(event);
}

void TUniPlayer::DoDeviceTimer() {
  {
    std::lock_guard lock(FLock);
    if (!isLoadedLocked() || !FEnableTimers.load() || FMixerDevice->IsReal())
      return;
  }
  SetRealMixerDevice();  // the "Default" choice follows the server's default output
}
