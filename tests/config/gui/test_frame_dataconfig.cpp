// The backup page offscreen: its folder line, the suggestion's conditions and the scheduled task.

#include "tests/config/settings_sandbox.h"
#include "tests/support/screenshot.h"
#include "tests/support/testsupport.h"

#include "components/gui/Dialog_Message.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "config/Class_CommonDataConfig.h"
#include "config/gui/Frame_DataConfig.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/config/gui/modal_driver.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <optional>

namespace {

// Drives the backup page's widgets and checks what they lead to: the label's path, the saved
// settings, the conditions for a suggestion and the lines of a crontab file kept under the sandbox
// root. The documents folder is redirected before start(), and the fake crontab is in place before
// the page is built. Message texts are collected in reports_, except in the tests that switch the
// collecting off to get a visible box. Values typed into the page reach DataConfig through
// FrameToDataConfig or SettingsSave, so a test that reads DataConfig calls one of them first.
class FrameDataConfig : public SettingsSandbox {
protected:
  void SetUp() override {
    SettingsSandbox::SetUp();
    qputenv("QUARVELIX_DOCUMENTS", (root() + "docs").toUtf8());
    start({"/Data=" + root() + "p"});
    crontab_.emplace(root());
    // A fatal failure here keeps the test body from running, so no test goes on without the fake.
    // TearDown still runs and copes with the empty host_.
    ASSERT_TRUE(crontab_->ok());
    // The callback captures the fixture, so TearDown has to replace it before the fixture goes.
    TMessageBox::SetUnattendedReport([this](const QString &text) { reports_ << text; });
    host_ = std::make_unique<QWidget>();
    host_->resize(520, 720);
    frame_ = new TFrameDataConfig(host_.get());
  }
  void TearDown() override {
    // The page goes first, while the report callback and the fake crontab it may use are still
    // there; the sandbox goes last.
    host_.reset();
    TMessageBox::SetUnattendedReport({});
    crontab_.reset();
    SettingsSandbox::TearDown();
  }
  QString crontab() const {
    QFile f(root() + "crontab");
    // A missing file reads as an empty table, so a test may ask for the table before a task was
    // made or after the file was removed.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  std::optional<talvenor::test::FakeCrontab> crontab_;
  std::unique_ptr<QWidget> host_;
  TFrameDataConfig *frame_ = nullptr;
  QStringList reports_;
};

TEST_F(FrameDataConfig, FolderLineFollowsTextAndMode) {
  const QString data = Settings().Folder_Data;
  // Must lie under the redirected "docs" folder; otherwise the cases below would be about the
  // user's own documents.
  const QString documents = TDataConfigSettings::GetBackupBaseFolder(bfmDocuments);
  EXPECT_TRUE(documents.startsWith(root() + "docs/")) << documents.toStdString();
  struct Case {
    QString text;
    int mode;
    QString shown;
    bool modeEnabled;
  };
  // Mode 0 starts from the data folder and mode 1 from the documents folder. An empty text or a
  // lone separator stands for "Backup/", and a closing slash is added: "Archive/Old" in mode 0
  // shows as the data folder plus "Archive/Old/".
  const QList<Case> cases{
      {"", 0, data + "Backup/", true},
      {"\\", 1, documents + "Backup/", true},
      {"Archive/Old", 0, data + "Archive/Old/", true},
      {root() + "elsewhere", 1, root() + "elsewhere/", false},  // absolute: the mode does not count
  };
  for (const Case &c : cases) {
    frame_->FolderModeButtons->button(c.mode)->click();
    frame_->Edit_BackupFolder->SetText(c.text);
    EXPECT_EQ(frame_->Label_Backup_CurrentPath->FullText().toStdString(), c.shown.toStdString())
        << c.text.toStdString();
    EXPECT_EQ(frame_->Group_Backup_FolderMode->isEnabled(), c.modeEnabled) << c.text.toStdString();
  }
  // A folder longer than the label keeps both its ends, the middle elided; the tooltip holds it all.
  host_->show();
  // Two folder names of 40 letters make the path too wide for the 520-pixel host, and the distinct
  // last folder shows whether the tail survived.
  const QString deep = root() + QStringLiteral("архив/") + QString(40, u'x') + QStringLiteral("/") + QString(40, u'y') +
                       QStringLiteral("/конец");
  frame_->Edit_BackupFolder->SetText(deep);
  // The label knows its final width only after the pending layout events, and the elision depends
  // on that width.
  QApplication::processEvents();
  TElidedLabel *label = frame_->Label_Backup_CurrentPath;
  const QString shown = label->text();
  EXPECT_EQ(label->toolTip(), deep + u'/');
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  // Only the first four characters are compared, since the place of the cut depends on the font
  // and on the length of the sandbox path.
  EXPECT_TRUE(shown.startsWith(root().left(4))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("конец/"))) << shown.toStdString();
  // Measured with the label's own font: an ellipsis alone would not prove that the shortened text
  // fits.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    LanguageManager().ChangeLocale(locale);
    // Retranslating goes over the open page, so the computed path has to survive it in each
    // language.
    TranslateOpenForms();
    QApplication::processEvents();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("конец/"))) << label->text().toStdString();
    talvenor::test::SaveShot(host_.get(), QStringLiteral("backup-folder-elided-") + locale);
  }
  // What the page shows is what it applies and saves.
  frame_->Edit_BackupFolder->SetText("");
  frame_->FolderModeButtons->button(0)->click();
  frame_->ArchiveExtButtons->button(1)->click();
  frame_->Check_Backup_Auto->setChecked(true);
  frame_->SettingsSave({});
  const TIniFile32 &ini = *Settings().IniFile_Main;
  // The empty text is saved as the folder it stands for, still relative to its base, and not as
  // the full path the label shows.
  EXPECT_EQ(ini.StringRead("Settings", "Backup_Folder"), "Backup/");
  EXPECT_EQ(ini.StringRead("Settings", "Backup_AcrchiveExt"), ".7z");
  EXPECT_EQ(ini.StringRead("Settings", "Backup_Auto"), "True");
  // The test has not touched this group, so its default is written along with the changed values.
  EXPECT_EQ(ini.StringRead("Settings", "Backup_Base_Music"), "True");

  // The groups' boxes, two to a row, keep their states through a rebuild.
  auto *settingsBox = frame_->GridPanel_Backup_Data->findChild<QCheckBox *>("Backup_Settings");
  ASSERT_NE(settingsBox, nullptr);
  settingsBox->setChecked(false);
  frame_->SettingsApply();
  // Looked up again because the rebuild may replace the boxes, which would leave the earlier
  // pointer dangling.
  settingsBox = frame_->GridPanel_Backup_Data->findChild<QCheckBox *>("Backup_Settings");
  ASSERT_NE(settingsBox, nullptr);
  EXPECT_FALSE(settingsBox->isChecked());
  EXPECT_FALSE(frame_->DataConfig->Groups.Find("Backup_Settings")->Enabled());
  EXPECT_EQ(frame_->GridPanel_Backup_Data->height(), 22);

  frame_->Edit_BackupFolder->SetText("Backup/");
  host_->show();
  QApplication::processEvents();
  EXPECT_TRUE(host_->grab().save(talvenor::test::screenshotPath(QStringLiteral("backup-page"))));
}

TEST_F(FrameDataConfig, SuggestionOnlyWithoutAnyBackupConfigured) {
  struct Case {
    bool warning, onExit, automatic, task, wanted;
  };
  // The first row is the one that wants a suggestion. Each later row changes a single flag of it,
  // so each condition is shown to be enough by itself to suppress the suggestion.
  const QList<Case> cases{
      {true, false, false, false, true}, {false, false, false, false, false}, {true, true, false, false, false},
      {true, false, true, false, false}, {true, false, false, true, false},
  };
  for (const Case &c : cases) {
    frame_->Check_Backup_Warning->setChecked(c.warning);
    frame_->Check_Backup_CreateOnExit->setChecked(c.onExit);
    frame_->Check_Backup_Auto->setChecked(c.automatic);
    // SuggestionWanted is asked of DataConfig and not of the page, so the boxes have to be copied
    // over first.
    frame_->FrameToDataConfig();
    // Starts each row without a scheduled task, whatever the row before left. Removing a file that
    // does not exist merely returns false.
    QFile::remove(root() + "crontab");
    if (c.task)
      frame_->Button_Synch_Create->click();
    EXPECT_EQ(frame_->DataConfig->SuggestionWanted(), c.wanted) << c.warning << c.onExit << c.automatic << c.task;
  }
}

TEST_F(FrameDataConfig, TheBackupSuggestionFollowsALanguageSwitchWhileItWaits) {
  TFrameDataConfig::InstallUiHooks();
  TMessageBox::SetUnattendedReport({});  // a box for a user this time
  // Cleared before the language manager is set up anew, so that texts cached from other language
  // files do not stand in for the shipped ones.
  LanguageCache().Clear();
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      root() + QStringLiteral("lang"));
  // A guard and not plain closing lines: a failed ASSERT returns from the test at once, and the
  // language is shared by the whole process.
  const auto shippedLanguagesEnd = qScopeGuard([] {
    LanguageManager().ChangeLocale(QStringLiteral("RUS"));
    LanguageCache().Clear();
  });
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  TranslateOpenForms();
  // Empty means not answered yet, which a plain pair of false values could not be told from "No"
  // with the box unchecked. The callback writes to it by reference after Suggest has returned.
  std::optional<std::pair<bool, bool>> answer;
  TDataConfigUi::Suggest(QStringLiteral("Config_Backup_Suggest"), QStringLiteral("Config_Backup_DontShow"),
                         [&](bool yes, bool checked) {
                           answer = {yes, checked};
                         });
  TDialogMessage *box = nullptr;
  // Suggest does not wait for the user, so the box is looked for among the top-level windows until
  // it is visible, with events handled meanwhile.
  ASSERT_TRUE(talvenor::test::waitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *b = qobject_cast<TDialogMessage *>(w); b && b->isVisible())
        box = b;
    return box != nullptr;
  }));
  // Turns null if the language switch destroys the box instead of retranslating it; the ASSERT
  // below then stops the test before the raw pointer is used.
  QPointer<TDialogMessage> alive(box);
  auto *check = box->CheckBoxPanel()->findChild<QCheckBox *>();
  ASSERT_NE(check, nullptr);
  // Gathers title, message, check box and buttons in that order, the same as the expected list, so
  // the two can be compared index by index.
  const auto texts = [&] {
    QStringList all{box->windowTitle(), box->MessageLabel()->text(), check->text()};
    for (const QPushButton *b : box->ButtonList())
      all << b->text();
    return all;
  };
  const QStringList russian = texts();
  EXPECT_EQ(russian[1], LangText(QStringLiteral("Config_Backup_Suggest")));
  talvenor::test::SaveShot(box, QStringLiteral("backup-suggestion-RUS"));

  // The language menu switches the program to English while the box waits.
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TranslateOpenForms();
  ASSERT_TRUE(alive);
  // Suggest was given no title, so the default warning title is expected. The texts are looked up
  // after the switch and are therefore the English ones.
  const QStringList english{TMessageBox::DefaultTitle(mbiWarning), LangText(QStringLiteral("Config_Backup_Suggest")),
                            LangText(QStringLiteral("Config_Backup_DontShow")), LangText(QStringLiteral("Yes")),
                            LangText(QStringLiteral("No"))};
  EXPECT_EQ(texts(), english);
  // Guards the comparison above: if the switch had changed nothing, both lists would be equal and
  // still match the language manager.
  for (int i = 0; i < russian.size(); ++i)
    EXPECT_NE(russian[i], english[i]) << english[i].toStdString();
  // Laid out anew: the English text fits the box.
  EXPECT_GE(box->MessageLabel()->width(), box->MessageLabel()->sizeHint().width() / 2);
  talvenor::test::SaveShot(box, QStringLiteral("backup-suggestion-ENG"));

  // The answer is taken as before, by a click.
  check->click();
  // The last button is "No", and the check box was clicked before it, hence (false, true).
  QTest::mouseClick(box->ButtonList().last(), Qt::LeftButton);
  ASSERT_TRUE(talvenor::test::waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::make_pair(false, true));
}

// The suggestion comes some seconds after the login, into whatever the user types then: a Return
// meant for the window he types into answers nothing in the box, which waits for a click.
TEST_F(FrameDataConfig, TheBackupSuggestionCatchesNoReturnTypedIntoAnotherWindow) {
  TFrameDataConfig::InstallUiHooks();
  TMessageBox::SetUnattendedReport({});  // a box for a user this time
  QWidget typing;
  auto *field = new QLineEdit(&typing);
  typing.resize(300, 80);
  typing.show();
  QApplication::setActiveWindow(&typing);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
  QTest::mouseClick(field, Qt::LeftButton);
  // The test means something only if the user's field really holds the focus before the box
  // appears.
  ASSERT_EQ(QApplication::focusWidget(), field);
  std::optional<std::pair<bool, bool>> answer;
  TDataConfigUi::Suggest(QStringLiteral("Config_Backup_Suggest"), QStringLiteral("Config_Backup_DontShow"),
                         [&](bool yes, bool checked) {
                           answer = {yes, checked};
                         });
  TDialogMessage *box = nullptr;
  ASSERT_TRUE(talvenor::test::waitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *b = qobject_cast<TDialogMessage *>(w); b && b->isVisible())
        box = b;
    return box != nullptr;
  }));
  QPointer<TDialogMessage> alive(box);
  // In a dialog, Return presses the default button even when another widget has the focus, so
  // keeping the focus away is not enough.
  for (QPushButton *button : box->ButtonList())
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
  // The keys go where the system sends them: to the focus, else to the active window.
  for (int i = 0; i < 2; ++i) {
    // Worked out anew for each key, since the box may have taken the focus or become active in
    // between. If it had, the Return would land in the box and be caught as an answer below.
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, Qt::Key_Return);
    // Lets a queued reaction to the key arrive before the test claims there was none.
    QApplication::processEvents();
  }
  EXPECT_FALSE(answer.has_value());
  ASSERT_TRUE(alive);
  EXPECT_TRUE(box->isVisible());
  EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget *>(box->ButtonList().first()));
  // A click answers it.
  QTest::mouseClick(box->ButtonList().last(), Qt::LeftButton);
  ASSERT_TRUE(talvenor::test::waitFor([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::make_pair(false, false));
}

TEST_F(FrameDataConfig, ScheduledTaskRunsTheBackupWithTheFolderVariablesAndNoSecret) {
  // Set before the task is created, so that copying the whole environment into the table would
  // show up in the checks below.
  qputenv("TALVENOR_DB_PASSWORD", "secret-word");
  frame_->Edit_Backup_Interval->SetValueInt(3);
  // The time is a fraction of a day: (2 + 30/60) / 24 is about 0.104, which is 02:30.
  frame_->Edit_Backup_Time->SetTime((2.0 + 30.0 / 60.0) / 24.0);
  frame_->Button_Synch_Create->click();
  const QString table = crontab();
  const QString data = Settings().Folder_Data;
  EXPECT_TRUE(table.contains("# talvenor-task: " + TFrameDataConfig::BackupTaskName())) << table.toStdString();
  EXPECT_TRUE(table.contains("30 2 */3 * * '/usr/bin/env' ")) << table.toStdString();
  // Cron starts jobs with a bare environment, so the variables that decide the folders have to
  // travel in the command itself.
  EXPECT_TRUE(table.contains("'QUARVELIX_DOCUMENTS=" + root() + "docs'")) << table.toStdString();
  EXPECT_TRUE(table.contains("'XDG_CONFIG_HOME=" + root() + "config'")) << table.toStdString();
  // Folder_Data ends in a slash, which the command line leaves out.
  EXPECT_TRUE(table.contains("'/Data=" + data.chopped(1) + "' '/Backup'")) << table.toStdString();
  EXPECT_FALSE(table.contains("secret-word"));
  EXPECT_FALSE(table.contains("TALVENOR_DB"));
  // Fatal, because last() may not be called on an empty list.
  ASSERT_FALSE(reports_.isEmpty());
  EXPECT_TRUE(reports_.last().contains("SUCCESS")) << reports_.last().toStdString();
  frame_->Button_Synch_Delete->click();
  EXPECT_FALSE(crontab().contains("talvenor-task"));
  // The variable belongs to the process, and later tests would inherit it.
  qunsetenv("TALVENOR_DB_PASSWORD");
}

}  // namespace

TEST_F(FrameDataConfig, TheRestoresFileDialogHasItsOwnCaptionAndQtsTextsInTheLanguage) {
  TFrameDataConfig::InstallUiHooks();
  host_->show();
  struct Case {
    const char *locale, *lookIn, *cancel;
  } cases[] = {{"RUS", "Перейти к:", "Отмена"}, {"ENG", "Look in:", "Cancel"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.locale));
    TranslateOpenForms();  // as the language menu does
    QString title, lookIn, cancel;
    // OpenArchive returns only when its dialog closes, so the driver is set up before the call.
    // The texts are copied inside the step, while the dialog surely exists.
    ModalDriver driver({{"QFileDialog", [&](QWidget *w) {
                           title = w->windowTitle();
                           // This label belongs to Qt's own file dialog; a native one would not
                           // offer it as a child widget.
                           lookIn = w->findChild<QLabel *>("lookInLabel")->text();
                           cancel = w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text();
                           talvenor::test::SaveShot(w, QStringLiteral("restore-file-dialog-") +
                                                           QString::fromLatin1(c.locale));
                           static_cast<QDialog *>(w)->reject();
                         }}});
    TDataConfigUi::OpenArchive(host_.get(), root(), QString(), {QStringLiteral("*.7z")}, QStringLiteral("*.7z"));
    // Shows that the dialog did open; otherwise the three texts would merely be empty.
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(title, LangText(QStringLiteral("RestoreBackup")));
    EXPECT_EQ(lookIn, QString::fromUtf8(c.lookIn));
    EXPECT_EQ(cancel, QString::fromUtf8(c.cancel));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  TranslateOpenForms();
}
