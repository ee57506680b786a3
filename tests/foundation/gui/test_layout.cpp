// Sizing, placing and embedding helpers on real widgets offscreen.

#include "foundation/gui/VCL_Functions.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Layout, ScalingRoundsTiesToEven) {
  // The result is value * ppi / 96. At 120, 10 gives 12.5 and becomes 12, -10 becomes -12 in the
  // same way, and 3 gives 3.75 and becomes 4.
  struct Case {
    int value, ppi, scaled;
  } cases[] = {{10, 144, 15}, {10, 120, 12}, {10, 96, 10}, {3, 120, 4}, {-10, 120, -12}};
  for (const Case &c : cases)
    EXPECT_EQ(ScaleToPPI(c.value, c.ppi), c.scaled) << c.value << "@" << c.ppi;
  EXPECT_EQ(UnscaleFromPPI(15, 144), 10);
  EXPECT_EQ(GetControlPPI(nullptr), 96);
}

TEST(Layout, StackingSkipsHiddenControlsAndCountsMargins) {
  QWidget parent;
  QWidget a(&parent), b(&parent), c(&parent);
  for (QWidget *w : {&a, &b, &c})
    w->resize(30, 10);
  // The margins are left, top, right and bottom, so a takes 2 + 30 + 3 = 35 across and 1 + 10 + 4
  // = 15 down.
  SetScaledMargins(&a, 2, 1, 3, 4);
  // The parent is never shown, so none of the children is visible on screen. Only the one hidden
  // explicitly may count as zero.
  b.hide();
  EXPECT_EQ(ControlFullWidth(&a), 35);
  EXPECT_EQ(ControlFullHeight(&a), 15);
  EXPECT_EQ(ControlFullWidth(&b), 0);
  EXPECT_EQ(ChildrenWidth(&parent), 65);
  EXPECT_EQ(ChildrenHeight(&parent), 25);
  // Control a starts at 20 plus its left margin, 22. Its full width of 35 then puts c at 55, with
  // b taking no room.
  ArrangeControlsHorizontally(20, {&a, &b, &c});
  EXPECT_EQ(a.x(), 22);
  EXPECT_EQ(c.x(), 55);
  ArrangeControlsVertically(0, {&c, &a});
  EXPECT_EQ(c.y(), 0);
  EXPECT_EQ(a.y(), 11);
}

TEST(Layout, TextMeasuresTheWidestLine) {
  QLabel label;
  const int wide = TextWidthOf(&label, "a much longer line");
  // A Windows line end must split the text without adding any width.
  EXPECT_EQ(TextWidthOf(&label, "short\r\na much longer line"), wide);
  EXPECT_EQ(TextHeightOf(&label, "1\n2\n3"), 3 * TextHeightOf(&label, "1"));
  EXPECT_EQ(TextWidthOf(nullptr, "x"), 0);
}

TEST(Layout, PlaceWindowKeepsTenPixelsInsideTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget anchor, child;
  // Only 50 pixels remain to the right of the anchor's left edge, so the child of 400 cannot go
  // where asked: the result is false and it is pushed back inside.
  anchor.setGeometry(work.right() - 50, work.top() + 100, 100, 100);
  child.resize(400, 300);
  EXPECT_FALSE(PlaceWindow(&anchor, &child, 5));
  // QRect::right() is one less than left plus width, hence the sum.
  EXPECT_EQ(child.x() + child.frameGeometry().width(), work.left() + work.width() - 10);
  QWidget middle;
  middle.setGeometry(work.center().x() - 200, work.center().y() - 200, 400, 400);
  child.resize(100, 100);
  EXPECT_TRUE(PlaceWindow(&middle, &child, 2));
  EXPECT_EQ(child.y(), middle.y() + 400);
  EXPECT_THROW(PlaceWindow(&middle, nullptr, 5), EPlacementError);
  EXPECT_THROW(PlaceWindow(&middle, &child, 9), EPlacementError);
  const QPoint before = child.pos();
  QObject notAWidget;
  CenterOnOwner(&child, &notAWidget);
  EXPECT_EQ(child.pos(), before);
}

TEST(Layout, SafeSelectionOfPagesAndComboItems) {
  QTabWidget pages;
  for (int i = 0; i < 3; ++i)
    pages.addTab(new QWidget, QString::number(i));
  pages.setTabVisible(2, false);
  // Page 7 does not exist and page 2 is hidden, so the last visible page, 1, is chosen.
  SetActivePageSafe(&pages, 7);
  EXPECT_EQ(pages.currentIndex(), 1);
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  // Both numbers are limited by the three items: index 5 becomes 2, and 30 visible rows become 3.
  SetComboItemIndex(&combo, 5, 30);
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.maxVisibleItems(), 3);
}

TEST(Layout, EmbeddingNeedsAWidgetOwner) {
  QWidget owner;
  auto form = std::make_unique<QWidget>();
  QObject notAWidget;
  EXPECT_THROW(EmbedForm(form.get(), &notAWidget, TAlign::alClient), EPlacementError);
  // No owner at all is allowed and leaves the form without a parent; only an owner that is not a
  // widget throws.
  EmbedForm(form.get(), nullptr, TAlign::alClient);
  EXPECT_EQ(form->parentWidget(), nullptr);
  owner.resize(200, 100);
  EmbedForm(form.get(), &owner, TAlign::alClient);
  EXPECT_EQ(form->parentWidget(), &owner);
  EXPECT_EQ(form->size(), QSize(200, 100));
  form.release();  // owned by its new parent
}

TEST(Layout, DatePickerCanBeEmpty) {
  TDateTimePicker picker;
  picker.setShowCheckBox(true);
  picker.SetDateEx(0);
  EXPECT_EQ(picker.DateEx(), 0);
  EXPECT_TRUE(picker.IsEmpty());
  // An empty picker hides its date by drawing the text in the background colour.
  EXPECT_EQ(picker.palette().color(QPalette::Text), picker.palette().color(QPalette::Base));
  // The whole part counts days from 30.12.1899; the fraction .75 is the time of day and is
  // dropped.
  picker.SetDateEx(45000.75);  // 15.03.2023 18:00
  EXPECT_EQ(picker.DateEx(), 45000);
  EXPECT_EQ(picker.date(), QDate(2023, 3, 15));
  EXPECT_FALSE(picker.IsEmpty());
  EXPECT_NE(picker.palette().color(QPalette::Text), picker.palette().color(QPalette::Base));
}

TEST(Layout, ShapeOutlineIsHalfAsBright) {
  TShape shape;
  SetShapeColor(&shape, QColor(200, 100, 50));
  EXPECT_EQ(GetShapeColor(&shape), QColor(200, 100, 50));
  EXPECT_EQ(shape.penColor(), QColor(100, 50, 25));
}

}  // namespace
