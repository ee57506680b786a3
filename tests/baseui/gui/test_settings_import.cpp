// The settings dialog's import page on a logged-in base: the import of an earlier program's base
// runs with its progress window while the dialog keeps answering, and Cancel clicked there before
// the swap leaves the base as it was; pictures of the page during the import in both languages.
#include "baseui/gui/BaseUi_Settings.h"
#include "config/gui/Class_SettingTree.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Frame_DataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DataUpgrade.h"
#include "data/gui/Form_DB_SelectDataBase.h"
#include "foundation/gui/Form_ProcessDisplay.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/support/screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace talvenor::test;

namespace {

class SettingsImport : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    InstallSettingsFormBase();
    InstallProcessDisplayWindow();
    old_ = uniqueBaseName("timp");
    TDBConnection c;
    c.SetDBLogin(Session().DBLogin());
    c.Connect(QString());
    c.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(old_).toUtf8());
    c.Connect(old_);
    c.ExecuteScriptFile(QStringLiteral(TALVENOR_SOURCE_DIR "/tests/data/fixtures/base_1_8.sql"));
  }
  void TearDown() override {
    TBaseDataUpgrade::BeforeImportSwap = {};
    SetProcessDisplayFactory({});
    TSettingsForm::SetBaseHooks({});
    if (!old_.isEmpty() && DataOrNull())
      try {
        Session().Connect(QString());
        Session().DropSchema(old_);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the test server goes with its folder
      }
    if (SettingsPtr())
      Settings().RestartMode = rmNone;
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    RefTablesTest::TearDown();
  }

  /// The tables of the live base with their checksums.
  QStringList snapshot() {
    QStringList tables, sums;
    {
      auto lock = Session().Lock();
      Session().ExecuteQuery(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                            "DATABASE() ORDER BY TABLE_NAME"),
                             QString());
      for (TDBQuery &q = Session().Query(); !q.Eof(); q.Next())
        tables << q.Value(0).toString();
    }
    for (const QString &t : tables) {
      auto lock = Session().Lock();
      Session().ExecuteQuery(QStringLiteral("CHECKSUM TABLE ") + QuoteIdentifier(t), QString());
      sums << t + u'=' + Session().Query().Value(1).toString();
    }
    return sums;
  }
  QStringList workBases() {
    QStringList names;
    auto lock = Session().Lock();
    Session().ExecuteQuery(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE "
                                          "LEFT(SCHEMA_NAME, CHAR_LENGTH(:P)) = :P"),
                           QString(), {QStringLiteral("P"), RestoreScratchPrefix(name_)});
    for (TDBQuery &q = Session().Query(); !q.Eof(); q.Next())
      names << q.Value(0).toString();
    return names;
  }

  /// Answers an import's dialogs as the user does: the first message, then the earlier base
  /// picked and OK clicked (Picked called just before the click), then the last message, whose
  /// text goes to Told.
  ModalDriver importDriver(QString &Told, std::function<void()> Picked = {}) {
    return ModalDriver({{"TDialogMessage", [](QWidget *w) { static_cast<QDialog *>(w)->done(mrOk); }},
                        {"TFormDBSelectDataBase",
                         [this, Picked](QWidget *w) {
                           auto *select = static_cast<TFormDBSelectDataBase *>(w);
                           const int index = select->Combo_Bases->findData(old_);
                           ASSERT_GE(index, 0) << old_.toStdString();
                           select->Combo_Bases->setCurrentIndex(index);
                           if (Picked)
                             Picked();
                           QTest::mouseClick(select->Button_Ok, Qt::LeftButton);
                         }},
                        {"TDialogMessage", [&Told](QWidget *w) {
                           Told = messageText(w).trimmed();
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
  }

  /// The dialog as the user sees it, at its import page.
  static void showImportPage(TSettingsForm &Form) {
    Form.resize(760, 540);
    Form.SettingsLoad();
    Form.show();
    Form.SettingsTree().ActivateControl(Form.Settings_ImportConfig);
    QApplication::processEvents();
  }
  /// Another workstation (Holder) holds a table of the earlier base: the import's copy waits for it
  /// (copyWaits) until it is unlocked.
  void holdEarlierTable(TDBConnection &Holder) {
    Holder.SetDBLogin(Session().DBLogin());
    Holder.Connect(old_);
    Holder.ExecuteRaw("LOCK TABLES `Partition` WRITE");
  }
  bool copyWaits() {
    auto lock = Session().Lock();
    Session().ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `DB` = :B AND "
                                          "`STATE` LIKE 'Waiting for table%'"),
                           QString(), {QStringLiteral("B"), old_});
    return Session().Query().Value(0).toInt() > 0;
  }
  /// The dialog shown on its backup page with the music base alone checked (a reset that went
  /// wrong would not take the test's settings folder with it).
  static void showBackupPageWithTheBaseAlone(TSettingsForm &form, TFrameDataConfig *&page) {
    form.SettingsLoad();
    form.show();
    form.SettingsTree().ActivateControl(form.Settings_Config);
    page = form.FrameDataConfig;
    auto *settingsGroup = page->findChild<QCheckBox *>(QStringLiteral("Backup_Settings"));
    auto *baseGroup = page->findChild<QCheckBox *>(QStringLiteral("Backup_Base_Music"));
    ASSERT_TRUE(settingsGroup && baseGroup);
    if (settingsGroup->isChecked())
      QTest::mouseClick(settingsGroup, Qt::LeftButton, {}, QPoint(8, settingsGroup->height() / 2));
    ASSERT_FALSE(settingsGroup->isChecked());
    ASSERT_TRUE(baseGroup->isChecked());
  }

  QString old_;
};

TFormProcessDisplay *shownProgress() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *form = qobject_cast<TFormProcessDisplay *>(w); form && form->isVisible())
      return form;
  return nullptr;
}

}  // namespace

// The import waits where another workstation holds a table of the earlier base: meanwhile the
// dialog repaints and the progress window's Cancel takes a mouse click; the import then stops
// before its swap, says so, and the base, its work bases and the program's run are as before.
TEST_F(SettingsImport, TheImportShowsItsProgressAnswersAndACancelBeforeTheSwapChangesNothing) {
  exec(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const QStringList before = snapshot();
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TSettingsForm form;
    showImportPage(form);
    TDBConnection holder;
    holdEarlierTable(holder);
    int ticks = 0, repaints = 0;
    bool cancelled = false;
    QString step;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TFormProcessDisplay *progress = shownProgress();
      if (!progress || cancelled)
        return;
      ++ticks;  // the window's thread turns while the import runs
      if (!copyWaits())
        return;
      // The dialog paints anew while the import waits.
      form.repaint();
      QImage picture(form.size(), QImage::Format_ARGB32);
      form.render(&picture);
      ++repaints;
      progress->ProcessUpdate();
      step = progress->StatusLabel()->text();
      SaveShot(progress, QStringLiteral("settings-import-progress-") + locale);
      // The dialog with the progress window over it, as the user sees them.
      QImage both = form.grab().toImage();
      QPainter painter(&both);
      painter.drawPixmap(progress->mapToGlobal(QPoint()) - form.mapToGlobal(QPoint()), progress->grab());
      painter.end();
      both.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/settings-import-page-") + locale +
                QStringLiteral(".png"));
      QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
      cancelled = true;
      holder.ExecuteRaw("UNLOCK TABLES");
    });
    QString told;
    ModalDriver driver = importDriver(told, [&] { poll.start(); });
    QTest::mouseClick(form.Button_Import_Version2, Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    poll.stop();
    holder.ExecuteRaw("UNLOCK TABLES");
    EXPECT_TRUE(cancelled) << "the import never waited with its progress shown";
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(step, LangText(QStringLiteral("Import.Step.Copy")));
    EXPECT_EQ(told, LangText(QStringLiteral("Import.Cancelled")));
    said << told;
    EXPECT_EQ(shownProgress(), nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(workBases(), QStringList());
    EXPECT_EQ(Settings().RestartMode, rmNone) << "a cancelled import restarts nothing";
  }
  ASSERT_EQ(said.size(), 2);
  EXPECT_NE(said[0], said[1]) << "said in the user's language";
}

// The import's question names the base it replaces and its server; its progress window stands over
// the settings dialog, modal, for the whole import, so the dialog's Cancel clicked meanwhile closes
// nothing; pictures of both in both languages.
TEST_F(SettingsImport, TheQuestionNamesTheBaseAndTheProgressKeepsTheDialogOpen) {
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TSettingsForm form;
    showImportPage(form);
    TDBConnection holder;
    holdEarlierTable(holder);
    bool over = false, modal = false, dialogStayed = false, done = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TFormProcessDisplay *progress = shownProgress();
      if (!progress || done || !copyWaits())
        return;
      done = true;
      over = progress->parentWidget() && progress->parentWidget()->window() == &form;
      modal = progress->windowModality() == Qt::ApplicationModal;
      QImage both = form.grab().toImage();
      QPainter painter(&both);
      painter.drawPixmap(progress->mapToGlobal(QPoint()) - form.mapToGlobal(QPoint()), progress->grab());
      painter.end();
      both.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/settings-import-over-dialog-") +
                locale + QStringLiteral(".png"));
      // The user clicks the dialog's Cancel while the import runs: through the window, as the
      // window system hands a click on, which a modal window keeps from the windows below it.
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                        form.Button_Cancel->mapTo(&form, form.Button_Cancel->rect().center()));
      QApplication::processEvents();
      dialogStayed = form.isVisible();
      QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
      holder.ExecuteRaw("UNLOCK TABLES");
    });
    QString asked, told;
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           asked = messageText(w);
                           SaveShot(w, QStringLiteral("settings-import-question-") + locale);
                           static_cast<QDialog *>(w)->done(mrOk);
                         }},
                        {"TFormDBSelectDataBase",
                         [&](QWidget *w) {
                           auto *select = static_cast<TFormDBSelectDataBase *>(w);
                           select->Combo_Bases->setCurrentIndex(select->Combo_Bases->findData(old_));
                           poll.start();
                           QTest::mouseClick(select->Button_Ok, Qt::LeftButton);
                         }},
                        {"TDialogMessage", [&](QWidget *w) {
                           told = messageText(w).trimmed();
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    QTest::mouseClick(form.Button_Import_Version2, Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    poll.stop();
    holder.ExecuteRaw("UNLOCK TABLES");
    EXPECT_TRUE(asked.contains(QStringLiteral("\"") + name_ + QStringLiteral("\""))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(LangText(QStringLiteral("Config_BaseOnServer")))) << asked.toStdString();
    EXPECT_TRUE(done) << "the import never waited with its progress shown";
    EXPECT_TRUE(over);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(dialogStayed) << "the dialog's Cancel closed it mid-import";
    EXPECT_EQ(told, LangText(QStringLiteral("Import.Cancelled")));
    EXPECT_TRUE(form.isVisible());
  }
}

// An administrator deleted on another workstation while the import ran, or the base replaced
// meanwhile: the import refuses at its swap and the workstation goes to the login page.
TEST_F(SettingsImport, ToldToLogInAgainAtTheSwapTheImportGoesToTheLoginPage) {
  ForEachLogInAgainCase([&](const LogInAgainCase &c) {
    const QString chief = c.User(QStringLiteral("Chief"));
    ASSERT_NO_FATAL_FAILURE(logInForRound(chief, {}, true));
    TSettingsForm form;
    form.SettingsLoad();
    form.show();
    form.SettingsTree().ActivateControl(form.Settings_ImportConfig);
    std::optional<TScratchRestore> restore;
    TBaseDataUpgrade::BeforeImportSwap = [&] {
      // On the window's thread, as another workstation would act meanwhile.
      QMetaObject::invokeMethod(
          qApp, [&] { replaceBaseOrDeleteUser(c.Replaced, chief, restore); }, Qt::BlockingQueuedConnection);
    };
    QString told;
    ModalDriver driver = importDriver(told);
    QTest::mouseClick(form.Button_Import_Version2, Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    TBaseDataUpgrade::BeforeImportSwap = {};
    EXPECT_EQ(told, toldToLogInAgain(c.Replaced, chief));
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(workBases(), QStringList());
  });
}

// The backup page's reset, refused because another workstation replaced the base or deleted this
// administrator after the page was shown: the workstation goes to the login page as every other
// window's refusal takes it, and nothing is reset.
TEST_F(SettingsImport, ToldToLogInAgainTheBackupPagesResetGoesToTheLoginPage) {
  ForEachLogInAgainCase([&](const LogInAgainCase &c) {
    const QString chief = c.User(QStringLiteral("Chief"));
    ASSERT_NO_FATAL_FAILURE(logInForRound(chief, {}, true));
    const int countries = scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt();
    TSettingsForm form;
    TFrameDataConfig *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(showBackupPageWithTheBaseAlone(form, page));
    std::optional<TScratchRestore> restore;
    QString told;
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           // Asked to confirm: meanwhile the other workstation acts.
                           replaceBaseOrDeleteUser(c.Replaced, chief, restore);
                           static_cast<QDialog *>(w)->done(mrYes);
                         }},
                        {"TDialogMessage", [&](QWidget *w) {
                           told = messageText(w).trimmed();
                           SaveShot(w, QStringLiteral("backup-page-reset-login-again-%1-%2").arg(c.Kind(), c.Locale));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    QTest::mouseClick(page->Button_Config_Reset, Qt::LeftButton);
    ASSERT_TRUE(driven(driver));
    EXPECT_EQ(told, toldToLogInAgain(c.Replaced, chief));
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt(), countries);
    EXPECT_EQ(workBases(), QStringList());
  });
}

// A user who never was an administrator is refused a reset or a restore of the base at once, with
// the text of the administrator's right, before any archive is asked for and before any question;
// the base is left as it was.
TEST_F(SettingsImport, AResetOrRestoreByAUserWhoIsNoAdministratorIsRefusedBeforeTheQuestion) {
  ASSERT_NO_FATAL_FAILURE(loginAs(QStringLiteral("Night"), {urSettings}));
  const int countries = scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt();
  for (const char *command : {"reset", "restore"})
    for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
      SCOPED_TRACE(std::string(command) + " " + locale.toStdString());
      LanguageManager().ChangeLocale(locale);
      TSettingsForm form;
      form.SettingsLoad();
      form.show();
      form.SettingsTree().ActivateControl(form.Settings_Config);
      TFrameDataConfig *page = form.FrameDataConfig;
      auto *settingsGroup = page->findChild<QCheckBox *>(QStringLiteral("Backup_Settings"));
      auto *baseGroup = page->findChild<QCheckBox *>(QStringLiteral("Backup_Base_Music"));
      ASSERT_TRUE(settingsGroup && baseGroup);
      if (settingsGroup->isChecked())
        QTest::mouseClick(settingsGroup, Qt::LeftButton, {}, QPoint(8, settingsGroup->height() / 2));
      ASSERT_TRUE(baseGroup->isChecked());
      QStringList told;
      // Any other window (the archive's file dialog, the question) is closed and named.
      ModalDriver driver(
          {{"QDialog", [&](QWidget *w) {
              told << (w->inherits("TDialogMessage") ? messageText(w).trimmed()
                                                     : QString::fromLatin1(w->metaObject()->className()));
              SaveShot(w, QStringLiteral("backup-page-%1-not-admin-").arg(QLatin1String(command)) + locale);
              static_cast<QDialog *>(w)->done(QDialog::Rejected);
            }}});
      const bool reset = std::string(command) == "reset";
      QTest::mouseClick(reset ? page->Button_Config_Reset : page->Button_BackupData_Load, Qt::LeftButton);
      ASSERT_TRUE(driven(driver));
      QApplication::processEvents();
      EXPECT_EQ(told, QStringList{LangText(QStringLiteral("Config_Base_AdminOnly"))});
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no question after it
      form.hide();
    }
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt(), countries);
  EXPECT_EQ(Settings().RestartMode, rmNone);
}
