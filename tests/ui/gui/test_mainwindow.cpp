// The main window and the splash, offscreen in this process: pages, menus and keys, the saved
// page, what a close saves, the patch script on the private server, and the splash's life.
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "ui/Form_Main.h"
#include "ui/Form_Startup.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTabWidget>

#include <sys/stat.h>
#include <unistd.h>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

/// Saves a picture of the widget when TALVENOR_SHOTS names a folder (for looking at, not checked).
void shot(QWidget *w, const QString &name) {
  const QString folder = qEnvironmentVariable("TALVENOR_SHOTS");
  if (!folder.isEmpty()) w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class MainWindow : public SettingsSandbox {
protected:
  QStringList reports;

  void SetUp() override {
    SettingsSandbox::SetUp();
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    QDir().mkpath(Settings().Folder_Data);
    // Boxes answer by themselves here, and say what they asked.
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports << text; });
  }
  void TearDown() override {
    TMessageBox::SetUnattendedReport({});
    TStartupForm::FreeForm();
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
  for (QAction *top : form.MainMenu->actions()) EXPECT_FALSE(top->isEnabled()) << top->text().toStdString();

  const QList<std::pair<QString, QString>> keys{
      {"Menu_File_Restart", "F11"},     {"Menu_File_Exit", "Alt+F4"},     {"Menu_Search_Template", "Ctrl+F"},
      {"Menu_Search_FileName", "Ctrl+0"}, {"Menu_Search_Composer", "Ctrl+9"}, {"Menu_Search_Rate", ""},
      {"Menu_Tools_Settings", "F9"},    {"Menu_Help_Contents", "Shift+F1"}, {"Menu_Help_Start", ""}};
  for (const auto &[name, key] : keys) {
    auto *action = form.findChild<QAction *>(name);
    ASSERT_NE(action, nullptr) << name.toStdString();
    EXPECT_EQ(action->shortcut().toString(), key) << name.toStdString();
  }
  EXPECT_EQ(form.SearchFieldItems.size(), 14);
  for (const char *menu : {"Menu_File", "Menu_Search", "Menu_Tools", "Menu_Help", "Menu_About", "Menu_Language"})
    EXPECT_NE(form.findChild<QMenu *>(menu), nullptr) << menu;
}

TEST_F(MainWindow, SavedPageMustBeAContentPage) {
  const QList<std::pair<QString, QString>> cases{
      {"", ""}, {"Sheet_Unknown", ""}, {"Sheet_Login", ""}, {"Sheet_Loading", ""},
      {"Sheet_Tables", "Sheet_Tables"}, {"Sheet_Base", "Sheet_Base"}};
  for (const auto &[saved, expected] : cases) {
    Settings().IniFile_User->StringWrite("MainForm", "PageControl.ActiveTab", saved);
    TTalvenor form;
    form.SettingsLoad();
    EXPECT_EQ(form.SavedActivePage(), expected) << saved.toStdString();
  }
}

TEST_F(MainWindow, CloseSavesOnlyWhenLoggedIn) {
  Settings().SaveSettingsToFile();
  const QByteArray before = readFile(userIni());
  {
    TTalvenor form;
    form.show();
    EXPECT_TRUE(form.close());
    Settings().SaveSettingsToFile();
    EXPECT_EQ(readFile(userIni()), before);  // the login page closes without a question or a trace
  }
  TTalvenor form;
  form.Initialize();
  form.PageControl->setTabVisible(2, true);
  form.PageControl->setTabVisible(3, true);
  form.PageControl->setCurrentWidget(form.Sheet_Tables);
  form.show();
  form.resize(700, 500);
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(reports.isEmpty());
  const TIniFile32 &ini = *Settings().IniFile_User;
  EXPECT_EQ(ini.StringRead("MainForm", "PageControl.ActiveTab"), "Sheet_Tables");
  EXPECT_EQ(ini.StringRead("MainForm", "Width"), "700");
  EXPECT_EQ(ini.StringRead("Settings", "Main_ConfirmOnExit"), "False");
}

TEST_F(MainWindow, ConfirmedExitIsAskedAndCanBeRefused) {
  TTalvenor form;
  form.Initialize();
  Settings().DialogModel.Main_ConfirmOnExit = true;
  form.show();
  // Nobody answers here: the question takes Cancel and the window stays.
  EXPECT_FALSE(form.close());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(form.isVisible());
  // A termination signal closes it as a normal exit, without the question.
  form.CloseAsNormalExit();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(reports.size(), 1);
  EXPECT_EQ(Settings().IniFile_User->StringRead("Settings", "Main_ConfirmOnExit"), "True");
}

TEST_F(MainWindow, MissingHelpTopicIsAWarning) {
  if (TLanguage *messages = LanguageManager().Messages()) messages->SetMessage("HelpNotFound", "No help page %s");
  TTalvenor form;
  form.PageControl->setTabVisible(2, true);
  form.PageControl->setCurrentWidget(form.Sheet_Base);
  EXPECT_EQ(form.ActiveHelpKeyword(), "Base.Tab.Base");
  EXPECT_FALSE(form.ShowHelp(form.ActiveHelpKeyword()));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("Help/Base.Tab.Base.html")) << reports[0].toStdString();
}

TEST_F(MainWindow, Screenshots) {
  TTalvenor form;
  form.resize(1024, 700);
  for (int i = 0; i < form.PageControl->count(); ++i) form.PageControl->setTabVisible(i, true);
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

class Patch : public MainWindow {
protected:
  std::unique_ptr<TDBConnection> db;
  QString base;

  void SetUp() override {
    MainWindow::SetUp();
    auto env = talvenor::test::TestDatabase::fromEnvironment();
    if (!env) {
      if (talvenor::test::runningInCi()) FAIL() << "no test database: run the tests through tools/run-tests.sh";
      GTEST_SKIP() << "no test database: run the tests through tools/run-tests.sh";
    }
    TDBLogin login;
    login.Host = env->host;
    login.Port = env->port;
    login.User = env->user;
    login.Password = env->password;
    db = std::make_unique<TDBConnection>();
    db->SetDBLogin(login);
    db->Connect({});
    base = QStringLiteral("tpatch_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->bounded(1000000));
    db->CreateSchemaUTF(base, true);
    db->Connect(base);
    db->ExecuteQuery("CREATE TABLE `:Table` (id INT)", "T");
  }
  void TearDown() override {
    if (db) db->DropSchema(base);
    MainWindow::TearDown();
  }
  QString patch() const { return Settings().Folder_Data + "Patch.sql"; }
  qint64 rows() {
    db->ExecuteQuery("SELECT COUNT(*) FROM `:Table`", "T");
    return db->Query().Value(0).toLongLong();
  }
};

}  // namespace

TEST_F(Patch, RunsOnceAndIsKeptAsBak) {
  TTalvenor form;
  form.ExecutePatch(*db);  // none: nothing happens
  EXPECT_EQ(rows(), 0);

  ASSERT_TRUE(writeFile(patch() + ".bak", "old"));
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);\n-- a comment; with a semicolon\nINSERT INTO T VALUES (2);\n"));
  form.ExecutePatch(*db);
  EXPECT_EQ(rows(), 2);
  EXPECT_FALSE(QFile::exists(patch()));
  EXPECT_TRUE(readFile(patch() + ".bak").startsWith("INSERT INTO T VALUES (1);"));
  form.ExecutePatch(*db);  // a second login finds nothing to run
  EXPECT_EQ(rows(), 2);
}

TEST_F(Patch, FailingStatementRollsBackAndIsSetAside) {
  TTalvenor form;
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);\n\nINSERT INTO Missing VALUES (2);\n"));
  try {
    form.ExecutePatch(*db);
    FAIL() << "no error";
  } catch (const Exception &e) {
    const QString message = QString::fromUtf8(e.what());
    EXPECT_TRUE(message.contains("statement 2 (line 3)")) << message.toStdString();
    EXPECT_TRUE(message.contains("Missing")) << message.toStdString();
  }
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(QFile::exists(patch()));
  EXPECT_TRUE(QFile::exists(patch() + ".failed"));
  form.ExecutePatch(*db);  // the next login runs nothing
  EXPECT_EQ(rows(), 0);
}

TEST_F(Patch, UnwritableFolderLeavesTheScriptAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TTalvenor form;
  ASSERT_TRUE(writeFile(patch(), "INSERT INTO T VALUES (1);"));
  const QByteArray folder = QFile::encodeName(Settings().Folder_Data);
  ::chmod(folder.constData(), 0555);
  form.ExecutePatch(*db);
  ::chmod(folder.constData(), 0755);
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(QFile::exists(patch()));
}
