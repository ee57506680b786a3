/*
 * Tests the waveform view alone: peaks read from files, painting, marks moved by mouse and cursor,
 * zoom, scrolling and playing. The tests turn times and levels into pixels with the view's own
 * layout and scale, send events straight to the view, and read back stored values or painted
 * pixels. In marks are stored as times from the start of the file, out marks and the trim end as
 * distances from its end; so expected values are often the duration minus a position. Peaks arrive
 * in the background, and a test that looks at them waits for them first.
 */
#include "media/gui/WaveFormView.h"

#include "foundation/Language_Functions.h"
#include "foundation/gui/VCL_Functions.h"
#include "audio/player/Audio_UniPlayer.h"
#include "media/gui/WaveFormEdit.h"
#include "tests/media/gui/waveformfixtures.h"
#include "tests/support/painted_texts.h"
#include "tests/support/screenshot.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <limits>

using namespace talvenor::test;
using namespace waveform;

namespace {

// The largest time there is: adding even 1 to it would overflow, which is what the test of extreme
// values builds on.
constexpr TDurationMs kMax = std::numeric_limits<qint64>::max();

class WaveFormViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        dataDir.path() + QLatin1Char('/'));
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    view.resize(820, 300);
  }

  /// A 200 s view without peaks or file and a fade without values.
  void Plain(TDurationMs ADuration = 200000) {
    view.SetFileDurationMs(ADuration);
    view.SetSimpleFade(TSimpleFade());
  }

  // Uses the start and scale of the moment, so a point has to be worked out again after zooming,
  // scrolling or resizing.
  QPoint At(TDurationMs ATime, qint64 ALevel) const {
    const TWaveLayout l = view.Layout();
    return {TimeToX(l, view.Scale(), view.StartMS(), ATime), LevelToY(l, view.Scale(), ALevel)};
  }

  void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, AKey, AMods);
    QApplication::sendEvent(&view, &e);
  }

  QTemporaryDir dataDir;
  TWaveFormView view;
};

QRgb Pixel(const QImage &AImage, QPoint APoint) { return AImage.pixel(APoint); }
// The margin of 40 keeps greys out: with red 100, blue has to be above 140.
bool Bluish(QRgb c) { return qBlue(c) > qRed(c) + 40; }
bool Reddish(QRgb c) { return qRed(c) > qBlue(c) + 40; }

}  // namespace

TEST_F(WaveFormViewTest, PeaksOfAFileLeftBlueAboveRightRedBelow) {
  const QString file = silenceToneSilenceMp3();
  ASSERT_FALSE(file.isEmpty());
  view.PaintOnLoad = true;
  view.LoadFromFile(file, 2205);
  EXPECT_TRUE(view.IsReadingFile);
  ASSERT_TRUE(waitForPeaks(view));
  EXPECT_TRUE(view.LastError.isEmpty()) << view.LastError.toStdString();
  EXPECT_NEAR(double(view.FileDurationMs()), 20000, 100);
  EXPECT_GT(view.AudioSamples().Count(), 20 * 2000);
  EXPECT_TRUE(view.HasCompletePeaks());
  saveShot(view, QStringLiteral("view-normal"));
  const QImage image = paintView(view);
  const TWaveLayout l = view.Layout();
  // The sound in this file runs from 5 s to 15 s, so 10 s lies inside the tone and 2.5 s in the
  // silence before it.
  const int toneX = TimeToX(l, view.Scale(), 0, 10000);
  const int silenceX = TimeToX(l, view.Scale(), 0, 2500);
  EXPECT_TRUE(Bluish(Pixel(image, {toneX, l.YCenter - 20}))) << "left channel above the centre";
  EXPECT_TRUE(Reddish(Pixel(image, {toneX, l.YCenter + 20}))) << "right channel below";
  EXPECT_FALSE(Bluish(Pixel(image, {silenceX, l.YCenter - 20}))) << "silence draws nothing";
  // Zoomed at the tone's start: the time under the mouse stays, the overview bar shows the window.
  const int atMouse = TimeToX(l, view.Scale(), 0, 5000);
  for (int i = 0; i < 4; ++i)
    view.ZoomIn(atMouse);
  EXPECT_EQ(view.ZoomX(), 16);
  EXPECT_NEAR(double(XToTime(l, view.Scale(), view.StartMS(), atMouse)), 5000, 100);
  saveShot(view, QStringLiteral("view-zoomed"));
  view.ResetZoom();

  // A tone on the left only: nothing red below the centre.
  view.LoadFromFile(toneLeftOnlyMp3(), 2205);
  ASSERT_TRUE(waitForPeaks(view));
  const QImage left = paintView(view);
  const int mid = TimeToX(l, view.Scale(), 0, 5000);
  EXPECT_TRUE(Bluish(Pixel(left, {mid, l.YCenter - 20})));
  EXPECT_FALSE(Reddish(Pixel(left, {mid, l.YCenter + 20})));
}

TEST_F(WaveFormViewTest, AFileSwitchedOrClearedMidReadNeverShowsTheOldPeaks) {
  const QString slow = longNoiseMp3(240);
  const QString other = toneLeftOnlyMp3();
  ASSERT_FALSE(slow.isEmpty());
  view.LoadFromFile(slow, 2205);
  // If the first read were already over, the switch below would prove nothing; so this stops the
  // test.
  ASSERT_TRUE(view.IsReadingFile);
  view.LoadFromFile(other, 2205);  // the first read is dropped
  ASSERT_TRUE(waitForPeaks(view));
  EXPECT_EQ(view.FileName(), other);
  EXPECT_NEAR(double(view.AudioSamples().DurationMs), 10000, 100);
  // Nothing of the first read arrives later either.
  waitFor([] { return false; }, 300);
  EXPECT_NEAR(double(view.AudioSamples().DurationMs), 10000, 100);

  view.LoadFromFile(slow, 2205);
  view.Clear();
  EXPECT_FALSE(view.IsReadingFile);
  EXPECT_FALSE(view.HasCompletePeaks());
  // The condition is never true, so this waits the full 300 ms and gives late results of the read
  // time to arrive.
  waitFor([] { return false; }, 300);
  EXPECT_TRUE(view.AudioSamples().IsEmpty());

  // Destroyed mid-read: the worker is aborted and waited for (sanitizers watch).
  auto doomed = std::make_unique<TWaveFormView>();
  doomed->LoadFromFile(slow, 2205);
  // Gives the worker a moment to be in the middle of the file when the view is destroyed.
  waitFor([] { return false; }, 50);
  doomed.reset();
  waitFor([] { return false; }, 100);
}

TEST_F(WaveFormViewTest, MissingFileLeavesTheError) {
  view.LoadFromFile(QStringLiteral("/nonexistent/file.mp3"), 2205);
  EXPECT_FALSE(view.IsReadingFile);
  EXPECT_EQ(view.LastError, FileNotFoundText(QStringLiteral("/nonexistent/file.mp3")));
  view.LoadFromFile(QStringLiteral("http://example.invalid/a.mp3"), 2205);
  EXPECT_FALSE(view.IsReadingFile);
}

TEST_F(WaveFormViewTest, DraggingEachMarkSetsItsValue) {
  // clang-format off
  struct Case {
    const char *name;
    TWaveMarkType mark;
    TDurationMs to;  // absolute position dragged to
    qint64 level;    // level dragged to
    // Levels are thousandths of a percent. InEnd and OutStart both write wmVolume, the level
    // between the fades, while InStart and OutEnd have levels of their own.
    std::vector<std::pair<TWaveMarkType, TDurationMs>> expected;  // stored values after
  } cases[] = {
      {"InStart keeps InEnd", wmInStart, 4000, 50000, {{wmInStart, 4000}, {wmInLength, 6000}, {wmInVolume, 50000}}},
      {"InEnd", wmInEnd, 15000, 80000, {{wmInLength, 13000}, {wmVolume, 80000}}},
      {"OutStart keeps OutEnd", wmOutStart, 185000, 90000, {{wmOutStart, 15000}, {wmOutLength, 5000}, {wmVolume, 90000}}},
      {"OutEnd", wmOutEnd, 195000, 20000, {{wmOutLength, 15000}, {wmOutVolume, 20000}}},
      {"InMix", wmInMix, 30000, 0, {{wmInMix, 30000}}},
      {"OutMix", wmOutMix, 170000, 0, {{wmOutMix, 30000}}},
      {"StopMix", wmStopMix, 150000, 0, {{wmStopMix, 50000}}},
      {"StopEnd sets only its level", wmStopEnd, 100000, 30000, {{wmStopVolume, 30000}, {wmStopLength, 80000}}},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Starting values for a file of 200 s: the fade-in runs from 2 s to 10 s, the fade-out from
    // 180 s to 190 s. Dragging InStart to 4 s leaves InEnd at 10 s, so the length becomes 6 s.
    // Dragging OutStart to 185 s stores 15 s from the end and, with OutEnd still at 190 s, a
    // length of 5 s. OutEnd at 195 s gives a length of 195 − 180 = 15 s.
    Plain();
    TSimpleFade f;
    f.SetValue(wmInStart, 2000);
    f.SetValue(wmInLength, 8000);   // InEnd at 10 s
    f.SetValue(wmOutStart, 20000);  // 180 s
    f.SetValue(wmOutLength, 10000);
    f.SetValue(wmInMix, 1000);
    f.SetValue(wmOutMix, 1000);
    f.SetValue(wmStopLength, 80000);  // from 120 s
    f.SetValue(wmStopMix, 5000);
    f.SetValue(wmInVolume, 0);
    view.SetSimpleFade(f);
    TWaveMarkTypes changed;
    view.OnFadeChanged = [&](TWaveFormView *, const TWaveMarkTypes &t) { changed = t; };
    const TWaveMark *mark = view.ShownMark(c.mark);
    ASSERT_NE(mark, nullptr) << c.name;
    const QPoint from = mark->Point;
    QPoint to = At(c.to, c.level);
    // A mark without a level is dragged along its own height, so that just the time changes.
    if (LevelTypeOfMark(c.mark) == wmNone)
      to.setY(from.y());
    mouseDrag(&view, from, to);
    // The mouse can hit whole pixels only, and with 820 px or less for 200 s one pixel is worth
    // about 244 ms or more; hence the tolerance of 1 s, or 1 % for a level.
    for (auto [type, value] : c.expected)
      EXPECT_NEAR(double(view.SimpleFade().GetValue(type)), double(value), 1000)
          << c.name << " " << ToString(type).toStdString();
    EXPECT_TRUE(changed.contains(c.mark)) << c.name;
    view.OnFadeChanged = nullptr;
  }
  // Above the top of the area is 100 %.
  Plain();
  TSimpleFade f;
  f.SetValue(wmInStart, 5000);
  f.SetValue(wmInVolume, 0);
  view.SetSimpleFade(f);
  const QPoint from = view.ShownMark(wmInStart)->Point;
  mouseDrag(&view, from, {from.x(), -50});
  EXPECT_EQ(view.SimpleFade().GetValue(wmInVolume), 100000);
}

TEST_F(WaveFormViewTest, DraggingExtraMarksKeepsThemInTheFile) {
  // clang-format off
  struct Case {
    TWaveMarkType mark;
    // TrimStart and Intro count from the start, TrimEnd and Outro from the end: 150 s in a file of
    // 200 s makes a TrimEnd of 50 s. The last case aims 10 s past the end and has to stop at 200
    // s.
    TDurationMs to, expected;
  } cases[] = {{wmTrimStart, 12000, 12000}, {wmTrimEnd, 150000, 50000}, {wmIntro, 30000, 30000}, {wmOutro, 190000, 10000},
               {wmTrimStart, 210000, 200000}};
  // clang-format on
  for (const Case &c : cases) {
    Plain();
    view.ExtraMarks.SetValue(wmTrimStart, 1000);
    view.ExtraMarks.SetValue(wmTrimEnd, 1000);
    view.ExtraMarks.SetValue(wmIntro, 5000);
    view.ExtraMarks.SetValue(wmOutro, 5000);
    // The marks were set directly in ExtraMarks, so ShownMark has to be brought up to date before
    // its points are used.
    view.UpdateMarks();
    TWaveMarkTypes changed;
    view.OnFadeChanged = [&](TWaveFormView *, const TWaveMarkTypes &t) { changed = t; };
    const QPoint from = view.ShownMark(c.mark)->Point;
    const TWaveLayout l = view.Layout();
    mouseDrag(&view, from, {TimeToX(l, view.Scale(), 0, c.to), from.y()});
    EXPECT_NEAR(double(view.ExtraMarks.GetValue(c.mark)), double(c.expected), 400) << ToString(c.mark).toStdString();
    EXPECT_TRUE(changed.contains(c.mark));
    EXPECT_FALSE(TSimpleFade::Contains(changed)) << "a trim drag is no fade value";
    view.OnFadeChanged = nullptr;
  }
}

TEST_F(WaveFormViewTest, SetFromCursor) {
  struct Case {
    const char *name;
    TWaveMarkType type;
    TDurationMs cursor;
    std::vector<std::pair<TWaveMarkType, TDurationMs>> expected;
  } cases[] = {
      {"stop length at 60 s of 200 s", wmStopLength, 60000, {{wmStopLength, 140000}}},
      {"InStart keeps InEnd", wmInStart, 3000, {{wmInStart, 3000}, {wmInLength, 7000}}},
      {"InStart past InEnd", wmInStart, 12000, {{wmInStart, 12000}, {wmInLength, 0}}},
      {"InLength", wmInLength, 15000, {{wmInLength, 13000}}},
      {"OutStart keeps OutEnd", wmOutStart, 185000, {{wmOutStart, 15000}, {wmOutLength, 5000}}},
      {"InMix", wmInMix, 4000, {{wmInMix, 4000}}},
  };
  for (const Case &c : cases) {
    // The same fade-in from 2 s to 10 s and fade-out from 180 s to 190 s. With the cursor at 12 s
    // InStart is beyond InEnd, and the length becomes 0, not −2 s. The values are exact because no
    // pixels are involved.
    Plain();
    TSimpleFade f;
    f.SetValue(wmInStart, 2000);
    f.SetValue(wmInLength, 8000);
    f.SetValue(wmOutStart, 20000);
    f.SetValue(wmOutLength, 10000);
    view.SetSimpleFade(f);
    view.CursorMs = c.cursor;
    view.SetFromCursor(c.type);
    for (auto [type, value] : c.expected)
      EXPECT_EQ(view.SimpleFade().GetValue(type), value) << c.name << " " << ToString(type).toStdString();
  }
  Plain();
  view.CursorMs = 50000;
  view.SetFromCursor(wmTrimEnd);
  EXPECT_EQ(view.ExtraMarks.GetValue(wmTrimEnd), 150000);
  // Without a cursor mark nothing moves.
  view.CursorMs = -1;
  const TSimpleFade before = view.SimpleFade();
  view.SetFromCursor(wmInStart);
  EXPECT_EQ(view.SimpleFade(), before);
}

TEST_F(WaveFormViewTest, ClicksDragsRightClickAndWheel) {
  Plain();
  const TWaveLayout l = view.Layout();
  const QPoint p = At(50000, 0) - QPoint(0, 60);
  mouseMove(&view, p);
  mousePress(&view, p);
  mouseRelease(&view, p);
  EXPECT_NEAR(double(view.CursorMs), 50000, 300) << "a click sets the cursor mark";
  // A drag of the wave (zoomed, so it scrolls) does not move the cursor mark.
  view.ZoomIn(-1);
  const TDurationMs start = view.StartMS();
  mouseDrag(&view, p, p + QPoint(-100, 0));
  EXPECT_GT(view.StartMS(), start);
  EXPECT_NEAR(double(view.CursorMs), 50000, 300);
  // Right click clears it.
  mousePress(&view, p, Qt::RightButton);
  mouseRelease(&view, p, Qt::RightButton);
  EXPECT_EQ(view.CursorMs, -1);

  // One zoom step per 120 units, however a touchpad splits them.
  view.ResetZoom();
  // 40 + 40 = 80 is short of a step and is kept; the third 40 makes 120 and the zoom goes from 1
  // to 2. Then 240 is two steps, to 8, and −120 one step back, to 4.
  wheel(&view, {l.Left + 100, l.YCenter}, 40);
  wheel(&view, {l.Left + 100, l.YCenter}, 40);
  EXPECT_EQ(view.ZoomX(), 1);
  wheel(&view, {l.Left + 100, l.YCenter}, 40);
  EXPECT_EQ(view.ZoomX(), 2);
  wheel(&view, {l.Left + 100, l.YCenter}, 240);
  EXPECT_EQ(view.ZoomX(), 8);
  wheel(&view, {l.Left + 100, l.YCenter}, -120);
  EXPECT_EQ(view.ZoomX(), 4);
}

TEST_F(WaveFormViewTest, PageKeysScrollWithinTheSpan) {
  Plain(200000);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(view.StartMS(), 0) << "nothing to scroll at zoom 1";
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(view.ZoomX(), 4);
  Key(Qt::Key_End);
  // At zoom 4 the window shows 50 s of the 200 s, so the last one starts at 150 s.
  EXPECT_EQ(view.StartMS(), 150000);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(view.StartMS(), 150000) << "Page Up at the last window stays";
  const TDurationMs step = view.TimeScale().StepMs;
  // Page Down goes towards the start and Page Up towards the end, the reverse of a text page.
  Key(Qt::Key_PageDown);
  EXPECT_EQ(view.StartMS(), 150000 - step);
  Key(Qt::Key_Home);
  EXPECT_EQ(view.StartMS(), 0);
  view.SetStartMS(step / 2);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(view.StartMS(), 0) << "Page Down near the start goes to 0";
  Key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(view.ZoomX(), 2);
}

TEST_F(WaveFormViewTest, SpanWidenedByAnOutMixAfterTheEnd) {
  Plain(180000);
  TSimpleFade f;
  f.SetValue(wmOutMix, -2000);
  view.SetSimpleFade(f);
  // A negative OutMix lies after the end: 180 − (−2) = 182 s. The file itself keeps 180 s, so 181
  // s below is in the added part.
  EXPECT_EQ(view.FullDurationMs(), 182000);
  const QImage image = paintView(view);
  const TWaveLayout l = view.Layout();
  const int afterEnd = TimeToX(l, view.Scale(), 0, 181000);
  EXPECT_EQ(QColor(Pixel(image, {afterEnd, l.Top + 3})), ToQColor(view.ColorBg)) << "after the end in ColorBg";
}

TEST_F(WaveFormViewTest, TrimFadeBothWays) {
  view.LoadFromFile(silenceToneSilenceMp3(), 2205);
  ASSERT_TRUE(waitForPeaks(view));
  TSimpleFade f;
  f.SetValue(wmOutLength, 2000);
  view.SetSimpleFade(f);
  view.TrimFade(false);
  // The 20 s file is silent for 5 s at both ends. With true the trim also goes into the fade:
  // InStart becomes 5 s, OutStart 5 s + the length of 2 s = 7 s from the end, and OutMix 5 s.
  EXPECT_NEAR(double(view.ExtraMarks.GetValue(wmTrimStart)), 5000, 300);
  EXPECT_NEAR(double(view.ExtraMarks.GetValue(wmTrimEnd)), 5000, 300);
  EXPECT_EQ(view.SimpleFade().GetValue(wmInStart), 0) << "only the trim marks without applying";
  view.TrimFade(true);
  EXPECT_NEAR(double(view.SimpleFade().GetValue(wmInStart)), 5000, 300);
  EXPECT_NEAR(double(view.SimpleFade().GetValue(wmOutStart)), 7000, 300);  // before the end: trim + length
  EXPECT_NEAR(double(view.SimpleFade().GetValue(wmOutMix)), 5000, 300);
}

TEST_F(WaveFormViewTest, HostileValuesPaintWithoutFault) {
  struct Case {
    const char *name;
    QSize size;
    TDurationMs duration;
    std::vector<std::pair<TWaveMarkType, TDurationMs>> values;
  } cases[] = {
      {"10^15 s marks", {820, 300}, 200000, {{wmInStart, 1000000000000000000}, {wmOutMix, -1000000000000000000}}},
      {"no-limit marker", {820, 300}, 200000, {{wmStopStart, kMax}, {wmStopLength, kMax}, {wmOutLength, kMax}}},
      {"negative", {820, 300}, 200000, {{wmInStart, -kMax}, {wmInLength, -5}, {wmOutMix, -kMax}}},
      {"huge file", {820, 300}, 1000000000000000000, {{wmInLength, 10000}}},
      {"0 ms file", {820, 300}, 0, {{wmInLength, 10000}}},
      {"0x0 view", {0, 0}, 200000, {{wmInLength, 10000}}},
      {"30x30 view", {30, 30}, 200000, {{wmInLength, 10000}}},
  };
  for (const Case &c : cases) {
    view.resize(c.size);
    view.SetFileDurationMs(c.duration);
    TSimpleFade f;
    // Written straight into FValues and not through SetValue, so the view gets the numbers exactly
    // as they stand here.
    for (auto [type, value] : c.values)
      f.FValues[type] = value;
    view.SetSimpleFade(f);
    view.ExtraMarks.SetValue(wmTrimEnd, kMax);
    for (int i = 0; i < 3; ++i)
      view.ZoomIn(-1);
    (void)paintView(view);
    // A sum that had overflowed would most likely show as a negative time; apart from that,
    // getting through the painting, dragging and scrolling without a crash is the test.
    EXPECT_GE(view.FullDurationMs(), 0) << c.name;
    EXPECT_GE(view.StartMS(), 0) << c.name;
    mouseDrag(&view, {10, 10}, {15, 15});
    Key(Qt::Key_End);
    (void)paintView(view);
    view.ResetZoom();
  }
}

TEST_F(WaveFormViewTest, PlaysOnTheNullOutputWithThePlayedPartDimmed) {
  view.LoadFromFile(silenceToneSilenceMp3(), 2205);
  ASSERT_TRUE(waitForPeaks(view));
  view.UniPlayer()->SetDevice(BassPlayDevices().DeviceByID(QLatin1String(NullOutputID)));
  view.Play(10000);
  ASSERT_TRUE(view.UniPlayer()->IsLoaded()) << view.LastError.toStdString();
  EXPECT_TRUE(view.IsPlaying());
  ASSERT_TRUE(waitFor([&] { return view.PlayPositionMs >= 10100; }, 5000)) << "the repaint timer follows the player";
  saveShot(view, QStringLiteral("view-playing"));
  const QImage image = paintView(view);
  const TWaveLayout l = view.Layout();
  // 7 s and 13 s both lie in the tone, one before and one after the position, so a lack of blue
  // cannot come from silence.
  EXPECT_TRUE(Bluish(Pixel(image, {TimeToX(l, view.Scale(), 0, 7000), l.YCenter - 20}))) << "before the position";
  const QRgb dimmed = Pixel(image, {TimeToX(l, view.Scale(), 0, 13000), l.YCenter - 20});
  EXPECT_FALSE(Bluish(dimmed)) << "after the position grey";
  EXPECT_LT(std::abs(qRed(dimmed) - qGreen(dimmed)), 30);

  // Ctrl+Space pauses and resumes; Space stops; Space again plays from the cursor mark.
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(view.UniPlayer()->Status(), psPause);
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(view.UniPlayer()->Status(), psPlay);
  Key(Qt::Key_Space);
  EXPECT_EQ(view.UniPlayer()->Status(), psStop);
  EXPECT_FALSE(view.IsPlaying());
  view.CursorMs = 4000;
  Key(Qt::Key_Space);
  EXPECT_EQ(view.UniPlayer()->Status(), psPlay);
  view.UpdateMarks();
  // Playing began at the cursor mark: at least 4 s, and below 9 s, so it did not go on from where
  // it had stopped, after 10 s.
  EXPECT_GE(view.PlayPositionMs, 4000);
  EXPECT_LT(view.PlayPositionMs, 9000);
  view.Stop();
}

TEST_F(WaveFormViewTest, TheLevelScaleNamesSilenceMinusInfinity) {
  Plain();
  PaintedTexts device(view.size());
  view.render(&device);
  const QStringList texts = device.Texts();
  // The font of the scale draws both signs here or the plain letters stand in for them.
  QFont scale = view.font();
  // 6 points × 96 / 72 = 8 pixels. The font has to match the one the view paints with, because the
  // choice of signs below depends on what it contains.
  scale.setPixelSize(8);  // the scale's 6 points at 96 dpi
  const QFontMetrics metrics(scale);
  const QString expected = metrics.inFontUcs4(0x2212) && metrics.inFontUcs4(0x221E) ? QStringLiteral("\u2212\u221E")
                                                                                    : QStringLiteral("-inf");
  EXPECT_EQ(texts.count(expected), 1) << texts.join(u'|').toStdString();
  // Half of the full amplitude: 20 · log10(0.5) is about −6.0 dB.
  EXPECT_TRUE(texts.contains(QStringLiteral("-6.0"))) << texts.join(u'|').toStdString();
  for (const QString &text : texts)
    EXPECT_FALSE(text.contains(u'?')) << text.toStdString();
  SaveShot(&view, QStringLiteral("waveform-level-scale"));
}
