/*
 * Shows the login page and turns its fields into a login attempt, while the real work (listing
 * bases, logging in, creating and deleting) is left to callbacks the owner sets. LoadSettings
 * fills the page: the saved values first, then the list of bases, then the saved selection. Both
 * the button and the automatic login end in runLogin, which blocks the page while OnLogin works. A
 * failed listing is kept in FListError, so that it can be logged at once and still be explained
 * later, when an automatic login cannot find its base.
 */
#include "data/gui/Frame_DB_Login.h"

#include "components/gui/DataComboBox.h"
#include "components/gui/JXHeadLabel.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/gui/Help_Functions.h"
#include "data/gui/Form_DB_MySQL.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Auto-default is off for every button made here, so Enter is not claimed by whichever button has
// the focus and can reach keyPressEvent, which presses Button_Ok.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QString &hint = {}) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  if (!hint.isEmpty())
    button->setToolTip(hint);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TFrameDBLogin::TFrameDBLogin(QWidget *AParent) : QWidget(AParent), FSchemas(std::make_unique<TDBSchemas>()) {
  setObjectName(QStringLiteral("FrameDBLogin"));
  setProperty("helpKeyword", QStringLiteral("Work.Startup"));
  new TLanguage(this);
  // The 450 x 300 content centred by a grid of 50 %, fixed, 50 %.
  auto *grid = new QGridLayout(this);
  // Only the outer rows and columns stretch, in equal parts, so the spare space is split evenly
  // around the fixed panel.
  grid->setRowStretch(0, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  auto *panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("Panel_Login"));
  panel->setFixedSize(450, 300);
  grid->addWidget(panel, 1, 1);

  auto *layout = new QVBoxLayout(panel);
  Label_Header = new TJXHeadLabel(panel);
  Label_Header->setObjectName(QStringLiteral("Label_Header"));
  Label_Header->SetCaption(QStringLiteral("Вход в приложение"));
  // The translation sets a plain widget's "Caption" as its window title: the heading shows it.
  Label_Header->setWindowTitle(Label_Header->Caption());
  // Lets eventFilter see the title changes of the heading and copy them into its caption.
  Label_Header->installEventFilter(this);
  Label_Header->SetAutoBounds(false);  // the layout gives it the panel's width
  Label_Header->setFixedHeight(36);
  layout->addWidget(Label_Header);

  auto *dbButtons = new QHBoxLayout;
  Button_DB_Add = makeButton(panel, "Button_DB_Add", QStringLiteral("Создать"), QStringLiteral("Создать базу данных"));
  Button_DB_Delete =
      makeButton(panel, "Button_DB_Delete", QStringLiteral("Удалить"), QStringLiteral("Удалить базу данных"));
  Button_DB_Settings =
      makeButton(panel, "Button_DB_Settings", QStringLiteral("MySQL"), QStringLiteral("Настройка MySQL"));
  dbButtons->addWidget(Button_DB_Add);
  dbButtons->addWidget(Button_DB_Delete);
  dbButtons->addStretch();
  dbButtons->addWidget(Button_DB_Settings);
  layout->addLayout(dbButtons);

  auto *fields = new QGridLayout;
  Label_BaseName = new QLabel(QStringLiteral("База"), panel);
  Label_BaseName->setObjectName(QStringLiteral("Label_BaseName"));
  Combo_Bases = new TDataComboBox(panel);
  Combo_Bases->setObjectName(QStringLiteral("Combo_Bases"));
  // The combo box works on the frame's own list, so FSchemas must outlive its use there;
  // UpdateDatabaseList hands it over again after each change.
  Combo_Bases->SetData(FSchemas.get());
  Button_DB_Update = makeButton(panel, "Button_DB_Update", QString(), QStringLiteral("Обновить список баз"));
  Button_DB_Update->setIcon(
      QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
  Label_UserName = new QLabel(QStringLiteral("Пользователь"), panel);
  Label_UserName->setObjectName(QStringLiteral("Label_UserName"));
  Edit_User = new QLineEdit(panel);
  Edit_User->setObjectName(QStringLiteral("Edit_User"));
  Label_Password = new QLabel(QStringLiteral("Пароль"), panel);
  Label_Password->setObjectName(QStringLiteral("Label_Password"));
  Edit_Password = new QLineEdit(panel);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Edit_Password->setEchoMode(QLineEdit::Password);
  // Qt cuts longer text to 40 characters, whether it is typed or set by LoadSavedLogin.
  Edit_Password->setMaxLength(40);
  Label_BaseName->setBuddy(Combo_Bases);
  Label_UserName->setBuddy(Edit_User);
  Label_Password->setBuddy(Edit_Password);
  fields->addWidget(Label_BaseName, 0, 0);
  fields->addWidget(Combo_Bases, 0, 1);
  fields->addWidget(Button_DB_Update, 0, 2);
  fields->addWidget(Label_UserName, 1, 0);
  fields->addWidget(Edit_User, 1, 1, 1, 2);
  fields->addWidget(Label_Password, 2, 0);
  fields->addWidget(Edit_Password, 2, 1, 1, 2);
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  Check_AutoLogin = new QCheckBox(QStringLiteral("Автоматический вход"), panel);
  Check_AutoLogin->setObjectName(QStringLiteral("Check_AutoLogin"));
  layout->addWidget(Check_AutoLogin);
  layout->addStretch();

  auto *buttons = new QHBoxLayout;
  Button_Help = makeButton(panel, "Button_Help", QStringLiteral("Справка"));
  Button_Ok = makeButton(panel, "Button_Ok", QStringLiteral("Вход"));
  Button_Close = makeButton(panel, "Button_Close", QStringLiteral("Выход"));
  buttons->addWidget(Button_Help);
  buttons->addStretch();
  buttons->addWidget(Button_Ok);
  buttons->addWidget(Button_Close);
  layout->addLayout(buttons);

  connect(Button_Ok, &QPushButton::clicked, this, [this] { Login(); });
  connect(Button_Close, &QPushButton::clicked, this, [this] {
    if (OnClose)
      OnClose();
    else
      QApplication::quit();
  });
  connect(Button_Help, &QPushButton::clicked, this, [this] { ShowHelpTopic(window(), HelpKeywordOf(this)); });
  connect(Button_DB_Add, &QPushButton::clicked, this, [this] {
    if (OnCreateDB)
      OnCreateDB(this);
  });
  connect(Button_DB_Delete, &QPushButton::clicked, this, [this] {
    if (OnDeleteDB)
      OnDeleteDB(this);
  });
  connect(Button_DB_Update, &QPushButton::clicked, this, [this] { UpdateDatabaseList(true); });
  connect(Button_DB_Settings, &QPushButton::clicked, this, [this] {
    TSettings *settings = SettingsPtr();
    // The list is of the server just set: read again at once, saying why when it cannot be.
    if (settings && TFormMySQLSettings::Execute(this, settings->DBLogin) && UpdateDatabaseList(true))
      SelectDatabase(settings->Login_Base);
  });
  TranslateForm(this);
}

TFrameDBLogin::~TFrameDBLogin() = default;

// The order is needed: the saved name must be loaded before it can be selected, the list must be
// read before the selection, and the user check asks about the selected base. A listing error is
// only logged here and stays in FListError for TryAutoLogin.
void TFrameDBLogin::LoadSettings() {
  LoadSavedLogin();
  UpdateDatabaseList(false);
  SelectDatabase(Settings().Login_Base);
  ForgetUserNotHeld();
}

void TFrameDBLogin::LoadSavedLogin() {
  TSettings &settings = Settings();
  settings.LoginSettingsLoad();
  Edit_User->setText(settings.Login_User);
  Edit_Password->setText(settings.Login_Password);
  Check_AutoLogin->setChecked(settings.Login_Auto);
}

// Login_Base becomes empty when no base is selected.
void TFrameDBLogin::SaveSettings() {
  TSettings &settings = Settings();
  settings.Login_Base = SelectedDatabase();
  settings.Login_User = Edit_User->text();
  settings.Login_Password = Edit_Password->text();
  settings.Login_Auto = Check_AutoLogin->isChecked();
  settings.LoginSettingsSave();
}

// Returns false when the listing raised. The first base is selected as a default, so a caller that
// wants a certain one calls SelectDatabase afterwards.
bool TFrameDBLogin::UpdateDatabaseList(bool ShowErrors) {
  FListError = nullptr;
  try {
    if (OnUpdateDatabases)
      OnUpdateDatabases(this, *FSchemas);
  } catch (const std::exception &) {
    // The callback may have filled part of the list before it raised; a partial list is not
    // offered.
    FSchemas->Clear();
    FListError = std::current_exception();
  }
  // Done after a failure as well, so the combo box shows the emptied list and no old entries.
  Combo_Bases->SetData(FSchemas.get());
  if (FSchemas->Count() > 0)
    Combo_Bases->SetSelectedData(FSchemas->Items(0));
  if (FListError && ShowErrors)
    ReportListError();
  else if (FListError)
    ExceptionUtil.Log(FListError);
  return !FListError;
}

// In an unattended run the error is logged and its message reported at once, as nobody could close
// a window.
void TFrameDBLogin::ReportListError() {
  if (!FListError)
    return;
  if (TSettingsUi::Unattended()) {
    ExceptionUtil.Log(FListError);
    TSettingsUi::Report(TExceptionInfo::Describe(FListError).ExceptionMessage);
    return;
  }
  // Once the caller has shown the login page, so that the window stands over the page it explains.
  QTimer::singleShot(0, this, [this, error = FListError] { ExceptionUtil.Show(window(), error); });
}

// When the name is not listed the current selection stays as it was, so callers that need this
// very base must look at the result.
bool TFrameDBLogin::SelectDatabase(const QString &AName) {
  TDBSchema *schema = findExactly(AName);
  if (schema)
    Combo_Bases->SetSelectedData(schema);
  return schema != nullptr;
}

TDBSchema *TFrameDBLogin::findExactly(const QString &AName) const {
  // The server tells "Radio" from "radio": the list's own lookup ignores case, this one must not.
  if (AName.isEmpty())
    return nullptr;
  for (int i = 0; i < FSchemas->Count(); ++i)
    if (TDBSchema *schema = FSchemas->Items(i); schema->ID() == AName)
      return schema;
  return nullptr;
}

// Empties user and password together when the selected base does not have the saved user. A check
// that raises proves nothing about the user, so both fields are then kept. The emptied user name
// later stops TryAutoLogin.
void TFrameDBLogin::ForgetUserNotHeld() {
  const QString base = SelectedDatabase();
  if (base.isEmpty() || Edit_User->text().isEmpty() || !OnHoldsUser)
    return;
  try {
    if (OnHoldsUser(base, Edit_User->text()))
      return;
  } catch (const std::exception &) {
    ExceptionUtil.Log(std::current_exception());
    return;
  }
  Edit_User->clear();
  Edit_Password->clear();
}

// Empty when nothing is selected or the selected item is not a TDBSchema; callers treat the empty
// name as "no base".
QString TFrameDBLogin::SelectedDatabase() const {
  TBasicProp *item = Combo_Bases->IsDataSelected() ? Combo_Bases->SelectedData() : nullptr;
  auto *schema = dynamic_cast<TDBSchema *>(item);
  return schema ? schema->ID() : QString();
}

// False means either that no login was tried or that it failed; in both cases nobody is logged in.
bool TFrameDBLogin::TryAutoLogin() {
  if (!Check_AutoLogin->isChecked())
    return false;
  // Nobody chose a base at this start: only the one saved goes. Any other listed base would get
  // this profile's patch script, storage mirror and synchronisation, and be saved as the last one.
  const QString saved = Settings().Login_Base;
  if (!SelectDatabase(saved)) {
    // A failed listing is the real cause of a missing name, so it is reported in place of "not
    // found".
    if (FListError)
      ReportListError();
    else
      reportMissingBase(saved);
    return false;
  }
  // The saved user is not in the base: nobody is logged in in his place.
  if (Edit_User->text().isEmpty()) {
    // With a user present nothing is said: the empty field on the page shows what is missing.
    if (TSettingsUi::Unattended())
      TSettingsUi::Report(LangText(QStringLiteral("IncorectUser")));
    return false;
  }
  return runLogin();
}

// Takes the same two ways as ReportListError: a report in an unattended run, otherwise a box put
// off until control is back in the event loop.
void TFrameDBLogin::reportMissingBase(const QString &AName) {
  const QString text = LangFormat(QStringLiteral("DBNotFound"), AName);
  if (TSettingsUi::Unattended()) {
    TSettingsUi::Report(text);
    return;
  }
  // Once the caller has shown the login page, so that the box stands over the page it explains.
  QTimer::singleShot(0, this, [this, text] { TMessageBox::Error(window(), text); });
}

// The handler answers through success, which starts as false, so without a handler the attempt
// counts as failed.
bool TFrameDBLogin::runLogin() {
  SetBusy(true);
  bool success = false;
  if (OnLogin)
    OnLogin(this, success);
  if (success) {
    // The page is left behind: no focus to give, only the cursor to restore.
    FBusy = false;
    QApplication::restoreOverrideCursor();
    setEnabled(true);
  } else {
    SetBusy(false);
  }
  return success;
}

// Follows the order base, user, password. With base and user given, the password gets the focus
// even if it is filled; with no bases listed, the button that creates one does.
void TFrameDBLogin::SetFocusToFirstEmpty() {
  const bool hasBase = !SelectedDatabase().isEmpty();
  if (hasBase && !Edit_User->text().isEmpty())
    Edit_Password->setFocus();
  else if (hasBase)
    Edit_User->setFocus();
  else if (FSchemas->Count() > 0)
    Combo_Bases->setFocus();
  else
    Button_DB_Add->setFocus();
}

void TFrameDBLogin::SetBusy(bool ABusy) {
  // Qt stacks override cursors, so each one set needs exactly one restore; ignoring a repeated
  // state keeps them in pairs.
  if (ABusy == FBusy)
    return;
  FBusy = ABusy;
  setEnabled(!ABusy);
  if (ABusy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
    // Comes after setEnabled, because a disabled widget cannot take the focus.
    SetFocusToFirstEmpty();
  }
}

// Checks only the base; an empty user or password goes on to OnLogin.
void TFrameDBLogin::Login() {
  if (SelectedDatabase().isEmpty()) {
    TMessageBox::Error(window(), LangText(QStringLiteral("NoDBSelected")));
    return;
  }
  runLogin();
}

// The title change is copied, not consumed: the event still goes on to the label.
bool TFrameDBLogin::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Label_Header && event->type() == QEvent::WindowTitleChange)
    Label_Header->SetCaption(Label_Header->windowTitle());
  return QWidget::eventFilter(watched, event);
}

// Enter arrives here when the focused child leaves it unhandled. click() takes the same way as the
// mouse, and the isEnabled test keeps a busy page, whose children are disabled with it, from
// starting a second login.
void TFrameDBLogin::keyPressEvent(QKeyEvent *event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Button_Ok->isEnabled()) {
    Button_Ok->click();
    return;
  }
  QWidget::keyPressEvent(event);
}
