// The main window and the splash, offscreen in this process: pages, menus and keys, the saved
// page, what a close saves, the patch script on the private server, and the splash's life.
#include "tests/config/settings_sandbox.h"
#include "base/BaseSchema.h"
#include "tests/support/testsupport.h"

#include "tests/base/basesessionfixture.h"
#include "tests/base/scratchrestore.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/support/screenshot.h"
#include "tests/support/server_relay.h"

#include "components/gui/MessageBox_Functions.h"
#include "baseui/gui/BaseUi_Settings.h"
#include "data/Class_Data.h"
#include "data/gui/Class_DB_Login.h"
#include "data/gui/Class_DB_Login_Common.h"
#include "data/gui/Frame_DB_Login.h"
#include "config/Settings_Ui.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Settings_Gui.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/gui/Form_Exception.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "ui/Form_Main.h"
#include "ui/Frame_BaseFileManager.h"
#include "ui/Frame_BasePartition.h"
#include "ui/Frame_BaseFileView.h"
#include "ui/Form_Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

/// Saves a picture of the widget when TALVENOR_SHOTS names a folder (for looking at, not checked).
void shot(QWidget *w, const QString &name) {
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  if (!folder.isEmpty())
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

class MainWindow : public SettingsSandbox {
protected:
  QStringList reports;

  void SetUp() override {
    SettingsSandbox::SetUp();
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    SetData(std::make_unique<TData>());
    QDir().mkpath(Settings().Folder_Data);
    // Boxes answer by themselves here, and say what they asked.
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
  }
  void TearDown() override {
    TMessageBox::SetUnattendedReport({});
    TStartupForm::FreeForm();
    FreeDBLoginUtil();
    SettingsSandbox::TearDown();
  }
  QString userIni() const { return Settings().IniFile_User_FileName; }
};

}  // namespace

TEST_F(MainWindow, PagesMenusAndKeys) {
  TTalvenor form;
  EXPECT_EQ(form.windowTitle(), "Talvenor 3");
  EXPECT_EQ(form.minimumSize(), QSize(610, 400));
  const QStringList pages{"Sheet_Login", "Sheet_Loading", "Sheet_Base", "Sheet_Tables"};
  for (int i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(form.PageControl->widget(i)->objectName(), pages[i]);
    // Before the login takes over only the loading page shows, and every menu is off.
    EXPECT_EQ(form.PageControl->isTabVisible(i), pages[i] == "Sheet_Loading") << pages[i].toStdString();
  }
  EXPECT_EQ(form.PageControl->currentWidget(), form.Sheet_Loading);
  EXPECT_EQ(form.Sheet_Base->property("helpKeyword").toString(), "Base.Tab.Base");
  EXPECT_EQ(form.Sheet_Tables->property("helpKeyword").toString(), "Base.Tab.Tables");
  for (QAction *top : form.MainMenu->actions())
    EXPECT_FALSE(top->isEnabled()) << top->text().toStdString();

  const QList<std::pair<QString, QString>> keys{
      {"Menu_File_Restart", "F11"},       {"Menu_File_Exit", "Alt+F4"},       {"Menu_Search_Template", "Ctrl+F"},
      {"Menu_Search_FileName", "Ctrl+0"}, {"Menu_Search_Composer", "Ctrl+9"}, {"Menu_Search_Rate", ""},
      {"Menu_Tools_Settings", "F9"},      {"Menu_Help_Contents", "Shift+F1"}, {"Menu_Help_Start", ""}};
  for (const auto &[name, key] : keys) {
    auto *action = form.findChild<QAction *>(name);
    ASSERT_NE(action, nullptr) << name.toStdString();
    EXPECT_EQ(action->shortcut().toString(), key) << name.toStdString();
  }
  EXPECT_EQ(form.SearchFieldItems.size(), 14);
  for (const char *menu : {"Menu_File", "Menu_Search", "Menu_Tools", "Menu_Help", "Menu_About", "Menu_Language"})
    EXPECT_NE(form.findChild<QMenu *>(menu), nullptr) << menu;
}

TEST_F(MainWindow, MissingHelpTopicIsAWarning) {
  if (TLanguage *messages = LanguageManager().Messages())
    messages->SetMessage("HelpNotFound", "No help page %s");
  TTalvenor form;
  form.PageControl->setTabVisible(2, true);
  form.PageControl->setCurrentWidget(form.Sheet_Base);
  EXPECT_EQ(form.ActiveHelpKeyword(), "Base.Tab.Base");
  EXPECT_FALSE(form.ShowHelp(form.ActiveHelpKeyword()));
  ASSERT_EQ(reports.size(), 1);
  // The base page's topic, named although the guide is not beside this test program.
  EXPECT_TRUE(reports[0].contains("Help/base.html")) << reports[0].toStdString();
}

TEST_F(MainWindow, Screenshots) {
  TTalvenor form;
  form.resize(1024, 700);
  for (int i = 0; i < form.PageControl->count(); ++i)
    form.PageControl->setTabVisible(i, true);
  for (int i = 0; i < form.PageControl->count(); ++i) {
    form.PageControl->setCurrentIndex(i);
    form.show();
    shot(&form, QStringLiteral("page-") + form.PageControl->currentWidget()->objectName());
  }
  TStartupForm::Execute();
  TStartupForm::SetStatus("Загрузка настроек...");
  shot(StartupForm, "splash");
  EXPECT_EQ(StartupForm->size(), QSize(400, 200));
}

TEST_F(MainWindow, SplashLife) {
  // Nothing to act on before it is made.
  TStartupForm::SetStatus("early");
  TStartupForm::HideForm();
  TStartupForm::FreeForm();
  EXPECT_TRUE(StartupForm.isNull());

  TStartupForm::Execute();
  ASSERT_FALSE(StartupForm.isNull());
  TStartupForm *first = StartupForm;
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(first->Label_Status->isVisible());
  EXPECT_EQ(first->Label_Version->text(), "v. " + Settings().Info_Version_Build);
  EXPECT_EQ(first->Label_Copyright->text(), Settings().Info_Copyright);
  EXPECT_EQ(first->Label_Copyright->geometry().right() + 1, 392);

  // The status shows while the main thread stays busy: painted before any event is served.
  PaintCounter counter;
  first->Label_Status->installEventFilter(&counter);
  TStartupForm::SetStatus("Loading settings");
  EXPECT_TRUE(first->Label_Status->isVisible());
  EXPECT_EQ(first->Label_Status->text(), "Loading settings");
  EXPECT_GE(counter.paints, 1);

  TStartupForm::Execute();  // a second call refreshes the one splash
  EXPECT_EQ(StartupForm.data(), first);

  // The login frees it first; the splash timer then finds none.
  TStartupForm::FreeForm();
  EXPECT_TRUE(StartupForm.isNull());
  TStartupForm::FreeForm();
  TStartupForm::SetStatus("late");

  // Closed by the window system, it goes on its own.
  TStartupForm::Execute();
  QPointer<TStartupForm> closed = StartupForm.data();
  closed->close();
  EXPECT_TRUE(StartupForm.isNull());
  EXPECT_TRUE(talvenor::test::waitFor([&] { return closed.isNull(); }));
}

namespace {

/// A fresh music base on the private server, its login saved for the profile, and a main window
/// whose login controller is ready (timers stopped: the test drives it).
class LoginRoad : public MainWindow {
protected:
  std::unique_ptr<TTalvenor> form;
  QString base;

  void SetUp() override {
    MainWindow::SetUp();
    TALVENOR_REQUIRE_DB(env);
    TSettings &settings = Settings();
    talvenor::test::applyLogin(*Data().BaseSession, env);
    settings.DBLogin = Data().BaseSession->DBLogin();
    settings.LoginSettingsSave();
    base = talvenor::test::uniqueBaseName("tmain");
    Data().BaseSession->Connect(QString());
    TBaseSchema(*Data().BaseSession).CreateSchema(nullptr, base);
    Data().BaseSession->Disconnect();
    newForm();
  }
  void TearDown() override {
    closeForm();
    if (DataOrNull() && !base.isEmpty()) {
      TDBConnection cleaner;
      cleaner.SetDBLogin(Settings().DBLogin);
      cleaner.Connect(QString());
      cleaner.DropSchema(base);
    }
    MainWindow::TearDown();
  }
  void newForm() {
    form = std::make_unique<TTalvenor>();
    AppLogin().InitializeLogin();
    DBLoginUtil().SplashTimer()->stop();
    DBLoginUtil().LoadTimer()->stop();
    DBLoginUtil().ShowLoginTab();
    form->show();
  }
  void closeForm() {
    form.reset();
    FreeDBLoginUtil();
    TStartupForm::FreeForm();
  }
  bool login() {
    TFrameDBLogin &frame = *DBLoginUtil().Frame();
    frame.UpdateDatabaseList(true);
    frame.SelectDatabase(base);
    frame.Edit_User->setText("Admin");
    frame.Edit_Password->setText("");
    frame.Button_Ok->click();
    return DBLoginUtil().LoggedIn();
  }
  QString currentPage() const { return form->PageControl->currentWidget()->objectName(); }
  QString patch() const { return Settings().Folder_Data + "Patch.sql"; }
  qint64 rows() {
    TDBConnection &db = *Data().BaseSession;
    db.ExecuteQuery("SELECT COUNT(*) FROM `:Table`", "T");
    return db.Query().Value(0).toLongLong();
  }
  /// The program's saved login goes through Relay (the server the test stops and starts) until
  /// the guard ends; the next form logs in through it.
  auto throughRelay(const talvenor::test::ServerRelay &Relay) {
    const TDBLogin direct = Settings().DBLogin;
    TDBLogin viaRelay = direct;
    viaRelay.Host = QStringLiteral("127.0.0.1");
    viaRelay.Port = Relay.Port();
    Settings().DBLogin = viaRelay;
    Settings().LoginSettingsSave();
    return qScopeGuard([direct] {
      Settings().DBLogin = direct;
      Settings().LoginSettingsSave();
    });
  }
  void makeTable() {
    TDBConnection probe;
    probe.SetDBLogin(Settings().DBLogin);
    probe.Connect(base);
    probe.ExecuteQuery("CREATE TABLE `:Table` (id INT)", "T");
  }
};

}  // namespace

TEST_F(LoginRoad, LoginShowsTheSavedContentPage) {
  // What "PageControl.ActiveTab" holds, and the page the login shows.
  const QList<std::pair<QString, QString>> cases{{"", "Sheet_Base"},
                                                 {"Sheet_Unknown", "Sheet_Base"},
                                                 {"Sheet_Login", "Sheet_Base"},
                                                 {"Sheet_Loading", "Sheet_Base"},
                                                 {"Sheet_Tables", "Sheet_Tables"}};
  for (const auto &[saved, expected] : cases) {
    Settings().IniFile_User->StringWrite("MainForm", "PageControl.ActiveTab", saved);
    Settings().IniFile_User->SaveToFile();
    ASSERT_TRUE(login()) << saved.toStdString();
    EXPECT_EQ(currentPage(), expected) << saved.toStdString();
    EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->Sheet_Login)));
    EXPECT_TRUE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->Sheet_Base)));
    for (QAction *top : form->MainMenu->actions())
      if (top->isVisible())
        EXPECT_TRUE(top->isEnabled()) << top->objectName().toStdString();
    EXPECT_TRUE(StartupForm.isNull());
    closeForm();
    newForm();
  }
  EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
}

TEST_F(LoginRoad, CloseSavesOnlyWhenLoggedIn) {
  Settings().SaveSettingsToFile();
  const QByteArray before = readFile(Settings().IniFile_User_FileName);
  EXPECT_TRUE(form->close());  // on the login page: no question, no trace
  Settings().SaveSettingsToFile();
  EXPECT_EQ(readFile(Settings().IniFile_User_FileName), before);

  closeForm();
  newForm();
  ASSERT_TRUE(login());
  form->PageControl->setCurrentWidget(form->Sheet_Tables);
  form->resize(700, 500);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
  const TIniFile32 &ini = *Settings().IniFile_User;
  EXPECT_EQ(ini.StringRead("MainForm", "PageControl.ActiveTab"), "Sheet_Tables");
  EXPECT_EQ(ini.StringRead("MainForm", "Width"), "700");
  EXPECT_EQ(ini.StringRead("Settings", "Main_ConfirmOnExit"), "False");
}

TEST_F(LoginRoad, ALoginReadsTheShownPartitionsFilesOnce) {
  // The frames show the base from their own settings, the saved partition among them: the
  // dialog's settings loaded before them refresh no view that they are about to show anew.
  // The settings dialog as the program has it: its settings load refreshes the views.
  auto dialog = std::make_unique<TSettingsForm>();
  SettingsForm = dialog.get();
  dialog->OnUpdateViews = [this] { form->UpdateViews(); };
  const bool in = login();
  SettingsForm = nullptr;
  ASSERT_TRUE(in);
  EXPECT_EQ(form->FrameBaseFileManager->FrameBasePartition->LoadCount(), 1);
}

TEST_F(LoginRoad, TheWindowShowsItsContentBeforeTheFilesAreRead) {
  // The first pass of events in the login after the content is shown: the window is there with
  // its file page, the saved partition's files not read yet; they are once the login returns.
  TDBConnection writer;
  writer.SetDBLogin(Settings().DBLogin);
  writer.Connect(base);
  writer.ExecuteRaw("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) SELECT CONCAT('song ', seq, "
                    "'.mp3'), '/m/', `Partition_Id` FROM seq_1_to_3 JOIN (SELECT `Partition_Id` FROM `Partition` "
                    "UNION ALL SELECT NULL) AS p");
  struct Seen {
    bool shown = false;
    QString page;
    int files = -1;
  } seen;
  // Looked at in the first pass of events once the login turned to the file page.
  const auto look = [&] {
    seen.shown = DBLoginUtil().LoggedIn() && form->isVisible();
    seen.page = currentPage();
    seen.files = form->FrameBaseFileManager->FrameBaseFile->BaseFiles().Count();
    shot(form.get(), QStringLiteral("login-content-before-files"));
  };
  const QMetaObject::Connection turned =
      QObject::connect(form->PageControl, &QTabWidget::currentChanged, form.get(), [&] {
        if (form->PageControl->currentWidget() == form->Sheet_Base)
          QTimer::singleShot(0, form.get(), look);
      });
  ASSERT_TRUE(login());
  QObject::disconnect(turned);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.page, "Sheet_Base");
  EXPECT_EQ(seen.files, 0);
  EXPECT_EQ(form->FrameBaseFileManager->FrameBaseFile->BaseFiles().Count(), 3);
  shot(form.get(), QStringLiteral("login-content-files-read"));
  EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
}

TEST_F(LoginRoad, RestartWithoutSavingKeepsTheWindowWhereItWas) {
  // The place saved by an earlier run, then the window moved before a restore restarts the program.
  ASSERT_TRUE(login());
  form->setGeometry(30, 40, 640, 420);
  ASSERT_TRUE(form->close());
  closeForm();
  newForm();
  ASSERT_TRUE(login());
  const QRect moved(90, 70, 660, 440);
  form->setGeometry(moved);
  Settings().RestartApplication(false, true);  // as the restore does: nothing is saved
  ASSERT_TRUE(form->close());
  Settings().RestartMode = rmNone;  // no program is started by this test
  Settings().IsExitWithoutSaving = false;

  closeForm();
  newForm();  // the restarted run
  EXPECT_EQ(form->geometry(), moved);
  ASSERT_TRUE(login());
  EXPECT_EQ(form->geometry(), moved);
  EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();

  // A start that is no such restart opens where the last saving run left it.
  closeForm();
  newForm();
  ASSERT_TRUE(login());
  EXPECT_EQ(form->geometry(), QRect(30, 40, 640, 420));
}

TEST_F(LoginRoad, ConfirmedExitIsAskedAndCanBeRefused) {
  ASSERT_TRUE(login());
  Settings().DialogModel.Main_ConfirmOnExit = true;
  // Nobody answers here: the question takes Cancel and the window stays.
  EXPECT_FALSE(form->close());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(form->isVisible());
  // A termination signal closes it as a normal exit, without the question.
  form->CloseAsNormalExit();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(reports.size(), 1);
  EXPECT_EQ(Settings().IniFile_User->StringRead("Settings", "Main_ConfirmOnExit"), "True");
}

TEST_F(LoginRoad, FailingBaseSaveStillCloses) {
  ASSERT_TRUE(login());
  form->PageControl->setCurrentWidget(form->Sheet_Tables);
  // The server goes away before the close.
  TDBLogin gone = Data().BaseSession->DBLogin();
  gone.Port = 1;
  Data().BaseSession->Disconnect();
  Data().BaseSession->SetDBLogin(gone);
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Settings().IniFile_User->StringRead("MainForm", "PageControl.ActiveTab"), "Sheet_Tables");
  EXPECT_EQ(Settings().IniFile_User->StringRead("MainForm", "Width"), QString::number(form->width()));
}

// The server goes while the settings dialog is open: the views the dialog refreshes cannot read
// the base. Cancel closes it all the same; OK keeps the settings on this workstation and asks, in
// the user's language, whether to close without the views shown anew (No stays, Yes closes).
TEST_F(LoginRoad, WithTheServerGoneTheSettingsDialogClosesAndSaysWhatItCouldNotDo) {
  ASSERT_TRUE(login());
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("appdata/"));
  TSettingsFormBaseHooks hooks;
  hooks.AllowSettings = [] { return true; };
  hooks.IsAdmin = [] { return true; };
  TSettingsForm::SetBaseHooks(std::move(hooks));
  TMessageBox::SetUnattendedReport({});  // the boxes open as the user sees them
  TDBLogin gone = Data().BaseSession->DBLogin();
  gone.Port = 1;
  Data().BaseSession->Disconnect();
  Data().BaseSession->SetDBLogin(gone);
  const auto click = [](QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); };
  for (const QString &language : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(language.toStdString());
    LanguageManager().ChangeLocale(language);
    TSettingsForm dialog;
    dialog.OnUpdateViews = [this] { form->UpdateViews(); };
    TranslateForm(&dialog);
    const QString asked = LangText(QStringLiteral("Settings.ViewsNotRead")).section(QStringLiteral("%s"), 0, 0);
    ASSERT_FALSE(asked.trimmed().isEmpty());

    ModalDriver cancel({{"TSettingsForm", [&](QWidget *) { click(dialog.Button_Cancel); }}});
    ASSERT_TRUE(dialog.Execute(form.get(), QStringLiteral("Settings_Debug")));
    EXPECT_TRUE(cancel.done());
    EXPECT_FALSE(dialog.isVisible());

    QStringList told;
    ModalDriver ok({{"TSettingsForm", [&](QWidget *) { click(dialog.Button_Ok); }},
                    {"TDialogMessage",
                     [&](QWidget *w) {
                       told << messageText(w);
                       talvenor::test::SaveShot(w, QStringLiteral("settings-ok-server-gone-") + language);
                       static_cast<QDialog *>(w)->done(mrNo);
                       // Answered No: the dialog stays, and OK asks again.
                       QTimer::singleShot(0, &dialog, [&] {
                         EXPECT_TRUE(dialog.isVisible());
                         click(dialog.Button_Ok);
                       });
                     }},
                    {"TDialogMessage", [&](QWidget *w) {
                       told << messageText(w);
                       static_cast<QDialog *>(w)->done(mrYes);
                     }}});
    ASSERT_TRUE(dialog.Execute(form.get(), QStringLiteral("Settings_Debug")));
    EXPECT_TRUE(ok.done());
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(told.size(), 2);
    // Why, in the user's language too: the client library's English words stay in the log.
    for (const QString &text : told) {
      EXPECT_TRUE(text.contains(asked.trimmed())) << text.toStdString();
      EXPECT_TRUE(text.contains(LangText(QStringLiteral("CantConnectToServer.Other")))) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("connect to"))) << text.toStdString();
    }
  }
  TSettingsForm::SetBaseHooks({});
  // Nothing could reach the base; the window still closes.
  EXPECT_TRUE(form->close());
}

// The server restarts, or ends the workstation's session, while the program idles: the next click
// in the tree and F5 run as if nothing happened. A server still down is said in the user's
// language; once it is back, the next command runs.
TEST_F(LoginRoad, AfterTheServerWentTheNextCommandRunsOnANewSession) {
  TALVENOR_REQUIRE_DB(env);
  talvenor::test::ServerRelay relay(env.host, env.port);
  const TDBLogin direct = Settings().DBLogin;
  const auto back = throughRelay(relay);
  TDBConnection admin;
  admin.SetDBLogin(direct);
  admin.Connect(base);
  admin.ExecuteRaw("INSERT INTO `Partition` (`Partition_Name`, `Partition_Folder`) VALUES ('Air', '/m/')");
  admin.ExecuteRaw("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) SELECT CONCAT('song ', seq, "
                   "'.mp3'), '/m/', `Partition_Id` FROM seq_1_to_3 JOIN `Partition`");
  closeForm();
  newForm();
  ASSERT_TRUE(login());
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("appdata/"));
  TFrameBasePartition &tree = *form->FrameBaseFileManager->FrameBasePartition;
  const TFrameBaseFileView &files = *form->FrameBaseFileManager->FrameBaseFile;
  const auto clickFirstPartition = [&] {
    QTreeWidgetItem *item = tree.TreeView->topLevelItem(0);
    if (!item)
      return;
    tree.TreeView->setCurrentItem(nullptr);
    QTest::mouseClick(tree.TreeView->viewport(), Qt::LeftButton, {}, tree.TreeView->visualItemRect(item).center());
  };
  const auto kill = [&] {
    Data().BaseSession->ExecuteQuery(QStringLiteral("SELECT CONNECTION_ID()"), QString());
    admin.ExecuteRaw("KILL " + Data().BaseSession->Query().AsString(0).toUtf8());
  };
  const auto restart = [&] {
    relay.Stop();
    relay.Start();
  };
  clickFirstPartition();
  const qsizetype shown = files.BaseFiles().Count();
  ASSERT_GT(shown, 0);
  for (const QString &language : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(language.toStdString());
    LanguageManager().ChangeLocale(language);
    for (const auto &[what, loss] : {std::pair<const char *, std::function<void()>>{"restarted", restart},
                                     std::pair<const char *, std::function<void()>>{"session killed", kill}}) {
      SCOPED_TRACE(what);
      reports.clear();
      loss();
      QTest::keyClick(tree.TreeView, Qt::Key_F5);
      loss();
      clickFirstPartition();
      EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
      EXPECT_EQ(files.BaseFiles().Count(), shown);
    }
    // Down: said as the server's address and why, in the user's language, not in the client's words.
    relay.Stop();
    reports.clear();
    QTest::keyClick(tree.TreeView, Qt::Key_F5);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(LangFormat(QStringLiteral("CantConnectToServer"),
                                               QStringLiteral("127.0.0.1:") + QString::number(relay.Port()))))
        << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QLatin1String("Can't connect"))) << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QLatin1String("Lost connection"))) << reports[0].toStdString();
    relay.Start();
    reports.clear();
    clickFirstPartition();
    EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
    EXPECT_EQ(files.BaseFiles().Count(), shown);
  }
  closeForm();
}

// F9 with the server down: the settings open with this workstation's own pages (Program,
// Debugging), and a box over them says, in the user's language, that the base could not be read;
// once the server is back, F9 opens every page and says nothing.
TEST_F(LoginRoad, F9WithTheServerDownOpensTheWorkstationsOwnPagesAndSaysWhy) {
  TALVENOR_REQUIRE_DB(env);
  talvenor::test::ServerRelay relay(env.host, env.port);
  const auto back = throughRelay(relay);
  closeForm();
  newForm();
  ASSERT_TRUE(login());
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("appdata/"));
  InstallSettingsFormBase();  // as the program installs it
  const auto hooksGone = qScopeGuard([] { TSettingsForm::SetBaseHooks({}); });
  auto dialog = std::make_unique<TSettingsForm>();
  SettingsForm = dialog.get();
  const auto formGone = qScopeGuard([] { SettingsForm = nullptr; });
  TMessageBox::SetUnattendedReport({});  // the boxes open as the user sees them
  const auto click = [](QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); };
  const auto visiblePages = [&] {
    QStringList pages;
    for (QTreeWidgetItemIterator it(dialog->Tree_Settings); *it; ++it) {
      bool shown = true;
      for (const QTreeWidgetItem *up = *it; up; up = up->parent())
        shown = shown && !up->isHidden();
      if (shown)
        pages << (*it)->text(0);
    }
    return pages;
  };
  const auto pressF9 = [&] {
    form->raise();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F9);
  };

  relay.Stop();
  for (const QString &language : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(language.toStdString());
    LanguageManager().ChangeLocale(language);
    TranslateForm(dialog.get());
    QStringList told, pages;
    QString page;
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           told << messageText(w);
                           talvenor::test::SaveShot(w, QStringLiteral("settings-server-down-box-") + language);
                           click(w->findChildren<QPushButton *>().value(0));
                         }},
                        {"TSettingsForm", [&](QWidget *) {
                           pages = visiblePages();
                           page = dialog->PageControl_Settings->currentWidget()->objectName();
                           talvenor::test::SaveShot(dialog.get(), QStringLiteral("settings-server-down-") + language);
                           click(dialog->Button_Cancel);
                         }}});
    pressF9();
    EXPECT_TRUE(driver.done());
    ASSERT_EQ(told.size(), 1);
    const QString why = LangText(QStringLiteral("Settings.BaseUnreachable")).section(QStringLiteral("%s"), 0, 0);
    ASSERT_FALSE(why.trimmed().isEmpty());
    EXPECT_TRUE(told[0].contains(why.trimmed())) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(LangFormat(QStringLiteral("CantConnectToServer"),
                                            QStringLiteral("127.0.0.1:") + QString::number(relay.Port()))))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QLatin1String("Can't connect"))) << told[0].toStdString();
    EXPECT_EQ(pages.size(), 2) << pages.join('|').toStdString();
    EXPECT_TRUE(page == QLatin1String("Settings_Program") || page == QLatin1String("Settings_Debug"))
        << page.toStdString();
  }

  relay.Start();
  QStringList pages;
  ModalDriver driver({{"TSettingsForm", [&](QWidget *) {
                         pages = visiblePages();
                         click(dialog->Button_Cancel);
                       }}});
  pressF9();
  EXPECT_TRUE(driver.done());
  EXPECT_GT(pages.size(), 2) << pages.join('|').toStdString();
  closeForm();
}

// Another workstation replaced the base (a restore): the close saves what is this workstation's
// and says nothing of the base it no longer writes to.
TEST_F(LoginRoad, AfterTheBaseWasReplacedElsewhereACloseSaysNothing) {
  InstallSettingsGui();  // errors reach the user through the message boxes, as in the program
  ASSERT_TRUE(login());
  {
    TDBConnection other;
    other.SetDBLogin(Settings().DBLogin);
    other.Connect(base);
    other.ExecuteRaw("CREATE TABLE IF NOT EXISTS `Storage` (`Alias` VARCHAR(64) NOT NULL, `Name` VARCHAR(255) NOT "
                     "NULL, `Data` LONGTEXT, `Modified` DATETIME, PRIMARY KEY (`Alias`, `Name`))");
  }
  Data().BaseSession->ReadTables();
  form->PageControl->setCurrentWidget(form->Sheet_Tables);
  talvenor::test::TScratchRestore restore(Settings().DBLogin, base);
  restore.Swap();
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();
  EXPECT_EQ(Settings().IniFile_User->StringRead("MainForm", "PageControl.ActiveTab"), "Sheet_Tables");
}

// An error window on the login page: the settings open only after a login, so the window offers
// no settings button there (it would close the window and open nothing); logged in, it does.
TEST_F(LoginRoad, TheErrorWindowOffersTheSettingsOnlyWhereTheyOpen) {
  TFormSmartException::Install();
  TSettingsForm settings;  // its debug page offers itself to the error windows
  const auto settingsButtonShown = [] {
    const EConvertError error(QStringLiteral("'x' is not a number"));
    ExceptionUtil.Show(nullptr, &error, true);
    EXPECT_TRUE(talvenor::test::waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
    if (TFormSmartException::OpenWindows().isEmpty())
      return false;
    TFormSmartException *w = TFormSmartException::OpenWindows().first();
    const bool shown = w->SettingsButton()->isVisibleTo(w);
    w->close();
    EXPECT_TRUE(talvenor::test::waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
    return shown;
  };
  EXPECT_FALSE(settingsButtonShown());
  ASSERT_TRUE(login());
  EXPECT_TRUE(settingsButtonShown());
  ExceptionUtil.SetWindowProc({});
}

TEST_F(LoginRoad, PatchRunsOnceAndIsKeptAsBak) {
  makeTable();
  ASSERT_TRUE(writeFile(patch() + ".bak", "old"));
  ASSERT_TRUE(
      writeFile(patch(), "INSERT INTO T VALUES (1);\n-- a comment; with a semicolon\nINSERT INTO T VALUES (2);\n"));
  ASSERT_TRUE(login());
  EXPECT_EQ(rows(), 2);
  EXPECT_FALSE(QFile::exists(patch()));
  EXPECT_TRUE(readFile(patch() + ".bak").startsWith("INSERT INTO T VALUES (1);"));
  form->ExecutePatch();  // a second login finds nothing to run
  EXPECT_EQ(rows(), 2);
}

// The patch is a write of the base as any other: given up by the server once (its trigger
// answers the first insert as a deadlock's victim would be), it runs once more, whole, and is
// stored.
TEST_F(LoginRoad, APatchTheServerGivesUpOnceRunsOnceMoreWhole) {
  makeTable();
  {
    TDBConnection probe;
    probe.SetDBLogin(Settings().DBLogin);
    probe.Connect(base);
    probe.ExecuteRaw("CREATE TRIGGER `once` BEFORE INSERT ON `T` FOR EACH ROW IF @given_up IS NULL THEN "
                     "SET @given_up = 1; SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock "
                     "found'; END IF");
  }
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\n"));
  ASSERT_TRUE(login());
  EXPECT_EQ(rows(), 2);
  EXPECT_TRUE(QFile::exists(patch() + ".bak"));
  EXPECT_FALSE(QFile::exists(patch() + ".failed"));
}

TEST_F(LoginRoad, FailingPatchRollsBackFailsTheLoginOnceAndIsSetAside) {
  makeTable();
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);\n\nINSERT INTO Missing VALUES (2);\n"));
  EXPECT_FALSE(login());
  EXPECT_EQ(currentPage(), "Sheet_Login");
  ASSERT_EQ(reports.size(), 0);
  EXPECT_FALSE(QFile::exists(patch()));
  EXPECT_TRUE(QFile::exists(patch() + ".failed"));
  try {
    ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);\n\nINSERT INTO Missing VALUES (2);\n"));
    form->ExecutePatch();
    FAIL() << "no error";
  } catch (const Exception &e) {
    const QString message = QString::fromUtf8(e.what());
    EXPECT_TRUE(message.contains("statement 2 (line 3)")) << message.toStdString();
    EXPECT_TRUE(message.contains("Missing")) << message.toStdString();
  }
  EXPECT_EQ(rows(), 0);
  // The next login runs nothing and succeeds.
  EXPECT_TRUE(login());
  EXPECT_EQ(rows(), 0);
}

TEST_F(LoginRoad, PatchThatCannotBeClaimedIsLeftAlone) {
  makeTable();
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);"));
  // A folder in the way of the claiming rename fails it for root too, where a read-only data
  // folder would not (and a read-only data folder also keeps the login's own files unsaved).
  ASSERT_TRUE(QDir().mkpath(patch() + ".running/in-the-way"));
  const bool loggedIn = login();
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(QFile::exists(patch()));
}

TEST_F(LoginRoad, ChangeBaseOrUserShowsTheLoginPageOnceAndKeepsTheAutomaticLogin) {
  DBLoginUtil().Frame()->Check_AutoLogin->setChecked(true);
  ASSERT_TRUE(login());
  form->Menu_File_NewLogin->trigger();
  const QString data = Settings().Folder_Data;
  EXPECT_EQ(Settings().RestartArguments(), (QStringList{"/Data=" + data, "/Restart", "/Login"}));
  Settings().RestartMode = rmNone;  // no program is started by this test
  Settings().Login_Auto = false;
  Settings().LoginSettingsLoad();
  EXPECT_TRUE(Settings().Login_Auto);
  closeForm();

  // The restarted run shows the page with the box still ticked; a later start logs in by itself.
  for (const bool pageAsked : {true, false}) {
    SCOPED_TRACE(pageAsked ? "/Login" : "no switch");
    QStringList args{"/Data=" + data};
    if (pageAsked)
      args << "/Restart"
           << "/Login";
    start(args);
    SetData(std::make_unique<TData>());
    form = std::make_unique<TTalvenor>();
    AppLogin().InitializeLogin();
    DBLoginUtil().SplashTimer()->stop();
    form->show();
    ASSERT_TRUE(talvenor::test::waitFor(
        [&] { return pageAsked ? currentPage() == "Sheet_Login" : DBLoginUtil().LoggedIn(); }, 10000));
    EXPECT_EQ(DBLoginUtil().LoggedIn(), !pageAsked);
    EXPECT_TRUE(DBLoginUtil().Frame()->Check_AutoLogin->isChecked());
    closeForm();
  }
}
