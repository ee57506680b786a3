// The end of play of TUniPlayer: preload, mix, fades, pause on end, and the silence detector.

#include "audio/player/Audio_UniPlayer.h"

#include "audio/Audio_Clock.h"
#include "audio/player/Audio_UniPlayerDetail.h"
#include "foundation/Exception_Functions.h"
#include "media/MarkArithmetic.h"

#include <algorithm>
#include <cmath>

using uniplayer::msText;
using uniplayer::THoldOff;

// Mix logic

void TUniPlayer::DisableOnMix() {
  // With both flags set, doPreload and Mix return at once and stopFadeMix skips both steps until a
  // reset clears them; its stop and pause check still runs.
  FPreloaded = true;
  FMixed = true;
}

// The caller holds FLock. Clearing FIsMixing also lets updatePlayMarksLocked and SetSimpleFade
// rebuild the marks again.
void TUniPlayer::resetMixStateLocked() {
  FPreloaded = false;
  FIsMixing = false;
  FMixed = false;
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
}

void TUniPlayer::ResetMixState() {
  std::lock_guard lock(FLock);
  resetMixStateLocked();
}

void TUniPlayer::doPreload() {
  // Test and set in one step, so that of two calls at once only one raises the event.
  if (FPreloaded.exchange(true))
    return;
  addDebugLog(QStringLiteral("DoPreload: ") + MediaName());
  raise(OnPreloadNext);
}

void TUniPlayer::Mix() {
  if (FMixed.load())
    return;
  // From here on updatePlayMarksLocked and SetSimpleFade leave the marks alone, so the running
  // fade is not rebuilt.
  FIsMixing = true;
  addDebugLog(QStringLiteral("Mix: ") + MediaName());
  {
    std::lock_guard lock(FLock);
    FAudioFile->SetRealStopNow();
  }
  FMixed = true;
  raise(OnMix);
}

void TUniPlayer::doPauseOnEnd() {
  {
    std::lock_guard lock(FLock);
    // stopFadeMix let go of the lock before this call, so the state is looked at again: a player
    // stopped or unloaded meanwhile raises nothing.
    if (!isLoadedLocked() || FStatus.load() != psPlay)
      return;
    addDebugLog(QStringLiteral("DoPauseOnEnd: ") + FMediaName);
    // Cleared before the event is raised: the pause comes once, and a handler that sets it again
    // keeps its value.
    PauseOnEnd = false;
  }
  raise(OnPauseOnEnd);
  {
    std::lock_guard lock(FLock);
    resetMixStateLocked();
    // The back end pauses as well: a kept end volume must not sound on.
    if (FIMixer)
      FIMixer->Pause();
  }
  setStatus(psPause);
}

void TUniPlayer::FadeOut(bool AMix) {
  addDebugLog(QStringLiteral("FadeOut: ") + MediaName());
  FIsMixing = true;
  // Lets Mix run once more for this fade; without AMix a mix already made stays made.
  if (AMix)
    FMixed = false;
  THoldOff hold(FEnableTimers);
  std::lock_guard lock(FLock);
  const TDurationMs position = FAudioFile->PositionMs;
  // The fade starts from the volume the envelope gives at this position, so the sound does not
  // jump.
  FAudioFile->CreateFadeOutMarks(FAudioFile->VolumeMarks.GetMarkValue(position, 0), position);
}

void TUniPlayer::FadeIn() {
  addDebugLog(QStringLiteral("FadeIn: ") + MediaName());
  THoldOff hold(FEnableTimers);
  std::lock_guard lock(FLock);
  if (FFileInfo.DurationMs.IsMax())
    FAudioFile->SetRealStartNow();
  // Must come before updatePlayMarksLocked, which does nothing while FIsMixing is set.
  resetMixStateLocked();
  if (FStatus.load() == psPlay)
    updatePositionLocked();
  updatePlayMarksLocked(FAudioFile->PositionMs);
}

void TUniPlayer::logStateLocked(const QString &AEvent, TDurationMs APlayPos, TDurationMs AMixPos) {
  if (!UseDebugLog.load())
    return;
  addDebugLog(QStringLiteral("[%1]: %2").arg(AEvent, FMediaName));
  addDebugLog(QStringLiteral("  PlayPos=") + msText(APlayPos), true);
  addDebugLog(QStringLiteral("  MixPos=") + msText(AMixPos), true);
  addDebugLog(QStringLiteral("  DeltaPos=") + msText(markmath::Sub(APlayPos, AMixPos)), true);
  addDebugLog(QStringLiteral("  MixPosition=") + msText(FAudioFile->MixPositionMs), true);
  addDebugLog(QStringLiteral("  StopPosition=") + msText(FAudioFile->StopPositionMs), true);
  addDebugLog(QStringLiteral("  Status=") + ToString(FStatus.load()), true);
  addDebugLog(QStringLiteral("  Fade=") + FAudioFile->SimpleFade.ToString(), true);
  addDebugLog(QStringLiteral("  Silence=") +
                  (FSilenceDetected.load() ? QStringLiteral("True") : QStringLiteral("False")),
              true);
  if (FIMixer) {
    addDebugLog(QStringLiteral("  MixerStatus=") + ToString(FIMixer->GetStatus()), true);
    addDebugLog(QStringLiteral("  MixerPos=") + msText(FIMixer->GetPositionMs()), true);
  }
}

// Works in three locked sections and makes the synchronized calls outside them, since Mix and
// doPauseOnEnd take FLock themselves. The positions are read once, in the first section, and the
// later checks go by those values.
void TUniPlayer::stopFadeMix() {
  enum class TStep { None, Stop, PauseOnEnd };
  TDurationMs playPos, mixPos, mixPosition, stopPosition;
  QString name;
  try {
    {
      std::lock_guard lock(FLock);
      if (FStatus.load() != psPlay || FAudioFile->IsUpdating.load())
        return;
      FAudioFile->IsUpdating = true;
      playPos = std::max(FPrevPositionMs, FAudioFile->PositionMs);
      // Except for a URL, the mix points are taken earlier by the correction plus 80 ms: with
      // FMixCorrectionMs at 20, a mix mark at 200000 gives a mixPos of 199900.
      const qint64 correction = FMediaType == dsmURL ? 0 : markmath::Add(FMixCorrectionMs, 80);
      mixPos = std::max<qint64>(markmath::Sub(FAudioFile->MixFade.GetValue(wmOutMix), correction), 0);
      mixPosition = std::max<qint64>(markmath::Sub(FAudioFile->MixPositionMs, correction), 0);
      stopPosition = FAudioFile->StopPositionMs;
      FAudioFile->IsUpdating = false;
      name = FMediaName;
      if (playPos <= 0)
        return;
      // Due FPreloadMs before the earlier of the two mix points: with 199900 and 10000, from
      // 189900 on. A mix point of 0 makes it due as soon as play has moved.
      if (!FPreloaded.load() &&
          playPos >= markmath::Sub(std::min(mixPos, mixPosition), std::max<qint64>(FPreloadMs, 0))) {
        logStateLocked(QStringLiteral("Preload"), playPos, mixPos);
      } else {
        name.clear();
      }
    }
    if (!name.isEmpty())
      ThreadUtil.Synchronize([this] { doPreload(); });

    bool mix = false;
    TStep step = TStep::None;
    {
      std::lock_guard lock(FLock);
      // The preload event ran without the lock and may have ended or paused the play.
      if (FStatus.load() != psPlay)
        return;
      // Pausing at the end never mixes; the stop check below still runs, or the pause at the
      // end could never come once the mix position is passed.
      if (FPreloaded.load() && !FMixed.load() && mixPos > 0 && playPos >= mixPos && !PauseOnEnd.load()) {
        FIsMixing = true;
        logStateLocked(QStringLiteral("Mix"), playPos, mixPos);
        mix = true;
      }
    }
    if (mix) {
      ThreadUtil.Synchronize([this] { Mix(); });
      FMixed = true;
    }
    {
      std::lock_guard lock(FLock);
      // PauseOnEnd wins when both are set.
      if ((StopOnFadeOut.load() || PauseOnEnd.load()) && playPos >= stopPosition) {
        step = PauseOnEnd.load() ? TStep::PauseOnEnd : TStep::Stop;
        logStateLocked(step == TStep::PauseOnEnd ? QStringLiteral("PauseOnEnd") : QStringLiteral("Stop"), playPos,
                       mixPos);
      }
    }
    if (step == TStep::PauseOnEnd)
      ThreadUtil.Synchronize([this] { doPauseOnEnd(); });
    else if (step == TStep::Stop)
      ThreadUtil.Synchronize([this] { Stop(); });
  } catch (const std::exception &E) {
    addDebugLog(QStringLiteral("ERROR: StopFadeMix: ") + QString::fromUtf8(E.what()));
    ExceptionUtil.Details(MediaName());
    ExceptionUtil.Log(E);
    ThreadUtil.Synchronize([this] { Stop(); });
  }
}

// ---------------------------------------------------------------------------------------------
// Silence detector

void TUniPlayer::SetSilenceDetected(bool ASilenceDetected) {
  if (FSilenceDetected.exchange(ASilenceDetected) == ASilenceDetected)
    return;
  std::lock_guard lock(FLock);
  FSilenceDetectorTimeMs = 0;
}

void TUniPlayer::ResetSilenceDetected() {
  std::lock_guard lock(FLock);
  FSilenceDetectorPercent = 0;
  FSilenceDetected = false;
  FSilenceDetectorTimeMs = 0;
  // Zero makes the next measurement take its elapsed time as 0 instead of spanning the gap.
  FLastMeasureTimeMs = 0;
}

void TUniPlayer::DoOnSilenceDetector() { raise(OnSilenceDetector); }

// The caller holds FLock, so events are only collected here; DoPositionTimer runs them after
// releasing it.
void TUniPlayer::silenceDetectorLocked(QList<std::function<void()>> &AEvents) {
  if (FAudioFile->IsUpdating.load())
    return;
  const TSimpleFade &fade = FAudioFile->SimpleFade;
  const int32_t level = (FMeter[0] + FMeter[1]) / 2;
  const double percent = FloatRound(double(fade.GetValue(wmAutoVolume)) / 1000.0, 3);
  // The fade gives the level in thousandths of a percent of 32768: 1500 is 1.5 percent, a
  // threshold of 492.
  const int32_t threshold = int32_t(std::nearbyint(percent * 32768.0 / 100.0));
  const int64_t now = AudioClockMs();
  const int64_t elapsed = FLastMeasureTimeMs == 0 ? 0 : now - FLastMeasureTimeMs;
  FLastMeasureTimeMs = now;
  const bool detected = FSilenceDetected.load();
  qint64 delay = std::max<qint64>(fade.GetValue(wmAutoDelay), 100);
  if (detected && fade.GetValue(wmAutoDelayOn) > 0)
    delay = std::max<qint64>(fade.GetValue(wmAutoDelayOn), 100);
  const bool counting = detected ? level > threshold : level < threshold;
  if (counting && FSilenceDetectorTimeMs == 0)
    FSilenceDetectorTimeMs = now;
  // Moving the start forward shortens the count: 300 ms counted, then a 50 ms tick on the other
  // side, leaves 250. The cap at now keeps it from going negative.
  if (!counting && FSilenceDetectorTimeMs != 0)  // drains at twice the rate it builds up
    FSilenceDetectorTimeMs = std::min(FSilenceDetectorTimeMs + 2 * elapsed, now);
  if (FSilenceDetectorTimeMs != 0 && FSilenceDetectorTimeMs + delay < now) {
    FSilenceDetected = !detected;
    FSilenceDetectorTimeMs = 0;
    AEvents.append([this] { DoOnSilenceDetector(); });
  }
  double p = FSilenceDetectorTimeMs != 0 ? double(now - FSilenceDetectorTimeMs) / double(delay) : 0;
  // The result is a fraction from 0 (sound) to 1 (silence). With a delay of 2000 and 500 counted
  // it is 0.25 on the way to silence and 0.75 on the way back, so it does not jump when the state
  // flips.
  if (FSilenceDetected.load())
    p = 1 - p;
  FSilenceDetectorPercent = p;
}
