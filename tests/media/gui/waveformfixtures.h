#pragma once

// Audio files and helpers of the waveform view and fade editor tests: files made by sox and lame,
// mouse events sent straight to a widget, and screenshots (TALVENOR_SHOT_DIR).

#include "tests/media/audiofixtures.h"
#include "media/gui/WaveFormView.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace talvenor::test {

/// 5 s of silence, 10 s of a 440 Hz tone on both channels, 5 s of silence: a stereo MP3.
inline QString silenceToneSilenceMp3() {
  return fixture(
      QStringLiteral("sts.mp3"),
      {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
        QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("%t"),
        QStringLiteral("synth"), QStringLiteral("10"), QStringLiteral("sine"), QStringLiteral("440"),
        QStringLiteral("vol"), QStringLiteral("0.7"), QStringLiteral("pad"), QStringLiteral("5"), QStringLiteral("5")},
       {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
        QStringLiteral("%t"), QStringLiteral("%o")}});
}

/// 10 s of a tone on the left channel only, the right one silent: a stereo MP3.
inline QString toneLeftOnlyMp3() {
  return fixture(QStringLiteral("left.mp3"),
                 {{QStringLiteral("sox"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                   QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                   QStringLiteral("%t"), QStringLiteral("synth"), QStringLiteral("10"), QStringLiteral("sine"),
                   QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.7"), QStringLiteral("remix"),
                   QStringLiteral("1"), QStringLiteral("0")},
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("s"),
                   QStringLiteral("%t"), QStringLiteral("%o")}});
}

/// A long stereo MP3 of pink noise (seconds), for reads that must still run when interrupted.
inline QString longNoiseMp3(int seconds) {
  return fixture(QStringLiteral("noise%1.mp3").arg(seconds),
                 {soxSignal(44100, 2, seconds),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("%t"), QStringLiteral("%o")}});
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}
inline void mouseMove(QWidget *w, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
  sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}
inline void mousePress(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
inline void mouseRelease(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}
/// Hover, press, move in steps, release: a drag as a user makes it.
inline void mouseDrag(QWidget *w, QPoint from, QPoint to, int steps = 4) {
  mouseMove(w, from);
  mousePress(w, from);
  for (int i = 1; i <= steps; ++i)
    mouseMove(w, from + (to - from) * i / steps, Qt::LeftButton);
  mouseRelease(w, to);
}
inline void wheel(QWidget *w, QPoint pos, int delta) {
  QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

/// The view painted into an image of its size.
inline QImage paintView(TWaveFormView &view) {
  QImage image(view.size().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  view.PaintTo(p);
  return image;
}

/// Saves a widget's picture under TALVENOR_SHOT_DIR (nothing without it).
inline void saveShot(QWidget &w, const QString &name) {
  const QString dir = qEnvironmentVariable("TALVENOR_SHOT_DIR");
  if (dir.isEmpty())
    return;
  QDir().mkpath(dir);
  w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

/// Waits for the view's read to end. The limit only guards against a hang: a sanitizer build
/// decoding twenty seconds of MP3 on a machine three times busier than its cores takes well over
/// half a minute.
inline bool waitForPeaks(TWaveFormView &view, int timeoutMs = 180000) {
  return waitFor([&] { return !view.IsReadingFile; }, timeoutMs);
}

}  // namespace talvenor::test
