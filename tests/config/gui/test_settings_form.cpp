// The settings dialog offscreen in a private home: the tree and its pages, opening and keys, every
// key of [Settings] written and read back, stored junk, Cancel, the synchronisation task in a
// stand-in crontab, the reading options, masks, window mode, and the debug page's reports.
#include "tests/config/gui/modal_driver.h"
#include "tests/config/settings_sandbox.h"
#include "tests/support/private_desktop.h"
#include "tests/support/testsupport.h"

#include "audio/Audio_MixerDevice.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/JXHeadLabel.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZSpin.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "components/gui/TrayComp.h"
#include "config/gui/Class_SettingTree.h"
#include "config/gui/Form_Settings.h"
#include "config/gui/Frame_DataConfig.h"
#include "config/gui/Frame_Debug.h"
#include "config/gui/Settings_Gui.h"
#include "config/Settings_Ui.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/ThreadTimer.h"
#include "foundation/TimeUtil.h"
#include "foundation/gui/Language_Forms.h"
#include "foundation/gui/VCL_Functions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QUrl>
#include <QDir>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using talvenor::test::readFile;
using talvenor::test::waitFor;
using talvenor::test::writeFile;

namespace {

// Fixture of all the dialog tests. Each runs on the sandbox's home with its data under profile/,
// decides rights through two flags, and gets the text of unattended message boxes in a list.
// TearDown also puts back the process-wide state the dialog changes, so the tests do not depend on
// their order.
class SettingsFormTest : public SettingsSandbox {
protected:
  // The hooks read these flags through this each time they are called, so a test can change the
  // answer after SetUp, even between two openings of the same form.
  bool allow = true;
  bool admin = true;
  // Texts of the message boxes in the order they came. Tests check the size as well as the last
  // text, since an unexpected extra box is a failure too.
  QStringList boxes;

  // The sandbox must stand before start(), which takes its data folder from root(). The accuracies
  // are saved after start(), because a dialog that loads or applies settings writes them into the
  // global TimeUtil.
  void SetUp() override {
    SettingsSandbox::SetUp();
    start({QStringLiteral("/Data=") + root() + QStringLiteral("profile/")});
    TSettingsFormBaseHooks hooks;
    hooks.AllowSettings = [this] { return allow; };
    hooks.IsAdmin = [this] { return admin; };
    TSettingsForm::SetBaseHooks(std::move(hooks));
    TMessageBox::SetUnattendedReport([this](const QString &text) { boxes << text; });
    savedShow_ = TimeUtil.AccuracyShow;
    savedEdit_ = TimeUtil.AccuracyEdit;
  }
  // Both callbacks capture this, so they are cleared before the fixture is destroyed. The main
  // form was a local of the test body and is already gone here, so the registered pointer must be
  // dropped as well.
  void TearDown() override {
    TMessageBox::SetUnattendedReport({});
    TSettingsForm::SetBaseHooks({});
    SetApplicationMainForm(nullptr);
    TimeUtil.AccuracyShow = savedShow_;
    TimeUtil.AccuracyEdit = savedEdit_;
    // The masks are process-wide. Each gets the value a newly constructed model holds for its
    // type, so a mask typed in one test does not become the default that another test reads.
    for (TExtensionType t : {extMusic, extText, extVideo})
      TExtension::SetMask(t, TSettingsDialogModel().*maskOf(t));
    ExceptionUtil.Enable(false);
    ExceptionUtil.SetDebugLevel({});
    SettingsSandbox::TearDown();
  }
  // Answers a pointer to member, not a value, so the caller can apply it to whichever model it
  // likes. A type other than music or text falls through to the video mask.
  static QString TSettingsDialogModel::*maskOf(TExtensionType t) {
    return t == extMusic  ? &TSettingsDialogModel::Ext_MusicFiles
           : t == extText ? &TSettingsDialogModel::Ext_TextFiles
                          : &TSettingsDialogModel::Ext_VideoFiles;
  }
  TIniFile32 &ini() { return *Settings().IniFile_User; }
  QString key(const QString &name, const QString &section = QStringLiteral("Settings")) {
    return ini().StringRead(section, name, QStringLiteral("<none>"));
  }
  /// Opens the dialog modally, runs the step inside, and answers whether it opened.
  bool openWith(TSettingsForm &form, const QString &page, std::function<void(TSettingsForm &)> step) {
    // The driver has to exist before Execute, which blocks in the dialog's own loop; the step runs
    // from inside that loop. A step therefore ends by closing the form. When the dialog is refused
    // the step never runs, so done() is checked only after a real opening.
    ModalDriver driver({{"TSettingsForm", [&](QWidget *) { step(form); }}});
    const bool opened = form.Execute(nullptr, page);
    if (opened)
      EXPECT_TRUE(driver.done());
    return opened;
  }
  static void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w, k, m); }

private:
  TTimeAccuracy savedShow_{}, savedEdit_{};
};

// Walks the tree from top to bottom, parents before their children. A child is marked by two
// leading spaces whatever its depth, and a node without a page gives an empty name, so one list
// comparison checks both order and nesting.
QStringList treeNames(QTreeWidget *tree, TSettingTree &st) {
  QStringList names;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    TSettingNode *node = st.NodeOf(*it);
    names << ((*it)->parent() ? QStringLiteral("  ") : QString()) +
                 (node && node->Tab ? node->Tab->objectName() : QString());
  }
  return names;
}

}  // namespace

// Activation is followed through everything that depends on it: the active name, the heading, the
// page in the stack and the help keyword on the tree. They must change together, whether the page
// was chosen by name, by the current item or by node.
TEST_F(SettingsFormTest, TreeShowsThePagesInOrderWithHeadingAndHelp) {
  TSettingsForm form;
  EXPECT_EQ(treeNames(form.Tree_Settings, form.SettingsTree()),
            QStringList({"Settings_Program", "  Settings_Debug", "Settings_File", "Settings_Synch", "Settings_Users",
                         "Settings_Config", "  Settings_ImportConfig"}));
  EXPECT_EQ(form.SettingsTree().GetActiveNodeName(), "Settings_Program");
  EXPECT_EQ(form.Label_Settings_Top->Caption(), form.Settings_Program->windowTitle());
  form.SettingsTree().ActivateByControlName(QStringLiteral("Settings_ImportConfig"));
  EXPECT_EQ(form.PageControl_Settings->currentWidget(), form.Settings_ImportConfig);
  EXPECT_EQ(form.Tree_Settings->property("helpKeyword").toString(), "Common.Frame.DataConfig");
  // An empty or unknown name must leave the current page alone. The import page was activated just
  // before, so falling back to the first page would show up here.
  for (const QString &none : {QString(), QStringLiteral("NoSuchPage")}) {
    form.SettingsTree().ActivateByControlName(none);
    EXPECT_EQ(form.SettingsTree().GetActiveNodeName(), "Settings_ImportConfig");
  }
  // Clicking a node in the tree shows its page.
  form.Tree_Settings->setCurrentItem(form.Tree_Settings->topLevelItem(1));
  EXPECT_EQ(form.PageControl_Settings->currentWidget(), form.Settings_File);
  EXPECT_EQ(form.Tree_Settings->property("helpKeyword").toString(), "Base.Settings.Files");
  // A node without a page stands in with its first child that has one.
  TSettingTree &tree = form.SettingsTree();
  // The group has no page of its own and gets its only child on the next line. Activating the
  // group must therefore land on the synchronisation page, not leave the file page standing.
  QTreeWidgetItem *empty = tree.NewSetting(nullptr, nullptr, 0, QStringLiteral("Group"));
  tree.NewSetting(form.Settings_Synch, empty, 0, {});
  tree.ActivateNode(empty);
  EXPECT_EQ(form.PageControl_Settings->currentWidget(), form.Settings_Synch);
}

// One form is used for all three openings, because the last part depends on what the form
// remembers: the page that was active when it was closed.
TEST_F(SettingsFormTest, OpeningNeedsTheRightAndShowsTheNamedOrTheLastPage) {
  TSettingsForm form;
  allow = false;
  EXPECT_FALSE(openWith(form, QStringLiteral("Settings_Synch"), [](TSettingsForm &f) { f.reject(); }));
  allow = true;
  QString shown;
  ASSERT_TRUE(openWith(form, QStringLiteral("Settings_Synch"), [&](TSettingsForm &f) {
    shown = f.SettingsTree().GetActiveNodeName();
    // Ctrl+Shift+Enter does nothing; Ctrl+Enter is OK.
    key(f.Edit_Synch_Interval, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(f.isVisible());
    // Plain Enter in an edit field must not confirm the dialog; only the combination with Ctrl
    // alone does. Visibility is checked after each key to tell which of them closed the form.
    key(f.Edit_Synch_Interval, Qt::Key_Return);
    EXPECT_TRUE(f.isVisible());
    key(f.Edit_Synch_Interval, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
  }));
  EXPECT_EQ(shown, "Settings_Synch");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(key(QStringLiteral("Synch_ByNameSize")), "True");  // OK saved
  // An empty page name asks for the page left active by the previous opening. Escape then closes
  // with Rejected, which differs from the Accepted that the form still holds from before.
  ASSERT_TRUE(openWith(form, QString(), [&](TSettingsForm &f) {
    shown = f.SettingsTree().GetActiveNodeName();
    key(f.Tree_Settings, Qt::Key_Escape);
  }));
  EXPECT_EQ(shown, "Settings_Synch");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
}

// The users page and the import (which replaces the users with every other row) are an
// administrator's: asked for by name, neither opens, and neither comes back.
TEST_F(SettingsFormTest, NonAdministratorLosesTheUsersAndImportNodesForGood) {
  // Set before the form is built and left so for both openings. The second opening asks for the
  // import page on a form whose nodes were already removed by then.
  admin = false;
  TSettingsForm form;
  QStringList shown;
  for (const QString &page : {QStringLiteral("Settings_Users"), QStringLiteral("Settings_ImportConfig")})
    ASSERT_TRUE(openWith(form, page, [&](TSettingsForm &f) {
      shown << f.SettingsTree().GetActiveNodeName();
      f.reject();
    }));
  // Both requests end on the first page instead of the page asked for. The dialog itself still
  // opens, since AllowSettings and IsAdmin are separate questions.
  EXPECT_EQ(shown, QStringList({"Settings_Program", "Settings_Program"}));
  EXPECT_EQ(form.NodeAdmin, nullptr);
  EXPECT_EQ(form.NodeImport, nullptr);
  const QStringList names = treeNames(form.Tree_Settings, form.SettingsTree());
  EXPECT_FALSE(names.contains("Settings_Users"));
  EXPECT_FALSE(names.contains("  Settings_ImportConfig"));
  EXPECT_TRUE(names.contains("Settings_Config")) << "the backup page stays";
  // The freed nodes are nowhere: a language switch and activations by page (ASan watches).
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    // Retranslation goes over the form while two nodes are gone, so a pointer kept to either of
    // them would be used here. Two languages are taken so that at least one round is a real
    // change.
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    form.LanguageAfterLoadLanguage();
  }
  for (QWidget *page : {form.Settings_Users, form.Settings_ImportConfig}) {
    // The page widgets outlive their nodes and can still be passed in. Activating one by widget or
    // by name must find no node and leave the program page active.
    form.SettingsTree().ActivateControl(page);
    form.SettingsTree().ActivateByControlName(page->objectName());
    EXPECT_EQ(form.SettingsTree().GetActiveNodeName(), "Settings_Program");
  }
  // The full tree has seven nodes; without users and import five remain.
  EXPECT_EQ(form.SettingsTree().Count(), 5);
}

TEST_F(SettingsFormTest, FirstLoadDefaultsThenEveryKeyWrittenAndReadBack) {
  // Taken before a form is built, so it is the mask in force without a stored key. The empty ini
  // file must bring the same text into the edit.
  const QString music = TExtension::GetMask(extMusic);
  {
    // The inner block destroys the first dialog before the second one is built, so the read-back
    // below does not run beside a live form that still holds the changed controls.
    TSettingsForm form;
    form.SettingsLoad();
    // The defaults of a user ini file without keys.
    EXPECT_FALSE(form.Check_ConfirmOnExit->isChecked());
    EXPECT_TRUE(form.Check_Main_AutoUpdates->isChecked());
    EXPECT_TRUE(form.Check_UseRecycleBin->isChecked());
    EXPECT_EQ(form.Group_Program_Icon_Items->checkedId(), 0);
    EXPECT_EQ(form.Edit_Program_Title->text(), "");
    EXPECT_TRUE(form.Check_Main_UseArchive->isChecked());
    EXPECT_FALSE(form.Check_Main_ConfirmMove->isChecked());
    EXPECT_EQ(form.Edit_MusicFiles->text(), music);
    EXPECT_FALSE(form.Check_Tag_PreserveTimeStamp->isChecked());
    EXPECT_TRUE(form.Check_AutoSynch_ShowProgress->isChecked());
    EXPECT_EQ(form.Edit_Synch_Interval->ValueInt(), 1);
    EXPECT_EQ(form.Edit_Synch_Time->TimeMs(), 0);
    EXPECT_TRUE(form.Radio_Synch_Day->isChecked());
    for (QCheckBox *on :
         {form.Check_Info_TagFade, form.Check_Info_Tag, form.Check_Info_Info, form.Check_Synch_ByNameSize})
      EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    for (QCheckBox *off : {form.Check_Info_WaveForm, form.Check_Info_TrimFade})
      EXPECT_FALSE(off->isChecked());

    // Every control away from its default, then OK.
    for (QCheckBox *box : form.findChildren<QCheckBox *>())
      if (box->parent() != form.FrameDebug && !box->objectName().startsWith(QLatin1String("Check_Debug")))
        box->setChecked(!box->isChecked());
    // The values chosen from here on all differ from the defaults checked above, because a key
    // that is not written or not read back would otherwise pass unnoticed.
    form.Edit_Program_Title->setText(QStringLiteral("Studio 2"));
    // Index 3 is stored as 0.001 and read back as taMSec; index 2 in the next combo is stored as
    // 0.01 and read back as taSSec. The file holds the step as text, not the index.
    form.Combo_Accuracy_Show->setCurrentIndex(3);
    form.Combo_Accuracy_Edit->setCurrentIndex(2);
    form.Edit_MusicFiles->setText(QStringLiteral("*.mp3;*.flac"));
    // setText from code does not emit editingFinished, so the signal a user would cause by leaving
    // the field is sent by hand.
    emit form.Edit_MusicFiles->editingFinished();
    form.Radio_Synch_Hour->setChecked(true);
    // Set after the hour radio on purpose: the radio changes the interval's range, and 6 lies
    // within the 1 to 23 allowed for hours.
    form.Edit_Synch_Interval->SetValueInt(6);
    // 2 * 3600 + 30 * 60 is 9000 seconds, so the picker is given 9,000,000 milliseconds, which is
    // half past two.
    form.Edit_Synch_Time->SetTimeMs((2 * 3600 + 30 * 60) * 1000);
    emit form.Edit_Synch_Time->OnChange(nullptr);
    form.Button_Ok_Click();
  }
  // Only the presence of these keys is checked here. The toggling loop above turned each box over,
  // and the second dialog then samples the values.
  const QStringList flipped{"Main_ConfirmOnExit", "Main_AutoUpdates",      "Main_UseRecycleBin",     "Main_UseArchive",
                            "Main_ConfirmMove",   "Tag_PreserveTimeStamp", "AutoSynch_ShowProgress", "Info_TagFade",
                            "Info_Tag",           "Info_WaveForm",         "Info_TrimFade",          "Info_Info",
                            "Synch_ByNameSize"};
  const TSettingsDialogModel defaults;
  for (const QString &name : flipped)
    EXPECT_NE(key(name), "<none>") << name.toStdString();
  EXPECT_EQ(key("Main_Title"), "Studio 2");
  EXPECT_EQ(key("TimeAccuracy_Show"), "0.001");
  EXPECT_EQ(key("TimeAccuracy_Edit"), "0.01");
  EXPECT_EQ(key("Ext_MusicFiles"), "*.mp3;*.flac");
  EXPECT_EQ(key("AutoSynch_Hour"), "True");
  EXPECT_EQ(key("AutoSynch_Day"), "False");
  EXPECT_EQ(key("AutoSynch_Interval"), "6");
  // The icon group holds radio buttons, which the loop over check boxes does not touch, so its key
  // is written with the default item 0.
  EXPECT_EQ(key("Main_Icon"), "0");
  for (const char *name : {"Settings_Width", "AutoSynch_Time", "Ext_TextFiles", "Ext_VideoFiles"})
    EXPECT_NE(key(QString::fromLatin1(name)), "<none>") << name;
  // The dialog's own width goes to a section named after the form, while the width of the tree
  // inside it is kept under [Settings] as Settings_Width.
  EXPECT_NE(key("Width", "SettingsForm"), "<none>");
  EXPECT_EQ(TExtension::GetMask(extMusic), "*.mp3;*.flac");

  // A new dialog reads it all back.
  Settings().DialogModel = TSettingsDialogModel();
  // The shared model was reset on the line before, so a title or a box found changed in this form
  // comes from the ini file and not from the model the first dialog left behind.
  TSettingsForm again;
  again.SettingsLoad();
  EXPECT_TRUE(again.Check_ConfirmOnExit->isChecked());
  EXPECT_FALSE(again.Check_Info_Tag->isChecked());
  EXPECT_EQ(again.Edit_Program_Title->text(), "Studio 2");
  EXPECT_EQ(TimeUtil.AccuracyShow, taMSec);
  EXPECT_EQ(TimeUtil.AccuracyEdit, taSSec);
  EXPECT_TRUE(again.Radio_Synch_Hour->isChecked());
  EXPECT_EQ(again.Edit_Synch_Interval->ValueInt(), 6);
  EXPECT_EQ(again.Edit_Synch_Time->TimeMs(), (2 * 3600 + 30 * 60) * 1000);
  EXPECT_EQ(again.Edit_MusicFiles->text(), "*.mp3;*.flac");
  EXPECT_TRUE(Settings().DialogModel.Main_ConfirmOnExit);
  EXPECT_FALSE(Settings().DialogModel.Synch_ByNameSize);
}

// A box changes the shared model as soon as it is clicked, so Cancel cannot just close the dialog:
// it has to load the file again to take the change back.
TEST_F(SettingsFormTest, CancelReloadsWhatTheIniFileHolds) {
  TSettingsForm form;
  form.SettingsLoad();
  form.Button_Ok_Click();  // the keys are in the file now
  form.Check_ConfirmOnExit->setChecked(true);
  EXPECT_TRUE(Settings().DialogModel.Main_ConfirmOnExit);  // in force at once
  form.Edit_Program_Title->setText(QStringLiteral("Not kept"));
  // Two kinds of change are undone together: the box, which already reached the model, and the
  // title, which was only typed. Cancel writes nothing, so the stored key still reads False.
  form.Button_Cancel_Click();
  EXPECT_FALSE(form.Check_ConfirmOnExit->isChecked());
  EXPECT_FALSE(Settings().DialogModel.Main_ConfirmOnExit);
  EXPECT_EQ(form.Edit_Program_Title->text(), "");
  EXPECT_EQ(key("Main_ConfirmOnExit"), "False");
}

TEST_F(SettingsFormTest, StoredJunkIsRefusedOrBroughtIntoRange) {
  // One stored key with its raw text, and what must hold after loading. The check receives the
  // form, though some cases look only at the global state the load has set.
  struct Case {
    const char *key, *stored;
    std::function<void(TSettingsForm &)> check;
  };
  const QString music = TExtension::GetMask(extMusic);
  // Numbers out of range go to the nearest limit: for days 500 becomes 365 and 0 becomes 1. Values
  // that mean nothing are refused: icon 7 or -1 gives item 0, the step 0.5 leaves the accuracy as
  // it was, and a bad mask leaves the default. In a window 700 wide, a tree width of 99999 must
  // end at 400 or less.
  const Case cases[] = {
      {"Settings_Width", "99999", [](TSettingsForm &f) { EXPECT_LE(f.Panel_SettingsTree->width(), f.width() - 300); }},
      {"Settings_Width", "-5", [](TSettingsForm &f) { EXPECT_GE(f.Panel_SettingsTree->width(), 100); }},
      {"Main_Icon", "7", [](TSettingsForm &f) { EXPECT_EQ(f.Group_Program_Icon_Items->checkedId(), 0); }},
      {"Main_Icon", "-1", [](TSettingsForm &) { EXPECT_EQ(Settings().DialogModel.Main_Icon, 0); }},
      {"AutoSynch_Interval", "500", [](TSettingsForm &f) { EXPECT_EQ(f.Edit_Synch_Interval->ValueInt(), 365); }},
      {"AutoSynch_Interval", "0", [](TSettingsForm &f) { EXPECT_EQ(f.Edit_Synch_Interval->ValueInt(), 1); }},
      {"TimeAccuracy_Show", "0.5", [](TSettingsForm &) { EXPECT_EQ(TimeUtil.AccuracyShow, taDSec); }},
      {"Ext_MusicFiles", "", [music](TSettingsForm &f) { EXPECT_EQ(f.Edit_MusicFiles->text(), music); }},
      {"Ext_MusicFiles", "mp3;wav", [music](TSettingsForm &) { EXPECT_EQ(TExtension::GetMask(extMusic), music); }},
      {"Ext_MusicFiles", "*.mp3;;*.wav",
       [music](TSettingsForm &) { EXPECT_EQ(Settings().DialogModel.Ext_MusicFiles, music); }},
  };
  // Each round starts from a new model, a known accuracy and a section holding just the one key.
  // Without that, a value left by the case before could satisfy the check.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    Settings().DialogModel = TSettingsDialogModel();
    TimeUtil.AccuracyShow = taDSec;
    ini().DeleteSection(QStringLiteral("Settings"));
    ini().StringWrite(QStringLiteral("Settings"), QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
    TSettingsForm form;
    // The size is fixed and the form shown before loading because the tree's width is limited
    // against the window's width, which should be the real one by then.
    form.resize(700, 500);
    form.show();
    form.SettingsLoad();
    c.check(form);
    form.hide();
  }
  // An interval in range for days is brought into range for hours.
  ini().DeleteSection(QStringLiteral("Settings"));
  // Both period keys are written, so the file is unambiguous. 100 would stand for days, where the
  // limit is 365, but for hours it must come down to 23. The limit therefore depends on the period
  // loaded with it.
  ini().StringWrite(QStringLiteral("Settings"), QStringLiteral("AutoSynch_Hour"), QStringLiteral("True"));
  ini().StringWrite(QStringLiteral("Settings"), QStringLiteral("AutoSynch_Day"), QStringLiteral("False"));
  ini().StringWrite(QStringLiteral("Settings"), QStringLiteral("AutoSynch_Interval"), QStringLiteral("100"));
  TSettingsForm form;
  form.SettingsLoad();
  EXPECT_EQ(form.Edit_Synch_Interval->ValueInt(), 23);
}

// The lower limit is 1 under the hour radio; the upper one moves from 23 to 365 as the period
// changes. No apply or load is needed, the radios act at once.
TEST_F(SettingsFormTest, PeriodRadiosSetTheIntervalsRange) {
  TSettingsForm form;
  form.Radio_Synch_Hour->setChecked(true);
  EXPECT_EQ(form.Edit_Synch_Interval->MaxValue(), 23);
  EXPECT_EQ(form.Edit_Synch_Interval->MinValue(), 1);
  form.Radio_Synch_Day->setChecked(true);
  EXPECT_EQ(form.Edit_Synch_Interval->MaxValue(), 365);
}

TEST_F(SettingsFormTest, MasksRefuseEmptyOrMalformedTextAndKeepTheLastGoodOne) {
  TSettingsForm form;
  form.SettingsLoad();
  // kept is what both the edit and the process-wide mask must show afterwards, which for a refused
  // text is the last accepted one.
  struct Case {
    const char *typed;
    const char *kept;
  };
  // The order matters, since each case starts from what the one before left. The first mask is
  // accepted, space after the semicolon included. The next six are refused: empty, blanks, *.*, no
  // star and dot, a trailing semicolon, and a space inside an extension. The last is good again
  // and replaces the kept one.
  const Case cases[] = {
      {"*.mp3; *.ogg", "*.mp3; *.ogg"}, {"", "*.mp3; *.ogg"},       {"   ", "*.mp3; *.ogg"},    {"*.*", "*.mp3; *.ogg"},
      {"mp3", "*.mp3; *.ogg"},          {"*.mp3;", "*.mp3; *.ogg"}, {"*.m p3", "*.mp3; *.ogg"}, {"*.wav", "*.wav"},
  };
  for (const Case &c : cases) {
    form.Edit_MusicFiles->setText(QString::fromLatin1(c.typed));
    form.SettingsApply();
    EXPECT_EQ(form.Edit_MusicFiles->text(), c.kept) << c.typed;
    EXPECT_EQ(TExtension::GetMask(extMusic), c.kept) << c.typed;
  }
}

TEST_F(SettingsFormTest, ReadingOptionsFollowTheirBoxes) {
  TSettingsForm form;
  struct Case {
    bool info, tag, tagFade, wave, trim, preserve;
  };
  // The cases differ from row to row in nearly every box, so an option wired to the wrong box
  // shows up. The third and fourth rows turn the two tag boxes on one at a time.
  const Case cases[] = {{true, true, true, false, false, false},
                        {false, false, false, true, true, true},
                        {true, false, true, false, false, false},
                        {false, true, false, false, true, false}};
  for (const Case &c : cases) {
    form.Check_Info_Info->setChecked(c.info);
    form.Check_Info_Tag->setChecked(c.tag);
    form.Check_Info_TagFade->setChecked(c.tagFade);
    form.Check_Info_WaveForm->setChecked(c.wave);
    form.Check_Info_TrimFade->setChecked(c.trim);
    form.Check_Tag_PreserveTimeStamp->setChecked(c.preserve);
    // What reading a file takes follows the boxes at once (the base reads its set from the model,
    // ReadingFileInfoTypes), before the dialog is confirmed.
    const TSettingsDialogModel &boxes = Settings().DialogModel;
    // Here boxes is a local reference to the dialog's model and hides the fixture's list of
    // message texts of the same name.
    EXPECT_EQ(boxes.Info_Info, c.info);
    EXPECT_EQ(boxes.Info_Tag, c.tag);
    EXPECT_EQ(boxes.Info_TagFade, c.tagFade);
    EXPECT_EQ(boxes.Info_WaveForm, c.wave);
    EXPECT_EQ(boxes.Info_TrimFade, c.trim);
    // Two stages are kept apart: the model follows a click directly, whereas the read mode checked
    // below is looked at only after the apply.
    form.SettingsApply();
    const TMediaReadMode &m = Settings().Mode_MediaLoad;
    EXPECT_EQ(m.Info_ReadInfo, c.info);
    EXPECT_EQ(m.Tag_Title, c.tag);
    EXPECT_EQ(m.Tag_Fade, c.tagFade);
    // Tags have to be read when either tag box is on. In the third case tag is off and tagFade on,
    // which gives true; in the second both are off, which gives false.
    EXPECT_EQ(m.Info_ReadTag, c.tag || c.tagFade);
    EXPECT_EQ(m.Info_ReadWaveForm, c.wave);
    EXPECT_EQ(m.Info_TrimFade, c.trim);
    EXPECT_EQ(m.Tag_PreserveFileTime, c.preserve);
    EXPECT_TRUE(m.Fade_ReadWaveForm);  // the defaults stay
    // Playing uses the same mode as loading, compared as a whole, so a field set in only one of
    // them fails here.
    EXPECT_EQ(Settings().Mode_MediaPlay, m);
  }
}

TEST_F(SettingsFormTest, BlankTitleGivesTheFullProgramName) {
  // The window is declared before the form, so it outlives it. It has to be registered as the main
  // form, because the title is applied there and not to the dialog.
  QWidget main;
  main.setObjectName(QStringLiteral("Talvenor"));
  SetApplicationMainForm(&main);
  TSettingsForm form;
  // Three blanks count as no title, just like an empty text, and both bring back the full program
  // name. The real title comes first, so the blank cases have something to replace.
  for (const auto &[typed, caption] : {std::pair{QStringLiteral("Studio A"), QStringLiteral("Studio A")},
                                       {QStringLiteral("   "), Settings().Info_FullProgramName},
                                       {QString(), Settings().Info_FullProgramName}}) {
    form.Edit_Program_Title->setText(typed);
    form.SettingsApply();
    EXPECT_EQ(main.windowTitle(), caption);
  }
}

TEST_F(SettingsFormTest, TrayItemNeedsATrayHost) {
  QWidget main;
  // The tray object gets the window as its parent, which also deletes it; the test must not delete
  // it itself.
  auto *tray = new TTrayComp(&main);
  tray->setObjectName(QStringLiteral("TrayComp"));
  SetApplicationMainForm(&main);
  // The stored choice is the tray item and stays in the file for both rounds. Only the presence of
  // a host differs between them.
  ini().IntegerWrite(QStringLiteral("Settings"), QStringLiteral("Main_Icon"), 1);
  for (bool host : {false, true}) {
    SCOPED_TRACE(host);
    Settings().DialogModel = TSettingsDialogModel();
    TSettingsForm form;
    // Replaced before SettingsLoad, because loading is when the tray item is enabled and the
    // stored choice is accepted or dropped.
    form.TrayHostAvailable = [host] { return host; };
    form.SettingsLoad();
    EXPECT_EQ(form.Group_Program_Icon_Items->button(1)->isEnabled(), host);
    // Without a host, item 1 is disabled and the choice falls back to 0. The program then stays in
    // the task bar, as otherwise neither an icon nor a task bar button would lead to its window.
    EXPECT_EQ(form.Group_Program_Icon_Items->checkedId(), host ? 1 : 0);
    EXPECT_EQ(tray->ShowIcon(), host);
    EXPECT_EQ(tray->ShowInTaskBar(), !host);
  }
}

TEST_F(SettingsFormTest, UnpluggedPreviewDeviceIsKeptUnlessAnotherIsPicked) {
  // The stored device is one the machine does not list. Loading must neither fail nor overwrite
  // this text, since the device may be plugged in again later.
  ini().StringWrite(QStringLiteral("Settings"), QStringLiteral("Play_Headphones_ID"),
                    QStringLiteral("gone/Unplugged USB"));
  TSettingsForm form;
  form.SettingsLoad();  // the combo shows the device the list falls back to
  // The preview plays on a device that is there.
  EXPECT_GE(Settings().Devices_Play().IndexOf(Settings().Device_Play(0)), 0);
  // Confirming without touching the combo must keep the stored device, although the combo shows
  // another one. Only a pick by the user may replace it.
  form.Button_Ok_Click();
  EXPECT_EQ(key("Play_Headphones_ID"), "gone/Unplugged USB");
  // With at least two entries the last one differs from the first, so picking it below is a real
  // change.
  ASSERT_GT(form.Combo_PlayDevices->count(), 1);
  // The device picked is the one played on, before the dialog is confirmed.
  const int last = form.Combo_PlayDevices->count() - 1;
  form.Combo_PlayDevices->setCurrentIndex(last);
  // setCurrentIndex alone does not emit activated, which stands for a choice made by the user.
  // That difference lets the form tell a pick from its own filling of the combo.
  emit form.Combo_PlayDevices->activated(last);
  EXPECT_EQ(Settings().Device_Play(0), Settings().Devices_Play()[last]);
  form.Button_Ok_Click();
  EXPECT_EQ(key("Play_Headphones_ID"), BassPlayDevices()[last]->FullID());
  Settings().DialogModel.Play_Headphones_ID.clear();  // none chosen: the first device
  EXPECT_EQ(Settings().Device_Play(0), Settings().Devices_Play()[0]);
}

namespace {

class SynchTask : public SettingsFormTest {
protected:
  void SetUp() override {
    SettingsFormTest::SetUp();
    crontab_.emplace(root());
    ASSERT_TRUE(crontab_->ok());
    table_ = crontab_->table();
  }
  void TearDown() override {
    crontab_.reset();
    SettingsFormTest::TearDown();
  }
  // Reads the file anew on each call, so a test sees the table as the last create or delete left
  // it.
  QString table() const { return QString::fromUtf8(readFile(table_)); }
  // Optional because it needs root(), which is known only after the base SetUp, and because
  // TearDown must be able to end it early.
  std::optional<talvenor::test::FakeCrontab> crontab_;
  QString table_;
};

TEST_F(SettingsFormTest, SendButtonMailsTheLogOnceTheProgramCanSendMail) {
  ExceptionUtil.SetLogFolder(root());
  const QString log = ExceptionUtil.GetLogFileName();
  // A log left from elsewhere would let the first click send something; this test begins with the
  // case of no log at all.
  QFile::remove(log);
  TSettingsForm form;
  TFrameDebug &page = *form.FrameDebug;
  EXPECT_FALSE(page.Button_SendLogFile->isEnabled());  // no mail routine yet
  QStringList sent;
  QString answer;
  // Stands in for the program's mail routine: it records the four arguments and returns answer. An
  // empty answer means the mail was sent, any other text is the error to be shown.
  page.SendLogFile = [&](const QString &ARecipient, const QString &AAddress, const QString &ASubject,
                         const QString &AFileName) {
    sent = {ARecipient, AAddress, ASubject, AFileName};
    return answer;
  };
  // Assigning the routine does not refresh the button by itself, so whoever installs it later than
  // the form's construction has to make this call.
  page.UpdateSendButton();
  ASSERT_TRUE(page.Button_SendLogFile->isEnabled());

  page.Button_SendLogFile->click();  // no log: nothing sent, the box names the file
  EXPECT_TRUE(sent.isEmpty());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.last().contains(log)) << boxes.last().toStdString();

  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report\n");
  }
  // The log exists now and answer is still empty, so the routine is called and the number of boxes
  // stays at the one from the first click.
  page.Button_SendLogFile->click();
  const TSettings &settings = Settings();
  EXPECT_EQ(sent, QStringList({QStringLiteral("User"), settings.Info_LogEmail,
                               QStringLiteral("Debug: ") + settings.Info_FullProgramName + QStringLiteral(" [ver. ") +
                                   settings.Info_Version + QStringLiteral("]"),
                               log}));
  EXPECT_EQ(boxes.size(), 1);  // sent: no box

  answer = QStringLiteral("MAPI not found!");
  page.Button_SendLogFile->click();
  ASSERT_EQ(boxes.size(), 2);
  // The routine's error text must be the last line of the box, after a line break and with nothing
  // added behind it.
  EXPECT_TRUE(boxes.last().endsWith(QLatin1String("\nMAPI not found!"))) << boxes.last().toStdString();
  QFile::remove(log);
  ExceptionUtil.SetLogFolder(QString());
}

}  // namespace

TEST_F(SynchTask, CreateWritesOneCrontabLineAndDeleteRemovesIt) {
  TSettingsForm form;
  // Folder_Data ends in a separator, and the task's argument is expected without it, so one
  // character is cut off.
  const QString folder = Settings().Folder_Data.chopped(1);
  struct Case {
    bool hours;
    int interval;
    int seconds;
    const char *schedule;
  };
  // 9000 seconds is 02:30, so the first schedule has minute 30, hour 2 and every third day. For
  // hours only the minutes of the time count: 900 seconds gives minute 15, in every sixth hour.
  const Case cases[] = {{false, 3, 2 * 3600 + 30 * 60, "30 2 */3 * *"}, {true, 6, 15 * 60, "15 */6 * * *"}};
  for (const Case &c : cases) {
    (c.hours ? form.Radio_Synch_Hour : form.Radio_Synch_Day)->setChecked(true);
    form.Edit_Synch_Interval->SetValueInt(c.interval);
    form.Edit_Synch_Time->SetTimeMs(c.seconds * 1000LL);
    form.Button_Sync_CreateClick();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().contains("SUCCESS:")) << boxes.last().toStdString();
    const QString text = table();
    // The second round creates the task again over the first one. A single occurrence of the name
    // shows that the old entry was replaced, not joined by another.
    EXPECT_EQ(text.count(TSettingsForm::SynchTaskName()), 1) << text.toStdString();
    // value(0) answers an empty string when no line matches, so a missing entry fails the
    // comparisons below instead of reading past the end of the list.
    const QString line = text.split('\n').filter(QStringLiteral("'/Synch'")).value(0);
    EXPECT_TRUE(line.startsWith(QString::fromLatin1(c.schedule) + QStringLiteral(" '/usr/bin/env'")))
        << line.toStdString();
    // Cron starts its jobs with a sparse environment, so the configuration folder has to be handed
    // over in the line itself. Without it the task would look for its settings in the default
    // place.
    EXPECT_TRUE(line.contains(QStringLiteral("'XDG_CONFIG_HOME=") + root() + QStringLiteral("config'")));
    EXPECT_TRUE(line.contains(QStringLiteral("'/Data=") + folder + QStringLiteral("' '/Synch'"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("PASSWORD")));
  }
  form.Button_Sync_DeleteClick();
  // Both the command and the task's name must be gone, so a leftover comment or label line would
  // fail as well.
  EXPECT_FALSE(table().contains(QStringLiteral("/Synch")));
  EXPECT_FALSE(table().contains(TSettingsForm::SynchTaskName()));
}

// ---------------------------------------------------------------------------------------------
// The debug page

TEST_F(SettingsFormTest, DebugKeysStandOnlyInTheEmptyNamedSection) {
  {
    // The timers box is left alone, which is why its key is expected as False: all four keys are
    // written on OK, not just the ones that are on.
    TSettingsForm form;
    form.FrameDebug->Check_Debug_Load->setChecked(true);
    form.FrameDebug->Check_Debug->setChecked(true);
    form.FrameDebug->Check_Debug_Threads->setChecked(true);
    form.Button_Ok_Click();
  }
  for (const auto &[name, value] :
       {std::pair{"DebugLoad", "True"}, {"Debug", "True"}, {"DebugTimers", "False"}, {"DebugThreads", "True"}}) {
    // The unnamed section is asked for explicitly, while the next line leaves the section out and
    // so looks in [Settings], where none of these keys may appear.
    EXPECT_EQ(key(QString::fromLatin1(name), QString()), value) << name;
    EXPECT_EQ(key(QString::fromLatin1(name)), "<none>") << name;
  }
  ExceptionUtil.Enable(false);
  // Read back only while "DebugLoad" is on.
  for (bool load : {true, false}) {
    // Only this switch changes between the rounds; Debug and DebugThreads remain True in the file.
    // With the switch off the boxes must stay clear all the same, and the threads box disabled.
    ini().BooleanWrite(QString(), QStringLiteral("DebugLoad"), load);
    TSettingsForm form;
    form.SettingsLoad();
    EXPECT_EQ(form.FrameDebug->Check_Debug->isChecked(), load);
    EXPECT_EQ(form.FrameDebug->Check_Debug_Threads->isChecked(), load);
    EXPECT_EQ(form.FrameDebug->Check_Debug_Threads->isEnabled(), load);
    // The utility is global and could have been turned on by the load, so it is switched off
    // before the next round or the next test.
    ExceptionUtil.Enable(false);
  }
}

TEST_F(SettingsFormTest, DebugBoxesDriveTheExceptionUtility) {
  // A combination of environment and boxes, followed by the state of the exception utility it must
  // lead to.
  struct Case {
    const char *env;  // QUARVELIX_DEBUG; none: unset
    bool debug, timers, threads;
    bool forceLog;
    TExceptionDebugLevelSet level;
  };
  // In these rows forceLog is true exactly when the Debug box is off and the variable is not "1":
  // unset and empty count alike. The level is built from the timers and threads boxes alone, so in
  // the fourth row it holds edlTimer although Debug is off.
  const Case cases[] = {
      {nullptr, false, false, false, true, {}},
      {nullptr, true, false, false, false, {}},
      {nullptr, true, true, true, false, edlTimer | edlThread},
      {nullptr, false, true, false, true, edlTimer},  // the boxes count while disabled too
      {"", false, false, true, true, edlThread},
      {"1", false, false, false, false, {}},
      {"1", true, true, false, false, edlTimer},
  };
  const QByteArray saved = qgetenv("QUARVELIX_DEBUG");
  // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
  // set is remembered separately to restore exactly what was there.
  const bool wasSet = qEnvironmentVariableIsSet("QUARVELIX_DEBUG");
  TSettingsForm form;
  TFrameDebug &page = *form.FrameDebug;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.env ? c.env : "unset") << c.debug << c.timers << c.threads);
    // The variable has to be in place before SettingsApply, after which its effect on the forced
    // log is checked.
    if (c.env)
      qputenv("QUARVELIX_DEBUG", c.env);
    else
      qunsetenv("QUARVELIX_DEBUG");
    page.Check_Debug->setChecked(c.debug);
    page.Check_Debug_Timers->setChecked(c.timers);
    page.Check_Debug_Threads->setChecked(c.threads);
    // The timers box follows Debug at once, before the apply. Being disabled only stops the user:
    // setChecked still works from code, which is how the rows with Debug off get their boxes.
    EXPECT_EQ(page.Check_Debug_Timers->isEnabled(), c.debug);
    page.SettingsApply();
    EXPECT_EQ(ExceptionUtil.IsActive(), c.debug);
    EXPECT_EQ(ExceptionUtil.IsForceLog(), c.forceLog);
    EXPECT_EQ(ExceptionUtil.DebugLevel(), c.level);
  }
  if (wasSet)
    qputenv("QUARVELIX_DEBUG", saved);
  else
    qunsetenv("QUARVELIX_DEBUG");
}

TEST_F(SettingsFormTest, CtrlShiftEOnEachBoxLogsOneReportOfItsThread) {
  qunsetenv("QUARVELIX_DEBUG");
  ExceptionUtil.SetLogFolder(root());
  const QString log = ExceptionUtil.GetLogFileName();
  TSettingsForm form;
  TFrameDebug &page = *form.FrameDebug;
  page.Check_Debug->setChecked(true);  // names threads and timers; without a window procedure only logged
  page.Check_Debug_Timers->setChecked(true);
  page.Check_Debug_Threads->setChecked(true);
  struct Case {
    QCheckBox *box;
    const char *message;
    const char *names;  // what the report names: its timer or thread; none for the main thread
  };
  // The three boxes raise their errors in different places: directly, from a timer and from a
  // thread. The names show that the report tells them apart; the first case has none to look for.
  const Case cases[] = {{page.Check_Debug, "Test Error Message", nullptr},
                        {page.Check_Debug_Timers, "Timer Test Error Message", "FErrTimer"},
                        {page.Check_Debug_Threads, "Thread Test Error Message", "ThreadUtil.AnonymousThread"}};
  for (const Case &c : cases) {
    // Each case starts without a log, so the text waited for and the count below belong to this
    // box alone.
    QFile::remove(log);
    // Other modifiers do nothing.
    QTest::keyClick(c.box, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(c.box, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(c.box, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // The timer's and the thread's reports arrive some time after the key press, so the file is
    // polled for up to ten seconds.
    ASSERT_TRUE(waitFor([&] { return QString::fromUtf8(readFile(log)).contains(QLatin1String(c.message)); }, 10000))
        << c.message;
    QTest::qWait(300);  // a second report would come now
    const QString text = QString::fromUtf8(readFile(log));
    // This text is contained in all three messages, so the count covers a report from another box
    // too, as well as one caused by the two key presses with the wrong modifiers.
    EXPECT_EQ(text.count(QStringLiteral("Test Error Message")), 1) << text.toStdString();
    if (c.names)
      EXPECT_TRUE(text.contains(QLatin1String(c.names))) << text.toStdString();
  }
  EXPECT_FALSE(page.ErrTimer().Enabled());  // it stopped itself
  ExceptionUtil.SetLogFolder(QString());
}

namespace {

/// A turn of the mouse wheel over the middle of a widget.
void wheel(QWidget *w, int steps) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // 120 units of angle are one notch of an ordinary wheel. A positive number of steps turns it up,
  // a negative one down.
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // The event is handed straight to the widget and handled before the call returns, so the caller
  // can check the value on the next line. The position of the real pointer plays no part.
  QApplication::sendEvent(w, &event);
}

}  // namespace

TEST_F(SettingsFormTest, BackupPageFitsTheDefaultSizeInBothLanguages) {
  TSettingsForm form;
  // The same form goes through both languages, because longer captions can make the groups taller
  // or wider than the page.
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    form.LanguageAfterLoadLanguage();
    ASSERT_TRUE(openWith(form, QStringLiteral("Settings_Config"), [&](TSettingsForm &f) {
      // Pending layout work has to be done before anything is measured; the sizes read earlier
      // would be those from before the page was shown.
      QApplication::processEvents();
      TFrameDataConfig *page = f.FrameDataConfig;
      auto *scroll = f.findChild<QScrollArea *>(QStringLiteral("ScrollBox_Config"));
      ASSERT_NE(scroll, nullptr);
      // Everything on the page without scrolling, the last groups too.
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
      for (QWidget *w :
           {static_cast<QWidget *>(page->Group_Backup_Settings), static_cast<QWidget *>(page->Group_Backup_Actions),
            static_cast<QWidget *>(page->Group_Backup_ArchiveExt)}) {
        // The group's rectangle is moved into the viewport's coordinates. Containment then means
        // wholly visible, which also catches a group cut off at the side.
        const QRect shown(w->mapTo(scroll->viewport(), QPoint()), w->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << w->objectName().toStdString();
      }
      // The time picker keeps its digits together, as the synchronisation page's does.
      EXPECT_LE(page->Edit_Backup_Time->width(), 110);
      // The wheel belongs to a spin box only while it has the focus.
      page->Edit_Backup_Interval->SetValue(7);
      // Puts the focus on a control that is neither of the two, so both wheel turns below must be
      // ignored. Otherwise scrolling the page would change a setting by accident.
      f.Button_Ok->setFocus();
      wheel(page->Edit_Backup_Interval, -1);
      wheel(page->Edit_Backup_Time, 1);
      EXPECT_EQ(page->Edit_Backup_Interval->ValueInt(), 7);
      EXPECT_EQ(page->Edit_Backup_Time->TimeStr(), "00:00:00");
      page->Edit_Backup_Interval->setFocus();
      // With the focus, one notch down takes the interval from 7 to 6. This shows that the turns
      // above were ignored for lack of focus and not because the event never arrived.
      wheel(page->Edit_Backup_Interval, -1);
      EXPECT_EQ(page->Edit_Backup_Interval->ValueInt(), 6);
      // The pictures are saved beside the test program for a look by eye; no check depends on
      // them.
      f.grab().save(QCoreApplication::applicationDirPath() + "/settings-backup-" + locale + ".png");
      f.SettingsTree().ActivateByControlName(QStringLiteral("Settings_Synch"));
      QApplication::processEvents();
      EXPECT_EQ(page->Edit_Backup_Time->width(), f.Edit_Synch_Time->width());
      f.grab().save(QCoreApplication::applicationDirPath() + "/settings-synch-" + locale + ".png");

      f.SettingsTree().ActivateByControlName(QStringLiteral("Settings_Users"));
      QApplication::processEvents();
      // The administrator column's caption is not cut.
      QHeaderView *header = f.ListView_Users->horizontalHeader();
      // A section narrower than its size hint would cut its caption, so each column is compared
      // with its own hint, and the caption is printed on failure.
      for (int i = 0; i < header->count(); ++i)
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
            << f.ListView_Users->model()->headerData(i, Qt::Horizontal).toString().toStdString();
      f.grab().save(QCoreApplication::applicationDirPath() + "/settings-users-" + locale + ".png");
      f.reject();
    }));
  }
  // The language is process-wide and TearDown does not reset it, so the test returns to English
  // itself.
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(SettingsFormTest, ARestartAskedInTheDialogClosesItWithTheMainWindow) {
  QWidget main;
  main.show();
  SetApplicationMainForm(&main);
  InstallSettingsGui();  // the restart closes the program's windows through it
  TSettingsForm form;
  // Starts as true, so the check also fails if the step never gets to set it.
  bool leftOnScreen = true;
  ASSERT_TRUE(openWith(form, QStringLiteral("Settings_Config"), [&](TSettingsForm &f) {
    // What a restore or a reset started on the backup page ends with.
    Settings().RestartApplication(false, true);
    // Read straight after the call, since the restart must close the dialog by itself. The
    // rejection that follows is only a way out of the modal loop, to let a failing test end
    // instead of hanging.
    leftOnScreen = f.isVisible();
    if (leftOnScreen)
      f.reject();
  }));
  EXPECT_FALSE(leftOnScreen);
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(Settings().RestartMode, rmApplication);
  // The restart mode, the exit flag and the hooks outlive this test and are not covered by
  // TearDown, so they are put back here.
  Settings().RestartMode = rmNone;
  Settings().IsExitWithoutSaving = false;
  TSettingsUi::SetHooks({});
  TBasicSettings::SetCloseMainWindowHook({});
}

TEST_F(SettingsFormTest, TheUsersListFollowsALanguageSwitchAndSaysNoForOthers) {
  // SetBaseHooks takes a whole set in place of the fixture's, so the two rights have to be given
  // again along with the user list.
  TSettingsFormBaseHooks hooks;
  hooks.AllowSettings = [] { return true; };
  hooks.IsAdmin = [] { return true; };
  // Two users, the first an administrator, as a base would list them.
  struct TwoUsers : ISettingsUsers {
    void Load() override {}
    int Count() const override { return 2; }
    QString Name(int row) const override { return row == 0 ? QStringLiteral("Admin") : QStringLiteral("Ведущий"); }
    bool IsAdmin(int row) const override { return row == 0; }
    bool Add(QWidget *) override { return false; }
    bool Edit(QWidget *, int) override { return false; }
    bool Delete(QWidget *, int) override { return false; }
  };
  // The form gets a new list object from this factory and owns it. The hooks are installed before
  // the form is built, so it sees them from the start.
  hooks.NewUsers = [] { return std::make_unique<TwoUsers>(); };
  TSettingsForm::SetBaseHooks(std::move(hooks));
  TSettingsForm form;
  ASSERT_TRUE(openWith(form, QStringLiteral("Settings_Users"), [&](TSettingsForm &f) {
    // Russian comes first so that both rounds are real switches while the dialog is open: from
    // English to Russian and back again.
    for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
      SCOPED_TRACE(locale.toStdString());
      // As the language menu switches, with the dialog open.
      LanguageManager().ChangeLocale(locale);
      TranslateOpenForms();
      QApplication::processEvents();
      QAbstractItemModel *model = f.ListView_Users->model();
      EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), LangText(QStringLiteral("Settings_Column_User")));
      EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), LangText(QStringLiteral("Settings_Column_Admin")));
      const bool russian = locale == QLatin1String("RUS");
      // The first line of the text is cut off, which leaves the rows. The user names must stay as
      // they are, while the administrator column changes its words; the second row must say no,
      // not stay empty.
      EXPECT_EQ(f.ListView_Users->AsText(QStringLiteral("\n"), QStringLiteral("|")).section(u'\n', 1),
                russian ? QStringLiteral("Admin|Да\nВедущий|Нет") : QStringLiteral("Admin|Yes\nВедущий|No"));
      f.grab().save(QCoreApplication::applicationDirPath() + "/settings-users-switched-" + locale + ".png");
    }
    f.reject();
  }));
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(SettingsFormTest, ThePageTreeShowsItsLongestCaptionWholeInEitherLanguage) {
  // The starting language matters, because the tree's width is first worked out in it. Each
  // language therefore takes a turn as the one the form is built in.
  for (const QString &first : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(first.toStdString());
    LanguageManager().ChangeLocale(first);
    TSettingsForm form;
    // The width an earlier run saved for a tree it never showed (a hidden widget is 100 wide).
    ini().IntegerWrite(QStringLiteral("Settings"), QStringLiteral("Settings_Width"), 100);
    // The saved 100 is too narrow for the captions, so loading it must not be the last word: the
    // tree has to be widened by the time it is shown.
    form.SettingsLoad();  // as the main window does after the login
    // On the backup page, the widest of them.
    ASSERT_TRUE(openWith(form, QStringLiteral("Settings_Config"), [&](TSettingsForm &f) {
      // Opened in one language, then switched live to the other.
      for (const QString &locale :
           {first, first == QLatin1String("RUS") ? QStringLiteral("ENG") : QStringLiteral("RUS")}) {
        SCOPED_TRACE(locale.toStdString());
        // The first round measures the dialog just as it opened. Only the second one switches the
        // language, with the form still on screen.
        if (locale != first) {
          LanguageManager().ChangeLocale(locale);
          TranslateOpenForms();
        }
        QApplication::processEvents();
        QTreeWidget *tree = f.Tree_Settings;
        // The cast is needed because QTreeView redeclares this function as protected, while the
        // base class has it public.
        EXPECT_LE(static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0), tree->viewport()->width());
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
          // A second measure, item by item: the row's left edge contains the indentation, and the
          // caption's width in the tree's font is added to it. On failure this names the caption
          // that does not fit.
          const QRect row = tree->visualItemRect(*it);
          EXPECT_LE(row.left() + tree->fontMetrics().horizontalAdvance((*it)->text(0)), tree->viewport()->width())
              << (*it)->text(0).toStdString();
        }
        f.grab().save(QCoreApplication::applicationDirPath() + "/settings-tree-" + first + "-" + locale + ".png");
      }
      f.reject();
    }));
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

namespace {

// Receives the addresses in place of a desktop program. It has to be a QObject with a slot, as
// QDesktopServices calls its handler by name, and this is why the moc output is included at the
// end.
class OpenedUrls : public QObject {
  Q_OBJECT
public:
  QStringList urls;
public slots:
  // Kept as a local path, so it can be compared directly with the log's file name.
  void open(const QUrl &url) { urls << url.toLocalFile(); }
};

}  // namespace

// "Show the file" of the error log opens the log itself in the desktop's program for texts;
// without one a box says where the file is, in words for a file, in either language.
TEST_F(SettingsFormTest, ShowTheFileOpensTheLogInTheProgramForTextsOrSaysWhereItIs) {
  ExceptionUtil.SetLogFolder(root());
  const QString log = ExceptionUtil.GetLogFileName();
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report\n");
  }
  // A desktop of the test's own, first with no program for anything.
  const QString desktop = root() + QStringLiteral("desktop/");
  // Holds for the rest of the test. Without it the outcome would depend on the programs installed
  // on the machine that runs the test.
  const talvenor::test::PrivateDesktop desktopOfItsOwn(desktop);
  OpenedUrls opened;
  // File addresses go to the recorder from here on, so no real program is started and the list
  // shows whether an opening was attempted.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  TSettingsForm form;
  TFrameDebug &page = *form.FrameDebug;
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    boxes.clear();
    QTest::mouseClick(page.Button_ShowLog, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(log)) << boxes[0].toStdString();
    // Only the part of the translated message before its %s is compared, because the file name
    // stands in the box at that place.
    EXPECT_TRUE(
        boxes[0].contains(LangText(QStringLiteral("FileNotShown")).section(QStringLiteral("%s"), 0, 0).trimmed()))
        << boxes[0].toStdString();
    // With no program for texts the file must not be handed over at all; the box is the whole
    // answer.
    EXPECT_TRUE(opened.urls.isEmpty());
  }
  // The desktop names a program for texts: the log opens in it, nothing is said.
  ASSERT_TRUE(writeFile(desktop + QStringLiteral("applications/texts.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Texts\nExec=true %f\nMimeType=text/plain;\n"));
  // The first file describes a program that can show plain text, this one makes it the default.
  // The same button on the same form must now take the other path, so the lookup is made at each
  // click.
  ASSERT_TRUE(
      writeFile(desktop + QStringLiteral("mimeapps.list"), "[Default Applications]\ntext/plain=texts.desktop\n"));
  boxes.clear();
  QTest::mouseClick(page.Button_ShowLog, Qt::LeftButton);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
  EXPECT_EQ(opened.urls, QStringList{log});
  // The handler is a local object, so it is unregistered before it goes out of scope; a later file
  // address would otherwise be sent to a destroyed receiver.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  QFile::remove(log);
  ExceptionUtil.SetLogFolder(QString());
}

#include "test_settings_form.moc"
