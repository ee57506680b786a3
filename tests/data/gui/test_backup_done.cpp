// "Back up" on the backup page, on the private test server with the real 7-Zip: the box that
// reports the archive, in both languages, with its picture in the build folder.
#include "tests/data/datafixture.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_DataConfig.h"
#include "config/gui/Frame_DataConfig.h"
#include "foundation/Language_Functions.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <optional>

using talvenor::test::DataTest;

namespace {

class BackupDone : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    // A skip or a fatal failure leaves just the function it happens in, so the base's SetUp
    // returns here as usual and the state has to be asked for.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The assertions inside readyForBackup() end only that function; the macro carries their
    // failure on and stops this SetUp too.
    ASSERT_NO_FATAL_FAILURE(readyForBackup());
    Settings().SaveVersions();
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        root() + QStringLiteral("lang"));
    // The boxes of the real backup page.
    TFrameDataConfig::InstallUiHooks();
    config_ = std::make_unique<TDataConfig>();
    config_->Recreate();
  }
  void TearDown() override {
    // The configuration goes first, while the base it worked on still exists; DataTest::TearDown
    // drops that base.
    config_.reset();
    TDataConfigUi::SetHooks({});
    LanguageManager().ChangeLocale(QStringLiteral("RUS"));
    LanguageCache().Clear();
    DataTest::TearDown();
  }

  std::unique_ptr<TDataConfig> config_;
};

}  // namespace

TEST_F(BackupDone, TheReportNamesTheArchiveInEachLanguage) {
  QWidget owner;
  owner.resize(600, 400);
  owner.show();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    QString said;
    QStringList buttons;
    // Backup() does not return while its box is open, so the driver must exist before the call. It
    // answers the box from inside, and done() lets Backup() go on.
    ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                           said = messageText(w);
                           for (const QPushButton *b : w->findChildren<QPushButton *>())
                             buttons << b->text();
                           w->grab().save(talvenor::test::screenshotPath(QStringLiteral("backup-done-") + locale));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    const QString archive = config_->Backup(&owner, false, true);
    EXPECT_TRUE(driver.done());
    // An empty name would be found in any text, so the checks below mean something only after this
    // one.
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("Config_Backup_Done"), archive))) << said.toStdString();
    EXPECT_TRUE(said.contains(archive)) << said.toStdString();
    EXPECT_TRUE(buttons.contains(LangText(QStringLiteral("ShowInExplorer")))) << buttons.join('|').toStdString();
  }
}

// "Show in folder" where nothing on the desktop shows folders (no file manager on the session
// bus, no program for folders): a box says where the archive is, in each language.
TEST_F(BackupDone, ShowInFolderWithoutAFileManagerSaysWhereTheArchiveIs) {
  const QString empty = root() + QStringLiteral("no-desktop/");
  QDir().mkpath(empty);
  // The folders must exist and be empty: by the XDG rules an empty or unset variable falls back to
  // the system's default folders, where a file manager could be found.
  const char *names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                         "DBUS_SESSION_BUS_ADDRESS"};
  QList<std::optional<QByteArray>> saved;
  for (const char *name : names) {
    // An unset variable is kept apart from one set to nothing, so that the end can unset it again
    // instead of leaving it empty.
    saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, QFile::encodeName(empty));
  }
  // This replaces the plain folder the loop has just stored, as a bus address needs its transport
  // in front. No socket exists at that path, so connecting fails.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + empty + QStringLiteral("bus")));
  // The destructor puts the environment back on every way out, a failed ASSERT included. It stands
  // after the saved values it refers to and is therefore destroyed before them.
  const struct Restore {
    const char *const *names;
    const QList<std::optional<QByteArray>> &values;
    ~Restore() {
      for (int i = 0; i < values.size(); ++i)
        if (values[i])
          qputenv(names[i], *values[i]);
        else
          qunsetenv(names[i]);
    }
  } restore{names, saved};

  QWidget owner;
  owner.resize(600, 400);
  owner.show();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    QString said;
    // Both boxes have the same class, so the order of the steps tells them apart: the first is the
    // backup's report, the second the answer to the click.
    ModalDriver driver({{"TDialogMessage",
                         [&](QWidget *w) {
                           for (QPushButton *b : w->findChildren<QPushButton *>())
                             if (b->text() == LangText(QStringLiteral("ShowInExplorer")))
                               return QTest::mouseClick(b, Qt::LeftButton);
                           // Reached only if no button bears the text. The box is closed all the
                           // same, or Backup() would never return.
                           ADD_FAILURE() << "no button to show the folder";
                           static_cast<QDialog *>(w)->done(mrOk);
                         }},
                        {"TDialogMessage", [&](QWidget *w) {
                           said = messageText(w);
                           w->grab().save(
                               talvenor::test::screenshotPath(QStringLiteral("backup-folder-said-") + locale));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    const QString archive = config_->Backup(&owner, false, true);
    ASSERT_FALSE(archive.isEmpty());
    // The second box may still be due when Backup() returns, so the driver gets up to 10 seconds.
    EXPECT_TRUE(talvenor::test::waitFor([&] { return driver.done(); }, 10000));
    EXPECT_TRUE(said.contains(QFileInfo(archive).fileName())) << said.toStdString();
    // The text is formatted with an empty argument and cut to 20 characters, so the check covers
    // the wording in front of the path and does not depend on how the path is written.
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("FolderNotShown"), QString()).trimmed().left(20)))
        << said.toStdString();
  }
}
