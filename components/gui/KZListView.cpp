/*
 * Implements a table view whose model holds no cell data: it reports row and column counts, flags
 * and header content, while the delegate hands each cell to the view's DrawCell. Column state
 * lives in listColumns_, which the model reads for the header and which resizing and sorting
 * update. The sort setters and header clicks meet in Sort, which refreshes the arrows and leaves
 * the reordering of data to OnColumnSort. Row counts pass through SetRowCount, which switches to
 * the view's thread when needed, and a row height asked for during painting is put off.
 */
#include "components/gui/KZListView.h"

#include "components/gui/KZImageList.h"
#include "components/gui/KZListViewModel.h"
#include "foundation/gui/VCL_Functions.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QThread>

#include <algorithm>

namespace {

/// The header's sort arrows: a 7 x 4 triangle, grey outline, light grey fill, on a 10 x 10 transparent square.
QPixmap SortArrow(bool up) {
  QImage image(10, 10, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QRgb outline = qRgb(128, 128, 128);
  const QRgb fill = qRgb(192, 192, 192);
  // Row r covers x from 1 + r to 7 - r, so the widths are 7, 5, 3 and 1. The wide row lies at y =
  // 6 for the up arrow and y = 3 for the down arrow, and the tip ends on the other of the two.
  for (int r = 0; r < 4; ++r) {
    const int y = up ? 6 - r : 3 + r;
    for (int x = 1 + r; x <= 7 - r; ++x) {
      const bool edge = r == 0 || x == 1 + r || x == 7 - r;
      image.setPixel(x, y, edge ? outline : fill);
    }
  }
  return QPixmap::fromImage(image);
}

/// Draws a header caption wider than its room with an ellipsis at its end: the styles clip it,
/// and a right-aligned caption then loses its start without a sign.
class TElidingHeaderStyle : public QProxyStyle {
public:
  // QWidget::setStyle does not take ownership, so the style is made a child of its owner and is
  // deleted with it.
  explicit TElidingHeaderStyle(QObject *AOwner) { setParent(AOwner); }
  void drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                   const QWidget *AWidget) const override {
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(AOption);
    if (AElement != CE_HeaderLabel || !header) {
      QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
      return;
    }
    // The option is const, so the shortened caption goes into a copy. The room excludes the sort
    // arrow: a 100-pixel header with a 16-pixel icon size and a margin of 4 leaves 80 for text. A
    // column narrower than its icon would give a negative room, hence the lower bound of 0.
    QStyleOptionHeader elided(*header);
    int room = header->rect.width();
    if (!header->icon.isNull())
      room -= pixelMetric(PM_SmallIconSize, AOption, AWidget) + pixelMetric(PM_HeaderMargin, AOption, AWidget);
    elided.text = header->fontMetrics.elidedText(header->text, Qt::ElideRight, std::max(0, room));
    QProxyStyle::drawControl(AElement, &elided, APainter, AWidget);
  }
};

}  // namespace

// ---- model and delegate --------------------------------------------------------------------------

int TKZListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

// A valid parent is a cell, and cells have no children in a flat table.
int TKZListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : view_.ListColumns().Count();
}

// Stays empty for every role because the delegate paints through DrawCell and does not ask the
// model for text.
QVariant TKZListModel::data(const QModelIndex &, int) const { return QVariant(); }

QVariant TKZListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !view_.IsValidColumn(section))
    return QVariant();
  const TKZListColumn &column = view_.ListColumns()[section];
  switch (role) {
  case Qt::DisplayRole: return column.Caption;
  case Qt::TextAlignmentRole: return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
  case Qt::DecorationRole:
    // The sort arrow travels as the section's decoration; an ImageIndex of -1 yields no icon, so
    // the caption gets the full width.
    return column.ImageIndex >= 0 ? QVariant(view_.SortImages().Image(column.ImageIndex)) : QVariant();
  default: return QVariant();
  }
}

Qt::ItemFlags TKZListModel::flags(const QModelIndex &index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::ItemFlags();
}

// Going from 100 rows to 40 resets the model, since 40 is less than the 60 that go, and a reset
// drops the view's selection. Going from 100 to 60 removes rows 60 to 99 and leaves a selection in
// the rows before them. Qt needs rows_ to change between the begin and end calls.
void TKZListModel::SetRows(int n) {
  if (n == rows_)
    return;
  if (n == 0 || n < rows_ - n) {
    // Shrinking by more than half: clearing is cheaper than removing row by row.
    beginResetModel();
    rows_ = n;
    endResetModel();
  } else if (n < rows_) {
    beginRemoveRows(QModelIndex(), n, rows_ - 1);
    rows_ = n;
    endRemoveRows();
  } else {
    beginInsertRows(QModelIndex(), rows_, n - 1);
    rows_ = n;
    endInsertRows();
  }
}

// Call this before the column list changes and ColumnsChanged after it, with the same two counts,
// so that each begin meets its end. Going from 3 to 5 columns announces the insertion of sections
// 3 and 4; equal counts announce nothing.
void TKZListModel::ColumnsChanging(int oldCount, int newCount) {
  if (newCount < oldCount)
    beginRemoveColumns(QModelIndex(), newCount, oldCount - 1);
  else if (newCount > oldCount)
    beginInsertColumns(QModelIndex(), oldCount, newCount - 1);
}

void TKZListModel::ColumnsChanged(int oldCount, int newCount) {
  if (newCount < oldCount)
    endRemoveColumns();
  else if (newCount > oldCount)
    endInsertColumns();
}

void TKZListModel::HeaderChanged() {
  // Without columns the last section would be -1, which is not a valid range for the signal.
  if (columnCount() > 0)
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

TKZListDelegate::TKZListDelegate(TKZListView &view) : QStyledItemDelegate(&view), view_(view) {}

void TKZListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  view_.DrawCell(*painter, index.row(), index.column(), option.rect, option.state.testFlag(QStyle::State_Selected));
}

QSize TKZListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
  // The height is at least 1, so a row height that is unset or zero does not produce an empty
  // size.
  return QSize(view_.GetColumnWidth(index.column()), std::max(1, view_.RowHeight()));
}

// ---- construction and appearance ------------------------------------------------------------------

void TKZCellParams::Clear(const TKZListView &list) {
  // Start values come from the list's palette and font, and the style set is rebuilt from empty,
  // so a params object used again does not carry a colour, style or image over from the previous
  // cell.
  BGColor = list.palette().color(QPalette::Base);
  FontColor = list.palette().color(QPalette::Text);
  BoxColor = QColor();
  BoxWidth = 0;
  FontSize = 0;
  const QFont &font = list.font();
  FontStyle = TFontStyles();
  if (font.bold())
    FontStyle.include(fsBold);
  if (font.italic())
    FontStyle.include(fsItalic);
  if (font.underline())
    FontStyle.include(fsUnderline);
  if (font.strikeOut())
    FontStyle.include(fsStrikeOut);
  for (int i = 0; i < ImageSlots; ++i) {
    Image[i] = QPixmap();
    ImageIndex[i] = -1;
    ImageList[i] = nullptr;
  }
  Selected = false;
  Text.clear();
}

TKZListView::TKZListView(QWidget *parent)
    : QTableView(parent),
      model_(std::make_unique<TKZListModel>(*this)),
      sortImages_(std::make_unique<TKZImageList>(10, 10, false)),
      kzColumns_(true, &listColumns_),
      kzDefaultColumns_(true) {
  // The order matters: the down arrow becomes image 0 and the up arrow image 1, the numbers
  // UpdateSortImages writes into ImageIndex.
  sortImages_->Add(SortArrow(false), QStringLiteral("KZ_LIST_VIEW_SORT_DOWN"));
  sortImages_->Add(SortArrow(true), QStringLiteral("KZ_LIST_VIEW_SORT_UP"));
  selectionColor_ = palette().color(QPalette::Active, QPalette::Highlight);
  setModel(model_.get());
  setItemDelegate(new TKZListDelegate(*this));  // parented to the view
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setTabKeyNavigation(false);
  setMouseTracking(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  QHeaderView *header = horizontalHeader();
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(1);
  // Qt's own sort indicator stays off because the arrow comes from the model's decoration role;
  // with both, a header would show two.
  header->setSortIndicatorShown(false);
  header->setStyle(new TElidingHeaderStyle(header));
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) { HeaderClicked(section); });
  // Writes the new width back into the shown column, so that listColumns_ follows what the user
  // drags. The check ignores sections that have no entry in the list.
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
    if (IsValidColumn(section))
      listColumns_[section].Width = newSize;
  });
  cellParams_.Clear(*this);
}

// model_ is a member and is destroyed before the QTableView base, so it is detached first while
// both are still whole.
TKZListView::~TKZListView() { setModel(nullptr); }

int TKZListView::CellGap() const { return ScaleByPPI(this, 4); }

void TKZListView::SetHideFocus(bool value) {
  hideFocus_ = value;
  viewport()->update();
}

void TKZListView::SetSolidFocus(bool value) {
  solidFocus_ = value;
  viewport()->update();
}

void TKZListView::SetSelectionColor(const QColor &value) {
  selectionColor_ = value;
  viewport()->update();
}

void TKZListView::SetSelectionTransparency(int value) {
  // Values outside the range are pulled in: 130 is stored as 100 and -5 as 0.
  selectionTransparency_ = std::clamp(value, 0, 100);
  viewport()->update();
}

void TKZListView::SetShowTextEllipses(bool value) {
  showTextEllipses_ = value;
  viewport()->update();
}

// Read from Qt's selection mode, so there is no separate flag to keep in step.
bool TKZListView::MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void TKZListView::SetMultiSelect(bool value) {
  setSelectionMode(value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TKZListView::SetAutoDrag(bool value) {
  autoDrag_ = value;
  setDragEnabled(value);
}

// ---- rows -------------------------------------------------------------------------------------------

int TKZListView::RowCount() const { return model_->rowCount(); }

void TKZListView::SetRowCount(int value) {
  value = std::max(0, value);
  if (QThread::currentThread() != thread()) {
    // Called from another thread, this waits until the view's thread has applied the count. That
    // thread must be running its event loop and must not itself be waiting for the caller, or
    // neither goes on.
    QMetaObject::invokeMethod(
        this, [this, value] { ApplyRowCount(value); }, Qt::BlockingQueuedConnection);
    return;
  }
  ApplyRowCount(value);
  viewport()->update();
}

void TKZListView::ApplyRowCount(int n) {
  // Noted before the change, because only the step from empty to filled focuses the first item.
  // Going from 0 to 5 rows does so; going from 5 to 8 leaves the current item alone.
  const bool wasEmpty = RowCount() == 0;
  model_->SetRows(n);
  if (wasEmpty && n > 0)
    FocuseFirstItem();
}

void TKZListView::RepaintRow(int row) {
  const int top = TopItemIndex();
  // Rows out of sight are skipped. The extra row allows for one cut off at the bottom edge: with
  // top row 10 and 20 visible rows, rows 10 to 31 are repainted.
  if (!IsValidIndex(row) || row < top || row > top + VisibleRowCount() + 1)
    return;
  viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void TKZListView::RepaintVisibleRows() {
  const int first = FirstVisibleRow();
  if (first < 0)
    return;
  for (int row = first; row <= LastVisibleRow(); ++row)
    RepaintRow(row);
}

void TKZListView::RepaintHeader() {
  horizontalHeader()->show();
  horizontalHeader()->viewport()->update();
  updateGeometries();
}

int TKZListView::TopItemIndex() const { return RowCount() > 0 ? rowAt(0) : -1; }

void TKZListView::SetTopItemIndex(int index) {
  if (IsValidIndex(index))
    scrollTo(model_->index(index, 0), QAbstractItemView::PositionAtTop);
}

int TKZListView::VisibleRowCount() const {
  // Counts whole rows of the default height, so a 205-pixel viewport with 20-pixel rows gives 10.
  // The lower bound of 1 guards the division.
  const int h = std::max(1, verticalHeader()->defaultSectionSize());
  return viewport()->height() / h;
}

// Gives -1 for an empty list, so a loop up to this row does not run.
int TKZListView::LastVisibleRow() const { return std::min(RowCount() - 1, TopItemIndex() + VisibleRowCount() + 1); }

int TKZListView::ItemHeight() const {
  const int top = TopItemIndex();
  return top >= 0 ? rowHeight(top) : 0;
}

int TKZListView::GetRealRowHeight() const { return rowHeight_ > 0 ? rowHeight_ - 1 : QFontMetrics(font()).height(); }

int TKZListView::GetHeaderHeight() const {
  const int h = horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0;
  return h > 0 ? h : GetRealRowHeight();
}

bool TKZListView::IsHeader(const QPoint &clientPoint) const {
  return clientPoint.y() < horizontalHeader()->y() + GetHeaderHeight();
}

bool TKZListView::IsHeaderFromScreen(const QPoint &screenPoint) const { return IsHeader(mapFromGlobal(screenPoint)); }

void TKZListView::MakeVisible(int index) {
  if (IsValidIndex(index) && model_->columnCount() > 0)
    scrollTo(model_->index(index, 0));
}

void TKZListView::ScrollRows(int count) {
  const int top = TopItemIndex();
  if (RowCount() <= VisibleRowCount() || top < 0 || count == 0)
    return;
  // Scrolls down only when the selection is near the bottom: with top row 10 and 20 visible rows,
  // the last selected row must be 28 or more. The next test does the same for scrolling up, where
  // the first selected row must be 11 or less.
  if (count > 0 && LastSelectedIndex() <= top + VisibleRowCount() - 3)
    return;
  if (count < 0 && SelectedIndex() > top + 1)
    return;
  // The scroll bar counts in rows because the constructor sets ScrollPerItem vertically; it also
  // limits the value to its own range.
  verticalScrollBar()->setValue(verticalScrollBar()->value() + count);
}

void TKZListView::SetRowHeight(int value) {
  if (value == rowHeight_)
    return;
  // Stored before the painting check, so asking for the same height again during one paint returns
  // early and does not queue another repaint.
  rowHeight_ = value;
  if (painting_) {
    // Section sizes cannot change in the middle of a paint; the next one applies it.
    pendingRowHeight_ = value;
    QMetaObject::invokeMethod(
        viewport(), [vp = viewport()] { vp->update(); }, Qt::QueuedConnection);
    return;
  }
  if (value <= 0)
    verticalHeader()->resetDefaultSectionSize();
  else
    verticalHeader()->setDefaultSectionSize(value);
}

void TKZListView::EnsureRowHeight(int height) {
  // Only raises the height, never lowers it, so several callers can each ask for what they need
  // and the largest wins.
  if (rowHeight_ < height)
    SetRowHeight(height);
}

void TKZListView::FontChanged() {
  // The old height is forgotten first; otherwise EnsureRowHeight would keep the taller rows after
  // a change to a smaller font.
  rowHeight_ = -1;
  verticalHeader()->resetDefaultSectionSize();
  if (rowHeightAuto_)
    EnsureRowHeight(TextHeightOf(this, QStringLiteral("X")) + ScaleByPPI(this, 2));
  viewport()->update();
}

// ---- sorting ----------------------------------------------------------------------------------------

void TKZListView::SetSortEnabled(bool value) {
  sortEnabled_ = value;
  // The header accepts clicks when either sorting or column clicks need them, so turning one off
  // must not silence the other.
  horizontalHeader()->setSectionsClickable(sortEnabled_ || columnClick_);
  UpdateSortImages();
}

void TKZListView::SetColumnClick(bool value) {
  columnClick_ = value;
  horizontalHeader()->setSectionsClickable(sortEnabled_ || columnClick_);
}

void TKZListView::SetSortTag(int value) {
  // Takes effect at once, so setting the tag and then the direction calls OnColumnSort twice when
  // sorting is on.
  sortTag_ = value;
  Sort();
}

void TKZListView::SetSortUp(bool value) {
  sortUp_ = value;
  Sort();
}

void TKZListView::SetSortTagDefault(int value) {
  sortTagDefault_ = value;
  // -1 means that no sort column was chosen yet; a column already chosen is kept.
  if (sortTag_ == -1)
    sortTag_ = value;
  Sort();
}

void TKZListView::SetSortUpDefault(bool value) {
  sortUpDefault_ = value;
  Sort();
}

void TKZListView::Sort() {
  UpdateSortImages();
  // The view does not reorder rows itself: it passes the column and direction to the handler, and
  // without a handler only the arrows change.
  if (sortEnabled_ && sortTag_ >= 0 && OnColumnSort)
    OnColumnSort(*this, ListColumnOfTag(sortTag_), sortUp_);
}

void TKZListView::UpdateSortImages() {
  // All arrows are cleared first, so the previous sort column loses its arrow and turning sorting
  // off leaves none.
  for (TKZListColumn &column : listColumns_.Items())
    column.ImageIndex = -1;
  if (sortEnabled_)
    for (TKZListColumn &column : listColumns_.Items())
      if (column.Tag == sortTag_)
        column.ImageIndex = sortUp_ ? 1 : 0;
  model_->HeaderChanged();
}

void TKZListView::HeaderClicked(int section) {
  if (!IsValidColumn(section))
    return;
  if (sortEnabled_) {
    const int tag = listColumns_[section].Tag;
    // Clicks on one column run through ascending, descending and then the default sort. Without a
    // default the third click returns to ascending, and a click on another column starts again at
    // ascending.
    if (tag != sortTag_) {
      sortTag_ = tag;
      sortUp_ = true;
    } else if (sortUp_) {
      sortUp_ = false;
    } else if (sortHasDefault_) {
      sortTag_ = sortTagDefault_;
      sortUp_ = sortUpDefault_;
    } else {
      sortUp_ = true;
    }
    Sort();
  }
  // The section is checked again because the sort handler just called may have changed the
  // columns.
  if (OnColumnClick && IsValidColumn(section))
    OnColumnClick(*this, listColumns_[section]);
}
