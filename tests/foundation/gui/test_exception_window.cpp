// The error window as the exception utility shows it, from the main thread and from workers.

#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Termination.h"
#include "foundation/gui/Form_Exception.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using talvenor::test::waitFor;

class ErrorWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ExceptionUtil.SetLogFolder(dir.path());
    ExceptionUtil.OnDebugSettings = nullptr;
    TFormSmartException::Install();
  }
  void TearDown() override {
    for (TFormSmartException *w : TFormSmartException::OpenWindows())
      w->close();
    EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
    ExceptionUtil.SetWindowProc({});
    ExceptionUtil.OnDebugSettings = nullptr;
  }
  QTemporaryDir dir;
};

TEST_F(ErrorWindow, ShowsTheReportLaterOnTheMainThread) {
  const EConvertError error(QStringLiteral("'x' is not a number"));
  ExceptionUtil.Show(nullptr, &error, true);
  EXPECT_TRUE(TFormSmartException::OpenWindows().isEmpty());  // not inside the failing code
  ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
  TFormSmartException *w = TFormSmartException::OpenWindows().first();
  EXPECT_EQ(w->MessageLabel()->text(), "'x' is not a number");
  const QString details = w->DetailsBox()->toPlainText();
  EXPECT_TRUE(details.startsWith("[EConvertError]")) << details.toStdString();
  EXPECT_TRUE(details.contains("LOG FILE: " + ExceptionUtil.GetLogFileName()));
  EXPECT_TRUE(w->MessageLabel()->isVisibleTo(w));
  EXPECT_FALSE(w->DetailsBox()->isVisibleTo(w));
  EXPECT_FALSE(w->DebugPanel()->isVisibleTo(w));  // no settings handler
  EXPECT_FALSE(w->SettingsButton()->isVisibleTo(w));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);

  const int narrow = w->width();
  w->DetailsButton()->click();
  EXPECT_TRUE(w->DetailsBox()->isVisibleTo(w));
  EXPECT_FALSE(w->MessageLabel()->isVisibleTo(w));
  EXPECT_GE(w->width(), narrow);
  QApplication::clipboard()->clear();
  QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), details);
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
}

// Once the end of the run is asked nobody answers a window: an error is only logged, whatever
// the debug settings applied meanwhile say (a settings dialog cancelled by the end applies them).
// The end stays asked for the rest of the process, which this case has to itself.
TEST_F(ErrorWindow, OnceTheEndIsAskedAnErrorIsOnlyLogged) {
  AskTermination();
  ExceptionUtil.SetForceLog(false);
  const EConvertError error(QStringLiteral("'y' is not a number"));
  ExceptionUtil.Show(nullptr, &error, true);
  EXPECT_TRUE(waitFor([&] { return QFile(ExceptionUtil.GetLogFileName()).size() > 0; }));
  // A window is shown from the event queue: after it has run, none is open.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(TFormSmartException::OpenWindows().isEmpty());
  QFile log(ExceptionUtil.GetLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("'y' is not a number"));
}

TEST_F(ErrorWindow, AWorkersErrorIsShownByTheMainThread) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    ExceptionUtil.Details(QStringLiteral("DebugThread: TThreadUtil.PerformThread"));
    ExceptionUtil.Throw(ERangeError(QStringLiteral("index 7 out of range")));
    returned = true;
  });
  ASSERT_TRUE(waitFor([&] { return returned.load(); }));
  worker.join();
  ASSERT_EQ(TFormSmartException::OpenWindows().size(), 1);  // up before the worker went on
  TFormSmartException *w = TFormSmartException::OpenWindows().first();
  EXPECT_EQ(w->thread(), QApplication::instance()->thread());
  EXPECT_TRUE(w->IsThreadException());
  EXPECT_FALSE(w->IsTimerException());
}

TEST_F(ErrorWindow, DebugHintAsksForTheMissingSwitch) {
  QObject *sender = nullptr;
  ExceptionUtil.OnDebugSettings = [&](QObject *s) { sender = s; };
  struct Case {
    const char *details;
    const char *hintEnd;
  } cases[] = {{"DETAILS:\r\nDebugTimer: Player.Mix", "Debug_EnableTimer"},
               {"DETAILS:\r\nDebugThread: TThreadUtil.Queue", "Debug_EnableThread"},
               {"DEBUG: NO", "настройках приложения."}};
  for (const Case &c : cases) {
    TFormSmartException *w = TFormSmartException::ShowNow(nullptr, "failed", c.details, false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->DebugPanel()->isVisibleTo(w)) << c.details;
    EXPECT_TRUE(w->DebugLabel()->text().endsWith(QString::fromUtf8(c.hintEnd)))
        << w->DebugLabel()->text().toStdString();
    EXPECT_TRUE(w->SettingsButton()->isVisibleTo(w));
    w->SettingsButton()->click();
    EXPECT_EQ(sender, w);
  }
}

TEST_F(ErrorWindow, TheFourthOpenWindowIsModal) {
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(TFormSmartException::ShowNow(nullptr, QString::number(i), "d", false), nullptr);
  for (TFormSmartException *w : TFormSmartException::OpenWindows())
    EXPECT_FALSE(w->isModal());
  bool fourthModal = false;
  QTimer::singleShot(20, [&] {
    TFormSmartException *fourth = TFormSmartException::OpenWindows().last();
    fourthModal = fourth->isModal() && fourth->isVisible();
    fourth->OkButton()->click();
  });
  TFormSmartException::ShowNow(nullptr, "fourth", "d", true);
  EXPECT_TRUE(fourthModal);
}

TEST_F(ErrorWindow, AnErrorOverAModalDialogTakesClicksAndKeys) {
  // The dialog runs its own loop, as the program's modal windows do; the error arrives from inside.
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("modal"));
  dialog.resize(400, 300);
  bool dialogStillOpen = false;
  const auto errorOver = [&](const char *text) -> TFormSmartException * {
    const EConvertError error(QString::fromLatin1(text));
    ExceptionUtil.Show(&dialog, &error, true);
    if (!waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }))
      return nullptr;
    TFormSmartException *w = TFormSmartException::OpenWindows().first();
    return QTest::qWaitForWindowActive(w) ? w : nullptr;
  };
  QTimer::singleShot(0, &dialog, [&] {
    const struct Done {
      QDialog &d;
      ~Done() { d.reject(); }
    } done{dialog};
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    TFormSmartException *w = errorOver("first");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), dialog.windowHandle());
    EXPECT_TRUE(dialog.frameGeometry().contains(w->frameGeometry().center()));
    QTest::mouseClick(w->DetailsButton(), Qt::LeftButton);
    EXPECT_TRUE(w->DetailsBox()->isVisibleTo(w)) << "Details took no click";
    QApplication::clipboard()->clear();
    QTest::mouseClick(w->CopyButton(), Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("[EConvertError]")))
        << "Copy took no click";
    EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); })) << "Copy closes";

    w = errorOver("second");
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); })) << "OK took no click";

    // Keys go to the error window, not to the dialog behind it.
    w = errorOver("third");
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); })) << "Esc took no key";
    dialogStillOpen = dialog.isVisible();
  });
  dialog.exec();
  EXPECT_TRUE(dialogStillOpen) << "Esc reached the dialog behind the error";
}

// The icon is drawn whole beside a message of one line, also with the debugging hint shown.
TEST_F(ErrorWindow, TheIconIsWhollyShownBesideAShortMessage) {
  ExceptionUtil.OnDebugSettings = [](QObject *) {};
  for (const QString &text : {QStringLiteral("Access denied"), QStringLiteral("one\ntwo\nthree\nfour")}) {
    TFormSmartException *w = TFormSmartException::ShowNow(nullptr, text, QStringLiteral("[Exception]"), false);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(w->DebugPanel()->isVisible());
    QLabel *icon = w->ImageLabel();
    EXPECT_GE(icon->height(), icon->sizeHint().height()) << text.toStdString();
    // Nothing below the icon covers it: the icon's bottom lies above the debugging hint.
    EXPECT_LE(icon->mapTo(w, QPoint(0, icon->sizeHint().height())).y(), w->DebugPanel()->y()) << text.toStdString();
    w->grab().save(talvenor::test::screenshotPath(QStringLiteral("error-window-icon-%1").arg(text.size())));
    w->close();
    ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
  }
}

// Details, then OK: the focus goes back to the window the error was raised over, not to another
// window that happens to be there (the desktop's choice, often the one under the pointer).
TEST_F(ErrorWindow, ClosingTheErrorGivesTheFocusBackToTheWindowItWasRaisedOver) {
  QWidget other;
  other.setWindowTitle(QStringLiteral("another window"));
  other.setGeometry(0, 0, 300, 200);
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("owner"));
  owner.setGeometry(320, 0, 500, 400);
  other.show();
  owner.show();
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  QDialog dialog(&owner);
  dialog.resize(300, 200);
  // Raises an error over Over, then Details and OK by mouse; waits for the focus to settle on Over.
  const auto showAndClose = [](QWidget *over, const char *text) {
    const EConvertError error(QString::fromLatin1(text));
    ExceptionUtil.Show(over, &error, true);
    ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().size() == 1; }));
    TFormSmartException *w = TFormSmartException::OpenWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->DetailsButton(), Qt::LeftButton);
    QTest::mouseClick(w->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
    waitFor([&] { return QApplication::activeWindow() == over; }, 1000);
  };
  QWidget *activeAfter = nullptr;
  QTimer::singleShot(0, &dialog, [&] {
    const struct Done {
      QDialog &d;
      ~Done() { d.reject(); }
    } done{dialog};
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    showAndClose(&dialog, "over the dialog");
    activeAfter = QApplication::activeWindow();
  });
  dialog.exec();
  EXPECT_EQ(activeAfter, &dialog) << (activeAfter ? activeAfter->windowTitle().toStdString() : "no window");

  // Without a dialog: back to the window that was active.
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  showAndClose(&owner, "over the window");
  EXPECT_EQ(QApplication::activeWindow(), &owner)
      << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "no window");
}

// The error raised by a dialog that closes at once stays on screen after the dialog is gone.
TEST_F(ErrorWindow, AnErrorOutlivesTheModalDialogItWasRaisedIn) {
  {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
      const EConvertError error(QStringLiteral("saving failed"));
      ExceptionUtil.Show(&dialog, &error, true);
      waitFor([] { return TFormSmartException::OpenWindows().size() == 1; });
      dialog.reject();
    });
    dialog.exec();
  }
  ASSERT_EQ(TFormSmartException::OpenWindows().size(), 1);
  TFormSmartException *w = TFormSmartException::OpenWindows().first();
  EXPECT_TRUE(w->isVisible());
  QTest::mouseClick(w->OkButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([] { return TFormSmartException::OpenWindows().isEmpty(); }));
}

}  // namespace
