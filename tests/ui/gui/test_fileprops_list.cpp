// The file properties window as the file list opens it: rows chosen in the real list, Enter,
// the window driven by keys and mouse clicks, the rows read back with SQL.
#include "baseui/gui/BaseUi_Data.h"
#include "baseui/gui/Form_Base_Data.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"
#include "components/gui/DataComboBox.h"
#include "components/gui/KZListView.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/ui/gui/shared_pictures.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/base/scratchrestore.h"
#include "tests/media/audiofixtures.h"
#include "media/gui/Frame_VisualFade.h"
#include "media/gui/WaveFormEdit.h"
#include "media/gui/WaveFormView.h"
#include "tests/support/screenshot.h"
#include "ui/Class_Base_ComboAdapter.h"
#include "ui/Form_Base_File.h"
#include "ui/Frame_BaseFileView.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace talvenor::test;

namespace {

// The MP3 is made from a generated one-second sox signal that lame then encodes, so the rows of
// the list stand for real audio files and not for bare names.
QString mp3(const QString &name) {
  return fixture(name,
                 {soxSignal(22050, 1, 1.0),
                  {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("%t"), QStringLiteral("%o")}});
}

// Closes a message box with the given result, which becomes the return value of the code that runs
// it modally. The text is read before done(), while the box still stands. The pointer is kept
// until the step runs, so the string must outlive the driver.
ModalDriver::Step answer(int result, QString *text = nullptr) {
  return {"TDialogMessage", [result, text](QWidget *w) {
            if (text)
              *text = messageText(w);
            static_cast<QDialog *>(w)->done(result);
          }};
}

// The class name and the cast belong together: static_cast checks nothing, so both have to name
// the same window. The steps may capture a test's locals by reference because openWith and
// openFileWith return only after the key press has been handled.
ModalDriver::Step inWindow(std::function<void(TFormBaseFile &)> act) {
  return {"TFormBaseFile", [act = std::move(act)](QWidget *w) { act(*static_cast<TFormBaseFile *>(w)); }};
}

// Holds one partition with two MP3 files and one style "Джаз" in the base, shown by a real file
// list in a host window. The tests open the properties window through that list and compare what
// it did with values read straight from the tables.
class FilePropsFromList : public RefTablesTest {
protected:
  void SetUp() override {
    RefTablesTest::SetUp();
    // A fatal failure or a skip in the base SetUp only leaves that function, so it is checked here
    // before anything touches the session.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Built only once the base set-up has succeeded. After a skip the optional stays empty and the
    // reset in TearDown does nothing.
    pictures_.emplace();
    InstallFileProperties();
    TBasePartition p;
    p.Name = QStringLiteral("Музыка");
    // Saving gives the partition its identifier, which the files and the list below both use, so
    // this has to come first.
    TBaseRecords(Session()).SaveBaseData(p);
    for (const char *name : {"one.mp3", "two.mp3"}) {
      TBaseFile f;
      f.SetFullFileName(mp3(QString::fromLatin1(name)));
      f.Partition.DBID = p.DBID.AsInteger();
      TBaseFileStore(Session()).SaveBaseFile(f);
      // The identifier exists only after the save. The list holds them in the order saved, one.mp3
      // then two.mp3, which need not be the order of the rows on screen.
      files_ << f.DBID.AsInteger();
    }
    // Plain SQL goes past the tables held in memory, so the style is inserted before
    // LoadAllTables; otherwise the reference boxes would not know it.
    exec(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Джаз')"));
    Data().LoadAllTables();
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 400);
    // The host widget owns the frame as its Qt parent, so it is never deleted by hand.
    frame_ = new TFrameBaseFileView(host_.get());
    TBasePartitions shown;
    // A fresh partition carrying nothing but the identifier is enough to tell the list which files
    // to load. The collection takes ownership of it.
    auto partition = std::make_unique<TBasePartition>();
    partition->DBID = p.DBID.AsInteger();
    shown.Add(std::move(partition));
    frame_->LoadPartitions(shown);
    host_->show();
  }
  void TearDown() override {
    // The frame goes with its host first, while the session it reads from is still there; the base
    // TearDown comes last. From here on frame_ points to nothing valid.
    host_.reset();
    // The factory is static and would outlast this fixture, so it is emptied for the tests that
    // follow.
    TFrameBaseFileView::SetFileEditorFactory({});
    pictures_.reset();
    // The tests switch the language of the whole process and may end in Russian, as the deleted
    // style test does; later tests start from English again.
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    RefTablesTest::TearDown();
  }

  /// Selects the rows (one or both files) and presses Enter on the list, the driver answering.
  void openWith(int rows, QList<ModalDriver::Step> steps) {
    // One test opens the window several times on the same list. A row left selected from a group
    // of two would turn the next single file window into a group one.
    frame_->FileView->ClearSelection();
    for (int i = 0; i < rows; ++i)
      frame_->FileView->SelectItem(i);
    // The driver has to be ready before the key: Enter opens a modal window, and keyClick does not
    // return until that window and the boxes above it are closed.
    ModalDriver driver(std::move(steps));
    QTest::keyClick(frame_->FileView, Qt::Key_Return);
    EXPECT_TRUE(driven(driver));
  }
  /// Selects the row of the file and presses Enter on the list, the driver answering.
  void openFileWith(int file, QList<ModalDriver::Step> steps) {
    frame_->FileView->ClearSelection();
    // Looks the file up by identifier, so the test does not depend on the sort order. It relies on
    // row i of the view being item i of BaseFiles().
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      if (frame_->BaseFiles().Items(i)->DBID.AsInteger() == file)
        frame_->FileView->SelectItem(i);
    ModalDriver driver(std::move(steps));
    QTest::keyClick(frame_->FileView, Qt::Key_Return);
    EXPECT_TRUE(driven(driver));
  }
  /// Types the name into a reference box as a user does: a click into its text, then the keys.
  static void typeInto(TFormBaseFile &w, TBaseTableType table, const QString &name) {
    // The table must be one the window has a reference box for, since the adapter is used without
    // a check.
    TDataComboBox *combo = w.Adapters().Hash.value(table)->FCombo;
    // The reference boxes are on the information page, which has to be in front before a click can
    // land on one as a user's would.
    w.PageControl->setCurrentWidget(w.Sheet_Info);
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    // With the old text selected, the first key replaces it; without this the name would be added
    // to what the box already shows.
    combo->lineEdit()->selectAll();
    // Key by key with the text each key gives: QTest's own typing knows Latin letters only.
    for (const uint code : name.toUcs4()) {
      // Going by code points keeps a character outside the basic plane whole. "🎷" is U+1F3B7, two
      // UTF-16 units (D83C DFB7), and arrives as the text of one key press instead of two broken
      // halves.
      const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
      // The key code says nothing here; the edit inserts the text the event carries, so any
      // alphabet works on any keyboard layout.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
      // sendEvent delivers at once and does not take the event over, so events on the stack are
      // fine.
      QApplication::sendEvent(combo->lineEdit(), &press);
      QApplication::sendEvent(combo->lineEdit(), &release);
    }
    // Guards the tests themselves: a completion or a lost key would leave another name in the box,
    // and the later checks would then be about the wrong text.
    EXPECT_EQ(combo->currentText(), name);
  }
  static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
  int count(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(); }
  // A file without a style gives a value the tests treat as not valid, and toInt() turns it into
  // 0.
  QVariant styleOf(int file) {
    return scalar(QStringLiteral("SELECT `Style_Id` FROM `File` WHERE `File_Id` = %1").arg(file));
  }

  QList<int> files_;
  std::unique_ptr<QWidget> host_;
  // Not owned: host_ deletes it.
  TFrameBaseFileView *frame_ = nullptr;
  std::optional<TSharedPictures> pictures_;
};

}  // namespace

// Each language round tries three things as a user who may only edit files: a new name for one
// file, a new name for a group, and the name of an existing row. The refusal to a typed name is
// compared with the one from the "+" command, so both ways must lead to the same text.
TEST_F(FilePropsFromList, ANewNameTypedInABoxAsksTheRightToAddObjectsAndNothingIsSaved) {
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // The name differs by language, for example "editor-RUS", so finding it in the message shows
    // that the message names the current user.
    const QString user = QStringLiteral("editor-") + locale;
    loginAs(user, TBaseUserRights{urEditFile});
    // Counted before any window opens; the same numbers must come back after each refusal.
    const int styles = count(QStringLiteral("Style")), artists = count(QStringLiteral("Artist"));
    // Read after the language change, because the caption is looked for inside a message in that
    // language.
    const QString right = BaseUserRightCaption(urAddObject);

    // One file: the typed style is refused with the message the box's "+" command gives; the window
    // stays open on it until Cancel.
    QString typedRefused, plusRefused;
    bool stayed = false;
    QString styleCaption;
    // The two answers are used in order: the first closes the message raised by OK, the second the
    // one raised by the "+" command. Both boxes come up while the window's own step is still
    // running.
    openWith(1, {inWindow([&](TFormBaseFile &w) {
                   styleCaption = w.findChild<QLabel *>(QStringLiteral("Label_Style"))->text();
                   typeInto(w, tblStyle, QStringLiteral("Новый стиль 🎷"));
                   click(w.Button_Ok);
                   // The click on OK returns only once its message has been answered, so this sees
                   // the window as it is after the refusal.
                   stayed = w.isVisible();
                   SaveShot(&w, QStringLiteral("fileprops-refused-typed-name-") + locale);
                   // The box's "+" is disabled for him; reached past it, its command refuses.
                   QAbstractButton *add = w.Adapters().Hash.value(tblStyle)->FButtonAdd;
                   EXPECT_FALSE(add->isEnabled());
                   // A mouse click on a disabled button is dropped by Qt, so the signal is emitted
                   // directly to reach the command behind it.
                   emit add->clicked(false);
                   click(w.Button_Cancel);
                 }),
                 answer(mrOk, &typedRefused), answer(mrOk, &plusRefused)});
    EXPECT_TRUE(stayed);
    // The rows follow a language switch made while the window (kept by the list) was closed.
    EXPECT_EQ(styleCaption, locale == QLatin1String("RUS") ? QStringLiteral("Стиль") : QStringLiteral("Style"));
    EXPECT_EQ(typedRefused, plusRefused);
    EXPECT_TRUE(typedRefused.contains(user)) << typedRefused.toStdString();
    EXPECT_TRUE(typedRefused.contains(right)) << typedRefused.toStdString();

    // A group of two: the same for a ticked box.
    QString groupRefused;
    openWith(2, {inWindow([&](TFormBaseFile &w) {
                   // In a group window a field takes part only when its box is ticked, so the
                   // artist is ticked before the name is typed.
                   click(w.Adapters().Hash.value(tblArtist)->FCheckBox);
                   typeInto(w, tblArtist, QStringLiteral("Новый артист"));
                   click(w.Button_Ok);
                   stayed = w.isVisible();
                   click(w.Button_Cancel);
                 }),
                 answer(mrOk, &groupRefused)});
    EXPECT_TRUE(stayed);
    EXPECT_EQ(groupRefused, typedRefused);
    EXPECT_EQ(count(QStringLiteral("Style")), styles);
    EXPECT_EQ(count(QStringLiteral("Artist")), artists);
    // Both files are checked, as the group save could have reached either of them.
    for (int file : files_)
      EXPECT_FALSE(styleOf(file).isValid());

    // The name of a row there already makes no row: it is saved without a question.
    openWith(1, {inWindow([&](TFormBaseFile &w) {
               // The same user without the right to add is enough here, since "Джаз" was put into
               // the base by SetUp.
               typeInto(w, tblStyle, QStringLiteral("Джаз"));
               click(w.Button_Ok);
             })});
    EXPECT_EQ(count(QStringLiteral("Style")), styles);
    EXPECT_EQ(styleOf(frame_->BaseFiles().Items(0)->DBID.AsInteger()).toInt(),
              scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = 'Джаз'")).toInt());
    // Takes the style off again. Otherwise the next language round would find a style on the file
    // and its check that nothing was saved would fail.
    exec(QStringLiteral("UPDATE `File` SET `Style_Id` = NULL"));
    // The list does not see direct SQL, so it is read again to match the base.
    frame_->UpdateFrame();
  }

  // With the right, the typed name becomes the row.
  loginAs(QStringLiteral("curator"), TBaseUserRights{urEditFile, urAddObject});
  openWith(1, {inWindow([&](TFormBaseFile &w) {
             typeInto(w, tblStyle, QStringLiteral("Новый стиль"));
             click(w.Button_Ok);
           })});
  EXPECT_EQ(styleOf(frame_->BaseFiles().Items(0)->DBID.AsInteger()).toInt(),
            scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = 'Новый стиль'")).toInt());
}

// Opens a single file, then a group, then a single file again. Hiding the tag page for the group
// must not carry over to the next single file window.
TEST_F(FilePropsFromList, TheSingleFileWindowKeepsItsTagPageAfterAGroupWindow) {
  const auto tagTabShown = [](TFormBaseFile &w) {
    QTabBar *bar = w.PageControl->tabBar();
    const int index = w.PageControl->indexOf(w.Sheet_Tag);
    const QRect rect = bar->tabRect(index);
    // A tab may count as visible and still have no area to click, so both are checked before the
    // click.
    if (!bar->isTabVisible(index) || rect.isEmpty())
      return false;
    // Shown means the user can reach it: a click on its tab opens the page.
    w.PageControl->setCurrentWidget(w.Sheet_Info);
    // tabRect() is in the tab bar's own coordinates, so the click goes to the bar. The information
    // page was brought up just before, which means the tag page can only be current if this click
    // opened it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, rect.center());
    return w.PageControl->currentWidget() == w.Sheet_Tag;
  };
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    // Each flag starts at the value that fails its check, so a step that never ran cannot pass
    // unnoticed.
    bool before = false, inGroup = true, after = false;
    openWith(1, {inWindow([&](TFormBaseFile &w) {
               before = tagTabShown(w);
               click(w.Button_Cancel);
             })});
    openWith(2, {inWindow([&](TFormBaseFile &w) {
               inGroup = w.PageControl->isTabVisible(w.PageControl->indexOf(w.Sheet_Tag));
               SaveShot(&w, QStringLiteral("fileprops-group-") + locale);
               click(w.Button_Cancel);
             })});
    openWith(1, {inWindow([&](TFormBaseFile &w) {
               after = tagTabShown(w);
               SaveShot(&w, QStringLiteral("fileprops-tags-after-group-") + locale);
               click(w.Button_Cancel);
             })});
    EXPECT_TRUE(before);
    EXPECT_FALSE(inGroup);
    EXPECT_TRUE(after);
  }
}

TEST_F(FilePropsFromList, TheRealWindowsSaveExactlyWhatWasTypedAskAboutTheFadeAndShowARefusal) {
  // Does for a plain edit what typeInto does for a reference box: replaces the text key by key,
  // Cyrillic included.
  const auto typeText = [](QLineEdit *edit, const QString &text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    for (const uint code : text.toUcs4()) {
      const QString key = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
      QApplication::sendEvent(edit, &press);
      QApplication::sendEvent(edit, &release);
    }
  };
  // The identifier is kept because the list is read again in each round.
  const int one = frame_->BaseFiles().Items(0)->DBID.AsInteger();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    // Each language takes one side of the conflict: Russian takes the other workstation's value,
    // English keeps the user's own.
    const bool keepMine = locale == QLatin1String("ENG");
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    loginAs(QStringLiteral("editor-") + locale, TBaseUserRights{urEditFile});
    // The first file: a title in lower case and a personal fade, as the list reads them.
    TBaseFile stored;
    TBaseFileStore(Session()).FillFile(one, stored);
    // Set back to lower case in each round, so that the user's edit differs in nothing but letter
    // case. A comparison that ignores case would see no change and the title would stay "the
    // beatles".
    stored.Title = QStringLiteral("the beatles");
    stored.BaseFade.Fade.Clear();
    stored.BaseFade.Fade.IsPersonal = true;
    stored.BaseFade.Fade.Simple.SetValue(wmInLength, 1000);
    stored.BaseFade.Fade.Simple.SetValue(wmOutLength, 2000);
    TBaseFileStore(Session()).SaveBaseFile(stored);
    // Read after the save, when the fade has its row and so its identifier.
    const int fade = stored.BaseFade.DBID.AsInteger();
    // The list must read the fade-in of 1000 before the other workstation writes 5000. The user
    // then enters 3000, which gives three different values, and that is what makes the save ask.
    frame_->UpdateFrame();
    // Meanwhile the other workstation sets the fade-in.
    otherRuns(QStringLiteral("UPDATE `Fade` SET `Fade_InLength` = 5000 WHERE `Fade_Id` = %1").arg(fade));

    // The user mends the title's letter case and sets the fade-in too.
    QString asked;
    // The button is found by its caption, so the caption is taken in the language now in use.
    const QString choice =
        LangText(keepMine ? QStringLiteral("SaveConflict.KeepMine") : QStringLiteral("SaveConflict.TakeTheirs"));
    openFileWith(one, {inWindow([&](TFormBaseFile &w) {
                         w.PageControl->setCurrentWidget(w.Sheet_Info);
                         typeText(w.Edit_Title, QStringLiteral("The Beatles"));
                         w.PageControl->setCurrentWidget(w.Sheet_Fade);
                         // The edit works in seconds and the column in milliseconds: 3.0 here is
                         // the 3000 looked for in the question and in the base.
                         w.FrameFade->Edit_Fade_In_Length->SetValue(3.0);
                         SaveShot(&w, QStringLiteral("fileprops-fade-edited-") + locale);
                         click(w.Button_Ok);
                       }),
                       {"TDialogMessage", [&](QWidget *box) {
                          asked = messageText(box);
                          SaveShot(box, QStringLiteral("fileprops-fade-question-") + locale);
                          // A caption can carry an "&" for its shortcut letter, which is taken out
                          // before comparing.
                          for (QPushButton *button : box->findChildren<QPushButton *>())
                            if (button->text().remove(QLatin1Char('&')) == choice)
                              return QTest::mouseClick(button, Qt::LeftButton);
                          ADD_FAILURE() << "no button " << choice.toStdString();
                          // Without a matching button the box is closed all the same, so the test
                          // fails instead of waiting for ever in the modal loop.
                          static_cast<QDialog *>(box)->done(mrCancel);
                        }}});
    EXPECT_TRUE(asked.contains(LangText(QStringLiteral("SaveConflict.Field.Fade_InLength")))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("5000")) && asked.contains(QStringLiteral("3000")))
        << asked.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Title` FROM `File` WHERE `File_Id` = %1").arg(one)).toString(),
              QStringLiteral("The Beatles"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_InLength` FROM `Fade` WHERE `Fade_Id` = %1").arg(fade)).toInt(),
              keepMine ? 3000 : 5000);
    // Nobody but the set-up touched the fade-out, so it has to stay 2000 whichever side was chosen
    // for the fade-in.
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Fade_OutLength` FROM `Fade` WHERE `Fade_Id` = %1").arg(fade)).toInt(),
              2000);

    // The group window: the server refuses the save; the list keeps showing what the base holds.
    exec(QStringLiteral("CREATE TRIGGER `refuse_update` BEFORE UPDATE ON `File` FOR EACH ROW "
                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    QString error;
    // Three steps for one press of Enter: the window is confirmed, the server's error is shown,
    // and the window comes up again by itself.
    openWith(2, {inWindow([&](TFormBaseFile &w) {
                   w.PageControl->setCurrentWidget(w.Sheet_Info);
                   // Ticks the title so that it becomes part of the group save; the update then
                   // runs into the trigger.
                   click(w.Check_Group_Title);
                   typeText(w.Edit_Title, QStringLiteral("Группа"));
                   click(w.Button_Ok);
                 }),
                 answer(mrOk, &error), inWindow([&](TFormBaseFile &w) {
                   // Opened again on the edits as confirmed.
                   EXPECT_EQ(w.Edit_Title->text(), QStringLiteral("Группа"));
                   SaveShot(&w, QStringLiteral("fileprops-group-refused-") + locale);
                   click(w.Button_Cancel);
                 })});
    // Dropped before the round ends, since the next one saves the same file at its start and
    // creates the trigger anew.
    exec(QStringLiteral("DROP TRIGGER `refuse_update`"));
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    // A refused save must not leave "Группа" in the rows held in memory. IFNULL makes a missing
    // title an empty string, to match what AsString() gives for it.
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i) {
      const TBaseFile &row = *frame_->BaseFiles().Items(i);
      EXPECT_EQ(row.Title.AsString(),
                scalar(QStringLiteral("SELECT IFNULL(`File_Title`, '') FROM `File` WHERE `File_Id` = %1")
                           .arg(row.DBID.AsInteger()))
                    .toString());
    }
  }
}

// A style chosen in the window and deleted on another workstation before OK: the save is refused
// by the style's name in the user's language, nothing is written, and the window opens again on
// what was typed, to be saved once another is chosen or cancelled.
TEST_F(FilePropsFromList, AStyleDeletedWhileTheWindowWasOpenIsRefusedByNameAndTheWindowOpensAgain) {
  const int one = frame_->BaseFiles().Items(0)->DBID.AsInteger();
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    // English cancels the reopened window, Russian picks another style and saves.
    const bool retry = locale == QLatin1String("RUS");
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    loginAs(QStringLiteral("editor-") + locale, TBaseUserRights{urEditFile});
    // Makes both rounds start with both styles. SetUp made only "Джаз", and the first round
    // deletes it, so it is inserted again for the second, while "Блюз" stays from the first. After
    // either round "Блюз" is the one style left.
    for (const QString &style : {QStringLiteral("Джаз"), QStringLiteral("Блюз")})
      if (scalar(QStringLiteral("SELECT COUNT(*) FROM `Style` WHERE `Style_Name` = '%1'").arg(style)).toInt() == 0)
        exec(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('%1')").arg(style));
    Data().LoadAllTables();
    // The boxes list their rows by identifier.
    const auto styleRow = [&](const QString &name) {
      // Looked up in each round, because a style deleted and inserted again does not keep its old
      // identifier.
      return TDataID(
          scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = '%1'").arg(name)).toString());
    };
    const TDataID jazz = styleRow(QStringLiteral("Джаз")), blues = styleRow(QStringLiteral("Блюз"));
    const QString title = QStringLiteral("Моё название ") + locale;
    QString error;
    QString shownTitle;
    QStringList stylesOffered;
    openFileWith(one, {inWindow([&](TFormBaseFile &w) {
                         w.PageControl->setCurrentWidget(w.Sheet_Info);
                         QTest::mouseClick(w.Edit_Title, Qt::LeftButton);
                         w.Edit_Title->setText(title);
                         // Chosen while the style still exists; the deletion right after it leaves
                         // the window holding the identifier of a row that is gone.
                         w.Adapters().Hash.value(tblStyle)->FCombo->SetSelectedDataID(jazz);
                         // The other workstation deletes the style while the window is open.
                         otherRuns(QStringLiteral("DELETE FROM `Style` WHERE `Style_Name` = 'Джаз'"));
                         click(w.Button_Ok);
                       }),
                       {"TDialogMessage",
                        [&](QWidget *box) {
                          // The text must name "Джаз" although its row can no longer be read from
                          // the base at this point.
                          error = messageText(box);
                          SaveShot(box, QStringLiteral("fileprops-style-gone-") + locale);
                          static_cast<QDialog *>(box)->done(mrOk);
                        }},
                       inWindow([&](TFormBaseFile &w) {
                         shownTitle = w.Edit_Title->text();
                         // The window opens again on its lists as the base holds them now.
                         stylesOffered.clear();
                         TDataComboBox *styles = w.Adapters().Hash.value(tblStyle)->FCombo;
                         for (int i = 0; i < styles->count(); ++i)
                           stylesOffered << styles->itemText(i);
                         SaveShot(&w, QStringLiteral("fileprops-style-gone-again-") + locale);
                         if (retry) {
                           // Picks a style that is still there, so the second OK goes through with
                           // the title typed before the refusal.
                           w.Adapters().Hash.value(tblStyle)->FCombo->SetSelectedDataID(blues);
                           click(w.Button_Ok);
                         } else {
                           click(w.Button_Cancel);
                         }
                       })});
    EXPECT_EQ(error.trimmed(),
              LangFormat(QStringLiteral("Error.Reference.Gone"),
                         LangText(QStringLiteral("SaveConflict.Field.Style_Id")), QStringLiteral("Джаз")));
    EXPECT_EQ(shownTitle, title);
    EXPECT_FALSE(stylesOffered.contains(QStringLiteral("Джаз"))) << stylesOffered.join(u'|').toStdString();
    EXPECT_TRUE(stylesOffered.contains(QStringLiteral("Блюз"))) << stylesOffered.join(u'|').toStdString();
    const QString stored =
        scalar(QStringLiteral("SELECT IFNULL(`File_Title`, '') FROM `File` WHERE `File_Id` = %1").arg(one)).toString();
    // After Cancel the title is still NULL in the base and reads as an empty string; after the
    // second try it is the typed one.
    EXPECT_EQ(stored, retry ? title : QString());
    EXPECT_EQ(styleOf(one).toInt(),
              retry ? scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = 'Блюз'")).toInt() : 0);
    EXPECT_EQ(count(QStringLiteral("Style")), 1);  // no "Джаз" made again
    // The row shows what the base holds.
    for (int i = 0; i < frame_->BaseFiles().Count(); ++i)
      if (frame_->BaseFiles().Items(i)->DBID.AsInteger() == one)
        EXPECT_EQ(frame_->BaseFiles().Items(i)->Title.AsString(), stored);
    // Clears both fields so that the next round again starts from a file with no title and no
    // style.
    exec(QStringLiteral("UPDATE `File` SET `Style_Id` = NULL, `File_Title` = NULL"));
    frame_->UpdateFrame();
  }
}

// Another workstation replaces the base or deletes this user while the file window is open: the
// user told "deleted" went to the login page, the one told "replaced" at the save stayed in the
// main window, and what was typed into the window was lost without a word either way.
TEST_F(FilePropsFromList, ToldToLogInAgainTheWorkstationGoesToTheLoginPageNamingTheEditNotSaved) {
  // Two ways to lose the login, each at two moments, make four cases; with two languages that is
  // eight rounds.
  struct Case {
    const char *what;
    bool replaced;
    bool atTheSave;  // else before Ok is clicked
  };
  const Case cases[] = {{"replaced before Ok", true, false},
                        {"replaced at the save", true, true},
                        {"deleted before Ok", false, false},
                        {"deleted at the save", false, true}};
  const int one = files_[0];
  const QString path =
      scalar(QStringLiteral("SELECT CONCAT(`File_Path`, `File_Name`) FROM `File` WHERE `File_Id` = %1").arg(one))
          .toString();
  // Numbers the users and titles, "Ed1" with "Mine 1" up to "Ed8" with "Mine 8", so nothing left
  // by an earlier round can be taken for this one's.
  int round = 0;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    for (const Case &c : cases) {
      SCOPED_TRACE((locale + QStringLiteral(": ") + QString::fromLatin1(c.what)).toStdString());
      ++round;
      // The user of the round before may have been deleted, so each round first logs in as Admin
      // and then switches to its own new user.
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
      const QString user = QStringLiteral("Ed%1").arg(round);
      loginAs(user, {urEditFile});
      // The setting is shared by the whole process; cleared here, its value after the window can
      // only come from this round.
      Settings().RestartMode = rmNone;
      // Filled only when the base is replaced. It is declared outside the steps so that it lasts
      // through the window and the checks after it.
      std::optional<TScratchRestore> restore;
      const auto otherSide = [&] {
        if (c.replaced) {
          restore.emplace(Session().DBLogin(), name_);
          restore->Swap();
        } else {
          otherRuns(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = '%1'").arg(user));
        }
      };
      const QString mine = QStringLiteral("Mine %1").arg(round);
      QString told;
      const QString shot = QStringLiteral("login-again-%1-%2-%3")
                               .arg(c.replaced ? "replaced" : "deleted", c.atTheSave ? "save" : "ok", locale);
      QList<ModalDriver::Step> steps{inWindow([&](TFormBaseFile &w) {
        w.PageControl->setCurrentWidget(w.Sheet_Info);
        QTest::mouseClick(w.Edit_Title, Qt::LeftButton);
        w.Edit_Title->selectAll();
        QTest::keyClicks(w.Edit_Title, mine);
        // A title changed by the other side, "Theirs 2" against "Mine 2" for example, makes the
        // save stop with a question. That gives a moment in the middle of the save at which the
        // base or the user can be taken away.
        if (c.atTheSave)  // the save asks about the title then
          otherRuns(
              QStringLiteral("UPDATE `File` SET `File_Title` = 'Theirs %1' WHERE `File_Id` = %2").arg(round).arg(one));
        else
          otherSide();
        click(w.Button_Ok);
      })};
      if (c.atTheSave)
        steps << ModalDriver::Step{"TDialogMessage", [&](QWidget *box) {
                                     // Done while the question is open and before it is answered,
                                     // so the save goes on into a base or a login that has
                                     // changed.
                                     otherSide();
                                     const QString keep = LangText(QStringLiteral("SaveConflict.KeepMine"));
                                     for (QPushButton *button : box->findChildren<QPushButton *>())
                                       if (button->text().remove(QLatin1Char('&')) == keep)
                                         return QTest::mouseClick(button, Qt::LeftButton);
                                     ADD_FAILURE() << "no button " << keep.toStdString();
                                     static_cast<QDialog *>(box)->done(mrCancel);
                                   }};
      // The last box in every case. It is the second one when the save has asked about the title
      // first, and the only one otherwise.
      steps << ModalDriver::Step{"TDialogMessage", [&](QWidget *box) {
                                   told = messageText(box);
                                   SaveShot(box, shot);
                                   click(box->findChildren<QPushButton *>().value(0));
                                 }};
      openFileWith(one, steps);
      const QString why =
          c.replaced ? LangText(QStringLiteral("BaseRestored")) : LangFormat(QStringLiteral("UserDeleted"), user);
      // The message gives the reason in the user's language, an empty line, and then the quoted
      // full path of the file whose edit was not saved.
      EXPECT_EQ(told.trimmed(),
                why + QStringLiteral("\n\n") + LangFormat(QStringLiteral("LogInAgain.NotSaved"), u'"' + path + u'"'));
      // Both go to the login page, the window closed.
      EXPECT_EQ(Settings().RestartMode, rmApplication);
      EXPECT_TRUE(Settings().RestartArguments().contains(QStringLiteral("/Login")));
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      // Only the typed title is ruled out, because what remains differs by case: the other side's
      // title, or whatever the file had before.
      EXPECT_NE(scalar(QStringLiteral("SELECT `File_Title` FROM `File` WHERE `File_Id` = %1").arg(one)).toString(),
                mine);
      Settings().RestartMode = rmNone;
    }
  }
}

// Another workstation replaces the base or deletes this user while a reference box's "+" editor
// is open in the file window: the box's command goes to the login page the same way, naming the
// window's typed edit as not saved.
TEST_F(FilePropsFromList, ToldToLogInAgainAtABoxsNewRecordTheWindowGoesToTheLoginPageNamingTheEdit) {
  const int one = files_[0];
  const QString path =
      scalar(QStringLiteral("SELECT CONCAT(`File_Path`, `File_Name`) FROM `File` WHERE `File_Id` = %1").arg(one))
          .toString();
  // Counted once before all the cases, so a style added in any of them would show.
  const int styles = count(QStringLiteral("Style"));
  ForEachLogInAgainCase([&](const LogInAgainCase &c) {
    const QString user = c.User(QStringLiteral("Box"));
    // The right to add objects is needed for the "+" button to work. The macro stops the case when
    // the login fails, as a fatal failure inside the called function would only leave that
    // function.
    ASSERT_NO_FATAL_FAILURE(logInForRound(user, {urEditFile, urAddObject}));
    std::optional<TScratchRestore> restore;
    QString told;
    // Only against a hang where the window stays open after the message: closed here, the
    // test fails.
    bool closedByTest = false;
    // Runs in the event loop of the modal window, so it can fire while openFileWith is still
    // waiting. It is local to the case, so it cannot go off in a later one.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    safetyNet.setInterval(10000);
    QObject::connect(&safetyNet, &QTimer::timeout, [&] {
      // Once the window has closed as it should, there is no modal widget and the timer does
      // nothing.
      if (auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        closedByTest = true;
        window->reject();
      }
    });
    openFileWith(one, {inWindow([&](TFormBaseFile &w) {
                         w.PageControl->setCurrentWidget(w.Sheet_Info);
                         QTest::mouseClick(w.Edit_Title, Qt::LeftButton);
                         w.Edit_Title->selectAll();
                         QTest::keyClicks(w.Edit_Title, QStringLiteral("Mine %1").arg(c.Round));
                         // Opens the editor on top of the file window. The call comes back only
                         // after the editor and the message have been dealt with by the two steps
                         // below.
                         click(w.Adapters().Hash.value(tblStyle)->FButtonAdd);
                       }),
                       {"TFormBaseData",
                        [&](QWidget *w) {
                          auto *editor = static_cast<TFormBaseData *>(w);
                          editor->Edit_Data->setText(QStringLiteral("Style %1").arg(c.Round));
                          // Happens with the editor filled in but not confirmed, so its OK is the
                          // first action to meet the changed base or the missing user.
                          replaceBaseOrDeleteUser(c.Replaced, user, restore);
                          click(editor->Button_Ok);
                        }},
                       {"TDialogMessage", [&](QWidget *box) {
                          told = messageText(box).trimmed();
                          SaveShot(box, QStringLiteral("fileprops-box-login-again-%1-%2").arg(c.Kind(), c.Locale));
                          click(box->findChildren<QPushButton *>().value(0));
                          // Started only after the message is answered, so the ten seconds cover
                          // just the closing of the window and not the slower work before it.
                          safetyNet.start();
                        }}});
    EXPECT_FALSE(closedByTest) << "the file window stayed open";
    EXPECT_EQ(told, toldToLogInAgain(c.Replaced, user) + QStringLiteral("\n\n") +
                        LangFormat(QStringLiteral("LogInAgain.NotSaved"), u'"' + path + u'"'));
    EXPECT_TRUE(wentToLoginPage());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The name typed in the editor must not have become a row, neither in the replaced base nor
    // for the deleted user.
    EXPECT_EQ(count(QStringLiteral("Style")), styles);
  });
}
