// The envelope (play marks and the volume they give), the position and the meters of TUniPlayer.

#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_Clock.h"
#include "media/MarkArithmetic.h"

#include <algorithm>
#include <cmath>

// Envelope, position, volume, meters

void TUniPlayer::updatePlayMarksLocked(TDurationMs ACurPosition) {
  if (FIsMixing.load())
    return;
  FAudioFile->CreatePlayMarks(ACurPosition, FFixedDurationMs != 0 ? FFixedDurationMs : FFileInfo.DurationMs, true);
}

void TUniPlayer::SetSimpleFade(const TSimpleFade &AValue) {
  std::lock_guard lock(FLock);
  // A fade set during a mix is dropped, not kept for later.
  if (FIsMixing.load())
    return;
  FAudioFile->SimpleFade = AValue;
  updatePlayMarksLocked(0);
}

void TUniPlayer::applyVolumeLocked() {
  if (!isLoadedLocked() || FStatus.load() == psStop)
    return;
  const double v = double(FAudioFile->VolumeMarks.GetMarkValue(FAudioFile->PositionMs, 0));
  int32_t volume = int32_t(std::clamp<double>(std::nearbyint(v * FMaxVolumePercent), 0, 100000));
  if (FMuted.load())
    volume = 0;
  FVolume = volume;
  FIMixer->SetVolume(FMixerVersion == uniDirectShow ? VolumeToDirectShow(volume) : volume);
}

void TUniPlayer::updatePositionLocked() {
  if (!isLoadedLocked() || FAudioFile->StartTime_Stored == 0)
    return;
  const int64_t now = AudioClockMs();
  TDurationMs clock = std::max<qint64>(markmath::Sub(now, FAudioFile->StartTime_Stored), 0);
  // A clock that went back or leapt more than 1000 ms is not followed: with 5000 before and 7200
  // now, it is put back to 5000 and the start moved to match.
  if (clock < FPrevPositionMs || clock > markmath::Add(FPrevPositionMs, 1000)) {
    FAudioFile->StartTime_Stored = markmath::Sub(now, FPrevPositionMs);
    clock = FPrevPositionMs;
  }
  TDurationMs position = clock;
  if (!FFileInfo.DurationMs.IsMax()) {
    try {
      const qint64 mixerPosition = std::max<qint64>(FIMixer->GetPositionMs(), 0);
      // The mixer may lead the clock by 250 ms but not lag it: at clock 5000, a mixer at 5400
      // gives 5250 and one at 4900 gives 5000.
      position = std::clamp<qint64>(mixerPosition, clock, markmath::Add(clock, 250));
    } catch (...) {
      position = clock;
    }
  }
  FPrevPositionMs = position;
  // The start is moved to agree with the position just taken, so the next tick's clock goes on
  // from there.
  FAudioFile->StartTime_Stored = markmath::Sub(now, position);
  FAudioFile->PositionMs = std::max<qint64>(position, 0);
  if (position > 0)
    FIsPlayed = true;
}

void TUniPlayer::updateMetersLocked() {
  int32_t left = 0, right = 0;
  FIMixer->GetMeter(left, right);
  FMeter[0] = left;
  FMeter[1] = right;
  // The peaks hold until resetPlayStateLocked clears them.
  FMaxMeter[0] = std::max(FMaxMeter[0], left);
  FMaxMeter[1] = std::max(FMaxMeter[1], right);
}

void TUniPlayer::resetPlayStateLocked() {
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
  FSilenceDetectorPercent = 0;
  FLastMeasureTimeMs = 0;
  // Must be cleared along with the start time: a leftover position would make updatePositionLocked
  // take the new clock for one gone back and hold the old position.
  FPrevPositionMs = 0;
  FMeter[0] = FMeter[1] = FMaxMeter[0] = FMaxMeter[1] = 0;
  FAudioFile->StartTime_Stored = 0;
  FAudioFile->PositionMs = 0;
  FVolume = 0;
  FIsPlayed = false;
}
