// Button edits, the path edit's dialogs and the folder picker, on real widgets and real folders.
#include "components/gui/Dialog_Message.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZButtonEdits.h"
#include "components/gui/KZDataModule.h"
#include "foundation/Extension_Functions.h"
#include "foundation/IniFiles32.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/// The folder picker's in-place name editor while it is open.
QLineEdit *NameEditor(TDialogSelectFolder &dialog) {
  // A closed in-place editor can linger as a hidden child of the viewport until Qt deletes it, so
  // only a visible one counts as open.
  for (QLineEdit *edit : dialog.Tree_Folder->viewport()->findChildren<QLineEdit *>())
    if (edit->isVisible())
      return edit;
  return nullptr;
}

/// Lets `steps` act on the next modal window of type T once it is shown.
template <typename T>
void OnNextModal(std::function<void(T &)> steps) {
  // Must be called before the call that opens the dialog: that call blocks, and the zero timer
  // then fires inside the dialog's own event loop. The steps are captured by value because the
  // timer runs after this function has returned.
  QTimer::singleShot(0, [steps] {
    auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
    // A failed assertion leaves only this lambda, so the steps are skipped when no window, or one
    // of another type, is modal.
    ASSERT_NE(dialog, nullptr);
    steps(*dialog);
  });
}

// Creates an empty file, which the QFile destructor closes. The parent folder must already exist,
// since opening a file does not create folders. The assertion ends only this helper, not the
// calling test.
void MakeFile(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(DialogSelectFolder, FallsBackToTheNearestExistingParent) {
  QTemporaryDir tmp;
  // The expectations compare paths as strings, so the root is normalised once here.
  const QString root = QDir::cleanPath(tmp.path());
  ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
  MakeFile(root + "/a/file.txt");
  struct Case {
    std::string name;
    QString folder;
    QString selected;  // relative to root; "-" = nothing selected
  };
  // Each missing trailing part is dropped until a folder exists: for /a/b/gone/deeper/ both deeper
  // and gone go, leaving /a/b. For /a/missing/x.wav the file name and its missing folder go,
  // leaving /a.
  const std::vector<Case> cases = {
      {"an existing folder", root + "/a/b", "/a/b"},
      {"below missing folders", root + "/a/b/gone/deeper/", "/a/b"},
      {"a file in a missing folder", root + "/a/missing/x.wav", "/a"},
      {"a lone backslash", "\\", "-"},
  };
  for (const Case &c : cases) {
    TDialogSelectFolder dialog(nullptr);
    dialog.SetFolder(c.folder);
    if (c.selected == "-") {
      EXPECT_FALSE(dialog.HasSelection()) << c.name;
      EXPECT_FALSE(dialog.Button_Ok->isEnabled()) << c.name;
    } else {
      EXPECT_EQ(dialog.Folder(), root + c.selected) << c.name;
      EXPECT_EQ(dialog.Edit_Folder->text(), root + c.selected) << c.name;
      EXPECT_TRUE(dialog.Button_Ok->isEnabled()) << c.name;
    }
  }
  // The static check judges the path as given, without falling back to a parent: a file and a
  // missing path are both refused, although SetFolder would find a folder for either.
  EXPECT_FALSE(TDialogSelectFolder::IsSelectable(root + "/a/file.txt"));
  EXPECT_FALSE(TDialogSelectFolder::IsSelectable(root + "/nothing"));
  EXPECT_TRUE(TDialogSelectFolder::IsSelectable(root + "/a"));
}

TEST(DialogSelectFolder, ATypedFolderCanBeTakenAtOnceByOkOrEnter) {
  QTemporaryDir tmp;
  const QString root = QDir::cleanPath(tmp.path());
  ASSERT_TRUE(QDir().mkpath(root + "/music/new"));
  MakeFile(root + "/music/song.mp3");
  struct Case {
    std::string name;
    QString typed;
    bool byEnter;
    // okAfterTyping is the state of OK before anything is confirmed; accepted tells whether the
    // first Enter or click closes the dialog.
    bool okAfterTyping, accepted;
    QString folder;  // chosen, or where the tree went
  };
  const std::vector<Case> cases = {
      {"a folder, then Enter", root + "/music/new", true, true, true, root + "/music/new"},
      {"a folder, then a click on OK", root + "/music", false, true, true, root + "/music"},
      {"a missing folder, then Enter", root + "/music/gone", true, false, false, root + "/music"},
      {"a file, then Enter", root + "/music/song.mp3", true, false, false, root + "/music"},
  };
  for (const Case &c : cases) {
    // A new dialog for each case keeps the selection and result of one from leaking into the next.
    TDialogSelectFolder dialog(nullptr);
    dialog.SetFolder(QStringLiteral("\\"));  // nothing chosen yet: OK is off
    dialog.show();
    ASSERT_FALSE(dialog.Button_Ok->isEnabled()) << c.name;
    dialog.Edit_Folder->setFocus();
    QTest::keyClicks(dialog.Edit_Folder, c.typed);
    // Typing passes through prefixes that do exist, such as /music on the way to /music/gone, so
    // OK has to follow the whole text and go off again.
    EXPECT_EQ(dialog.Button_Ok->isEnabled(), c.okAfterTyping) << c.name;
    if (c.byEnter)
      QTest::keyClick(dialog.Edit_Folder, Qt::Key_Return);
    else
      QTest::mouseClick(dialog.Button_Ok, Qt::LeftButton);
    // Both halves matter: a refused entry has to leave the dialog open as well as unaccepted.
    EXPECT_EQ(dialog.result() == QDialog::Accepted && !dialog.isVisible(), c.accepted) << c.name;
    EXPECT_EQ(dialog.Folder(), c.folder) << c.name;
    if (!c.accepted) {
      // The tree went to the nearest folder, which Enter then takes.
      EXPECT_TRUE(dialog.Button_Ok->isEnabled()) << c.name;
      QTest::keyClick(dialog.Edit_Folder, Qt::Key_Return);
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
    }
  }
}

TEST(DialogSelectFolder, CreatesFolderOnceAndArranges) {
  QTemporaryDir tmp;
  const QString root = QDir::cleanPath(tmp.path());
  TDialogSelectFolder dialog(nullptr);
  // The dialog is never shown in this test, so isVisible would be false throughout; isVisibleTo
  // tells whether the widget would appear along with the dialog.
  EXPECT_FALSE(dialog.Check_Recurse->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.Label_Title->isVisibleTo(&dialog));
  dialog.SetShowRecurse(true);
  dialog.SetTitle(QStringLiteral("Music folder"));
  EXPECT_TRUE(dialog.Check_Recurse->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.Label_Title->isVisibleTo(&dialog));
  // The second round finds New folder already there and has to select it instead of making
  // another. SetFolder goes back to the root each time, as the click leaves the new folder
  // selected.
  for (int round = 0; round < 2; ++round) {
    dialog.SetFolder(root);
    dialog.Button_CreateFolderClick();
    EXPECT_EQ(dialog.Folder(), root + "/New folder");
  }
  EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"New folder"});
  dialog.SetAllowEdit(false);
  EXPECT_FALSE(dialog.Button_CreateFolder->isVisibleTo(&dialog));
}

TEST(DialogSelectFolder, RenamesAFolderOnDiskOnlyWhenTheUserAgrees) {
  QTemporaryDir tmp;
  const QString root = QDir::cleanPath(tmp.path());
  ASSERT_TRUE(QDir().mkpath(root + "/songs"));
  TDialogSelectFolder dialog(nullptr);
  dialog.show();
  // Renames the selected folder through the in-place editor and answers the confirmation with Yes
  // or No. Returns whether a question appeared at all.
  const auto renameWithF2 = [&](const QString &name, bool agree) {
    bool asked = false;
    auto *answer = new QTimer(&dialog);
    // Polls for the message box because it may open while the Return key below is still being
    // handled, when the code after that key press cannot run yet.
    QObject::connect(answer, &QTimer::timeout, [&asked, agree, answer] {
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TDialogMessage *>(w); box && box->isVisible()) {
          asked = true;
          // Stopped before the click so that no further tick can answer the same box again.
          answer->stop();
          box->ButtonList().at(agree ? 0 : 1)->click();  // Yes, No
        }
    });
    answer->start(5);
    QTest::keyClick(dialog.Tree_Folder, Qt::Key_F2);
    QLineEdit *editor = NameEditor(dialog);
    // An ASSERT macro cannot be used here, since it returns without a value and this lambda
    // returns bool; hence the separate null check.
    EXPECT_NE(editor, nullptr);
    if (editor) {
      editor->setText(name);
      QTest::keyClick(editor, Qt::Key_Return);
    }
    talvenor::test::waitFor([&] { return asked; });
    // The condition is never met, so this waits out its full time and lets the rename settle after
    // the answer.
    talvenor::test::waitFor([] { return false; }, 50);
    // The timer's handler refers to the local variable asked, so the timer has to go before this
    // call returns, even when no question came.
    delete answer;
    return asked;
  };
  dialog.SetFolder(root + "/songs");
  // A refusal must leave songs selected as well as on disk, because the next call renames it again
  // without another SetFolder.
  EXPECT_TRUE(renameWithF2("jingles", false));
  EXPECT_TRUE(QDir(root + "/songs").exists());
  EXPECT_FALSE(QDir(root + "/jingles").exists());
  EXPECT_TRUE(renameWithF2("jingles", true));
  EXPECT_FALSE(QDir(root + "/songs").exists());
  EXPECT_TRUE(QDir(root + "/jingles").exists());
  EXPECT_EQ(dialog.Folder(), root + "/jingles");

  // The folder the picker has just made takes its name without a question.
  dialog.SetFolder(root);
  dialog.Button_CreateFolderClick();
  ASSERT_EQ(dialog.Folder(), root + "/New folder");
  // The model takes in the new folder on its own time; the name editor stays open through it.
  talvenor::test::waitFor([] { return false; }, 300);
  // The editor was opened by the create click itself, without F2. No timer stands ready to answer
  // a question this time.
  QLineEdit *editor = NameEditor(dialog);
  ASSERT_NE(editor, nullptr);
  editor->setText("adverts");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(talvenor::test::waitFor([&] { return QDir(root + "/adverts").exists(); }));
  EXPECT_FALSE(QDir(root + "/New folder").exists());
}

TEST(KZPathEdit, FolderChoiceKeepsItsSettingsForTheRun) {
  QTemporaryDir tmp;
  const QString root = QDir::cleanPath(tmp.path());
  ASSERT_TRUE(QDir().mkpath(root + "/chosen"));
  QWidget frame;
  frame.setObjectName(QStringLiteral("FrameX"));
  TKZPathEdit edit(&frame);
  edit.setObjectName(QStringLiteral("Edit_Folder"));
  // The section name joins the object names of the parent and the edit with a dot, so both are set
  // before it is read.
  EXPECT_EQ(edit.DefaultSection(), QStringLiteral("FrameX.Edit_Folder"));
  edit.SetText(root + "/chosen/missing");
  OnNextModal<TDialogSelectFolder>([&](TDialogSelectFolder &dialog) {
    EXPECT_EQ(dialog.Folder(), root + "/chosen");  // the nearest existing parent
    dialog.SetRecurse(true);
    dialog.Button_Ok->click();
  });
  edit.ButtonClick();
  EXPECT_EQ(edit.Text(), root + "/chosen");
  // The store is shared by the edits of the whole run, so the path edit tests use different frame
  // names, FrameX and FrameY, to keep their entries apart.
  TIniFile32 &store = TKZDataModule::ButtonEditStore();
  EXPECT_EQ(store.StringRead(QStringLiteral("FrameX.Edit_Folder"), QStringLiteral("Folder")), root + "/chosen");
  EXPECT_TRUE(store.BooleanRead(QStringLiteral("FrameX.Edit_Folder"), QStringLiteral("Recurse"), false));
  EXPECT_TRUE(store.FileName().isEmpty());  // never written to disk

  // Cancelling leaves the text; a vetoing handler prevents the dialog.
  edit.SetText(QStringLiteral("/kept"));
  OnNextModal<TDialogSelectFolder>([](TDialogSelectFolder &dialog) { dialog.Button_Cancel->click(); });
  edit.ButtonClick();
  EXPECT_EQ(edit.Text(), QStringLiteral("/kept"));
  // Clearing action in the handler stops ButtonClick before it opens anything, so no modal steps
  // are queued for it.
  edit.OnBeforeDialog = [](QWidget &, QString &, bool &action) { action = false; };
  edit.ButtonClick();  // would block if a dialog opened
  EXPECT_EQ(edit.Text(), QStringLiteral("/kept"));
}

TEST(KZPathEdit, FileChoiceFiltersAndStartFolder) {
  QTemporaryDir tmp;
  const QString root = QDir::cleanPath(tmp.path());
  ASSERT_TRUE(QDir().mkpath(root + "/music"));
  MakeFile(root + "/music/song.mp3");
  QWidget frame;
  frame.setObjectName(QStringLiteral("FrameY"));
  TKZPathEdit edit(&frame);
  edit.setObjectName(QStringLiteral("Edit_File"));
  edit.SetButtonIcon(beiAudio);
  // No filter has been set, so the effective one follows from the button icon.
  EXPECT_EQ(edit.EffectiveFilter(), TExtension::Filters({extMusic, extAny}));
  // The folder gone does not exist, so the dialog has to start in its nearest existing parent,
  // /music.
  edit.SetText(root + "/music/gone/old.mp3");
  OnNextModal<QFileDialog>([&](QFileDialog &dialog) {
    EXPECT_EQ(QDir::cleanPath(dialog.directory().path()), root + "/music");
    EXPECT_EQ(dialog.nameFilters(), TKZPathEdit::NameFilters(TExtension::Filters({extMusic, extAny})));
    dialog.selectNameFilter(dialog.nameFilters().last());
    dialog.selectFile(root + "/music/song.mp3");
    // QFileDialog makes accept protected, while QDialog declares it public; the call through the
    // base still reaches the override.
    static_cast<QDialog &>(dialog).accept();  // as the Open button does
  });
  edit.ButtonClick();
  EXPECT_EQ(edit.Text(), root + "/music/song.mp3");
  // The index counts from 1: the last of two filters gives 2, both in the edit and in the store.
  EXPECT_EQ(edit.FilterIndex(), 2);
  EXPECT_EQ(TKZDataModule::ButtonEditStore().IntegerRead(QStringLiteral("FrameY.Edit_File"),
                                                         QStringLiteral("FilterIndex"), 0),
            2);

  // The text alternates labels and masks. Semicolons between masks become spaces, and *.* becomes
  // a plain *. The index 2 kept from the first dialog now picks the second pair, All.
  edit.SetFilter(QStringLiteral("Lists|*.m3u;*.pls|All|*.*"));
  OnNextModal<QFileDialog>([](QFileDialog &dialog) {
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Lists (*.m3u *.pls)", "All (*)"}));
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("All (*)"));  // the remembered index
    dialog.reject();
  });
  edit.ButtonClick();
  EXPECT_EQ(edit.Text(), root + "/music/song.mp3");
}

TEST(KZButtonEdit, ReadOnlyAndEnter) {
  TKZButtonEdit edit;
  // Without this, isVisible would be false for the button in any case and the read-only check
  // would prove nothing.
  edit.show();
  int after = 0;
  // The text comes by reference, so what the handler writes ends up in the edit.
  edit.OnAfterDialog = [&after](QWidget &, QString &text, bool &) {
    ++after;
    text = text.trimmed();
  };
  edit.SetReadOnly(true);
  EXPECT_FALSE(edit.Button()->isVisible());
  EXPECT_TRUE(edit.Edit()->isReadOnly());
  edit.SetReadOnly(false);
  edit.Edit()->setText(QStringLiteral("  typed  "));
  // Enter runs the after-dialog handler once with no dialog involved, which turns "  typed  " into
  // "typed".
  QTest::keyClick(edit.Edit(), Qt::Key_Return);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(edit.Text(), QStringLiteral("typed"));
  EXPECT_FALSE(TKZDataModule::GetPng_16(QStringLiteral("folder")).isNull());
  EXPECT_TRUE(TKZDataModule::GetPng_16(QStringLiteral("Folder")).isNull());  // names are case-sensitive
}
