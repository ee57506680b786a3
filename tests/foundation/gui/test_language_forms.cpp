/*
 * Checks how language files reach living forms. The fixture writes three small files into a
 * temporary folder and points the language manager at them. Each sample form carries a TLanguage
 * that names its section, and TranslateForm looks up the entries by object name and property. The
 * language menus switch every open form as well as Qt's own dialogs. Further tests cover the test
 * mode, which drops entries that do not apply, and the saving of a form's texts to a new file. The
 * cache and the manager are reached through global functions, so a test that changes the set of
 * files must clear and initialise them again.
 */
#include "foundation/gui/Language_Forms.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/Language_Functions.h"
#include "tests/support/screenshot.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves only this helper, not the calling test. The text is written as UTF-8, the
// encoding the cache is later asked for, and the file is closed when f goes out of scope.
void writeFile(const QString &path, const QString &text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
}

/// A small form built in code, as the program's forms are.
class TFormSample : public QDialog {
public:
  // The object names are what the language files refer to, so renaming one here means changing the
  // keys in SetUp too.
  TFormSample() {
    setObjectName("FormSample");
    auto *layout = new QVBoxLayout(this);
    auto *frame = new QWidget(this);
    frame->setObjectName("FrameInner");
    // The button sits inside the frame, so the files can address it by its path,
    // FrameInner.Button_OK, or by its bare name, as the Hint entry does.
    auto *ok = new QPushButton("OK", frame);
    ok->setObjectName("Button_OK");
    auto *label = new QLabel("label", this);
    label->setObjectName("Label_Name");
    auto *combo = new QComboBox(this);
    combo->setObjectName("Combo_Mode");
    combo->addItems({"one", "two", "three"});
    // Selecting the last item lets a test see whether replacing the item texts loses the
    // selection.
    combo->setCurrentIndex(2);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto *page = new QWidget;
    page->setObjectName("Tab_General");
    tabs->addTab(page, "general");
    auto *tree = new QTreeWidget(this);
    tree->setObjectName("Tree");
    tree->setColumnCount(2);
    auto *root = new QTreeWidgetItem(tree, {"root"});
    new QTreeWidgetItem(root, {"child"});
    auto *check = new QCheckBox("keep", this);
    check->setObjectName("Check_Keep");
    for (QWidget *w : std::initializer_list<QWidget *>{frame, label, combo, tabs, tree, check})
      layout->addWidget(w);
    language = new TLanguage(this);
    language->Section = "Common.Sample";
    // The Russian file does have a caption for Check_Keep; this list is what keeps "keep" on the
    // check box.
    language->IngnoreList = {"Check_Keep"};
  }
  TLanguage *language;
};

class FormTranslation : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // The closing slash is needed because file names are appended directly to this text.
  QString lang() const { return dir.filePath("Language/"); }
  void SetUp() override {
    QDir().mkpath(lang());
    // The Russian file holds the special cases: a "##" line break, a semicolon inside a plain
    // caption, lists for a combo box and a tree, an ignored control, and two entries that match no
    // component or no property. The other two files are deliberately incomplete.
    writeFile(lang() + "appRUS.lng", "[Language]\nLanguage=Русский\n"
                                     "[Common.Sample]\n"
                                     "Caption=Образец\n"
                                     "FrameInner.Button_OK.Caption=Готово\n"
                                     "Button_OK.Hint=Нажмите ## здесь\n"
                                     "Label_Name.Caption=Имя; фамилия\n"
                                     "Combo_Mode.Items=один;два;три\n"
                                     "Tab_General.Caption=Общие\n"
                                     "Tree.Items=корень;ребёнок\n"
                                     "Tree.Columns=Имя;Значение\n"
                                     "Check_Keep.Caption=не трогать\n"
                                     "Missing_Component.Caption=ничего\n"
                                     "Label_Name.NoSuchProperty=x\n"
                                     "Menu_Language.Caption=Язык\n");
    writeFile(lang() + "appENG.lng", "[Language]\nLanguage=English\n"
                                     "[Common.Sample]\nCaption=Sample\nFrameInner.Button_OK.Caption=Done\n");
    writeFile(lang() + "appDEU.lng", "[Language]\nLanguage=Deutsch\n"
                                     "[Common.Sample]\nCaption=Muster\n");
    // The cache can still hold files from an earlier test, so it is emptied before the manager is
    // set up for this folder.
    LanguageCache().Clear();
    InitLanguageManager(lang(), "app", dir.filePath("Data/"));
  }
};

}  // namespace

TEST_F(FormTranslation, SetsPropertiesByObjectName) {
  TFormSample form;
  TranslateForm(&form);
  EXPECT_EQ(form.windowTitle(), "Образец");
  auto *ok = form.findChild<QPushButton *>("Button_OK");
  EXPECT_EQ(ok->text(), "Готово");
  // "##" stands for a line break, and the spaces around it are dropped: "Нажмите ## здесь" becomes
  // two lines without stray blanks.
  EXPECT_EQ(ok->toolTip(), "Нажмите\nздесь");
  EXPECT_EQ(form.findChild<QLabel *>("Label_Name")->text(), "Имя; фамилия");  // ";" kept in a plain text
  auto *combo = form.findChild<QComboBox *>("Combo_Mode");
  // Unlike a caption, an Items entry is split at the semicolons, one part for each item.
  EXPECT_EQ(combo->itemText(0), "один");
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(form.findChild<QTabWidget *>("PageControl")->tabText(0), "Общие");
  auto *tree = form.findChild<QTreeWidget *>("Tree");
  // The list for a tree is flat but reaches nested nodes: the first part went to the root, the
  // second to its child.
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "ребёнок");
  EXPECT_EQ(tree->headerItem()->text(1), "Значение");
  EXPECT_EQ(form.findChild<QCheckBox *>("Check_Keep")->text(), "keep");
}

TEST_F(FormTranslation, SwitchingTwiceQuicklyShowsTheLastLanguage) {
  TFormSample form;
  form.show();
  TranslateForm(&form);
  QMenu menu;
  SetLanguageMenu(&menu);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.menuAction()->isVisible());
  EXPECT_TRUE(menu.actions().at(2)->isChecked());  // DEU, ENG, RUS
  // The menu bar shows the menu by the name of the language in use, never as an empty caption.
  EXPECT_EQ(menu.title(), menu.actions().at(2)->text());

  // Triggering the action is enough: the form changes without another call to TranslateForm.
  menu.actions().at(1)->trigger();
  EXPECT_EQ(form.windowTitle(), "Sample");
  EXPECT_EQ(menu.title(), menu.actions().at(1)->text());
  menu.actions().at(0)->trigger();  // within the same second
  EXPECT_EQ(form.windowTitle(), "Muster");
  EXPECT_EQ(menu.title(), menu.actions().at(0)->text());
  EXPECT_EQ(form.findChild<QPushButton *>("Button_OK")->text(), "Done");  // German lacks it: English stays
  EXPECT_EQ(LanguageLocale(2), "DE");
  TranslateForm(&form);  // the same files again within a second: nothing to do
  EXPECT_EQ(form.windowTitle(), "Muster");
}

TEST_F(FormTranslation, QtsOwnTextsAndEveryLanguageMenuFollowTheLanguage) {
  // Two windows with a language menu each (the main window and the profile manager); the second
  // one's language file captions its menu as a plain word.
  TFormSample main, manager;
  auto *mainMenu = new QMenu(&main), *managerMenu = new QMenu(&manager);
  // This name matches the entry Menu_Language.Caption=Язык in the Russian file. The steps still
  // expect "Русский" as the title, so the name of the language must win over that caption.
  managerMenu->setObjectName("Menu_Language");
  SetLanguageMenu(mainMenu);
  SetLanguageMenu(managerMenu);
  TranslateForm(&main);
  TranslateForm(&manager);
  QFileDialog files(&main, "Open");
  // A native dialog would have no Qt child widgets for the lambdas below to find.
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.show();
  const auto lookIn = [&] { return files.findChild<QLabel *>("lookInLabel")->text(); };
  const auto cancel = [&] { return files.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text(); };

  // The first row clicks nothing and checks the state after the initial translation. The others
  // alternate between the two menus, because a click in one has to update the title and the tick
  // of both.
  struct Step {
    QMenu *clicked;
    int item;  // DEU, ENG, RUS
    const char *title, *lookIn, *cancel;
  } steps[] = {
      {nullptr, 2, "Русский", "Перейти к:", "Отмена"},
      {mainMenu, 1, "English", "Look in:", "Cancel"},
      {managerMenu, 2, "Русский", "Перейти к:", "Отмена"},
      {managerMenu, 0, "Deutsch", "Suchen in:", "Abbrechen"},
  };
  for (const Step &step : steps) {
    if (step.clicked) {
      step.clicked->actions().at(step.item)->trigger();
      QCoreApplication::sendPostedEvents();  // Qt's windows hear of the change through events
    }
    for (QMenu *menu : {mainMenu, managerMenu}) {
      EXPECT_EQ(menu->title(), step.title);
      EXPECT_TRUE(menu->actions().at(step.item)->isChecked()) << step.title;
    }
    EXPECT_EQ(lookIn(), step.lookIn);
    EXPECT_EQ(cancel(), step.cancel);
    talvenor::test::SaveShot(&files, QStringLiteral("qt-file-dialog-") + step.title);
  }
}

TEST_F(FormTranslation, QtsFileDialogNamesAFolderInTheProgramsLanguage) {
  // The shipped language files: Qt's catalogue lacks the file dialog's "Folder" of Qt 6.
  LanguageCache().Clear();
  // This replaces the fixture's small files with the real ones, which is why the cache was cleared
  // just before.
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      dir.filePath("Data/"));
  QDir(dir.path()).mkpath("files/Папка с песнями");
  const struct { const char *code, *folder, *file; } cases[] = {{"RUS", "Папка", "Файл"}, {"ENG", "Folder", "File"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    LanguageManager().ChangeLocale(QString::fromLatin1(c.code));
    TranslateOpenForms();  // as the language menu does
    // Each case opens a new dialog after the locale has changed, so its model has no type names
    // left over from the previous language.
    QFileDialog files(nullptr, "Open", dir.filePath("files"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setViewMode(QFileDialog::Detail);
    files.show();
    auto *model = files.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dir.filePath("files/Папка с песнями"));
    // QFileSystemModel gathers file details in a background thread, so the type in column 2 can
    // arrive after the dialog is shown. The index is looked up again on each try.
    ASSERT_TRUE(
        talvenor::test::waitFor([&] { return model->index(folder.row(), 2, folder.parent()).data().isValid(); }));
    EXPECT_EQ(model->index(folder.row(), 2, folder.parent()).data().toString(), QString::fromUtf8(c.folder));
    // The folder contains no plain file, so the word for one is checked through the translator
    // directly.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "File"), QString::fromUtf8(c.file));
    talvenor::test::SaveShot(&files, QStringLiteral("qt-file-dialog-folder-") + QLatin1String(c.code));
  }
  // Ends with Russian current and an empty cache; the fixture's other tests expect Russian without
  // choosing it.
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  LanguageCache().Clear();
}

TEST_F(FormTranslation, TestModeDropsLinesThatDoNotApply) {
  TFormSample form;
  // TranslateForm is not used here, so the language object has to be given its file names before
  // TestLanguage can run.
  LanguageManager().SetFileNames(form.language);
  form.language->TestLanguage();
  // The file has a caption for the form, yet the title stays empty: TestLanguage checks the
  // entries without applying them.
  EXPECT_EQ(form.windowTitle(), "");
  // The cached copy is inspected because that is where the entries are dropped. One names an
  // unknown component, the other an unknown property of a real label; the valid caption of that
  // same label must survive.
  const TIniFile32 *cached = LanguageCache().GetIniFile(lang() + "appRUS.lng", TTextEncoding::UTF8);
  EXPECT_FALSE(cached->HasKey("Common.Sample", "Missing_Component.Caption"));
  EXPECT_FALSE(cached->HasKey("Common.Sample", "Label_Name.NoSuchProperty"));
  EXPECT_TRUE(cached->HasKey("Common.Sample", "Label_Name.Caption"));
}

TEST_F(FormTranslation, OneLocaleHidesTheMenuAndSavingWritesRussianTexts) {
  QFile::remove(lang() + "appENG.lng");
  QFile::remove(lang() + "appDEU.lng");
  // SetUp has already registered three languages, so after deleting two files the cache and the
  // manager must start again to see just one.
  LanguageCache().Clear();
  InitLanguageManager(lang(), "app", QString());
  QMenu menu;
  SetLanguageMenu(&menu);
  EXPECT_FALSE(menu.menuAction()->isVisible());

  TFormSample form;
  // No TranslateForm call comes before the saving in this test, so the bridge to the widgets is
  // installed explicitly.
  InstallLanguageWidgetBridge();
  // Saving reverses the line break rule: "\n" is written as " ## ".
  form.findChild<QLabel *>("Label_Name")->setText("Новое\nимя");
  form.language->LanguageFile = dir.filePath("saved.lng");
  form.language->SaveProperties();
  const TIniFile32 saved(dir.filePath("saved.lng"));
  EXPECT_EQ(saved.StringRead("Common.Sample", "Label_Name.Caption"), "Новое ## имя");
  EXPECT_FALSE(saved.HasKey("Common.Sample", "Button_OK.Caption"));  // no Russian letter
}
