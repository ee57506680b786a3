// The registry's commands that ask the user, on the fade presets shown in a list view.
#include "tests/config/settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "foundation/Language_Functions.h"

#include "components/gui/KZListView.h"
#include "config/Settings_Ui.h"
#include "config/gui/CommonData_Gui.h"
#include "config/gui/Settings_Gui.h"
#include "media/Fade.h"
#include "tests/config/gui/modal_driver.h"

#include "components/gui/MessageBox_Functions.h"

using talvenor::test::readFile;

// Runs the Add, Edit and Delete commands against a live fade registry and list view, with the
// user's side scripted. Names come from the answers queue through the InputText hook, while
// message boxes run their own event loop inside the command, so a ModalDriver has to exist before
// the command is called. SetUp seeds one fade, Jingle, and sets the view's row count by hand
// because that fade is added without the commands. The hook captures the fixture, which is why
// TearDown takes it off.
class RegistryCommands : public SettingsSandbox {
protected:
  QStringList answers;  // the names typed into the fade preset's dialog, one per opening
  int asked = 0;
  TKZListView view;

  void SetUp() override {
    SettingsSandbox::SetUp();
    InstallSettingsGui();
    TSettingsUiHooks hooks;
    hooks.InputText = [this](QObject *, const QString &, const QString &, QString &text) {
      ++asked;
      // An empty queue plays the user's Cancel, and the opening has been counted by then. A test
      // ends a reopening dialog by queuing one name fewer than the openings it expects.
      if (answers.isEmpty())
        return false;
      text = answers.takeFirst();
      return true;
    };
    TSettingsUi::SetHooks(hooks);
    start({"/Data=" + root() + "d"});
    addFade("Jingle");
    view.CreateColumn(0, 120, Qt::AlignLeft, true, "Name");
    view.UpdateColumns();
    view.SetRowCount(data().Fades->Count());
    view.show();
  }
  void TearDown() override {
    TSettingsUi::SetHooks({});
    SettingsSandbox::TearDown();
  }
  TCommonDataMedia &data() { return *DataPtr(); }
  void addFade(const QString &id) {
    auto fade = std::make_unique<TFade>();
    fade->SetID(id);
    data().Fades->Add(std::move(fade), true);
  }
  QStringList ids() {
    QStringList r;
    for (TFade *f : *data().Fades)
      r << f->ID();
    return r;
  }
};

TEST_F(RegistryCommands, AddRefusesATakenNameAndReopens) {
  answers = {"Jingle", "Morning"};
  QString warning;
  ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                         warning = messageText(w);
                         static_cast<QDialog *>(w)->done(mrOk);
                       }}});
  TBasicProp *added = TCommonDataGui::Add(data(), &view, dtFade);
  ASSERT_NE(added, nullptr);
  // "Jingle" is taken, so the warning shows and the dialog opens a second time, where "Morning"
  // passes.
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(warning.contains(LangFormat("DuplicateValue", "Jingle"))) << warning.toStdString();
  EXPECT_EQ(static_cast<TFade *>(added)->ID(), "Morning");
  EXPECT_EQ(view.RowCount(), data().Fades->Count());
  EXPECT_EQ(view.SelectedIndex(), data().Fades->IndexOf(added));
  EXPECT_TRUE(readFile(Settings().Ini_Fades).contains("Morning"));
  // Cancelled: nothing added.
  const QStringList before = ids();
  EXPECT_EQ(TCommonDataGui::Add(data(), &view, dtFade), nullptr);
  EXPECT_EQ(ids(), before);
}

TEST_F(RegistryCommands, EditRestoresTheNameBeforeTheWarning) {
  TFade *jingle = data().Fades->FindByID("Jingle");
  TDataID duringWarning;
  answers = {"Default"};  // then cancelled
  ModalDriver driver({{"TDialogMessage", [&](QWidget *w) {
                         // Read while the box is still open, in the middle of Edit: a check after
                         // the return could not tell when the old name came back.
                         duringWarning = jingle->ID();
                         static_cast<QDialog *>(w)->done(mrOk);
                       }}});
  EXPECT_FALSE(TCommonDataGui::Edit(data(), &view, jingle, dtFade));
  EXPECT_EQ(duringWarning, "Jingle");
  EXPECT_EQ(jingle->ID(), "Jingle");
  // The same name again is no duplicate.
  answers = {"Jingle"};
  EXPECT_TRUE(TCommonDataGui::Edit(data(), &view, jingle, dtFade));
  // Three openings: "Default" refused, the reopened dialog cancelled on the empty queue, then
  // "Jingle" accepted.
  EXPECT_EQ(asked, 3);
}

TEST_F(RegistryCommands, DeleteSelectsThePreviousRow) {
  addFade("Zeta");
  view.SetRowCount(data().Fades->Count());
  const int zeta = data().Fades->IndexOf(data().Fades->FindByID("Zeta"));
  view.SelectSingleItem(zeta, true);
  ModalDriver driver({{"TDialogMessage", [](QWidget *w) { static_cast<QDialog *>(w)->done(mrOk); }}});
  EXPECT_TRUE(TCommonDataGui::Delete(data(), &view, nullptr, dtFade));
  EXPECT_EQ(data().Fades->FindByID("Zeta"), nullptr);
  EXPECT_EQ(view.RowCount(), data().Fades->Count());
  EXPECT_EQ(view.SelectedIndex(), zeta - 1);
  // Nothing selected: nothing deleted, nothing asked.
  view.ClearSelection();
  // The driver has no step left here, so a question would stay open and block the test.
  EXPECT_FALSE(TCommonDataGui::Delete(data(), &view, nullptr, dtFade));
}
