/*
 * Ties a main window to a notification-area icon: clicks on the icon restore or minimise the
 * window, and a window without a taskbar button is hidden while minimised. Icon and tooltip are
 * kept here and copied to the tray object by UpdateIcon, so they may be set before or after the
 * icon is placed. An event filter on the owner catches minimising that did not come through
 * FormMinimize.
 */
#include "components/gui/TrayComp.h"

#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindowStateChangeEvent>

TTrayComp::TTrayComp(QWidget *owner) : QObject(owner), owner_(owner) {
  if (owner)
    owner->installEventFilter(this);
}

TTrayComp::~TTrayComp() {
  if (owner_)
    owner_->removeEventFilter(this);
  tray_.reset();
}

QMenu *TTrayComp::PopupMenu() const { return popupMenu_; }

void TTrayComp::SetPopupMenu(QMenu *value) { popupMenu_ = value; }

void TTrayComp::Loaded() {
  if (owner_ && !showForm_)
    owner_->hide();
}

bool TTrayComp::PlaceIcon() {
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return false;
  // Made once and reused, so that repeated calls do not connect the click handler twice.
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>();
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger)
        IconClicked(Qt::LeftButton);
      else if (reason == QSystemTrayIcon::Context)
        IconClicked(Qt::RightButton);
    });
  }
  UpdateIcon();
  tray_->show();
  return tray_->isVisible();
}

void TTrayComp::SetShowIcon(bool value) {
  if (value)
    PlaceIcon();
  else
    tray_.reset();
  // Records the wish, even if PlaceIcon found no notification area; TrayIcon tells whether an icon
  // object exists.
  showIcon_ = value;
}

void TTrayComp::SetShowInTaskBar(bool value) {
  if (value == showInTaskBar_)
    return;
  showInTaskBar_ = value;
  ApplyShowInTaskBar();
}

void TTrayComp::SetShowForm(bool value) {
  if (owner_)
    owner_->setVisible(value);
  showForm_ = value;
}

void TTrayComp::SetIcon(const QIcon &value) {
  icon_ = value;
  UpdateIcon();
}

void TTrayComp::SetToolTip(const QString &value) {
  toolTip_ = value.left(kMaxToolTip);
  UpdateIcon();
}

void TTrayComp::UpdateIcon() {
  if (!tray_)
    return;
  tray_->setIcon(icon_);
  tray_->setToolTip(toolTip_);
}

void TTrayComp::ApplyShowInTaskBar() {
  // A window without a taskbar button is hidden while minimised; the icon brings it back.
  if (owner_ && !showInTaskBar_ && owner_->isMinimized())
    owner_->hide();
}

void TTrayComp::FormMinimize() {
  if (!owner_)
    return;
  owner_->showMinimized();
  ApplyShowInTaskBar();
}

void TTrayComp::FormRestore() {
  if (!owner_)
    return;
  ApplyShowInTaskBar();
  owner_->showNormal();
  BringFormToTop(owner_);
  // Raising the owner may cover an open dialog, so a visible modal one, or else the active window,
  // is raised after it.
  QWidget *popup = QApplication::activeModalWidget();
  if (!popup || popup == owner_ || !popup->isVisible())
    popup = QApplication::activeWindow();
  if (popup && popup != owner_) {
    BringFormToTop(popup);
  }
}

void TTrayComp::FormBringToFront() {
  FormMinimize();
  FormRestore();
}

void TTrayComp::IconClicked(Qt::MouseButton button) {
  if (button == Qt::LeftButton) {
    if (OnLeftClick)
      OnLeftClick(*this);
    else if (defLClick_ && showForm_)
      FormRestore();
  } else if (button == Qt::RightButton) {
    // The activated signal carries no position, so the cursor's is used.
    const QPoint p = QCursor::pos();
    if (OnRightClick)
      OnRightClick(*this, Qt::RightButton, Qt::NoModifier, p.x(), p.y());
    else if (defRClick_ && showForm_)
      FormMinimize();
    // The menu opens in addition to the handler or the default minimising, not in place of them.
    if (popupMenu_) {
      if (owner_)
        owner_->activateWindow();
      popupMenu_->popup(p);
    }
  }
}

bool TTrayComp::eventFilter(QObject *watched, QEvent *event) {
  // The hide is queued so that the window first finishes its state change. ApplyShowInTaskBar
  // tests again, so a window restored meanwhile stays visible.
  if (watched == owner_) {
    if (event->type() == QEvent::WindowActivate)
      ApplyShowInTaskBar();
    else if (event->type() == QEvent::WindowStateChange && owner_->isMinimized() && !showInTaskBar_)
      QMetaObject::invokeMethod(
          this, [this] { ApplyShowInTaskBar(); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}
