// Selection, row moves, mouse and keys of the list view. Selections are kept as row ranges so that
// a million selected rows cost one range, not a million entries.
#include "components/gui/KZListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// The selection model may hold ranges that are unordered, overlapping or split by column. Sorting
// and merging them gives ascending, disjoint row ranges, on which the counting, first and last row
// queries below rely.
std::vector<std::pair<int, int>> TKZListView::SelectedRanges() const {
  std::vector<std::pair<int, int>> ranges;
  if (!selectionModel())
    return ranges;
  for (const QItemSelectionRange &range : selectionModel()->selection())
    if (range.isValid())
      ranges.emplace_back(range.top(), range.bottom());
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto &r : ranges) {
    // The + 1 also joins neighbours, so 2..4 and 5..7 become 2..7. Taking the larger end keeps
    // 2..9 whole when 3..5 follows.
    if (!merged.empty() && r.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

// Adds or removes one block of full rows and leaves the other selected rows and the focus alone.
// The caller passes valid rows; an empty block or a table without columns does nothing.
void TKZListView::SelectRows(int top, int bottom, bool select) {
  const int columns = model()->columnCount();
  if (columns == 0 || top > bottom)
    return;
  const QItemSelection selection(model()->index(top, 0), model()->index(bottom, columns - 1));
  selectionModel()->select(selection, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                          QItemSelectionModel::Rows);
}

// This is the topmost selected row, not the one selected last, or -1 without a selection.
int TKZListView::SelectedIndex() const {
  const auto ranges = SelectedRanges();
  return ranges.empty() ? -1 : ranges.front().first;
}

// An invalid index leaves the list without a selection. The focus does not move, unlike in
// SelectSingleItem.
void TKZListView::SetSelectedIndex(int index) {
  ClearSelection();
  SelectItem(index);
}

int TKZListView::LastSelectedIndex() const {
  const auto ranges = SelectedRanges();
  return ranges.empty() ? -1 : ranges.back().second;
}

bool TKZListView::HasSelection() const { return selectionModel() && selectionModel()->hasSelection(); }

int TKZListView::SelectedCount() const {
  int count = 0;
  for (const auto &r : SelectedRanges())
    count += r.second - r.first + 1;
  return count;
}

// Column 0 stands for the row, since rows are selected as a whole. A table without columns has no
// index to ask for, so nothing counts as selected.
bool TKZListView::IsSelected(int index) const {
  return IsValidIndex(index) && model()->columnCount() > 0 && selectionModel()->isSelected(model()->index(index, 0));
}

// Returns the rows in ascending order, which MoveSelectedRows needs for its first and last row.
// The result has one entry per row, so callers that only need a count or an end should stay with
// the ranges.
std::vector<int> TKZListView::SelectedRows() const {
  std::vector<int> rows;
  for (const auto &r : SelectedRanges())
    for (int i = r.first; i <= r.second; ++i)
      rows.push_back(i);
  return rows;
}

int TKZListView::FocusedIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TKZListView::SetFocusedIndex(int index) {
  // NoUpdate moves the current row without touching the selection; the default behaviour of
  // setCurrentIndex in a view would change both.
  if (IsValidIndex(index) && model()->columnCount() > 0)
    selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::NoUpdate);
}

void TKZListView::FocuseFirstItem() {
  if (FocusedIndex() < 0 && RowCount() > 0)
    SetFocusedIndex(0);
}

void TKZListView::SetSelected(int item, bool selected, bool focused, bool makeVisible) {
  // A row already in the wanted state ends the call here, so neither the focus nor the scroll
  // position changes then.
  if (!IsValidIndex(item) || IsSelected(item) == selected)
    return;
  SelectRows(item, item, selected);
  if (focused)
    SetFocusedIndex(item);
  if (makeVisible)
    MakeVisible(item);
}

void TKZListView::SelectItem(int index) {
  if (IsValidIndex(index))
    SelectRows(index, index, true);
}

void TKZListView::SelectSingleItem(int index, bool makeVisible) {
  // The old selection goes even when the index turns out to be invalid; SelectSinglePrevious
  // builds on that.
  ClearSelection();
  if (!IsValidIndex(index))
    return;
  SelectRows(index, index, true);
  SetFocusedIndex(index);
  if (makeVisible)
    MakeVisible(index);
}

void TKZListView::SelectSingleOrFirst(int index) {
  if (IsValidIndex(index))
    SelectSingleItem(index, true);
  else
    SelectFirst();
}

void TKZListView::SelectFirstIfNoSelection() {
  if (!HasSelection())
    SelectFirst();
}

void TKZListView::SelectRange(int fromIndex, int toIndex) {
  if (RowCount() == 0)
    return;
  // The ends may come in either order and may lie outside the table. With 10 rows, 12 and 7 select
  // 7..9. The range is added to what is already selected.
  const int top = std::clamp(std::min(fromIndex, toIndex), 0, RowCount() - 1);
  const int bottom = std::clamp(std::max(fromIndex, toIndex), 0, RowCount() - 1);
  SelectRows(top, bottom, true);
  viewport()->update();
}

void TKZListView::ClearSelection() {
  if (selectionModel())
    selectionModel()->clearSelection();
}

void TKZListView::SelectAll() {
  if (RowCount() > 0)
    SelectRows(0, RowCount() - 1, true);
  viewport()->update();
}

// The snapshot holds row numbers, not contents, so it does not follow rows that are moved,
// inserted or deleted afterwards.
void TKZListView::StoreSelection() { selection_ = SelectedRows(); }

void TKZListView::RestoreSelection() {
  ClearSelection();
  QItemSelection selection;
  const int columns = model()->columnCount();
  if (columns == 0)
    return;
  std::vector<int> rows;
  // Rows that no longer exist are dropped, while the snapshot itself stays unchanged and can be
  // restored again.
  for (int row : selection_)
    if (IsValidIndex(row))
      rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  // Consecutive rows are gathered into one range: 3, 4, 5, 9 become 3..5 and 9..9. The comparison
  // with <= also swallows duplicates.
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
      ++j;
    selection.select(model()->index(rows[i], 0), model()->index(rows[j], columns - 1));
    i = j + 1;
  }
  selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Picks the row above the stored selection, for instance row 3 when 4 and 5 were stored. If row 0
// was stored, the index is -1, the selection is cleared and the first row is chosen instead.
void TKZListView::SelectSinglePrevious() {
  if (!selection_.empty()) {
    const int first = *std::min_element(selection_.begin(), selection_.end());
    SelectSingleItem(first - 1, true);
  }
  SelectFirstIfNoSelection();
}

// ---- row moves ----------------------------------------------------------------------------------------

bool TKZListView::MoveSelectedRows(int changeDelta) {
  if (RowCount() < 2 || !HasSelection())
    return false;
  const std::vector<int> rows = SelectedRows();
  // The distance is cut so that the whole block stays inside the table. With 10 rows and rows 7
  // and 8 selected, a move by 5 becomes a move by 1.
  if (changeDelta < 0)
    changeDelta = std::max(changeDelta, -rows.front());
  else
    changeDelta = std::min(changeDelta, RowCount() - 1 - rows.back());
  if (changeDelta == 0)
    return false;

  // Clearing the selection leaves the current row in place, so the focus can still be read
  // afterwards.
  ClearSelection();
  int focus = FocusedIndex();
  std::vector<int> targets;
  targets.reserve(rows.size());
  const int steps = std::abs(changeDelta);
  const int dir = changeDelta < 0 ? -1 : 1;
  // Carries one row to its target by swapping neighbours step by step. The owner exchanges the
  // data in OnSwap; here only the focus and the final position are tracked.
  auto moveRow = [&](int k) {
    for (int step = 0; step < steps; ++step) {
      const int from = k + dir * step;
      const int to = from + dir;
      if (!IsValidIndex(to))
        return;
      if (OnSwap)
        OnSwap(*this, from, to);
      // The focus follows the row it was on.
      if (focus == from)
        focus = to;
      else if (focus == to)
        focus = from;
      if (step == steps - 1)
        targets.push_back(to);
    }
  };
  // The row in front moves first, so selected rows never swap with each other. For rows 3 and 4
  // moving down, 4 swaps with 5 and then 3 with 4; the other order would carry row 3 two places
  // and push row 4 back to 3.
  if (dir < 0)
    std::for_each(rows.begin(), rows.end(), moveRow);
  else
    std::for_each(rows.rbegin(), rows.rend(), moveRow);

  // RestoreSelection reads its rows from selection_, so the field is borrowed for the targets and
  // the caller's stored snapshot is put back afterwards.
  const std::vector<int> keep = selection_;
  selection_ = targets;
  RestoreSelection();
  selection_ = keep;
  SetFocusedIndex(focus);
  ScrollRows(changeDelta);
  viewport()->update();
  return true;
}

// ---- mouse and keys -------------------------------------------------------------------------------------

void TKZListView::ResetDragState() {
  DragStartPoint = QPoint(-1, -1);
  DragStartItem = -1;
  DragStartMode = dmNone;
}

int TKZListView::ColumnAtX(int x) const { return horizontalHeader()->logicalIndexAt(x); }

int TKZListView::RowAt(const QPoint &p) const {
  const int row = rowAt(p.y());
  return row >= 0 && ColumnAtX(p.x()) >= -1 ? row : -1;
}

void TKZListView::mousePressEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  const int item = RowAt(p);
  // Comparing the full button set means exactly one button is down; a press with two buttons held
  // starts no drag mode.
  const bool left = event->buttons() == Qt::LeftButton;
  const bool right = event->buttons() == Qt::RightButton;
  // The strip is a third of the viewport but at most 200 pixels: 150 for a width of 450, 200 for a
  // width of 900. A left drag that starts there selects rows instead of moving them.
  const bool inRightStrip = p.x() >= viewport()->width() - std::min(viewport()->width() / 3, 200);
  const bool selectMode = ColumnAtX(p.x()) == -1 || inRightStrip;
  // Pressing on one of several selected rows keeps the selection, so the rows can be moved together.
  const bool keepSelection = !autoDrag_ && left && !selectMode && OnSwap && event->modifiers() == Qt::NoModifier &&
                             IsSelected(item) && SelectedCount() > 1;
  // The base class would reduce the selection to the pressed row, so only the focus is set.
  // mouseReleaseEvent makes up for the skipped click if no drag follows.
  if (keepSelection)
    SetFocusedIndex(item);
  else
    QTableView::mousePressEvent(event);

  ResetDragState();
  if (item < 0 || autoDrag_)
    return;
  DragStartPoint = p;
  DragStartItem = item;
  if (left)
    DragStartMode = selectMode ? dmSelect : (OnSwap ? dmSwap : dmNone);
  else if (right)
    DragStartMode = dmSelect;
}

void TKZListView::mouseMoveEvent(QMouseEvent *event) {
  if (DragStartMode == dmNone || DragStartItem < 0) {
    if (autoDrag_ || event->buttons() == Qt::NoButton || DragStartMode == dmNone)
      QTableView::mouseMoveEvent(event);
    return;
  }
  const int item = RowAt(event->position().toPoint());
  const Qt::MouseButtons buttons = event->buttons();
  if (item >= 0 && DragStartMode == dmSwap && buttons == Qt::LeftButton) {
    // The start item becomes the row now under the pointer, so each event moves the rows only by
    // the distance since the last one.
    if (item != DragStartItem) {
      const int previous = DragStartItem;
      DragStartItem = item;
      MoveSelectedRows(item - previous);
    }
  } else if (item >= 0 && DragStartMode == dmSelect && (buttons == Qt::LeftButton || buttons == Qt::RightButton)) {
    // The drag selects the rows between its start and the pointer and deselects the other visible
    // ones. Rows outside the view keep their state, and only rows whose state differs are touched.
    const int low = std::min(DragStartItem, item);
    const int high = std::max(DragStartItem, item);
    const int first = FirstVisibleRow();
    for (int row = std::max(0, first); first >= 0 && row <= LastVisibleRow(); ++row) {
      const bool inside = row >= low && row <= high;
      if (IsSelected(row) != inside)
        SelectRows(row, row, inside);
    }
  } else {
    // Leaving the rows or changing the buttons ends the drag for good; it takes a new press to
    // start another.
    ResetDragState();
  }
}

void TKZListView::mouseReleaseEvent(QMouseEvent *event) {
  // Read before the base class handles the release, which may change the selection. DragStartItem
  // follows the rows during a move, so the distance from the press point below is what tells a
  // plain click from a finished drag.
  const bool keptSelection = DragStartMode == dmSwap && event->button() == Qt::LeftButton &&
                             DragStartItem == RowAt(event->position().toPoint()) && SelectedCount() > 1 &&
                             event->modifiers() == Qt::NoModifier;
  const int item = DragStartItem;
  QTableView::mouseReleaseEvent(event);
  if (keptSelection &&
      (event->position().toPoint() - DragStartPoint).manhattanLength() < QApplication::startDragDistance())
    SelectSingleItem(item, false);
  ResetDragState();
}

void TKZListView::enterEvent(QEnterEvent *event) {
  // Entering with no button down means the release happened elsewhere, so a drag still noted here
  // is over.
  if (QApplication::mouseButtons() == Qt::NoButton)
    ResetDragState();
  QTableView::enterEvent(event);
}

void TKZListView::changeEvent(QEvent *event) { QTableView::changeEvent(event); }

void TKZListView::keyPressEvent(QKeyEvent *event) {
  // The keypad flag is dropped because the modifiers are compared exactly; Ctrl+Shift+A is
  // therefore not taken for Ctrl+A. Keys that match no case go on to the base class.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods == Qt::ControlModifier;
  const bool shiftCtrl = mods == (Qt::ControlModifier | Qt::ShiftModifier);
  switch (event->key()) {
  case Qt::Key_A:
    if (ctrl && MultiSelect()) {
      SelectAll();
      return;
    }
    break;
  case Qt::Key_D:
    if (ctrl) {
      ClearSelection();
      return;
    }
    break;
  case Qt::Key_C:
    if (shiftCtrl) {
      ModifyColumns();
      return;
    }
    break;
  case Qt::Key_F:
    if (shiftCtrl) {
      OnSelectFont();
      return;
    }
    break;
  case Qt::Key_J:
    if (ctrl) {
      AutoSizeColumns();
      return;
    }
    break;
  default: break;
  }
  QTableView::keyPressEvent(event);
}
