/*
 * Paints a one-line bar in paintEvent: background, border lines, glyph, caption and a
 * right-aligned second text. The setters store a value and call update(); those that change a
 * caption, the glyph or a margin also call FitBounds, which resizes the widget while auto bounds
 * apply. TGradient and TSubCaption live inside the label and keep a pointer back to it, through
 * which their own setters trigger the same repaint and resize. The shortened caption is not
 * stored: each paint works it out from the current width.
 */
#include "components/gui/JXHeadLabel.h"

#include "foundation/ColorUtil.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

void TGradient::SetStyle(TGradientStyle s) { style_ = s, owner_->update(); }
void TGradient::SetStartColor(const QColor &c) { start_ = c, owner_->update(); }
void TGradient::SetEndColor(const QColor &c) { end_ = c, owner_->update(); }
// The lower limit of 1 matters: Bands divides by this count, and paintEvent divides by the number
// of bands it returns.
void TGradient::SetColorSteps(int steps) { steps_ = std::clamp(steps, 1, 255), owner_->update(); }

// Starts exactly at one colour and stops one step short of the other: with the default 128 to 192
// in 64 steps, band i is 128 + i, so the last one is 191. For gsRight and gsBottom the two colours
// are swapped, so the run begins with the end colour at the left or top. A single step gives just
// the first colour.
QList<QColor> TGradient::Bands() const {
  const bool forward = style_ == gsLeft || style_ == gsTop;
  const QColor from = forward ? start_ : end_, to = forward ? end_ : start_;
  QList<QColor> bands;
  const int n = steps_;
  // The division is done in double because a small difference would vanish in integers: from 0 to
  // 10 in 64 steps, band 32 is 5, while 10 / 64 in integers would make each band 0.
  auto channel = [n](int a, int b, int i) { return static_cast<int>(a + (b - a) / static_cast<double>(n) * i); };
  for (int i = 0; i < n; ++i)
    bands << QColor(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                    channel(from.blue(), to.blue(), i));
  return bands;
}

TSubCaption::TSubCaption(TJXHeadLabel *owner, const QColor &color, int size)
    : owner_(owner), color_(color), size_(size) {}

void TSubCaption::SetCaption(const QString &caption) {
  caption_ = caption;
  // Without this, Text() would return a bare "..." for an empty caption. SetEllipsis guards the
  // same rule from its side.
  if (caption_.isEmpty())
    ellipsis_ = false;
  // Written straight to the field, past SetAlignment. The earlier alignment is not kept, so
  // emptying the sub-caption later leaves the label left-aligned until SetAlignment is called.
  owner_->alignment_ = Qt::AlignLeft;
  owner_->FitBounds();
  owner_->update();
}
void TSubCaption::SetColor(const QColor &c) { color_ = c, owner_->update(); }
void TSubCaption::SetSize(int points) { size_ = std::clamp(points, 0, 255), owner_->update(); }
void TSubCaption::SetStyle(QFont::Weight weight, bool italic) { weight_ = weight, italic_ = italic, owner_->update(); }
void TSubCaption::SetMargin(int margin) {
  margin_ = std::clamp(margin, 0, 255);
  owner_->FitBounds();
  owner_->update();
}
void TSubCaption::SetEllipsis(bool on) {
  if (on && caption_.isEmpty())
    return;
  ellipsis_ = on;
  owner_->FitBounds();
  owner_->update();
}

QFont TSubCaption::Font(const QFont &base) const {
  QFont f = base;
  // A size of 0 means "as the base font"; QFont::setPointSize accepts only sizes above 0.
  if (size_ > 0)
    f.setPointSize(size_);
  f.setWeight(weight_);
  f.setItalic(italic_);
  return f;
}

// The gradient and the sub-caption only store the pointer to the label here, so it does not matter
// that the label is still being built. QFont::pointSize() is -1 for a font set in pixels, hence
// the lower limit of 1.
TJXHeadLabel::TJXHeadLabel(QWidget *parent)
    : QWidget(parent),
      boundColor_(palette().color(QPalette::Button)),
      gradient_(this),
      subCaption_(this, palette().color(QPalette::WindowText), std::max(1, font().pointSize())) {}

void TJXHeadLabel::SetCaption(const QString &caption) {
  caption_ = caption;
  FitBounds();
  update();
}

void TJXHeadLabel::changeEvent(QEvent *event) {
  if (event->type() == QEvent::WindowTitleChange)
    SetCaption(windowTitle());
  QWidget::changeEvent(event);
}

void TJXHeadLabel::SetAlignment(Qt::Alignment alignment) {
  // The comparison is exact, so with a sub-caption even AlignLeft combined with another flag is
  // refused, without notice to the caller.
  if (!subCaption_.Caption().isEmpty() && alignment != Qt::AlignLeft)
    return;
  alignment_ = alignment;
  update();
}

void TJXHeadLabel::SetAlignClient(bool client) {
  alignClient_ = client;
  // The parent's rectangle is taken once, at this call. Switching the filling off again does not
  // bring AutoBounds back; that needs its own SetAutoBounds(true).
  if (client) {
    autoBounds_ = false;
    if (parentWidget())
      setGeometry(parentWidget()->contentsRect());
  }
}

void TJXHeadLabel::SetAutoBounds(bool on) {
  if (on && alignClient_)
    return;
  autoBounds_ = on;
  FitBounds();
}

void TJXHeadLabel::SetBoundColor(const QColor &c) { boundColor_ = c, update(); }
void TJXHeadLabel::SetBoundLines(int lines) { boundLines_ = lines, update(); }
void TJXHeadLabel::SetGlyph(const QPixmap &glyph) {
  glyph_ = glyph.copy();
  FitBounds();
  update();
}
void TJXHeadLabel::SetMargin(int margin) {
  margin_ = std::clamp(margin, 0, 255);
  FitBounds();
  update();
}
void TJXHeadLabel::SetTransparent(bool on) { transparent_ = on, update(); }

QString TJXHeadLabel::FittedCaption() const {
  const QFontMetrics fm(font());
  int x = margin_;
  if (!glyph_.isNull())
    x += margin_ + glyph_.width();
  // The width of "... " is set aside even when nothing gets cut, so the dots added below have
  // room. For a width of 200, margin 5, a 16 pixel glyph, a second text of 40 with margin 8 and
  // dots of 12, x is 26 and the room is 200 - 26 - 40 - 8 - 12 = 114.
  const int room = width() - x - fm.horizontalAdvance(subCaption_.Text()) - subCaption_.Margin() -
                   fm.horizontalAdvance(QStringLiteral("... "));
  QString text = caption_;
  bool shortened = false;
  while (!text.isEmpty() && fm.horizontalAdvance(text) > room) {
    text.chop(1);
    shortened = true;
  }
  // A caption cut down to nothing stays empty instead of becoming lone dots.
  if (shortened && !text.isEmpty())
    text += QStringLiteral("...");
  return text;
}

void TJXHeadLabel::FitBounds() {
  if (!autoBounds_ || !parentWidget() || alignClient_)
    return;
  const QFontMetrics fm(font()), sub(subCaption_.Font(font()));
  const int textHeight = std::max(fm.height(), sub.height());
  // Must add up at least what FittedCaption subtracts, the dots included; otherwise a label sized
  // to its content would still shorten its own caption.
  const int w = fm.horizontalAdvance(caption_) + glyph_.width() + 2 * margin_ +
                fm.horizontalAdvance(subCaption_.Text()) + subCaption_.Margin() +
                fm.horizontalAdvance(QStringLiteral("... ")) + ((boundLines_ & blLeft) ? 1 : 0) +
                ((boundLines_ & blRight) ? 1 : 0);
  const int h =
      std::max(textHeight, glyph_.height()) + ((boundLines_ & blTop) ? 1 : 0) + ((boundLines_ & blBottom) ? 1 : 0);
  resize(w, h);
}

void TJXHeadLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setFont(font());
  const int w = width(), h = height();
  if (!transparent_) {
    const TGradientStyle style = gradient_.Style();
    if (style == gsNone) {
      p.fillRect(rect(), gradient_.StartColor());
    } else {
      const QList<QColor> bands = gradient_.Bands();
      const int n = static_cast<int>(bands.size());
      const bool vertical = style == gsLeft || style == gsRight;
      for (int i = 0; i < n; ++i) {
        const int extent = vertical ? w : h;
        // The end of a band is computed like the start of the next one, so neighbours meet without
        // gap or overlap however the rounding falls. In a bar with fewer pixels than bands, some
        // bands have no width and draw nothing.
        const int a = MulDiv(i, extent, n);
        const int b = MulDiv(i + 1, extent, n);
        p.fillRect(vertical ? QRect(a, 0, b - a, h) : QRect(0, a, w, b - a), bands[i]);
      }
    }
  }
  p.setPen(boundColor_);
  if (boundLines_ & blLeft)
    p.drawLine(0, 0, 0, h - 2);
  if (boundLines_ & blTop)
    p.drawLine(0, 0, w - 1, 0);
  if (boundLines_ & blRight)
    p.drawLine(w - 1, 0, w - 1, h - 1);
  if (boundLines_ & blBottom)
    p.drawLine(0, h - 1, w - 1, h - 1);

  // The same offset as in FittedCaption; the two must change together, or the shortened text no
  // longer matches the place it is drawn in.
  int x = margin_;
  if (!glyph_.isNull()) {
    p.drawPixmap(margin_, (h - glyph_.height()) / 2, glyph_);
    x += margin_ + glyph_.width();
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(x, 0, w - x, h), static_cast<int>(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine,
             FittedCaption());

  if (!subCaption_.Caption().isEmpty()) {
    const QFont subFont = subCaption_.Font(font());
    p.setFont(subFont);
    p.setPen(subCaption_.Color());
    // A second text that is too wide is left out whole, not cut: in a bar 100 pixels wide, 91
    // pixels are drawn and 92 are not.
    if (QFontMetrics(subFont).horizontalAdvance(subCaption_.Text()) < w - 8)
      p.drawText(QRect(0, 0, w - subCaption_.Margin(), h), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                 subCaption_.Text());
  }
}

// Only x counts, so the strip above and below the glyph belongs to it too. With margin 5 and a 16
// pixel glyph the range is 5 to 21, both included.
bool TJXHeadLabel::OverGlyph(int x) const { return !glyph_.isNull() && x >= margin_ && x <= margin_ + glyph_.width(); }

void TJXHeadLabel::mousePressEvent(QMouseEvent *event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton)
    return;
  // Hands the drag to the window system, which needs the native handle of the top-level window.
  // The click handlers below still run, on the press and not on the release.
  if (formMove_ && window() && window()->windowHandle())
    window()->windowHandle()->startSystemMove();
  const int x = static_cast<int>(event->position().x());
  // A glyph without a handler of its own falls back to the handler of the whole label.
  if (OverGlyph(x) && OnGlyphClick)
    OnGlyphClick();
  else if (OnClick)
    OnClick();
}

void TJXHeadLabel::mouseDoubleClickEvent(QMouseEvent *event) {
  // QWidget's implementation calls mousePressEvent, so a left double click runs the click handling
  // once more before the double-click handler.
  QWidget::mouseDoubleClickEvent(event);
  const int x = static_cast<int>(event->position().x());
  if (OverGlyph(x) && OnGlyphDblClick)
    OnGlyphDblClick();
  else if (OnDblClick)
    OnDblClick();
}
