// The components' windows with the language files the program ships: in English none of them shows
// a Russian text, and pictures of them go to the build folder ("screenshots/") for a person to look
// at, each checked for what it claims to show.

#include "components/gui/DataComboBox.h"
#include "components/gui/Dialog_Message.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZColumnsForm.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZTimeEdit.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/DataLists.h"
#include "foundation/Exception_Functions.h"
#include "foundation/gui/Form_Exception.h"
#include "foundation/gui/Form_ProcessDisplay.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/components/gui/gui_checks.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using talvenor::test::CyrillicTexts;
using talvenor::test::InkBounds;
using talvenor::test::ShownTexts;

using talvenor::test::screenshotPath;

/// A language key shown as it is ("Menu_View", "OperationInProgress"): its text is missing.
bool LooksLikeAKey(const QString &text) {
  // Anchored at both ends, so a text with a space or digit does not count. The first form needs an
  // underscore; the second needs at least three capitalised parts, so "OperationInProgress"
  // matches while "Cancel" and "FileName" pass as ordinary texts.
  static const QRegularExpression key(QStringLiteral("^([A-Za-z]+_[A-Za-z_]+|[A-Z][a-z]+([A-Z][a-z]+){2,})$"));
  return key.match(text).hasMatch();
}

/// The message box on screen that is not one of `older`.
TDialogMessage *OpenMessageBox(const QList<TDialogMessage *> &older = {}) {
  // A box that was closed but not yet deleted is still a top-level widget, hence the visibility
  // check. The order of the widgets is not defined, so with several boxes open a caller finds the
  // new one only by passing the others in `older`.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<TDialogMessage *>(w); d && d->isVisible() && !older.contains(d))
      return d;
  return nullptr;
}

/// One of every window the components show, opened in the current language.
struct ComponentWindows {
  // Stays empty, and the combo keeps to its own entries. It stands before `combo`, which is given
  // its address, because members are destroyed in reverse order; `list` stands before `chooser`
  // for the same reason.
  TBasicIDPropList<TColorProp> records;
  std::unique_ptr<TKZListView> list;
  std::unique_ptr<TDataComboBox> combo;
  std::unique_ptr<TFormProcessDisplay> progress;
  std::unique_ptr<TColumnsForm> chooser;
  std::unique_ptr<TDialogSelectFolder> picker;
  // The box and the error window come from calls that show them, not from a constructor here.
  // QPointer turns null if such a window is deleted elsewhere, so the destructor cannot delete it
  // twice.
  QPointer<TDialogMessage> box;
  QPointer<TFormSmartException> error;

  ComponentWindows() {
    // The captions are English literals, here and in the message box below. Any Cyrillic found on
    // these windows therefore comes from the language files.
    list = std::make_unique<TKZListView>();
    list->CreateColumn(1, 120, Qt::AlignLeft, true, QStringLiteral("Artist"));
    list->CreateColumn(2, 120, Qt::AlignLeft, false, QStringLiteral("Title"));
    list->UpdateColumns();
    list->EnablePopup(nullptr, true);
    combo = std::make_unique<TDataComboBox>();
    combo->SetData(&records, dcoAll | dcoNone);
    progress = std::make_unique<TFormProcessDisplay>(nullptr, QString(), false, true);
    progress->ProcessStart();
    chooser = std::make_unique<TColumnsForm>(*list);
    picker = std::make_unique<TDialogSelectFolder>(nullptr);
    picker->SetShowRecurse(true);
    // Collects the boxes already on screen: each pass asks for one not yet in `older`, until none
    // is left. The English set is built while the Russian one is still open, so without this list
    // `box` could point to the Russian window.
    QList<TDialogMessage *> older;
    for (TDialogMessage *d = OpenMessageBox(); d; d = OpenMessageBox(older))
      older << d;
    // Non-modal, so the call returns with the box still open and the constructor can go on to look
    // for it.
    TMessageBox::Custom(nullptr, QStringLiteral("Delete the partition?"), QString(), mbxOK | mbxYes | mbxNo | mbxCancel,
                        mbiQuestion, {}, mdmNonModal);
    box = OpenMessageBox(older);
    // An empty handler, present only while the error window is built. ExceptionUtil outlives this
    // object and is shared with the other tests, so it is cleared again straight after.
    ExceptionUtil.OnDebugSettings = [](QObject *) {};
    error = TFormSmartException::ShowNow(nullptr, QStringLiteral("Access denied"), QStringLiteral("[EDatabaseError]"),
                                         false);
    ExceptionUtil.OnDebugSettings = nullptr;
  }
  // Runs before the members are destroyed, so the progress window is stopped while it still
  // exists. Deleting a null pointer is harmless if either of the other two windows is already
  // gone.
  ~ComponentWindows() {
    progress->ProcessStop();
    delete box.data();
    delete error.data();
  }
  /// The windows that follow a language change while open (the others are modal or made anew for
  /// each use).
  std::vector<std::pair<const char *, QWidget *>> Translated() const {
    return {{"folder picker", picker.get()}, {"error window", error.data()}};
  }
  // The pointers are borrowed and hold only as long as this object. The box or the error window
  // may be null if it did not open, so callers check each pointer before using it.
  std::vector<std::pair<const char *, QWidget *>> All() const {
    auto all = Translated();
    all.insert(all.end(), {{"column chooser", chooser.get()},
                           {"list view", list.get()},
                           {"record combo", combo.get()},
                           {"progress window", progress.get()},
                           {"message box", box.data()}});
    return all;
  }
};

class ShippedLanguages : public ::testing::Test {
protected:
  void SetUp() override {
    // Texts cached by an earlier test would otherwise be served in place of the ones read from the
    // folder named below.
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        data.path());
    // With a new, empty data folder the manager starts in Russian. Both tests build on this: one
    // compares Russian with English, the other has to switch.
    ASSERT_EQ(LanguageManager().Locale(), QStringLiteral("RUS"));
  }
  // Also runs when a test stops at a failed ASSERT, so the process-wide manager and cache do not
  // carry English over to the next test.
  void TearDown() override {
    LanguageManager().ChangeLocale(QStringLiteral("RUS"));
    LanguageCache().Clear();
  }
  static void SwitchToEnglish() {
    // The order matters: the open forms are given their texts again from the current locale, so
    // the locale has to change first.
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
    TranslateOpenForms();
  }
  // Each test gets its own fixture and so its own folder, removed with its contents at the end.
  QTemporaryDir data;
};

TEST_F(ShippedLanguages, EnglishLeavesNoRussianTextOnAnyComponentWindow) {
  ComponentWindows russian;
  // The control for the rest of the test: if the Russian files were not read, there would be no
  // Cyrillic to find later either, and the English checks would pass without proving anything.
  for (const auto &[name, window] : russian.All()) {
    ASSERT_NE(window, nullptr) << name;
    EXPECT_FALSE(CyrillicTexts(window).isEmpty()) << name << ": the Russian files were not read";
  }
  SwitchToEnglish();
  // `russian` was built before the switch, so only the windows that follow a language change are
  // checked here.
  for (const auto &[name, window] : russian.Translated())
    EXPECT_EQ(CyrillicTexts(window), QStringList()) << name << " after the switch";

  // Built after the switch, so every window must come up in English, including those that do not
  // change while open.
  ComponentWindows english;
  for (const auto &[name, window] : english.All()) {
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(CyrillicTexts(window), QStringList()) << name;
    // A missing English text would pass the Cyrillic check, because its key is written in Latin
    // letters. This check catches that case.
    for (const QString &text : ShownTexts(window))
      EXPECT_FALSE(LooksLikeAKey(text)) << name << " shows the key " << text.toStdString();
  }
}

QStringList ButtonTexts(const QList<QPushButton *> &buttons) {
  QStringList out;
  for (const QPushButton *b : buttons)
    out << b->text();
  return out;
}

TEST_F(ShippedLanguages, ScreenshotsInEnglishShowWhatTheyClaim) {
  SwitchToEnglish();

  // Message box: the question icon, the wrapped message, the English buttons and the check box.
  QCheckBox remember(QStringLiteral("Do not ask again"));
  // Declared outside the timer's function because the box is closed by the time the checks run;
  // the function fills these in while it is still on screen.
  QImage boxShot;
  QStringList boxButtons;
  QRect iconArea, textArea;
  QColor boxBackground;
  // Set up before the call below, which blocks in its own event loop until the box is answered.
  // The timer fires inside that loop, takes the picture and the measurements, and its click on the
  // default button lets the call return.
  QTimer::singleShot(50, [&] {
    if (TDialogMessage *d = OpenMessageBox()) {
      boxShot = d->grab().toImage();
      boxButtons = ButtonTexts(d->ButtonList());
      // Moves the label's corner into the box's coordinates, which are those of the grabbed
      // picture. The other areas in this test are found the same way.
      iconArea = QRect(d->MessageImage()->mapTo(d, QPoint(0, 0)), d->MessageImage()->size());
      textArea = QRect(d->MessageLabel()->mapTo(d, QPoint(0, 0)), d->MessageLabel()->size());
      boxBackground = d->palette().color(QPalette::Window);
      d->DefaultButton()->click();
    }
  });
  TMessageBox::YesNoCancel(nullptr,
                           QStringLiteral("The partition \"Jingles\" holds 12 files.\nDelete it with all its files?"),
                           TMessageBox::Checks({&remember}), mbiQuestion);
  // Still null if the timer found no box; the measurements below would then be empty too.
  ASSERT_FALSE(boxShot.isNull());
  EXPECT_TRUE(boxShot.save(screenshotPath(QStringLiteral("message-box"))));
  EXPECT_EQ(boxButtons, (QStringList{"Yes", "No", "Cancel"}));
  EXPECT_GT(InkBounds(boxShot, boxBackground, iconArea).width(), 16);                    // the icon is drawn
  EXPECT_GT(InkBounds(boxShot, boxBackground, textArea).width(), textArea.width() / 3);  // and the text

  // Progress window: 17 of 40 fills the bar that far; the status line shows the file.
  TFormProcessDisplay progress(nullptr, QStringLiteral("Adding files"), false, true);
  progress.ProcessStart();
  progress.ProcessMax(40);
  progress.ProcessPosition(17);
  progress.ProcessName(QStringLiteral("/music/jingles/morning-show-intro.flac"));
  progress.ProcessUpdate();
  const QImage progressShot = progress.grab().toImage();
  EXPECT_TRUE(progressShot.save(screenshotPath(QStringLiteral("progress-window"))));
  EXPECT_EQ(progress.windowTitle(), "Adding files");
  EXPECT_EQ(progress.CancelButton()->text(), "Cancel");
  EXPECT_EQ(progress.StatusLabel()->text(), "/music/jingles/morning-show-intro.flac");
  const QRect bar(progress.ProgressBar()->mapTo(&progress, QPoint(0, 0)), progress.ProgressBar()->size());
  // Taken 4 pixels inside the right end, which a bar at 17 of 40 leaves unfilled. Whatever differs
  // from this colour counts as filled.
  const QColor empty = progressShot.pixelColor(bar.right() - 4, bar.center().y());
  // A strip through the middle, one pixel high for an even bar height and two for an odd one. For
  // height 20 the top moves down 10 and the bottom up 9, leaving 1. The 3 pixels cut from each
  // side keep the frame out.
  const QRect filled = InkBounds(progressShot, empty, bar.adjusted(3, bar.height() / 2, -3, -bar.height() / 2 + 1));
  // 17 / 40 is 0.425, so a share from 0.365 to 0.485 passes; the margin allows for the frame and
  // the style's rounding.
  EXPECT_NEAR(static_cast<double>(filled.width()) / bar.width(), 17.0 / 40, 0.06);
  progress.ProcessStop();

  // Error window: English captions; the details show the report.
  ExceptionUtil.OnDebugSettings = [](QObject *) {};
  // A fixed report, so the picture does not depend on the machine's user, system or paths.
  QPointer<TFormSmartException> error = TFormSmartException::ShowNow(
      nullptr, QStringLiteral("Access denied for user 'editor'@'localhost'"),
      QStringLiteral("[EDatabaseError]\nAccess denied for user 'editor'@'localhost'\n\nDEBUG: NO\n"
                     "EXE: talvenor v.3.1.0\nCMD: talvenor\nOS: Debian GNU/Linux 12\n\n"
                     "LOG FILE: /home/editor/talvenor-error.log"),
      false);
  ExceptionUtil.OnDebugSettings = nullptr;
  ASSERT_FALSE(error.isNull());
  const QImage errorShot = error->grab().toImage();
  EXPECT_TRUE(errorShot.save(screenshotPath(QStringLiteral("error-window"))));
  {
    // The message keeps a gap to the icon: never touching it.
    const QColor background = error->palette().color(QPalette::Window);
    const QRect iconArea(error->ImageLabel()->mapTo(error, QPoint(0, 0)), error->ImageLabel()->size());
    const QRect textArea(error->MessageLabel()->mapTo(error, QPoint(0, 0)), error->MessageLabel()->size());
    // Measured on the drawn pixels, not the labels' rectangles, because a label can be wider than
    // what it draws.
    const QRect icon = InkBounds(errorShot, background, iconArea), text = InkBounds(errorShot, background, textArea);
    // An empty rectangle has no real edge, so the distance below means something only if both the
    // icon and the text were drawn.
    ASSERT_FALSE(icon.isEmpty());
    ASSERT_FALSE(text.isEmpty());
    // right() is the last inked column, so a difference of 12 leaves 11 blank columns: ink ending
    // at 43 and starting at 55 leaves 44 to 54.
    EXPECT_GE(text.left() - icon.right(), 12)
        << icon.right() << " " << text.left() << " icon label " << iconArea.x() << "+" << iconArea.width()
        << " text label " << textArea.x() << "+" << textArea.width();
  }
  EXPECT_EQ(ButtonTexts({error->OkButton(), error->CopyButton(), error->DetailsButton(), error->SettingsButton()}),
            (QStringList{"OK", "Copy", "Details", "Settings"}));
  error->DetailsButton()->click();
  // Grabbed again because the click changed the window; `errorShot` shows it without the details.
  const QImage details = error->grab().toImage();
  EXPECT_TRUE(details.save(screenshotPath(QStringLiteral("error-window-details"))));
  const QRect detailsArea(error->DetailsBox()->mapTo(error, QPoint(0, 0)), error->DetailsBox()->size());
  EXPECT_TRUE(error->DetailsBox()->isVisible());
  // The inset leaves out the frame and, at the right and bottom, room for scroll bars. The report
  // has nine lines, two of them blank, so ink taller than five lines shows that more than its
  // beginning is visible.
  EXPECT_GT(
      InkBounds(details, error->DetailsBox()->palette().color(QPalette::Base), detailsArea.adjusted(4, 4, -20, -20))
          .height(),
      5 * error->DetailsBox()->fontMetrics().height());  // the report's lines are there
  delete error.data();

  // Time editor: every digit box shows its digit.
  QWidget holder;
  // The layout and the picker belong to `holder`, which deletes them when it goes out of scope.
  auto *layout = new QHBoxLayout(&holder);
  auto *picker = new TKZFullTimePicker(&holder);
  layout->addWidget(picker);
  // 12:34:56.7 in milliseconds: 754 minutes, 45296 seconds, 45296700 ms. The last box shows
  // tenths, hence the seven digits "1234567" expected below.
  picker->SetTimeMs(((12 * 60 + 34) * 60 + 56) * 1000 + 700);
  holder.resize(200, 40);
  holder.show();
  holder.setFocus();  // no caret over the digits
  QApplication::processEvents();
  const QImage pickerShot = holder.grab().toImage();
  EXPECT_TRUE(pickerShot.save(screenshotPath(QStringLiteral("time-editor"))));
  QString digits;
  for (const auto &group : picker->Groups())
    for (QLineEdit *box : group->Boxes()) {
      digits += box->text();
      const QRect area(box->mapTo(&holder, QPoint(0, 0)), box->size());
      // Each box is checked for ink on its own: its text may be right while the digit is cut off
      // or not drawn.
      EXPECT_FALSE(InkBounds(pickerShot, box->palette().color(QPalette::Base), area).isEmpty())
          << box->text().toStdString();
    }
  EXPECT_EQ(digits, "1234567");

  // Column chooser and folder picker in English.
  TKZListView list;
  list.CreateColumn(1, 120, Qt::AlignLeft, true, QStringLiteral("Artist"));
  list.CreateColumn(2, 120, Qt::AlignLeft, true, QStringLiteral("Title"));
  list.CreateColumn(3, 60, Qt::AlignRight, false, QStringLiteral("Duration"));
  list.UpdateColumns();
  TColumnsForm chooser(list);
  // Shown without a modal loop, so the test goes on; handling the pending events lets the window
  // lay itself out before the grab.
  chooser.show();
  QApplication::processEvents();
  const QImage chooserShot = chooser.grab().toImage();
  EXPECT_TRUE(chooserShot.save(screenshotPath(QStringLiteral("column-chooser"))));
  EXPECT_EQ(chooser.windowTitle(), "Columns");
  EXPECT_EQ(chooser.Button_Cancel->text(), "Cancel");
  // Two of the three columns were created as shown; "Duration" was not, so it is missing from this
  // list.
  EXPECT_EQ(chooser.DestListView->RowCount(), 2);
  const QRect shownRows(chooser.DestListView->viewport()->mapTo(&chooser, QPoint(0, 0)),
                        chooser.DestListView->viewport()->size());
  EXPECT_FALSE(InkBounds(chooserShot, chooser.DestListView->palette().color(QPalette::Base), shownRows).isEmpty());

  TDialogSelectFolder folder(nullptr);
  folder.SetShowRecurse(true);
  // A folder that exists on any machine. Its name differs between them, so only the captions are
  // checked.
  folder.SetFolder(QDir::tempPath());
  folder.show();
  QApplication::processEvents();
  EXPECT_TRUE(folder.grab().save(screenshotPath(QStringLiteral("folder-picker"))));
  EXPECT_EQ(folder.windowTitle(), "Choose a folder");
  EXPECT_EQ(ButtonTexts({folder.Button_CreateFolder, folder.Button_Ok, folder.Button_Cancel}),
            (QStringList{"Create", "OK", "Cancel"}));
  EXPECT_EQ(folder.Check_Recurse->text(), "With subfolders");
}

}  // namespace
