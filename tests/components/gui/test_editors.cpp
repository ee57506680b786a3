// Number and time editors driven through real key and mouse events offscreen.

#include "components/gui/KZSpin.h"
#include "components/gui/KZSpinButtons.h"
#include "components/gui/KZTimeEdit.h"
#include "foundation/IniFiles32.h"
#include "tests/components/gui/gui_checks.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Drives the number editor TKZSpinEdit and the time pickers built of digit boxes with key, mouse
// and clipboard input, then compares text, value and focus. A test adds widgets to the fixture's
// window and, where focus matters, calls showActive first, because Qt gives focus only inside an
// active window. shown and digit reach into a picker to read its display or get one box to type
// into. Times are counted in milliseconds through H, M and S: 1 * H + 2 * M + 3 * S is 3723000.
constexpr qint64 H = 3600000, M = 60000, S = 1000;

// Googletest makes a new fixture for each test, so no widget carries over. The clipboard and the
// default locale belong to the process: TearDown resets the locale, but clipboard text stays until
// something replaces it.
class Editors : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before any editor exists, since the expected texts are spelled with a decimal point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    window = std::make_unique<QWidget>();
    // The window owns its layout, hence the plain pointer.
    layout = new QHBoxLayout(window.get());
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // The window goes first and the arguments after it, so add<TKZTimePickerCustom>(tpsHM) calls the
  // constructor with the window and tpsHM. The window owns the result; a test that deletes it
  // sooner must drop its own pointers.
  template <typename T, typename... Args>
  T *add(Args... args) {
    auto *w = new T(window.get(), args...);
    layout->addWidget(w);
    w->resize(160, 24);
    return w;
  }
  // A failed ASSERT returns from this helper alone; the test is marked failed but its body runs
  // on.
  void showActive() {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  std::unique_ptr<QWidget> window;
  QHBoxLayout *layout = nullptr;
};

// Digits and separators as the user sees them, left to right.
QString shown(TKZTimePickerCustom *picker) {
  QString text;
  // Relies on the layout holding boxes and separators in display order. Widgets of other kinds,
  // such as buttons, add nothing.
  for (int i = 0; i < picker->layout()->count(); ++i) {
    QWidget *w = picker->layout()->itemAt(i)->widget();
    if (auto *box = qobject_cast<QLineEdit *>(w))
      text += box->text();
    else if (auto *label = qobject_cast<QLabel *>(w))
      text += label->text();
  }
  return text;
}

// Counts groups and boxes from the left, from 0: in an hours, minutes, seconds picker (1, 1) is
// the last digit of the minutes.
QLineEdit *digit(TKZTimePickerCustom *picker, int group, int index) {
  return picker->Groups().at(static_cast<size_t>(group))->Boxes().at(index);
}

TEST_F(Editors, SpinEditRoundsAndLimitsWrittenValues) {
  struct Case {
    double min, max;
    int digits;
    double write;
    const char *text;
    // The value follows the text shown, not the number written: 3.456 with two digits shows and
    // reads 3.46. With no decimals the fraction is cut, so 2.9 gives 2 and not 3.
    double value;
  } cases[] = {
      {0, 0, 0, 2.9, "2", 2},  // no limits; fraction cut with 0 decimals
      {0, 0, 0, -123456, "-123456", -123456},
      {1, 10, 0, 15, "10", 10},
      {1, 10, 0, -3, "1", 1},
      {0, 0, 2, 3.456, "3.46", 3.46},
      {0, 0, 2, 7, "7.00", 7},
      {-5, 5, 1, -5.04, "-5.0", -5},
  };
  for (const Case &c : cases) {
    auto *spin = add<TKZSpinEdit>();
    // Limits and digits come before the value, so that SetValue already works under them.
    spin->SetMinValue(c.min);
    spin->SetMaxValue(c.max);
    spin->SetDecimalDigits(c.digits);
    spin->SetValue(c.write);
    EXPECT_EQ(spin->text(), QString::fromLatin1(c.text)) << c.write;
    EXPECT_DOUBLE_EQ(spin->Value(), c.value) << c.write;
  }
}

TEST_F(Editors, SpinEditStepsStopAtTheLimitsAndUnreadableTextReadsMinimum) {
  auto *spin = add<TKZSpinEdit>();
  spin->SetMinValue(1);
  spin->SetMaxValue(10);
  spin->SetValue(9);
  spin->StepUp();
  // The first step reaches 10 and this one has no room left.
  spin->StepUp();
  EXPECT_EQ(spin->text(), "10");
  spin->Buttons()->DownButton()->ClickMe();
  EXPECT_EQ(spin->ValueInt(), 9);
  spin->setText("abc");
  EXPECT_EQ(spin->Value(), 1);
  // Read-only stops the steps but not the program: SetValue still writes 5, and StepUp leaves it
  // there.
  spin->setReadOnly(true);
  spin->SetValue(5);
  spin->StepUp();
  EXPECT_EQ(spin->ValueInt(), 5);
}

TEST_F(Editors, SpinEditCountsNonFiniteValuesAsUnreadable) {
  struct Case {
    double min, max;
    const char *text;
  } cases[] = {
      {1, 10, "nan"}, {1, 10, "inf"}, {1, 10, "-INF"}, {0, 0, "nan"}, {0, 0, "inf"}, {-4, -4, "-inf"},
  };
  // A NaN compares false with both limits, so range comparisons alone would let it through. Such
  // text has to read as the minimum, just as letters do: "nan" within 1 to 10 gives 1.
  for (const Case &c : cases) {
    auto *spin = add<TKZSpinEdit>();
    spin->SetMinValue(c.min);
    spin->SetMaxValue(c.max);
    spin->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(spin->Value(), c.min) << c.text;
    EXPECT_EQ(spin->ValueInt(), static_cast<int>(c.min)) << c.text;
    TIniFile32 ini;
    ini.StringWrite("Form", "Spin", QString::fromLatin1(c.text));
    // Replaces the text set above, so that the last check sees what SpinRead did with the stored
    // string.
    spin->SetValue(5);
    ini.SpinRead("Form", "Spin", spin);  // a hand-edited settings file
    EXPECT_EQ(spin->text(), QString::number(c.min)) << c.text;
  }
  auto *unlimited = add<TKZSpinEdit>();
  // Fourteen digits don't fit an int; the result stops at the largest int instead of overflowing.
  unlimited->setText("99999999999999");
  EXPECT_EQ(unlimited->ValueInt(), std::numeric_limits<int>::max());
}

TEST_F(Editors, SpinEditTypedValueIsLimitedWhileFocusedAndReformattedOnLeaving) {
  auto *spin = add<TKZSpinEdit>();
  // A second widget to take the focus, as leaving the editor is what reformats its text.
  auto *other = add<QLineEdit>();
  spin->SetMinValue(1);
  spin->SetMaxValue(10);
  spin->SetDecimalDigits(2);
  showActive();
  spin->setFocus();
  spin->clear();
  // While focused, the text may exceed both the limit of 10 and the two decimals. Correcting it at
  // each key would disturb typing.
  QTest::keyClicks(spin, "15x.456");  // the letter is refused
  EXPECT_EQ(spin->text(), "15.456");
  EXPECT_DOUBLE_EQ(spin->Value(), 10);  // a dialog confirmed now still gets a value inside the limits
  other->setFocus();
  EXPECT_EQ(spin->text(), "10.00");
  spin->setFocus();
  // Lies inside the limits, so this pass shows the rounding alone, where the one before showed the
  // limit.
  spin->setText("3.456");
  other->setFocus();
  EXPECT_EQ(spin->text(), "3.46");
}

TEST_F(Editors, SpinEditWithEditorDisabledTakesNoCharactersButSteps) {
  auto *spin = add<TKZSpinEdit>();
  spin->SetEditorEnabled(false);
  spin->SetValue(4);
  showActive();
  spin->setFocus();
  // Puts the caret behind the 4 without selecting it; at the start Backspace would have nothing to
  // delete and prove nothing.
  spin->end(false);
  QTest::keyClicks(spin, "7-");
  QTest::keyClick(spin, Qt::Key_Backspace);
  EXPECT_EQ(spin->text(), "4");
  QApplication::clipboard()->setText("99");
  QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(spin->text(), "4");
  // Arrow keys still step: 4 goes to 5, then 6, and back to 5.
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->text(), "5");
  spin->SetEditorEnabled(true);
  spin->selectAll();
  // Pasting 99 also shows that the refused cut left the clipboard alone; otherwise the number cut
  // would come back.
  QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(spin->text(), "99");
}

TEST_F(Editors, SpinButtonsTakeTwoThirdsOfTheEditsHeightRounded) {
  // Two thirds of 22 is 14.67 and gives 15, two thirds of 25 is 16.67 and gives 17. The pair is
  // two buttons and 2 pixels wide, so 32 for a height of 22.
  for (const auto &[height, button] : std::vector<std::pair<int, int>>{{21, 14}, {22, 15}, {25, 17}, {24, 16}}) {
    TKZSpinEdit spin;
    spin.resize(160, height);
    // Called by hand because the editor is never shown, and Qt holds back the resize event of a
    // hidden widget.
    spin.UpdateSizes();
    EXPECT_EQ(spin.Buttons()->UpButton()->width(), button) << height;
    EXPECT_EQ(spin.Buttons()->width(), 2 * button + 2) << height;
  }
}

TEST_F(Editors, HeldSpinButtonRepeatsUntilReleased) {
  auto *spin = add<TKZSpinEdit>();
  showActive();
  TTimerSpeedButton *up = spin->Buttons()->UpButton();
  QElapsedTimer held;
  // Started before the press, so the measured time can't be shorter than the real delay.
  held.start();
  QTest::mousePress(up, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(spin->ValueInt(), 1);  // at the press
  EXPECT_TRUE(spin->hasFocus());   // the press moved the focus into the edit
  // Again at 300 ms, then every 100 ms. The times are lower bounds (a coarse timer may fire 5 %
  // early), which a busy machine can only lengthen.
  ASSERT_TRUE(talvenor::test::waitFor([&] { return spin->ValueInt() >= 2; }, 30000));
  // 285 is 300 less 5 %, and the 380 below is 400 less 5 %, for the second repeat 100 ms later.
  EXPECT_GE(held.elapsed(), 285) << "not before 300 ms";
  ASSERT_TRUE(talvenor::test::waitFor([&] { return spin->ValueInt() >= 3; }, 30000));
  EXPECT_GE(held.elapsed(), 380);
  QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(up->IsRepeating());
  const int released = spin->ValueInt();
  // Long enough for two more repeats, had the timer kept running.
  QTest::qWait(250);
  EXPECT_EQ(spin->ValueInt(), released) << "no repeat after the release";
}

TEST_F(Editors, TimePickerStylesShowAndReadBackTheirFields) {
  struct Case {
    TTimePickerStyle style;
    qint64 write;
    const char *shown;
    // Fields the style lacks are lost: 1:02:03 written to a minutes and seconds picker reads 2:03,
    // or 123000 ms. Fractions are cut and not rounded, so 789 ms with one digit reads 700.
    qint64 readBack;
    // The text pads a fraction to three digits even where the picker shows one or two.
    const char *timeStr;
  } cases[] = {
      {tpsHMS, 25 * H + 30 * M, "01:30:00", 1 * H + 30 * M, "01:30:00"},  // whole days dropped
      {tpsHMS, -1000, "00:00:00", 0, "00:00:00"},
      {tpsMS, 1 * H + 2 * M + 3 * S, "02:03", 2 * M + 3 * S, "02:03"},
      {tpsHM, 12 * H + 34 * M + 56 * S, "12:34", 12 * H + 34 * M, "12:34"},
      {tpsHMSZ, 12 * H + 34 * M + 56 * S + 789, "12:34:56.7", 12 * H + 34 * M + 56 * S + 700, "12:34:56.700"},
      {tpsHMSZZ, 12 * H + 34 * M + 56 * S + 789, "12:34:56.78", 12 * H + 34 * M + 56 * S + 780, "12:34:56.780"},
      {tpsHMSZZZ, 1 * H + 789, "01:00:00.789", 1 * H + 789, "01:00:00.789"},
  };
  for (const Case &c : cases) {
    auto *picker = add<TKZTimePickerCustom>(c.style);
    picker->SetTimeMs(c.write);
    EXPECT_EQ(shown(picker), QString::fromLatin1(c.shown)) << c.style;
    EXPECT_EQ(picker->TimeMs(), c.readBack) << c.style;
    EXPECT_EQ(picker->TimeStr(), QString::fromLatin1(c.timeStr)) << c.style;
  }
}

TEST_F(Editors, TimePickerDigitsFitTheirBoxes) {
  for (const int pointSize : {9, 16}) {
    QFont font = window->font();
    font.setPointSize(pointSize);
    // Set on the window before the pickers are made, so that they size their boxes for this font.
    window->setFont(font);
    std::vector<TKZTimePickerCustom *> pickers;
    for (const TTimePickerStyle style : {tpsHMSZZZ, tpsHMS}) {
      pickers.push_back(add<TKZTimePickerCustom>(style));
      pickers.back()->SetTimeMs(8 * H + 48 * M + 58 * S + 888);  // each box shows a wide "8" or a "0"
    }
    auto *elsewhere = add<QLineEdit>();  // keeps the focus, and with it the caret, out of the digits
    window->show();
    elsewhere->setFocus();
    // Lets the pending layout and show events run, so the boxes have their final size when
    // grabbed.
    QApplication::processEvents();
    for (TKZTimePickerCustom *picker : pickers)
      for (const auto &group : picker->Groups())
        for (QLineEdit *box : group->Boxes()) {
          const QColor background = box->palette().color(QPalette::Base);
          const QRect shown = talvenor::test::InkBounds(box->grab().toImage(), background);
          // The same digit drawn where nothing clips it.
          QImage free(200, 200, QImage::Format_ARGB32);
          free.fill(background);
          QPainter painter(&free);
          painter.setFont(box->font());
          painter.setPen(box->palette().color(QPalette::Text));
          painter.drawText(50, 100, box->text());
          painter.end();
          const QRect whole = talvenor::test::InkBounds(free, background);
          // Two empty bounds would be equal and let the comparison pass with no digit drawn.
          ASSERT_FALSE(whole.isEmpty());
          // Sizes are compared, not places, since the free digit is drawn elsewhere. A box that
          // cuts its digit shows smaller bounds than the free one.
          EXPECT_EQ(shown.size(), whole.size()) << pointSize << " pt, digit " << box->text().toStdString()
                                                << " in a box of " << box->width() << " x " << box->height();
        }
    // Clears the window before the next font size, which builds its own set.
    for (TKZTimePickerCustom *picker : pickers)
      delete picker;
    delete elsewhere;
  }
}

TEST_F(Editors, TimePickerTypingClampsTheFieldAndMovesOn) {
  auto *picker = add<TKZHMSTimePicker>();
  showActive();
  picker->FocusFirstEdit();
  ASSERT_TRUE(digit(picker, 0, 0)->hasFocus());
  QTest::keyClick(digit(picker, 0, 0), Qt::Key_9);
  EXPECT_EQ(shown(picker), "23:00:00");  // 90 hours shows as 23
  EXPECT_TRUE(digit(picker, 0, 1)->hasFocus());
  // Replaces the second digit of the limited 23, giving 21; the 9 typed before is forgotten.
  QTest::keyClick(digit(picker, 0, 1), Qt::Key_1);
  QTest::keyClick(digit(picker, 1, 0), Qt::Key_A);  // letters are discarded
  QTest::keyClick(digit(picker, 1, 0), Qt::Key_4);
  EXPECT_EQ(shown(picker), "21:40:00");
  EXPECT_TRUE(digit(picker, 1, 1)->hasFocus());
}

TEST_F(Editors, TimePickerArrowsStayInsideTheFieldAndRingAround) {
  auto *picker = add<TKZHMSTimePicker>();
  showActive();
  picker->SetTimeMs(10 * H + 59 * M);
  QLineEdit *minutes = digit(picker, 1, 1);
  minutes->setFocus();
  QTest::keyClick(minutes, Qt::Key_Up);
  EXPECT_EQ(shown(picker), "10:59:00");  // no carry into the hours
  QLineEdit *seconds = digit(picker, 2, 0);
  seconds->setFocus();
  QTest::keyClick(seconds, Qt::Key_Down);
  EXPECT_EQ(shown(picker), "10:59:00");  // no wrap below zero
  // The keypad signs step like the arrows. Minus stays at 0, then plus adds 1 to the whole field,
  // not 10, although the tens box has the focus.
  QTest::keyClick(seconds, Qt::Key_Minus, Qt::KeypadModifier);
  QTest::keyClick(seconds, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(shown(picker), "10:59:01");
  QLineEdit *last = digit(picker, 2, 1);
  last->setFocus();
  // Right from the last box leads to the first, and Left leads back.
  QTest::keyClick(last, Qt::Key_Right);
  EXPECT_TRUE(digit(picker, 0, 0)->hasFocus());
  QTest::keyClick(digit(picker, 0, 0), Qt::Key_Left);
  EXPECT_TRUE(last->hasFocus());
  // Backspace clears the whole time, not one digit, and returns to the first box.
  QTest::keyClick(last, Qt::Key_Backspace);
  EXPECT_EQ(shown(picker), "00:00:00");
  EXPECT_TRUE(digit(picker, 0, 0)->hasFocus());
}

TEST_F(Editors, TimePickerButtonsStepTheLastEnteredFieldWithoutMovingTheFocus) {
  auto *picker = add<TKZHMSTimePicker>();
  showActive();
  picker->SpinButtons()->UpButton()->ClickMe();  // no field entered yet: the first one
  EXPECT_EQ(shown(picker), "01:00:00");
  digit(picker, 1, 1)->setFocus();
  QTest::qWait(1);
  // The focused minutes take both clicks, and the box must keep the focus although a button was
  // used.
  picker->SpinButtons()->UpButton()->ClickMe();
  picker->SpinButtons()->UpButton()->ClickMe();
  EXPECT_EQ(shown(picker), "01:02:00");
  EXPECT_TRUE(digit(picker, 1, 1)->hasFocus());
}

TEST_F(Editors, TimePickerCopiesAndPastesItsText) {
  struct Case {
    TTimePickerStyle style;
    // Text that is no time sets zero and doesn't keep the old value. A comma may stand before the
    // fraction, and its single digit counts tenths: ",4" is 400 ms.
    const char *paste;
    qint64 expect;
  } cases[] = {
      {tpsHM, "12:30", 12 * H + 30 * M},
      {tpsHM, "no time", 0},
      {tpsMS, "02:03", 2 * M + 3 * S},
      {tpsHMSZ, "01:02:03,4", 1 * H + 2 * M + 3 * S + 400},
  };
  showActive();
  for (const Case &c : cases) {
    auto *picker = add<TKZTimePickerCustom>(c.style);
    // The window is already visible, and a child added to a visible parent stays hidden until
    // shown.
    picker->show();
    // Differs from the expected results, so a paste that did nothing would fail.
    picker->SetTimeMs(5 * M);
    QLineEdit *box = digit(picker, 0, 0);
    box->setFocus();
    QApplication::clipboard()->setText(QString::fromLatin1(c.paste));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(picker->TimeMs(), c.expect) << c.paste;
    // Removes the pasted text, which could otherwise pass for the copied one.
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), picker->TimeStr());
  }
}

TEST_F(Editors, TimePickerReportsEveryChangedFieldAndHonoursEmpty) {
  auto *picker = add<TKZHMSTimePicker>();
  int changes = 0;
  QObject::connect(picker, &TKZTimePickerCustom::OnChange, [&changes] { ++changes; });
  picker->SetTimeMs(1 * H + 2 * M + 3 * S);
  // One signal per changed field: hours, minutes and seconds make three. The next write changes
  // the seconds alone and adds one.
  EXPECT_EQ(changes, 3);
  picker->SetTimeMs(1 * H + 2 * M + 4 * S);
  EXPECT_EQ(changes, 4);
  picker->SetIsEmpty(true);
  EXPECT_EQ(picker->Time(), 0);
  EXPECT_FALSE(picker->isEnabled());
  const QColor text = digit(picker, 0, 0)->palette().color(QPalette::Disabled, QPalette::Text);
  EXPECT_EQ(text, digit(picker, 0, 0)->palette().color(QPalette::Base));  // digits invisible
  // A write while empty is ignored, so the earlier time is still there when the empty state ends.
  picker->SetTimeMs(5 * H);
  EXPECT_EQ(shown(picker), "01:02:04");
  picker->SetIsEmpty(false);
  EXPECT_EQ(picker->TimeMs(), 1 * H + 2 * M + 4 * S);
  picker->SetStyle(tpsHM);  // rebuilt fields keep the last time written
  EXPECT_EQ(shown(picker), "00:00");
}

}  // namespace
