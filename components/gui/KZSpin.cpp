#include "components/gui/KZSpin.h"

#include "components/gui/KZSpinButtons.h"
#include "foundation/Values.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

TKZSpinEdit::TKZSpinEdit(QWidget *parent) : QLineEdit(parent) {
  buttons_ = new TKZSpinButtons(this);
  buttons_->SetFocusControl(this);
  connect(buttons_, &TKZSpinButtons::OnUpClick, this, [this] { StepUp(); });
  connect(buttons_, &TKZSpinButtons::OnDownClick, this, [this] { StepDown(); });
  SetValue(0);
  UpdateSizes();
}

double TKZSpinEdit::ParsedValue() const {
  // The user's decimal separator is accepted as well as "." and ",".
  QString t = text();
  t.replace(QLocale().decimalPoint(), QStringLiteral("."));
  // "nan" and "inf" are no values a user can mean: they count as unreadable text.
  const double v = FloatFromString(t, minValue_);
  return std::isfinite(v) ? v : minValue_;
}

double TKZSpinEdit::Value() const {
  // Reading keeps the result inside the limits even while the typed text is not yet reformatted
  // (a dialog confirmed with the focus still in the edit).
  return LimitValue(ParsedValue());
}

double TKZSpinEdit::LimitValue(double v) const {
  if (!std::isfinite(v))
    v = minValue_;
  v = FloatRound(v, decimalDigits_);
  if (minValue_ != maxValue_)
    v = std::clamp(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  return v;
}

void TKZSpinEdit::SetValue(double v) {
  QLocale loc;
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  setText(loc.toString(LimitValue(v), 'f', decimalDigits_));
}

int TKZSpinEdit::ValueInt() const {
  // Without limits a typed number may lie beyond the integers.
  return static_cast<int>(std::clamp(std::trunc(Value()), static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}
void TKZSpinEdit::SetValueInt(int v) { SetValue(v); }

void TKZSpinEdit::SetDecimalDigits(int digits) {
  if (digits == decimalDigits_)
    return;
  const double v = ParsedValue();
  decimalDigits_ = std::max(0, digits);
  SetValue(v);
}

void TKZSpinEdit::StepUp() {
  if (!isReadOnly())
    SetValue(Value() + increment_);
}

void TKZSpinEdit::StepDown() {
  if (!isReadOnly())
    SetValue(Value() - increment_);
}

bool TKZSpinEdit::AcceptsChar(QChar key) const {
  const char16_t c = key.unicode();
  if (!editorEnabled_)
    return c < 32 && c != 8 && c != 13;
  if (c < 32)
    return c != 13;
  return key == QLatin1Char('+') || key == QLatin1Char('-') || (key >= QLatin1Char('0') && key <= QLatin1Char('9')) ||
         QString(key) == QLocale().decimalPoint();
}

void TKZSpinEdit::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Up) {
    StepUp();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    StepDown();
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
    if (!CanCutPaste()) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Enter is left to the dialog (its default button); Backspace and Delete count as control keys.
  QChar key;
  if (event->key() == Qt::Key_Backspace || (event->key() == Qt::Key_Delete && !editorEnabled_))
    key = QChar(8);
  else if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && !event->text().isEmpty())
    key = event->text().at(0);
  if (!key.isNull() && !(event->modifiers() & Qt::ControlModifier) && !AcceptsChar(key)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool TKZSpinEdit::event(QEvent *event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) && !CanCutPaste()) {
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TKZSpinEdit::contextMenuEvent(QContextMenuEvent *event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (!CanCutPaste())
    for (QAction *a : menu->actions())
      if (a->objectName() == QLatin1String("edit-cut") || a->objectName() == QLatin1String("edit-paste"))
        a->setEnabled(false);
  menu->exec(event->globalPos());
}

void TKZSpinEdit::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  if (!(QApplication::mouseButtons() & Qt::LeftButton))
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void TKZSpinEdit::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  const double parsed = ParsedValue();
  if (LimitValue(parsed) != parsed)
    SetValue(parsed);
}

void TKZSpinEdit::resizeEvent(QResizeEvent *event) {
  QLineEdit::resizeEvent(event);
  UpdateSizes();
}

void TKZSpinEdit::UpdateSizes() {
  buttons_->UpdateSize();
  setTextMargins(0, 0, buttons_->width() + 2, 0);
}

void TKZSpinEdit::wheelEvent(QWheelEvent *event) {
  // Without the focus the wheel belongs to the page around: scrolling a page over a spin box
  // must not change its value.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  if (event->angleDelta().y() > 0)
    buttons_->UpButton()->ClickMe();
  else
    buttons_->DownButton()->ClickMe();
  event->accept();
}

void TKZSpinEdit::changeEvent(QEvent *event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange)
    buttons_->setEnabled(isEnabled());
}
