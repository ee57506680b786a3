/*
 * Shows one record's name in a modal dialog and writes it back only after OK. Execute builds the
 * window on the stack and calls run, which fills the controls, restores the window state, shows
 * the dialog and copies the edits. Descendants add grid rows in their constructors and override
 * the two copying methods, which run calls virtually. The button row made here also serves dialogs
 * outside this class.
 */
#include "baseui/gui/Form_Base_Data.h"

#include "base/BaseData.h"
#include "base/BaseTableType.h"
#include "baseui/gui/TextColumnEdit.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormBaseData::TFormBaseData(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormBaseData"));
  setWindowTitle(QStringLiteral("FormBaseData"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  Panel_Object = new QWidget(this);
  Panel_Object->setObjectName(QStringLiteral("Panel_Object"));
  ObjectGrid = new QGridLayout(Panel_Object);
  ObjectGrid->setContentsMargins(6, 6, 5, 0);
  ObjectGrid->setColumnMinimumWidth(0, 76);
  ObjectGrid->setColumnStretch(1, 1);
  Label_Data = new QLabel(Panel_Object);
  Label_Data->setObjectName(QStringLiteral("Label_Data"));
  Edit_Data = new QLineEdit(Panel_Object);
  Edit_Data->setObjectName(QStringLiteral("Edit_Data"));
  Edit_Data->setMinimumWidth(257);
  Label_Data->setBuddy(Edit_Data);
  ObjectGrid->addWidget(Label_Data, 0, 0);
  ObjectGrid->addWidget(Edit_Data, 0, 1);

  const TOkCancelPanel panel = MakeBaseEditorButtons(this, 24);
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  // Enter presses OK through the default button, Esc is the dialog's reject.
  connect(Button_Ok, &QPushButton::clicked, this, &TFormBaseData::Button_OkClick);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 6, 4);
  layout->addWidget(Panel_Object);
  layout->addStretch(1);
  layout->addWidget(Panel_Buttons);
  resize(350, 66 + 10);

  // The dialog owns the TLanguage as a direct child, which is how SetSection finds it; it has to
  // exist before that call.
  new TLanguage(this);
  SetSection(QStringLiteral("Base.Form.Data"));
}

TOkCancelPanel MakeBaseEditorButtons(QDialog *ADialog, int AButtonHeight) {
  const TOkCancelPanel panel = MakeOkCancelPanel(ADialog, QStringLiteral("OK"));
  panel.Cancel->setText(QStringLiteral("Отмена"));
  panel.Panel->setFixedHeight(32);
  for (QPushButton *button : {panel.Ok, panel.Cancel})
    button->setMinimumSize(100, AButtonHeight);
  // Only Cancel is wired here. OK is left to the calling dialog, because this one checks the name
  // before it accepts.
  QObject::connect(panel.Cancel, &QPushButton::clicked, ADialog, &QDialog::reject);
  return panel;
}

// Descendants call this again at the end of their own constructors: the later section replaces the
// earlier one, and the form is translated anew with their controls in it.
void TFormBaseData::SetSection(const QString &ASection) {
  if (auto *language = findChild<TLanguage *>(QString(), Qt::FindDirectChildrenOnly))
    language->Section = ASection;
  setProperty("helpKeyword", ASection);
  TranslateForm(this);
}

void TFormBaseData::DataToControls(TBaseData &AData) {
  FData = &AData;
  // The column is asked from the record, since this one window serves tables whose name columns
  // differ.
  LimitToColumn(Edit_Data, AData.NameColumn());
  Edit_Data->setText(AData.Name.AsString());
}

void TFormBaseData::ControlsToData(TBaseData &AData) {
  // The server ignores trailing blanks when it compares names: a name is stored without them.
  AData.Name = Edit_Data->text().trimmed();
}

// A blank name keeps the window open: a text of three spaces trims to nothing, and the click has
// no effect.
void TFormBaseData::Button_OkClick() {
  if (!Edit_Data->text().trimmed().isEmpty())
    accept();
}

void TFormBaseData::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  TrySetFocus(Edit_Data);
}

// DataToControls comes before the window is shown, so a descendant's EInvalidCast leaves nothing
// on screen. The window state is saved after Cancel as well as after OK.
bool TFormBaseData::run(QWidget *AOwner, TBaseData &AData) {
  const QString caption = TBaseTableType::GetCaption(AData.Table);
  Label_Data->setText(caption);
  setWindowTitle(caption);
  DataToControls(AData);
  // The table's name is part of the key, so each table remembers its own window position and size.
  // It must be set before SettingsLoad reads by it.
  FStateSection = QStringLiteral("Form") + AData.TableName();
  SettingsLoad(AOwner);
  const bool ok = ShowModalNormalized(this) == QDialog::Accepted;
  if (ok)
    ControlsToData(AData);
  SettingsSave();
  return ok;
}

void TFormBaseData::SettingsLoad(QWidget *AOwner) {
  // Without user settings the window keeps the size its constructor gave it.
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateRead(FStateSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons, AOwner);
}

void TFormBaseData::SettingsSave() {
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateWrite(FStateSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons);
}
