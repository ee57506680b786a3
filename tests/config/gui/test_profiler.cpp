// The profile manager and the profile's properties, driven offscreen; their pictures go to the
// build folder ("screenshots/").
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "foundation/Language_Functions.h"

#include "components/gui/Dialog_Message.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZListView.h"
#include "config/gui/Form_Profile.h"
#include "config/gui/Form_Profiler.h"
#include "config/gui/Settings_Gui.h"
#include "tests/config/gui/modal_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

using talvenor::test::screenshotPath;

/// Pixels of the picture in a colour far from the background: the window shows content.
int inkPixels(const QImage &image) {
  // Takes a pixel close to the lower right corner as the background, two in from the edge to miss
  // a one-pixel frame. The image has to be at least 2 by 2 pixels.
  const QRgb background = image.pixel(image.width() - 2, image.height() - 2);
  int ink = 0;
  // Looks at every second pixel both ways, a quarter of the picture, so a limit of 500 stands for
  // about 2000 real pixels.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 80)
        ++ink;
  return ink;
}

}  // namespace

// Sets up a list of three profiles for the windows to work on: Morning, the default and the
// running data folder; Evening show, which has a version file; and Removed, whose folder is
// missing. The tests open the manager or the properties dialog, answer nested windows through a
// ModalDriver and check both the list in memory and Profiles.ini on disk.
class ProfileManager : public SettingsSandbox {
protected:
  QString a, b, gone;

  void SetUp() override {
    SettingsSandbox::SetUp();
    InstallSettingsGui();
    a = root() + "Morning/";
    b = root() + "Evening show/";
    gone = root() + "Removed/";
    // Only the first two folders are made. The third stays missing, which is what makes its
    // profile invalid.
    QDir().mkpath(a);
    QDir().mkpath(b + "Ini");
    writeFile(b + "Version.ini", "[Version]\r\nApplication=3.1.0.12\r\nData=3.1.0\r\n");
    QDir().mkpath(programData());
    // One section holds all three records, each led by its ID line. The file has to exist before
    // InitProfilerSettings below, which sets up the profiles from it.
    writeFile(programData() + "Profiles.ini",
              ("[Profiles]\r\nID=Morning\r\nFolder=" + a + "\r\nDefault=True\r\n\r\nID=Evening show\r\nFolder=" + b +
               "\r\n\r\nID=Removed\r\nFolder=" + gone + "\r\n")
                  .toUtf8());
    start({"/Data=" + a});
    // The program's own language files (this test program is named otherwise).
    InitLanguageManager(TALVENOR_SOURCE_DIR "/resources/Language/", "talvenor", root() + "lang");
    profiler::InitProfilerSettings();
  }
};

TEST_F(ProfileManager, ListShowsProfilesAndGreysTheInvalidOne) {
  TFormProfiler form;
  form.show();
  ASSERT_TRUE(talvenor::test::waitFor([&] { return form.isVisible(); }));
  EXPECT_EQ(form.ProfileView->RowCount(), 3);
  EXPECT_TRUE(form.windowTitle().contains(" - Talvenor 3 - v.")) << form.windowTitle().toStdString();
  // The default is selected on show; an invalid profile cannot be started.
  ASSERT_NE(form.SelectedProfile(), nullptr);
  EXPECT_EQ(form.SelectedProfile()->ID(), "Morning");
  EXPECT_TRUE(form.Button_Ok->isEnabled());
  // Rows of the view match indexes in Profiles(), so a row is found by looking up the ID instead
  // of relying on a fixed order.
  const int removed = form.Profiles().IndexOf(form.Profiles().FindByID("Removed"));
  form.ProfileView->SelectSingleItem(removed, true);
  EXPECT_FALSE(form.Button_Ok->isEnabled());
  TKZCellParams cell;
  // Asks the cell handler directly, which gives the colour and image index without reading pixels.
  form.ProfileView->OnCellData(*form.ProfileView, removed, 0, 0, cell);
  EXPECT_EQ(cell.FontColor, form.palette().color(QPalette::Dark));  // greyed
  EXPECT_EQ(cell.ImageIndex[0], 2);
  // The same cell is passed again and still holds image 2, so the 0 expected next has to be
  // written by this call.
  form.ProfileView->OnCellData(*form.ProfileView, form.Profiles().IndexOf(form.Profiles().FindByID("Morning")), 0, 0,
                               cell);
  EXPECT_EQ(cell.ImageIndex[0], 0);  // the default
  EXPECT_TRUE(form.ToolButton_Remove->isEnabled());
  form.ProfileView->SelectSingleItem(form.Profiles().IndexOf(form.Profiles().FindByID("Evening show")), true);
  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(shot.save(screenshotPath("profile-manager")));
  EXPECT_GT(inkPixels(shot), 500);
}

TEST_F(ProfileManager, AddingADuplicateWarnsAndReopens) {
  TFormProfiler form;
  form.show();
  QString warning;
  bool reopened = false;
  // The steps follow the windows one by one: properties, question about the folder, duplicate
  // warning, properties again, question about the new folder. Both message boxes have the same
  // class, so only their order tells the question from the warning.
  ModalDriver driver({
      {"TFormProfile",
       [](QWidget *w) {
         auto *dialog = qobject_cast<TFormProfile *>(w);
         dialog->Edit_ID->setText("MORNING");  // the name of an existing profile, in other letters
         dialog->Button_Ok->click();
       }},
      {"TDialogMessage", [](QWidget *w) { static_cast<QDialog *>(w)->done(mrYes); }},  // make its folder
      {"TDialogMessage",
       [&](QWidget *w) {
         warning = messageText(w);
         static_cast<QDialog *>(w)->done(mrOk);
       }},
      {"TFormProfile",
       [&](QWidget *w) {
         auto *dialog = qobject_cast<TFormProfile *>(w);
         reopened = dialog->Edit_ID->text() == "MORNING";
         dialog->Edit_ID->setText("Night");
         dialog->Button_Ok->click();  // its folder does not exist yet: asked to make it
       }},
      {"TDialogMessage", [](QWidget *w) { static_cast<QDialog *>(w)->done(mrYes); }},
  });
  form.ToolButton_AddClick();
  // True only if all five windows came up in turn.
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(warning.contains(LangText("DuplicateProfile"))) << warning.toStdString();
  EXPECT_TRUE(reopened);
  const TProfile *night = form.Profiles().FindByID("Night");
  ASSERT_NE(night, nullptr);
  // The folder was not typed: it follows from the name, "Night" giving "Night/" under the program
  // data folder.
  EXPECT_EQ(night->Folder, programData() + "Night/");
  EXPECT_TRUE(night->IsValid);
  EXPECT_EQ(form.SelectedProfile(), night);
  // Read back from disk while the form is still open, so the new profile does not depend on
  // closing the manager to be saved.
  EXPECT_TRUE(
      readFile(programData() + "Profiles.ini").contains("ID=Night\r\nFolder=" + (programData() + "Night/").toUtf8()));
}

TEST_F(ProfileManager, RemovingFromDiskTrashesOnlyAProfileFolder) {
  TFormProfiler form;
  form.show();
  const QString home = root() + "home/";
  // A profile that names the home folder: removing it from disk must leave the folder alone.
  auto homeProfile = std::make_unique<TProfile>();
  homeProfile->SetID("Home");
  homeProfile->Folder = home;
  // Set by hand, since this profile does not go through the properties dialog.
  homeProfile->IsValid = true;
  form.Profiles().Add(std::move(homeProfile), true);
  form.RefreshView();
  // Both profiles get the same answers, so the different fate of their folders comes from the
  // program and not from the test.
  for (const char *id : {"Home", "Evening show"}) {
    // The row is looked up in each pass because removing a profile shifts the ones after it.
    form.ProfileView->SelectSingleItem(form.Profiles().IndexOf(form.Profiles().FindByID(id)), true);
    // The boxes are clicked before the dialog is closed, since its answer is settled by done(). A
    // click toggles, so this relies on the boxes opening unchecked.
    ModalDriver driver({{"TDialogMessage", [](QWidget *w) {
                           for (auto *box : w->findChildren<QCheckBox *>())
                             box->click();
                           static_cast<QDialog *>(w)->done(mrYes);
                         }}});
    form.ToolButton_RemoveClick();
    EXPECT_TRUE(driver.done());
  }
  // The entry leaves the list even though its folder stays on disk.
  EXPECT_EQ(form.Profiles().FindByID("Home"), nullptr);
  EXPECT_TRUE(QFileInfo(home).isDir());
  EXPECT_FALSE(QFileInfo::exists(b));  // moved to the trash
  EXPECT_FALSE(readFile(programData() + "Profiles.ini").contains("Evening"));
}

TEST_F(ProfileManager, PropertiesFolderFollowsTheNameUntilEdited) {
  TProfile profile;
  profile.SetID("Profile");
  profile.Folder = programData() + "Profile/";
  bool checked = false;
  // The checks inside the step are EXPECT and not ASSERT: a failed ASSERT would leave the lambda
  // before the button is clicked, and Execute would wait in its dialog.
  ModalDriver driver({{"TFormProfile", [&](QWidget *w) {
                         auto *dialog = qobject_cast<TFormProfile *>(w);
                         dialog->Edit_ID->setText("Weekend: live");
                         // The colon is dropped from the folder name: "Weekend: live" gives
                         // "Weekend live/".
                         EXPECT_EQ(dialog->Edit_Folder->Text(), programData() + "Weekend live/");
                         const QImage shot = dialog->grab().toImage();
                         EXPECT_TRUE(shot.save(screenshotPath("profile-properties")));
                         EXPECT_GT(inkPixels(shot), 200);
                         dialog->Edit_Folder->SetText(root() + "mine");
                         dialog->Edit_ID->setText("Weekend");
                         // Once a folder has been typed, a new name leaves it alone.
                         EXPECT_EQ(dialog->Edit_Folder->Text(), root() + "mine");
                         dialog->Check_Default->setChecked(true);
                         // Made beforehand so that accepting does not ask about a missing folder,
                         // a question this driver has no step for.
                         QDir().mkpath(root() + "mine");
                         checked = true;
                         dialog->Button_Ok->click();
                       }}});
  ASSERT_TRUE(TFormProfile::Execute(nullptr, profile, true));
  EXPECT_TRUE(checked);
  EXPECT_EQ(profile.ID(), "Weekend");
  // The typed path had no closing slash; accepting the dialog adds it.
  EXPECT_EQ(profile.Folder, root() + "mine/");
  EXPECT_TRUE(profile.IsDefault && profile.IsValid);
  // Outside create mode the folder cannot change.
  ModalDriver again({{"TFormProfile", [](QWidget *w) {
                        auto *dialog = qobject_cast<TFormProfile *>(w);
                        EXPECT_FALSE(dialog->Edit_Folder->isEnabled());
                        dialog->Button_Cancel->click();
                      }}});
  EXPECT_FALSE(TFormProfile::Execute(nullptr, profile, false));
}

TEST_F(ProfileManager, TheFirstProfileMadeWithoutAListShowsItsDataVersion) {
  // No list yet (the state after the first runs): the default profile is made for the window,
  // over a data folder that holds the versions already.
  ASSERT_TRUE(QFile::remove(programData() + "Profiles.ini"));
  // SetUp has loaded the three profiles already, so removing the file is not enough; the list in
  // memory has to be emptied too.
  profiler::ProfilerSettings()->Data_Profiles->Clear();
  writeFile(programData() + "Data/Version.ini", "[Version]\r\nApplication=3.1.0.12\r\nData=3.1.0\r\n");
  for (const QString locale : {"RUS", "ENG"}) {
    LanguageManager().ChangeLocale(locale);
    TFormProfiler form;
    form.show();
    ASSERT_TRUE(talvenor::test::waitFor([&] { return form.isVisible(); }));
    ASSERT_EQ(form.ProfileView->RowCount(), 1);
    TKZCellParams cell;
    form.ProfileView->OnCellData(*form.ProfileView, 0, 1, 1, cell);
    EXPECT_EQ(cell.Text, "3.1.0");
    EXPECT_TRUE(form.grab().save(screenshotPath("profile-manager-data-version-" + locale)));
    // Leaves the next language an empty list again, so the default profile has to be made anew
    // there.
    form.Profiles().Clear();
  }
  LanguageManager().ChangeLocale("RUS");
}

TEST_F(ProfileManager, ANewProfileIsOfferedANameNoProfileHasAndTheLanguageMenuNamesTheLanguage) {
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TFormProfiler form;
    form.show();
    // Captioned as the main window's: by the language in use, never by the word "Language".
    EXPECT_EQ(form.Menu_Language->title(),
              locale == QLatin1String("RUS") ? QStringLiteral("Русский") : QStringLiteral("English"));
    // Fetched after the switch, because the suggested name is built from the word in the current
    // language.
    const QString word = LangText(QStringLiteral("Profile"));
    // With the word and the word plus " 2" taken, the first free name is the word plus " 3".
    for (const QString &taken : {word, word + QStringLiteral(" 2")}) {
      auto profile = std::make_unique<TProfile>();
      profile->SetID(taken.toUpper());  // names are told apart without regard to case
      profile->Folder = programData() + taken + u'/';
      form.Profiles().Add(std::move(profile), true);
    }
    QString offered, folder;
    ModalDriver driver({{"TFormProfile", [&](QWidget *w) {
                           auto *dialog = qobject_cast<TFormProfile *>(w);
                           offered = dialog->Edit_ID->text();
                           folder = dialog->Edit_Folder->Text();
                           dialog->grab().save(screenshotPath("profile-new-" + locale));
                           // Rejected after the texts were copied, so the offer is examined
                           // without a profile being added.
                           dialog->reject();
                         }}});
    form.ToolButton_AddClick();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(offered, word + QStringLiteral(" 3"));
    // The expected folder is put through SafeFolderName as well, so the check holds for whatever
    // characters the translated word contains.
    EXPECT_EQ(folder, programData() + TBasicSettings::SafeFolderName(word + QStringLiteral(" 3")) + u'/');
    form.grab().save(screenshotPath("profile-manager-" + locale));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}
