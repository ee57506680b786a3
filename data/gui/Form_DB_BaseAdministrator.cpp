/*
 * Asks for a name and password in a modal dialog and hands them to the caller without checking
 * them against any base. Execute builds the dialog on the stack, runs it and reads the fields only
 * after OK, so the typed password lives in the form no longer than the call.
 */
#include "data/gui/Form_DB_BaseAdministrator.h"

#include "config/gui/Form_Buttons.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormBaseAdministrator::TFormBaseAdministrator(QWidget *AOwner, const QString &ABase) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormBaseAdministrator"));
  setWindowTitle(QStringLiteral("Удаление базы данных"));
  (new TLanguage(this))->Section = QStringLiteral("Common.Form.DB.BaseAdministrator");
  auto *layout = new QVBoxLayout(this);
  Label_Text = new QLabel(LangFormat(QStringLiteral("DeleteDB.AskAdministrator"), ABase), this);
  Label_Text->setObjectName(QStringLiteral("Label_Text"));
  Label_Text->setWordWrap(true);
  layout->addWidget(Label_Text);
  auto *form = new QFormLayout;
  Edit_User = new QLineEdit(this);
  Edit_User->setObjectName(QStringLiteral("Edit_User"));
  Edit_Password = new QLineEdit(this);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Edit_Password->setEchoMode(QLineEdit::Password);
  // The buddy is the field a label's mnemonic key moves the focus to, which is why both edits are
  // created before their labels.
  const auto label = [this](const char *Name, const QString &Text, QWidget *Buddy) {
    auto *l = new QLabel(Text, this);
    l->setObjectName(QLatin1String(Name));
    l->setBuddy(Buddy);
    return l;
  };
  form->addRow(label("Label_User", QStringLiteral("Администратор"), Edit_User), Edit_User);
  form->addRow(label("Label_Password", QStringLiteral("Пароль"), Edit_Password), Edit_Password);
  layout->addLayout(form);
  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("Ok"));
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  layout->addWidget(panel.Panel);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Runs once all the widgets exist and before adjustSize, so the size is worked out from the
  // texts finally shown.
  TranslateForm(this);
  setMinimumWidth(420);
  adjustSize();
  Edit_User->setFocus();
}

// On cancel AUser and APassword keep the caller's values.
bool TFormBaseAdministrator::Execute(QWidget *AOwner, const QString &ABase, QString &AUser, QString &APassword) {
  TFormBaseAdministrator form(AOwner, ABase);
  if (form.exec() != QDialog::Accepted)
    return false;
  AUser = form.Edit_User->text().trimmed();
  // Not trimmed, unlike the name: spaces can be part of a password.
  APassword = form.Edit_Password->text();
  return true;
}
