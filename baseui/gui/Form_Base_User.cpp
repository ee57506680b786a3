/*
 * Edits a user's name, password, administrator flag and rights in a modal dialog. Execute fills
 * the controls, restores the window state, shows the dialog, and copies the controls back only
 * after OK. The rights list is addressed by ordinal in both directions, so its item order is part
 * of the contract. Whether the password changes depends on FPasswordEdited, which typing sets and
 * UserToControls resets, not on the text in the field.
 */
#include "baseui/gui/Form_Base_User.h"

#include "base/BaseSession.h"
#include "baseui/gui/Form_Base_Data.h"
#include "baseui/gui/TextColumnEdit.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// A display text of fixed length, so the field tells nothing about the stored password. It is not
// compared with the input: an edit is recognised by the flag alone.
const QString TFormBaseUser::PasswordPlaceholder = QStringLiteral("**********");

namespace {
// Reading and writing the window state must use the same section, or the saved position would not
// be found again.
const QString kSection = QStringLiteral("FormBaseUser");
}

TFormBaseUser::TFormBaseUser(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormBaseUser"));
  setWindowTitle(QStringLiteral("Пользователь"));
  setProperty("helpKeyword", QStringLiteral("Base.Settings.Users"));

  GridPanel = new QWidget(this);
  GridPanel->setObjectName(QStringLiteral("GridPanel"));
  auto *grid = new QGridLayout(GridPanel);
  grid->setContentsMargins(6, 6, 6, 0);
  grid->setColumnMinimumWidth(0, 120);
  grid->setColumnStretch(1, 1);
  for (int row = 0; row < 3; ++row)
    grid->setRowMinimumHeight(row, 25);
  Label_Name = new QLabel(QStringLiteral("Имя"), GridPanel);
  Label_Name->setObjectName(QStringLiteral("Label_Name"));
  Edit_Name = new QLineEdit(GridPanel);
  Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
  Label_Password = new QLabel(QStringLiteral("Пароль"), GridPanel);
  Label_Password->setObjectName(QStringLiteral("Label_Password"));
  Edit_Password = new QLineEdit(GridPanel);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Edit_Password->setEchoMode(QLineEdit::Password);
  Check_Admin = new QCheckBox(QStringLiteral("Администратор (все права)"), GridPanel);
  Check_Admin->setObjectName(QStringLiteral("Check_Admin"));
  Label_Name->setBuddy(Edit_Name);
  Label_Password->setBuddy(Edit_Password);
  grid->addWidget(Label_Name, 0, 0);
  grid->addWidget(Edit_Name, 0, 1);
  grid->addWidget(Label_Password, 1, 0);
  grid->addWidget(Edit_Password, 1, 1);
  grid->addWidget(Check_Admin, 2, 0, 1, 2);

  GroupBox_Rights = new QGroupBox(QStringLiteral("Права пользователя"), this);
  GroupBox_Rights->setObjectName(QStringLiteral("GroupBox_Rights"));
  CheckList_Rights = new QListWidget(GroupBox_Rights);
  CheckList_Rights->setObjectName(QStringLiteral("CheckList_Rights"));
  auto *groupLayout = new QVBoxLayout(GroupBox_Rights);
  groupLayout->addWidget(CheckList_Rights);

  const TOkCancelPanel panel = MakeBaseEditorButtons(this, 26);
  Panel_Buttons = panel.Panel;
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 4);
  layout->addWidget(GridPanel);
  layout->addWidget(GroupBox_Rights, 1);
  layout->addWidget(Panel_Buttons);
  resize(406, 299);

  // TranslateForm works with the section of this TLanguage, so the object and its section come
  // first.
  auto *language = new TLanguage(this);
  language->Section = QStringLiteral("Base.Form.User");
  TranslateForm(this);

  // Items are added in ordinal order, and both copying methods take item i for right i. Sorting or
  // inserting items would assign ticks to the wrong rights.
  for (int i = 0; i < BaseUserRightCount; ++i) {
    // Passing the list to the constructor appends the item and gives the list its ownership.
    auto *item = new QListWidgetItem(BaseUserRightCaption(static_cast<TBaseUserRight>(i)), CheckList_Rights);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  // All ten rights in view: the rows of Linux fonts are taller than the window's design height.
  CheckList_Rights->setMinimumHeight(CheckList_Rights->sizeHintForRow(0) * BaseUserRightCount +
                                     2 * CheckList_Rights->frameWidth() + 2);
  // The height only grows: it stays at the 299 set above unless the size hint, now including the
  // full rights list, asks for more.
  resize(width(), std::max(height(), sizeHint().height()));
  connect(Check_Admin, &QCheckBox::toggled, this, &TFormBaseUser::Check_AdminClick);
  // textEdited is emitted for the user's typing but not for setText, so filling in the placeholder
  // does not count as an edit.
  connect(Edit_Password, &QLineEdit::textEdited, this, [this] { FPasswordEdited = true; });
  LimitToColumn(Edit_Name, QStringLiteral("User_Name"));
}

void TFormBaseUser::UserToControls(const TBaseUser &AUser) {
  Edit_Name->setText(AUser.Name.AsString());
  // The stored hash is not shown; it only decides between the placeholder and an empty field.
  Edit_Password->setText(AUser.Password.AsString().isEmpty() ? QString() : PasswordPlaceholder);
  FPasswordEdited = false;
  Check_Admin->setChecked(AUser.IsAdmin);
  // Called directly because toggled is emitted only on a change: a new, unticked box that stays
  // unticked would not update the list.
  Check_AdminClick();
  // The rights are ticked for an administrator too, although the list is disabled then.
  for (int i = 0; i < BaseUserRightCount; ++i)
    CheckList_Rights->item(i)->setCheckState(AUser.Rights.contains(static_cast<TBaseUserRight>(i)) ? Qt::Checked
                                                                                                   : Qt::Unchecked);
}

void TFormBaseUser::ControlsToUser(TBaseUser &AUser) {
  AUser.Name = Edit_Name->text().trimmed();
  // Only NewPassword takes typed text: Password holds the stored hash and must never hold a
  // plain password. An edited field counts even when it reads like the placeholder.
  if (FPasswordEdited) {
    // Taken as typed, without the trimming the name gets: blanks belong to a password.
    const QString typed = Edit_Password->text();
    AUser.NewPassword = typed;
    // Three outcomes: an untouched field leaves both members alone, a typed text goes to
    // NewPassword beside the old hash, and an emptied field also clears the hash, which removes
    // the password.
    if (typed.isEmpty())
      AUser.Password = QString();
  }
  AUser.IsAdmin = Check_Admin->isChecked();
  // Built from an empty set, so an unticked right is dropped rather than left over. With items 0
  // and 3 ticked, the result holds just the rights of ordinals 0 and 3. A disabled list is read as
  // well, so an administrator's ticks are kept.
  TBaseUserRights rights;
  for (int i = 0; i < BaseUserRightCount; ++i)
    if (CheckList_Rights->item(i)->checkState() == Qt::Checked)
      rights.include(static_cast<TBaseUserRight>(i));
  AUser.Rights = rights;
}

// The list is disabled, not unticked: taking the administrator flag away again brings back the
// ticks as they were.
void TFormBaseUser::Check_AdminClick() { CheckList_Rights->setEnabled(!Check_Admin->isChecked()); }

void TFormBaseUser::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  TrySetFocus(Edit_Name);
}

// AUser is written only after OK, so Cancel leaves the caller's record as it was. The window state
// is saved either way.
bool TFormBaseUser::Execute(QWidget *AOwner, TBaseUser &AUser) {
  TFormBaseUser form(AOwner);
  form.UserToControls(AUser);
  form.SettingsLoad(AOwner);
  const bool ok = ShowModalNormalized(&form) == QDialog::Accepted;
  if (ok)
    form.ControlsToUser(AUser);
  form.SettingsSave();
  return ok;
}

void TFormBaseUser::SettingsLoad(QWidget *AOwner) {
  // Without user settings the size from the constructor stands.
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateRead(kSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons, AOwner);
}

void TFormBaseUser::SettingsSave() {
  if (!SettingsPtr() || !SettingsPtr()->IniFile_User)
    return;
  SettingsPtr()->IniFile_User->StateWrite(kSection, this, TStateOptions{soPosition, soSize}, Panel_Buttons);
}
