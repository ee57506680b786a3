#pragma once

// The geometry of the waveform view as pure functions: the layout of the wave area, time <-> x,
// level <-> y, the time scale, the shown span, zoom and scrolling, and hit squares. No widget is
// needed, so tests check them on tables. Every conversion is done in double and saturated: values
// from a hostile tag (10^15 s, the no-limit marker), an empty view or a file without peaks never
// overflow or divide by zero. Any thread.

#include "foundation/TimeUtil.h"
#include "foundation/Values.h"
#include "media/SimpleFade.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace waveform {

/// Full scale of a peak value.
inline constexpr double kFullScale = 32768.0;
/// Level of 100 % in thousandths of a percent.
inline constexpr qint64 kLevelMax = 100000;
/// The span shown when the file's duration is unknown.
inline constexpr TDurationMs kDefaultSpanMs = 30000;
/// Zooming in stops once one peak step is wider than this (pixels).
inline constexpr double kMaxStepPixels = 5.0;
/// Side of the square around a mark's point in which the mouse picks it (pixels).
inline constexpr int kHitSquare = 20;

/// The wave area and the bars around it, in control pixels. Left/Top/Right/Bottom follow the
/// layout's rule (Right = width - 15, ...); Width and Height may be 0 or negative for tiny views.
struct TWaveLayout {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  /// The overview bar above the area (empty without it).
  int ProgressTop = 0, ProgressBottom = 0;
  int YCenter = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  QRect WaveRect() const { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }
  QRect ProgressRect() const { return QRect(QPoint(Left, ProgressTop), QPoint(Right - 1, ProgressBottom - 1)); }
  bool Contains(QPoint P) const { return P.x() >= Left && P.x() < Right && P.y() >= Top && P.y() < Bottom; }
  bool InProgress(QPoint P) const {
    return ProgressBottom > ProgressTop && P.x() >= Left && P.x() < Right && P.y() >= ProgressTop &&
           P.y() < ProgressBottom;
  }
};

/// AScale multiplies the 96-dpi pixel constants (1.0 at 96 dpi).
TWaveLayout ComputeLayout(QSize AControl, bool ADBScale, bool AProgressBar, double AScale = 1.0);

/// Pixel factors of one layout, span and zoom.
struct TWaveScale {
  double PxPerMs = 1;      ///< unzoomed (the progress bar)
  double PxPerZoomMs = 1;  ///< zoomed
  double PxPerZoomStep = 1;
  double PxPerAmp = 1;
  double ZoomX = 1;
  TDurationMs SpanMs = kDefaultSpanMs;
};

/// APeakCount steps cover AFileDurationMs; without peaks a step lasts 1000 / ASamplesPerSec ms.
TWaveScale ComputeScale(const TWaveLayout &ALayout, TDurationMs ASpanMs, double AZoomX, int APeakCount,
                        TDurationMs AFileDurationMs, int ASamplesPerSec);

/// A double rounded half to even and held in int range (pixels).
int ToPixel(double AValue);
/// Time to x on the zoomed scale (rounded; far-off times land far outside, never overflow).
int TimeToX(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs AStartMs, TDurationMs ATimeMs);
/// x to time, truncated (saturated).
TDurationMs XToTime(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs AStartMs, int AX);
/// Time to x on the unzoomed scale of the progress bar.
int TimeToProgressX(const TWaveLayout &ALayout, const TWaveScale &AScale, TDurationMs ATimeMs);
TDurationMs ProgressXToTime(const TWaveLayout &ALayout, const TWaveScale &AScale, int AX);
/// A mark's x inside the area (±1 pixel) clamped to Left + 1 .. Right − 1; others unchanged.
int ClampMarkX(const TWaveLayout &ALayout, int AX);
/// A level (thousandths of a percent, clamped to 0..100 %) as y above the centre line.
int LevelToY(const TWaveLayout &ALayout, const TWaveScale &AScale, qint64 ALevel);
/// A peak amplitude (0..32768) as pixels.
int AmpToPixels(const TWaveScale &AScale, double AAmplitude);
/// Mouse height to level, clamped to 0..100000 (100000 when the area has no height).
qint64 YToLevel(const TWaveLayout &ALayout, int AY);

/// The time scale: its step in pixels and milliseconds and the accuracy of its labels.
struct TTimeScale {
  int StepPx = 20;
  int Steps = 1;
  TDurationMs StepMs = 1000;
  TTimeAccuracy Accuracy = taSec;
};
/// ALabelWidth: the text width of "00:00:00,000"; AAccuracy: the coarsest accuracy allowed.
TTimeScale ComputeTimeScale(const TWaveLayout &ALayout, const TWaveScale &AScale, int ALabelWidth,
                            TTimeAccuracy AAccuracy);

/// The span kept in reach: the largest of the file duration and the absolute OutEnd, OutMix,
/// StopEnd and StopMix; 30000 for a duration of 0 or less; never more than twice the file plus a
/// minute, so that a hostile mark cannot shrink the file to nothing.
TDurationMs FullDurationMs(TDurationMs AFileDurationMs, const TSimpleFade &AAbsFade);

/// The first visible millisecond held within 0 .. span − span / zoom.
TDurationMs ClampStart(TDurationMs AStartMs, TDurationMs ASpanMs, double AZoomX);
/// The start of the last window.
TDurationMs LastWindowStart(TDurationMs ASpanMs, double AZoomX);

/// Zoom and scroll state.
struct TZoomState {
  double ZoomX = 1;
  TDurationMs StartMs = 0;
};
/// Zooms around a point: AXPos < 0 means the middle of the area and the time shown there.
/// False (state unchanged) when refused: in past 5 px per peak step, out at zoom 1.
bool Zoom(TZoomState &AState, bool AZoomIn, int AXPos, TDurationMs ATimeMs, double AMultiplier,
          const TWaveLayout &ALayout, TDurationMs ASpanMs, int APeakCount, TDurationMs AFileDurationMs,
          int ASamplesPerSec);

/// StartMS while the wave is dragged from APressX (at AAnchorStartMs) to AX.
TDurationMs DragStart(const TWaveScale &AScale, TDurationMs AAnchorStartMs, int APressX, int AX);

/// A point lies in the square that picks the mark at AMarkPoint.
bool InHitSquare(QPoint AMouse, QPoint AMarkPoint);

/// The time level of a TSimpleFade level type a dragged mark sets (wmNone when it sets none).
TWaveMarkType LevelTypeOfMark(TWaveMarkType AMarkType);

}  // namespace waveform
