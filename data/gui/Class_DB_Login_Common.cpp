/*
 * Leads the program's window from the splash over the login page to the main content, all of them
 * tabs of the host. Init() must come first: it finds the pages, puts the login frame in and makes
 * two one-shot timers, which InitializeLogin() starts. The load timer fills the list of bases and
 * may try the automatic login; the splash timer shows the window. showOnly() and ShowMainContent()
 * choose the visible tabs and switch the menu off and on with them.
 */
#include "data/gui/Class_DB_Login_Common.h"

#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "data/gui/Class_DB_Login_Host.h"
#include "data/gui/Frame_DB_Login.h"
#include "foundation/Termination.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QCheckBox>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kLoginPage = QStringLiteral("Sheet_Login");
const QString kLoadingPage = QStringLiteral("Sheet_Loading");

std::unique_ptr<TDBLoginUtil> &loginUtil() {
  static std::unique_ptr<TDBLoginUtil> util;
  return util;
}

}  // namespace

TDBLoginUtil::TDBLoginUtil() = default;

TDBLoginUtil::~TDBLoginUtil() {
  // The timers have no parent, so one that has not fired yet is freed here.
  delete FSplashTimer.data();
  delete FLoadTimer.data();
}

void TDBLoginUtil::Init(TLoginHost &AHost) {
  FHost = &AHost;
  QTabWidget *pages = AHost.LoginPageControl();
  for (int i = 0; i < pages->count(); ++i) {
    QWidget *page = pages->widget(i);
    if (page->objectName() == kLoginPage)
      FLoginPage = page;
    else if (page->objectName() == kLoadingPage)
      FLoadingPage = page;
  }
  if (FLoginPage) {
    // A widget holds one layout, so one that is there already is used again.
    auto *layout = FLoginPage->layout() ? FLoginPage->layout() : new QVBoxLayout(FLoginPage);
    layout->setContentsMargins(0, 0, 0, 0);
    FFrame = new TFrameDBLogin(FLoginPage);
    layout->addWidget(FFrame);
    // The handlers are looked up at the time of the call, so they may be assigned after Init(), as
    // TAppLogin::InitializeLogin() does.
    FFrame->OnLogin = [this](QObject *Sender, bool &ASuccess) {
      if (OnLogin)
        OnLogin(Sender, ASuccess);
    };
    FFrame->OnCreateDB = [this](QObject *Sender) {
      if (OnCreateDB)
        OnCreateDB(Sender);
    };
    FFrame->OnDeleteDB = [this](QObject *Sender) {
      if (OnDeleteDB)
        OnDeleteDB(Sender);
    };
    FFrame->OnUpdateDatabases = [this](QObject *Sender, TDBSchemas &ASchemas) {
      if (OnUpdateDatabases)
        OnUpdateDatabases(Sender, ASchemas);
    };
    FFrame->OnHoldsUser = [this](const QString &Base, const QString &User) {
      // Without a handler to ask, the user counts as held.
      return !OnHoldsUser || OnHoldsUser(Base, User);
    };
  }
  ShowLoadingTab();
  FSplashTimer = new QTimer;
  FSplashTimer->setObjectName(QStringLiteral("SplashTimer"));
  FSplashTimer->setSingleShot(true);
  // Both timers start together: the load timer is due after 0.5 s and this one after 2 s, so
  // reading the list begins under the splash.
  FSplashTimer->setInterval(2000);
  QObject::connect(FSplashTimer, &QTimer::timeout, this, [this] { onSplashTimer(); });
  FLoadTimer = new QTimer;
  FLoadTimer->setObjectName(QStringLiteral("LoadTimer"));
  FLoadTimer->setSingleShot(true);
  FLoadTimer->setInterval(500);
  QObject::connect(FLoadTimer, &QTimer::timeout, this, [this] { onLoadTimer(); });
}

void TDBLoginUtil::InitializeLogin() {
  if (FHost)
    FHost->ShowSplash();
  if (FSplashTimer)
    FSplashTimer->start();
  if (FLoadTimer)
    FLoadTimer->start();
  // The list of bases is the load timer's: read here too, it would hold the splash up for
  // nothing, only to be read again.
  if (FFrame)
    FFrame->LoadSavedLogin();
}

void TDBLoginUtil::onLoadTimer() {
  // Deleted later, not at once: the timer is still sending the signal that led here.
  if (FLoadTimer)
    FLoadTimer->deleteLater();
  if (!FFrame)
    return;
  // The order matters: the list is filled, the saved base is selected in it, and only then is the
  // user checked, with that selection in place.
  const bool listed = FFrame->UpdateDatabaseList(false);
  const TSettings *settings = SettingsPtr();
  if (settings)
    FFrame->SelectDatabase(settings->Login_Base);
  FFrame->ForgetUserNotHeld();
  // "Change base or user" restarted the program to show this page once.
  const bool pageAsked = settings && settings->HasParam(QStringLiteral("Login"));
  if (FFrame->Check_AutoLogin->isChecked() && !pageAsked) {
    ShowLoadingTab();
    // After a successful login the pages stay as they are; a failed one goes on to the login page
    // below.
    if (FFrame->TryAutoLogin())
      return;
  } else if (!listed) {
    // An empty list says nothing by itself: why it is empty is told over the page.
    FFrame->ReportListError();
  }
  ShowLoginTab();
  FFrame->SetFocusToFirstEmpty();
}

void TDBLoginUtil::onSplashTimer() {
  if (FSplashTimer)
    FSplashTimer->deleteLater();
  if (!FHost)
    return;
  // Stands before the check for an asked end, so the splash goes in either case. LoginPerform()
  // frees it too, so the host can get this call twice.
  FHost->FreeSplash();
  // A login slower than the splash (a busy machine) may have seen the end asked and the window
  // closed meanwhile: it stays closed.
  if (TerminationAsked())
    return;
  if (QWidget *form = FHost->LoginForm()) {
    form->show();
    BringFormToTop(form);
  }
}

QList<QWidget *> TDBLoginUtil::contentPages() const {
  QList<QWidget *> pages;
  if (!FHost)
    return pages;
  QTabWidget *control = FHost->LoginPageControl();
  for (int i = 0; i < control->count(); ++i) {
    QWidget *page = control->widget(i);
    if (page != FLoginPage && page != FLoadingPage)
      pages << page;
  }
  return pages;
}

void TDBLoginUtil::showOnly(QWidget *APage) {
  if (!FHost)
    return;
  QTabWidget *control = FHost->LoginPageControl();
  // Made current before the others are hidden, as hiding the current tab makes the widget choose
  // another by itself.
  if (APage)
    control->setCurrentWidget(APage);
  // With a null APage no tab matches, and all are hidden.
  for (int i = 0; i < control->count(); ++i)
    control->setTabVisible(i, control->widget(i) == APage);
  SetMenuEnabled(false);
}

void TDBLoginUtil::ShowLoadingTab() { showOnly(FLoadingPage); }

void TDBLoginUtil::ShowLoginTab() { showOnly(FLoginPage); }

void TDBLoginUtil::ShowMainContent() {
  FLoggedIn = true;
  if (!FHost)
    return;
  QTabWidget *control = FHost->LoginPageControl();
  const QList<QWidget *> pages = contentPages();
  QWidget *active = nullptr;
  // With content pages One and Two and Two saved, Two opens; with nothing saved, One does.
  for (QWidget *page : pages) {
    control->setTabVisible(control->indexOf(page), true);
    if (!FSavedPage.isEmpty() && page->objectName() == FSavedPage)
      active = page;
  }
  if (!active && !pages.isEmpty())
    active = pages.first();
  if (active)
    control->setCurrentWidget(active);
  if (FLoginPage)
    control->setTabVisible(control->indexOf(FLoginPage), false);
  if (FLoadingPage)
    control->setTabVisible(control->indexOf(FLoadingPage), false);
  SetMenuEnabled(true);
  // An end asked during the login closed the window already: it stays closed.
  if (QWidget *form = FHost->LoginForm(); form && !form->isVisible() && !TerminationAsked()) {
    form->show();
    RaiseForm(form);
  }
}

void TDBLoginUtil::SetMenuEnabled(bool AEnabled) {
  QMenuBar *menu = FHost ? FHost->LoginMainMenu() : nullptr;
  if (!menu)
    return;
  // Only the bar's own entries are switched; actions inside the menus keep their state.
  for (QAction *action : menu->actions())
    action->setEnabled(AEnabled);
  ChangeLanguageMenuAlignment();
}

void TDBLoginUtil::SetSavedActivePage(const QString &ATabName) {
  // Cleared first, so a name that no content page bears leaves nothing saved, and
  // ShowMainContent() takes the first page. Without a host no page is found, so call this after
  // Init().
  FSavedPage.clear();
  if (ATabName.isEmpty())
    return;
  for (QWidget *page : contentPages())
    if (page->objectName() == ATabName)
      FSavedPage = ATabName;
}

TDBLoginUtil &DBLoginUtil() {
  auto &util = loginUtil();
  // Made on first use, and anew after FreeDBLoginUtil(); a new one has no host until Init().
  if (!util)
    util = std::make_unique<TDBLoginUtil>();
  return *util;
}

void FreeDBLoginUtil() { loginUtil().reset(); }
