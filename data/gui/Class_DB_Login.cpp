#include "data/gui/Class_DB_Login.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "data/Class_Data.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Class_DB_Login_Host.h"
#include "data/gui/Form_DB_BaseAdministrator.h"
#include "data/gui/Frame_DB_Login.h"
#include "data/Class_DataUpgrade.h"
#include "foundation/Exception_Details.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "media/gui/Form_TextEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

namespace {

std::unique_ptr<TAppLogin> &appLogin() {
  static std::unique_ptr<TAppLogin> login;
  return login;
}

/// The wait cursor for a scope.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

/// An error through the exception reporter (a window, or the log and standard error unattended).
void reportError(QObject *AOwner, const std::exception &E) {
  if (TSettingsUi::Unattended()) {
    TSettingsUi::Report(QString::fromUtf8(E.what()));
    return;
  }
  ExceptionUtil.Show(AOwner, &E);
}

/// The data object's session, connected to the server of the settings' login without a database.
TBaseSession &serverSession() {
  TBaseSession &Session = *Data().BaseSession;
  Session.Disconnect();
  Session.SetDBLogin(Settings().DBLogin);
  Session.Connect(QString());
  return Session;
}

}  // namespace

TAppLogin::TAppLogin(TLoginHost &AHost) : FHost(&AHost) { DBLoginUtil().Init(AHost); }

TAppLogin::~TAppLogin() = default;

void TAppLogin::InitializeLogin() {
  TDBLoginUtil &util = DBLoginUtil();
  util.OnLogin = [this](QObject *Sender, bool &ASuccess) { LoginPerform(Sender, ASuccess); };
  util.OnCreateDB = [this](QObject *Sender) { LoginCreateDB(Sender); };
  util.OnDeleteDB = [this](QObject *Sender) { LoginDeleteDB(Sender); };
  util.OnUpdateDatabases = [this](QObject *Sender, TDBSchemas &ASchemas) { LoginUpdateDatabases(Sender, ASchemas); };
  util.OnHoldsUser = [](const QString &Base, const QString &User) {
    // A session of its own: the data object's stays on no base until the login.
    TBaseSession reader;
    reader.SetDBLogin(Settings().DBLogin);
    reader.Connect(Base);
    return TBaseUserStore(reader).HoldsUser(User);
  };
  if (!Settings().IsSynch()) {
    util.InitializeLogin();
    return;
  }
  const int code = RunSynch();
  FreeGlobals();  // saves the settings files
  std::fflush(nullptr);
  std::_Exit(code);
}

int TAppLogin::RunSynch() {
  // Nobody is there to answer: every question takes its default, and one that must be answered
  // ends the run as failed.
  TSettingsUi::SetUnattended(true);
  TFrameDBLogin *frame = DBLoginUtil().Frame();
  if (!frame)
    return SynchExitFailed;
  frame->LoadSettings();
  if (!frame->Check_AutoLogin->isChecked()) {
    TSettingsUi::Report(LangText(QStringLiteral("SynchNeedsAutoLogin")));
    return SynchExitFailed;
  }
  // Reports a saved base that the server does not list.
  if (!frame->TryAutoLogin())
    return SynchExitFailed;
  try {
    // The settings dialog's "show progress" answer joins with the dialog; cron runs show none.
    if (!FHost->SynchronizeAuto(false))
      return SynchExitFailed;
  } catch (const std::exception &e) {
    TSettingsUi::Report(QString::fromUtf8(e.what()));
    return SynchExitFailed;
  }
  return SynchExitOk;
}

void TAppLogin::LoginPerform(QObject *, bool &ASuccess) {
  ASuccess = false;
  TDBLoginUtil &util = DBLoginUtil();
  TFrameDBLogin *frame = util.Frame();
  if (!frame)
    return;
  const QString base = frame->SelectedDatabase();
  frame->SaveSettings();  // stored whether or not the login succeeds
  try {
    TSettings &settings = Settings();
    TBaseSession &Session = *Data().BaseSession;
    Session.Disconnect();
    Session.SetDBLogin(settings.DBLogin);
    Session.Connect(base);
    if (!Session.Connected())
      return;
    TBaseSchema(Session).CheckVersion();
    if (!TBaseUserStore(Session).UserLogin(settings.Login_User, settings.Login_Password)) {
      if (TSettingsUi::Unattended())
        TSettingsUi::Report(LangText(QStringLiteral("IncorectUser")));
      else
        TMessageBox::Error(FHost->LoginForm(), LangText(QStringLiteral("IncorectUser")));
      return;
    }
    settings.SetUserName(settings.Login_User);
    FHost->ExecutePatch();
    util.ShowLoadingTab();
    FHost->Initialize();
    FHost->FreeSplash();
    util.ShowMainContent();
    FHost->LoadShownContent();
    ASuccess = true;
  } catch (const std::exception &e) {
    util.ShowLoginTab();
    const TDetailed<Exception> wrapped(ExceptionDetailsOf(e),
                                       LangFormat(QStringLiteral("DBConnectError"), base, QString::fromUtf8(e.what())));
    reportError(FHost->LoginForm(), wrapped);
  }
}

void TAppLogin::LoginUpdateDatabases(QObject *, TDBSchemas &ASchemas) {
  ASchemas.Clear();
  TWaitCursor wait;
  TBaseSession &Session = serverSession();
  if (Session.Connected())
    Session.ReadSchemas(TDBTypes{dbTalvenor}, ASchemas, BaseVersionMin, BaseVersionMax);
}

void TAppLogin::LoginCreateDB(QObject *) {
  QWidget *form = FHost->LoginForm();
  QString name = Settings().Info_FullProgramName;
  name = name.replace(u' ', u'_').toLower();
  if (!TFormTextEdit::Execute(form, LangText(QStringLiteral("CreateDataBase")), LangText(QStringLiteral("BaseName")),
                              name))
    return;
  CreateDataBase(name);
}

bool TAppLogin::CreateDataBase(const QString &AName) {
  QWidget *form = FHost->LoginForm();
  const QString name = AName.trimmed();
  if (name.isEmpty()) {
    TMessageBox::Error(form, LangText(QStringLiteral("BaseCreationError")) + QStringLiteral("\r\n") +
                                 LangText(QStringLiteral("IncorrectBaseName")));
    return false;
  }
  if (!name.at(0).isLetter()) {
    TMessageBox::Warning(form, LangText(QStringLiteral("BaseNameMustStartFromAlpha")));
    return false;
  }
  try {
    {
      TWaitCursor wait;
      TBaseSession &Session = serverSession();
      TBaseSchema(Session).CreateSchema(form, name);
    }
    if (TFrameDBLogin *frame = DBLoginUtil().Frame()) {
      frame->UpdateDatabaseList(true);
      frame->SelectDatabase(name);
      // A new base knows one user, its administrator, without a password.
      frame->Edit_User->setText(QStringLiteral("Admin"));
      frame->Edit_Password->clear();
    }
    TMessageBox::Info(form, LangFormat(QStringLiteral("DBSuccessfullyCreated"), name));
    return true;
  } catch (const std::exception &e) {
    reportError(form, e);
    return false;
  }
}

void TAppLogin::LoginDeleteDB(QObject *) {
  QWidget *form = FHost->LoginForm();
  TFrameDBLogin *frame = DBLoginUtil().Frame();
  QString name = frame ? frame->SelectedDatabase() : QString();
  if (!TFormTextEdit::Execute(form, LangText(QStringLiteral("DeleteDataBase")), LangText(QStringLiteral("BaseName")),
                              name))
    return;
  name = name.trimmed();
  if (name.isEmpty())
    return;
  if (!TMessageBox::OkCancel(form, LangFormat(QStringLiteral("ConfirmDeleteDB"), name), mbiWarning))
    return;
  DeleteDataBase(name);
}

bool TAppLogin::DeleteDataBase(const QString &AName) {
  QWidget *form = FHost->LoginForm();
  bool dropped = false;
  try {
    TWaitCursor wait;
    TBaseSession &Session = serverSession();
    // Only a base of this program goes: never the server's own databases or another program's.
    if (!Session.SchemaExists(AName)) {
      TMessageBox::Error(form, LangFormat(QStringLiteral("DBNotFound"), AName));
    } else if (Session.SchemaDBType(AName) != dbTalvenor) {
      TMessageBox::Error(form, LangFormat(QStringLiteral("DBNotOfThisProgram"), AName));
    } else {
      // The server login every workstation keeps may drop any base: the base's own users decide.
      // An administrator of it as it stores them now is asked for first; then the drop runs under
      // the base's replacement lock, which checks him again.
      Session.Connect(QString());
      QString user, password;
      if (!BaseHasUsers(Session, AName) || TFormBaseAdministrator::Execute(form, AName, user, password))
        try {
          DropBaseAsAdministrator(Session, AName, user, password);
          dropped = true;
        } catch (const Exception &e) {  // refused: not an administrator, or a replacement runs
          TMessageBox::Error(form, e.message());
        }
    }
  } catch (const std::exception &e) {
    reportError(form, e);
  }
  if (TFrameDBLogin *frame = DBLoginUtil().Frame())
    frame->UpdateDatabaseList(false);
  if (dropped)
    TMessageBox::Info(form, LangText(QStringLiteral("InfoDeleteDBSucess")));
  return dropped;
}

TAppLogin &AppLogin() {
  if (!appLogin())
    throw Exception(QStringLiteral("The login does not exist"));
  return *appLogin();
}

TAppLogin *AppLoginOrNull() { return appLogin().get(); }

void SetAppLogin(std::unique_ptr<TAppLogin> ALogin) { appLogin() = std::move(ALogin); }
