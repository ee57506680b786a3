// The login page in a plain host window on the private test server: the database list, a wrong
// password, a login, the automatic login without a database, creating and deleting databases, the
// server dialog's port, and pictures of the page and its dialogs.
#include "tests/data/datafixture.h"

#include "components/gui/DataComboBox.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_CommonDataConfig.h"
#include "config/Class_DataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Class_DB_Login_Host.h"
#include "data/gui/Form_DB_BaseAdministrator.h"
#include "data/gui/Form_DB_MySQL.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "data/gui/Frame_DB_Login.h"
#include "foundation/Language_Functions.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Termination.h"
#include "foundation/gui/Form_Exception.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/support/not_a_server.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using talvenor::test::DataTest;
using talvenor::test::waitFor;

namespace {

/// What the main window gives the login: pages, a menu, and counters of its calls.
class HostWindow : public QMainWindow, public TLoginHost {
public:
  // The object names matter more than the tab titles: currentPage() and visiblePages() report
  // them, and the tests compare against them. The window owns the pages and the menu as their Qt
  // parent.
  HostWindow() {
    Pages = new QTabWidget(this);
    for (const char *name : {"Sheet_Loading", "Sheet_Login", "Sheet_Main", "Sheet_Other"}) {
      auto *page = new QWidget;
      page->setObjectName(QLatin1String(name));
      Pages->addTab(page, QLatin1String(name));
    }
    setCentralWidget(Pages);
    Menu = new QMenuBar(this);
    Menu->addMenu(QStringLiteral("File"));
    Menu->addMenu(QStringLiteral("Edit"));
    setMenuBar(Menu);
    resize(800, 560);
  }
  QWidget *LoginForm() override { return this; }
  QTabWidget *LoginPageControl() override { return Pages; }
  QMenuBar *LoginMainMenu() override { return Menu; }
  void ExecutePatch() override { ++Patches; }
  // Loads the base's data for real, so that a test can see from Data() that a login got this far.
  // The counter tells whether it ran once or not at all.
  void Initialize() override {
    ++Initializations;
    Data().LoadAllBaseData();
  }
  // Nothing is drawn; the flag alone lets a test follow when the login raises and ends the splash.
  void ShowSplash() override { Splash = true; }
  void FreeSplash() override { Splash = false; }
  bool SynchronizeAuto(bool) override { return true; }

  QTabWidget *Pages;
  QMenuBar *Menu;
  int Patches = 0, Initializations = 0;
  bool Splash = false;
};

QString shotPath(const QString &name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

/// A step that checks a message box's text and presses its first button.
ModalDriver::Step box(const QString &expected, QString *seen = nullptr) {
  // The texts are captured by value because the step runs long after this call, but what `seen`
  // points to must outlive the driver. An empty expected text matches any box. The check is an
  // EXPECT so that a wrong text still reaches done(); otherwise the box would stay open and block
  // the test.
  return {"TDialogMessage", [expected, seen](QWidget *w) {
            if (seen)
              *seen = messageText(w);
            EXPECT_TRUE(messageText(w).contains(expected)) << messageText(w).toStdString();
            qobject_cast<QDialog *>(w)->done(mrOk);
          }};
}

/// A step that types into the text input dialog and confirms it.
ModalDriver::Step input(const QString &text) {
  // The text goes into the dialog's first line edit and accept() ends the dialog, so the step that
  // follows in the same driver can meet the box the text leads to.
  return {"TFormTextEdit", [text](QWidget *w) {
            w->findChild<QLineEdit *>()->setText(text);
            qobject_cast<QDialog *>(w)->accept();
          }};
}

/// The program's own language files for the life of the object; Russian again afterwards.
struct ShippedLanguages {
  // The cache is emptied before the manager gets its new folder, so that no language read from
  // elsewhere is used on.
  explicit ShippedLanguages(const QString &dataFolder) {
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        dataFolder);
  }
  ~ShippedLanguages() {
    LanguageManager().ChangeLocale(QStringLiteral("RUS"));
    LanguageCache().Clear();
  }
  // A copy's destructor would switch the language back while the original is still in use.
  ShippedLanguages(const ShippedLanguages &) = delete;
  ShippedLanguages &operator=(const ShippedLanguages &) = delete;
};

class LoginPage : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    host_ = std::make_unique<HostWindow>();
    // The login works on the window by reference, so the window has to be made first and, in
    // TearDown, to go last.
    SetAppLogin(std::make_unique<TAppLogin>(*host_));
    AppLogin().InitializeLogin();
    // With both timers stopped nothing happens behind the test's back: it decides itself when the
    // page is shown and the list is read. Tests of the program's start call restartLogin(), which
    // leaves the timers running.
    DBLoginUtil().SplashTimer()->stop();
    DBLoginUtil().LoadTimer()->stop();
    host_->show();
    // The test of a wrong password asks for the window's focus widget, so the window is made the
    // active one.
    QApplication::setActiveWindow(host_.get());
  }
  void TearDown() override {
    // Error windows are top-level windows of their own; one left open by a failed test would be
    // counted by the next test that expects exactly one.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<TFormSmartException *>(w))
        w->close();
    // The reverse of SetUp: the login and its page go before the window they use, and the base is
    // dropped after that.
    SetAppLogin(nullptr);
    FreeDBLoginUtil();
    host_.reset();
    DataTest::TearDown();
  }
  // Asked for anew at each use, because restartLogin() replaces the page; a reference kept across
  // that call would dangle.
  TFrameDBLogin &frame() { return *DBLoginUtil().Frame(); }
  QString currentPage() { return host_->Pages->currentWidget()->objectName(); }
  // Names come in tab order, so comparisons with a list also check the order of the pages.
  QStringList visiblePages() {
    QStringList names;
    for (int i = 0; i < host_->Pages->count(); ++i)
      if (host_->Pages->isTabVisible(i))
        names << host_->Pages->widget(i)->objectName();
    return names;
  }
  bool menuEnabled() { return host_->Menu->actions().first()->isEnabled(); }
  /// A database with a table `Setting` of that kind and version.
  QString makeSettingBase(const char *prefix, const QString &kind, const QString &version) {
    // extraBase() notes the name for the final drop before the base exists, so a failure in one of
    // the next statements still leaves nothing behind.
    const QString name = extraBase(prefix);
    TDBConnection c;
    c.SetDBLogin(Settings().DBLogin);
    c.Connect(QString());
    // A database name cannot be a bound parameter, so it is quoted into the statement; the values
    // of the row below are bound as name and value in turn.
    c.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(name).toUtf8());
    c.Connect(name);
    c.ExecuteRaw("CREATE TABLE `Setting` (`DB_Type` VARCHAR(32), `DB_Version` VARCHAR(16))");
    c.ExecuteQuery(QStringLiteral("INSERT INTO `Setting` VALUES (:T, :V)"), QString(), {"T", kind, "V", version});
    return name;
  }
  /// The page made anew with its timers running, as a start of the program makes it.
  void restartLogin() {
    // The old login and page go first, as they still refer to the old window. The new window is
    // not shown here; a test that needs it visible, for a picture or a click, calls show() itself.
    SetAppLogin(nullptr);
    FreeDBLoginUtil();
    host_ = std::make_unique<HostWindow>();
    SetAppLogin(std::make_unique<TAppLogin>(*host_));
    AppLogin().InitializeLogin();
  }
  void loginWith(const QString &user, const QString &password) {
    // The list has to be read before the choice, since the test's base can be selected only once
    // it is listed. The click does its work before it returns, so callers can check the result at
    // once unless a box is expected.
    frame().UpdateDatabaseList(true);
    frame().SelectDatabase(name_);
    frame().Edit_User->setText(user);
    frame().Edit_Password->setText(password);
    frame().Button_Ok->click();
  }

  std::unique_ptr<HostWindow> host_;
};

}  // namespace

TEST_F(LoginPage, TheListOffersOnlyThisProgramsBasesFrom300To310) {
  // Each base differs from an accepted one in a single way: 2.9 is below the range, 3.2.0 above
  // it, and the last has a fitting version but another kind. 3.0.0 checks that the lower limit
  // itself belongs to the range.
  const QString v29 = makeSettingBase("tl29", "talvenor", "2.9"), v30 = makeSettingBase("tl30", "talvenor", "3.0.0"),
                v32 = makeSettingBase("tl32", "talvenor", "3.2.0"),
                other = makeSettingBase("tlot", "pellucar", "3.1.0");
  TDBSchemas schemas;
  AppLogin().LoginUpdateDatabases(nullptr, schemas);
  const auto listed = [&](const QString &name) { return schemas.FindByID(TDataID(name)) != nullptr; };
  EXPECT_TRUE(listed(name_));
  EXPECT_TRUE(listed(v30));
  EXPECT_FALSE(listed(v29));
  EXPECT_FALSE(listed(v32));
  EXPECT_FALSE(listed(other));
  EXPECT_FALSE(listed("mysql"));
}

TEST_F(LoginPage, AWrongPasswordKeepsTheLoginPageReadyAndTheTypedLoginSaved) {
  DBLoginUtil().ShowLoginTab();
  // The driver must be in place before the click, which opens the box about the refused login.
  ModalDriver driver({box(LangText("IncorectUser"))});
  loginWith("Admin", "wrong");
  ASSERT_TRUE(waitFor([&] { return driver.done(); }));
  EXPECT_EQ(currentPage(), "Sheet_Login");
  EXPECT_EQ(visiblePages(), QStringList{"Sheet_Login"});
  EXPECT_TRUE(frame().isEnabled());
  EXPECT_FALSE(menuEnabled());
  EXPECT_FALSE(DBLoginUtil().LoggedIn());
  EXPECT_EQ(host_->focusWidget(), frame().Edit_Password);
  // The name in memory is wiped first, so that the value checked below can come only from the
  // stored settings.
  Settings().Login_User.clear();
  Settings().LoginSettingsLoad();
  EXPECT_EQ(Settings().Login_User, "Admin");
  EXPECT_EQ(Settings().Login_Base, name_);
}

TEST_F(LoginPage, ALoginShowsTheContentAfterPatchAndInitialisation) {
  // After a login the page saved here is shown in place of the main one, although both are
  // visible.
  DBLoginUtil().SetSavedActivePage("Sheet_Other");
  loginWith("Admin", "");
  EXPECT_TRUE(DBLoginUtil().LoggedIn());
  EXPECT_EQ(host_->Patches, 1);
  EXPECT_EQ(host_->Initializations, 1);
  EXPECT_EQ(visiblePages(), (QStringList{"Sheet_Main", "Sheet_Other"}));
  EXPECT_EQ(currentPage(), "Sheet_Other");
  EXPECT_TRUE(menuEnabled());
  EXPECT_EQ(Settings().Info_UserName, "Admin");
  // A new base has one partition. It is counted here only if Initialize() of the window loaded the
  // base's data.
  EXPECT_EQ(Data().BasePartitions->Count(), 1);
  EXPECT_TRUE(Settings().AllowAction(urSettings, false));
  QStringList info;
  Settings().Info_Fill(info);
  EXPECT_TRUE(info.join('\n').contains(LangText("Info_BaseDB") + "=" + Session().Info_DB_Version()));
  EXPECT_TRUE(info.join('\n').contains(LangText("Info_MySQLServer") + "=" + env_.host + ":"));
}

TEST_F(LoginPage, AutomaticLoginWithoutAServerShowsTheLoginPageAndSaysWhy) {
  TFormSmartException::Install();
  Settings().DBLogin.Port = 1;  // no server there: the list stays empty, and the page says why
  Settings().Login_Auto = true;
  // The start reads its settings from the store, so the unusable port has to be saved before the
  // login is made anew.
  Settings().LoginSettingsSave();
  restartLogin();
  // No event has been processed since the restart, so neither timer can have fired: the splash is
  // up and the loading page is the only one.
  EXPECT_TRUE(host_->Splash);
  EXPECT_EQ(visiblePages(), QStringList{"Sheet_Loading"});
  ASSERT_TRUE(waitFor([&] { return currentPage() == "Sheet_Login"; }, 3000));
  // Why the saved base was not found: the server, not the base.
  ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
  // Only the beginning is compared, because the reason for the failure follows on a further line.
  EXPECT_TRUE(TFormSmartException::OpenWindows().first()->MessageLabel()->text().startsWith(
      LangFormat(QStringLiteral("CantConnectToServer"), Settings().DBLogin.Host + QStringLiteral(":1"))));
  EXPECT_EQ(visiblePages(), QStringList{"Sheet_Login"});
  EXPECT_TRUE(frame().Check_AutoLogin->isChecked());
  EXPECT_EQ(host_->Initializations, 0);
  ASSERT_TRUE(waitFor([&] { return !host_->Splash; }, 4000));  // the splash timer ends the splash
  EXPECT_TRUE(host_->isVisible());
  // Takes back what Install() set at the start, so that errors in later tests open no windows.
  ExceptionUtil.SetWindowProc({});
}

// The end (SIGTERM) asked while a slow login runs closes the window; the splash's two seconds
// running out after that do not show it again.
TEST_F(LoginPage, AnEndAskedBeforeTheSplashTimeIsUpLeavesTheClosedWindowClosed) {
  host_->hide();
  AskTermination();
  // The pointer turns null when the timer is deleted, which is how the loop below sees that it
  // went off.
  QPointer<QTimer> splash = DBLoginUtil().SplashTimer();
  ASSERT_TRUE(splash);
  // Zero milliseconds stand in for the real waiting time, so the timer fires as soon as events are
  // processed.
  splash->setInterval(0);
  splash->start();
  // The timer deletes itself once it went off.
  for (int i = 0; i < 1000 && splash; ++i) {
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out deleteLater() here, so the pending deletions are
    // sent explicitly. The limit of 1000 rounds turns a timer that never fires into a failure
    // instead of an endless loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_FALSE(splash) << "the splash's time never ran out";
  EXPECT_FALSE(host_->isVisible());
}

TEST_F(LoginPage, TheListOfBasesIsReadOnceAtTheStartByTheLoadTimer) {
  // The splash is up until the load timer: the server is asked nothing before, for a list that
  // the timer reads again.
  for (const bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic login" : "the page");
    Settings().Login_Base = name_;
    Settings().Login_User = "Admin";
    Settings().Login_Password.clear();
    Settings().Login_Auto = automatic;
    Settings().LoginSettingsSave();
    // The fixture has left the session connected. Cut here, it can be connected again only by the
    // restart, which the check after restartLogin() relies on.
    Data().BaseSession->Disconnect();
    restartLogin();
    // Checked before any event is processed, so the load timer has had no chance to run; the
    // fields compared next are therefore filled from the settings alone.
    EXPECT_FALSE(Data().BaseSession->Connected()) << "the server was asked before the load timer";
    EXPECT_EQ(frame().Check_AutoLogin->isChecked(), automatic);
    EXPECT_EQ(frame().Edit_User->text(), "Admin");
    // The two starts end differently: the automatic one in a login, the other on the login page.
    // In both the saved base ends up selected.
    ASSERT_TRUE(waitFor([&] { return automatic ? DBLoginUtil().LoggedIn() : currentPage() == "Sheet_Login"; }, 5000));
    EXPECT_EQ(frame().SelectedDatabase(), name_);
  }
}

TEST_F(LoginPage, AutomaticLoginGoesOnlyToTheBaseSavedAndKeepsItsName) {
  // Another base of this program is listed too: only the saved name may be logged into.
  makeSettingBase("tlaaa", "talvenor", "3.1.0");
  QString upper = name_;
  // The second saved name differs from the real one only in its first letter, as "Tdata" does from
  // "tdata". It has to be treated like a base that does not exist at all.
  upper[0] = upper[0].toUpper();  // the server tells names apart by letter case
  for (const QString &saved : {QStringLiteral("gone_base"), upper}) {
    SCOPED_TRACE(saved.toStdString());
    Settings().Login_Base = saved;
    Settings().Login_User = "Admin";
    Settings().Login_Auto = true;
    Settings().LoginSettingsSave();
    ModalDriver driver({box(LangFormat("DBNotFound", saved))});
    restartLogin();
    ASSERT_TRUE(waitFor([&] { return driver.done(); }, 5000));
    EXPECT_EQ(currentPage(), "Sheet_Login");
    EXPECT_FALSE(DBLoginUtil().LoggedIn());
    EXPECT_EQ(host_->Initializations, 0);
    // Emptied before loading, so that the next check proves the stored name was not replaced by
    // that of a listed base.
    Settings().Login_Base.clear();
    Settings().LoginSettingsLoad();
    EXPECT_EQ(Settings().Login_Base, saved);
  }
  // The exact name logs in.
  Settings().Login_Base = name_;
  // User and automatic login are still set from the loop, so the base's name is the only thing
  // that changes between the refused starts and this one.
  Settings().LoginSettingsSave();
  restartLogin();
  ASSERT_TRUE(waitFor([&] { return DBLoginUtil().LoggedIn(); }, 5000));
  EXPECT_EQ(Data().BaseSession->Database(), name_);
}

TEST_F(LoginPage, ScreenshotsOfTheMissingBaseInBothLanguages) {
  const ShippedLanguages languages(root());
  Settings().Login_Base = QStringLiteral("evening_news");
  Settings().Login_Auto = true;
  Settings().LoginSettingsSave();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                           EXPECT_TRUE(
                               messageText(w).contains(LangFormat("DBNotFound", QStringLiteral("evening_news"))));
                           w->grab().save(shotPath("login_base_not_found_box_" + locale.toLower()));
                           // The window is taken while the box is still open, so the picture shows
                           // the page as the user sees it behind the message. host_ is looked up
                           // when the step runs and is thus the window made by restartLogin().
                           host_->grab().save(shotPath("login_base_not_found_page_" + locale.toLower()));
                           qobject_cast<QDialog *>(w)->done(mrOk);
                         }}});
    restartLogin();
    // restartLogin() makes a new window without showing it, so it has to be shown in each round.
    host_->show();
    ASSERT_TRUE(waitFor([&] { return driver.done(); }, 5000));
  }
}

TEST_F(LoginPage, CreatingRefusesBadNamesAndExistingTablesAndMakesANewBase) {
  QString seen;
  {
    // The name is refused after the input dialog has closed, so the driver needs two steps: one
    // that types, one that answers the refusal.
    ModalDriver driver({input("1base"), box(LangText("BaseNameMustStartFromAlpha"))});
    frame().Button_DB_Add->click();
    ASSERT_TRUE(waitFor([&] { return driver.done(); }));
  }
  {
    // Three spaces count as no name. The box then holds two lines, what failed and why, and the
    // check accepts either kind of line break between them.
    ModalDriver driver({input("   "), box(LangText("IncorrectBaseName"), &seen)});
    frame().Button_DB_Add->click();
    ASSERT_TRUE(waitFor([&] { return driver.done(); }));
    EXPECT_TRUE(seen.contains(LangText("BaseCreationError") + "\r\n" + LangText("IncorrectBaseName")) ||
                seen.contains(LangText("BaseCreationError") + "\n" + LangText("IncorrectBaseName")))
        << seen.toStdString();
  }
  // A base with tables is never written over.
  TSettingsUi::SetUnattended(true);  // the exception reporter writes the error to the log
  EXPECT_FALSE(AppLogin().CreateDataBase(name_));
  TSettingsUi::SetUnattended(false);
  // The one partition of the fixture's base is still there, so the refused creation has touched no
  // data.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition`")).toInt(), 1);

  // This reserves a name without creating the base. It is typed with spaces on both sides, and the
  // box, the list and the server must all know it without them.
  const QString fresh = extraBase("tlnew");
  ModalDriver driver({input("  " + fresh + "  "), box(LangFormat("DBSuccessfullyCreated", fresh))});
  frame().Button_DB_Add->click();
  ASSERT_TRUE(waitFor([&] { return driver.done(); }));
  EXPECT_EQ(frame().SelectedDatabase(), fresh);
  // The new base's one user is offered: a click on "Log in" enters it.
  EXPECT_EQ(frame().Edit_User->text(), "Admin");
  EXPECT_TRUE(frame().Edit_Password->text().isEmpty());
  TDBConnection check;
  check.SetDBLogin(Settings().DBLogin);
  check.Connect(fresh);
  EXPECT_EQ(check.DBVersion(), "3.1.0");
  // User and password are left as the page offers them, which shows that the offer is enough to
  // log in.
  frame().Button_Ok->click();
  EXPECT_TRUE(DBLoginUtil().LoggedIn());
  EXPECT_EQ(Data().BaseSession->Database(), fresh);
}

TEST_F(LoginPage, DeletingTakesOnlyThisProgramsBasesAndSaysWhatIsMissing) {
  const QString mine = makeSettingBase("tldel", "talvenor", "3.1.0");
  // It has the same version as the base above, so only its kind can be the reason for the refusal.
  const QString peers = makeSettingBase("tlpeer", "pellucar", "3.1.0");
  const struct {
    QString name;
    QString message;
    bool dropped;
  } cases[] = {
      {"mysql", LangFormat("DBNotOfThisProgram", QStringLiteral("mysql")), false},
      {peers, LangFormat("DBNotOfThisProgram", peers), false},
      {"no_such_base_here", LangFormat("DBNotFound", QStringLiteral("no_such_base_here")), false},
      {mine, LangText("InfoDeleteDBSucess"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The question comes for every name, even one that is then refused; the third box tells the
    // outcome.
    ModalDriver driver({input(c.name), box(LangFormat("ConfirmDeleteDB", c.name)), box(c.message)});
    frame().Button_DB_Delete->click();
    ASSERT_TRUE(waitFor([&] { return driver.done(); }));
    TDBConnection check;
    check.SetDBLogin(Settings().DBLogin);
    check.Connect(QString());
    // Worked through the cases: "mysql" and the other program's base must still exist, the unknown
    // name never did, and the dropped one must be gone.
    EXPECT_EQ(check.SchemaExists(c.name), !c.dropped && c.name != "no_such_base_here");
  }
}

// The server login every workstation keeps may drop any base: the login page's Delete drops a base
// that has users only for one of its administrators as the base stores them now, and never while a
// restore, a reset or an import of it runs. A base without users asks nothing more (above).
TEST_F(LoginPage, DeletingABaseWithUsersAsksForOneOfItsAdministrators) {
  const ShippedLanguages languages(root());
  const QString base = extraBase("tlusers");
  {
    // The block ends this connection before the first deletion, so that it cannot stand in the way
    // of the drop.
    TBaseSession maker;
    maker.SetDBLogin(Settings().DBLogin);
    maker.Connect(QString());
    TBaseSchema(maker).CreateSchema(nullptr, base);
    // The server computes the stored form itself: a star and the upper-case hex digits of SHA1
    // applied twice, the second time to the raw bytes of the first. The plain words "night" and
    // "chief" are what the dialog gets typed.
    maker.ExecuteRaw(
        "INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Night', CONCAT('*', "
        "UPPER(SHA1(UNHEX(SHA1('night'))))), 0), ('Chief', CONCAT('*', UPPER(SHA1(UNHEX(SHA1('chief'))))), "
        "1)");
  }
  const auto exists = [&] {
    TDBConnection check;
    check.SetDBLogin(Settings().DBLogin);
    check.Connect(QString());
    return check.SchemaExists(base);
  };
  // The order matters: the case that drops the base has to be last, since all the others need it.
  // With that case left out for English there are four rounds in English and five in Russian.
  const struct {
    const char *what;
    const char *user, *password;
    bool busy, dropped;
  } cases[] = {
      {"somebody who is no user", "Stranger", "", false, false},
      {"a user who is no administrator", "Night", "night", false, false},
      {"an administrator's wrong password", "Chief", "night", false, false},
      {"an administrator while a replacement runs", "Chief", "chief", true, false},
      {"an administrator", "Chief", "chief", false, true},
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const auto &c : cases) {
      if (c.dropped && locale == QStringLiteral("ENG"))
        continue;  // the base goes once, in the last round
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      LanguageManager().ChangeLocale(locale);
      // Declared in the round and not in the block below, so that the lock lasts through the click
      // and is gone before the next round, which must not find the base busy.
      std::unique_ptr<TReplacementLock> running;
      if (c.busy) {
        TDBConnection other;
        other.SetDBLogin(Settings().DBLogin);
        other.Connect(base);
        running = std::make_unique<TReplacementLock>(other);
      }
      QString asked;
      // Three outcomes are possible: the deletion, a running replacement, or a refusal that names
      // the user and the base. Unknown user, missing rights and wrong password share the last
      // text.
      const QString said = c.dropped ? LangText("InfoDeleteDBSucess")
                           : c.busy  ? LangText("Restore.Busy")
                                     : LangFormat("DeleteDB.NotAdministrator", QString::fromLatin1(c.user), base);
      // Four windows follow one another: the name, the confirmation, the administrator's login and
      // the result. A step that does not come leaves the driver unfinished, and the wait below
      // fails.
      ModalDriver driver({input(base),
                          box(LangFormat("ConfirmDeleteDB", base)),
                          {"TFormBaseAdministrator",
                           [&](QWidget *w) {
                             auto *form = static_cast<TFormBaseAdministrator *>(w);
                             asked = form->Label_Text->text();
                             QTest::keyClicks(form->Edit_User, QString::fromLatin1(c.user));
                             QTest::keyClicks(form->Edit_Password, QString::fromLatin1(c.password));
                             // One picture for each language is enough, and the busy case occurs
                             // exactly once in each.
                             if (c.busy)
                               form->grab().save(shotPath("login_delete_administrator_" + locale.toLower()));
                             QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                           }},
                          box(said)});
      QTest::mouseClick(frame().Button_DB_Delete, Qt::LeftButton);
      ASSERT_TRUE(waitFor([&] { return driver.done(); }));
      // The question must have been put in every round and name the base; had the dialog not
      // appeared, the text would be empty.
      EXPECT_EQ(asked, LangFormat("DeleteDB.AskAdministrator", base));
      EXPECT_EQ(exists(), !c.dropped);
    }
}

// Users the base keeps in a view are users all the same: the Delete asks for one of its
// administrators. A workstation holding a table of the base is waited for as long as a swap waits,
// then named, and the base stays.
TEST_F(LoginPage, DeletingAsksForAViewOfUsersAndNamesAWorkstationThatHoldsTheBase) {
  const ShippedLanguages languages(root());
  const QString viewed = extraBase("tlview"), held = extraBase("tlheld");
  {
    TBaseSession maker;
    maker.SetDBLogin(Settings().DBLogin);
    maker.Connect(QString());
    TBaseSchema(maker).CreateSchema(nullptr, viewed);
    // Checks are off for this session while the table is renamed, and on again straight after it.
    maker.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 0");
    maker.ExecuteRaw("RENAME TABLE `User` TO `Person`");
    maker.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 1");
    maker.ExecuteRaw("INSERT INTO `Person` (`User_Name`, `Password`, `Admin`) VALUES ('Chief', CONCAT('*', "
                     "UPPER(SHA1(UNHEX(SHA1('chief'))))), 1)");
    // Queries for `User` still work, but the name now belongs to a view. A search for tables alone
    // would take this base for one without users and delete it without asking.
    maker.ExecuteRaw("CREATE VIEW `User` AS SELECT * FROM `Person`");
    maker.Connect(QString());
    TBaseSchema(maker).CreateSchema(nullptr, held);
    maker.ExecuteRaw("DELETE FROM `User`");  // nobody to ask for
  }
  const auto exists = [&](const QString &Base) {
    TDBConnection check;
    check.SetDBLogin(Settings().DBLogin);
    check.Connect(QString());
    return check.SchemaExists(Base);
  };
  // The wait is a value shared by the whole program, so it is cut to one second here and put back
  // by the guard on every way out, a failed ASSERT included. Otherwise later tests would give up
  // their swaps too early.
  const int wait = TConfigDataBase::SwapLockWaitSeconds;
  TConfigDataBase::SwapLockWaitSeconds = 1;
  const auto restore = qScopeGuard([wait] { TConfigDataBase::SwapLockWaitSeconds = wait; });
  TDBConnection holder;
  holder.SetDBLogin(Settings().DBLogin);
  holder.Connect(held);
  // Inside an open transaction even a plain read keeps the table's metadata lock until the end, so
  // a DROP has to wait for this session. It stays open through both languages.
  holder.ExecuteRaw("START TRANSACTION");
  holder.StreamQuery("SELECT COUNT(*) FROM `Partition`", {}, [](const char *const *, const unsigned long *) {});
  TDBConnection server;
  server.SetDBLogin(Settings().DBLogin);
  server.Connect(QString());
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    QString asked;
    // A user the base does not have is enough here: that the administrator's dialog comes at all
    // shows that the view was recognised.
    ModalDriver viewDriver({input(viewed),
                            box(LangFormat("ConfirmDeleteDB", viewed)),
                            {"TFormBaseAdministrator",
                             [&](QWidget *w) {
                               auto *form = static_cast<TFormBaseAdministrator *>(w);
                               asked = form->Label_Text->text();
                               QTest::keyClicks(form->Edit_User, QStringLiteral("Stranger"));
                               QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                             }},
                            box(LangFormat("DeleteDB.NotAdministrator", QStringLiteral("Stranger"), viewed))});
    QTest::mouseClick(frame().Button_DB_Delete, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return viewDriver.done(); }));
    EXPECT_EQ(asked, LangFormat("DeleteDB.AskAdministrator", viewed));
    EXPECT_TRUE(exists(viewed));

    // Read before the click, because the message is expected to hold exactly this text. It is
    // asked through a session of its own without a base, and it must contain the holder's
    // connection number.
    const QString holders = BaseHoldersText(server, held);
    EXPECT_TRUE(holders.contains(scalar(holder, QStringLiteral("SELECT CONNECTION_ID()")).toString()));
    // There is no step for an administrator, as this base has no users; after the confirmation the
    // only box left is the one naming the holder.
    ModalDriver heldDriver(
        {input(held), box(LangFormat("ConfirmDeleteDB", held)), box(LangFormat("DeleteDB.Busy", held, holders))});
    QTest::mouseClick(frame().Button_DB_Delete, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return heldDriver.done(); }));
    EXPECT_TRUE(exists(held));
    // Asked on the holder's own connection, which also shows that the attempt to delete has not
    // ended that session.
    EXPECT_EQ(scalar(holder, QStringLiteral("SELECT COUNT(*) FROM `Setting`")).toInt(), 1) << "the base is whole";
  }
  holder.ExecuteRaw("COMMIT");
}

TEST_F(LoginPage, TheServerDialogStoresAPortThatIsNoNumberAs3306) {
  // Spaces around a number are ignored, so " 13306 " gives 13306. Words, nothing, 0, -5 and 70000,
  // which is above the highest port 65535, all give the default.
  const struct {
    const char *text;
    int port;
  } cases[] = {{"3307", 3307}, {" 13306 ", 13306}, {"abc", 3306}, {"", 3306},
               {"0", 3306},    {"70000", 3306},    {"-5", 3306}};
  for (const auto &c : cases)
    EXPECT_EQ(TFormMySQLSettings::PortFromText(c.text), c.port) << c.text;

  TDBLogin login = Settings().DBLogin;
  ModalDriver driver({{"TFormMySQLSettings", [](QWidget *w) {
                         auto *form = static_cast<TFormMySQLSettings *>(w);
                         form->Edit_MySQL_Port->setText("port");
                         form->Edit_MySQL_Server->setText("db.example");
                         form->grab().save(shotPath("login_mysql_dialog"));
                         form->Button_Ok->click();
                       }}});
  // Execute() writes the fields back into `login` and returns true after OK, so the port and host
  // checked next come from the dialog.
  ASSERT_TRUE(TFormMySQLSettings::Execute(host_.get(), login));
  EXPECT_EQ(login.Port, 3306);
  EXPECT_EQ(login.Host, "db.example");
}

// The server dialog and the new base's name dialog are wide enough for their whole titles as the
// title bar shows them (with the program's name after them, in a bold face, beside the bar's icon
// and buttons), in either language.
TEST_F(LoginPage, TheLoginsDialogsAreWideEnoughForTheirTitles) {
  const ShippedLanguages languages(root());
  // The display name belongs to the whole application, so it is kept here and put back at the end
  // of the test.
  const QString name = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Talvenor 3"));
  // The width is measured in bold with the program's name added, plus a fixed share for icon and
  // buttons: a title of 260 px in that font needs a dialog of at least 360 px.
  const auto titleFits = [](QWidget *w) {
    QFont bold = w->font();
    bold.setBold(true);
    // The icon and three buttons of a title bar take 100 px at least.
    return w->width() >=
           QFontMetrics(bold).horizontalAdvance(w->windowTitle() + QStringLiteral(" \u2014 Talvenor 3")) + 100;
  };
  for (const char *code : {"RUS", "ENG"}) {
    SCOPED_TRACE(code);
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    TDBLogin login = Settings().DBLogin;
    ModalDriver server({{"TFormMySQLSettings", [&](QWidget *w) {
                           EXPECT_TRUE(titleFits(w)) << w->windowTitle().toStdString() << " " << w->width();
                           w->grab().save(shotPath(QStringLiteral("login-server-dialog-") + QLatin1String(code)));
                           // Rejecting stores nothing, so the settings are the same for the second
                           // language.
                           static_cast<QDialog *>(w)->reject();
                         }}});
    TFormMySQLSettings::Execute(host_.get(), login);
    EXPECT_TRUE(server.done());
    ModalDriver base({{"TFormTextEdit", [&](QWidget *w) {
                         EXPECT_TRUE(titleFits(w)) << w->windowTitle().toStdString() << " " << w->width();
                         w->grab().save(shotPath(QStringLiteral("login-new-base-dialog-") + QLatin1String(code)));
                         static_cast<QDialog *>(w)->reject();
                       }}});
    frame().Button_DB_Add->click();
    // The server dialog above was run directly and is over when its call returns; this one is
    // opened through a button, so the driver is given time to finish.
    ASSERT_TRUE(waitFor([&] { return base.done(); }));
  }
  QGuiApplication::setApplicationDisplayName(name);
}

TEST_F(LoginPage, AFailedServerTestSaysWhatFailedInTheUsersLanguageInAnErrorWindowThatTakesClicks) {
  const ShippedLanguages languages(root());
  TFormSmartException::Install();
  // Something does listen on this port, but it greets with another protocol. That separates "no
  // server here" from "not a database server". It has to live until the last round.
  const talvenor::test::NotAServer ssh("SSH-2.0-OpenSSH_9.2\r\n");
  const TDBLogin good = Settings().DBLogin;
  const QString goodServer = good.Host + u':' + QString::number(good.Port);
  const struct {
    const char *what;
    QString host, port, user, password;
    QString reasonKey;        // the second line, or the whole text with a user
    const char *clientWords;  // in the details and the log, never in the message
  } cases[] = {
      {"refused", "127.0.0.1", "1", good.User, good.Password, "CantConnectToServer.Refused",
       "Can't connect to server on '127.0.0.1'"},
      {"not mysql", "127.0.0.1", QString::number(ssh.Port()), good.User, good.Password, "CantConnectToServer.NotMySQL",
       "communication packet"},
      {"wrong password", good.Host, QString::number(good.Port), good.User, good.Password + "x", "LoginRefused",
       "Access denied for user"},
  };
  for (const char *code : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    TranslateOpenForms();
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(code) + " " + c.what);
      const QString expected = c.reasonKey == "LoginRefused"
                                   ? LangFormat(QStringLiteral("LoginRefused"), c.user, goodServer)
                                   : LangFormat(QStringLiteral("CantConnectToServer"), c.host + u':' + c.port) + u'\n' +
                                         LangText(c.reasonKey);
      // A fresh copy for each round, so that what one case types cannot reach the next.
      TDBLogin login = good;
      bool answered = false;
      ModalDriver driver({{"TFormMySQLSettings", [&](QWidget *w) {
                             auto *form = static_cast<TFormMySQLSettings *>(w);
                             // Closes the dialog whenever the step ends, even through a failed
                             // ASSERT; without that Execute() would not return. Being a
                             // destructor, it runs after `answered` has been read.
                             const struct Done {
                               TFormMySQLSettings *f;
                               ~Done() { f->reject(); }
                             } done{form};
                             form->Edit_MySQL_Server->setText(c.host);
                             form->Edit_MySQL_Port->setText(c.port);
                             form->Edit_MySQL_User->setText(c.user);
                             form->Edit_MySQL_Password->setText(c.password);
                             QTest::mouseClick(form->Button_Test, Qt::LeftButton);
                             // Exactly one window is awaited, so each round has to close its own
                             // before it ends.
                             ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
                             TFormSmartException *error = TFormSmartException::OpenWindows().first();
                             ASSERT_TRUE(QTest::qWaitForWindowExposed(error));
                             EXPECT_EQ(error->MessageLabel()->text(), expected);
                             // The client's and the server's own words: in the details and the log, not the message.
                             EXPECT_FALSE(error->MessageLabel()->text().contains(QLatin1String(c.clientWords)));
                             EXPECT_TRUE(QString::fromUtf8(talvenor::test::readFile(ExceptionUtil.GetLogFileName()))
                                             .contains(QLatin1String(c.clientWords)));
                             error->grab().save(shotPath(
                                 QStringLiteral("login_mysql_test_error_%1_%2")
                                     .arg(QLatin1String(code), QString::fromLatin1(c.what).replace(' ', '_'))));
                             // Clicks reach it, although the server dialog runs modally behind it.
                             QTest::mouseClick(error->DetailsButton(), Qt::LeftButton);
                             EXPECT_TRUE(error->DetailsBox()->isVisibleTo(error));
                             EXPECT_TRUE(error->DetailsBox()->toPlainText().contains(QLatin1String(c.clientWords)))
                                 << error->DetailsBox()->toPlainText().toStdString();
                             error->grab().save(shotPath(
                                 QStringLiteral("login_mysql_test_details_%1_%2")
                                     .arg(QLatin1String(code), QString::fromLatin1(c.what).replace(' ', '_'))));
                             QTest::mouseClick(error->OkButton(), Qt::LeftButton);
                             EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
                             // Closing the error must leave the server dialog open, so that the
                             // user can correct the entry. Read after the error window is gone and
                             // before the guard closes the dialog.
                             answered = form->isVisible();
                           }}});
      // The guard rejects the dialog, so false is the expected result here and no sign of a failed
      // test connection.
      EXPECT_FALSE(TFormMySQLSettings::Execute(host_.get(), login));
      EXPECT_TRUE(answered) << "the server dialog closed under the error";
    }
  }
  ExceptionUtil.SetWindowProc({});
}

TEST_F(LoginPage, AListThatCannotBeReadSaysWhyAndIsReadAgainOnceTheServerIsSet) {
  // A second workstation whose saved server is elsewhere: the page opens with an empty list.
  const ShippedLanguages languages(root());
  TFormSmartException::Install();
  const TDBLogin good = Settings().DBLogin;
  for (const char *code : {"ENG", "RUS"}) {
    SCOPED_TRACE(code);
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    TranslateOpenForms();
    // Only host and port are spoilt, and again in each round, because the end of the previous
    // round has stored the working server.
    Settings().DBLogin.Host = QStringLiteral("127.0.0.1");
    Settings().DBLogin.Port = 1;
    Settings().Login_Auto = false;
    Settings().LoginSettingsSave();
    restartLogin();
    host_->show();
    // The list is read by the load timer, so the error can appear only while events are processed,
    // which this wait does.
    ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
    EXPECT_EQ(frame().Combo_Bases->count(), 0);
    TFormSmartException *error = TFormSmartException::OpenWindows().first();
    EXPECT_EQ(error->MessageLabel()->text(),
              LangFormat(QStringLiteral("CantConnectToServer"), QStringLiteral("127.0.0.1:1")) + u'\n' +
                  LangText(QStringLiteral("CantConnectToServer.Refused")));
    EXPECT_EQ(currentPage(), "Sheet_Login");
    host_->grab().save(shotPath(QStringLiteral("login_list_error_") + QLatin1String(code)));
    // The error is closed first, so that the later check for no open windows speaks only of the
    // second attempt.
    QTest::mouseClick(error->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));

    // The working server entered under "MySQL": the list is there without the refresh button.
    ModalDriver driver({{"TFormMySQLSettings", [&](QWidget *w) {
                           auto *form = static_cast<TFormMySQLSettings *>(w);
                           form->Edit_MySQL_Server->setText(good.Host);
                           form->Edit_MySQL_Port->setText(QString::number(good.Port));
                           form->Edit_MySQL_User->setText(good.User);
                           form->Edit_MySQL_Password->setText(good.Password);
                           QTest::mouseClick(form->Button_Ok, Qt::LeftButton);
                         }}});
    QTest::mouseClick(frame().Button_DB_Settings, Qt::LeftButton);
    // The click returns when the modal dialog has closed, so no waiting is needed and the list
    // must already have been read again.
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(TFormSmartException::OpenWindows().isEmpty());
    // Selecting succeeds only for a listed base, and the list was empty before, so this proves the
    // new reading.
    EXPECT_TRUE(frame().SelectDatabase(name_)) << "the list was not read again";
  }
  ExceptionUtil.SetWindowProc({});
}

TEST_F(LoginPage, ScreenshotsOfThePageAndTheSelectionDialog) {
  const ShippedLanguages languages(root());
  TranslateOpenForms();
  DBLoginUtil().ShowLoginTab();
  frame().UpdateDatabaseList(false);
  frame().SelectDatabase(name_);
  frame().Edit_User->setText("Admin");
  ASSERT_TRUE(host_->grab().save(shotPath("login_page")));
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  // The page is already open, so changing the language alone is not enough; its texts have to be
  // set again.
  TranslateOpenForms();
  // Compared with the literal text and not with a looked-up one, so that a lookup falling back to
  // another language would be noticed.
  EXPECT_EQ(frame().Button_Ok->text(), "Log in");
  ASSERT_TRUE(host_->grab().save(shotPath("login_page_eng")));
  TDBSchema picked;
  ModalDriver driver({{"TFormDBSelectDataBase", [](QWidget *w) {
                         auto *form = static_cast<TFormDBSelectDataBase *>(w);
                         EXPECT_GT(form->Combo_Bases->count(), 0);
                         form->grab().save(shotPath("login_select_dialog"));
                         form->Button_Ok->click();
                       }}});
  // The dialog gets the same limits as the login page's list: bases of this kind from 3.0.0 to
  // 3.1.0. It is confirmed without a choice, so `picked` comes from the entry selected at the
  // start.
  ASSERT_TRUE(TFormDBSelectDataBase::Execute(host_.get(), picked, Settings().DBLogin, TDBTypes{dbTalvenor},
                                             QStringLiteral("3.0.0"), QStringLiteral("3.1.0")));
  EXPECT_FALSE(picked.ID().isEmpty());
  EXPECT_EQ(picked.DBType, dbTalvenor);
}

// The page offers the saved user only when the base holds him (in any letter case, as a login
// finds him); otherwise the user and password are empty and an automatic login does not go on.
TEST_F(LoginPage, ThePageOffersOnlyAUserTheBaseHoldsAndAnAutomaticLoginNoOther) {
  struct Case {
    const char *saved;
    bool automatic;
    bool offered;
  };
  // "Chief" is not in a new base, whose user is Admin; "admin" differs from him only in letter
  // case. Each comes with and without the automatic login, and only the last case may log in.
  const Case cases[] = {{"Chief", false, false}, {"Chief", true, false}, {"admin", false, true}, {"admin", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.saved) + (c.automatic ? ", automatic" : ""));
    Settings().Login_Base = name_;
    Settings().Login_User = QString::fromLatin1(c.saved);
    // The unknown user gets a password, so that the check for an empty field shows it was dropped
    // together with him. The known one has none, as the base stores none for him.
    Settings().Login_Password = c.offered ? QString() : QStringLiteral("secret");
    Settings().Login_Auto = c.automatic;
    Settings().LoginSettingsSave();
    QString said;  // a login tried and refused would say so in a box
    // No box is expected. The step is there to catch one: it would accept any text, close the box
    // so that the test does not hang, and leave the text in `said`.
    ModalDriver driver({box(QString(), &said)});
    restartLogin();
    const bool loggedIn = c.automatic && c.offered;
    // Where no login is due, the page being enabled again is the sign that the start is over;
    // checking earlier could miss a login still to come.
    ASSERT_TRUE(waitFor(
        [&] { return loggedIn ? DBLoginUtil().LoggedIn() : currentPage() == "Sheet_Login" && frame().isEnabled(); },
        5000));
    EXPECT_EQ(DBLoginUtil().LoggedIn(), loggedIn);
    EXPECT_EQ(host_->Initializations, loggedIn ? 1 : 0);
    // The name appears as it was saved, "admin", and is not replaced by the spelling in the base.
    EXPECT_EQ(frame().Edit_User->text(), c.offered ? QString::fromLatin1(c.saved) : QString());
    EXPECT_EQ(frame().Edit_Password->text(), QString());
    EXPECT_TRUE(frame().Check_AutoLogin->isChecked() == c.automatic);
    EXPECT_EQ(said, QString());
  }
}

// A restore brings a users' table without the user logged in: the next start of the program
// neither offers him nor logs in as him.
TEST_F(LoginPage, AfterARestoreWithoutTheLoggedInUserThePageOffersNobody) {
  // This logs in as Admin, because only an administrator of the base may restore it.
  ASSERT_NO_FATAL_FAILURE(readyForBackup());
  TDataConfig config;
  config.Recreate();
  const QString archive = config.Backup(nullptr, false, false);
  ASSERT_FALSE(archive.isEmpty());
  // Added after the backup, so the archive does not contain this user and the restore takes him
  // away again.
  Session().ExecuteRaw("INSERT INTO `User` (`User_Name`, `Admin`) VALUES ('Chief', 1)");
  // Set before the login, which saves it with the user's name; the next start then has every
  // reason to log in by itself.
  frame().Check_AutoLogin->setChecked(true);
  loginWith("Chief", "");
  ASSERT_TRUE(DBLoginUtil().LoggedIn());
  config.RestoreArchive(archive, true, dcaNo);
  QFile::remove(archive);
  QString said;
  ModalDriver driver({box(QString(), &said)});
  // The restart finds "Chief" saved with an automatic login, but the restored table lacks him.
  restartLogin();
  ASSERT_TRUE(waitFor([&] { return currentPage() == "Sheet_Login" && frame().isEnabled(); }, 5000));
  EXPECT_FALSE(DBLoginUtil().LoggedIn());
  EXPECT_EQ(frame().SelectedDatabase(), name_);
  EXPECT_EQ(frame().Edit_User->text(), QString());
  // The user's wish for an automatic login is kept, although this start could not follow it.
  EXPECT_TRUE(frame().Check_AutoLogin->isChecked());
  EXPECT_EQ(said, QString()) << "a login as the user the base lacks was tried";
}
