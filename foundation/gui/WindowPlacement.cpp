// Where windows open: centred on their owner's window and wholly on the screen that holds it.
//
// A window is placed when it is made, but its layout and its own show handler may still grow it
// (the file window doubles its width once its pages are laid out), so a window placed while
// hidden is placed once more when it is shown, with the size it has then.
#include "foundation/gui/VCL_Functions.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

/// What a placed window keeps free at the edges of the work area.
constexpr int kScreenGap = 10;

/// The screen that shows the most of the window's frame; none when no screen shows any of it.
QScreen *screenShowing(const QWidget *widget) {
  const QRect frame = widget->window()->frameGeometry();
  QScreen *best = nullptr;
  qint64 bestArea = 0;
  for (QScreen *screen : QGuiApplication::screens()) {
    const QRect overlap = frame.intersected(screen->geometry());
    const qint64 area = qint64(overlap.width()) * overlap.height();
    if (!overlap.isEmpty() && area > bestArea)
      best = screen, bestArea = area;
  }
  return best;
}

/// The screen that holds the window: the one showing the most of it, else its own.
QScreen *screenHolding(const QWidget *widget) {
  if (QScreen *screen = screenShowing(widget))
    return screen;
  const QWidget *window = widget->window();
  return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

/// Moves the window as near `wanted` (its frame's top left) as lets the whole frame lie inside
/// the work area, shrinking a window larger than the work area; returns where it went.
QPoint fitInside(QWidget *window, const QPoint &wanted, const QRect &work) {
  QSize frame = window->frameGeometry().size();
  const QSize decoration = frame - window->size();
  const int roomWidth = work.width() - 2 * kScreenGap, roomHeight = work.height() - 2 * kScreenGap;
  if (frame.width() > roomWidth || frame.height() > roomHeight) {
    window->resize(std::min(window->width(), roomWidth - decoration.width()),
                   std::min(window->height(), roomHeight - decoration.height()));
    frame = window->frameGeometry().size();
  }
  const int right = work.left() + work.width() - kScreenGap, bottom = work.top() + work.height() - kScreenGap;
  const QPoint to(std::max(work.left() + kScreenGap, std::min(wanted.x(), right - frame.width())),
                  std::max(work.top() + kScreenGap, std::min(wanted.y(), bottom - frame.height())));
  if (to != window->frameGeometry().topLeft())
    window->move(to);  // a window that fits keeps its geometry as it was set
  return to;
}

QString placerName() { return QStringLiteral("talvenorPlaceOnShow"); }

/// Places a hidden window again when it is next shown: after its own show handler has sized it
/// and before it reaches the screen. A window that was centred and has not been moved since is
/// centred again; any other is only kept wholly on the screen.
class TPlaceOnShow final : public QObject {
public:
  /// The form's placer, armed for its next show.
  static TPlaceOnShow *Of(QWidget *form) {
    auto *placer = dynamic_cast<TPlaceOnShow *>(form->findChild<QObject *>(placerName(), Qt::FindDirectChildrenOnly));
    if (!placer)
      placer = new TPlaceOnShow(form);  // owned by the form
    placer->armed_ = true;
    return placer;
  }

  /// Centred on `anchor` (the screen without one) at the show, unless moved before it.
  void Center(QWidget *anchor) {
    anchor_ = anchor;
    centre_ = true;
    centredAt_ = form()->pos();
  }

  /// Kept wholly on the screen that holds `owner` (the one showing the most of the window
  /// without an owner); a window to be centred keeps its anchor. A window Moved back onto the
  /// screen keeps the gap to its edges once its frame is known.
  void Keep(QWidget *owner, bool moved) {
    if (!centre_)
      anchor_ = owner;
    moved_ = moved;
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show)
      return false;
    // The widget hears of its show before its own handler runs; its native window hears of it
    // after that handler and before it is mapped.
    if (watched == form()) {
      if (QWindow *window = form()->windowHandle(); window && window != window_) {
        window_ = window;
        window->installEventFilter(this);
      }
    } else if (watched == window_ && armed_ && form()->isWindow()) {
      armed_ = false;
      place();
    }
    return false;
  }

private:
  explicit TPlaceOnShow(QWidget *form) : QObject(form) {
    setObjectName(placerName());
    form->installEventFilter(this);
  }

  QWidget *form() const { return static_cast<QWidget *>(parent()); }

  void place() {
    QWidget *window = form();
    // Layouts that the show handler changed settle now, not after the window is on the screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const bool centre = std::exchange(centre_, false);
    if (centre && window->pos() == centredAt_) {
      PlaceWindow(anchor_, window, static_cast<int>(TPlacement::Center));
      return;
    }
    const QRect work = WorkAreaOf(screenHolding(anchor_ ? anchor_.data() : window));
    if (std::exchange(moved_, false) || !work.contains(window->frameGeometry()))
      fitInside(window, window->frameGeometry().topLeft(), work);
  }

  QPointer<QWidget> anchor_;
  QPointer<QWindow> window_;
  bool armed_ = false;
  bool centre_ = false;
  bool moved_ = false;
  QPoint centredAt_;
};

/// The window of the form's owner: the one given, else the form's parent, else the visible main
/// window; none for the main window itself.
QWidget *ownerWindow(QWidget *form, QObject *owner) {
  QWidget *window = nullptr;
  if (auto *widget = qobject_cast<QWidget *>(owner))
    window = widget->window();
  else if (form->parentWidget())
    window = form->parentWidget()->window();
  else if (QWidget *main = ApplicationMainForm(); main && main->isVisible())
    window = main;
  return window == form ? nullptr : window;
}

bool pinnedDown(QWidget *pinPanel) {
  if (!pinPanel)
    return false;
  for (QAbstractButton *b : pinPanel->findChildren<QAbstractButton *>())
    if (b->objectName().compare(QStringLiteral("Button_PinButton"), Qt::CaseInsensitive) == 0 && b->isChecked())
      return true;
  return false;
}

}  // namespace

bool PlaceWindow(const QWidget *anchor, QWidget *child, int placement, QWidget *focusControl) {
  if (!child)
    throw EPlacementError(QStringLiteral("Child window is not assigned"));
  const QRect work = WorkAreaOf(anchor ? screenHolding(anchor) : nullptr);
  QRect ref = work;
  if (anchor) {
    const QPoint origin = anchor->isWindow() ? anchor->frameGeometry().topLeft() : anchor->mapToGlobal(QPoint(0, 0));
    ref = QRect(origin, anchor->isWindow() ? anchor->frameGeometry().size() : anchor->size());
  }
  const QSize size = child->frameGeometry().size();
  QPoint wanted;
  switch (placement) {
  case 1: wanted = QPoint(ref.left(), ref.top() - size.height()); break;
  case 2: wanted = QPoint(ref.left(), ref.top() + ref.height()); break;
  case 3: wanted = QPoint(ref.left() - size.width(), ref.top()); break;
  case 4: wanted = QPoint(ref.left() + ref.width(), ref.top()); break;
  case 5:
    wanted = QPoint(ref.left() + (ref.width() - size.width()) / 2, ref.top() + (ref.height() - size.height()) / 2);
    break;
  default: throw EPlacementError(QStringLiteral("Unsupported align"));
  }
  const QPoint placed = fitInside(child, wanted, work);
  FocusControlSafe(child, focusControl);
  return placed == wanted;
}

void CenterOnScreen(QWidget *form) {
  PlaceWindow(nullptr, form, static_cast<int>(TPlacement::Center));
  if (!form->isVisible())
    TPlaceOnShow::Of(form)->Center(nullptr);
}

void CenterOnOwner(QWidget *form, QObject *owner, QWidget *pinPanel) {
  if (!form || pinnedDown(pinPanel))
    return;
  if (!owner) {
    QWidget *main = ApplicationMainForm();
    if (main && main->isVisible() && main != form)
      owner = main;
  }
  if (!owner) {
    CenterOnScreen(form);
    return;
  }
  auto *ownerWidget = qobject_cast<QWidget *>(owner);
  if (!ownerWidget)
    return;
  // A control's dialog belongs over the control's window, not over the control at its edge.
  QWidget *anchor = ownerWidget->window();
  if (anchor == form)
    return;
  PlaceWindow(anchor, form, static_cast<int>(TPlacement::Center));
  if (!form->isVisible())
    TPlaceOnShow::Of(form)->Center(anchor);
}

void EnsureFormOnScreen(QWidget *form, QObject *owner) {
  if (!form || !form->isWindow())
    return;
  QWidget *holder = ownerWindow(form, owner);
  if (!holder && !screenShowing(form)) {
    CenterOnScreen(form);  // left on a screen that is gone
    return;
  }
  // A place whose whole frame lies in the work area is the user's and stays, the screen's corners
  // included; only a window moved back onto the screen keeps a gap to its edges.
  const QRect work = WorkAreaOf(screenHolding(holder ? holder : form));
  const bool moved = !work.contains(form->frameGeometry());
  if (moved)
    fitInside(form, form->frameGeometry().topLeft(), work);
  if (!form->isVisible())
    TPlaceOnShow::Of(form)->Keep(holder, moved);
}

// The place goes through the environment, which the restarted program inherits: a restart
// without saving (after a restore) writes no file, and the restored files may be older.
namespace {

QByteArray placeVariable(const QWidget *form) { return "TALVENOR_RESTART_PLACE_" + form->objectName().toLatin1(); }

}  // namespace

// The frame's top left and the decoration's size go over, not the inner rectangle: a window manager
// puts a new window's frame where its place was asked and only then adds the title bar, which
// would move the window down by its height at every restart and push it off the screen's bottom.
void HandOverWindowPlace(const QWidget *form) {
  const QRect r = form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
  const QRect frame = form->frameGeometry();
  const QPoint inset = form->geometry().topLeft() - frame.topLeft();
  const QSize decoration = frame.size() - form->size();
  const int state = form->windowState().testFlag(Qt::WindowMaximized) ? 2 : 0;
  qputenv(placeVariable(form), QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                                   .arg(r.x() - inset.x())
                                   .arg(r.y() - inset.y())
                                   .arg(r.width())
                                   .arg(r.height())
                                   .arg(state)
                                   .arg(decoration.width())
                                   .arg(decoration.height())
                                   .toLatin1());
}

bool TakeOverWindowPlace(QWidget *form) {
  const QByteArray variable = placeVariable(form);
  const QList<QByteArray> parts = qgetenv(variable).split(',');
  qunsetenv(variable);  // once: a later start of the program is not a restart
  if (parts.size() != 7)
    return false;
  int v[7];
  for (int i = 0; i < 7; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok)
      return false;
  }
  // The frame as it will be once decorated lies wholly in the work area, not only the inside.
  const QSize decoration(std::max(0, v[5]), std::max(0, v[6]));
  QRect frame(QPoint(v[0], v[1]), QSize(v[2], v[3]) + decoration);
  QScreen *screen = QGuiApplication::screenAt(frame.center());
  const QRect work = WorkAreaOf(screen ? screen : QGuiApplication::primaryScreen());
  if (!work.contains(frame)) {
    frame.setSize(frame.size().boundedTo(work.size() - QSize(2 * kScreenGap, 2 * kScreenGap)));
    frame.moveLeft(std::clamp(frame.left(), work.left() + kScreenGap, work.right() + 1 - kScreenGap - frame.width()));
    frame.moveTop(std::clamp(frame.top(), work.top() + kScreenGap, work.bottom() + 1 - kScreenGap - frame.height()));
  }
  form->resize(frame.size() - decoration);
  form->move(frame.topLeft());  // a window's position is its frame's
  EnsureFormOnScreen(form);
  if (v[4] == 2)
    form->setWindowState(Qt::WindowMaximized);
  return true;
}
