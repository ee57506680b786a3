/*
 * Draws and runs a plus/minus pair inside an owner widget. A press fires a click at once and
 * starts a timer that repeats it while the button is held; the click goes from the button's
 * OnClickMe to the pair, which passes it on as OnUpClick or OnDownClick. The pair filters the
 * events of both buttons to move the focus on a left press, and those of its owner to follow its
 * resizes.
 */
#include "components/gui/KZSpinButtons.h"

#include "foundation/ColorUtil.h"
#include "foundation/gui/InputState.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

TTimerSpeedButton::TTimerSpeedButton(bool isPlus, QWidget *parent) : QWidget(parent), isPlus_(isPlus) {
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::NoFocus);
}

void TTimerSpeedButton::ClickMe() { emit OnClickMe(this); }

void TTimerSpeedButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QPalette pal = palette();
  const QColor shadow = pal.color(QPalette::Active, QPalette::Mid);
  QColor brush;
  if (!isEnabled())
    brush = ToQColor(TColorUtil::Lighter(FromQColor(shadow), 25));
  else if (underMouse())
    brush = pal.color(QPalette::Active, QPalette::Highlight);
  else
    brush = ToQColor(TColorUtil::Darker(FromQColor(shadow), 30));
  // The sign is drawn on quarters of the height: a height of 16 gives q = 4, so the horizontal bar
  // covers x 4 to 11 and y 7 to 8. QRect counts both corner points as inside, hence the -1
  // adjustments.
  const int q = static_cast<int>(std::nearbyint(height() / 4.0));
  painter.fillRect(QRect(QPoint(q, 2 * q - 1), QPoint(3 * q, 2 * q + 1)).adjusted(0, 0, -1, -1), brush);
  if (isPlus_)
    painter.fillRect(QRect(QPoint(2 * q - 1, q), QPoint(2 * q + 1, 3 * q)).adjusted(0, 0, -1, -1), brush);
}

void TTimerSpeedButton::mousePressEvent(QMouseEvent *event) {
  QWidget::mousePressEvent(event);
  pressed_ = true;
  if (!repeatTimer_) {
    repeatTimer_ = std::make_unique<QTimer>();
    repeatTimer_->setInterval(300);
    connect(repeatTimer_.get(), &QTimer::timeout, this, &TTimerSpeedButton::RepeatTick);
  }
  repeatTimer_->start();
  ClickMe();
}

void TTimerSpeedButton::RepeatTick() {
  // Shortens the first wait of 300 ms, so a held button clicks at about 0, 300, 400 and 500 ms.
  repeatTimer_->setInterval(100);
  // `pressed_` lasts from the press to the release: the implicit mouse grab of the press.
  if (pressed_ && IsLeftButtonDown()) {
    try {
      ClickMe();
    } catch (...) {
      // A throwing handler ends the repeat, or the same error could come back every 100 ms.
      repeatTimer_.reset();
      throw;
    }
  } else {
    repeatTimer_.reset();
  }
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent *event) {
  QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  repeatTimer_.reset();
}

void TTimerSpeedButton::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  update();
}

void TTimerSpeedButton::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  update();
}

TKZSpinButtons::TKZSpinButtons(QWidget *owner) : QWidget(owner) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  // Down first, up second: both stand at the right edge, up outermost.
  down_ = new TTimerSpeedButton(false, this);
  up_ = new TTimerSpeedButton(true, this);
  for (TTimerSpeedButton *b : {down_, up_})
    b->installEventFilter(this);
  connect(up_, &TTimerSpeedButton::OnClickMe, this, [this] { emit OnUpClick(this); });
  connect(down_, &TTimerSpeedButton::OnClickMe, this, [this] { emit OnDownClick(this); });
  if (owner)
    owner->installEventFilter(this);
  UpdateSize();
}

void TKZSpinButtons::TakeFocus() {
  // When the focus control is missing, unable to take the focus or already has it, the pair itself
  // is tried. The constructor's NoFocus turns that into a no-op until another policy is set.
  if (focusControl_ && focusControl_->focusPolicy() != Qt::NoFocus && focusControl_->isEnabled() &&
      !focusControl_->hasFocus()) {
    focusControl_->setFocus(Qt::MouseFocusReason);
    return;
  }
  if (focusPolicy() != Qt::NoFocus && isEnabled() && !hasFocus())
    setFocus(Qt::MouseFocusReason);
}

bool TKZSpinButtons::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == up_ || watched == down_) &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
    TakeFocus();
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    UpdateSize();
  return QWidget::eventFilter(watched, event);
}

void TKZSpinButtons::UpdateSize() {
  QWidget *owner = parentWidget();
  if (!owner)
    return;
  // With an owner 24 high, b is 16; with a scaled gap of 2 the pair is 34 wide, minus at x 2 and
  // plus at x 18. QRect::right() is the last column inside, so 1 is added to reach the edge.
  const int b = MulDiv(owner->height(), 2, 3);
  SetScaledMargins(this, 0, 0, 2, 0);
  const QMargins m = ControlMargins(this);
  const int w = 2 * b + ScaleByPPI(this, 2);
  const QRect inner = owner->contentsRect();
  setGeometry(inner.right() + 1 - m.right() - w, inner.top(), w, inner.height());
  down_->setGeometry(w - 2 * b, 0, b, height());
  up_->setGeometry(w - b, 0, b, height());
}

void TKZSpinButtons::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Up)
    up_->ClickMe();
  else if (event->key() == Qt::Key_Down)
    down_->ClickMe();
  else
    QWidget::keyPressEvent(event);
}

void TKZSpinButtons::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // Overwrites an enabled state set on a single button before.
    up_->setEnabled(isEnabled());
    down_->setEnabled(isEnabled());
  }
}
