// The options dialog of file information, driven offscreen in the shipped languages: which boxes
// each kind shows, what a confirmed choice becomes, Cancel, and pictures for a person to look at
// (build folder, "screenshots/").
#include "base/gui/BaseFileInfoDialog.h"

#include "components/gui/Dialog_Message.h"
#include "foundation/Language_Functions.h"
#include "foundation/gui/Language_Forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives a modal options dialog from inside its own event loop and checks what it offered and what
// it made of the user's choice. run() queues a handler and then opens the dialog; the handler
// finds the visible message box here, records its boxes, buttons and title, and lets the test's
// callback press a button, which ends the call. The choice travels through the infos set passed by
// reference, while the answer comes back as a number. Expected captions are looked up in the
// current language, so the locale must be set before they are compared.
TDialogMessage *openMessageBox() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<TDialogMessage *>(w); d && d->isVisible())
      return d;
  return nullptr;
}

// The folder is created on demand; mkpath also succeeds when it is already there.
QString shotPath(const QString &name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

/// What the dialog showed, and the run's answer.
struct Seen {
  // Filled in the same pass as checked, so the two lists share their indexes: checked[i] is the
  // state of the box captioned boxes[i].
  QStringList boxes;
  QList<bool> checked;
  QStringList buttons;
  QString title;
  int result = -1;
};

class FileInfoDialog : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before the manager is set up and again after the test, so that no text cached under
    // one setup is carried into another.
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        data.path());
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  }
  void TearDown() override {
    // Some tests end in English and one in Russian; this leaves the same locale behind after each
    // of them.
    LanguageManager().ChangeLocale(QStringLiteral("RUS"));
    LanguageCache().Clear();
  }

  /// Opens the dialog; `act` gets the open box (its check boxes by caption) and presses a button.
  Seen run(TBaseFileInfoTypes &infos, bool ask, int kind, bool duplicates, bool folders,
           const std::function<void(TDialogMessage &)> &act, const QString &shot = {}) {
    Seen seen;
    // Must be queued before SelectFileInfoTypes, which returns only after the dialog is answered.
    // The zero timeout fires once the dialog's event loop runs, and the captured locals are still
    // alive then because run() is waiting in that call.
    QTimer::singleShot(0, [&] {
      TDialogMessage *d = openMessageBox();
      if (!d)
        return;
      // Everything is recorded before act runs, because act changes the boxes and closes the
      // dialog.
      for (QCheckBox *box : d->CheckBoxPanel()->findChildren<QCheckBox *>()) {
        seen.boxes << box->text();
        seen.checked << box->isChecked();
      }
      for (const QPushButton *button : d->ButtonList())
        seen.buttons << button->text();
      seen.title = d->windowTitle();
      if (!shot.isEmpty())
        d->grab().save(shotPath(shot));
      act(*d);
    });
    seen.result = SelectFileInfoTypes(nullptr, infos, ask, kind, duplicates, folders);
    return seen;
  }
  // Takes the finished caption, in the current language, while toggle() takes a language key. A
  // caption that matches no button is reported as a test failure instead of being passed over.
  static void press(TDialogMessage &d, const QString &caption) {
    for (QPushButton *button : d.ButtonList())
      if (button->text() == caption)
        return button->click();
    ADD_FAILURE() << "no button " << caption.toStdString();
  }
  // A click flips the box, so the result depends on its state at opening: a ticked box is cleared,
  // a cleared one ticked.
  static void toggle(TDialogMessage &d, const QString &key) {
    for (QCheckBox *box : d.CheckBoxPanel()->findChildren<QCheckBox *>())
      if (box->text() == LangText(key))
        return box->click();
    ADD_FAILURE() << "no box " << key.toStdString();
  }

  QTemporaryDir data;
};

// Looks the keys up at the time of the call, so the result fits only the locale set at that
// moment.
QStringList texts(const QStringList &keys) {
  QStringList out;
  for (const QString &key : keys)
    out << LangText(key);
  return out;
}

}  // namespace

TEST_F(FileInfoDialog, EachKindShowsItsBoxesAndConfirmingKeepsOnlyThem) {
  // clang-format off
  const struct {
    int kind;
    bool duplicates, folders;
    QStringList keys;
    // A null name means that no screenshot is taken for the case.
    const char *shot;
  } cases[] = {
      {bfkRead, false, false,
       {"Option.FileInfo", "Option.Tag", "Option.TagFade", "Option.WaveForm", "Option.TrimFade", "Option.ReloadFiles"},
       "fileinfo-read"},
      {bfkRead, true, true,
       {"Option.FileInfo", "Option.Tag", "Option.TagFade", "Option.WaveForm", "Option.TrimFade",
        "Option.MoveDuplicates", "Option.CreatePartitions", "Option.SubFolders", "Option.ReloadFiles"},
       "fileinfo-read-folder"},
      {bfkRead, true, false,
       {"Option.FileInfo", "Option.Tag", "Option.TagFade", "Option.WaveForm", "Option.TrimFade",
        "Option.MoveDuplicates", "Option.ReloadFiles"},
       nullptr},
      {bfkWrite, false, false, {"Option.Tag", "Option.TagFadeWrite"}, "fileinfo-write"},
      {bfkWrite, false, true, {"Option.Tag", "Option.TagFadeWrite", "Option.CreatePartitions", "Option.SubFolders"}, nullptr},
      {bfkClean, false, false, {"Option.WaveForm", "Option.TrimFade"}, "fileinfo-clean"},
      {bfkClean, true, false, {"Option.WaveForm", "Option.TrimFade", "Option.MoveDuplicates"}, nullptr},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " duplicates " << c.duplicates << " folders " << c.folders);
    // Starts from everything but the tag. Each kind therefore opens with members it has no box
    // for, which confirming must drop, and the read and write kinds also have one box that starts
    // unticked.
    TBaseFileInfoTypes infos = TBaseFileInfoTypes::All() - TBaseFileInfoTypes{bfiTag};
    const Seen seen = run(
        infos, false, c.kind, c.duplicates, c.folders,
        [](TDialogMessage &d) { press(d, LangText(QStringLiteral("Ok"))); },
        c.shot ? QString::fromLatin1(c.shot) : QString());
    // The lists are compared element by element, so the order of the boxes counts as well as their
    // presence.
    EXPECT_EQ(seen.boxes, texts(c.keys));
    EXPECT_EQ(seen.buttons, texts({"Ok", "Cancel"}));
    EXPECT_EQ(seen.result, 1);
    // Confirmed: the shown members as they were, nothing else (TagRead is never kept).
    TBaseFileInfoTypes expected;
    for (const QString &key : c.keys) {
      // Both fade captions stand for the same member; only the wording differs between reading and
      // writing.
      static const QHash<QString, TBaseFileInfoType> member{{"Option.FileInfo", bfiInfo},
                                                            {"Option.Tag", bfiTag},
                                                            {"Option.TagFade", bfiTagFade},
                                                            {"Option.TagFadeWrite", bfiTagFade},
                                                            {"Option.WaveForm", bfiWaveForm},
                                                            {"Option.TrimFade", bfiTrimFade},
                                                            {"Option.ReloadFiles", bfiReload},
                                                            {"Option.MoveDuplicates", bfiDuplicates},
                                                            {"Option.CreatePartitions", bfiSubPartitions},
                                                            {"Option.SubFolders", bfiRecurse}};
      // The tag was left out of the starting set, so its box stays unticked and must not appear in
      // the result.
      if (member[key] != bfiTag)
        expected.include(member[key]);
    }
    // A chosen trim brings file information along even where that has no box. For the clean kind
    // the boxes give waveform and trim, and the result must be waveform, trim and file
    // information; for the read kind it is already in the set.
    if (expected.contains(bfiTrimFade))
      expected.include(bfiInfo);
    EXPECT_EQ(infos, expected) << infos.GetString().toStdString();
  }
}

TEST_F(FileInfoDialog, TheFadeBoxSaysWhichWayTheFadeGoesInBothLanguages) {
  for (const char *code : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    // Both runs share this set. Confirming the read dialog keeps the fade ticked, so the write
    // dialog starts from the same choice.
    TBaseFileInfoTypes infos{bfiTagFade};
    const auto ok = [](TDialogMessage &d) { press(d, LangText(QStringLiteral("Ok"))); };
    const Seen read = run(infos, false, bfkRead, false, false, ok);
    const Seen write = run(infos, false, bfkWrite, false, false, ok, QStringLiteral("fileinfo-write-") + code);
    // Stops the test here if the count is wrong, since boxes[1] is read below.
    ASSERT_EQ(write.boxes.size(), 2) << code;
    EXPECT_TRUE(read.boxes.contains(LangText(QStringLiteral("Option.TagFade")))) << code;
    EXPECT_EQ(write.boxes[1], LangText(QStringLiteral("Option.TagFadeWrite"))) << code;
    EXPECT_FALSE(read.boxes.contains(write.boxes[1])) << code << ": the writing box is captioned as reading";
    EXPECT_NE(write.boxes[1], QStringLiteral("Option.TagFadeWrite")) << code << ": no text in the language file";
  }
}

TEST_F(FileInfoDialog, CleaningATrimChoiceAddsFileInfoAndTheTitleNamesTheKind) {
  // The clean kind has no tag box, so the tag is dropped on confirming, while the trim stays and
  // adds file information. The boxes open as waveform unticked, trim ticked.
  TBaseFileInfoTypes infos{bfiTag, bfiTrimFade};
  const Seen seen =
      run(infos, false, bfkClean, false, false, [](TDialogMessage &d) { press(d, LangText(QStringLiteral("Ok"))); });
  EXPECT_EQ(seen.checked, (QList<bool>{false, true}));
  EXPECT_EQ(seen.title, LangText(QStringLiteral("BaseReadCleanInfo")));
  EXPECT_EQ(infos, (TBaseFileInfoTypes{bfiTrimFade, bfiInfo}));
}

TEST_F(FileInfoDialog, SelectionButtonsAnswerTheirResultsAndCancelKeepsTheChoice) {
  TBaseFileInfoTypes infos{bfiTag};
  // With ask set, two buttons take the place of Ok: one for the whole list, one for the selected
  // files. Their answers are 6 and 7, and Cancel gives 2. The box is toggled before Cancel to show
  // that a changed tick does not reach infos.
  Seen seen = run(infos, true, bfkWrite, false, false, [](TDialogMessage &d) {
    toggle(d, QStringLiteral("Option.TagFadeWrite"));
    press(d, LangText(QStringLiteral("Cancel")));
  });
  EXPECT_EQ(seen.buttons, texts({"AllInList", "Selected", "Cancel"}));
  EXPECT_EQ(seen.result, 2);
  EXPECT_EQ(infos, TBaseFileInfoTypes{bfiTag});

  // The cancelled run left only the tag in infos, so the fade box opens unticked again and this
  // toggle adds it.
  seen = run(infos, true, bfkWrite, false, false, [](TDialogMessage &d) {
    toggle(d, QStringLiteral("Option.TagFadeWrite"));
    press(d, LangText(QStringLiteral("Selected")));
  });
  EXPECT_EQ(seen.result, 7);
  EXPECT_EQ(infos, (TBaseFileInfoTypes{bfiTag, bfiTagFade}));

  seen = run(infos, true, bfkWrite, false, false,
             [](TDialogMessage &d) { press(d, LangText(QStringLiteral("AllInList"))); });
  EXPECT_EQ(seen.result, 6);
}

TEST_F(FileInfoDialog, AnEmptyChoiceIsKeptAndTheNextDialogStartsFromEverything) {
  TBaseFileInfoTypes infos{bfiWaveForm};
  // The waveform box is the only ticked one, so toggling it leaves nothing chosen, and Ok must
  // store that empty set.
  run(infos, false, bfkClean, false, false, [](TDialogMessage &d) {
    toggle(d, QStringLiteral("Option.WaveForm"));
    press(d, LangText(QStringLiteral("Ok")));
  });
  EXPECT_TRUE(infos.isEmpty());
  const Seen seen =
      run(infos, false, bfkRead, true, true, [](TDialogMessage &d) { press(d, LangText(QStringLiteral("Cancel"))); });
  // An empty set opens with all nine boxes of the full read dialog ticked. Those ticks exist only
  // in the dialog: after Cancel, infos is still empty.
  EXPECT_EQ(seen.checked, QList<bool>(9, true));
  EXPECT_TRUE(infos.isEmpty());
}
