/*
 * Lets the user edit one search condition in a modal dialog and writes it back on OK. Execute
 * drives it: Setup fills the field list, ParamToControls spreads the condition over the widgets,
 * SettingsLoad places the window, and after OK ControlsToParam reads the widgets back. Setup has
 * to come first, because rows of the field list are turned into fields by arithmetic that depends
 * on FAllowDivider. Choosing a field swaps the visible value editor and rebuilds the operator
 * list. FFilling, a nesting counter, marks changes made by the code itself, so that signal
 * handlers can tell them from the user's.
 */
#include "ui/Form_Base_SearchParam.h"

#include "base/BaseSession.h"
#include "base/BaseRecords.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "data/Class_Data.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/TimeUtil.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

const QString kSection = QStringLiteral("FormSearchParam");
constexpr int kLabelWidth = 80;
constexpr int kStringHeightOne = 30;
constexpr int kStringHeightGroup = 100;

// Makes the left part of a caption-and-editor row. The label comes back through the reference so
// that the caller can name it; the editor is added to the panel's layout afterwards and so lands
// to the right of the label.
QWidget *row(QWidget *parent, const char *name, QLabel *&label, const char *caption) {
  auto *panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  auto *layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 4, 6, 2);
  label = new QLabel(QString::fromUtf8(caption), panel);
  label->setFixedWidth(kLabelWidth);
  layout->addWidget(label, 0, Qt::AlignTop);
  return panel;
}

}  // namespace

void TSearchValueCombo::showPopup() {
  // The callback runs before the base call, so the items it adds are already in the list when the
  // popup opens.
  if (OnDropDown)
    OnDropDown();
  QComboBox::showPopup();
}

// Creates the value editors for all kinds of field at once; ShowFieldControls later decides which
// of them are seen. Signals are connected after the starting values are set, so setting those runs
// no handler, and the key filter goes on last, when the child widgets exist.
TFormBaseSearchParam::TFormBaseSearchParam(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormBaseSearchParam"));
  setWindowTitle(QStringLiteral("Свойства параметра"));
  setProperty("helpKeyword", QStringLiteral("Base.Form.SearchParam"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Panel_Param = row(this, "Panel_Param", Label_Param, "Параметр");
  Label_Param->setObjectName(QStringLiteral("Label_Param"));
  Combo_Field = new QComboBox(Panel_Param);
  Combo_Field->setObjectName(QStringLiteral("Combo_Field"));
  Panel_Param->layout()->addWidget(Combo_Field);
  Label_Param->setBuddy(Combo_Field);

  Panel_Operator = row(this, "Panel_Operator", Label_Operator, "Условие");
  Label_Operator->setObjectName(QStringLiteral("Label_Operator"));
  Combo_Operator = new QComboBox(Panel_Operator);
  Combo_Operator->setObjectName(QStringLiteral("Combo_Operator"));
  Panel_Operator->layout()->addWidget(Combo_Operator);
  Label_Operator->setBuddy(Combo_Operator);

  Panel_Value = row(this, "Panel_Value", Label_Value, "Значение");
  Label_Value->setObjectName(QStringLiteral("Label_Value"));
  Panel_Value_Edit = new QWidget(Panel_Value);
  Panel_Value_Edit->setObjectName(QStringLiteral("Panel_Value_Edit"));
  Panel_Value->layout()->addWidget(Panel_Value_Edit);
  auto *editLayout = new QVBoxLayout(Panel_Value_Edit);
  editLayout->setContentsMargins(0, 0, 0, 0);
  editLayout->setSpacing(4);

  Panel_String_Value = new QWidget(Panel_Value_Edit);
  Panel_String_Value->setObjectName(QStringLiteral("Panel_String_Value"));
  auto *stringLayout = new QHBoxLayout(Panel_String_Value);
  stringLayout->setContentsMargins(0, 0, 0, 0);
  Panel_String_Value_Left = new QWidget(Panel_String_Value);
  Panel_String_Value_Left->setObjectName(QStringLiteral("Panel_String_Value_Left"));
  auto *leftLayout = new QVBoxLayout(Panel_String_Value_Left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  Combo_Value = new TSearchValueCombo(Panel_String_Value_Left);
  Combo_Value->setObjectName(QStringLiteral("Combo_Value"));
  Combo_Value->setEditable(true);
  // With the default policy, Enter in the edit line would add the typed text to the list as if it
  // were one of the base's values.
  Combo_Value->setInsertPolicy(QComboBox::NoInsert);
  Combo_Value->setMaxVisibleItems(20);
  Memo_Value = new QPlainTextEdit(Panel_String_Value_Left);
  Memo_Value->setObjectName(QStringLiteral("Memo_Value"));
  // Tab moves on to the next control, so the Tab key does not put a tab character into a line of
  // the group.
  Memo_Value->setTabChangesFocus(true);
  leftLayout->addWidget(Combo_Value, 0, Qt::AlignTop);
  leftLayout->addWidget(Memo_Value);
  Panel_String_Value_Modify = new QWidget(Panel_String_Value);
  Panel_String_Value_Modify->setObjectName(QStringLiteral("Panel_String_Value_Modify"));
  auto *modifyLayout = new QVBoxLayout(Panel_String_Value_Modify);
  modifyLayout->setContentsMargins(0, 0, 0, 0);
  Button_String_Value_Modify = new QToolButton(Panel_String_Value_Modify);
  Button_String_Value_Modify->setObjectName(QStringLiteral("Button_String_Value_Modify"));
  Button_String_Value_Modify->setCheckable(true);
  Button_String_Value_Modify->setIcon(
      QIcon::fromTheme(QStringLiteral("format-justify-left"), style()->standardIcon(QStyle::SP_FileDialogListView)));
  Button_String_Value_Modify->setToolTip(QStringLiteral("Поиск по группе значений (одно в строку)\n[ Ctrl + M ]"));
  modifyLayout->addWidget(Button_String_Value_Modify);
  modifyLayout->addStretch(1);
  stringLayout->addWidget(Panel_String_Value_Left, 1);
  stringLayout->addWidget(Panel_String_Value_Modify);
  editLayout->addWidget(Panel_String_Value);

  Edit_Value_Int = new TKZSpinEdit(Panel_Value_Edit);
  Edit_Value_Int->setObjectName(QStringLiteral("Edit_Value_Int"));
  Edit_Value_Int->SetIncrement(1);
  // Starting bounds only: ShowFieldControls replaces them with NumberRange before it shows the
  // box.
  Edit_Value_Int->SetMinValue(0);
  Edit_Value_Int->SetMaxValue(10000);
  editLayout->addWidget(Edit_Value_Int);
  Edit_Value_Folder = new TKZPathEdit(Panel_Value_Edit);
  Edit_Value_Folder->setObjectName(QStringLiteral("Edit_Value_Folder"));
  editLayout->addWidget(Edit_Value_Folder);
  Edit_Time_Value = new TKZFullTimePicker(Panel_Value_Edit);
  Edit_Time_Value->setObjectName(QStringLiteral("Edit_Time_Value"));
  Edit_Time_Value->setToolTip(QStringLiteral("HH:MM:SS"));
  editLayout->addWidget(Edit_Time_Value, 0, Qt::AlignLeft);
  Check_CaseSensitive = new QCheckBox(QStringLiteral("С учетом регистра"), Panel_Value_Edit);
  Check_CaseSensitive->setObjectName(QStringLiteral("Check_CaseSensitive"));
  editLayout->addWidget(Check_CaseSensitive);
  Check_NotAssign = new QCheckBox(QStringLiteral("Значение не установлено"), Panel_Value_Edit);
  Check_NotAssign->setObjectName(QStringLiteral("Check_NotAssign"));
  editLayout->addWidget(Check_NotAssign);

  Group_Logic = new QGroupBox(QStringLiteral(" Связь с предыдущей группой "), this);
  Group_Logic->setObjectName(QStringLiteral("Group_Logic"));
  auto *logicLayout = new QHBoxLayout(Group_Logic);
  Radio_And = new QRadioButton(QStringLiteral("И"), Group_Logic);
  Radio_And->setObjectName(QStringLiteral("Radio_And"));
  Radio_Or = new QRadioButton(QStringLiteral("Или"), Group_Logic);
  Radio_Or->setObjectName(QStringLiteral("Radio_Or"));
  Radio_And->setChecked(true);
  logicLayout->addWidget(Radio_And);
  logicLayout->addWidget(Radio_Or);

  Check_Partition = new QCheckBox(QStringLiteral("Искать только в выбранном разделе "), this);
  Check_Partition->setObjectName(QStringLiteral("Check_Partition"));

  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("OK"));
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  Button_Cancel->setText(QStringLiteral("Отмена"));
  // Enter reaches OK through the click in FormKeyDown, not through the dialog's default button;
  // that is what lets the memo keep a plain Enter for itself.
  Button_Ok->setAutoDefault(false);
  Button_Ok->setDefault(false);
  for (QPushButton *button : {Button_Ok, Button_Cancel})
    button->setMinimumSize(100, 24);
  // The rows above keep 6 px to the window's sides: the buttons likewise, not flush at its edge.
  Panel_Buttons->layout()->setContentsMargins(6, 2, 6, 2);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(Panel_Param);
  layout->addWidget(Panel_Operator);
  layout->addWidget(Panel_Value);
  auto *logicRow = new QHBoxLayout;
  // 6 + 80 = 86 px, a row's side margin plus the label width, so the group starts in the column of
  // the editors and not under the captions.
  logicRow->setContentsMargins(6 + kLabelWidth, 0, 6, 0);
  logicRow->addWidget(Group_Logic);
  layout->addLayout(logicRow);
  auto *partitionRow = new QHBoxLayout;
  partitionRow->setContentsMargins(6 + kLabelWidth, 0, 6, 0);
  partitionRow->addWidget(Check_Partition);
  layout->addLayout(partitionRow);
  layout->addStretch(1);
  layout->addWidget(Panel_Buttons);
  resize(405, 335);

  // Without the FFilling test, ParamToControls selecting the field would come back here, and
  // ShowFieldControls would reset the operator it had just chosen to the first one.
  connect(Combo_Field, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!FFilling)
      Combo_FieldChange();
  });
  Combo_Value->OnDropDown = [this] { Combo_ValueDropDown(); };
  connect(Combo_Value, &QComboBox::editTextChanged, this, &TFormBaseSearchParam::Combo_ValueChange);
  // Needed beside editTextChanged: the channel list is not editable and has no edit text, and
  // picking the entry already shown changes no text either. In both cases activated still reports
  // the user's choice.
  connect(Combo_Value, qOverload<int>(&QComboBox::activated), this, &TFormBaseSearchParam::Combo_ValueChange);
  connect(Memo_Value, &QPlainTextEdit::textChanged, this, &TFormBaseSearchParam::Combo_ValueChange);
  connect(Edit_Value_Int, &QLineEdit::textChanged, this, &TFormBaseSearchParam::Combo_ValueChange);
  connect(Edit_Time_Value, &TKZTimePickerCustom::OnChange, this, &TFormBaseSearchParam::Combo_ValueChange);
  Edit_Value_Folder->OnChange = [this](TKZButtonEdit &) { Combo_ValueChange(); };
  // Every stored folder ends with "/": a picked one gets it too, or "=" would never match.
  Edit_Value_Folder->OnAfterDialog = [](QWidget &, QString &text, bool &) {
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('/')))
      text += QLatin1Char('/');
  };
  // Bound to clicked, not toggled, so that setChecked in SetValueText does not move the focus. The
  // other side of this is that toggle() for Ctrl+M does not get here, and FormKeyDown calls the
  // handler itself.
  connect(Button_String_Value_Modify, &QToolButton::clicked, this,
          &TFormBaseSearchParam::Button_String_Value_ModifyClick);

  new TLanguage(this);
  if (auto *language = findChild<TLanguage *>(QString(), Qt::FindDirectChildrenOnly)) {
    language->Section = QStringLiteral("Base.Form.SearchParam");
  }
  TranslateForm(this);

  // The form sees the keys before its controls.
  for (QWidget *child : findChildren<QWidget *>())
    child->installEventFilter(this);
}

TFormBaseSearchParam::~TFormBaseSearchParam() = default;

// ParamToControls needs the field list from Setup, and SettingsLoad comes after it because the
// final height depends on which controls the field has made visible.
bool TFormBaseSearchParam::Execute(QWidget *AOwner, TBaseSearchParam &AParam, bool &AInPartition, bool AShowPartition,
                                   bool AllowDivider, bool AFocuseValue) {
  TFormBaseSearchParam form(AOwner);
  form.Setup(AllowDivider, AFocuseValue);
  form.Check_Partition->setVisible(AShowPartition);
  // Set even when the box is hidden: the user cannot change it then, so AInPartition comes back
  // from OK with the value it had.
  form.Check_Partition->setChecked(AInPartition);
  form.ParamToControls(AParam);
  form.SettingsLoad(AOwner);
  const bool ok = ShowModalNormalized(&form) == QDialog::Accepted;
  if (ok) {
    form.ControlsToParam(AParam);
    AInPartition = form.Check_Partition->isChecked();
  }
  // Runs after a cancel too, so the window's place is remembered even when the edit is dropped.
  form.SettingsSave();
  return ok;
}

void TFormBaseSearchParam::Setup(bool AllowDivider, bool AFocuseValue) {
  // Both flags are stored before FillFieldList, which reads FAllowDivider to leave the divider
  // out.
  FAllowDivider = AllowDivider;
  FFocuseValue = AFocuseValue;
  FillFieldList();
}

// Duration, year and channels are left out on purpose: duration has the time editor, channels a
// fixed list, and the year is edited as text with a list of years to pick from.
bool TFormBaseSearchParam::IsNumberField(TBaseSearchFieldType AField) {
  switch (AField) {
  case prmFileTrack:
  case prmFileSize:
  case prmFileSampleRate:
  case prmFileBitRate:
  case prmFileIntroTime:
  case prmFileOutroTime: return true;
  default: return false;
  }
}

// Serves both as the bounds of the number box and as the final clamp in ControlsToParam, so the
// two cannot drift apart. A bit rate, for example, gets 0 to 32767. Fields that are not numbers
// fall into the default range, so callers ask IsNumberField first.
std::pair<qint64, qint64> TFormBaseSearchParam::NumberRange(TBaseSearchFieldType AField) {
  // The columns: File_Size bigint, File_Bitrate smallint, the others int(11); no value is negative.
  switch (AField) {
  case prmFileSize: return {0, std::numeric_limits<qint64>::max()};
  case prmFileBitRate: return {0, std::numeric_limits<qint16>::max()};
  default: return {0, std::numeric_limits<qint32>::max()};
  }
}

// Adds the captions in enum order with no gap but the divider, which has the value 0. CurrentField
// and ParamToControls convert between row and field by adding or subtracting 1, so sorting the
// list or leaving out another field would make them pick the wrong one. The counter is raised
// because adding the first item to an empty combo already selects it and sends the change signal.
void TFormBaseSearchParam::FillFieldList() {
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  Combo_Field->clear();
  for (int i = 0; i < BaseSearchFieldCount; ++i) {
    const TBaseSearchField field(static_cast<TBaseSearchFieldType>(i));
    if (field == prmDivider && !FAllowDivider)
      continue;
    Combo_Field->addItem(field.GetCaption());
  }
  Combo_Field->setMaxVisibleItems(std::min(30, Combo_Field->count()));
}

// Turns the row into an enum value. With the divider offered, row 0 is value 0; without it the
// rows are shifted, so row 4 is value 5. No selection (-1) counts as row 0, and the upper limit
// keeps the result inside the enum.
TBaseSearchFieldType TFormBaseSearchParam::CurrentField() const {
  const int index = std::max(0, Combo_Field->currentIndex()) + (FAllowDivider ? 0 : 1);
  return static_cast<TBaseSearchFieldType>(std::min(index, BaseSearchFieldCount - 1));
}

// Hides every value editor, shows the one that suits AField and rebuilds the operators for it. It
// puts no value into the editors; the callers do that afterwards, because the operator selection
// is reset here as well.
void TFormBaseSearchParam::ShowFieldControls(TBaseSearchFieldType AField) {
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  for (QWidget *w : {static_cast<QWidget *>(Panel_String_Value), static_cast<QWidget *>(Edit_Value_Int),
                     static_cast<QWidget *>(Edit_Value_Folder), static_cast<QWidget *>(Edit_Time_Value),
                     static_cast<QWidget *>(Check_CaseSensitive), static_cast<QWidget *>(Check_NotAssign)})
    w->setVisible(false);
  Panel_Value->setVisible(true);
  Panel_Operator->setVisible(true);
  Combo_Operator->setVisible(true);
  Group_Logic->setVisible(false);
  // The channel list turns editing off, which destroys the combo's line edit. Turning it on again
  // creates a new one that did not exist when the constructor installed the key filter, so the
  // filter is added here.
  if (!Combo_Value->isEditable()) {
    Combo_Value->setEditable(true);
    Combo_Value->setInsertPolicy(QComboBox::NoInsert);
    Combo_Value->lineEdit()->installEventFilter(this);
  }
  Panel_String_Value_Modify->setVisible(true);

  const TBaseSearchField field(AField);
  if (AField == prmDivider) {
    Panel_Value->setVisible(false);
    Panel_Operator->setVisible(false);
    Group_Logic->setVisible(true);
  } else if (AField == prmFilePath) {
    Edit_Value_Folder->setVisible(true);
  } else if (AField == prmFileDuration) {
    Edit_Time_Value->setVisible(true);
  } else if (IsNumberField(AField)) {
    // Each field's bound is its column's range, set on every field change.
    const auto [lo, hi] = NumberRange(AField);
    // The box works in double. For the file size the upper bound 9223372036854775807 rounds up to
    // 2^63 there, one more than qint64 holds, which is why ControlsToParam limits the value again
    // in integers.
    Edit_Value_Int->SetMinValue(double(lo));
    Edit_Value_Int->SetMaxValue(double(hi));
    Edit_Value_Int->setVisible(true);
  } else if (AField == prmFileChannels) {
    Panel_String_Value->setVisible(true);
    // Hiding this panel also keeps the memo away: UpdateValueLayout ignores the group button while
    // the panel is hidden, even if the button is still down from an earlier field.
    Panel_String_Value_Modify->setVisible(false);
    Combo_Value->setEditable(false);
  } else {
    Panel_String_Value->setVisible(true);
  }
  if (AField != prmDivider) {
    Check_CaseSensitive->setVisible(field.IsCaseSensitive());
    Check_NotAssign->setVisible(true);
  }
  UpdateValueLayout();

  FSearchOperators.clear();
  Combo_Operator->clear();
  if (AField != prmDivider) {
    const TBaseSearchOperators offered = field.GetSearchOperators();
    // Walks the operators in enum order up to opGreaterOrEqual, the last one that can be offered;
    // one placed after it in the enum would need this limit moved. FSearchOperators and the combo
    // grow together, so row i of the combo is element i of the list.
    for (int i = 0; i <= int(opGreaterOrEqual); ++i) {
      const auto op = static_cast<TBaseSearchOperator>(i);
      if (!offered.contains(op))
        continue;
      FSearchOperators << op;
      Combo_Operator->addItem(SearchOperatorCaption(op));
    }
  }
  // For a divider the list is empty and the index -1, and ControlsToParam then leaves the
  // condition's operator as it was.
  Combo_Operator->setCurrentIndex(Combo_Operator->count() > 0 ? 0 : -1);
}

// Runs entirely under FFilling, so filling an editor does not untick the "not set" box through
// Combo_ValueChange. ShowFieldControls goes first because it builds the operator list searched on
// the next line; an operator the field does not offer falls back to the first row.
void TFormBaseSearchParam::ParamToControls(const TBaseSearchParam &AParam) {
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  const TBaseSearchFieldType field = AParam.SearchField;
  ShowFieldControls(field);
  Combo_Operator->setCurrentIndex(std::max(0, int(FSearchOperators.indexOf(AParam.SearchOperator))));
  if (FAllowDivider)
    Combo_Field->setCurrentIndex(int(field));
  else
    Combo_Field->setCurrentIndex(field == prmDivider ? 0 : int(field) - 1);
  Check_NotAssign->setChecked(AParam.IsNull());

  if (field == prmDivider) {
    (AParam.ValueInt() == 1 ? Radio_Or : Radio_And)->setChecked(true);
  } else if (field == prmFilePath) {
    Edit_Value_Folder->SetText(AParam.GetValueStr());
  } else if (IsNumberField(field)) {
    // A number that is not set leaves the box blank, so it does not look like a stored 0; the
    // duration editor shows 0 in that case.
    if (AParam.IsNull())
      Edit_Value_Int->clear();
    else
      Edit_Value_Int->setText(QString::number(AParam.ValueInt()));
  } else if (field == prmFileDuration) {
    Edit_Time_Value->SetTimeMs(AParam.IsNull() ? 0 : AParam.ValueInt());
  } else if (field == prmFileChannels) {
    // The rows must exist before one can be selected, and the fill asks CurrentField, so
    // Combo_Field has to be set by now. Code 3 selects row 2; code 0 gives -1, no selection, which
    // ControlsToParam turns back into 0.
    Combo_ValueDropDown();
    Combo_Value->setCurrentIndex(int(AParam.ValueInt()) - 1);
  } else {
    SetValueText(AParam.GetValueStr());
    Check_CaseSensitive->setChecked(AParam.CaseSensitive);
  }
}

// Reads back what ParamToControls spread out, with the field taken from the combo, since the user
// may have changed it. The kind of the field decides which editor is read; text left in the other
// editors is ignored.
void TFormBaseSearchParam::ControlsToParam(TBaseSearchParam &AParam) const {
  const TBaseSearchFieldType field = CurrentField();
  AParam.SearchField = field;
  const int op = Combo_Operator->currentIndex();
  if (op >= 0 && op < FSearchOperators.size())
    AParam.SearchOperator = FSearchOperators.at(op);
  // isHidden, not isVisible: Execute calls this after the dialog has closed, when isVisible is
  // false for every child, while isHidden still tells whether the control itself was switched off.
  // A divider hides both, so a tick left over from an earlier field does not count for it. The
  // early return leaves CaseSensitive untouched.
  if (!Panel_Value->isHidden() && !Check_NotAssign->isHidden() && Check_NotAssign->isChecked()) {
    AParam.SetValue(std::monostate{});
    return;
  }
  if (field == prmDivider) {
    AParam.SetValue(qint64(Radio_Or->isChecked() ? 1 : 0));
  } else if (field == prmFilePath) {
    AParam.SetValue(Edit_Value_Folder->Text());
  } else if (IsNumberField(field)) {
    // Read as a 64-bit integer (sizes pass 2 GiB), kept inside the column's range.
    const auto [lo, hi] = NumberRange(field);
    bool ok = false;
    qint64 v = Edit_Value_Int->text().trimmed().toLongLong(&ok);
    // Text that is no whole number, an empty box included, falls back to the box's own value. The
    // bounds are compared as doubles before the cast, because converting 2^63 to qint64 is
    // undefined; such a value becomes hi directly.
    if (!ok) {
      const double d = Edit_Value_Int->Value();
      v = d <= double(lo) ? lo : d >= double(hi) ? hi : qint64(std::llround(d));
    }
    // A typed 40000 for the bit rate is stored as 32767.
    AParam.SetValue(std::clamp(v, lo, hi));
  } else if (field == prmFileDuration) {
    AParam.SetValue(qint64(Edit_Time_Value->TimeMs()));
  } else if (field == prmFileChannels) {
    AParam.SetValue(qint64(Combo_Value->currentIndex() + 1));
  } else {
    AParam.SetValue(GetValueText());
    AParam.CaseSensitive = Check_CaseSensitive->isChecked();
  }
}

// The combo and the memo hold separate texts, and pressing the group button copies nothing between
// them, so its state alone decides which text becomes the value.
QString TFormBaseSearchParam::GetValueText() const {
  return Button_String_Value_Modify->isChecked() ? Memo_Value->toPlainText() : Combo_Value->currentText();
}

// Any line break in the text, LF or CR, switches to the group memo; a single line goes to the
// combo. setChecked sends no clicked signal, so the layout is updated by hand at the end.
void TFormBaseSearchParam::SetValueText(const QString &AText) {
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  const bool group = AText.contains(QLatin1Char('\n')) || AText.contains(QLatin1Char('\r'));
  Button_String_Value_Modify->setChecked(group);
  // The memo shows the lines one under another whatever line ends the value was stored with.
  QString text = AText;
  // The pair goes first: replacing CR alone beforehand would turn "a\r\nb" into three lines with
  // an empty one in the middle, where this order gives "a" and "b".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Memo_Value->setPlainText(text);
  Combo_Value->setEditText(text.isEmpty() ? text : text.section(QLatin1Char('\n'), 0, 0));
  UpdateValueLayout();
}

// Picks combo or memo and fits the window's height to the result, keeping the width. It tests
// isHidden, so it also works before the dialog is shown.
void TFormBaseSearchParam::UpdateValueLayout() {
  const bool group = Button_String_Value_Modify->isChecked() && !Panel_String_Value_Modify->isHidden();
  Combo_Value->setVisible(!group);
  Memo_Value->setVisible(group);
  Panel_String_Value->setFixedHeight(group ? kStringHeightGroup : kStringHeightOne);
  // The window follows its visible controls.
  if (QLayout *l = layout()) {
    // Qt would recalculate the layouts only later, from the event loop. Activating them from the
    // inside out makes the size hint used below count the controls just shown or hidden.
    Panel_Value_Edit->layout()->activate();
    Panel_Value->layout()->activate();
    l->activate();
    resize(width(), l->sizeHint().height());
  }
}

void TFormBaseSearchParam::Button_String_Value_ModifyClick() {
  UpdateValueLayout();
  if (Button_String_Value_Modify->isChecked())
    TrySetFocus(Memo_Value);
  else
    TrySetFocus(Combo_Value);
}

// Fills the list on first opening, so a field whose values are never looked at costs no query.
// Combo_FieldChange clears the flag for the next field.
void TFormBaseSearchParam::Combo_ValueDropDown() {
  if (FValuesLoaded)
    return;
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  const TBaseSearchFieldType field = CurrentField();
  // The items change under the typed text: it stays what it was.
  const QString typed = Combo_Value->isEditable() ? Combo_Value->currentText() : QString();
  QStringList items;
  if (field == prmFileYear) {
    // Newest first; in 2020 this gives 121 entries, 2020 down to 1900.
    for (int year = QDate::currentDate().year(); year >= 1900; --year)
      items << QString::number(year);
  } else if (field == prmFileChannels) {
    // Stereo, joint stereo, dual channel, mono: the captions of the stored codes 1 to 4.
    TBaseSearchParam channels;
    channels.SearchField = prmFileChannels;
    for (qint64 code = 1; code <= 4; ++code) {
      channels.SetValue(code);
      items << channels.ValueCaption();
    }
  } else {
    SysUtil.SetWait();
    const auto release = qScopeGuard([] { SysUtil.ReleaseWait(); });
    const TBaseSearchField f(field);
    ++FValueReads;
    TBaseRecords(*Data().BaseSession).GetTableDataNames(items, f.GetTable(), f.GetTableField());
  }
  // Clearing empties the edit line and adding items selects the first one, so the typed text is
  // put back afterwards.
  Combo_Value->clear();
  Combo_Value->addItems(items);
  if (Combo_Value->isEditable())
    Combo_Value->setEditText(typed);
  // Set last: if reading the base throws, the flag stays false and the next opening tries again,
  // while the scope guards still undo the wait state and the counter.
  FValuesLoaded = true;
}

// Carries the typed text over from one text field to another. It is read before ShowFieldControls,
// which may turn editing off and destroy the line edit; after the channel list there is nothing to
// carry and the line starts empty.
void TFormBaseSearchParam::Combo_FieldChange() {
  ++FFilling;
  const auto guard = qScopeGuard([this] { --FFilling; });
  FValuesLoaded = false;
  const QString typed = Combo_Value->isEditable() ? Combo_Value->currentText() : QString();
  Combo_Value->clear();
  ShowFieldControls(CurrentField());
  if (Combo_Value->isEditable())
    Combo_Value->setEditText(typed);
}

// Typing or picking a value unticks "not set", since otherwise ControlsToParam would ignore the
// new value. Changes made under FFilling are skipped.
void TFormBaseSearchParam::Combo_ValueChange() {
  if (FFilling)
    return;
  Check_NotAssign->setChecked(false);
}

bool TFormBaseSearchParam::FormKeyDown(QKeyEvent *event, QObject *target) {
  // The keypad flag is dropped so that it cannot spoil the exact comparison with Ctrl below.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // In the memo a plain Enter starts a new line; Ctrl+Enter confirms from anywhere.
    if (!(mods & Qt::ControlModifier) && (target == Memo_Value || Memo_Value->hasFocus()))
      return false;
    Button_Ok->click();
    return true;
  case Qt::Key_Escape: Button_Cancel->click(); return true;
  case Qt::Key_M:
    if (mods == Qt::ControlModifier && !Panel_String_Value_Modify->isHidden() && !Panel_String_Value->isHidden()) {
      // toggle() sends no clicked signal, so the handler is called here to swap the editors and
      // move the focus.
      Button_String_Value_Modify->toggle();
      Button_String_Value_ModifyClick();
      return true;
    }
    return false;
  default: return false;
  }
}

// Gives FormKeyDown the first look at keys pressed in the form's controls; returning true stops
// the key there. The window() test leaves out an open drop-down list, which is a window of its
// own, so Enter there picks an entry and does not confirm the form.
bool TFormBaseSearchParam::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this) {
    if (FormKeyDown(static_cast<QKeyEvent *>(event), watched))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The focus is set after the base call, when the controls are on screen; by then isVisible tells
// whether the memo or the combo is in use.
void TFormBaseSearchParam::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!FFocuseValue)
    return;
  switch (CurrentField()) {
  case prmDivider: TrySetFocus(Radio_Or->isChecked() ? Radio_Or : Radio_And); break;
  case prmFilePath: TrySetFocus(Edit_Value_Folder->Edit()); break;
  case prmFileDuration: Edit_Time_Value->FocusFirstEdit(); break;
  default:
    if (IsNumberField(CurrentField()))
      TrySetFocus(Edit_Value_Int);
    else if (Memo_Value->isVisible())
      TrySetFocus(Memo_Value);
    else
      TrySetFocus(Combo_Value);
  }
}

void TFormBaseSearchParam::SettingsLoad(QWidget *AOwner) {
  // Without user settings the window keeps the constructor's width and the height ParamToControls
  // gave it.
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateRead(kSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons, AOwner);
  // The height follows the controls, not the stored size.
  UpdateValueLayout();
}

void TFormBaseSearchParam::SettingsSave() {
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateWrite(kSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons);
}
