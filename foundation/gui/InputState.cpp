#include "foundation/gui/InputState.h"

#include <QGuiApplication>
#include <QThread>

namespace {

Qt::KeyboardModifiers modifiers() {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return Qt::NoModifier;
  // Asking the window system is exact but belongs to the GUI thread; elsewhere the state that the
  // event queue last saw answers, like the per-queue key state the callers expect.
  if (QThread::currentThread() == QCoreApplication::instance()->thread())
    return QGuiApplication::queryKeyboardModifiers();
  return QGuiApplication::keyboardModifiers();
}

Qt::MouseButtons buttons() {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return Qt::NoButton;
  return QGuiApplication::mouseButtons();
}

}  // namespace

bool IsCtrlDown() { return modifiers().testFlag(Qt::ControlModifier); }
bool IsShiftDown() { return modifiers().testFlag(Qt::ShiftModifier); }
bool IsLeftButtonDown() { return buttons().testFlag(Qt::LeftButton); }
bool IsRightButtonDown() { return buttons().testFlag(Qt::RightButton); }
bool IsMouseButtonDown() { return IsLeftButtonDown() || IsRightButtonDown(); }
