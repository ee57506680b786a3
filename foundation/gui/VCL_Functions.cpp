/*
 * Layout, scaling, painting and window helpers for Qt widgets, together with a coloured shape and
 * a date picker that can be empty. Design sizes are meant for 96 dpi and are scaled by the screen
 * of the control's window. Margins are stored as a dynamic property of the control and read back
 * by the measuring and arranging functions, so they have to be set before controls are arranged.
 * The main form is the one piece of shared state here; it stands in when a control or popup has no
 * window to go by.
 */
#include "foundation/gui/VCL_Functions.h"

#include "foundation/ColorUtil.h"
#include "foundation/Thread_Functions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Becomes null by itself when the form is destroyed, so ApplicationMainForm never returns a
// dangling pointer.
QPointer<QWidget> g_mainForm;

// Holds margins that are already scaled to pixels.
const char *const kMarginsProperty = "talvenorMargins";
// The resolution for which a grid panel's minimum sizes were last scaled.
const char *const kPpiProperty = "talvenorPpi";

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QScreen *screenOf(const QWidget *w) {
  if (w && w->window() && w->window()->screen())
    return w->window()->screen();
  return QGuiApplication::primaryScreen();
}

QStringList textLines(const QString &text) {
  QString t = text;
  // Pairs are replaced before single carriage returns, otherwise one Windows line end would count
  // as two breaks. An empty text still gives one empty line.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.split(QLatin1Char('\n'));
}

// Days since 30.12.1899, the program's date-time origin.
const QDate kDayZero(1899, 12, 30);

}  // namespace

QColor ToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// Alpha is lost, since only the three colour channels are passed on.
TColor FromQColor(const QColor &color) { return RGBColor(color.red(), color.green(), color.blue()); }

QRect WorkAreaOf(QScreen *screen) {
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QWidget *ApplicationMainForm() { return g_mainForm.data(); }
void SetApplicationMainForm(QWidget *form) { g_mainForm = form; }

// Goes by the control's window, then by the main form, and takes 96 when neither has a screen.
int GetControlPPI(const QWidget *control) {
  const QWidget *form = control ? control->window() : nullptr;
  if (!form)
    form = ApplicationMainForm();
  if (!form || !form->screen())
    return 96;
  return roundEven(form->screen()->logicalDotsPerInch());
}

// At 120 dpi the factor is 1.25: 10 becomes 12.5 and rounds to 12; UnscaleFromPPI turns 12 into
// 9.6 and so back into 10.
int ScaleToPPI(int value, int ppi) { return roundEven(value * (ppi / 96.0)); }
int UnscaleFromPPI(int value, int ppi) { return roundEven(value / (ppi / 96.0)); }
int ScaleByPPI(const QWidget *control, int value) { return ScaleToPPI(value, GetControlPPI(control)); }
int UnscaleByPPI(const QWidget *control, int value) { return UnscaleFromPPI(value, GetControlPPI(control)); }

void SetScaledMargins(QWidget *control, int left, int top, int right, int bottom) {
  if (!control)
    return;
  const QMargins m(ScaleByPPI(control, left), ScaleByPPI(control, top), ScaleByPPI(control, right),
                   ScaleByPPI(control, bottom));
  // The scaling is that of the moment of the call; after a change of resolution the margins have
  // to be set again.
  control->setProperty(kMarginsProperty, QVariant::fromValue(m));
}

QMargins ControlMargins(const QWidget *control) {
  const QVariant v = control ? control->property(kMarginsProperty) : QVariant();
  return v.isValid() ? v.value<QMargins>() : QMargins();
}

void SetScaledPadding(QWidget *panel, int left, int top, int right, int bottom) {
  if (!panel)
    return;
  const QMargins m(ScaleByPPI(panel, left), ScaleByPPI(panel, top), ScaleByPPI(panel, right),
                   ScaleByPPI(panel, bottom));
  // A layout places the children by its own margins, so the padding goes there when one exists.
  if (panel->layout())
    panel->layout()->setContentsMargins(m);
  else
    panel->setContentsMargins(m);
}

int ControlFullWidth(const QWidget *control) {
  // isHidden, not isVisible: the controls of a window that is not shown yet still have to be
  // measured.
  if (!control || control->isHidden())
    return 0;
  const QMargins m = ControlMargins(control);
  return control->width() + m.left() + m.right();
}

int ControlFullHeight(const QWidget *control) {
  if (!control || control->isHidden())
    return 0;
  const QMargins m = ControlMargins(control);
  return control->height() + m.top() + m.bottom();
}

int ChildrenWidth(const QWidget *parent) {
  int sum = 0;
  if (parent)
    for (const QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (!c->isWindow())
        sum += ControlFullWidth(c);
  return sum;
}

int ChildrenHeight(const QWidget *parent) {
  int sum = 0;
  if (parent)
    for (const QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (!c->isWindow())
        sum += ControlFullHeight(c);
  return sum;
}

int CanvasTextWidth(const QFont &font, const QString &text) {
  const QFontMetrics fm(font);
  int widest = 0;
  // The widest line counts, not the sum of all, and tabs are expanded.
  for (const QString &line : textLines(text))
    widest = std::max(widest, fm.boundingRect(QRect(0, 0, 9999, 9999), Qt::TextExpandTabs, line).width());
  return widest;
}

int CanvasTextHeight(const QFont &font, const QString &text) {
  const QFontMetrics fm(font);
  // Counts the box of one capital letter per line, without line spacing.
  return fm.boundingRect(QStringLiteral("X")).height() * static_cast<int>(textLines(text).size());
}

int TextWidthOf(const QWidget *control, const QString &text) {
  return control ? CanvasTextWidth(control->font(), text) : 0;
}

int TextHeightOf(const QWidget *control, const QString &text) {
  return control ? CanvasTextHeight(control->font(), text) : 0;
}

int WindowWidthForTitle(const QWidget *window, const QString &title) {
  // As the window manager shows it: the platform adds the program's name to a title that does not
  // end with it, window managers draw titles in a bold face, and the title bar holds an icon and
  // its buttons besides.
  const QString name = QGuiApplication::applicationDisplayName();
  // With the program name "App", the title "Open" is measured as "Open — App", while "About App"
  // is measured as it stands.
  const QString shown = name.isEmpty() || title.endsWith(name) ? title : title + QStringLiteral(" \u2014 ") + name;
  QFont bold = window->font();
  bold.setBold(true);
  return CanvasTextWidth(bold, shown) + ScaleByPPI(window, 130);
}

// Works in two passes: the first finds the places, the second moves the controls. Starting at 10,
// a control 50 wide with margins of 5 on both sides goes to 15, and the next one without margins
// to 70.
void ArrangeControlsHorizontally(int start, const QList<QWidget *> &controls) {
  QList<QPoint> wanted;
  bool changed = false;
  int x = start;
  for (QWidget *c : controls) {
    if (!c || c->isHidden()) {
      // A placeholder keeps `wanted` in step with the indexes of `controls`; hidden controls take
      // no room.
      wanted << QPoint();
      continue;
    }
    const int left = x + ControlMargins(c).left();
    wanted << QPoint(left, c->y());
    changed = changed || c->x() != left;
    x += ControlFullWidth(c);
  }
  // When every control is already in place nothing is moved, so a repeated call causes no move
  // events.
  if (!changed)
    return;
  for (int i = 0; i < controls.size(); ++i)
    if (controls[i] && !controls[i]->isHidden())
      controls[i]->move(wanted[i]);
}

// The same two passes as ArrangeControlsHorizontally along the other axis; each control keeps its
// x.
void ArrangeControlsVertically(int start, const QList<QWidget *> &controls) {
  QList<QPoint> wanted;
  bool changed = false;
  int y = start;
  for (QWidget *c : controls) {
    if (!c || c->isHidden()) {
      wanted << QPoint();
      continue;
    }
    const int top = y + ControlMargins(c).top();
    wanted << QPoint(c->x(), top);
    changed = changed || c->y() != top;
    y += ControlFullHeight(c);
  }
  if (!changed)
    return;
  for (int i = 0; i < controls.size(); ++i)
    if (controls[i] && !controls[i]->isHidden())
      controls[i]->move(wanted[i]);
}

void PlaceBelowControl(QWidget *form, const QWidget *control) {
  // Both positions must be relative to the same parent. A hidden control has a full height of 0,
  // so the form then lands at its top edge.
  if (form && control)
    form->move(form->x(), control->y() + ControlFullHeight(control));
}

// A missing form or owner is ignored, but an owner that is not a widget throws before the form is
// touched.
void EmbedForm(QWidget *form, QObject *owner, TAlign align, const QWidget *belowControl) {
  if (!owner || !form)
    return;
  auto *parent = qobject_cast<QWidget *>(owner);
  if (!parent)
    throw EPlacementError(QStringLiteral("Owner must be TWinControl"));
  // Turns the window into a plain child widget. Changing the parent also hides it, which is why
  // show() ends this function.
  form->setParent(parent, Qt::Widget);
  if (parent->whatsThis().isEmpty())
    parent->setWhatsThis(form->whatsThis());
  form->setAutoFillBackground(false);
  // This position lasts for alNone, and for alCustom in a parent without a layout; otherwise the
  // geometry is set below or left to the layout.
  if (belowControl)
    PlaceBelowControl(form, belowControl);
  if (parent->layout() && align != TAlign::alNone) {
    parent->layout()->addWidget(form);
  } else {
    const QRect r = parent->contentsRect();
    switch (align) {
    case TAlign::alClient: form->setGeometry(r); break;
    case TAlign::alTop: form->setGeometry(r.left(), r.top(), r.width(), form->height()); break;
    case TAlign::alBottom:
      // QRect::bottom() is the last row inside the rectangle, hence the + 1: in a parent 100 high
      // a form 30 high goes to 99 + 1 - 30 = 70.
      form->setGeometry(r.left(), r.bottom() + 1 - form->height(), r.width(), form->height());
      break;
    case TAlign::alLeft: form->setGeometry(r.left(), r.top(), form->width(), r.height()); break;
    case TAlign::alRight: form->setGeometry(r.right() + 1 - form->width(), r.top(), form->width(), r.height()); break;
    case TAlign::alNone:
    case TAlign::alCustom: break;
    }
  }
  FixFlickering(form);
  FixDragDrop(form);
  form->show();
}

void SetComboItemIndex(QComboBox *combo, int index, int maxDropDown) {
  if (!combo || combo->count() == 0)
    return;
  // An index past the end selects the last item; a negative one clears the selection.
  combo->setCurrentIndex(std::min(index, combo->count() - 1));
  combo->setMaxVisibleItems(std::max(1, std::min(maxDropDown, combo->count())));
}

void SetActivePageSafe(QTabWidget *pages, int index) {
  if (!pages || pages->count() == 0)
    return;
  index = std::clamp(index, 0, pages->count() - 1);
  // A hidden page cannot be shown, so the last visible one takes its place. With no visible page
  // the current one stays.
  if (!pages->isTabVisible(index)) {
    index = -1;
    for (int i = pages->count() - 1; i >= 0; --i)
      if (pages->isTabVisible(i)) {
        index = i;
        break;
      }
    if (index < 0)
      return;
  }
  pages->setCurrentIndex(index);
}

void SetProgressPosition(QProgressBar *bar, int max, int value) {
  if (!bar)
    return;
  // The bar has no animated catch-up in Qt; the double write keeps the native order harmless.
  bar->setValue(std::min(max, value + 1));
  bar->setValue(value);
}

void SetTreeItemHeight(QTreeView *tree, int height) {
  if (!tree)
    return;
  // Replaces any style sheet set on the tree itself.
  tree->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(ScaleByPPI(tree, height)));
}

void DrawColorSwatch(QPainter &painter, int x, int y, int width, int height, const QColor &color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(color);
  painter.setPen(ToQColor(TColorUtil::SlightlyDark(FromQColor(color))));
  // A pen one pixel wide is centred on its path. Moving the path in by half a pixel keeps the
  // border inside the area: for a width of 16 at x = 0 it runs from 0.5 to 15.5.
  painter.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), 2, 2);
  painter.restore();
}

QPixmap CreateColorBitmap(int width, int height, const QColor &color) {
  // At least 1 by 1, because a QPainter cannot work on a null pixmap.
  QPixmap pixmap(std::max(1, width), std::max(1, height));
  // A new pixmap has undefined content, and the rounded corners leave pixels that the swatch does
  // not cover.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  DrawColorSwatch(painter, 0, 0, width, height, color);
  return pixmap;
}

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::setColors(const QColor &brush, const QColor &pen) {
  brush_ = brush;
  pen_ = pen;
  update();
}

void TShape::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setBrush(brush_);
  painter.setPen(pen_);
  // An outline from drawRect reaches one pixel beyond the given width and height, so the rectangle
  // is reduced to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QColor GetShapeColor(const TShape *shape) { return shape ? shape->brushColor() : QColor(); }

void SetShapeColor(TShape *shape, const QColor &color) {
  if (shape)
    shape->setColors(color, ToQColor(TColorUtil::Dark(FromQColor(color))));
}

void SetFormSizeCapped(QWidget *form, int width, int height, double fraction, bool setMinimum) {
  if (!form)
    return;
  const QRect w = WorkAreaOf(screenOf(form));
  // The share of the work area is an upper limit: on a screen 1920 wide, 0.8 allows 1536, so a
  // wanted 2000 is cut and 800 stays.
  width = std::min(width, roundEven(w.width() * fraction));
  height = std::min(height, roundEven(w.height() * fraction));
  form->resize(width, height);
  if (setMinimum)
    form->setMinimumSize(width, height);
  // Centring depends on the size and so has to follow the resize.
  CenterOnOwner(form, nullptr, nullptr);
}

void RaiseForm(QWidget *form) {
  if (form && QGuiApplication::platformName() != QLatin1String("offscreen"))
    form->raise();
}

void BringFormToTop(QWidget *form) {
  if (!form)
    return;
  RaiseForm(form);
  form->activateWindow();
}

int ShowModalNormalized(QDialog *form) {
  TFromStyles styles;
  styles.NormalizeForms(form);
  // The destructor restores the other windows after exec() has returned, and also when it is left
  // by an exception.
  struct Restore {
    TFromStyles &s;
    ~Restore() { s.RestoreForms(); }
  } restore{styles};
  return form->exec();
}

void AttachPopupParent(QWidget *form, QWidget *owner) {
  if (!form)
    return;
  QWidget *parent = owner ? owner->window() : ApplicationMainForm();
  // A window cannot be its own parent, which would happen for the main form itself.
  if (!parent || parent == form)
    return;
  // Flags and position are saved because setParent replaces the former and may lose the latter. It
  // also hides the form, so the caller has to show it afterwards.
  const Qt::WindowFlags flags = form->windowFlags();
  const QPoint pos = form->pos();
  form->setParent(parent, flags | Qt::Window);
  form->move(pos);
}

void FocusControlSafe(QWidget *, QWidget *control) {
  if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
    TrySetFocus(control);
}

void TrySetFocus(QWidget *control) {
  // Without a visible window the request is dropped, not kept for later.
  if (control && control->window() && control->window()->isVisible())
    control->setFocus(Qt::OtherFocusReason);
}

// Starts a new record, so each call needs its RestoreForms before the next one; otherwise the
// flags saved earlier are lost.
void TFromStyles::NormalizeForms(const QWidget *exceptForm) {
  styles_.clear();
  forms_.clear();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (w == exceptForm || !w->isVisible())
      continue;
    const Qt::WindowFlags flags = w->windowFlags();
    styles_.insert(w, flags);
    forms_ << w;
    w->setProperty("tag", -1);
    // A window that stays on top could cover the modal dialog. Changing the flags hides a window,
    // hence the show() after it.
    if (flags & Qt::WindowStaysOnTopHint) {
      w->setWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
      w->show();
    }
  }
}

void TFromStyles::RestoreForms() {
  for (const QPointer<QWidget> &w : forms_) {
    // The window may have been destroyed in the meantime; the QPointer is null then.
    if (!w)
      continue;
    const Qt::WindowFlags flags = styles_.value(w.data());
    w->setProperty("tag", 0);
    // Only windows whose flags differ are set and shown again, which spares the others a flicker.
    if (w->windowFlags() != flags) {
      w->setWindowFlags(flags);
      w->show();
    }
  }
  styles_.clear();
  forms_.clear();
}

bool CheckMainThread() { return TThreadUtil::IsMainThread(); }

void RepaintIfMainThread(QWidget *control) {
  // repaint() draws at once, and widgets may be painted only on the main thread, so calls from
  // other threads do nothing.
  if (control && CheckMainThread())
    control->repaint();
}

bool SelectControlFont(QWidget *control, bool withEffects) {
  if (!control)
    return false;
  bool ok = false;
  // Qt's font dialog always offers the effects (underline, strike-out); colours are not part of a QFont.
  Q_UNUSED(withEffects);
  const QFont font = QFontDialog::getFont(&ok, control->font(), control, QString(), QFontDialog::ScalableFonts);
  if (ok)
    control->setFont(font);
  return ok;
}

void FixFlickering(QWidget *control) {
  if (!control)
    return;
  // findChildren leaves out the control itself, so a tool bar passed in directly is added by hand.
  QList<QToolBar *> bars = control->findChildren<QToolBar *>();
  if (auto *self = qobject_cast<QToolBar *>(control))
    bars << self;
  for (QToolBar *bar : bars)
    bar->setAutoFillBackground(true);
}

void FixDragDrop(QWidget *) {}

// Empties the tree from the innermost widgets outwards, the last child first. Without
// `freeControl` every descendant ends up without a parent, and the caller has to take care of it.
void RemoveChildren(QWidget *control, bool freeControl) {
  if (!control)
    return;
  const QList<QWidget *> children = control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    QWidget *c = *it;
    RemoveChildren(c, freeControl);
    c->setParent(nullptr);
    if (freeControl)
      delete c;
  }
}

void RescaleGridPanel(QWidget *panel) {
  auto *grid = panel ? qobject_cast<QGridLayout *>(panel->layout()) : nullptr;
  if (!grid)
    return;
  // A panel without the property reads as 0 and is taken as laid out for 96 dpi.
  int stored = panel->property(kPpiProperty).toInt();
  if (stored == 0)
    stored = 96;
  const int current = GetControlPPI(panel);
  if (current == stored)
    return;
  const double factor = static_cast<double>(current) / stored;
  // Only rows with a fixed minimum and no stretch are scaled. From 96 to 144 dpi the factor is
  // 1.5, so 30 becomes 45; fractions are cut.
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->rowMinimumHeight(r) > 0 && grid->rowStretch(r) == 0)
      grid->setRowMinimumHeight(r, static_cast<int>(grid->rowMinimumHeight(r) * factor));
  for (int c = 0; c < grid->columnCount(); ++c)
    if (grid->columnMinimumWidth(c) > 0 && grid->columnStretch(c) == 0)
      grid->setColumnMinimumWidth(c, static_cast<int>(grid->columnMinimumWidth(c) * factor));
  // Remembered so that the next call at the same resolution does not scale a second time.
  panel->setProperty(kPpiProperty, current);
}

void FixFormControls(QWidget *form) {
  if (!form)
    return;
  FixFlickering(form);
  QList<QWidget *> panels = form->findChildren<QWidget *>();
  // The form may carry a grid itself, and findChildren does not list it.
  panels.prepend(form);
  for (QWidget *w : panels)
    if (qobject_cast<QGridLayout *>(w->layout()))
      RescaleGridPanel(w);
}

TDateTimePicker::TDateTimePicker(QWidget *parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  connect(this, &QDateEdit::dateChanged, this, [this] { UpdateEmptyFormat(); });
}

void TDateTimePicker::setShowCheckBox(bool show) {
  // The box is made once, on first use, and ticked. Hiding it later keeps it and its tick.
  if (show && !check_) {
    check_ = new QCheckBox(this);
    check_->setChecked(true);
    // Keyboard focus stays with the date field, while the text margin below makes room for the box
    // in front of the date.
    check_->setFocusPolicy(Qt::NoFocus);
    check_->move(3, (height() - check_->sizeHint().height()) / 2);
    lineEdit()->setTextMargins(check_->sizeHint().width() + 2, 0, 0, 0);
    connect(check_, &QCheckBox::toggled, this, [this] { UpdateEmptyFormat(); });
  }
  if (check_)
    check_->setVisible(show);
  UpdateEmptyFormat();
}

bool TDateTimePicker::showCheckBox() const { return check_ && !check_->isHidden(); }
// Without a visible check box the date always counts as set, whatever tick a hidden box still has.
bool TDateTimePicker::isChecked() const { return !showCheckBox() || check_->isChecked(); }
bool TDateTimePicker::IsEmpty() const { return showCheckBox() && !check_->isChecked(); }

// Emptying brings up the check box, since only a visible box can express it; setting it back to
// not empty leaves the box shown.
void TDateTimePicker::SetIsEmpty(bool empty) {
  if (empty)
    setShowCheckBox(true);
  if (check_)
    check_->setChecked(!empty);
  UpdateEmptyFormat();
}

// Whole days since the origin: 01.01.1900 gives 2. An empty picker gives 0.
double TDateTimePicker::DateEx() const {
  if (IsEmpty())
    return 0;
  return static_cast<double>(kDayZero.daysTo(date()));
}

void TDateTimePicker::SetDateEx(double value) {
  // Zero means empty only while the check box is shown; otherwise it is an ordinary value and sets
  // 30.12.1899.
  if (!showCheckBox() || value != 0) {
    if (check_)
      check_->setChecked(true);
    // Rounding down drops the time of day, also before the origin: 2.75 gives 01.01.1900 and -0.25
    // gives 29.12.1899.
    setDate(kDayZero.addDays(static_cast<qint64>(std::floor(value))));
  } else {
    check_->setChecked(false);
    // Today waits under the hidden text, so ticking the box later starts from the current date.
    setDate(QDate::currentDate());
  }
  UpdateEmptyFormat();
}

void TDateTimePicker::ShowPopup() {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QCoreApplication::sendEvent(this, &press);
}

void TDateTimePicker::UpdateEmptyFormat() {
  // A date edit needs date sections in its format; an empty picker hides its text instead.
  QPalette p = palette();
  // Text in the background colour cannot be seen. The normal colour comes from the application's
  // palette because the widget's own may hold the hiding one.
  const QColor text = IsEmpty() ? p.color(QPalette::Base) : QApplication::palette(this).color(QPalette::Text);
  // The palette is set only on a real change, which avoids needless change events.
  if (p.color(QPalette::Text) != text) {
    p.setColor(QPalette::Text, text);
    setPalette(p);
  }
}
