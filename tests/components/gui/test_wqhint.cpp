// Balloon hints: the geometry of one balloon as a table, and the application-wide replacement of tooltips.
#include "components/gui/wqhint.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Direction and arrow style keep their defaults; the table expects hdAuto for this style.
TBalloonStyle MainWindowStyle() {
  TBalloonStyle s;
  s.HintStyle = hsRoundRect;
  s.RadiusWidth = s.RadiusHeight = 7;
  s.ArrowWidth = 20;
  s.ArrowHeight = 15;
  return s;
}

TBalloonStyle RectangleStyle(THintDirection direction, TArrowStyle arrow = asArrow) {
  TBalloonStyle s;
  s.HintStyle = hsRectangle;
  s.HintDirection = direction;
  s.ArrowStyle = arrow;
  return s;
}

// HintStyle is left at its default, which the table expects to give an ellipse.
TBalloonStyle EllipticStyle(TArrowStyle arrow) {
  TBalloonStyle s;
  s.ArrowStyle = arrow;
  return s;
}

}  // namespace

TEST(WQHint, EllipseRadii) {
  // The results are half axes. In the table, the 98 x 18 text grows to 100 x 20, and its balloon
  // is 2 * 55 + 2 = 112 wide and 2 * 23 + 2 = 48 high.
  EXPECT_EQ(BalloonEllipse(100, 20), QSize(55, 23));
  EXPECT_EQ(BalloonEllipse(7, 7), QSize(5, 6));
}

TEST(WQHint, BalloonGeometry) {
  struct Case {
    std::string name;
    TBalloonStyle style;
    QSize text;
    QPoint cursor;
    // Space kept below the hot spot for the cursor image. In the two cases without an arrow it
    // moves the top from 100 to 120; the cases with an arrow pass 0.
    int margin;
    // In desktop coordinates, while `arrow` and `textRect` count from the balloon's own top-left
    // corner.
    QRect bounds;
    // The direction after correction, which can differ from the one in `style`.
    THintDirection direction;
    QPolygon arrow;
    QRect textRect;
  };
  // The corrections follow from this size. At cursor y 5 a balloon 35 high does not fit above, so
  // it goes below; at x 995 one 60 wide would end at 1055, so it starts at 935 instead.
  const QSize desktop(1000, 800);
  // clang-format off
  const std::vector<Case> cases = {
      {"auto near the bottom-right corner", MainWindowStyle(), {50, 13}, {990, 790}, 0, {936, 746, 64, 44}, hdAuto,
       QPolygon({{54, 44}, {44, 14}, {24, 14}}), {7, 8, 50, 13}},
      {"up-right near the top-left flips below", RectangleStyle(hdUpRight), {50, 10}, {5, 5}, 0, {5, 5, 60, 35},
       hdDownRight, QPolygon({{0, 0}, {20, 28}, {60, 28}}), {5, 23, 50, 10}},
      {"up-right near the right edge turns left", RectangleStyle(hdUpRight), {50, 10}, {995, 400}, 0,
       {935, 365, 60, 35}, hdUpLeft, QPolygon({{60, 35}, {40, 7}, {0, 7}}), {5, 2, 50, 10}},
      {"both corrections", RectangleStyle(hdUpRight), {50, 10}, {995, 5}, 0, {935, 5, 60, 35}, hdDownLeft,
       QPolygon({{60, 0}, {40, 28}, {0, 28}}), {5, 23, 50, 10}},
      {"a short hint is widened to the arrow", EllipticStyle(asArrow), {2, 2}, {100, 100}, 0, {100, 100, 60, 29},
       hdAuto, QPolygon({{0, 0}, {20, 25}, {60, 25}}), {29, 24, 2, 2}},
      {"an ellipse around 100 x 20", EllipticStyle(asNone), {98, 18}, {100, 100}, 20, {100, 120, 112, 48}, hdAuto,
       QPolygon(), {7, 14, 98, 18}},
      {"no arrow: below the cursor image", RectangleStyle(hdAuto, asNone), {50, 10}, {100, 100}, 20,
       {100, 120, 54, 14}, hdAuto, QPolygon(), {2, 1, 50, 10}},
  };
  // clang-format on
  for (const Case &c : cases) {
    const TBalloonGeometry g = ComputeBalloon(c.style, c.text, c.cursor, desktop, c.margin);
    EXPECT_EQ(g.Bounds, c.bounds) << c.name;
    EXPECT_EQ(g.Direction, c.direction) << c.name;
    EXPECT_EQ(g.Arrow, c.arrow) << c.name;
    EXPECT_EQ(g.TextRect, c.textRect) << c.name;
    // arrow[0] is the tip. In the first case 936 + 54 = 990 and 746 + 44 = 790, exactly the
    // cursor. Without an arrow there is no tip to compare.
    if (!c.arrow.isEmpty()) {  // the tip touches the cursor's hot spot
      EXPECT_EQ(g.Bounds.topLeft() + c.arrow[0], c.cursor) << c.name;
    }
  }
}

TEST(WQHint, CursorMarginFromMask) {
  struct Case {
    int blackRow;  // -1: none in the upper half
    int whiteRow;  // in the lower half, -1: none
    QColor fill;
    int expected;
  };
  // The mask holds two halves of 32 rows, and the hot spot is at y 2. Black in row 20 gives 20 - 2
  // = 18, even though the lower half is all white. White in row 50 is row 18 of its half, giving
  // 16. With neither, the full height of 32 is expected.
  const Case cases[] = {
      {20, -1, Qt::white, 18}, {-1, 50, QColor(128, 128, 128), 16}, {-1, -1, QColor(128, 128, 128), 32}};
  for (const Case &c : cases) {
    QImage mask(32, 64, QImage::Format_RGB32);
    mask.fill(c.fill);
    if (c.blackRow >= 0)
      mask.setPixel(3, c.blackRow, qRgb(0, 0, 0));
    if (c.whiteRow >= 0)
      mask.setPixel(3, c.whiteRow, qRgb(255, 255, 255));
    EXPECT_EQ(CursorMargin(mask, QPoint(1, 2)), c.expected);
  }
}

TEST(WQHint, ReplacesTooltipsWhileActive) {
  QPushButton button(QStringLiteral("Target"));
  button.setToolTip(QStringLiteral("Balloon hints show\nwhat a control does"));
  button.resize(120, 40);
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

  TWQHint hint;
  // Neither zero nor a negative pause is taken over: the value read back is 500.
  hint.SetHintPause(0);
  hint.SetHintPause(-5);
  EXPECT_EQ(hint.HintPause(), 500);
  EXPECT_EQ(TWQHint::ApplicationHintPause(), 500);
  hint.SetHintColor(QColor(255, 230, 255));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  font.setBold(true);
  hint.SetHintFont(font);
  hint.SetBorderColor(QColor(160, 160, 160));
  hint.Style() = MainWindowStyle();

  // Sent before SetActive(true), so no balloon window may be created. sendEvent delivers at once,
  // which is why the result can be checked on the next line.
  QHelpEvent inactive(QEvent::ToolTip, QPoint(10, 10), button.mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(&button, &inactive);
  EXPECT_EQ(hint.HintWindow(), nullptr);

  hint.SetActive(true);
  bool vetoed = true;
  // Captures `vetoed` by reference, so changing the variable between the two events changes the
  // answer without a new handler.
  hint.OnShowHint = [&vetoed](QString &text, bool &canShow, QWidget *) {
    canShow = !vetoed;
    text += QStringLiteral(".");
  };
  QCursor::setPos(button.mapToGlobal(QPoint(40, 20)));
  QHelpEvent first(QEvent::ToolTip, QPoint(40, 20), button.mapToGlobal(QPoint(40, 20)));
  QApplication::sendEvent(&button, &first);
  // A veto keeps the balloon hidden, but its window is created all the same.
  ASSERT_NE(hint.HintWindow(), nullptr);
  EXPECT_FALSE(hint.HintWindow()->isVisible());
  vetoed = false;
  QHelpEvent second(QEvent::ToolTip, QPoint(40, 20), button.mapToGlobal(QPoint(40, 20)));
  QApplication::sendEvent(&button, &second);
  EXPECT_TRUE(hint.HintWindow()->isVisible());
  // One full stop, although the handler has run twice: each event starts again from the button's
  // own tooltip.
  EXPECT_EQ(hint.HintWindow()->Hint(), QStringLiteral("Balloon hints show\nwhat a control does."));
  EXPECT_FALSE(hint.HintWindow()->mask().isEmpty());

  // Only the area inside the mask is rendered, so the white fill remains around the balloon's
  // outline.
  QImage shot(hint.HintWindow()->size(), QImage::Format_ARGB32);
  shot.fill(Qt::white);
  hint.HintWindow()->render(&shot, QPoint(), hint.HintWindow()->mask());
  EXPECT_TRUE(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kzballoon.png"))));

  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_FALSE(hint.HintWindow()->isVisible());
  // Switching off also removes the window, not just hides it as the click did.
  hint.SetActive(false);
  EXPECT_EQ(hint.HintWindow(), nullptr);
}
