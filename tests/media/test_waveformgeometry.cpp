/*
 * Checks the arithmetic that maps a sound's time and level to pixels of a waveform view and back,
 * with no window involved. View size and visible bars give a layout; layout, span, zoom and peak
 * count give a scale; conversions, time labels, zooming and dragging then work from these two. A
 * scale holds for one layout and one zoom, so the tests compute it anew after a zoom step.
 * Expected values are worked out by hand from the margins, and a changed margin shifts most of
 * them.
 */
#include "media/WaveFormGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace waveform;

namespace {

// The negated value is used below too, and fits the type, while the difference between the two
// does not.
constexpr TDurationMs kMax = std::numeric_limits<qint64>::max();

// Takes marks in their stored form and converts them once all are set, as FullDurationMs compares
// absolute times. An wmOutMix of -2000 in a 180000 ms file ends up at 182000.
TSimpleFade AbsFade(TDurationMs ADuration, std::initializer_list<std::pair<TWaveMarkType, TDurationMs>> AValues) {
  TSimpleFade f;
  for (auto [type, value] : AValues)
    f.SetValue(type, value);
  f.ToAbsolute(ADuration);
  return f;
}

}  // namespace

TEST(WaveFormGeometry, LayoutOfTheAreaAndBars) {
  struct Case {
    const char *name;
    QSize size;
    bool dbScale, progress;
    // The centre matches top plus half the height, with the half cut toward zero: 20 + 265 / 2 =
    // 152. For the 0x0 view it is 20 + (-35) / 2 = 20 - 17 = 3, where halving the sum of top and
    // bottom would give 2.
    int left, top, right, bottom, center;
  } cases[] = {
      {"all bars", {800, 300}, true, true, 30, 20, 785, 285, 152},
      {"no scale", {800, 300}, false, true, 5, 20, 785, 285, 152},
      {"no progress bar", {800, 300}, true, false, 30, 5, 785, 285, 145},
      {"bare", {100, 100}, false, false, 5, 5, 85, 85, 45},
      {"0x0 view", {0, 0}, true, true, 30, 20, -15, -15, 3},
  };
  for (const Case &c : cases) {
    const TWaveLayout l = ComputeLayout(c.size, c.dbScale, c.progress);
    EXPECT_EQ(l.Left, c.left) << c.name;
    EXPECT_EQ(l.Top, c.top) << c.name;
    EXPECT_EQ(l.Right, c.right) << c.name;
    EXPECT_EQ(l.Bottom, c.bottom) << c.name;
    EXPECT_EQ(l.YCenter, c.center) << c.name;
  }
  const TWaveLayout l = ComputeLayout({800, 300}, true, true);
  EXPECT_EQ(l.ProgressTop, 5);
  // One pixel above the area's top of 20, so bar and waveform share no row.
  EXPECT_EQ(l.ProgressBottom, 19);
  EXPECT_TRUE(ComputeLayout({0, 0}, true, true).IsEmpty());
  // Not only a zero size counts as empty: here the right edge is 30 - 15 = 15, left of the left
  // edge at 30.
  EXPECT_TRUE(ComputeLayout({30, 30}, true, true).IsEmpty());
  EXPECT_EQ(ComputeLayout({800, 300}, true, true, 2.0).Left, 60);
}

TEST(WaveFormGeometry, TimeAndLevelConversions) {
  const TWaveLayout l = ComputeLayout({1020, 300}, false, false);  // width 1000, height 280
  // 2000 peaks over 100000 ms make one peak 50 ms wide, and 1000 px over the same span give 0.01
  // px per ms.
  const TWaveScale s = ComputeScale(l, 100000, 1, 2000, 100000, 20);
  EXPECT_DOUBLE_EQ(s.PxPerMs, 0.01);
  EXPECT_DOUBLE_EQ(s.PxPerZoomStep, 0.5);  // 50 ms steps
  struct Case {
    TDurationMs start, time;
    // x is 5 + (time - start) * 0.01, so a time before the start lies left of the area: -1000
    // gives -5. The times fall on whole pixels, which is why the way back can be compared exactly.
    int x;
  } times[] = {{0, 0, 5}, {0, 50000, 505}, {0, 100000, 1005}, {10000, 10000, 5}, {0, -1000, -5}};
  for (const Case &c : times) {
    EXPECT_EQ(TimeToX(l, s, c.start, c.time), c.x) << c.time;
    EXPECT_EQ(XToTime(l, s, c.start, c.x), c.time) << c.x;
  }
  // Zoomed 4 times: a quarter of the span across the width.
  const TWaveScale z = ComputeScale(l, 100000, 4, 2000, 100000, 20);
  EXPECT_EQ(TimeToX(l, z, 50000, 75000), 1005);
  EXPECT_EQ(XToTime(l, z, 50000, 505), 62500);

  struct Level {
    qint64 level;
    // Levels run from 0 at the centre line, y 145, to 100000 at the top, y 5: 50000 lies 70 px
    // above the centre, at 75. Values outside that range stop at its ends.
    int y;
  } levels[] = {{0, 145}, {100000, 5}, {50000, 75}, {200000, 5}, {-5, 145}};
  for (const Level &c : levels)
    EXPECT_EQ(LevelToY(l, s, c.level), c.y) << c.level;
  struct Height {
    int y;
    // The half below the centre is not mirrored: y 200 gives level 0.
    qint64 level;
  } heights[] = {{145, 0}, {5, 100000}, {75, 50000}, {-40, 100000}, {200, 0}};
  for (const Height &c : heights)
    EXPECT_EQ(YToLevel(l, c.y), c.level) << c.y;
  // Marks inside the area (±1 px) are clamped to the area; others are left where they are.
  EXPECT_EQ(ClampMarkX(l, 4), 6);
  // The clamp stops one pixel inside the edge: the area ends at 1005, the mark goes to 1004.
  EXPECT_EQ(ClampMarkX(l, 1006), 1004);
  EXPECT_EQ(ClampMarkX(l, 2000), 2000);
}

TEST(WaveFormGeometry, HostileValuesNeverOverflow) {
  struct Case {
    const char *name;
    QSize size;
    // With start at kMax and time at -kMax, a plain 64-bit subtraction of the two would overflow.
    TDurationMs span, duration, start, time;
    int peaks;
  } cases[] = {
      {"10^15 s", {800, 300}, 1000000000000000000, 1000000000000000000, 0, 1000000000000000000, 100},
      {"no-limit marker", {800, 300}, 60000, 60000, 0, kMax, 100},
      {"negative", {800, 300}, 60000, 60000, 0, -kMax, 100},
      {"start at the marker", {800, 300}, 60000, 60000, kMax, -kMax, 100},
      {"0x0 view", {0, 0}, 60000, 60000, 0, 30000, 100},
      {"30x30 view", {30, 30}, 60000, 60000, 0, 30000, 100},
      {"0 ms file", {800, 300}, 0, 0, 0, 30000, 0},
      {"no peaks", {800, 300}, 60000, 60000, 0, 30000, 0},
  };
  for (const Case &c : cases) {
    const TWaveLayout l = ComputeLayout(c.size, true, true);
    const TWaveScale s = ComputeScale(l, c.span, 1, c.peaks, c.duration, 20);
    // A span of 0 ms or a peak count of 0 must not reach a division, which would give infinity or
    // NaN here.
    EXPECT_TRUE(std::isfinite(s.PxPerZoomMs) && std::isfinite(s.PxPerZoomStep)) << c.name;
    const int x = TimeToX(l, s, c.start, c.time);
    // Half the range of int, which leaves room to add pixel offsets to x afterwards.
    EXPECT_LE(std::abs(x), 1 << 30) << c.name;
    (void)XToTime(l, s, c.start, x);
    (void)LevelToY(l, s, c.time);
    (void)YToLevel(l, x);
    const TTimeScale t = ComputeTimeScale(l, s, 80, taSec);
    EXPECT_GE(t.StepMs, 1) << c.name;
    EXPECT_GE(t.Steps, 1) << c.name;
    TZoomState zs;
    // The refusals are ignored on purpose: calls past the limit must still leave a usable state.
    for (int i = 0; i < 200; ++i)
      Zoom(zs, true, -1, 0, 2, l, c.span, c.peaks, c.duration, 20);
    EXPECT_TRUE(std::isfinite(zs.ZoomX)) << c.name;
    EXPECT_GE(zs.StartMs, 0) << c.name;
  }
  // The span: the file plus marks after its end, capped at twice the file plus a minute.
  EXPECT_EQ(FullDurationMs(0, TSimpleFade()), 30000);
  EXPECT_EQ(FullDurationMs(-1, TSimpleFade()), 30000);
  TSimpleFade hostile;
  // Written straight into the array, since ToAbsolute would shift the value by the duration.
  hostile.FValues[wmOutMix] = -1000000000000000000;  // absolute values far before the start
  hostile.FValues[wmStopMix] = kMax;
  // The cap at work: 2 * 200000 + 60000 = 460000.
  EXPECT_EQ(FullDurationMs(200000, hostile), 460000);
  // Doubling this duration would overflow, so the result has to stay at the largest value.
  EXPECT_EQ(FullDurationMs(kMax, TSimpleFade()), kMax);
}

TEST(WaveFormGeometry, SpanWidenedByMarksAfterTheEnd) {
  // An OutMix 2 s after the end (stored as −2 s) keeps it reachable.
  EXPECT_EQ(FullDurationMs(180000, AbsFade(180000, {{wmOutMix, -2000}})), 182000);
  // A positive value counts back from the end, to 177000, which lies inside the file and widens
  // nothing.
  EXPECT_EQ(FullDurationMs(180000, AbsFade(180000, {{wmOutMix, 3000}})), 180000);
  TSimpleFade stop;
  stop.FValues[wmStopStart] = 179000;
  stop.FValues[wmStopLength] = 5000;
  // The stop fade ends at start plus length, 179000 + 5000.
  EXPECT_EQ(FullDurationMs(180000, stop), 184000);
}

TEST(WaveFormGeometry, TimeScaleStepAndAccuracy) {
  struct Case {
    const char *name;
    int width;
    TDurationMs span;
    double zoom;
    TTimeAccuracy setting;
    int steps;
    // The last case: 120 px of 1300 px over 600000 ms are about 55385 ms, which whole seconds turn
    // into 55000.
    TDurationMs stepMs;
    TTimeAccuracy accuracy;
  } cases[] = {
      // label 80 px: a step of 120 px.
      {"10 min over 1200 px", 1200, 600000, 1, taSec, 10, 60000, taSec},
      {"1 min over 1200 px", 1200, 60000, 1, taSec, 10, 6000, taDSec},
      {"zoomed to 6 s", 1200, 60000, 10, taSec, 10, 600, taSSec},
      {"zoomed to 0,6 s", 1200, 60000, 100, taSec, 10, 60, taMSec},
      {"finer setting wins", 1200, 600000, 1, taSSec, 10, 60000, taSSec},
      {"step rounded to the accuracy", 1300, 600000, 1, taSec, 11, 55000, taSec},
  };
  for (const Case &c : cases) {
    // The margins take 5 px on the left and 15 on the right, so the area is exactly the case's
    // width.
    const TWaveLayout l = ComputeLayout({c.width + 20, 200}, false, false);
    const TWaveScale s = ComputeScale(l, c.span, c.zoom, 0, c.span, 20);
    const TTimeScale t = ComputeTimeScale(l, s, 80, c.setting);
    EXPECT_EQ(t.Steps, c.steps) << c.name;
    EXPECT_EQ(t.StepMs, c.stepMs) << c.name;
    EXPECT_EQ(t.Accuracy, c.accuracy) << c.name;
  }
  // An empty area gives whole seconds.
  const TWaveLayout empty = ComputeLayout({0, 0}, false, false);
  EXPECT_EQ(ComputeTimeScale(empty, ComputeScale(empty, 1000, 1, 0, 1000, 20), 80, taSec).Accuracy, taSec);
}

TEST(WaveFormGeometry, ZoomKeepsTheTimeUnderTheMouseAndStopsAtItsLimits) {
  const TWaveLayout l = ComputeLayout({1020, 300}, false, false);
  const TDurationMs span = 600000;
  const int peaks = 600 * 2205;  // 10 minutes at 2205 steps per second
  TZoomState z;
  EXPECT_FALSE(Zoom(z, false, 300, 0, 2, l, span, peaks, span, 2205)) << "out at zoom 1";
  EXPECT_EQ(z.ZoomX, 1);
  // The time under x = 300 stays there through every zoom step in (to a millisecond: StartMS is
  // whole milliseconds).
  int steps = 0;
  for (;;) {
    const TDurationMs before = XToTime(l, ComputeScale(l, span, z.ZoomX, peaks, span, 2205), z.StartMs, 300);
    if (!Zoom(z, true, 300, before, 2, l, span, peaks, span, 2205))
      break;
    const TWaveScale s = ComputeScale(l, span, z.ZoomX, peaks, span, 2205);
    // One millisecond for the rounded start plus the time one pixel covers, as x itself is whole
    // pixels. Each step is compared with the view just before it, not with the first one.
    EXPECT_NEAR(double(XToTime(l, s, z.StartMs, 300)), double(before), 1 + 1 / s.PxPerZoomMs) << z.ZoomX;
    // Ends the test if Zoom keeps accepting, instead of looping forever.
    ASSERT_LT(++steps, 64);
  }
  // At zoom 1 a peak is 1000 / 1323000 px wide, about 0.00076. Twelve doublings give 3.1 px, still
  // accepted; the thirteenth gives 6.2, and the next call is refused.
  EXPECT_EQ(steps, 13);
  // Refused once a step is wider than 5 px, not before.
  const TWaveScale last = ComputeScale(l, span, z.ZoomX, peaks, span, 2205);
  EXPECT_GT(last.PxPerZoomStep, kMaxStepPixels);
  EXPECT_LE(last.PxPerZoomStep / 2, kMaxStepPixels);
  // Back out to 1, then refused.
  while (Zoom(z, false, -1, 0, 2, l, span, peaks, span, 2205))
    ;
  // Exact comparison works because halving powers of two loses nothing in a double.
  EXPECT_EQ(z.ZoomX, 1);
  EXPECT_EQ(z.StartMs, 0);
  // Without peaks the limit uses the resolution (50 ms steps at 20 per second).
  TZoomState np;
  while (Zoom(np, true, -1, 0, 2, l, 30000, 0, 30000, 20))
    ;
  // 50 ms are 1.67 px at zoom 1, so zooming ends at 4 with 6.67 px.
  EXPECT_GT(ComputeScale(l, 30000, np.ZoomX, 0, 30000, 20).PxPerZoomStep, kMaxStepPixels);
}

TEST(WaveFormGeometry, ScrollingStaysInsideTheSpan) {
  EXPECT_EQ(ClampStart(5000, 60000, 1), 0) << "always 0 at zoom 1";
  EXPECT_EQ(ClampStart(-5, 60000, 4), 0);
  // At zoom 4 the window shows 15000 of 60000 ms, so the last start is 45000.
  EXPECT_EQ(ClampStart(59000, 60000, 4), 45000);
  EXPECT_EQ(LastWindowStart(60000, 4), 45000);
  const TWaveLayout l = ComputeLayout({1020, 300}, false, false);
  const TWaveScale s = ComputeScale(l, 60000, 4, 0, 60000, 20);  // 15 s over 1000 px
  // 100 px at 15 ms each move the start by 1500 ms.
  EXPECT_EQ(DragStart(s, 10000, 600, 500), 11500) << "dragging left shows later times";
  EXPECT_EQ(DragStart(s, 10000, 500, 600), 8500);
}

TEST(WaveFormGeometry, HitSquareAndLevelTypes) {
  // The square reaches 10 px to each side, its edge included.
  EXPECT_TRUE(InHitSquare({110, 90}, {100, 100}));
  EXPECT_FALSE(InHitSquare({111, 100}, {100, 100}));
  EXPECT_FALSE(InHitSquare({100, 89}, {100, 100}));
  struct Case {
    // The inner ends of the fades share wmVolume, the outer ends have a level of their own, and
    // mix or trim marks have none.
    TWaveMarkType mark, level;
  } cases[] = {{wmInStart, wmInVolume}, {wmInEnd, wmVolume},       {wmOutStart, wmVolume}, {wmStopStart, wmVolume},
               {wmOutEnd, wmOutVolume}, {wmStopEnd, wmStopVolume}, {wmInMix, wmNone},      {wmTrimStart, wmNone}};
  for (const Case &c : cases)
    EXPECT_EQ(LevelTypeOfMark(c.mark), c.level) << c.mark;
}
