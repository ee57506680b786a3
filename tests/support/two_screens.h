#pragma once

// Two offscreen screens for tests of where windows open: include this in exactly one source of a
// test program, which then runs with these screens (see main_gui.cpp).

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

// Side by side, the right one smaller (a small laptop's) and lower; windows get frames.
extern const char *const talvenorTestScreens = R"({
  "windowFrameMargins": true,
  "screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
    {"name": "right", "x": 1280, "y": 100, "width": 1024, "height": 768, "logicalDpi": 96}
  ]
})";

namespace talvenor::test {

/// Where a window's frame of `frame` size stands against one edge ('L', 'R', 'T', 'B') of the
/// screen, in the middle of that edge.
inline QPoint nearEdge(const QRect &screen, const QSize &frame, char edge) {
  const QPoint middle = screen.center() - QPoint(frame.width() / 2, frame.height() / 2);
  switch (edge) {
  case 'L': return {screen.left(), middle.y()};
  case 'R': return {screen.right() + 1 - frame.width(), middle.y()};
  case 'T': return {middle.x(), screen.top()};
  default: return {middle.x(), screen.bottom() + 1 - frame.height()};
  }
}

/// Where a frame of `size` centred over `owner` comes to lie when pushed inside `inner`.
inline QPoint centredInside(const QRect &owner, const QSize &size, const QRect &inner) {
  QRect centred(QPoint(0, 0), size);
  centred.moveCenter(owner.center());
  return {std::clamp(centred.left(), inner.left(), inner.right() + 1 - size.width()),
          std::clamp(centred.top(), inner.top(), inner.bottom() + 1 - size.height())};
}

}  // namespace talvenor::test
