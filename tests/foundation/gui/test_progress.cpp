// The progress window driven by real worker threads.

#include "foundation/Thread_Functions.h"
#include "foundation/gui/Form_ProcessDisplay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

namespace {

// GaugeOf and the bar of a live window must agree on every row. A maximum of zero or less gives an
// empty bar of 0 out of 1, and otherwise the position is held within 0 and the maximum: 15 of 10
// becomes 10, -1 becomes 0. One window serves all rows, so a value left over from the row before
// would show up.
TEST(ProgressWindow, GaugeIsRightForAnyMaximum) {
  // clang-format off
  struct Case {
    // The bar's maximum is 1 rather than 0 because a QProgressBar with the range 0 to 0 turns into
    // a busy indicator.
    int max, pos, barMax, barPos;
  } cases[] = {
      {0, 0, 1, 0}, {0, 5, 1, 0}, {-3, 2, 1, 0}, {10, 5, 10, 5}, {10, 15, 10, 10}, {10, -1, 10, 0},
      {INT_MAX, INT_MAX / 2, INT_MAX, INT_MAX / 2}, {1, 1, 1, 1},
  };
  // clang-format on
  TFormProcessDisplay window(nullptr);
  for (const Case &c : cases) {
    EXPECT_EQ(TFormProcessDisplay::GaugeOf(c.max, c.pos), qMakePair(c.barMax, c.barPos)) << c.max << "/" << c.pos;
    window.ProcessMax(c.max);
    window.ProcessPosition(c.pos);
    window.ProcessUpdate();
    EXPECT_EQ(window.ProgressBar()->maximum(), c.barMax);
    EXPECT_EQ(window.ProgressBar()->value(), c.barPos);
  }
}

TEST(ProgressWindow, AWorkerDrivesItToTheEnd) {
  TFormProcessDisplay window(nullptr, QString(), false, true);
  const int items = 25;
  // Atomic because the worker writes it and the main thread reads it.
  std::atomic<bool> startedOnWorker{false};
  ThreadUtil.RunWait([&] {
    startedOnWorker = !TThreadUtil::IsMainThread();
    window.ProcessStart();
    window.ProcessMax(items);
    for (int i = 0; i < items; ++i) {
      // Cancelling does not interrupt the worker; the loop has to ask at each step and leave by
      // itself.
      if (window.ProcessIsCanceled())
        break;
      window.ProcessName(QStringLiteral("item %1").arg(i + 1));
      window.ProcessInc(1);
      // 25 steps of at least 4 ms spread the work over 100 ms or more, instead of one burst.
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    window.ProcessStop();
  });
  EXPECT_TRUE(startedOnWorker);
  EXPECT_EQ(window.ProgressBar()->maximum(), items);
  EXPECT_EQ(window.ProgressBar()->value(), items);  // refreshed at the last step, before the stop
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.ProcessIsFinished());
  EXPECT_FALSE(window.ProcessIsCanceled());
  EXPECT_EQ(window.windowTitle(), "OperationInProgress");
  // The last pass has i = 24, and i + 1 makes it "item 25".
  EXPECT_EQ(window.ProcessParams().Name, "item 25");
}

TEST(ProgressWindow, CancelReachesTheWorkerOnceAndTheWindowStaysUntilTheStop) {
  int callbacks = 0;
  TFormProcessDisplay window(nullptr, "Copying", false, false, [&](TFormProcessDisplay *) { ++callbacks; });
  std::atomic<int> done{0};
  std::atomic<bool> visibleAfterCancel{false};
  // The timer belongs to the main thread, so it can fire only because RunWait keeps handling
  // events while the worker runs.
  QTimer::singleShot(150, [&] {
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);  // the close box cancels
    window.CancelButton()->click();            // a second cancel changes nothing
    window.ProcessCancel();
  });
  ThreadUtil.RunWait([&] {
    window.ProcessStart();
    // Far more steps than a busy machine takes to deliver the cancel at 150 ms.
    window.ProcessMax(15000);
    // The count ends the loop if the cancel never arrives, so the test fails on EXPECT_LT below
    // instead of hanging.
    while (!window.ProcessIsCanceled() && done < 15000) {
      window.ProcessInc(1);
      ++done;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Visibility is read on the main thread, where widgets belong, and before ProcessStop, which
    // hides the window.
    ThreadUtil.Synchronize([&] { visibleAfterCancel = window.isVisible(); });
    window.ProcessStop();
  });
  EXPECT_LT(done, 15000);
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(visibleAfterCancel);
  EXPECT_FALSE(window.CancelButton()->isEnabled());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Copying");
}

TEST(ProgressWindow, WithoutCancelTheUserCannotCloseItAndLongTextsWidenIt) {
  TFormProcessDisplay window(nullptr, "Busy", true, false);
  window.ProcessStart();
  EXPECT_FALSE(window.ButtonPanel()->isVisible());
  EXPECT_FALSE(window.ProgressBar()->isVisible());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
  // The close request is refused here, while the window in the test above takes it as a cancel.
  window.close();
  EXPECT_TRUE(window.isVisible());
  const int narrow = window.width();
  EXPECT_GE(narrow, 400);
  window.ProcessName(QString("a long status line ").repeated(20));
  window.ProcessUpdate();
  const int wide = window.width();
  EXPECT_GT(wide, narrow);
  window.ProcessName("short");
  window.ProcessUpdate();
  EXPECT_EQ(window.width(), wide);  // never shrinks
  window.ProcessStop();
  EXPECT_FALSE(window.isVisible());
}

// The first text strains the width, the second the height. The path has 7 + 136 * 22 + 9 = 3008
// characters.
TEST(ProgressWindow, StaysWithinNinetyPercentOfTheScreenWhateverTheText) {
  struct Case {
    const char *name;
    QString text;
  } cases[] = {
      {"a 3,000-character path", "/music/" + QString("very-long-folder-name/").repeated(136) + "song.flac"},
      {"400 lines", QString("line\n").repeated(400)},
  };
  for (const Case &c : cases) {
    // A fresh window for each text, because a window that has grown does not shrink again.
    TFormProcessDisplay window(nullptr, "Busy", false, true);
    window.ProcessStart();
    window.ProcessName(c.text);
    window.ProcessUpdate();
    // Lets pending layout and resize events take effect before the sizes are measured.
    QApplication::processEvents();
    const QRect screen = window.screen()->geometry();
    EXPECT_LE(window.width(), screen.width() * 9 / 10) << c.name;
    EXPECT_LE(window.height(), screen.height() * 9 / 10) << c.name;
    // A widget's position is relative to its parent, so the button's corner is mapped to the
    // window before the two are compared.
    const QRect cancel(window.CancelButton()->mapTo(&window, QPoint(0, 0)), window.CancelButton()->size());
    EXPECT_TRUE(window.rect().contains(cancel)) << c.name;  // Cancel stays on the window
    window.ProcessStop();
  }
  // The shortened path keeps its start and its file name.
  TFormProcessDisplay window(nullptr);
  window.ProcessStart();
  window.ProcessName(cases[0].text);
  window.ProcessUpdate();
  const QString shown = window.StatusLabel()->text();
  EXPECT_TRUE(shown.startsWith("/music/very-long")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("song.flac")) << shown.toStdString();
  // Only the label is shortened; the parameters keep the whole path.
  EXPECT_EQ(window.ProcessParams().Name, cases[0].text);
  window.ProcessStop();
}

TEST(ProgressWindow, DisplaysMadeOnAWorkerAreWindowsOnceInstalledAndHeadlessBefore) {
  // Without a factory the core's long work still gets a display it can cancel.
  SetProcessDisplayFactory({});
  auto headless = CreateProcessDisplay(QStringLiteral("Adding"));
  ASSERT_TRUE(dynamic_cast<THeadlessProcessDisplay *>(headless.get()));
  headless->ProcessStart();
  headless->ProcessMax(3);
  headless->ProcessInc(2);
  headless->ProcessName(QStringLiteral("a.mp3"));
  // Cancelling only raises the flag. The display counts as finished after ProcessStop, and its
  // parameters can still be read then.
  headless->ProcessCancel();
  EXPECT_TRUE(headless->ProcessIsCanceled());
  headless->ProcessStop();
  const TProcessDisplayParams params = headless->ProcessParams();
  EXPECT_EQ(params.Max, 3);
  EXPECT_EQ(params.Pos, 2);
  EXPECT_EQ(params.Name, "a.mp3");
  EXPECT_TRUE(params.IsFinished);

  InstallProcessDisplayWindow();
  std::shared_ptr<IProcessDisplay> display;
  bool windowOnMainThread = false;
  ThreadUtil.RunWait([&] {
    // Called on the worker, yet the window has to belong to the main thread, since Qt allows
    // widgets only there.
    display = CreateProcessDisplay(QStringLiteral("Adding"));
    auto *window = dynamic_cast<TFormProcessDisplay *>(display.get());
    windowOnMainThread = window && window->thread() == qApp->thread();
    display->ProcessStart();
    display->ProcessStop();
    display.reset();  // freed on the main thread, later
  });
  EXPECT_TRUE(windowOnMainThread);
  QCoreApplication::sendPostedEvents();
  // The factory is shared by the whole program, so it is emptied again for the tests that follow.
  SetProcessDisplayFactory({});
}

}  // namespace
