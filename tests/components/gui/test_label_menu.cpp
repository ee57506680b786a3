// Heading label painting and fitting, and the context menu that mirrors a tool bar.

#include "components/gui/JXHeadLabel.h"
#include "components/gui/KZPopupMenu.h"

#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A single step paints the whole label in one colour, so the centre pixel tells which end of the
// gradient comes first: the start colour for left and top, the end colour for right and bottom.
// Without a gradient style the start colour remains.
TEST(HeadLabel, OneColourStepPaintsTheStartEdgeColour) {
  struct Case {
    TGradientStyle style;
    QColor expect;
  } cases[] = {{gsLeft, Qt::red}, {gsTop, Qt::red}, {gsRight, Qt::blue}, {gsBottom, Qt::blue}, {gsNone, Qt::red}};
  for (const Case &c : cases) {
    TJXHeadLabel label;
    label.resize(60, 20);
    label.Gradient().SetStartColor(Qt::red);
    label.Gradient().SetEndColor(Qt::blue);
    label.Gradient().SetColorSteps(1);
    label.Gradient().SetStyle(c.style);
    const QImage image = label.grab().toImage();
    EXPECT_EQ(image.pixelColor(30, 10), c.expect) << c.style;
  }
  TJXHeadLabel label;
  label.Gradient().SetStartColor(QColor(0, 0, 0));
  label.Gradient().SetEndColor(QColor(100, 200, 40));
  label.Gradient().SetColorSteps(4);
  const QList<QColor> bands = label.Gradient().Bands();
  ASSERT_EQ(bands.size(), 4);
  EXPECT_EQ(bands[0], QColor(0, 0, 0));
  // Band i lies i/4 of the way from start to end, so the last of four sits at three quarters: 75
  // of 100, 150 of 200 and 30 of 40. The end colour itself is not among the bands.
  EXPECT_EQ(bands[3], QColor(75, 150, 30));
}

TEST(HeadLabel, StripeBoundsAreRounded) {
  // Four stripes over 10 pixels end at 2.5, 5 and 7.5, rounded: 3, 5 and 8.
  struct Case {
    TGradientStyle style;
    QSize size;
  } cases[] = {{gsLeft, {10, 6}}, {gsTop, {6, 10}}};
  for (const Case &c : cases) {
    TJXHeadLabel label;
    // Automatic sizing would replace the size set next, and the pixel positions below depend on
    // exactly 10 pixels along the gradient.
    label.SetAutoBounds(false);
    label.resize(c.size);
    label.Gradient().SetStartColor(QColor(255, 0, 0));
    label.Gradient().SetEndColor(QColor(0, 0, 255));
    label.Gradient().SetColorSteps(4);
    label.Gradient().SetStyle(c.style);
    const QList<QColor> bands = label.Gradient().Bands();
    const QImage image = label.grab().toImage();
    // Walks along the gradient's direction; the other coordinate stays at 3, inside the 6 pixels
    // of the short side.
    const auto at = [&](int offset) {
      return c.style == gsLeft ? image.pixelColor(offset, 3) : image.pixelColor(3, offset);
    };
    // Band number for each pixel. The rounded ends make the stripes 3, 2, 3 and 2 pixels wide,
    // without a gap or an overlap.
    const int expected[10] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
    for (int offset = 0; offset < 10; ++offset)
      EXPECT_EQ(at(offset), bands[expected[offset]]) << c.style << " at " << offset;
  }
}

TEST(HeadLabel, CaptionsFitTheRoomAndAlignmentFollowsTheSubCaption) {
  QWidget parent;
  TJXHeadLabel label(&parent);
  label.SetCaption("A fairly long heading text");
  const int fitted = label.width();
  label.SetBoundLines(blLeft | blRight);
  label.FitBounds();
  // The two side lines take one pixel each, and the label grows by them instead of taking the room
  // from the caption.
  EXPECT_EQ(label.width(), fitted + 2);
  EXPECT_EQ(label.FittedCaption(), label.Caption());

  label.SetAutoBounds(false);
  // With automatic bounds off, 90 pixels are too few for the caption. The shortened form ends in
  // three separate dots, so three characters are chopped to compare the rest.
  label.resize(90, label.height());
  const QString shortened = label.FittedCaption();
  EXPECT_TRUE(shortened.endsWith("...")) << shortened.toStdString();
  EXPECT_TRUE(label.Caption().startsWith(shortened.chopped(3)));

  EXPECT_EQ(label.Alignment(), Qt::AlignHCenter);
  label.SubCaption().SetCaption("v3");
  EXPECT_EQ(label.Alignment(), Qt::AlignLeft);
  // As long as a sub caption is set, the alignment stays left; this request for centring has no
  // visible effect.
  label.SetAlignment(Qt::AlignHCenter);
  EXPECT_EQ(label.Alignment(), Qt::AlignLeft);

  label.SetAlignClient(true);
  EXPECT_FALSE(label.AutoBounds());
  // Client alignment rules out automatic bounds: it switches them off and refuses to switch them
  // on again.
  label.SetAutoBounds(true);
  EXPECT_FALSE(label.AutoBounds());
  TJXHeadLabel empty;
  // The ellipsis is refused as well while the sub caption is empty.
  empty.SubCaption().SetEllipsis(true);
  EXPECT_FALSE(empty.SubCaption().Ellipsis());
}

// A press on the glyph counts as an ordinary click until OnGlyphClick is set. Of the three
// presses, the first falls back to OnClick, the second goes to the glyph handler, and the third,
// at x = 100, is beyond the 16 pixel glyph: two clicks and one glyph click.
TEST(HeadLabel, GlyphPressFallsBackToClickWhenUnhandled) {
  QWidget parent;
  TJXHeadLabel label(&parent);
  QPixmap glyph(16, 16);
  glyph.fill(Qt::green);
  label.SetGlyph(glyph);
  label.resize(200, 24);
  int clicks = 0, glyphClicks = 0;
  label.OnClick = [&] { ++clicks; };
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 12));
  EXPECT_EQ(clicks, 1);
  label.OnGlyphClick = [&] { ++glyphClicks; };
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 12));
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_EQ(glyphClicks, 1);
  EXPECT_EQ(clicks, 2);
}

// Gives every test its own tool bar and menu. The menu is declared after the bar and is therefore
// destroyed first, while the buttons it mirrors still exist.
class MirroredMenu : public ::testing::Test {
protected:
  // The first line of the hint becomes the button's text and the whole hint its tool tip, from
  // which FillMenu reads the shortcut in brackets. "New\n[Ctrl+N, Insert]" gives the text "New".
  // The bar owns the action.
  QAction *button(const QString &hint, bool visible = true, bool enabled = true) {
    QAction *a = bar.addAction(hint.section('\n', 0, 0));
    a->setToolTip(hint);
    a->setVisible(visible);
    a->setEnabled(enabled);
    return a;
  }
  // Writes separators as "-", so that their places can be compared along with the captions.
  QStringList texts(QMenu *m) const {
    QStringList out;
    for (QAction *a : m->actions())
      out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
  }
  QToolBar bar;
  TKZPopupMenu menu;
};

// The leading separator is dropped, and the two around "Hidden" and before it collapse into one. A
// separator after the last button is kept, as it cannot be judged by what follows.
TEST_F(MirroredMenu, SeparatorsNeverLeadOrRepeatAndHiddenButtonsAreSkipped) {
  bar.addSeparator();
  button("New\n[Ctrl+N, Insert]");
  bar.addSeparator();
  bar.addSeparator();
  button("Hidden", false);
  button("Off", true, false);
  button("Delete\n[ Del ]");
  bar.addSeparator();
  menu.FillMenu(&bar, nullptr, true, false);
  EXPECT_EQ(texts(&menu), (QStringList{"New", "-", "Off", "Delete", "-"}));  // the last one stays
  QAction *own = menu.addAction("View");
  own->setShortcut(QKeySequence("F4"));
  // Filling again replaces the mirrored items but keeps the menu's own "View" in front. With true
  // as the last argument the disabled "Off" is left out; the separator following "View" is now
  // allowed, since it no longer leads.
  menu.FillMenu(&bar, nullptr, true, true);
  EXPECT_EQ(texts(&menu), (QStringList{"View", "-", "New", "-", "Delete", "-"}));
  // Of several shortcuts in the brackets the first one is used, and spaces around it are ignored,
  // as in "[ Del ]".
  EXPECT_EQ(menu.actions()[2]->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(menu.actions()[4]->shortcut(), QKeySequence("Del"));

  // With true the mirrored items stay and lose just their shortcuts; with false they are removed.
  // The menu's own item keeps its place and its F4 in both cases.
  menu.ClearMenu(nullptr, true);
  EXPECT_EQ(texts(&menu).size(), 6);
  EXPECT_TRUE(menu.actions()[2]->shortcut().isEmpty());
  EXPECT_EQ(own->shortcut(), QKeySequence("F4"));
  menu.ClearMenu(nullptr, false);
  EXPECT_EQ(texts(&menu), QStringList{"View"});
}

// Splitting at the line feed leaves a carriage return at the end of the button's text, which must
// not reach the menu. Text after the bracketed line, such as "from the list", is ignored too.
TEST_F(MirroredMenu, HintsWithWindowsLineBreaksGiveCleanCaptions) {
  button("Add file\r\n[ Ins ]");
  button("Remove\r\n[Ctrl+Del, Delete]\r\nfrom the list");
  button("Plain\r");
  menu.FillMenu(&bar, nullptr, true, false);
  EXPECT_EQ(texts(&menu), (QStringList{"Add file", "Remove", "Plain"}));
  EXPECT_EQ(menu.actions()[0]->shortcut(), QKeySequence("Ins"));
  EXPECT_EQ(menu.actions()[1]->shortcut(), QKeySequence("Ctrl+Del"));
}

TEST_F(MirroredMenu, ItemsRunTheButtonsAndDropDownsBecomeSubmenus) {
  QAction *add = button("Add");
  int added = 0, mainRuns = 0, entryRuns = 0, updates = 0;
  QObject::connect(add, &QAction::triggered, [&] { ++added; });
  // The entries of a drop-down may be brought up to date when it is about to show, so FillMenu has
  // to announce that before copying them. The counter reaches 1 although the menu was not opened.
  QMenu dropDown;
  QObject::connect(&dropDown, &QMenu::aboutToShow, [&] { ++updates; });
  QAction *entry = dropDown.addAction("Entry");
  QObject::connect(entry, &QAction::triggered, [&] { ++entryRuns; });
  QAction *split = button("Split");
  QObject::connect(split, &QAction::triggered, [&] { ++mainRuns; });
  auto *tool = qobject_cast<QToolButton *>(bar.widgetForAction(split));
  ASSERT_NE(tool, nullptr);
  tool->setMenu(&dropDown);
  // In this mode the button has an action of its own besides the drop-down, so the submenu starts
  // with "Split" and a separator. That is why "Entry" is triggered at index 2 below.
  tool->setPopupMode(QToolButton::MenuButtonPopup);

  menu.FillMenu(&bar, nullptr, true, false);
  menu.actions()[0]->trigger();
  EXPECT_EQ(added, 1);
  QMenu *sub = menu.actions()[1]->menu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(texts(sub), (QStringList{"Split", "-", "Entry"}));
  sub->actions()[0]->trigger();
  sub->actions()[2]->trigger();
  EXPECT_EQ(mainRuns, 1);
  EXPECT_EQ(entryRuns, 1);
}

// Popup does not return until the menu is closed, so each key press is scheduled beforehand and
// arrives while the menu is open. Escape reports true for cancelled; choosing "Add" with Down and
// Return reports false.
TEST_F(MirroredMenu, ClosingReportsWhetherACommandWasChosen) {
  button("Add");
  menu.FillMenu(&bar, nullptr, true, false);
  QList<bool> reports;
  QObject::connect(&menu, &TKZPopupMenu::OnClose, [&](TKZPopupMenu *, bool cancelled) { reports << cancelled; });
  QTimer::singleShot(50, [this] { QTest::keyClick(&menu, Qt::Key_Escape); });
  menu.Popup(100, 100);
  QTimer::singleShot(50, [this] {
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  menu.Popup(100, 100);
  EXPECT_EQ(reports, (QList<bool>{true, false}));
}

}  // namespace
