/*
 * Edits the address, port, user and password of a MySQL server and can try them out before they
 * are accepted. Execute fills the fields from the caller's login, runs the dialog and writes back
 * only after OK. GetLogin is the one way from the fields to a login, so the connection test uses
 * exactly the values that OK would return.
 */
#include "data/gui/Form_DB_MySQL.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/gui/Form_Buttons.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TFormMySQLSettings::TFormMySQLSettings(QWidget *AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("FormMySQLSettings"));
  setProperty("helpKeyword", QStringLiteral("Common.Form.MySQL"));
  setWindowTitle(QStringLiteral("Подключение к серверу MySQL"));
  (new TLanguage(this))->Section = QStringLiteral("Common.Form.MySQL");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  const auto edit = [this](const char *name) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  const auto label = [this](const char *name, const QString &text) {
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  Edit_MySQL_Server = edit("Edit_MySQL_Server");
  Edit_MySQL_Server->setText(QStringLiteral("localhost"));
  Edit_MySQL_Port = edit("Edit_MySQL_Port");
  Edit_MySQL_Port->setText(QStringLiteral("3306"));
  Edit_MySQL_User = edit("Edit_MySQL_User");
  Edit_MySQL_Password = edit("Edit_MySQL_Password");
  Edit_MySQL_Password->setEchoMode(QLineEdit::Password);
  form->addRow(label("Label_MySQL_Server", QStringLiteral("Адрес")), Edit_MySQL_Server);
  form->addRow(label("Label_MySQL_Port", QStringLiteral("Порт")), Edit_MySQL_Port);
  form->addRow(label("Label_MySQL_User", QStringLiteral("Имя пользователя")), Edit_MySQL_User);
  form->addRow(label("Label_MySQL_Password", QStringLiteral("Пароль")), Edit_MySQL_Password);
  layout->addLayout(form);
  Button_Test = new QPushButton(QStringLiteral("Тест подключения"), this);
  Button_Test->setObjectName(QStringLiteral("Button_Test"));
  // In a dialog a push button is auto-default unless told otherwise; without this, Enter could
  // start the test instead of confirming.
  Button_Test->setAutoDefault(false);
  const TOkCancelPanel panel = MakeOkCancelPanel(this, QStringLiteral("Ok"));
  Button_Ok = panel.Ok;
  Button_Cancel = panel.Cancel;
  Button_Cancel->setText(QStringLiteral("Отмена"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_Test);
  buttons->addWidget(panel.Panel, 1);
  layout->addLayout(buttons);
  connect(Button_Test, &QPushButton::clicked, this, &TFormMySQLSettings::TestConnection);
  connect(Button_Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
  // At least 360 pixels, more when the title needs it; measured after TranslateForm because the
  // translation may change the title.
  setMinimumWidth(std::max(360, WindowWidthForTitle(this, windowTitle())));
  adjustSize();
}

// Never fails: " 3307 " gives 3307, while "0", "70000", "abc" and an empty text all give 3306.
// toInt also clears ok when the number does not fit an int.
qint32 TFormMySQLSettings::PortFromText(const QString &AText) {
  bool ok = false;
  const int port = AText.trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : 3306;
}

void TFormMySQLSettings::SetLogin(const TDBLogin &ALogin) {
  Edit_MySQL_Server->setText(ALogin.Host);
  Edit_MySQL_Port->setText(QString::number(ALogin.Port));
  Edit_MySQL_User->setText(ALogin.User);
  Edit_MySQL_Password->setText(ALogin.Password);
}

// Starts from a default TDBLogin and sets four values. Address and user are trimmed, the password
// is taken as typed.
TDBLogin TFormMySQLSettings::GetLogin() const {
  TDBLogin login;
  login.Host = Edit_MySQL_Server->text().trimmed();
  login.Port = PortFromText(Edit_MySQL_Port->text());
  login.User = Edit_MySQL_User->text().trimmed();
  login.Password = Edit_MySQL_Password->text();
  return login;
}

// Works on a connection of its own that ends with the inner block, so a test leaves nothing open.
// Any standard exception on the way, from connecting or from the query, ends in the error window.
void TFormMySQLSettings::TestConnection() {
  try {
    QString version;
    {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Restores the cursor on every way out of the block. An exception unwinds the block before
      // the handler runs, so neither the success message nor the error window appears under the
      // wait cursor.
      struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
      } restore;
      TDBConnection connection;
      connection.SetDBLogin(GetLogin());
      // The base name is empty because the test concerns the server alone; SELECT Version() needs
      // no base.
      connection.Connect(QString());
      auto lock = connection.Lock();
      connection.ExecuteQuery(QStringLiteral("SELECT Version()"), QString());
      version = connection.Query().Eof() ? QString() : connection.Query().AsString(0);
    }
    TMessageBox::Info(this, LangFormat(QStringLiteral("MySQLConnectSuccess"), version));
  } catch (const std::exception &e) {
    ExceptionUtil.Show(this, &e);
  }
}

bool TFormMySQLSettings::Execute(QWidget *AOwner, TDBLogin &ALogin) {
  TFormMySQLSettings form(AOwner);
  form.SetLogin(ALogin);
  // The size must be settled before the move below, which centres the form by its own rectangle.
  // With the owner's centre at (800, 500) and a form of 400 x 200, whose centre is (199, 99), the
  // form goes to (601, 401).
  form.adjustSize();
  if (AOwner)
    form.move(AOwner->window()->geometry().center() - form.rect().center());
  if (form.exec() != QDialog::Accepted)
    return false;
  ALogin = form.GetLogin();
  return true;
}
