// The control and window state routines of TIniFile32 (declared in foundation/IniFiles32.h): they
// take widgets, so they live in the GUI library and plain ini code links no widgets.
#include "foundation/IniFiles32.h"

#include "foundation/File_Functions.h"
#include "foundation/KZCrypt.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/IniFiles32Gui.h"
#include "foundation/gui/VCL_Functions.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace {

QColor toQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// Alpha is dropped here, so a translucent colour comes back opaque.
TColor fromQColor(const QColor &color) { return RGBColor(color.red(), color.green(), color.blue()); }

/// The text of the edits that keep their state as text: line edits (button edits included).
QLineEdit *asEdit(QWidget *control) { return qobject_cast<QLineEdit *>(control); }
const QLineEdit *asEdit(const QWidget *control) { return qobject_cast<const QLineEdit *>(control); }

}  // namespace

// Finds the key under which a property was saved, trying the dot before the underscore: for "Main"
// and "Left" first "Main.Left", then "Main_Left". The write routines use the dot, so a newly
// written value wins over an underscore key. An empty result means that nothing is saved, and
// callers use it to leave the control alone.
QString TIniFile32::StateKey(const QString &section, const QString &ident, const QString &property) const {
  for (const QString &delimiter : {QStringLiteral("."), QStringLiteral("_")}) {
    const QString key = Merge({ident, property}, delimiter);
    if (HasKey(section, key))
      return key;
  }
  return {};
}

// The file holds sizes without screen scaling, while defaultValue and the result are in the
// control's own pixels. The default is therefore unscaled before the read and scaled again with
// the result. At 150 % a height of 300 is stored as 200, and a screen at 100 % reads it back as
// 200.
int TIniFile32::IntegerReadDPI(const QString &section, const QString &ident, int defaultValue,
                               const QWidget *control) const {
  return ScaleByPPI(control, IntegerRead(section, ident, UnscaleByPPI(control, defaultValue)));
}

void TIniFile32::IntegerWriteDPI(const QString &section, const QString &ident, int value, const QWidget *control) {
  IntegerWrite(section, ident, UnscaleByPPI(control, value));
}

// The current state serves as the default, so a missing key leaves the button as it is. Many of
// the reads below work this way.
void TIniFile32::CheckRead(const QString &section, const QString &ident, QAbstractButton *check) const {
  check->setChecked(BooleanRead(section, ident, check->isChecked()));
}

void TIniFile32::CheckWrite(const QString &section, const QString &ident, const QAbstractButton *check) {
  BooleanWrite(section, ident, check->isChecked());
}

void TIniFile32::MenuItemRead(const QString &section, const QString &ident, QAction *item) const {
  item->setChecked(BooleanRead(section, ident, item->isChecked()));
  // setChecked does not emit triggered, so the signal is invoked by name to run the item's
  // handlers. They run before this returns, even if the check state did not change or the key was
  // missing.
  QMetaObject::invokeMethod(item, "triggered", Qt::DirectConnection, Q_ARG(bool, item->isChecked()));
}

void TIniFile32::MenuItemWrite(const QString &section, const QString &ident, const QAction *item) {
  BooleanWrite(section, ident, item->isChecked());
}

// The stored number is the position in group->buttons(), not the button's id, so adding buttons in
// another order changes what a saved value means. With nothing checked the position is -1, which
// the range test skips, as it does an index beyond the last button.
void TIniFile32::GroupRead(const QString &section, const QString &ident, QButtonGroup *group) const {
  const QList<QAbstractButton *> buttons = group->buttons();
  const int index = IntegerRead(section, ident, static_cast<int>(buttons.indexOf(group->checkedButton())));
  if (index >= 0 && index < buttons.size())
    buttons[index]->setChecked(true);
}

void TIniFile32::GroupWrite(const QString &section, const QString &ident, const QButtonGroup *group) {
  IntegerWrite(section, ident, static_cast<int>(group->buttons().indexOf(group->checkedButton())));
}

void TIniFile32::ComboReadIndex(const QString &section, const QString &ident, QComboBox *combo) const {
  combo->setCurrentIndex(IntegerRead(section, ident, combo->currentIndex()));
}

void TIniFile32::ComboWriteIndex(const QString &section, const QString &ident, const QComboBox *combo) {
  IntegerWrite(section, ident, combo->currentIndex());
}

// An editable combo takes any text. A fixed list needs a matching item, found without regard to
// case, so "red" selects "Red"; without a match findText gives -1 and the selection is cleared.
void TIniFile32::ComboReadText(const QString &section, const QString &ident, QComboBox *combo) const {
  const QString text = StringRead(section, ident, combo->currentText());
  if (combo->isEditable())
    combo->setEditText(text);
  else
    combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
}

void TIniFile32::ComboWriteText(const QString &section, const QString &ident, const QComboBox *combo) {
  StringWrite(section, ident, combo->currentText());
}

// The value travels through the "SelectedID" property by name, so this code needs no knowledge of
// the combo's class.
void TIniFile32::DataComboReadID(const QString &section, const QString &ident, QObject *combo) const {
  combo->setProperty("SelectedID", StringRead(section, ident, combo->property("SelectedID").toString()));
}

void TIniFile32::DataComboWriteID(const QString &section, const QString &ident, const QObject *combo) {
  StringWrite(section, ident, combo->property("SelectedID").toString());
}

// The slider cuts the value to its range, so set minimum and maximum before this call: with a
// range of 0..100 a saved 150 becomes 100.
void TIniFile32::TrackBarRead(const QString &section, const QString &ident, QAbstractSlider *trackBar) const {
  trackBar->setValue(IntegerRead(section, ident, trackBar->value()));
}

void TIniFile32::TrackBarWrite(const QString &section, const QString &ident, const QAbstractSlider *trackBar) {
  IntegerWrite(section, ident, trackBar->value());
}

void TIniFile32::ShapeRead(const QString &section, const QString &ident, TShape *shape) const {
  SetShapeColor(shape, toQColor(ColorRead(section, ident, fromQColor(GetShapeColor(shape)))));
}

void TIniFile32::ShapeWrite(const QString &section, const QString &ident, const TShape *shape) {
  ColorWrite(section, ident, fromQColor(GetShapeColor(shape)));
}

// The "Value" property carries the number as a double, so any object with such a property can be
// used without its class being known here.
void TIniFile32::SpinRead(const QString &section, const QString &ident, QObject *spin) const {
  spin->setProperty("Value", DoubleRead(section, ident, spin->property("Value").toDouble()));
}

void TIniFile32::SpinWrite(const QString &section, const QString &ident, const QObject *spin) {
  DoubleWrite(section, ident, spin->property("Value").toDouble());
}

void TIniFile32::EditTimeRead(const QString &section, const QString &ident, QObject *picker) const {
  picker->setProperty("Time", TimeRead(section, ident, picker->property("Time").toDouble()));
}

void TIniFile32::EditTimeWrite(const QString &section, const QString &ident, const QObject *picker) {
  TimeWrite(section, ident, picker->property("Time").toDouble());
}

// Without a saved key there is no resize at all. With one, only the height changes and the current
// width is passed back unchanged.
void TIniFile32::ControlHeightRead(const QString &section, const QString &ident, QWidget *control) const {
  if (const QString key = StateKey(section, ident, QStringLiteral("Height")); !key.isEmpty())
    control->resize(control->width(), IntegerReadDPI(section, key, control->height(), control));
}

void TIniFile32::ControlHeightWrite(const QString &section, const QString &ident, const QWidget *control) {
  IntegerWriteDPI(section, Merge({ident, QStringLiteral("Height")}, QStringLiteral(".")), control->height(), control);
}

void TIniFile32::ControlWidthRead(const QString &section, const QString &ident, QWidget *control) const {
  if (const QString key = StateKey(section, ident, QStringLiteral("Width")); !key.isEmpty())
    control->resize(IntegerReadDPI(section, key, control->width(), control), control->height());
}

void TIniFile32::ControlWidthWrite(const QString &section, const QString &ident, const QWidget *control) {
  IntegerWriteDPI(section, Merge({ident, QStringLiteral("Width")}, QStringLiteral(".")), control->width(), control);
}

// Up to four spellings are tried: "ActivePageIndex" and then "PageIndex", each with dot and
// underscore. Unlike the reads that keep the control's current state, a missing key here selects
// defaultValue.
void TIniFile32::ActivePageRead(const QString &section, const QString &ident, QTabWidget *pages,
                                int defaultValue) const {
  QString key = StateKey(section, ident, QStringLiteral("ActivePageIndex"));
  if (key.isEmpty())
    key = StateKey(section, ident, QStringLiteral("PageIndex"));
  SetActivePageSafe(pages, key.isEmpty() ? defaultValue : IntegerRead(section, key, defaultValue));
}

void TIniFile32::ActivePageWrite(const QString &section, const QString &ident, const QTabWidget *pages) {
  IntegerWrite(section, Merge({ident, QStringLiteral("ActivePageIndex")}, QStringLiteral(".")), pages->currentIndex());
}

void TIniFile32::EditRead(const QString &section, const QString &ident, QWidget *edit, const QString &defaultValue,
                          bool crypt, const QString &basePath) const {
  QString value = StringRead(section, ident, defaultValue);
  if (!basePath.isEmpty())
    value = TFileUtil::GetFullPath(basePath, value);
  if (crypt)
    value = UnscrambleText(value);
  // Only line edits take the value; any other widget is left as it is.
  if (QLineEdit *line = asEdit(edit))
    line->setText(value);
}

void TIniFile32::EditWrite(const QString &section, const QString &ident, const QWidget *edit, bool crypt,
                           const QString &basePath) {
  const QLineEdit *line = asEdit(edit);
  QString value = line ? line->text() : QString();
  // With a base the path is stored relative to it, so the matching read must pass the same
  // basePath.
  if (!basePath.isEmpty())
    value = TFileUtil::GetRelativePath(basePath, value);
  if (crypt) {
    value = ScrambleText(value);
    SetPrivate(true);
  }
  StringWrite(section, ident, value);
}

// Returns the panel's pin button, creating it on first use. A created button gets the name the
// search looks for, so later calls from StateRead and StateWrite find the same one instead of
// adding another. The panel must not be null.
QAbstractButton *FindPinButton(QWidget *pinPanel) {
  for (QAbstractButton *button : pinPanel->findChildren<QAbstractButton *>())
    if (button->objectName().compare(QLatin1String("Button_PinButton"), Qt::CaseInsensitive) == 0)
      return button;
  auto *button = new QToolButton(pinPanel);  // owned by the panel
  button->setObjectName(QStringLiteral("Button_PinButton"));
  button->setToolTip(LangText(QStringLiteral("Form.PinPosition")));
  button->setFixedWidth(ScaleByPPI(pinPanel, 26));
  button->setIcon(
      QIcon::fromTheme(QStringLiteral("view-pin"), pinPanel->style()->standardIcon(QStyle::SP_DialogApplyButton)));
  // Without this the button would ignore setChecked, and the pin state could not be restored.
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  // A box layout gets the pin as its first item; with another layout, or none, it sits in the
  // panel's top left corner.
  if (auto *box = qobject_cast<QBoxLayout *>(pinPanel->layout()))
    box->insertWidget(0, button);
  else
    button->move(0, 0);
  // A child added to a panel that is already on screen stays hidden until it is shown explicitly.
  button->show();
  return button;
}

// Restores a window in a fixed order: position, size, pin, centring, screen check, window state.
// The options govern only position and size; pin and window state are read whatever they say.
void TIniFile32::StateRead(const QString &section, const QString &ident, QWidget *form, TStateOptions options,
                           QWidget *pinPanel, QObject *owner) const {
  const bool position = options.contains(soAll) || options.contains(soPosition);
  const bool size = options.contains(soAll) || options.contains(soSize);
  const QString leftKey = position ? StateKey(section, ident, QStringLiteral("Left")) : QString();
  const QString topKey = position ? StateKey(section, ident, QStringLiteral("Top")) : QString();
  // One saved coordinate is enough: with only Top present, the window keeps its x. Position is
  // read in plain pixels, while the size below goes through the DPI scaling.
  if (!leftKey.isEmpty() || !topKey.isEmpty()) {
    QPoint p = form->pos();
    if (!leftKey.isEmpty())
      p.setX(IntegerRead(section, leftKey, p.x()));
    if (!topKey.isEmpty())
      p.setY(IntegerRead(section, topKey, p.y()));
    form->move(p);
  }
  // The size comes before any centring, which would otherwise work from the old size.
  if (size) {
    ControlHeightRead(section, ident, form);
    ControlWidthRead(section, ident, form);
  }
  if (pinPanel) {
    QAbstractButton *pin = FindPinButton(pinPanel);
    if (const QString key = StateKey(section, ident, QStringLiteral("PinPosition")); !key.isEmpty())
      pin->setChecked(BooleanRead(section, key, pin->isChecked()));
    CenterOnOwner(form, owner, pinPanel);
  } else if (position && leftKey.isEmpty() && topKey.isEmpty() && form->isWindow() &&
             !form->testAttribute(Qt::WA_Moved)) {
    // Nothing saved and nobody placed it: over its owner (the main window without one), never
    // in the screen's corner.
    CenterOnOwner(form, owner, nullptr);
  }
  // A saved position may lie on a monitor that is no longer connected. The check runs after every
  // move and resize, and before the window state, so a maximised window also has a reachable
  // normal place.
  EnsureFormOnScreen(form, owner);
  if (form->isWindow())
    if (const QString key = StateKey(section, ident, QStringLiteral("State")); !key.isEmpty()) {
      // The numbers mirror StateWrite: 1 is minimised and 2 maximised, and a missing or unknown
      // value gives a normal window.
      switch (IntegerRead(section, key, 0)) {
      case 1: form->setWindowState(Qt::WindowMinimized); break;
      case 2: form->setWindowState(Qt::WindowMaximized); break;
      default: form->setWindowState(Qt::WindowNoState); break;
      }
    }
}

// Writes what StateRead looks for, with dotted keys that StateKey tries first. As in StateRead,
// the options limit only position and size.
void TIniFile32::StateWrite(const QString &section, const QString &ident, const QWidget *form, TStateOptions options,
                            QWidget *pinPanel) {
  const auto key = [&](const char *property) {
    return Merge({ident, QString::fromLatin1(property)}, QStringLiteral("."));
  };
  if (options.contains(soAll) || options.contains(soPosition)) {
    // x() and y() include the window frame, as move() expects; the width and height written below
    // exclude it, as resize() expects.
    IntegerWrite(section, key("Left"), form->x());
    IntegerWrite(section, key("Top"), form->y());
  }
  if (options.contains(soAll) || options.contains(soSize)) {
    ControlHeightWrite(section, ident, form);
    ControlWidthWrite(section, ident, form);
  }
  // This can add the button to the panel if StateRead was never called with it, which is why
  // pinPanel is not const.
  if (pinPanel)
    BooleanWrite(section, key("PinPosition"), FindPinButton(pinPanel)->isChecked());
  if (form->isWindow()) {
    const Qt::WindowStates state = form->windowState();
    // Minimised is tested first because a window can carry both flags; one minimised from the
    // maximised state is saved as 1.
    IntegerWrite(section, key("State"),
                 state.testFlag(Qt::WindowMinimized)   ? 1
                 : state.testFlag(Qt::WindowMaximized) ? 2
                                                       : 0);
  }
}

// A QFont has no colour, so the caller supplies it. A font sized in pixels reports a point size of
// -1, which ApplyFontData skips.
TFontData FontDataOf(const QFont &font, TColor color) {
  TFontData data{font.family(), font.pointSize(), {}, color};
  if (font.bold())
    data.Style.include(fsBold);
  if (font.italic())
    data.Style.include(fsItalic);
  if (font.underline())
    data.Style.include(fsUnderline);
  if (font.strikeOut())
    data.Style.include(fsStrikeOut);
  return data;
}

// An empty name or a size of 0 or less keeps what the font has, but the four styles are always
// set, so a missing flag clears its style. Data with no name, size 12 and only fsBold turns an
// italic 10 point font into a bold, upright 12 point one of the same family. The colour in the
// data is left to the caller.
void ApplyFontData(QFont &font, const TFontData &data) {
  if (!data.Name.isEmpty())
    font.setFamily(data.Name);
  if (data.Size > 0)
    font.setPointSize(data.Size);
  font.setBold(data.Style.contains(fsBold));
  font.setItalic(data.Style.contains(fsItalic));
  font.setUnderline(data.Style.contains(fsUnderline));
  font.setStrikeOut(data.Style.contains(fsStrikeOut));
}
