// "Back up" on the backup page, on the private test server with the real 7-Zip: the box that
// reports the archive, in both languages, with its picture in the build folder.
#include "tests/data/datafixture.h"

#include "components/gui/MessageBox_Functions.h"
#include "config/Class_DataConfig.h"
#include "config/gui/Frame_DataConfig.h"
#include "foundation/Language_Functions.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/support/testsupport.h"

#include <QPushButton>

using talvenor::test::DataTest;

namespace {

class BackupDone : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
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
    ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                           said = messageText(w);
                           for (const QPushButton *b : w->findChildren<QPushButton *>())
                             buttons << b->text();
                           w->grab().save(talvenor::test::screenshotPath(QStringLiteral("backup-done-") + locale));
                           static_cast<QDialog *>(w)->done(mrOk);
                         }}});
    const QString archive = config_->Backup(&owner, false, true);
    EXPECT_TRUE(driver.done());
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(said.contains(LangFormat(QStringLiteral("Config_Backup_Done"), archive))) << said.toStdString();
    EXPECT_TRUE(said.contains(archive)) << said.toStdString();
    EXPECT_TRUE(buttons.contains(LangText(QStringLiteral("ShowInExplorer")))) << buttons.join('|').toStdString();
  }
}
