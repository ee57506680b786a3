/*
 * Edits a time of day through one-digit line edits, grouped into fields that each keep a clamped
 * number. A typed digit runs through the group's event filter and BoxChanged into SetValue, which
 * rewrites the boxes and emits the picker's OnChange; steps from keys, wheel and buttons enter at
 * SetValue too. The picker joins the field values into a fraction of a day in Time and splits one
 * up again in SetTime. A change of style or button visibility deletes all boxes and groups and
 * builds new ones from time_. Flags on both classes stop the signals and events that these writes
 * cause from running the same code again.
 */
#include "components/gui/KZTimeEdit.h"

#include "components/gui/KZSpinButtons.h"
#include "foundation/Exceptions.h"
#include "foundation/Values.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

TALVENOR_DECLARE_EXCEPTION(ETimeFormatError, Exception);

// `digits` is the number of boxes and `maximum` the largest value allowed. The maximum must fit
// into the digits, as WriteDigits shows only as many leading characters as there are boxes.
struct FieldSpec {
  int digits;
  int maximum;
};

// The order here is the display order and also the index order that Time and SetTime rely on, so
// the three must change together. In tpsMS, for example, field 0 is the minutes.
QList<FieldSpec> fieldsOf(TTimePickerStyle style) {
  switch (style) {
  case tpsHMSZ: return {{2, 23}, {2, 59}, {2, 59}, {1, 9}};
  case tpsHMSZZ: return {{2, 23}, {2, 59}, {2, 59}, {2, 99}};
  case tpsHMSZZZ: return {{2, 23}, {2, 59}, {2, 59}, {3, 999}};
  case tpsHMS: return {{2, 23}, {2, 59}, {2, 59}};
  case tpsHM: return {{2, 23}, {2, 59}};
  case tpsMS: return {{2, 59}, {2, 59}};
  }
  return {};
}

bool hasFraction(TTimePickerStyle style) { return style == tpsHMSZ || style == tpsHMSZZ || style == tpsHMSZZZ; }

constexpr double kMsPerDay = 86400000.0;

/// The width a line edit takes around its text: the style's frame and contents rectangle, the text
/// and contents margins, and the two pixels Qt keeps on either side of the text inside them.
int LineEditChromeWidth(const QLineEdit *edit) {
  // Measures the style on an imaginary 1000 pixel frame, so the result does not depend on the
  // edit's present size. If the style leaves 996 pixels inside, the frame takes 4, and with zero
  // margins the function returns 4 + 2 * 2 = 8.
  constexpr int kOuter = 1000, kQtHorizontalMargin = 2;
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = QRect(0, 0, kOuter, kOuter);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.features = QStyleOptionFrame::None;
  const QRect inner = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins text = edit->textMargins(), contents = edit->contentsMargins();
  return kOuter - inner.width() + text.left() + text.right() + contents.left() + contents.right() +
         2 * kQtHorizontalMargin;
}

}  // namespace

// --- TEditGroup ---------------------------------------------------------------------------------

TEditGroup::TEditGroup(TKZTimePickerCustom *owner, int digits, int maximum) : owner_(owner), maximum_(maximum) {
  for (int i = 0; i < digits; ++i) {
    // The picker is the parent of the boxes, not the group; the group only keeps plain pointers to
    // them.
    auto *box = new QLineEdit(owner);
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(1);
    // Set before the connect below, so the starting zero does not reach BoxChanged.
    box->setText(QStringLiteral("0"));
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this, box] { BoxChanged(box); });
    boxes_ << box;
  }
}

void TEditGroup::WriteDigits() {
  const QString text = QString::number(value_).rightJustified(boxes_.size(), QLatin1Char('0'));
  // Keeps the textChanged signals of these writes out of BoxChanged, which would read a
  // half-written number and move the focus. A value of 7 in two boxes is written as 0 and 7.
  changing_ = true;
  for (int i = 0; i < boxes_.size(); ++i)
    boxes_[i]->setText(text.mid(i, 1));
  changing_ = false;
}

void TEditGroup::SetValue(int v) {
  if (isEmpty_)
    return;
  v = std::clamp(v, 0, maximum_);
  const bool changed = v != value_;
  value_ = v;
  // Needed even when the value stays the same: typing 5 over the 2 of 23 gives 53, which is
  // clamped back to 23, and the boxes must lose the 5. OnChange comes after the write, so a
  // handler finds digits and value in step.
  WriteDigits();
  if (changed)
    emit owner_->OnChange(this);
}

void TEditGroup::BoxChanged(QLineEdit *box) {
  if (changing_)
    return;
  if (isEmpty_) {
    changing_ = true;
    box->clear();
    changing_ = false;
    return;
  }
  // A cleared box or a character that is no digit counts as 0, so a box is not left blank while
  // the field is in use.
  const QString t = box->text();
  const QString digit = (!t.isEmpty() && t.at(0).isDigit()) ? t.left(1) : QStringLiteral("0");
  if (digit != t) {
    changing_ = true;
    box->setText(digit);
    changing_ = false;
  }
  // The number is read anew from all boxes of the field, most significant first: 1 and 7 give 0 *
  // 10 + 1, then 1 * 10 + 7 = 17.
  int v = 0;
  for (QLineEdit *b : boxes_) {
    const QString d = b->text();
    v = v * 10 + ((!d.isEmpty() && d.at(0).isDigit()) ? d.at(0).digitValue() : 0);
  }
  SetValue(v);  // rewrites the digits: 53 in an hours field shows as 23
  if (!owner_->clicking_) {
    if (QLineEdit *next = NextBox(box)) {
      next->setFocus(Qt::OtherFocusReason);
      next->selectAll();
    }
  }
}

// Past the last box of a field comes the first box of NextGroup. The groups form a ring, so the
// last seconds box of tpsHMS leads back to the first hours box. PrevBox walks the same ring
// backwards.
QLineEdit *TEditGroup::NextBox(QLineEdit *box) const {
  const int i = static_cast<int>(boxes_.indexOf(box));
  if (i >= 0 && i + 1 < boxes_.size())
    return boxes_[i + 1];
  const TEditGroup *g = NextGroup ? NextGroup : this;
  return g->boxes_.isEmpty() ? nullptr : g->boxes_.first();
}

QLineEdit *TEditGroup::PrevBox(QLineEdit *box) const {
  const int i = static_cast<int>(boxes_.indexOf(box));
  if (i > 0)
    return boxes_[i - 1];
  const TEditGroup *g = PrevGroup ? PrevGroup : this;
  return g->boxes_.isEmpty() ? nullptr : g->boxes_.last();
}

// Returning true swallows the event, false lets the line edit handle it.
bool TEditGroup::eventFilter(QObject *watched, QEvent *event) {
  auto *box = qobject_cast<QLineEdit *>(watched);
  if (!box)
    return false;
  switch (event->type()) {
  // The box is the timer's context object, so a selection still pending is dropped if a rebuild
  // deletes the box first. OnGroupEnter records the field that StepBy will change.
  case QEvent::FocusIn:
  case QEvent::MouseButtonRelease:
    // Selected after Qt has placed the caret for the click.
    QTimer::singleShot(0, box, [box] { box->selectAll(); });
    owner_->OnGroupEnter(this);
    return false;
  case QEvent::KeyPress: {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    QLineEdit *target = nullptr;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return false;  // focus chain and dialog keys
    case Qt::Key_Left: target = PrevBox(box); break;
    case Qt::Key_Right: target = NextBox(box); break;
    case Qt::Key_Up: ChangeDelta(1); break;
    case Qt::Key_Down: ChangeDelta(-1); break;
    case Qt::Key_Backspace:
      // Clears the whole time, not just this digit. It returns at once because the focus has moved
      // to the first field, and the code below would select the old box again.
      owner_->SetTime(0);
      owner_->FocusFirstEdit();
      return true;
    // Whatever no branch lets through ends in `return true`, so letters, Delete and the plus and
    // minus of the main keyboard do nothing here.
    default:
      if (keypad && key->key() == Qt::Key_Plus) {
        ChangeDelta(1);
      } else if (keypad && key->key() == Qt::Key_Minus) {
        ChangeDelta(-1);
      } else if (owner_->HandleKey(key)) {
      } else if (key->text().size() == 1 && key->text().at(0) >= QLatin1Char('0') &&
                 key->text().at(0) <= QLatin1Char('9') && !(key->modifiers() & Qt::ControlModifier)) {
        // The box holds one character at most, so without a selection a full box would refuse the
        // new digit.
        box->selectAll();
        return false;  // the digit replaces the selected one
      }
      break;
    }
    // Up and Down have no target: the digits were rewritten with setText, which drops the
    // selection, so it is set again on the same box.
    if (target) {
      target->setFocus(Qt::OtherFocusReason);
      target->selectAll();
    } else {
      box->selectAll();
    }
    return true;
  }
  default: return false;
  }
}

// --- TKZTimePickerCustom ------------------------------------------------------------------------

TKZTimePickerCustom::TKZTimePickerCustom(QWidget *parent, TTimePickerStyle style) : QFrame(parent), style_(style) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::NoFocus);
  auto *layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  spinButtons_ = new TKZSpinButtons(this);
  // While this widget's policy is NoFocus, TakeFocus passes over it, so a press on a button leaves
  // the focus in the digit box that has it.
  spinButtons_->SetFocusControl(this);
  connect(spinButtons_, &TKZSpinButtons::OnUpClick, this, [this] { StepBy(1); });
  connect(spinButtons_, &TKZSpinButtons::OnDownClick, this, [this] { StepBy(-1); });
  RebuildGroups();
}

TKZTimePickerCustom::~TKZTimePickerCustom() {
  // The boxes go before the groups that filter their events.
  for (const QPointer<QWidget> &c : controls_)
    if (c) {
      c->blockSignals(true);
      delete c.data();
    }
  groups_.clear();
}

QString TKZTimePickerCustom::TimeSeparator() const {
  // Takes the first character of the short time format that is neither letter nor space: "HH:mm"
  // gives ":", "HH.mm" gives ".".
  const QString format = QLocale().timeFormat(QLocale::ShortFormat);
  for (const QChar c : format)
    if (!c.isLetter() && !c.isSpace())
      return QString(c);
  return QStringLiteral(":");
}

void TKZTimePickerCustom::SetStyle(TTimePickerStyle style) {
  style_ = style;
  RebuildGroups();
}

void TKZTimePickerCustom::SetShowButtons(bool show) {
  showButtons_ = show;
  RebuildGroups();
}

void TKZTimePickerCustom::RebuildGroups() {
  // Stops a nested call from tearing down the groups while they are being built.
  if (updating_)
    return;
  updating_ = true;
  for (const QPointer<QWidget> &c : controls_)
    if (c) {
      c->blockSignals(true);
      delete c.data();
    }
  controls_.clear();
  groups_.clear();
  // Cleared after the deletions, since a FocusIn arriving during them would set it again to a
  // group that is about to go.
  lastGroup_ = nullptr;
  auto *box = static_cast<QHBoxLayout *>(layout());
  while (QLayoutItem *item = box->takeAt(0))
    delete item;

  const QList<FieldSpec> fields = fieldsOf(style_);
  for (int i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      // Only the separator before a fraction field is the decimal point, as in 12:30:15.5.
      const bool decimal = hasFraction(style_) && i == fields.size() - 1;
      auto *label = new QLabel(decimal ? QString(QLocale().decimalPoint()) : TimeSeparator(), this);
      label->setAlignment(Qt::AlignCenter);
      label->setContentsMargins(1, 0, 1, 0);
      box->addWidget(label);
      controls_ << label;
    }
    auto group = std::make_unique<TEditGroup>(this, fields[i].digits, fields[i].maximum);
    for (QLineEdit *digit : group->Boxes()) {
      box->addWidget(digit);
      controls_ << digit;
    }
    groups_.push_back(std::move(group));
  }
  box->addStretch(1);
  spinButtons_->setVisible(showButtons_);
  const int n = static_cast<int>(groups_.size());
  for (int i = 0; i < n; ++i) {
    // Closes the ring: with three groups, group 0 gets (0 + 3 - 1) % 3 = 2 as its predecessor, and
    // group 2 gets (2 + 1) % 3 = 0 as its successor.
    groups_[i]->PrevGroup = groups_[(i + n - 1) % n].get();
    groups_[i]->NextGroup = groups_[(i + 1) % n].get();
    groups_[i]->SetIsEmpty(isEmpty_);
  }
  updating_ = false;
  // The empty state is lifted for the write, because SetTime would otherwise reset time_ to 0 and
  // the groups would ignore their values. UpdateLayout then hands the restored flag back to the
  // groups. New groups start at 0, so each field that gets another value emits OnChange here.
  const bool wasEmpty = isEmpty_;
  isEmpty_ = false;
  for (auto &g : groups_)
    g->SetIsEmpty(false);
  SetTime(time_);
  isEmpty_ = wasEmpty;
  UpdateLayout();
}

void TKZTimePickerCustom::UpdateLayout() {
  // The sizes and palettes set below can raise resize and palette events that lead back here. The
  // null test covers events that come before the constructor has made the buttons.
  if (sizeUpdating_ || !spinButtons_)
    return;
  sizeUpdating_ = true;
  for (auto &g : groups_) {
    if (g->Boxes().isEmpty())
      continue;
    // A digit 30 pixels wide gets int(0.15 * 30) = 4 pixels of air, or one scaled pixel if that is
    // more.
    const int w = TextWidthOf(g->Boxes().first(), QStringLiteral("0"));
    for (QLineEdit *b : g->Boxes()) {
      // Must precede LineEditChromeWidth, which adds the text margins to its result.
      b->setTextMargins(0, 0, 0, 0);
      // The digit's room comes on top of what the line edit keeps around its text, or it is clipped.
      b->setFixedWidth(w + std::max(ScaleByPPI(this, 1), static_cast<int>(0.15 * w)) + LineEditChromeWidth(b));
    }
  }
  // Comes before the margins, which use the new button width: 34 pixels give a right margin of 1 +
  // 34 + 2 = 37, hidden buttons just 1.
  spinButtons_->UpdateSize();
  spinButtons_->setEnabled(isEnabled());
  if (auto *l = layout())
    l->setContentsMargins(3, 1, 1 + (showButtons_ ? spinButtons_->width() + 2 : 0), 1);
  const QPalette base = palette();
  const QColor background = base.color(QPalette::Base);
  // Empty fields keep their digits but draw them in the background colour. The loop sets it for
  // all three colour groups, as SetIsEmpty also disables the widget and Qt then paints with the
  // Disabled one.
  QColor text = isEmpty_ ? background : base.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
  for (const QPointer<QWidget> &c : controls_) {
    if (!c)
      continue;
    QPalette p = c->palette();
    p.setColor(QPalette::Base, background);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      p.setColor(group, QPalette::Text, text);
      p.setColor(group, QPalette::WindowText, text);
    }
    c->setPalette(p);
  }
  for (auto &g : groups_)
    g->SetIsEmpty(isEmpty_);
  sizeUpdating_ = false;
}

double TKZTimePickerCustom::Time() const {
  if (isEmpty_)
    return 0;
  // A field the picker does not have counts as 0.
  auto v = [this](size_t i) { return i < groups_.size() ? static_cast<qint64>(groups_[i]->Value()) : 0; };
  qint64 h = 0, m = 0, s = 0, ms = 0;
  switch (style_) {
  case tpsHMSZ: h = v(0), m = v(1), s = v(2), ms = v(3) * 100; break;
  case tpsHMSZZ: h = v(0), m = v(1), s = v(2), ms = v(3) * 10; break;
  case tpsHMSZZZ: h = v(0), m = v(1), s = v(2), ms = v(3); break;
  case tpsHMS: h = v(0), m = v(1), s = v(2); break;
  case tpsHM: h = v(0), m = v(1); break;
  case tpsMS: m = v(0), s = v(1); break;
  }
  // 06:00:00 is 21600000 ms and gives 0.25. A tenths digit of 5 has been turned into 500 ms above.
  return (h * 3600000 + m * 60000 + s * 1000 + ms) / kMsPerDay;
}

void TKZTimePickerCustom::SetTime(double t) {
  if (isEmpty_) {
    time_ = 0;
    return;
  }
  if (t < 0)
    t = 0;
  // Keeps the full value, days and hidden parts included, so a later change from tpsHM to tpsHMS
  // can show the seconds given here.
  time_ = t;
  // Only the fraction counts: 1.25 gives 21600000 ms, which is 06:00:00. The modulo catches a
  // fraction that rounds up to a full day, such as 0.9999999999, and turns it into 0 instead of
  // hour 24.
  qint64 ms = static_cast<qint64>(std::nearbyint((t - std::floor(t)) * kMsPerDay)) % 86400000;
  const int h = static_cast<int>(ms / 3600000), m = static_cast<int>(ms / 60000 % 60),
            s = static_cast<int>(ms / 1000 % 60), z = static_cast<int>(ms % 1000);
  QList<int> values;
  switch (style_) {
  // The milliseconds are cut, not rounded: 570 shows as 5 tenths, so nothing has to carry into the
  // seconds.
  case tpsHMSZ: values = {h, m, s, z / 100}; break;
  case tpsHMSZZ: values = {h, m, s, z / 10}; break;
  case tpsHMSZZZ: values = {h, m, s, z}; break;
  case tpsHMS: values = {h, m, s}; break;
  case tpsHM: values = {h, m}; break;
  case tpsMS: values = {m, s}; break;
  }
  // Each field emits its own OnChange while later fields still hold their old values: going from
  // 01:00 to 02:30, the first handler call reads 02:00.
  for (size_t i = 0; i < groups_.size() && i < static_cast<size_t>(values.size()); ++i)
    groups_[i]->SetValue(values[static_cast<int>(i)]);
}

// Rounded because a fraction of a day is seldom exact in a double, and a plain cast could lose a
// millisecond.
qint64 TKZTimePickerCustom::TimeMs() const { return static_cast<qint64>(std::nearbyint(Time() * kMsPerDay)); }
void TKZTimePickerCustom::SetTimeMs(qint64 ms) { SetTime(ms == 0 ? 0 : ms / kMsPerDay); }

QString TKZTimePickerCustom::TimeStr() const {
  const double t = Time();
  const qint64 ms = static_cast<qint64>(std::nearbyint((t - std::floor(t)) * kMsPerDay));
  auto two = [](qint64 x) { return QString::number(x).rightJustified(2, QLatin1Char('0')); };
  switch (style_) {
  case tpsHMSZ:
  case tpsHMSZZ:
  case tpsHMSZZZ: return TTimeUtil::ToStrMSec(t);
  case tpsHMS: return TTimeUtil::ToStrHMS(t);
  case tpsHM: return two(ms / 3600000) + TimeSeparator() + two(ms / 60000 % 60);
  case tpsMS: return two(ms / 60000 % 60) + TimeSeparator() + two(ms / 1000 % 60);
  }
  // Reached only with a value outside the enum, as all its styles return above.
  throw ETimeFormatError(QStringLiteral("Unsupported time format!"));
}

void TKZTimePickerCustom::SetTimeStr(const QString &s) {
  QString text;
  // Short styles are padded to three parts: "12:30" becomes "12:30:00" in tpsHM, while "05:10"
  // becomes "00:05:10" in tpsMS.
  switch (style_) {
  case tpsHMSZ:
  case tpsHMSZZ:
  case tpsHMSZZZ:
  case tpsHMS: text = s; break;
  case tpsHM: text = s + QStringLiteral(":00"); break;
  case tpsMS: text = QStringLiteral("00:") + s; break;
  default: throw ETimeFormatError(QStringLiteral("Unsupported time format!"));
  }
  SetTime(TimeFromString(text.trimmed(), 0));
}

// tpsHM and tpsMS report taSec as well, so passing the result back to SetAccuracy turns them into
// tpsHMS.
TTimeAccuracy TKZTimePickerCustom::Accuracy() const {
  switch (style_) {
  case tpsHMSZ: return taDSec;
  case tpsHMSZZ: return taSSec;
  case tpsHMSZZZ: return taMSec;
  default: return taSec;
  }
}

void TKZTimePickerCustom::SetAccuracy(TTimeAccuracy accuracy) {
  switch (accuracy) {
  case taSec: SetStyle(tpsHMS); break;
  case taDSec: SetStyle(tpsHMSZ); break;
  case taSSec: SetStyle(tpsHMSZZ); break;
  case taMSec: SetStyle(tpsHMSZZZ); break;
  }
}

void TKZTimePickerCustom::SetIsEmpty(bool empty) {
  // Set before setEnabled, whose EnabledChange already runs UpdateLayout and reads the flag. The
  // call at the end covers the case where the enabled state does not change. Leaving the empty
  // state enables the widget even if it had been disabled separately.
  isEmpty_ = empty;
  setEnabled(!empty);
  UpdateLayout();
}

void TKZTimePickerCustom::FocusFirstEdit() {
  if (groups_.empty() || groups_.front()->Boxes().isEmpty())
    return;
  QLineEdit *first = groups_.front()->Boxes().first();
  TrySetFocus(first);
  first->selectAll();
}

void TKZTimePickerCustom::StepBy(int delta) {
  if (groups_.empty())
    return;
  // Without a field entered since the last rebuild, the first one is stepped. The value is
  // clamped, so minutes at 59 stay there and the hours do not move.
  TEditGroup *g = lastGroup_ ? lastGroup_ : groups_.front().get();
  clicking_ = true;
  g->ChangeDelta(delta);
  clicking_ = false;
  if (!g->Boxes().isEmpty())
    g->Boxes().first()->selectAll();
}

bool TKZTimePickerCustom::HandleKey(QKeyEvent *event) {
  // Control must be the only modifier apart from the keypad flag, so Ctrl+Shift+C is not taken.
  // Both the boxes' event filter and keyPressEvent ask here.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
    return false;
  if (event->key() == Qt::Key_C) {
    QApplication::clipboard()->setText(TimeStr());
    return true;
  }
  if (event->key() == Qt::Key_V) {
    SetTimeStr(QApplication::clipboard()->text());
    return true;
  }
  return false;
}

void TKZTimePickerCustom::keyPressEvent(QKeyEvent *event) {
  if (!HandleKey(event))
    QFrame::keyPressEvent(event);
}

void TKZTimePickerCustom::mousePressEvent(QMouseEvent *event) {
  QFrame::mousePressEvent(event);
  FocusFirstEdit();
}

void TKZTimePickerCustom::focusInEvent(QFocusEvent *event) {
  QFrame::focusInEvent(event);
  FocusFirstEdit();
}

void TKZTimePickerCustom::wheelEvent(QWheelEvent *event) {
  // As a spin box: the wheel steps the time only while one of the fields has the focus.
  const QWidget *focus = QApplication::focusWidget();
  // An ignored wheel event goes on to the parent, so a surrounding scroll area can still scroll.
  if (!focus || (focus != this && !isAncestorOf(focus))) {
    event->ignore();
    return;
  }
  StepBy(event->angleDelta().y() < 0 ? -1 : 1);
  event->accept();
}

void TKZTimePickerCustom::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  UpdateLayout();
}

void TKZTimePickerCustom::changeEvent(QEvent *event) {
  QFrame::changeEvent(event);
  // The controls carry colours set explicitly by UpdateLayout and would not follow a new palette
  // or enabled state on their own.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
    UpdateLayout();
}
