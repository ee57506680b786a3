// The partition properties dialog: what a confirmed dialog stores, what it refuses, which key
// confirms in which field, and what picking a folder fills in.
#include "base/BasePartition.h"
#include "components/gui/Dialog_SelectFolder.h"
#include "components/gui/KZButtonEdits.h"
#include "tests/baseui/gui/reftables_fixture.h"
#include "tests/baseui/gui/text_limit_checks.h"
#include "foundation/gui/Language_Forms.h"
#include "tests/support/screenshot.h"
#include "ui/Form_Base_Partition.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using namespace talvenor::test;

namespace {

using PartitionForm = RefTablesTest;

/// Fills the dialog, confirms with the OK button, and, when a warning comes, notes it and cancels.
struct Typed {
  // Both texts go into the edits exactly as given, spaces and double slashes included, so what is
  // stored after OK shows the dialog's own trimming and path cleaning.
  QString title, folder;
};

// The step types both texts and then hands the form to `then`, which has to close the dialog or
// open the next window; otherwise Execute would go on waiting.
ModalDriver::Step fill(const Typed &typed, std::function<void(TFormBasePartition *)> then) {
  // Captured by value because the step runs later, inside Execute's modal loop, when the arguments
  // of this call are gone.
  return {"TFormBasePartition", [typed, then](QWidget *w) {
            auto *form = static_cast<TFormBasePartition *>(w);
            form->Edit_Title->setText(typed.title);
            form->Edit_Folder->SetText(typed.folder);
            then(form);
          }};
}

// The step writes through `text` while Execute runs, so the caller's string has to live until
// Execute returns.
ModalDriver::Step warning(QString *text) {
  return {"TDialogMessage", [text](QWidget *w) {
            *text = messageText(w);
            static_cast<QDialog *>(w)->done(mrOk);
            // Back in the dialog, which stays open: Esc leaves it.
            QTimer::singleShot(50, [] {
              // The message stays the active modal window until its own loop has unwound, hence
              // the 50 ms; after that the form is the active one. The key goes to the form itself
              // when none of its children has the focus.
              if (QWidget *form = QApplication::activeModalWidget())
                QTest::keyClick(form->focusWidget() ? form->focusWidget() : form, Qt::Key_Escape);
            });
          }};
}

}  // namespace

TEST_F(PartitionForm, ConfirmingStoresCleanValuesAndRefusesWhatTheBaseCannotHold) {
  struct Case {
    const char *what;
    QString title, folder;
    bool ok;
    // `name` and `stored` are compared for an accepted case, `warningKey` for a refused one.
    QString name, stored, warningKey;
  };
  // One character more than the title's 255. The folder below is 1 + 4096 = 4097 characters, one
  // over its 4096, and starts with a slash because a relative path has a warning of its own.
  const QString longTitle(256, QLatin1Char('t'));
  const QString longFolder = QLatin1Char('/') + QString(4096, QLatin1Char('f'));
  // clang-format off
  const QList<Case> cases{
      {"trimmed title, slash added", QStringLiteral("  Rock "), QStringLiteral("/m/Music"), true, QStringLiteral("Rock"),
       QStringLiteral("/m/Music/"), {}},
      {"folder cleaned", QStringLiteral("A"), QStringLiteral("/m//x/../Music/"), true, QStringLiteral("A"),
       QStringLiteral("/m/Music/"), {}},
      {"no folder", QStringLiteral("A"), QStringLiteral("   "), true, QStringLiteral("A"), QString(), {}},
      {"empty title", QString(), QStringLiteral("/m/"), false, {}, {}, QStringLiteral("WarningEmpyTitle")},
      {"blank title", QStringLiteral("   "), QString(), false, {}, {}, QStringLiteral("WarningEmpyTitle")},
      {"relative folder", QStringLiteral("A"), QStringLiteral("Music/Rock"), false, {}, {},
       QStringLiteral("WarningFolderNotAbsolute")},
      // The title's edit holds what its column holds: a longer text put into it is cut there.
      {"title over its column", longTitle, QString(), true, longTitle.left(255), QString(), {}},
      // The column counts characters: 255 outside the basic plane are 510 UTF-16 units.
      {"title of letters outside the basic plane", repeatedText(QStringLiteral("\U0001D11E"), 255), QString(), true,
       repeatedText(QStringLiteral("\U0001D11E"), 255), QString(), {}},
      {"folder over its column", QStringLiteral("A"), longFolder, false, {}, {}, QStringLiteral("WarningFolderTooLong")},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Known old values let a refused dialog be told from one that stored something, and show that
    // an accepted one replaced both fields, even the folder by an empty one.
    TBasePartition partition;
    partition.Name = QStringLiteral("Old");
    partition.Folder = QStringLiteral("/old/");
    QString warned;
    QList<ModalDriver::Step> steps{fill({c.title, c.folder}, [](TFormBasePartition *f) { f->Button_Ok->click(); })};
    // A refused OK opens a message above the form, so such a case needs a second step, which also
    // leaves the form.
    if (!c.ok)
      steps << warning(&warned);
    ModalDriver driver(steps);
    // Execute blocks until the dialog is closed, so the driver with its steps has to exist before
    // this call.
    const bool ok = TFormBasePartition::Execute(nullptr, partition);
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(partition.Name.AsString(), c.name);
      EXPECT_EQ(partition.Folder.AsString(), c.stored);
    } else {
      EXPECT_TRUE(warned.contains(LangText(c.warningKey))) << warned.toStdString();
      EXPECT_EQ(partition.Name.AsString(), "Old");  // a refused dialog changes nothing
      EXPECT_EQ(partition.Folder.AsString(), "/old/");
    }
  }
}

TEST_F(PartitionForm, EnterConfirmsExceptInTheFolderFieldWhereCtrlEnterDoes) {
  struct Case {
    const char *what;
    bool inFolder;
    Qt::KeyboardModifiers mods;
    bool confirms;
  };
  const QList<Case> cases{
      {"Enter in the title", false, Qt::NoModifier, true},
      {"Enter in the folder", true, Qt::NoModifier, false},
      {"Ctrl+Enter in the folder", true, Qt::ControlModifier, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBasePartition partition;
    bool stillOpen = false;
    ModalDriver driver({fill({QStringLiteral("T"), QStringLiteral("/m/")}, [&](TFormBasePartition *f) {
      // The folder field is a composite whose inner line edit takes the keys. The cast gives both
      // branches of the conditional the same pointer type.
      QWidget *field = c.inFolder ? static_cast<QWidget *>(f->Edit_Folder->Edit()) : f->Edit_Title;
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Return, c.mods);
      // keyClick delivers the key before it returns, so a confirmed form is already hidden here. A
      // form still open has to be left with Esc, or Execute would not return.
      stillOpen = f->isVisible();
      if (stillOpen)
        QTest::keyClick(field, Qt::Key_Escape);
    })});
    const bool ok = TFormBasePartition::Execute(nullptr, partition);
    EXPECT_TRUE(driven(driver));
    EXPECT_EQ(ok, c.confirms);
    EXPECT_EQ(stillOpen, !c.confirms);
    // Enter in the folder field is no pick: the check box stays as it was.
    EXPECT_EQ(partition.Sync, false);
  }
}

TEST_F(PartitionForm, PickingAFolderNamesAnUntitledPartitionAndChecksSynch) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Jingles")));
  // Without a slash at the end; the stored folder is expected with one.
  const QString picked = dir.path() + QStringLiteral("/Jingles");
  for (const QString &typedTitle : {QString(), QStringLiteral("Mine")}) {
    SCOPED_TRACE(typedTitle.toStdString());
    TBasePartition partition;
    // Three windows in a row: the form, whose folder button opens the folder window, the folder
    // window, and the form again once the pick is made.
    ModalDriver driver({fill({typedTitle, QString()}, [](TFormBasePartition *f) { f->Edit_Folder->ButtonClick(); }),
                        {"TDialogSelectFolder",
                         [&](QWidget *w) {
                           static_cast<TDialogSelectFolder *>(w)->SetFolder(picked);
                           w->findChild<QPushButton *>(QStringLiteral("Button_Ok"))->click();
                         }},
                        {"TFormBasePartition", [](QWidget *w) {
                           // The pick reaches the form only when the folder window's own loop has
                           // ended, which a busy machine may take a while to get to: confirm once
                           // the folder is there (and leave after ten seconds without it).
                           auto *form = static_cast<TFormBasePartition *>(w);
                           // The form owns the timer, so a poll cannot outlive the form it reads.
                           auto *poll = new QTimer(form);
                           // On the heap because the timer goes on firing after this step has
                           // returned; the round that stops the timer deletes it.
                           auto *waited = new QElapsedTimer;
                           waited->start();
                           QObject::connect(poll, &QTimer::timeout, form, [form, poll, waited] {
                             const bool picked = !form->Edit_Folder->Text().isEmpty();
                             if (!picked && waited->elapsed() < 10'000)
                               return;
                             // Stopped before the delete and the click, so no later timeout can
                             // read the deleted clock or press a button twice.
                             poll->stop();
                             delete waited;
                             if (picked)
                               form->Button_Ok->click();
                             else
                               form->Button_Cancel->click();
                           });
                           poll->start(20);
                         }}});
    // After ten seconds without a folder the poll presses Cancel, Execute returns false and the
    // test ends here instead of hanging.
    ASSERT_TRUE(TFormBasePartition::Execute(nullptr, partition));
    EXPECT_TRUE(driven(driver));
    // The last part of the picked path becomes the title of an untitled partition; a title already
    // typed, "Mine", is kept.
    EXPECT_EQ(partition.Name.AsString(), typedTitle.isEmpty() ? QStringLiteral("Jingles") : typedTitle);
    EXPECT_EQ(partition.Folder.AsString(), picked + QLatin1Char('/'));
    EXPECT_TRUE(partition.Sync);
  }
}

TEST_F(PartitionForm, TheDialogOpensOverItsOwnerWithRoomAroundItsButtons) {
  QWidget owner;
  owner.setGeometry(120, 80, 900, 640);
  owner.show();
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    TranslateOpenForms();
    TBasePartition partition;
    // Measured inside the step, while the form is on the screen, and checked after Execute has
    // returned.
    QPoint offCentre;
    QList<int> gaps;
    ModalDriver driver({{"TFormBasePartition", [&](QWidget *w) {
                           auto *form = static_cast<TFormBasePartition *>(w);
                           offCentre = form->frameGeometry().center() - owner.frameGeometry().center();
                           const QRect ok(form->Button_Ok->mapTo(form, QPoint()), form->Button_Ok->size());
                           const QRect cancel(form->Button_Cancel->mapTo(form, QPoint()), form->Button_Cancel->size());
                           // QRect::right() is the last column inside the rectangle, so the gap
                           // counts from width - 1: in a form 400 wide, a button ending at column
                           // 394 leaves 400 - 1 - 394 = 5 pixels.
                           gaps = {form->width() - 1 - cancel.right(), form->height() - 1 - cancel.bottom(),
                                   form->height() - 1 - ok.bottom()};
                           SaveShot(form, QStringLiteral("partition-form-") + locale);
                           QTest::mouseClick(form->Button_Cancel, Qt::LeftButton);
                         }}});
    EXPECT_FALSE(TFormBasePartition::Execute(&owner, partition));
    EXPECT_TRUE(driven(driver));
    // The offset is |x| + |y|, so 2 pixels aside and 2 down still pass.
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << "," << offCentre.y();
    for (int gap : gaps)
      EXPECT_GE(gap, 5);
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

TEST_F(PartitionForm, TheTitleAndFolderHoldWhatTheirColumnsHoldTypedOrPasted) {
  // The language manager is shared with the tests that run later, so English comes back however
  // this one ends.
  const auto english = qScopeGuard([] { LanguageManager().ChangeLocale(QStringLiteral("ENG")); });
  for (const char *language : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(language));
    SCOPED_TRACE(language);
    TBasePartition partition;
    partition.Name = QStringLiteral("Old");
    ModalDriver driver({{"TFormBasePartition", [](QWidget *w) {
                           auto *form = static_cast<TFormBasePartition *>(w);
                           // A widget has the keyboard focus only in the active window, and the
                           // checks below type and paste into the edits.
                           w->activateWindow();
                           {
                             SCOPED_TRACE("title");
                             expectEditHoldsItsColumn(form->Edit_Title, 255);
                           }
                           {
                             SCOPED_TRACE("folder");
                             expectEditHoldsItsColumn(form->Edit_Folder->Edit(), 4096);
                           }
                           // Execute's result is ignored below: the edits themselves are the
                           // subject, and the dialog is left without confirming.
                           form->reject();
                         }}});
    TFormBasePartition::Execute(nullptr, partition);
    EXPECT_TRUE(driven(driver));
  }
}
