/*
 * Builds the volume envelope that playback follows from a stored fade. CreatePlayMarks lays out
 * the whole envelope and resolves MixFade against the duration; CreateFadeOutMarks later replaces
 * the part after the current position and caps its results at the DurationMs left by the earlier
 * call. Both, like Clear, hold IsUpdating while they work, which announces a rebuild but locks
 * nothing.
 */
#include "audio/player/Audio_FileProp.h"

#include "audio/Audio_Clock.h"
#include "audio/player/Audio_PlayerLog.h"
#include "media/MarkArithmetic.h"

namespace {

/// Sets the flag for its lifetime and restores the value it had.
class TUpdating {
public:
  // The exchange returns the earlier value, so a nested guard leaves the flag true until the
  // outermost one ends.
  explicit TUpdating(std::atomic<bool> &AFlag) : FFlag(AFlag), FOld(AFlag.exchange(true)) {}
  ~TUpdating() { FFlag = FOld; }

private:
  std::atomic<bool> &FFlag;
  bool FOld;
};

}  // namespace

TAudioFileProp::TAudioFileProp() { Clear(); }

void TAudioFileProp::Clear() {
  TUpdating updating(IsUpdating);
  VolumeMarks.Clear();
  SimpleFade.Clear();
  MixFade.Clear();
  PositionMs = DurationMs = MixPositionMs = StopPositionMs = 0;
  RealStartTime = RealStopTime = 0;
}

void TAudioFileProp::CreatePlayMarks(TDurationMs CurPosition, TDurationMs ADuration, bool SkipOnUpdating) {
  // Tested before the guard below sets the flag; after it, this check would skip every such call.
  if (SkipOnUpdating && IsUpdating.load()) {
    qCDebug(lcPlayer) << "Skip CreatePlayMarks";
    return;
  }
  TUpdating updating(IsUpdating);
  if (ADuration == -1)
    ADuration = TDurationMs::Max();
  VolumeMarks.Clear();
  DurationMs = ADuration > 0 ? ADuration : TDurationMs(0);
  // Resolved on a copy, so SimpleFade keeps its stored form for the next call.
  MixFade = SimpleFade;
  MixFade.ToAbsolute(DurationMs);
  // A fade-out that reaches past the end lengthens the play.
  DurationMs = std::max({qint64(DurationMs), qint64(MixFade.GetValue(wmOutMix)), qint64(MixFade.OutEnd())});
  MixPositionMs = DurationMs;
  StopPositionMs = DurationMs;

  using markmath::Add;
  VolumeMarks.Add(Add(CurPosition, MixFade.InStart()), 0, wmNone);
  // A second mark at the same position makes the volume jump from 0 to the fade-in's start value.
  VolumeMarks.Add(Add(CurPosition, MixFade.InStart()), SimpleFade.GetValue(wmInVolume), wmNone);
  VolumeMarks.Add(Add(CurPosition, MixFade.InEnd()), SimpleFade.Volume(), wmNone);
  if (DurationMs.IsMax())
    return;
  VolumeMarks.Add(MixFade.OutStart(), SimpleFade.Volume(), wmNone);
  VolumeMarks.Add(MixFade.OutEnd(), SimpleFade.GetValue(wmOutVolume), wmNone);
  if (SimpleFade.GetValue(wmOutVolume) > 0 && !SimpleFade.KeepEndVolume)
    VolumeMarks.Add(MixFade.OutEnd(), 0, wmNone);
}

void TAudioFileProp::CreateFadeOutMarks(TDurationMs CurrentVolume, TDurationMs CurPosition) {
  TUpdating updating(IsUpdating);
  using markmath::Add;
  using markmath::Sub;
  const TDurationMs stopLength = SimpleFade.GetValue(wmStopLength);
  const TDurationMs stopMix = SimpleFade.GetValue(wmStopMix);
  // The longer of the two values sets the end: from 10000 with stop length 2000 and stop mix 3000
  // it is 13000, so the fade starts at 11000 and the mix point is 10000.
  const TDurationMs end = Add(CurPosition, std::max(qint64(stopLength), qint64(stopMix)));
  MixPositionMs = end;
  MixFade.SetValue(wmOutLength, stopLength);
  MixFade.SetValue(wmOutStart, Sub(end, stopLength));
  MixFade.SetValue(wmOutMix, Sub(end, stopMix));
  MixFade.SetValue(wmOutVolume, SimpleFade.GetValue(wmStopVolume));
  MixPositionMs = std::min(std::max(qint64(MixFade.OutEnd()), qint64(MixFade.GetValue(wmOutMix))), qint64(DurationMs));
  StopPositionMs = std::min(qint64(MixFade.OutEnd()), qint64(DurationMs));
  MixFade.SetValue(wmAutoLength, 0);
  MixFade.UseAutoFade = false;

  VolumeMarks.DeleteMarks_After(CurPosition);
  VolumeMarks.Add(CurPosition, CurrentVolume, wmNone);
  // Holds the current volume until the fade starts, which is later than CurPosition when the stop
  // mix exceeds the stop length.
  VolumeMarks.Add(MixFade.OutStart(), CurrentVolume, wmNone);
  VolumeMarks.Add(MixFade.OutEnd(), SimpleFade.GetValue(wmStopVolume), wmNone);
  if (SimpleFade.GetValue(wmStopVolume) > 0)
    VolumeMarks.Add(MixFade.OutEnd(), 0, wmNone);
}

void TAudioFileProp::SetRealStartNow() {
  RealStartTime = NowDateTime();
  RealStopTime = 0;
  StartTime_Stored = AudioClockMs();
  PositionMs = 0;
}

void TAudioFileProp::SetRealStopNow() {
  // Only the first stop after a start counts; SetRealStartNow resets the time to 0.
  if (RealStopTime == 0)
    RealStopTime = NowDateTime();
}
