/*
 * Converts between times or levels and the pixels of a waveform control. ComputeLayout fixes the
 * drawing area, ComputeScale derives pixels per unit from it, and the conversions take both
 * results, so these must belong to the same control size, span and zoom. Zoom, DragStart and
 * ClampStart work out which part of the span is visible; the caller keeps that state. Empty areas
 * and unusable zoom factors lead to fallback values instead of a division by zero.
 */
#include "media/WaveFormGeometry.h"

#include "media/MarkArithmetic.h"

#include <algorithm>
#include <cmath>

namespace waveform {

namespace {

// Halves round away from zero: 5 at a scale of 1.5 is 7.5 and gives 8.
int Scaled(int AValue, double AScale) { return int(std::lround(AValue * AScale)); }

// Whole milliseconds from a real, truncated toward zero and saturated.
TDurationMs TruncMs(double AValue) {
  if (std::isnan(AValue))
    return 0;
  return markmath::FromReal(std::trunc(AValue));
}

// A zoom of 1 shows the whole span, so smaller, infinite or NaN factors count as 1.
double SaneZoom(double AZoomX) { return std::isfinite(AZoomX) && AZoomX >= 1 ? AZoomX : 1.0; }

}  // namespace

TWaveLayout ComputeLayout(QSize AControl, bool ADBScale, bool AProgressBar, double AScale) {
  TWaveLayout l;
  l.Left = Scaled(5, AScale) + (ADBScale ? Scaled(25, AScale) : 0);
  l.Top = Scaled(5, AScale) + (AProgressBar ? Scaled(15, AScale) : 0);
  l.Right = AControl.width() - Scaled(15, AScale);
  l.Bottom = AControl.height() - Scaled(15, AScale);
  // The bar takes the room added to Top above. At a scale of 1 Top is 20 and the bar runs from 5
  // to 19.
  if (AProgressBar) {
    l.ProgressTop = l.Top - Scaled(15, AScale);
    l.ProgressBottom = l.Top - 1;
  }
  l.YCenter = l.Top + l.Height() / 2;
  return l;
}

TWaveScale ComputeScale(const TWaveLayout &ALayout, TDurationMs ASpanMs, double AZoomX, int APeakCount,
                        TDurationMs AFileDurationMs, int ASamplesPerSec) {
  TWaveScale s;
  s.ZoomX = SaneZoom(AZoomX);
  s.SpanMs = ASpanMs;
  if (ALayout.IsEmpty() || ASpanMs <= 0)
    return s;
  const double span = double(ASpanMs);
  s.PxPerMs = ALayout.Width() / span;
  s.PxPerZoomMs = s.ZoomX * s.PxPerMs;
  double stepMs;
  if (APeakCount > 0) {
    double steps = APeakCount;
    // The peaks cover the file alone, so a longer span gets more steps at the same step length.
    // With 1000 peaks, a file of 100000 ms and a span of 150000 ms, steps becomes 1500 and a step
    // stays 100 ms.
    if (AFileDurationMs > 0 && ASpanMs > AFileDurationMs)
      steps *= span / double(AFileDurationMs);
    stepMs = span / steps;
  } else {
    // Without peaks a step is one sample; the lower limit of 1 avoids a division by zero.
    stepMs = 1000.0 / std::max(1, ASamplesPerSec);
  }
  s.PxPerZoomStep = stepMs * s.PxPerZoomMs;
  s.PxPerAmp = ALayout.Height() / kFullScale / 2.0;
  return s;
}

int ToPixel(double AValue) {
  if (std::isnan(AValue))
    return 0;
  // The value is limited before the cast, since converting a real that int cannot hold is
  // undefined.
  constexpr double kLimit = 1 << 30;
  return int(std::nearbyint(std::clamp(AValue, -kLimit, kLimit)));
}

int TimeToX(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs AStartMs, TDurationMs ATimeMs) {
  return ToPixel(ALayout.Left + AScale.PxPerZoomMs * (double(ATimeMs) - double(AStartMs)));
}

// The inverse of TimeToX, except that it truncates. With Left 30, a width of 1000, a span of
// 200000, zoom 4 and a start of 50000, 50000 ms are visible and x 530 gives 75000.
TDurationMs XToTime(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs AStartMs, int AX) {
  if (ALayout.Width() <= 0)
    return AStartMs;
  const double visible = double(AScale.SpanMs) / SaneZoom(AScale.ZoomX);
  return TruncMs(double(AStartMs) + visible * (AX - ALayout.Left) / ALayout.Width());
}

// The progress bar shows the whole span, so neither zoom nor window start enters here.
int TimeToProgressX(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs ATimeMs) {
  return ToPixel(ALayout.Left + AScale.PxPerMs * double(ATimeMs));
}

TDurationMs ProgressXToTime(const TWaveLayout &ALayout, const TWaveScale &AScale, int AX) {
  if (ALayout.Width() <= 0)
    return 0;
  return TruncMs(double(AScale.SpanMs) * (AX - ALayout.Left) / ALayout.Width());
}

// A mark on the edge or one pixel past it is drawn just inside: with Left at 30, 29 becomes 31.
// Positions further out come back unchanged and stay out of view.
int ClampMarkX(const TWaveLayout &ALayout, int AX) {
  if (AX < ALayout.Left - 1 || AX > ALayout.Right + 1)
    return AX;
  // In a very narrow area Right - 1 may fall below Left + 1, and std::clamp needs its bounds in
  // order.
  const int hi = std::max(ALayout.Left + 1, ALayout.Right - 1);
  return std::clamp(AX, ALayout.Left + 1, hi);
}

int AmpToPixels(const TWaveScale &AScale, double AAmplitude) { return ToPixel(AAmplitude * AScale.PxPerAmp); }

int LevelToY(const TWaveLayout &ALayout, const TWaveScale &AScale, qint64 ALevel) {
  const double level = double(std::clamp<qint64>(ALevel, 0, kLevelMax));
  return ALayout.YCenter - AmpToPixels(AScale, level * kFullScale / double(kLevelMax));
}

qint64 YToLevel(const TWaveLayout &ALayout, int AY) {
  // A half height of zero would divide by zero below.
  if (ALayout.Top == ALayout.YCenter)
    return kLevelMax;
  const double level = double(kLevelMax) * (AY - ALayout.YCenter) / double(ALayout.Top - ALayout.YCenter);
  // The inner clamp keeps the real in range for the cast; the outer one turns points below the
  // centre line into 0.
  return std::clamp<qint64>(qint64(std::trunc(std::clamp(level, -1.0, double(kLevelMax) + 1))), 0, kLevelMax);
}

TTimeScale ComputeTimeScale(const TWaveLayout &ALayout, const TWaveScale &AScale, int ALabelWidth,
                            TTimeAccuracy AAccuracy) {
  TTimeScale t;
  t.StepPx = std::max(20, ToPixel(1.5 * ALabelWidth));
  if (ALayout.IsEmpty() || AScale.PxPerZoomMs <= 0 || AScale.SpanMs <= 0) {
    t.Accuracy = std::max(taSec, AAccuracy);
    return t;
  }
  const int width = ALayout.Width();
  t.Steps = std::max(1, ToPixel(double(width) / t.StepPx));
  const TDurationMs stepMs = markmath::FromReal(double(width) / t.Steps / AScale.PxPerZoomMs);
  // With a width of 1000, labels of 60 and 0.02 pixels per ms, StepPx starts at 90 and 11 steps
  // fit. Each is about 4545 ms, which selects taDSec.
  TTimeAccuracy accuracy = stepMs > 10000 ? taSec : stepMs > 1000 ? taDSec : stepMs > 100 ? taSSec : taMSec;
  t.Accuracy = std::max(accuracy, AAccuracy);
  t.StepMs = std::max<TDurationMs>(1, TTimeUtil::MsRound(t.Accuracy, stepMs));
  t.StepPx = width / t.Steps;
  return t;
}

TDurationMs FullDurationMs(TDurationMs AFileDurationMs, const TSimpleFade &AAbsFade) {
  const TDurationMs duration = AFileDurationMs > 0 ? AFileDurationMs : kDefaultSpanMs;
  TDurationMs span = duration;
  for (TWaveMarkType t : {wmOutEnd, wmOutMix, wmStopEnd, wmStopMix})
    span = std::max(span, AAbsFade.GetValue(t));
  // Marks past the end widen the span, but to no more than twice the duration plus a minute:
  // 180000 allows 420000.
  const TDurationMs cap = markmath::Add(markmath::Add(duration, duration), 60000);
  return std::min(span, cap);
}

TDurationMs LastWindowStart(TDurationMs ASpanMs, double AZoomX) {
  const double zoom = SaneZoom(AZoomX);
  if (zoom <= 1 || ASpanMs <= 0)
    return 0;
  // A span of 200000 at zoom 4 shows 50000 at once, so the last start is 150000.
  return std::max<TDurationMs>(0, TruncMs(double(ASpanMs) - double(ASpanMs) / zoom));
}

TDurationMs ClampStart(TDurationMs AStartMs, TDurationMs ASpanMs, double AZoomX) {
  return std::clamp<TDurationMs>(AStartMs, 0, LastWindowStart(ASpanMs, AZoomX));
}

// AState changes only once all checks have passed, so a false result leaves it as it was.
bool Zoom(TZoomState &AState, bool AZoomIn, int AXPos, TDurationMs ATimeMs, double AMultiplier,
          const TWaveLayout &ALayout, TDurationMs ASpanMs, int APeakCount, TDurationMs AFileDurationMs,
          int ASamplesPerSec) {
  if (ALayout.IsEmpty() || ASpanMs <= 0)
    return false;
  const double multiplier = std::isfinite(AMultiplier) ? std::max(1.0, AMultiplier) : 1.0;
  const double zoom = SaneZoom(AState.ZoomX);
  const TWaveScale scale = ComputeScale(ALayout, ASpanMs, zoom, APeakCount, AFileDurationMs, ASamplesPerSec);
  // A negative position means no pointer: the zoom then centres on the middle of the area, and the
  // given time is replaced.
  if (AXPos < 0) {
    AXPos = ALayout.Left + ALayout.Width() / 2;
    ATimeMs = XToTime(ALayout, scale, AState.StartMs, AXPos);
  }
  double newZoom;
  if (AZoomIn) {
    if (scale.PxPerZoomStep > kMaxStepPixels)
      return false;
    newZoom = zoom * multiplier;
    if (!std::isfinite(newZoom))
      return false;
  } else {
    if (zoom <= 1)
      return false;
    // Zooming out lands on whole factors: 4 with a multiplier of 1.5 gives 3.
    newZoom = std::max(1.0, std::nearbyint(zoom / multiplier));
  }
  AState.ZoomX = newZoom;
  const double visible = double(ASpanMs) / newZoom;
  // Places ATimeMs under AXPos again. Going from zoom 4 to 8 on a span of 200000 leaves 25000
  // visible, so time 75000 at mid-width gives a start of 62500. The clamp below may shift it near
  // either end.
  const TDurationMs start = TruncMs(double(ATimeMs) - visible * (AXPos - ALayout.Left) / ALayout.Width());
  AState.StartMs = ClampStart(start, ASpanMs, newZoom);
  return true;
}

// Measured from the press point and the start held then, so rounding does not add up over many
// moves. The result is not limited to the span; ClampStart does that.
TDurationMs DragStart(const TWaveScale &AScale, TDurationMs AAnchorStartMs, int APressX, int AX) {
  if (AScale.PxPerZoomMs <= 0)
    return AAnchorStartMs;
  return TruncMs(double(AAnchorStartMs) + (APressX - AX) / AScale.PxPerZoomMs);
}

bool InHitSquare(QPoint AMouse, QPoint AMarkPoint) {
  const int half = kHitSquare / 2;
  return std::abs(AMouse.x() - AMarkPoint.x()) <= half && std::abs(AMouse.y() - AMarkPoint.y()) <= half;
}

// The end of the fade-in and the starts of both fade-outs share one level, wmVolume. Marks without
// a level give wmNone.
TWaveMarkType LevelTypeOfMark(TWaveMarkType AMarkType) {
  switch (AMarkType) {
  case wmInStart: return wmInVolume;
  case wmInEnd:
  case wmOutStart:
  case wmStopStart: return wmVolume;
  case wmOutEnd: return wmOutVolume;
  case wmStopEnd: return wmStopVolume;
  default: return wmNone;
  }
}

}  // namespace waveform
