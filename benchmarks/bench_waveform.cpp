// The waveform view on a 10-minute stereo MP3 read at 2205 steps per second, offscreen at
// 1920 x 300: a paint at zoom 1, at the deepest zoom and while playing on the null output; a drag
// of the fade-in start with the editor's twenty fields bound (event to painted); and, as the floor,
// a bare QPainter filling the same two channel polygons into an image of that size.
#include "audio/Audio_MixerDevice.h"
#include "audio/player/Audio_UniPlayer.h"
#include "media/WaveFormGeometry.h"
#include "media/gui/Frame_VisualFade.h"
#include "media/gui/WaveFormView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Used for the view and for the images it is painted into, so that a paint covers the whole image.
constexpr QSize kSize(1920, 300);

QTemporaryDir &Dir() {
  static QTemporaryDir dir;
  return dir;
}

// Gives a tool ten minutes at most. False on a timeout, a program that does not start or an exit
// code other than 0.
bool Run(const QString &AProgram, const QStringList &AArgs) {
  QProcess p;
  p.start(AProgram, AArgs);
  return p.waitForFinished(600000) && p.exitCode() == 0;
}

/// Ten minutes of stereo pink noise as an MP3, made once.
QString TenMinuteMp3() {
  // A static filled by a lambda: the first call runs the encoders and later calls return the path
  // at once. The WAV, over 100 MB, is deleted as soon as the MP3 exists.
  static const QString file = [] {
    const QString wav = Dir().filePath(QStringLiteral("ten.wav"));
    const QString mp3 = Dir().filePath(QStringLiteral("ten.mp3"));
    Run(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
         QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"), QStringLiteral("600"),
         QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.5")});
    Run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, mp3});
    QFile::remove(wav);
    return mp3;
  }();
  return file;
}

// Runs the event loop until ADone holds or the time is up. The condition is tested first, so one
// already met costs nothing. Nothing tells the caller which of the two ended the wait.
void Pump(const std::function<bool()> &ADone, int ATimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!ADone() && t.elapsed() < ATimeoutMs)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// One view with the file's peaks read, shared by the paint benchmarks.
TWaveFormView &View() {
  // Built on first use, inside a benchmark, because a widget may only be created once main has its
  // QApplication.
  static std::unique_ptr<TWaveFormView> view = [] {
    auto v = std::make_unique<TWaveFormView>();
    v->resize(kSize);
    // Ten minutes at 2205 steps per second make about 1,323,000 peaks. The reading goes on after
    // this call returns, so events are pumped until the view reports it finished.
    v->LoadFromFile(TenMinuteMp3(), 2205);
    Pump([&] { return !v->IsReadingFile; }, 300000);
    // The null output lets the file play without a sound card and without being heard.
    v->UniPlayer()->SetDevice(BassPlayDevices().DeviceByID(QLatin1String(NullOutputID)));
    return v;
  }();
  return *view;
}

// Paints straight into an image, so the figure holds the drawing alone, without window system or
// event queue.
void PaintOnce(TWaveFormView &AView, QImage &AImage) {
  QPainter p(&AImage);
  AView.PaintTo(p);
}

void BM_Paint_Zoom1(benchmark::State &state) {
  TWaveFormView &view = View();
  // The view is shared and the benchmarks can be filtered, so each sets the zoom it needs and does
  // not count on the one before.
  view.ResetZoom();
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  PaintOnce(view, image);  // the first paint after a load resamples the peaks once
  for (auto _ : state)
    PaintOnce(view, image);
  state.counters["peaks"] = view.AudioSamples().Count();
}

void BM_Paint_DeepestZoom(benchmark::State &state) {
  TWaveFormView &view = View();
  view.ResetZoom();
  // Zooms in until a step no longer changes the factor, which is the view's own limit. The bound
  // of 1e9 ends the loop should there be none.
  while (view.ZoomX() < 1e9) {
    const double before = view.ZoomX();
    view.ZoomIn(-1);
    if (view.ZoomX() == before)
      break;
  }
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  // Paints once outside the timing, so that work done only on the first paint at this zoom is not
  // counted.
  PaintOnce(view, image);
  for (auto _ : state)
    PaintOnce(view, image);
  state.counters["zoom"] = view.ZoomX();
  view.ResetZoom();
}

void BM_Paint_Playing(benchmark::State &state) {
  TWaveFormView &view = View();
  view.ResetZoom();
  // Starts in the middle of the ten minutes and waits, 3 seconds at most, until the position has
  // moved on by more than 100 ms. The paints are then timed with playback really under way.
  view.Play(300000);
  Pump([&] { return view.PlayPositionMs > 300100; }, 3000);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  PaintOnce(view, image);
  for (auto _ : state)
    PaintOnce(view, image);
  // Tells whether the file was still playing after the last paint; at 0 the figure partly belongs
  // to a view at rest.
  state.counters["playing"] = view.IsPlaying();
  view.Stop();
}

void BM_DragInStart_TwentyFields(benchmark::State &state) {
  TFrameVisualFade frame;
  frame.resize(kSize.width(), 800);
  frame.show();
  // The condition is never true, so this simply handles events for 100 ms and lets the frame be
  // shown and laid out.
  Pump([] { return false; }, 100);
  TWaveFormView &view = *frame.WaveFormView;
  view.resize(kSize);
  // Takes the duration and the peaks from the shared view, so the file is not decoded a second
  // time.
  view.SetFileDurationMs(600000);
  view.SetAudioSamples(View().AudioSamples());
  // Puts the fade-in start at 10 seconds, away from the left edge, so there is a mark to take hold
  // of.
  TFade fade;
  fade.IsPersonal = true;
  fade.Simple.SetValue(wmInStart, 10000);
  fade.Simple.SetValue(wmInLength, 120000);
  frame.SetFade(fade);
  // Taken once before the drag, as the mark moves with it. Later positions are all counted from
  // this fixed point.
  const QPoint from = view.ShownMark(wmInStart)->Point;
  // sendEvent() returns only when the view has handled the event, so the timing around it covers
  // the whole reaction. The event carries the position both in the view and on the screen.
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(view.mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
  };
  // First a move without a button, then the press, the order in which a real mouse reaches a mark
  // and grabs it.
  send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  QElapsedTimer worst;
  qint64 worstNs = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      worst.start();
      // Wanders 1 to 300 pixels to the right and 0 to 49 up, so that each move differs from the
      // last. After step 299 the x offset jumps from 300 back to 1.
      const QPoint to(from.x() + 1 + (step++ % 300), from.y() - (step % 50));
      send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
      // repaint() paints at once, where update() would only queue it, so the clock stops after the
      // picture is drawn.
      view.repaint();
      worstNs = std::max(worstNs, worst.nsecsElapsed());
    }
  }
  send(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
  // Turns the rate of moves into the time for one move. The 200 has to match the inner loop, and
  // the sum counts on the single iteration set at registration.
  state.counters["per_move_ms"] = benchmark::Counter(
      double(state.iterations()) * 200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["worst_move_ms"] = double(worstNs) / 1e6;
  state.counters["InStart_s"] = view.SimpleFade().GetDoubleValue(wmInStart);
}

// The polygons are built once before the loop; only creating the painter and filling them is
// timed.
void BM_Floor_BarePolygons(benchmark::State &state) {
  TWaveFormView &view = View();
  view.ResetZoom();
  // The same columns the view draws: the largest peak of the steps on each x.
  const waveform::TWaveLayout l = view.Layout();
  const waveform::TWaveScale s = view.Scale();
  const TAudioSamples &peaks = view.AudioSamples();
  QPolygon left, right;
  // Both outlines start on the centre line and return to it at the end, so that each closes into
  // an area along that line.
  left << QPoint(l.Left, l.YCenter);
  right << QPoint(l.Left, l.YCenter);
  const int width = l.Width();
  for (int x = 0; x < width; ++x) {
    // Column x takes the steps from Count * x / width up to the start of the next column, so none
    // is skipped or used twice. With 1,323,000 peaks on 1920 columns, column 0 has steps 0 to 688
    // and column 1 starts at 689. The product reaches 2.5 billion, too much for an int, hence
    // qint64.
    const int from = int(qint64(peaks.Count()) * x / width), to = int(qint64(peaks.Count()) * (x + 1) / width);
    // Stays 0 when a column has no steps, as happens with fewer peaks than columns; the outline
    // then runs on the centre line.
    int ml = 0, mr = 0;
    for (int i = from; i < to; ++i) {
      ml = std::max<int>(ml, peaks.Samples[std::size_t(i)].Left());
      mr = std::max<int>(mr, peaks.Samples[std::size_t(i)].Right());
    }
    // y grows downwards, so the left channel is drawn above the centre line and the right one
    // below it.
    left << QPoint(l.Left + x, l.YCenter - waveform::AmpToPixels(s, ml));
    right << QPoint(l.Left + x, l.YCenter + waveform::AmpToPixels(s, mr));
  }
  left << QPoint(l.Right - 1, l.YCenter);
  right << QPoint(l.Right - 1, l.YCenter);
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    // The fourth number is the alpha value. Both channels are translucent, so the fill has to
    // blend with what lies below, as costly for each pass as for the first.
    p.setPen(QColor(0, 0x20, 0xFF, 0x40));
    p.setBrush(QColor(0, 0x20, 0xFF, 0x80));
    p.drawPolygon(left);
    p.setPen(QColor(0xFF, 0x20, 0, 0x40));
    p.setBrush(QColor(0xFF, 0x20, 0, 0x80));
    p.drawPolygon(right);
  }
}

}  // namespace

BENCHMARK(BM_Paint_Zoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint_DeepestZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint_Playing)->Unit(benchmark::kMillisecond);
// One iteration already holds 200 moves, and per_move_ms comes out right only with exactly one.
BENCHMARK(BM_DragInStart_TwentyFields)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_BarePolygons)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Has to be set before QApplication is built, which chooses its platform then. A value given by
  // the user is kept, so the benchmarks can also run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
