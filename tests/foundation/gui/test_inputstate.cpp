/*
 * Checks that the key and mouse button queries follow events sent to an offscreen widget and can
 * be asked from another thread, and that a combo box can be filled with time accuracies, set and
 * read back.
 */
#include "foundation/gui/InputState.h"
#include "foundation/gui/TimeAccuracyCombo.h"

#include <QComboBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

TEST(InputState, AnswersOffscreenAndFollowsEvents) {
  EXPECT_FALSE(IsCtrlDown());
  EXPECT_FALSE(IsShiftDown());
  EXPECT_FALSE(IsMouseButtonDown());
  bool fromWorker = true;
  // Starting from true proves that the worker really stored its answer; join makes the value
  // readable here.
  std::thread([&] { fromWorker = IsCtrlDown() || IsLeftButtonDown(); }).join();
  EXPECT_FALSE(fromWorker);

  QWidget w;
  w.resize(50, 50);
  w.show();
  QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(IsRightButtonDown());
  EXPECT_TRUE(IsMouseButtonDown());
  EXPECT_FALSE(IsLeftButtonDown());
  QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(IsMouseButtonDown());
}

TEST(TimeAccuracyCombo, FillSelectAndRead) {
  QComboBox combo;
  // An empty combo box has no selection and reads as taSec.
  EXPECT_EQ(TimeAccuracyCombo::FromCombo(&combo), taSec);
  TimeAccuracyCombo::FillCombo(&combo);
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.itemText(2), "00:00,00");
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.maxVisibleItems(), 4);
  TimeAccuracyCombo::ToCombo(taMSec, &combo);
  EXPECT_EQ(TimeAccuracyCombo::FromCombo(&combo), taMSec);
}
