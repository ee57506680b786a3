// The virtual list view with a real owner: cells asked on demand, sorting, selection, row moves, export.
#include "components/gui/KZImageList.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZPopupMenu.h"
#include "tests/support/painted_texts.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// An owner with a table of texts; it counts how often it is asked for a cell.
struct Owner {
  // Indexed as rows[row][tag]. Access goes through at(), so a view asking for a row or tag outside
  // the table throws instead of reading stray memory.
  std::vector<std::vector<QString>> rows;
  // Pairs in the order the view asked for them; the tests compare that order, not just the final
  // arrangement.
  std::vector<std::pair<int, int>> swaps;
  long asked = 0;

  // Both handlers keep a pointer to this owner, so it must stay at its address, neither copied
  // elsewhere nor moved, for as long as the view may call them. Fill rows first, because the row
  // count is taken from it here.
  void Attach(TKZListView &view) {
    view.OnCellData = [this](TKZListView &, int row, int, int tag, TKZCellParams &params) {
      ++asked;
      // The tag serves as the column index, so it works for columns tagged 0, 1, 2 and so on, as
      // AddColumns creates them.
      params.Text = rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(tag));
    };
    view.OnSwap = [this](TKZListView &, int from, int to) {
      swaps.emplace_back(from, to);
      std::swap(rows.at(static_cast<size_t>(from)), rows.at(static_cast<size_t>(to)));
    };
    // Set last, so that the view already has its handlers when it learns that there are rows to
    // show.
    view.SetRowCount(static_cast<int>(rows.size()));
  }
};

// Every text names its origin, for example "r3c1" for row 3, column 1, so a row stays recognisable
// after swaps. Attach the result only once it sits in its final variable.
Owner MakeOwner(int rowCount, int columnCount) {
  Owner owner;
  for (int r = 0; r < rowCount; ++r) {
    owner.rows.emplace_back();
    for (int c = 0; c < columnCount; ++c)
      owner.rows.back().push_back(QStringLiteral("r%1c%2").arg(r).arg(c));
  }
  return owner;
}

// Tags run from 0 to count - 1 and so match the inner index of Owner::rows. UpdateColumns comes
// after the whole set is registered.
void AddColumns(TKZListView &view, int count) {
  for (int c = 0; c < count; ++c)
    view.CreateColumn(c, 80, Qt::AlignLeft, true, QStringLiteral("Col %1").arg(c));
  view.UpdateColumns();
}

// Waiting for exposure alone is not enough: the extra processEvents lets queued layout and paint
// events run before a test measures or clicks.
void ShowAndPaint(QWidget &w) {
  w.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  QApplication::processEvents();
}

// Places output beside the test executable, independent of the current directory.
QString BuildFile(const QString &name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

}  // namespace

// Twelve columns of 80 pixels need 960, more than the 600 of the view, and a million rows exceed
// its height by far. Cells out of sight exist in both directions, so asking for them would break
// the upper bound.
TEST(KZListView, PaintingAsksOnlyForVisibleCells) {
  TKZListView view;
  view.resize(600, 300);
  AddColumns(view, 12);
  Owner owner;
  // Texts are computed from row and tag, which spares a table of a million rows; the Owner is used
  // for its counter alone.
  view.OnCellData = [&owner](TKZListView &, int row, int, int tag, TKZCellParams &params) {
    ++owner.asked;
    params.Text = QString::number(row * 100 + tag);
  };
  view.SetRowCount(1'000'000);
  ShowAndPaint(view);
  // Drops what showing the window asked for. The repaint() that follows paints before it returns,
  // so the counter then holds exactly one full paint.
  owner.asked = 0;
  view.viewport()->repaint();
  const int visibleRows = view.LastVisibleRow() - view.FirstVisibleRow() + 1;
  // visualIndexAt gives -1 when no section lies under the viewport's last pixel, meaning the
  // columns end earlier and all 12 count. Otherwise the index found there plus one is the number
  // of columns reaching into view.
  const int visibleColumns = view.horizontalHeader()->visualIndexAt(view.viewport()->width() - 1) == -1
                                 ? 12
                                 : view.horizontalHeader()->visualIndexAt(view.viewport()->width() - 1) + 1;
  EXPECT_GT(owner.asked, 0);
  // Also limits repeated questions: a cell asked for twice in one paint would exceed rows times
  // columns once the whole area is drawn.
  EXPECT_LE(owner.asked, static_cast<long>(visibleRows) * visibleColumns);
}

// Clicks on column 2 go ascending, then descending. The third click returns to the default, tag 0
// with its descending direction, if there is one; without a default it starts again at ascending.
TEST(KZListView, ThreeClickSortCycle) {
  struct Case {
    bool hasDefault;
    std::vector<std::pair<int, bool>> expected;  // sort tag and direction after each click on column 2
  };
  const Case cases[] = {
      {true, {{2, true}, {2, false}, {0, false}}},
      {false, {{2, true}, {2, false}, {2, true}}},
  };
  for (const Case &c : cases) {
    TKZListView view;
    view.resize(400, 200);
    AddColumns(view, 3);
    std::vector<std::pair<int, bool>> sorted;
    view.OnColumnSort = [&sorted](TKZListView &, const TKZListColumn *column, bool up) {
      sorted.emplace_back(column ? column->Tag : -1, up);
    };
    view.SetSortEnabled(true);
    view.SetSortHasDefault(c.hasDefault);
    view.SetSortUpDefault(false);
    view.SetSortTagDefault(0);  // also makes tag 0 the sort column
    ShowAndPaint(view);
    // The setters above and the first show may already have reported a sort; the expected lists
    // cover the clicks alone.
    sorted.clear();
    QHeaderView *header = view.horizontalHeader();
    // The click position is computed anew for each click and lies 5 pixels inside the section, in
    // the coordinates of the header's viewport, which is the widget receiving the event.
    for (int click = 0; click < 3; ++click)
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(sorted, c.expected) << "hasDefault " << c.hasDefault;
    // The arrow follows the sort column: ascending shows image 1, descending image 0.
    EXPECT_EQ(view.ListColumns()[sorted.back().first].ImageIndex, sorted.back().second ? 1 : 0);
  }
}

// The move is cut to the room left and then done as swaps of neighbours. Rows 1 and 2 moved by -3
// have one row above them, so they move by 1: 1 with 0, then 2 with 1. Moving down begins with the
// lowest row, 3 with 4 before 1 with 2, so that a selected row is not swapped past another
// selected one.
TEST(KZListView, MoveSelectedRowsAsSingleSwaps) {
  struct Case {
    std::vector<int> selected;
    int delta;
    // False when the selection already touches the edge it should move towards: no swap is
    // requested and the selection stays.
    bool moved;
    // A longer move of one row is a chain of steps: row 2 by 2 gives 2 with 3, then 3 with 4.
    std::vector<std::pair<int, int>> swaps;
    std::vector<int> selectedAfter;
  };
  const Case cases[] = {
      {{1, 2}, -3, true, {{1, 0}, {2, 1}}, {0, 1}},
      {{0}, -3, false, {}, {0}},
      {{1, 3}, 5, true, {{3, 4}, {1, 2}}, {2, 4}},
      {{2}, 2, true, {{2, 3}, {3, 4}}, {4}},
      {{4}, 1, false, {}, {4}},
  };
  for (const Case &c : cases) {
    TKZListView view;
    view.SetMultiSelect(true);
    AddColumns(view, 1);
    Owner owner = MakeOwner(5, 1);
    owner.Attach(view);
    for (int row : c.selected)
      view.SelectItem(row);
    // A copy is needed, because OnSwap rearranges owner.rows in place during the move.
    const auto before = owner.rows;
    EXPECT_EQ(view.MoveSelectedRows(c.delta), c.moved);
    EXPECT_EQ(owner.swaps, c.swaps);
    EXPECT_EQ(view.SelectedRows(), c.selectedAfter);
    // The moved rows' data follows the selection.
    for (size_t i = 0; i < c.selected.size(); ++i)
      EXPECT_EQ(owner.rows[static_cast<size_t>(c.selectedAfter[i])], before[static_cast<size_t>(c.selected[i])]);
  }
}

// The same gesture, from the middle of row 0 to the middle of row 3, has two meanings. At x = 20
// it carries the row along; at x = 390, near the right edge of the 400 pixel view, it stretches
// the selection.
TEST(KZListView, DraggingMovesRowsExceptInTheRightStrip) {
  struct Case {
    int x;  // press and move at this x
    bool swaps;
  };
  for (const Case &c : {Case{20, true}, Case{390, false}}) {
    TKZListView view;
    view.resize(400, 300);
    view.SetMultiSelect(true);
    // At 600 pixels the column reaches beyond the view, so x = 390 still lies on a cell and the
    // different result comes from the strip, not from empty space.
    view.CreateColumn(0, 600, Qt::AlignLeft, true, QStringLiteral("Name"));
    view.UpdateColumns();
    Owner owner = MakeOwner(10, 1);
    owner.Attach(view);
    ShowAndPaint(view);
    QWidget *vp = view.viewport();
    const int h = view.rowHeight(0);
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(c.x, h / 2));
    // In a move event the held button belongs in the buttons argument, while the causing button is
    // NoButton. Without Qt::LeftButton there the view would see plain hovering instead of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(c.x, 3 * h + h / 2), vp->mapToGlobal(QPointF(c.x, 3 * h + h / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(c.x, 3 * h + h / 2));
    if (c.swaps) {
      // A single event that jumps three rows still yields three neighbouring swaps, and the
      // selection travels with the row to 3.
      EXPECT_EQ(owner.swaps, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}}));
      EXPECT_EQ(view.SelectedRows(), std::vector<int>{3});
    } else {
      EXPECT_TRUE(owner.swaps.empty());
      // Start and end row both belong to the range, and the data stays untouched.
      EXPECT_EQ(view.SelectedRows(), (std::vector<int>{0, 1, 2, 3}));
    }
  }
}

TEST(KZListView, SelectionOperations) {
  TKZListView view;
  view.SetMultiSelect(true);
  AddColumns(view, 2);
  Owner owner = MakeOwner(10, 2);
  owner.Attach(view);
  EXPECT_EQ(view.FocusedIndex(), 0);  // the first rows get the focus
  // The bounds may come in either order: 7 and 3 select rows 3 to 7, five rows, and SelectedIndex
  // still reports the lowest.
  view.SelectRange(7, 3);
  EXPECT_EQ(view.SelectedIndex(), 3);
  EXPECT_EQ(view.LastSelectedIndex(), 7);
  EXPECT_EQ(view.SelectedCount(), 5);
  // The stored selection must survive the change to row 9 until RestoreSelection brings back all
  // five rows.
  view.StoreSelection();
  view.SelectSingleItem(9);
  EXPECT_EQ(view.SelectedRows(), std::vector<int>{9});
  EXPECT_EQ(view.FocusedIndex(), 9);
  view.RestoreSelection();
  EXPECT_EQ(view.SelectedRows(), (std::vector<int>{3, 4, 5, 6, 7}));
  // Steps from the first selected row, so a selection of 3 to 7 becomes row 2 alone.
  view.SelectSinglePrevious();
  EXPECT_EQ(view.SelectedRows(), std::vector<int>{2});
  // Row 42 does not exist among 10 rows, so the first row is taken.
  view.SelectSingleOrFirst(42);
  EXPECT_EQ(view.SelectedRows(), std::vector<int>{0});
  // Focus moves together with the selection here: row 5 becomes selected and focused in one call.
  view.SetSelected(5, true, true, false);
  EXPECT_TRUE(view.IsSelected(5));
  EXPECT_EQ(view.FocusedIndex(), 5);
  // Ctrl+D clears the selection and Ctrl+A selects all ten rows; the latter depends on the
  // multi-select mode set at the start.
  QTest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(view.HasSelection());
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.SelectedCount(), 10);
  view.SetRowCount(4);  // shrinking by more than half clears
  EXPECT_EQ(view.RowCount(), 4);
  EXPECT_TRUE(view.SelectedRows().size() <= 4u);
}

// A worker that sets the row count must be able to read it back at once, so SetRowCount may not
// return before the new value is in force.
TEST(KZListView, RowCountFromWorkerTakesEffectBeforeReturn) {
  TKZListView view;
  AddColumns(view, 1);
  int seen = -1;
  QThread *worker = QThread::create([&view, &seen] {
    view.SetRowCount(123);
    seen = view.RowCount();
  });
  worker->start();
  // The main thread keeps handling events instead of blocking in wait(), so work the view hands
  // over to it can run. A plain wait() could leave both threads waiting for one another.
  while (!worker->isFinished())
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker->wait();
  // QThread::create leaves ownership with the caller. Deleting is allowed after wait(), and seen
  // is read after it too, so the two threads do not touch it at the same time.
  delete worker;
  EXPECT_EQ(seen, 123);
}

// The caption line comes first and no row break follows the last row. A cell holding a tab, a line
// break or a quote is put in quotes with inner quotes doubled, so that it still reads back as one
// cell.
TEST(KZListView, AsTextKeepsItsShape) {
  struct Case {
    std::vector<std::vector<QString>> rows;
    // When set, the filter returns true for even rows, which are the ones kept: rows 0 and 2 of
    // three.
    bool filterOdd;
    QString expected;
  };
  const Case cases[] = {
      {{{"a", "b"}, {"c", "d"}}, false, "Col 0\tCol 1\r\na\tb\r\nc\td"},
      {{{"", "x"}}, false, "Col 0\tCol 1\r\n\tx"},  // an empty first cell keeps its delimiter
      {{{"tab\there", "two\r\nlines"}}, false, "Col 0\tCol 1\r\n\"tab\there\"\t\"two\r\nlines\""},
      {{{"say \"hi\"\n", "q"}}, false, "Col 0\tCol 1\r\n\"say \"\"hi\"\"\n\"\tq"},
      {{{"0", "0"}, {"1", "1"}, {"2", "2"}}, true, "Col 0\tCol 1\r\n0\t0\r\n2\t2"},
  };
  for (const Case &c : cases) {
    TKZListView view;
    AddColumns(view, 2);
    Owner owner;
    owner.rows = c.rows;
    owner.Attach(view);
    // An empty filter lets every row through, so the other cases export their whole table.
    const TKZLVRowFilter filter = c.filterOdd ? TKZLVRowFilter([](int row) { return row % 2 == 0; }) : TKZLVRowFilter();
    EXPECT_EQ(view.AsText(filter, "\r\n", "\t"), c.expected);
  }
  TKZListView empty;
  EXPECT_TRUE(empty.AsText("\r\n", "\t").isEmpty());  // without an owner there is nothing to export
}

TEST(KZListView, PaintsCellParametersIntoScreenshot) {
  // Declared before the view and therefore destroyed after it; the cell handler passes this list's
  // address to the view.
  TKZImageList images(16, 16);
  QPixmap dot(16, 16);
  dot.fill(Qt::darkGreen);
  images.Add(dot, QStringLiteral("dot"));
  TKZListView view;
  view.resize(520, 240);
  view.SetMultiSelect(true);
  view.CreateColumn(0, 140, Qt::AlignLeft, true, QStringLiteral("Title"));
  view.CreateColumn(1, 90, Qt::AlignRight, true, QStringLiteral("Length"));
  view.CreateColumn(2, 70, Qt::AlignHCenter, true, QStringLiteral("Mark"));
  view.CreateColumn(3, 110, Qt::AlignLeft, true, QStringLiteral("Colour"));
  view.CreateColumn(4, 100, Qt::AlignLeft, true, QStringLiteral("Progress"));
  view.UpdateColumns();
  view.SetSortEnabled(true);
  view.SetSortTag(0);
  view.OnCellData = [&images](TKZListView &, int row, int, int tag, TKZCellParams &p) {
    switch (tag) {
    case 0:
      p.Text = QStringLiteral("Track %1").arg(row + 1);
      p.FontStyle = row % 3 == 0 ? TFontStyles{fsBold} : TFontStyles();
      break;
    case 1:
      // The remainder keeps the second number between 10 and 59, so it has two digits. Row 8 gives
      // 8 % 6 = 2 and 10 + 56 % 50 = 16, thus "02:16".
      p.Text = QStringLiteral("0%1:%2").arg(row % 6).arg(10 + row * 7 % 50);
      p.FontColor = row % 2 ? Qt::darkBlue : Qt::black;
      break;
    case 2:
      p.ImageList[0] = &images;
      p.ImageIndex[0] = 0;
      // The second image appears on odd rows alone; a null list leaves that place empty on the
      // even ones.
      p.ImageList[1] = row % 2 ? &images : nullptr;
      p.ImageIndex[1] = 0;
      break;
    case 3:
      p.Text = QStringLiteral("Style %1").arg(row);
      // The hue wraps at 360, since QColor accepts 0 to 359: row 9 has the hue of row 0 again.
      p.BoxColor = QColor::fromHsv(row * 40 % 360, 200, 230);
      p.BoxWidth = -1;
      // Rows other than 4 keep the background the view filled in before asking.
      p.BGColor = row == 4 ? QColor(255, 240, 200) : p.BGColor;
      break;
    default: break;
    }
  };
  view.OnAfterCellData = [](TKZListView &, int row, int, int tag, TKZCellParams &, QPainter &canvas, const QRect &r) {
    // Tag 4 gets no text from OnCellData; its gauge is drawn afterwards over the finished cell.
    // Row 3 shows 36 of 100, and from row 9 on the value exceeds the maximum.
    if (tag == 4)
      TKZListView::PaintGauge(canvas, r, Qt::darkGray, QColor(90, 170, 90), Qt::white, Qt::black, 100, row * 12, true);
  };
  view.SetRowCount(30);
  // Shows selected rows in the picture while leaving row 0, whose colour is sampled below,
  // unselected.
  view.SelectRange(2, 3);
  ShowAndPaint(view);
  const QImage shot = view.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(BuildFile(QStringLiteral("kzlistview.png"))));
  // The swatch of row 0 sits in the colour column at the gap's distance from its left edge.
  const int x = view.columnViewportPosition(3) + view.CellGap() + 3 + view.viewport()->x();
  // The grab covers the whole view with header and frame, while rowViewportPosition counts from
  // the viewport, so the viewport's own offset is added. Using the result as a pixel index
  // presumes a device pixel ratio of 1.
  const int y = view.rowViewportPosition(0) + view.rowHeight(0) / 2 + view.viewport()->y();
  // The mask removes the alpha byte, leaving the three colour channels to compare. Row 0 has hue
  // 0.
  EXPECT_EQ(shot.pixelColor(x, y).rgb() & 0xffffff, QColor::fromHsv(0, 200, 230).rgb() & 0xffffff);
}

TEST(KZListView, GaugeFillsTheShareOfItsMaximum) {
  struct Case {
    // The value is brought into the range 0 to max: 80 of 50 fills everything and -5 nothing. A
    // maximum of 0 also gives an empty gauge and must not lead to a division by zero.
    int max, value;
    int filled;  // of the 100 inner pixels
  } cases[] = {{1000, 500, 50}, {1000, 50, 5}, {10, 3, 30}, {100, 40, 40}, {50, 80, 100}, {100, -5, 0}, {0, 5, 0}};
  for (const Case &c : cases) {
    // Four pixels wider than the 100 that count as the inside. The format has no alpha channel, so
    // painted colours compare equal to the plain ones.
    QImage image(104, 14, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter canvas(&image);
    TKZListView::PaintGauge(canvas, image.rect(), Qt::black, Qt::green, Qt::white, Qt::black, c.max, c.value, false);
    // Painting has to be finished before the image is read.
    canvas.end();
    int filled = 0;
    for (int x = 0; x < image.width(); ++x)
      filled += image.pixelColor(x, 7) == QColor(Qt::green);
    // The bar's outline takes one pixel at either end.
    EXPECT_EQ(filled, std::max(0, c.filled - 2)) << c.value << " of " << c.max;
  }
}

TEST(KZListView, ContextMenuMirrorsToolBarBelowViewMenu) {
  TKZListView view;
  AddColumns(view, 1);
  QToolBar toolBar;
  QAction *play = toolBar.addAction(QStringLiteral("Play"));
  play->setShortcut(QKeySequence(Qt::Key_F5));
  QAction *hidden = toolBar.addAction(QStringLiteral("Hidden"));
  // An invisible button must not appear in the mirrored menu; the expected texts below contain
  // "Play" but not "Hidden".
  hidden->setVisible(false);
  view.EnablePopup(&toolBar, true);
  ASSERT_NE(view.KZPopupMenu(), nullptr);
  std::vector<QStringList> seen;
  // The handler notes the entries of the menu about to open. The zero timer then closes the popup
  // from the event loop once it is active; a menu waiting for a choice would otherwise hold up the
  // test.
  view.OnPopupMenu = [&seen](TKZListView &list, bool) {
    QStringList texts;
    for (QAction *a : list.KZPopupMenu()->actions())
      texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    seen.push_back(texts);
    QTimer::singleShot(0, [] {
      if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    });
  };
  view.PopupMenuAt(QPoint(10, 10), false);
  // A right click on the header, after the menu was enabled a second time: it opens once.
  view.EnablePopup(&toolBar, true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old View submenu goes
  // Emitting the signal stands in for a right click. If the second EnablePopup had connected the
  // header again, this would produce a third entry in seen.
  emit view.horizontalHeader()->customContextMenuRequested(QPoint(10, 10));
  // Has to stop the test on a mismatch, because the next lines index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (QStringList{"Menu_View", "-", "Play"}));
  EXPECT_EQ(seen[1], (QStringList{"Menu_View", "-"}));  // on the header only the View submenu
  // The submenu is read after the second opening, which shows that it was rebuilt with its three
  // entries and not left doubled or empty.
  QStringList view_items;
  for (QAction *a : view.KZPopupMenu()->actions().first()->menu()->actions())
    view_items << a->text();
  EXPECT_EQ(view_items, (QStringList{"Menu_AutoSizeColumns", "Menu_ModifyColumns", "Menu_ModifyFont"}));
}

// Rendering into a recording paint device yields the very strings drawn, so the test sees whether
// a caption was shortened before drawing or merely cut off by the section's edge.
TEST(KZListView, ACaptionWiderThanItsColumnIsElidedNotClipped) {
  TKZListView view;
  view.resize(400, 200);
  // Captions of the file list's columns as they are added at their default width, right- and
  // left-aligned, and one that fits.
  view.CreateColumn(0, 50, Qt::AlignRight, true, QStringLiteral("Каналы"));
  view.CreateColumn(1, 40, Qt::AlignLeft, true, QStringLiteral("Channels"));
  view.CreateColumn(2, 200, Qt::AlignLeft, true, QStringLiteral("Фейд"));
  view.UpdateColumns();
  ShowAndPaint(view);
  QHeaderView *header = view.horizontalHeader();
  talvenor::test::PaintedTexts device(header->size());
  header->render(&device);
  const QStringList painted = device.Texts();
  // Exactly one string per column is expected; the indexing below depends on it.
  ASSERT_EQ(painted.size(), 3) << painted.join(u'|').toStdString();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The ellipsis is the single character U+2026, so chopping one character leaves the part of
    // the caption that was kept, which must be its beginning.
    EXPECT_TRUE(painted[i].endsWith(QChar(0x2026))) << painted[i].toStdString();
    EXPECT_TRUE(view.ListColumns()[i].Caption.startsWith(painted[i].chopped(1))) << painted[i].toStdString();
    // Compares the text's own width with the section: a string with an ellipsis that is still too
    // wide would be clipped all the same.
    EXPECT_LE(header->fontMetrics().horizontalAdvance(painted[i]), header->sectionSize(i));
  }
  EXPECT_EQ(painted[2], QStringLiteral("Фейд"));
  talvenor::test::SaveShot(&view, QStringLiteral("kzlistview-narrow-captions"));
}

// A language switch gives a shown column a longer caption ("Duration" -> "Длительность"): the
// column widens to paint it whole; a column wide enough keeps its width, one made wider by the
// user too.
TEST(KZListView, ALanguageSwitchWidensAColumnToItsWholeNewCaption) {
  TKZListView view;
  view.resize(600, 200);
  view.CreateColumn(6, 70, Qt::AlignRight, true, QStringLiteral("Duration"));
  view.CreateColumn(7, 250, Qt::AlignLeft, true, QStringLiteral("Title"));
  view.UpdateColumns();
  ShowAndPaint(view);
  QHeaderView *header = view.horizontalHeader();
  // SetColumnCaption takes the tag, whereas sectionSize below takes a position: tag 7 is the
  // column at position 1, which keeps its 250 pixels.
  view.SetColumnCaption(6, QStringLiteral("Длительность"));
  view.SetColumnCaption(7, QStringLiteral("Название"));
  // Runs the events queued by the caption change before the header is drawn into the recorder.
  ShowAndPaint(view);
  talvenor::test::PaintedTexts device(header->size());
  header->render(&device);
  EXPECT_EQ(device.Texts(), (QStringList{QStringLiteral("Длительность"), QStringLiteral("Название")}));
  EXPECT_EQ(header->sectionSize(1), 250);
  talvenor::test::SaveShot(&view, QStringLiteral("kzlistview-caption-after-language-switch"));
}

TEST(KZListView, ACellTextWiderThanItsColumnEndsInAnEllipsis) {
  TKZListView view;
  view.resize(400, 200);
  view.CreateColumn(0, 60, Qt::AlignLeft, true, QStringLiteral("A"));
  view.CreateColumn(1, 60, Qt::AlignRight, true, QStringLiteral("B"));
  view.CreateColumn(2, 200, Qt::AlignLeft, true, QStringLiteral("C"));
  view.UpdateColumns();
  // Holds a single row, so the viewport paints three texts, one per column, in column order. The
  // first two are too long for 60 pixels, once left- and once right-aligned.
  Owner owner;
  owner.rows = {
      {QStringLiteral("Длинное название песни"), QStringLiteral("A rather long title"), QStringLiteral("Фейд")}};
  owner.Attach(view);
  ShowAndPaint(view);
  talvenor::test::PaintedTexts device(view.viewport()->size());
  // Renders the viewport without the header; otherwise the captions A, B and C would join the
  // recorded texts.
  view.viewport()->render(&device);
  const QStringList painted = device.Texts();
  ASSERT_EQ(painted.size(), 3) << painted.join(u'|').toStdString();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(painted[i].endsWith(QChar(0x2026))) << painted[i].toStdString();
    EXPECT_TRUE(owner.rows[0][size_t(i)].startsWith(painted[i].chopped(1))) << painted[i].toStdString();
    // The measure uses the view's font, which is the one the cells are drawn with here, as the
    // owner sets no font style.
    EXPECT_LE(view.fontMetrics().horizontalAdvance(painted[i]), view.columnWidth(i));
  }
  EXPECT_EQ(painted[2], QStringLiteral("Фейд"));
  talvenor::test::SaveShot(&view, QStringLiteral("kzlistview-narrow-cells"));
}
