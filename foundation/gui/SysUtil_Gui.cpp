/*
 * Builds three lambdas over the widget classes and hands them to SysUtil in one call. They look up
 * the window, screen and style afresh each time they run.
 */
#include "foundation/gui/SysUtil_Gui.h"

#include "foundation/System_Functions.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

// The program's main window when it is shown; else nothing.
const QWidget *visibleMainWindow() {
  for (const QWidget *w : QApplication::topLevelWidgets())
    if (qobject_cast<const QMainWindow *>(w) && w->isVisible())
      return w;
  return nullptr;
}

}  // namespace

void InstallSysUtilGuiHooks() {
  TSysUtilGuiHooks hooks;
  // Qt stacks override cursors. Remembering the state in the lambda lets repeated busy calls push
  // one cursor only, so that a single release removes it.
  hooks.SetBusyCursor = [shown = false](bool busy) mutable {
    if (busy == shown)
      return;
    shown = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  hooks.WorkAreaRect = [](const QObject *window) {
    // An object that is not a widget leads to the primary screen; only null asks for the main
    // window.
    const QWidget *widget = window ? qobject_cast<const QWidget *>(window) : visibleMainWindow();
    QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
      screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
  };
  hooks.StyleName = [] { return QApplication::style() ? QApplication::style()->name() : QString(); };
  SysUtil.SetGuiHooks(std::move(hooks));
}
