// Room for a dialog's title: a window manager elides a title wider than its title bar ("Выбор
// базы да…х"), so every dialog of a program that links the windows library is made at least as
// wide as its whole title, when it is shown and when its title changes while it is shown.
//
// A dialog of fixed size lays itself out (the message boxes): it asks TitleRoomWidth in its own
// layout, since a width forced on it from outside would leave its buttons where they were.
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

#include <algorithm>

namespace {

/// What the window keeps free at the edges of the work area (as the window placing does).
constexpr int kScreenGap = 10;

class TTitleRoom final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowTitleChange) && watched->isWidgetType()) {
      auto *window = static_cast<QWidget *>(watched);
      if (window->isWindow() && qobject_cast<QDialog *>(window) && window->isVisible())
        giveRoom(window, type == QEvent::Show);
    }
    return false;
  }

private:
  static void giveRoom(QWidget *window, bool showing) {
    if (window->minimumWidth() == window->maximumWidth())
      return;  // lays itself out
    const int room = TitleRoomWidth(window);
    if (window->minimumWidth() >= room)
      return;
    const int grown = room - window->width();
    window->setMinimumWidth(room);
    // A window about to appear stays centred where it was placed, and on its screen.
    if (showing && grown > 0) {
      const QRect work = WorkAreaOf(window->screen());
      const int x = std::clamp(window->x() - grown / 2, work.left() + kScreenGap,
                               std::max(work.left() + kScreenGap, work.right() + 1 - kScreenGap - window->width()));
      window->move(x, window->y());
    }
  }
};

void installTitleRoom() {
  if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
    app->installEventFilter(new TTitleRoom(app));
}

}  // namespace

int TitleRoomWidth(const QWidget *window) {
  return std::min(WindowWidthForTitle(window, window->windowTitle()),
                  WorkAreaOf(window->screen()).width() - 2 * kScreenGap);
}

Q_COREAPP_STARTUP_FUNCTION(installTitleRoom)
