/*
 * Replaces the standard tooltips with balloon-shaped windows. While active, TWQHint filters the
 * application's events, takes over tooltip requests and hands the text to its TRegionHint. That
 * window measures the text, has ComputeBalloon work out size, place and shape, and keeps the
 * result for paintEvent. A timer, the mouse leaving the widget, or a press, key or wheel event
 * hides the hint again.
 */
#include "components/gui/wqhint.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimerEvent>

#include <cmath>

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Shared by all TWQHint objects: the constructor resets them and the setters overwrite them, so
// the last writer wins.
int appHintPause = 500;
int appHintHidePause = 5000;
int appHintShortPause = 25;

}  // namespace

// Radii of an ellipse through the corners of a w by h box, with its foci in the middle of the two
// shorter sides. For 100 by 40, rx is (sqrt(400 + 10000) + 20) / 2, about 60.99 and so 61, and ry
// is sqrt(3721 - 2500), rounded to 35. The corner (50, 20) then lies on the curve but for
// rounding.
QSize BalloonEllipse(int w, int h) {
  const double hw = w / 2.0;
  const double hh = h / 2.0;
  int rx = 0;
  int ry = 0;
  if (h < w) {
    rx = RoundEven((std::sqrt(hh * hh + double(w) * w) + hh) / 2);
    // Rounding can push rx below half the width: for 1 by 0 it is 0.5, rounded to 0, and the
    // difference is -0.25. The clamp keeps sqrt from returning NaN.
    ry = RoundEven(std::sqrt(std::max(0.0, double(rx) * rx - hw * hw)));
  } else {
    ry = RoundEven((std::sqrt(hw * hw + double(h) * h) + hw) / 2);
    rx = RoundEven(std::sqrt(std::max(0.0, double(ry) * ry - hh * hh)));
  }
  return QSize(rx, ry);
}

// Gives the distance from the hot spot down to the lowest marked row of the cursor, so that a hint
// can start below it. With the lowest black row at 19 and the hot spot at 4, the result is 15. The
// colour test drops the alpha byte.
int CursorMargin(const QImage &mask, const QPoint &hotSpot) {
  auto rowHas = [&mask](int y, QRgb colour) {
    for (int x = 0; x < 32 && x < mask.width(); ++x)
      if ((mask.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
        return true;
    return false;
  };
  if (mask.isNull())
    return 32;
  for (int y = std::min(31, mask.height() - 1); y >= 0; --y)
    if (rowHas(y, qRgb(0, 0, 0)))
      return y - hotSpot.y();
  // Reached only when the upper rows hold no black. A row found here is counted back by 32 to the
  // upper rows' scale: row 50 with the hot spot at 0 gives 18.
  for (int y = std::min(63, mask.height() - 1); y >= 31; --y)
    if (rowHas(y, qRgb(255, 255, 255)))
      return y - hotSpot.y() - 32;
  return 32;
}

// Works in a fixed order, as each step needs the one before: size, cursor margin, position, arrow,
// body, text. Bounds is in screen coordinates; the arrow, paths and text rectangle are relative to
// the window's top left corner.
TBalloonGeometry ComputeBalloon(const TBalloonStyle &style, QSize text, QPoint cursor, QSize desktop,
                                int cursorMargin) {
  TBalloonGeometry g;
  g.Direction = style.HintDirection;
  g.Displayed = style.DisplayedHint;
  g.AutoDirection = adDown;
  const int tw = text.width();
  const int th = text.height();
  const int AH = style.ArrowHeight, AW = style.ArrowWidth, AO = style.ArrowOffsetHor;
  const int Rw = style.RadiusWidth, Rh = style.RadiusHeight;
  const bool arrow = style.ArrowStyle == asArrow;

  int W = tw + 2 * style.BorderWidth;
  int H = th + 2 * style.BorderHeight;
  int offsetX = style.BorderWidth;
  // Each style adds the room its outline needs and moves the text in by half of it. A rectangle
  // with text 80 wide and a border of 4 becomes 80 + 8 + 2 = 90, with the text at 5 and so 5 left
  // on the right.
  switch (style.HintStyle) {
  case hsRectangle:
    W += 2;
    H += 2;
    offsetX += 1;
    break;
  case hsElliptic: {
    const QSize r = BalloonEllipse(W, H);
    W = 2 * r.width() + 2;
    H = 2 * r.height() + 2;
    offsetX = (W - tw) / 2;
    break;
  }
  case hsCutAngleRect:
    W += Rw + 2;
    H += Rh + 2;
    offsetX += (Rw + 2) / 2;
    break;
  case hsRoundRect: {
    const QSize r = BalloonEllipse(Rw, Rh);
    W += 2 * r.width() + 2;
    H += 2 * r.height() + 2;
    offsetX += r.width() + 1;
    break;
  }
  }
  if (arrow) {
    H += AH;
    // A body too narrow for the arrow is widened and its text centred again. With AW 20, AO 10 and
    // W 24, W becomes 30.
    if (AW + AO > W) {
      W = AW + AO;
      offsetX = (W - tw) / 2;
    }
  }

  // Resolves dhAuto. With an arrow the tip touches the cursor point and the margin stays 0;
  // without one the body has to keep clear of the cursor.
  int m = 0;
  if (g.Displayed == dhOutCursorPoint) {
    m = cursorMargin;
  } else if (g.Displayed == dhAuto) {
    if (arrow) {
      g.Displayed = dhCursorPoint;
    } else {
      m = cursorMargin;
      g.Displayed = dhOutCursorPoint;
    }
  }

  const int DW = desktop.width(), DH = desktop.height();
  const QPoint P = cursor;
  int left = 0, top = 0;
  // Only this placement adds the margin, as the measured part of the cursor lies below its hot
  // spot.
  auto below = [&] { top = P.y() + m; };
  auto above = [&] { top = P.y() - H; };
  auto right = [&] { left = P.x(); };
  auto leftOf = [&] { left = P.x() - W; };
  switch (g.Direction) {
  case hdAuto:
    // The automatic direction slides left instead of flipping: at x 1900 on a desktop 1920 wide, a
    // hint 100 wide starts at 1820. Direction stays hdAuto, and AutoDirection records whether the
    // hint went up.
    below();
    right();
    if (left + W > DW)
      left = DW - W;
    if (top + H > DH) {
      above();
      g.AutoDirection = adUp;
    }
    break;
  case hdUpRight:
    above();
    right();
    if (left + W > DW) {
      leftOf();
      g.Direction = hdUpLeft;
    }
    // Looks at the direction after a possible flip sideways, so that both flips combine: near the
    // top right corner hdUpRight becomes hdUpLeft and then hdDownLeft. The other fixed directions
    // work the same way.
    if (top < 0) {
      below();
      g.Direction = g.Direction == hdUpLeft ? hdDownLeft : hdDownRight;
    }
    break;
  case hdUpLeft:
    above();
    leftOf();
    if (left < 0) {
      right();
      g.Direction = hdUpRight;
    }
    if (top < 0) {
      below();
      g.Direction = g.Direction == hdUpRight ? hdDownRight : hdDownLeft;
    }
    break;
  case hdDownRight:
    below();
    right();
    if (left + W > DW) {
      leftOf();
      g.Direction = hdDownLeft;
    }
    if (top + H > DH) {
      above();
      g.Direction = g.Direction == hdDownLeft ? hdUpLeft : hdUpRight;
    }
    break;
  case hdDownLeft:
    below();
    leftOf();
    if (left < 0) {
      right();
      g.Direction = hdDownRight;
    }
    if (top + H > DH) {
      above();
      g.Direction = g.Direction == hdDownRight ? hdUpRight : hdUpLeft;
    }
    break;
  }
  g.Bounds = QRect(left, top, W, H);

  g.ArrowAtBottom =
      g.Direction == hdUpRight || g.Direction == hdUpLeft || (g.Direction == hdAuto && g.AutoDirection == adUp);
  // The arrow's base lies at half the height of the body, so the triangle overlaps it and leaves
  // no gap. With H 60 and AH 20, a body above its arrow spans 0 to 40 with the base at 20; one
  // below its arrow spans 20 to 60 with the base at 40.
  const int Ydn = (H - AH) / 2;
  const int Yup = H - (H - AH) / 2;
  int offsetY = H / 2 - th / 2 - 1;
  if (arrow) {
    const int y = g.ArrowAtBottom ? Ydn : Yup;
    QPoint tip;
    QPoint b1(AO, y), b2(AO + AW, y);
    const QPoint r1(W - AO, y), r2(W - AO - AW, y);
    switch (g.Direction) {
    case hdUpRight: tip = QPoint(0, H); break;
    case hdUpLeft:
      tip = QPoint(W, H);
      b1 = r1;
      b2 = r2;
      break;
    case hdDownRight: tip = QPoint(0, 0); break;
    case hdDownLeft:
      tip = QPoint(W, 0);
      b1 = r1;
      b2 = r2;
      break;
    case hdAuto: {
      // The tip follows the cursor, since the hint may have slid left. With left 1820, W 100 and
      // the cursor at 1900 the tip is at 80; only 20 remain to its right, so the base is measured
      // from the right edge.
      tip = QPoint(P.x() - left, g.AutoDirection == adUp ? H : 0);
      const int roomRight = left + W - P.x();
      const int roomLeft = P.x() - left;
      if (roomRight < roomLeft) {
        b1 = r1;
        b2 = r2;
      } else if (roomRight == roomLeft) {
        b1 = QPoint((W - AW) / 2, y);
        b2 = QPoint(W - (W - AW) / 2, y);
      }
      break;
    }
    }
    g.Arrow = QPolygon({tip, b1, b2});
    offsetY = y - th / 2;
  }

  g.BodyBox = QRect(0, 0, W, H);
  if (arrow)
    g.BodyBox = g.ArrowAtBottom ? QRect(0, 0, W, H - AH) : QRect(0, AH, W, H - AH);
  const QRect b = g.BodyBox;
  // QRect's right() and bottom() are one less than left plus width and top plus height, so the far
  // edges are added up here.
  const int l = b.left(), t = b.top(), r = b.left() + b.width(), btm = b.top() + b.height();
  g.Body.setFillRule(Qt::WindingFill);
  switch (style.HintStyle) {
  case hsRectangle: g.Body.addRect(b); break;
  case hsElliptic: g.Body.addEllipse(b); break;
  case hsCutAngleRect:
    g.Body.addPolygon(
        QPolygonF(QPolygon({QPoint(l + Rw, t), QPoint(r - Rw, t), QPoint(r, t + Rh), QPoint(r, btm - Rh),
                            QPoint(r - Rw, btm), QPoint(l + Rw, btm), QPoint(l, btm - Rh), QPoint(l, t + Rh)})));
    g.Body.closeSubpath();
    break;
  case hsRoundRect: g.Body.addRoundedRect(b, Rw, Rh); break;
  }
  g.Outline = g.Body;
  if (arrow) {
    QPainterPath triangle;
    triangle.addPolygon(QPolygonF(g.Arrow));
    triangle.closeSubpath();
    // United and not merely added, so that the frame runs round the whole shape without lines
    // where arrow and body overlap.
    g.Outline = g.Body.united(triangle);
  }
  g.TextRect = QRect(offsetX, offsetY, tw, th);
  return g;
}

// ---- the hint window ----------------------------------------------------------------------------------

TRegionHint::TRegionHint(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // The hint must not take the activation: the WindowDeactivate event this causes in the active
  // window would hide it again through TWQHint's filter.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("RegionHint"));
}

TRegionHint::~TRegionHint() = default;

// The rectangle is ignored; the cursor decides the place.
void TRegionHint::ActivateHint(const QRect &, const QString &hint) { ActivateHintAt(QCursor::pos(), hint); }

void TRegionHint::ActivateHintAt(const QPoint &globalPos, const QString &hint) {
  activating_ = true;
  hint_ = hint;
  const TWQHint *wq = wqHint_.data();
  if (!wq) {
    activating_ = false;
    return;
  }
  const QFontMetrics fm(wq->HintFont());
  // The huge rectangle and the absence of a word-wrap flag mean that only the line breaks in the
  // text itself start new lines.
  const QRect measured = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, hint);
  const QScreen *screen = QGuiApplication::screenAt(globalPos);
  // A point between screens belongs to none; the primary screen then stands in, and a fixed size
  // if there is no screen at all.
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  const QSize desktop = screen ? screen->virtualGeometry().size() : QSize(1920, 1080);
  int margin = 32;
  const QCursor current = QApplication::overrideCursor() ? *QApplication::overrideCursor() : QCursor();
  const QBitmap mask = current.mask();
  if (!mask.isNull())
    margin = CursorMargin(mask.toImage().convertToFormat(QImage::Format_RGB32), current.hotSpot());
  geometry_ = ComputeBalloon(wq->Style(), measured.size(), globalPos, desktop, margin);

  const QRect &bounds = geometry_.Bounds;
  background_ = QPixmap(bounds.width() + 1, bounds.height() + 1);
  if (wq->UseWallPaper()) {
    QPainter p(&background_);
    p.drawTiledPixmap(background_.rect(), QPixmap::fromImage(wq->WallPaper()));
  } else {
    background_.fill(wq->HintColor());
  }
  // Set before show, so that the window does not appear as a plain rectangle first.
  setMask(QRegion(geometry_.Outline.toFillPolygon().toPolygon(), Qt::WindingFill));
  setGeometry(bounds);
  show();
  raise();
  // A hint already visible at the same place and size gets no repaint from show, so new text needs
  // this.
  update();
  activating_ = false;
}

void TRegionHint::paintEvent(QPaintEvent *) {
  const TWQHint *wq = wqHint_.data();
  if (!wq || background_.isNull())
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setClipPath(geometry_.Outline);
  p.drawPixmap(0, 0, background_);
  // The frame lies inside the outline: a pen twice as wide, clipped to the shape.
  QPen pen(wq->BorderColor(), 2 * std::max(1, std::max(wq->Style().BorderWidth, wq->Style().BorderHeight)));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(geometry_.Outline);
  p.setClipping(false);

  p.setFont(wq->HintFont());
  p.setPen(wq->HintFontColor());
  const QRect &r = geometry_.TextRect;
  switch (wq->AlignText()) {
  case atLeft: p.drawText(r, Qt::AlignLeft | Qt::TextWordWrap, hint_); break;
  case atCenter: p.drawText(r, Qt::AlignHCenter | Qt::TextWordWrap, hint_); break;
  case atRight: p.drawText(r, Qt::AlignRight | Qt::TextWordWrap, hint_); break;
  case atJustified: {
    const QFontMetrics fm(wq->HintFont());
    const QStringList lines = hint_.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int i = 0; i < lines.size(); ++i) {
      const QString &line = lines[i];
      // Skipped without drawing, but it still takes up a line, because y is worked out from i.
      if (line.trimmed().isEmpty())
        continue;
      const int y = r.top() + i * fm.height();
      const int spaces = static_cast<int>(line.count(QLatin1Char(' ')));
      const int extra = r.width() - fm.horizontalAdvance(line);
      // The last line, a single word and a line with no spare room are drawn as they are; there is
      // nothing to spread.
      if (i == lines.size() - 1 || spaces == 0 || extra <= 0) {
        p.drawText(QPoint(r.left(), y + fm.ascent()), line);
        continue;
      }
      int x = r.left();
      int given = 0;
      int seen = 0;
      for (const QString &word : line.split(QLatin1Char(' '))) {
        p.drawText(QPoint(x, y + fm.ascent()), word);
        x += fm.horizontalAdvance(word);
        if (seen < spaces) {
          ++seen;
          // Takes the difference of running totals so that no pixel is lost to integer division.
          // An extra of 10 over 3 spaces gives 3, 3 and 4.
          const int share = extra * seen / spaces - given;
          given += share;
          x += fm.horizontalAdvance(QLatin1Char(' ')) + share;
        }
      }
    }
    break;
  }
  }
}

// ---- the hint component ---------------------------------------------------------------------------------

TWQHint::TWQHint(QObject *parent) : QObject(parent) {
  appHintShortPause = 25;
  appHintPause = 500;
  appHintHidePause = 5000;
  hintFont_ = QFont(QStringLiteral("Arial"));
  hintFont_.setPointSize(8);
  hintFont_.setStyleHint(QFont::AnyStyle);
}

TWQHint::~TWQHint() { SetActive(false); }

int TWQHint::ApplicationHintPause() { return appHintPause; }
int TWQHint::ApplicationHintHidePause() { return appHintHidePause; }
int TWQHint::ApplicationHintShortPause() { return appHintShortPause; }

// The window exists before the filter is installed and goes after the filter is removed, so that
// tooltip events find it. HideHint comes before the reset to stop the timer and forget the widget.
void TWQHint::SetActive(bool value) {
  if (value == active_)
    return;
  active_ = value;
  if (value) {
    window_ = std::make_unique<TRegionHint>();
    window_->wqHint_ = this;
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    HideHint();
    window_.reset();
  }
}

void TWQHint::SetDisplayedHint(TDisplayedHint value) { style_.DisplayedHint = value; }

void TWQHint::SetHintDirection(THintDirection value) { style_.HintDirection = value; }

void TWQHint::SetWallPaper(const QImage &value) {
  wallPaper_ = value;
  // An empty picture switches the wallpaper off; a valid one does not switch it on.
  if (wallPaper_.isNull() || wallPaper_.size().isEmpty())
    useWallPaper_ = false;
}

// Zero, negative and unchanged values are ignored. Others go both to this object and to the shared
// value.
void TWQHint::SetHintPause(int value) {
  if (value > 0 && value != hintPause_)
    appHintPause = hintPause_ = value;
}

void TWQHint::SetHintHidePause(int value) {
  if (value > 0 && value != hintHidePause_)
    appHintHidePause = hintHidePause_ = value;
}

void TWQHint::SetHintShortPause(int value) {
  if (value > 0 && value != hintShortPause_)
    appHintShortPause = hintShortPause_ = value;
}

// Works while inactive too, as it makes the window itself. It does not set hintControl_, so the
// hint belongs to no widget and relies on the timer or HideHint to go.
void TWQHint::ShowHintAt(const QPoint &globalPos, const QString &hint, int AHidePause) {
  if (!window_) {
    window_ = std::make_unique<TRegionHint>();
    window_->wqHint_ = this;
  }
  window_->ActivateHintAt(globalPos, hint);
  // An older timer would otherwise hide the new hint too early.
  if (hideTimer_)
    killTimer(hideTimer_);
  // At least 1, since startTimer refuses negative intervals.
  hideTimer_ = startTimer(std::max(1, AHidePause));
}

void TWQHint::HideHint() {
  if (hideTimer_) {
    // Qt timers repeat until killed; this makes the hide timer fire once. The ID is zeroed so that
    // it is not killed twice.
    killTimer(hideTimer_);
    hideTimer_ = 0;
  }
  if (window_)
    window_->hide();
  hintControl_ = nullptr;
}

void TWQHint::timerEvent(QTimerEvent *event) {
  if (event->timerId() == hideTimer_)
    HideHint();
}

bool TWQHint::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::ToolTip: {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !window_)
      break;
    QString text = widget->toolTip();
    bool canShow = true;
    // The handler may change the text or refuse the hint; it is asked even when the widget has no
    // tooltip, so it can supply one.
    if (OnShowHint)
      OnShowHint(text, canShow, widget);
    if (!canShow || text.isEmpty()) {
      HideHint();
      return true;
    }
    hintControl_ = widget;
    window_->ActivateHint(QRect(), text);
    if (hideTimer_)
      killTimer(hideTimer_);
    hideTimer_ = startTimer(hintHidePause_);
    // Consumes the event, so that Qt does not show its own tooltip as well.
    return true;
  }
  case QEvent::Leave:
    if (watched == hintControl_)
      HideHint();
    break;
  case QEvent::MouseButtonPress:
  case QEvent::KeyPress:
  case QEvent::Wheel:
  case QEvent::WindowDeactivate:
    // Set only while a widget's hint is up. The event itself goes on, so the click or key that
    // hides the hint still does its work.
    if (hintControl_)
      HideHint();
    break;
  default: break;
  }
  return QObject::eventFilter(watched, event);
}
