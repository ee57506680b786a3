// The message service: buttons, defaults, keys, close box, countdown, check boxes, input boxes,
// non-modal callbacks and calls from worker threads, on real dialogs offscreen.

#include "components/gui/Dialog_Message.h"
#include "components/gui/KZSpin.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QTimer>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using talvenor::test::waitFor;

// Finds the first visible message dialog among the top-level widgets, or null if there is none.
// Hidden ones are passed over, so a closed dialog awaiting deletion is not taken for the current
// one.
TDialogMessage *openDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<TDialogMessage *>(w); d && d->isVisible())
      return d;
  return nullptr;
}

/// Acts on the dialog once the modal call below has shown it.
void whenShown(std::function<void(TDialogMessage *)> act) {
  // Allocated on the heap because it outlives this function: it ticks inside the event loop of the
  // modal call that follows. What act refers to must stay alive until then.
  auto *timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (TDialogMessage *d = openDialog()) {
      // Stopped before act runs, since act may process events itself and a further tick would call
      // it a second time. Deletion is deferred because this is the timer's own slot.
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start();
}

QStringList captions(const TDialogMessage *d) {
  QStringList out;
  for (const QPushButton *b : d->ButtonList())
    out << b->text();
  return out;
}

enum class Act { Enter, Escape, CloseBox };

void act(TDialogMessage *d, Act a) {
  // Keys go to the widget with the focus, as real typing does; the dialog itself receives them
  // when nothing has the focus.
  QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : d;
  switch (a) {
  case Act::Enter: QTest::keyClick(focus, Qt::Key_Return); break;
  case Act::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
  // close() passes through the dialog's close handling, which may refuse, so the dialog can still
  // be visible afterwards.
  case Act::CloseBox: d->close(); break;
  }
}

// Escape and the close box follow different rules. Escape gives 2 if there is a Cancel button,
// else the last button's result: 20 for A and B even when A is the default. The close box needs a
// Cancel or a single button and then gives 2; with A and B it is refused. A button set is shown in
// its fixed order, Ok before Cancel, however it was combined.
TEST(MessageBox, ButtonsDefaultsKeysAndCloseBox) {
  // clang-format off
  struct Case {
    const char *name;
    // Functions that return bool are mapped to numbers, such as 6 and 7 for yes and no, so that
    // all cases share one comparison.
    std::function<int()> call;
    QStringList captions;
    QString defaultCaption;
    Act action;
    int expect;  // -1: the close box is refused
  } cases[] = {
      {"empty record", [] { return TMessageBox::Custom(nullptr, "m", TMessageBoxButtons{}, mbiNone); },
       {"Ok"}, "Ok", Act::Enter, 1},
      {"single button closes", [] { return TMessageBox::Custom(nullptr, "m", TMessageBoxButtons{}, mbiNone); },
       {"Ok"}, "Ok", Act::CloseBox, 2},
      {"pairs enter", [] { return TMessageBox::Custom(nullptr, "m", {{"A", 10}, {"B", 20}}, mbiWarning, {}, {}, 20); },
       {"A", "B"}, "B", Act::Enter, 20},
      {"pairs escape", [] { return TMessageBox::Custom(nullptr, "m", {{"A", 10}, {"B", 20}}, mbiWarning, {}, {}, 10); },
       {"A", "B"}, "A", Act::Escape, 20},
      {"pairs close refused", [] { return TMessageBox::Custom(nullptr, "m", {{"A", 10}, {"B", 20}}, mbiWarning); },
       {"A", "B"}, "A", Act::CloseBox, -1},
      {"escape is cancel", [] { return TMessageBox::Custom(nullptr, "m", {{"Cancel", 2}, {"Retry", 5}}, mbiError); },
       {"Cancel", "Retry"}, "Cancel", Act::Escape, 2},
      {"set order", [] { return TMessageBox::Custom(nullptr, "m", "", mbxCancel | mbxOK, mbiQuestion); },
       {"Ok", "Cancel"}, "Ok", Act::Enter, 1},
      {"yes no cancel escape", [] { return TMessageBox::YesNoCancel(nullptr, "m"); },
       {"Yes", "No", "Cancel"}, "Yes", Act::Escape, 2},
      {"yes no cancel close", [] { return TMessageBox::YesNoCancel(nullptr, "m"); },
       {"Yes", "No", "Cancel"}, "Yes", Act::CloseBox, 2},
      {"yes no enter", [] { return TMessageBox::YesNo(nullptr, "m") ? 6 : 7; }, {"Yes", "No"}, "Yes", Act::Enter, 6},
      {"ok cancel escape", [] { return TMessageBox::OkCancel(nullptr, "m") ? 1 : 2; },
       {"Ok", "Cancel"}, "Ok", Act::Escape, 2},
  };
  // clang-format on
  for (const Case &c : cases) {
    QStringList seen;
    QString seenDefault;
    bool stayedOpen = false;
    // Runs while c.call() below is blocked in its modal loop, which is why it may refer to the
    // local variables by reference.
    whenShown([&](TDialogMessage *d) {
      seen = captions(d);
      seenDefault = d->DefaultButton()->text();
      EXPECT_EQ(d->focusWidget(), d->DefaultButton()) << c.name;
      act(d, c.action);
      if (c.expect == -1) {
        stayedOpen = d->isVisible();
        // The refused dialog is still open and would block forever; clicking the first button, A,
        // ends the call with 10.
        d->ButtonList().first()->click();
      }
    });
    const int result = c.call();
    EXPECT_EQ(seen, c.captions) << c.name;
    EXPECT_EQ(seenDefault, c.defaultCaption) << c.name;
    if (c.expect == -1) {
      EXPECT_TRUE(stayedOpen) << c.name;
      EXPECT_EQ(result, 10) << c.name;
    } else {
      EXPECT_EQ(result, c.expect) << c.name;
    }
  }
}

// Without a title the dialog is named after its icon, here "Error"; a title given by the caller
// takes precedence.
TEST(MessageBox, TitlesFallBackToTheIconsKey) {
  QString title;
  whenShown([&](TDialogMessage *d) {
    title = d->windowTitle();
    d->DefaultButton()->click();
  });
  TMessageBox::Error(nullptr, "m");
  EXPECT_EQ(title, "Error");
  whenShown([&](TDialogMessage *d) {
    title = d->windowTitle();
    d->DefaultButton()->click();
  });
  TMessageBox::Info(nullptr, "m", "Own title");
  EXPECT_EQ(title, "Own title");
}

TEST(MessageBox, CountdownPressesTheTimerResult) {
  QDateTime now = QDateTime::currentDateTime();
  // The clock is shared by all dialogs and refers to a local variable, so it has to be reset
  // before this test ends. Moving now and calling TimerTick replaces real waiting.
  TDialogMessage::SetClock([&now] { return now; });
  QStringList shown;
  whenShown([&](TDialogMessage *d) {
    shown << d->DefaultButton()->text();
    // The caption counts 3, 2, 1. On the third tick the time is up and the button is pressed, so
    // the caption stays at "Ok - 1" and no zero appears.
    for (int i = 0; i < 3; ++i) {
      now = now.addSecs(1);
      d->TimerTick();
      shown << d->DefaultButton()->text();
    }
  });
  EXPECT_EQ(TMessageBox::InfoTimer(nullptr, "closing soon", 3), 1);
  EXPECT_EQ(shown, (QStringList{"Ok - 3", "Ok - 2", "Ok - 1", "Ok - 1"}));

  // A custom countdown ends with its own result, whatever the default button is.
  whenShown([&](TDialogMessage *d) {
    now = now.addMSecs(1500);  // 1.5 s left rounds to 2 (ties to even)
    d->TimerTick();
    EXPECT_EQ(d->DefaultButton()->text(), "Stay - 2");
    d->close();  // no cancel, two buttons: refused before the end
    EXPECT_TRUE(d->isVisible());
    // Together 3.5 of the 3 seconds have passed. The timer result 10 is returned although the
    // default button stands for 20.
    now = now.addSecs(2);
    d->TimerTick();
  });
  EXPECT_EQ(TMessageBox::Timer(nullptr, "m", {{"Go", 10}, {"Stay", 20}}, mbiWarning, 20, 10, 3), 10);
  TDialogMessage::SetClock({});
}

TEST(MessageBox, CheckBoxesAreMirroredAtOnce) {
  QCheckBox first("first"), second("second"), third("third");
  second.setChecked(true);
  // A box whose tag is 1 gets a wider distance from the one above, 10 pixels instead of 3; see the
  // gaps compared below.
  third.setProperty("tag", 1);
  QList<int> gaps;
  whenShown([&](TDialogMessage *d) {
    const auto boxes = d->CheckBoxPanel()->findChildren<QCheckBox *>();
    ASSERT_EQ(boxes.size(), 3);
    gaps << boxes[1]->y() - (boxes[0]->y() + boxes[0]->height())
         << boxes[2]->y() - (boxes[1]->y() + boxes[1]->height());
    EXPECT_TRUE(boxes[1]->isChecked());
    // The dialog shows copies of the caller's boxes, and a click on a copy changes the original
    // immediately.
    boxes[0]->click();
    EXPECT_TRUE(first.isChecked());  // before the dialog closes
    boxes[1]->click();
    // Answers No. The changed check marks are kept all the same, because they were passed on while
    // the dialog was open.
    d->ButtonList().last()->click();
  });
  const TCheckBoxes checks = TMessageBox::Checks({&first, &second, &third});
  EXPECT_FALSE(TMessageBox::YesNo(nullptr, "m", checks));
  EXPECT_TRUE(first.isChecked());
  EXPECT_FALSE(second.isChecked());
  EXPECT_EQ(gaps, (QList<int>{3, 10}));
  // A null entry makes the whole list empty, even though a valid box stands beside it.
  EXPECT_TRUE(TMessageBox::Checks({nullptr, &first}).isEmpty());
}

TEST(MessageBox, NonModalAnswersThroughTheCallbackAfterClosing) {
  QCheckBox remember("remember");
  std::optional<bool> answer;
  bool dialogGoneFirst = false;
  // Turns null by itself when the dialog is deleted, so the tests below can look at it after that.
  QPointer<TDialogMessage> dialog;
  const bool returned =
      TMessageBox::YesNo(nullptr, "m", TMessageBox::Checks({&remember}), mbiQuestion, {}, mdmNonModal, [&](bool yes) {
        answer = yes;
        dialogGoneFirst = !dialog || !dialog->isVisible();
      });
  // A non-modal call returns false immediately; this is not an answer. The real one comes later
  // through the callback.
  EXPECT_FALSE(returned);
  dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(answer);
  dialog->CheckBoxPanel()->findChild<QCheckBox *>()->click();
  dialog->DefaultButton()->click();
  EXPECT_FALSE(answer);  // queued after the close
  // Runs the event loop until the queued answer arrives. By then the dialog is no longer visible,
  // so the callback may open another one without two being shown.
  ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_TRUE(dialogGoneFirst);
  EXPECT_TRUE(remember.isChecked());
  EXPECT_TRUE(waitFor([&] { return dialog.isNull(); }));  // freed itself

  TDialogMessage *ok = TMessageBox::Ok(nullptr, "m", mbiInformation, {}, {}, mdmNonModal);
  ASSERT_NE(ok, nullptr);
  QPointer<TDialogMessage> guard(ok);
  int closedWith = -1;
  ok->OnNonModalClose = [&](int r) { closedWith = r; };
  ok->close();  // the close box of a non-modal box reports 0
  EXPECT_TRUE(waitFor([&] { return closedWith == 0; }));
  EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST(MessageBox, InputBoxesGiveTheFieldBackAndKeepTheSpinInsideItsLimits) {
  QString text = "before";
  whenShown([](TDialogMessage *d) {
    EXPECT_EQ(d->focusWidget(), d->StringEdit());
    d->StringEdit()->setText("after");
    // Return pressed inside the field confirms the box with its default button.
    QTest::keyClick(d->StringEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(TMessageBox::Text(nullptr, "name?", mbiQuestion, text, TButtonPairs{{"Ok", 1}, {"Cancel", 2}}), 1);
  EXPECT_EQ(text, "after");

  double value = 5;
  whenShown([](TDialogMessage *d) {
    EXPECT_FALSE(d->MessageImage()->isVisible());
    TKZSpinEdit *spin = d->SpinEdit();
    EXPECT_EQ(d->focusWidget(), spin);
    // Selecting the old text makes the typed digits replace it; otherwise 250 would be added to
    // the 5 already there.
    spin->selectAll();
    QTest::keyClicks(spin, "250");
    QTest::keyClick(spin, Qt::Key_Return);  // confirmed while the edit still has the focus
  });
  EXPECT_EQ(TMessageBox::Spin(nullptr, "count?", mbiNone, value, 1, 99, 1, {{"Ok", 1}, {"Cancel", 2}}), 1);
  // The entry 250 exceeds the maximum of 99 and is brought down to it before it reaches the
  // caller.
  EXPECT_EQ(value, 99);
}

// The caller's variable may be written on confirmation alone. The three ways out all report 2
// here, and neither the edited text nor the spin value of 42 may leak through.
TEST(MessageBox, InputBoxesKeepTheCallersValueWhenDismissed) {
  struct Case {
    const char *name;
    std::function<void(TDialogMessage *)> dismiss;
  } cases[] = {
      {"Cancel", [](TDialogMessage *d) { d->ButtonList().last()->click(); }},
      {"Escape", [](TDialogMessage *d) { act(d, Act::Escape); }},
      {"close box", [](TDialogMessage *d) { act(d, Act::CloseBox); }},
  };
  for (const Case &c : cases) {
    QString text = "before";
    whenShown([&c](TDialogMessage *d) {
      d->StringEdit()->setText("edited");
      c.dismiss(d);
    });
    EXPECT_EQ(TMessageBox::Text(nullptr, "name?", mbiQuestion, text, TButtonPairs{{"Ok", 1}, {"Cancel", 2}}), 2)
        << c.name;
    EXPECT_EQ(text, "before") << c.name;

    double value = 5;
    whenShown([&c](TDialogMessage *d) {
      d->SpinEdit()->SetValue(42);
      c.dismiss(d);
    });
    EXPECT_EQ(TMessageBox::Spin(nullptr, "count?", mbiNone, value, 1, 99, 1, {{"Ok", 1}, {"Cancel", 2}}), 2) << c.name;
    EXPECT_EQ(value, 5) << c.name;
  }
  // A box without Cancel: Escape presses its last button, yet it is no answer.
  QString text = "before";
  whenShown([](TDialogMessage *d) {
    d->StringEdit()->setText("edited");
    act(d, Act::Escape);
  });
  // The result is 20, the same as for a click on "Skip", so the number alone does not tell a
  // dismissal from a choice; the untouched text does.
  EXPECT_EQ(TMessageBox::Text(nullptr, "name?", mbiQuestion, text, TButtonPairs{{"Save", 10}, {"Skip", 20}}), 20);
  EXPECT_EQ(text, "before");
}

TEST(MessageBox, LayoutLeavesNoGapForAnEmptyTextAndStopsAtTheWorkArea) {
  int labelHeight = -1, editTop = -1;
  whenShown([&](TDialogMessage *d) {
    labelHeight = d->MessageLabel()->height();
    editTop = d->StringEdit()->y();
    d->DefaultButton()->click();
  });
  QString text;
  TMessageBox::Text(nullptr, "", mbiNone, text, TButtonPairs{{"Ok", 1}});
  EXPECT_EQ(labelHeight, 0);
  EXPECT_EQ(editTop, 5);  // only the field's own top margin

  // The limits are derived from the real screen, so the test does not depend on a particular
  // resolution.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  int height = 0, width = 0;
  whenShown([&](TDialogMessage *d) {
    height = d->height();
    width = d->MessageLabel()->width();
    d->DefaultButton()->click();
  });
  // 26 characters repeated 3000 times give 78000, far more than fits, so the height must stop 20
  // pixels short of the work area.
  TMessageBox::Info(nullptr, QString("A very long line of text. ").repeated(3000));
  EXPECT_EQ(height, work.height() - 20);
  // On a work area at least 1024 pixels wide this allows 1024 - 57 - 75 = 892 pixels for the text.
  EXPECT_LE(width, std::min(work.width(), 1024) - (25 + 32) - 3 * 25);
}

// A window manager elides a title wider than the title bar ("Выбор базы да…х"): every dialog is
// given room for its whole title, a message box with a short text and a dialog laid out by its
// layout alike, and a dialog whose title changes while it is shown; never wider than the screen.
TEST(TitleRoom, EveryDialogIsWideEnoughForItsWholeTitle) {
  const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
  const QString titles[] = {QStringLiteral("Предупреждение"), QStringLiteral("Информация"), QStringLiteral("Вопрос"),
                            QStringLiteral("Write information into the files"),
                            QString(QStringLiteral("A title longer than any screen ")).repeated(20)};
  for (const QString &title : titles) {
    SCOPED_TRACE(title.left(40).toStdString());
    int boxWidth = 0, needed = 0;
    whenShown([&](TDialogMessage *d) {
      boxWidth = d->width();
      // The width wanted for the title is limited to 20 pixels less than the screen; the repeated
      // title reaches that limit.
      needed = std::min(WindowWidthForTitle(d, title), screenWidth - 20);
      QTest::mouseClick(d->DefaultButton(), Qt::LeftButton);
    });
    // The text is kept to three characters so that the title, and not the message, decides the
    // width.
    TMessageBox::Custom(nullptr, QStringLiteral("OK?"), title, TMessageBoxButtonSet(mbxOK), mbiWarning, {});
    EXPECT_GE(boxWidth, needed);
    EXPECT_LE(boxWidth, screenWidth);

    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("x"), &dialog));
    dialog.setWindowTitle(title);
    // The width is checked straight after show(), without running the event loop, so the room must
    // be given during that call.
    dialog.show();
    EXPECT_GE(dialog.width(), std::min(WindowWidthForTitle(&dialog, title), screenWidth - 20));
    EXPECT_LE(dialog.width(), screenWidth);
    // Doubles the title of a dialog already shown; the widening has to happen within
    // setWindowTitle as well.
    dialog.setWindowTitle(title + title);
    EXPECT_GE(dialog.width(), std::min(WindowWidthForTitle(&dialog, title + title), screenWidth - 20));
  }
}

TEST(MessageBox, AWorkerThreadsBoxIsShownByTheMainThreadWhileTheWorkerWaits) {
  // Atomic, because the worker writes them while the main thread may be reading.
  std::atomic<int> result{-1};
  std::atomic<bool> finished{false};
  QThread *dialogThread = nullptr;
  std::thread worker([&] {
    result = TMessageBox::Custom(nullptr, "from a worker", {{"A", 10}, {"B", 20}}, mbiInformation);
    finished = true;
  });
  bool workerWaited = false;
  // It does not matter whether the worker asks before or after this line, since the timer keeps
  // looking until a dialog is visible.
  whenShown([&](TDialogMessage *d) {  // runs inside the main thread's modal loop
    dialogThread = d->thread();
    // Taken while the dialog is still open: had Custom returned early in the worker, finished
    // would already be true.
    workerWaited = !finished;
    d->ButtonList().last()->click();
  });
  // Waiting must run the main event loop, because the box is shown there. Joining the worker
  // straight away would block the very thread it is waiting for.
  ASSERT_TRUE(waitFor([&] { return finished.load(); }, 20000));
  EXPECT_TRUE(workerWaited);
  worker.join();
  EXPECT_EQ(result, 20);
  // Widgets belong to the main thread, so the dialog has to be created there even though the call
  // came from the worker.
  EXPECT_EQ(dialogThread, QApplication::instance()->thread());
}

}  // namespace
