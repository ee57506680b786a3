#pragma once

#include "components/gui/KZColumns.h"
#include "foundation/Values.h"

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QTableView>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QToolBar;
class TKZPopupMenu;
class TKZImageList;
class TKZListModel;
class TKZListView;

/// What the owner tells the list about one cell; one instance per list, cleared before every cell.
struct TKZCellParams {
  static constexpr int ImageSlots = 11;

  QColor BGColor;
  QColor FontColor;
  QColor BoxColor;   ///< invalid = no colour
  int BoxWidth = 0;  ///< 0 = no box; -1 = a square as high as the cell less the gap (with text and colour)
  int FontSize = 0;  ///< points; 0 = the list's size
  TFontStyles FontStyle;
  std::array<QPixmap, ImageSlots> Image;
  std::array<int, ImageSlots> ImageIndex{};
  std::array<const TKZImageList *, ImageSlots> ImageList{};  ///< not owned
  bool Selected = false;
  QString Text;

  /// The values before each cell: the list's colours and font style, nothing else.
  void Clear(const TKZListView &list);
};

enum TKZListViewDragMode { dmNone, dmSwap, dmSelect };

using TKZLVCellDataEvent = std::function<void(TKZListView &sender, int row, int col, int tag, TKZCellParams &params)>;
using TKZLVCellDataExEvent = std::function<void(TKZListView &sender, int row, int col, int tag, TKZCellParams &params,
                                                QPainter &canvas, const QRect &rect)>;
/// `column` is the shown column of the sort tag, null when it is not shown.
using TKZLVSortColumnEvent = std::function<void(TKZListView &sender, const TKZListColumn *column, bool sortUp)>;
using TKZLVColumnClickEvent = std::function<void(TKZListView &sender, const TKZListColumn &column)>;
using TKZLVSwap = std::function<void(TKZListView &sender, int fromIndex, int toIndex)>;
using TKZLVPopup = std::function<void(TKZListView &sender, bool isHeader)>;
using TKZLVNotify = std::function<void(TKZListView &sender)>;
using TKZLVRowFilter = std::function<bool(int row)>;

class TIniFile32;

/// The list of every window that shows records: a report view whose rows hold no data. The owner
/// sets `RowCount` and fills each visible cell on demand in `OnCellData`; the list never reorders
/// anything itself. Main thread only, except `SetRowCount`, which may be called from any thread.
class TKZListView : public QTableView {
  Q_OBJECT

public:
  explicit TKZListView(QWidget *parent = nullptr);
  ~TKZListView() override;

  // Owner events.
  TKZLVCellDataEvent OnCellData;
  TKZLVCellDataExEvent OnAfterCellData;
  TKZLVSortColumnEvent OnColumnSort;
  TKZLVColumnClickEvent OnColumnClick;
  TKZLVSwap OnSwap;
  TKZLVPopup OnPopupMenu;
  TKZLVNotify OnBeforeMenuPopup;

  // Appearance.
  bool HideFocus() const { return hideFocus_; }
  void SetHideFocus(bool value);
  bool SolidFocus() const { return solidFocus_; }
  void SetSolidFocus(bool value);
  QColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(const QColor &value);
  int SelectionTransparency() const { return selectionTransparency_; }  ///< percent of background kept
  void SetSelectionTransparency(int value);
  bool ShowTextEllipses() const { return showTextEllipses_; }
  void SetShowTextEllipses(bool value);
  bool MultiSelect() const;
  void SetMultiSelect(bool value);
  /// Rows can be dragged out of the list (to another list or window) instead of moved or range-selected.
  bool AutoDrag() const { return autoDrag_; }
  void SetAutoDrag(bool value);

  /// Forced row height in pixels; 0 = the platform's, -1 = not known yet (measured at the next paint).
  int RowHeight() const { return rowHeight_; }
  void SetRowHeight(int value);
  bool RowHeightAuto() const { return rowHeightAuto_; }
  void SetRowHeightAuto(bool value) { rowHeightAuto_ = value; }
  /// Raises `RowHeight` to `height` when it is smaller; never lowers it.
  void EnsureRowHeight(int height);
  int GetRealRowHeight() const;
  int ItemHeight() const;
  int GetHeaderHeight() const;

  // Sorting.
  bool SortEnabled() const { return sortEnabled_; }
  void SetSortEnabled(bool value);
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool value);
  int SortTag() const { return sortTag_; }
  void SetSortTag(int value);
  bool SortUp() const { return sortUp_; }
  void SetSortUp(bool value);
  int SortTagDefault() const { return sortTagDefault_; }
  void SetSortTagDefault(int value);
  bool SortUpDefault() const { return sortUpDefault_; }
  void SetSortUpDefault(bool value);
  bool SortHasDefault() const { return sortHasDefault_; }
  void SetSortHasDefault(bool value) { sortHasDefault_ = value; }
  bool SortSaveState() const { return sortSaveState_; }
  void SetSortSaveState(bool value) { sortSaveState_ = value; }
  /// Updates the arrows and asks the owner to sort by `SortTag` (when sorting is on and a handler is set).
  void Sort();
  void UpdateSortImages();

  // Rows.
  int RowCount() const;
  /// From any thread: carried out on the main thread before the call returns.
  void SetRowCount(int value);
  void RepaintRow(int row);
  void RepaintVisibleRows();
  void RepaintHeader();
  int TopItemIndex() const;
  void SetTopItemIndex(int index);
  int VisibleRowCount() const;
  int FirstVisibleRow() const { return TopItemIndex(); }
  int LastVisibleRow() const;
  bool IsValidIndex(int index) const { return index >= 0 && index < RowCount(); }
  bool IsValidColumn(int index) const { return index >= 0 && index < listColumns_.Count(); }
  bool IsHeader(const QPoint &clientPoint) const;
  bool IsHeaderFromScreen(const QPoint &screenPoint) const;
  void MakeVisible(int index);
  void MakeVisibleFirst() { MakeVisible(0); }
  void MakeVisibleLast() { MakeVisible(RowCount() - 1); }
  void MakeVisibleSelected() { MakeVisible(SelectedIndex()); }
  void ScrollRows(int count);

  // Selection.
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  int LastSelectedIndex() const;
  bool HasSelection() const;
  int SelectedCount() const;
  bool IsSelected(int index) const;
  /// The selected rows in ascending order.
  std::vector<int> SelectedRows() const;
  int FocusedIndex() const;
  void SetFocusedIndex(int index);
  void FocuseFirstItem();
  void SetSelected(int item, bool selected, bool focused, bool makeVisible);
  void SelectItem(int index);
  void SelectSingleItem(int index, bool makeVisible = true);
  void SelectSingleOrFirst(int index);
  void SelectFirst() { SelectSingleItem(0, true); }
  void SelectLast() { SelectSingleItem(RowCount() - 1, true); }
  void SelectFirstIfNoSelection();
  void SelectRange(int fromIndex, int toIndex);
  void ClearSelection();
  void SelectAll();
  void StoreSelection();
  void RestoreSelection();
  void SelectSinglePrevious();

  /// Moves the selected rows by `changeDelta` through single swaps reported to `OnSwap`.
  bool MoveSelectedRows(int changeDelta);

  // Columns.
  TKZColumnList &KZColumns() { return kzColumns_; }
  const TKZColumnList &KZColumns() const { return kzColumns_; }
  /// Copies of the columns as first registered (the chooser's reset).
  const TKZColumnList &KZDefaultColumns() const { return kzDefaultColumns_; }
  /// The columns as shown, in display order.
  const TKZListColumns &ListColumns() const { return listColumns_; }
  /// `width` at 96 dpi; `visualIndex` -1 = after the last placed column.
  TKZColumn *CreateColumn(int tag, int width, Qt::Alignment align, bool visible, const QString &caption,
                          bool autoSize = false, int visualIndex = -1);
  void UpdateColumns();
  void ReadColumns(bool originalWidth);
  void ModifyColumns();
  void SetColumnCaption(int tag, const QString &caption);
  bool GetColumnVisible(int tag) const;
  void SetColumnVisible(int tag, bool value);
  void ClearKZColumns();
  void AutoSizeColumns();
  int GetColumnWidth(int index) const;
  int FullHeaderWidth() const;
  /// The shown column of a registered tag, or null.
  const TKZListColumn *ListColumnOfTag(int tag) const;
  /// Shown columns made without registration (a list whose columns are fixed by its window).
  void SetListColumns(const std::vector<TKZListColumn> &columns);

  // Column sets in an ini file (section "parent.section").
  void LoadColumns(TIniFile32 &ini, const QString &parentSection, const QString &section, bool allowDelete = false);
  void LoadColumns(TIniFile32 &ini, const QString &section, bool allowDelete = false);
  void LoadColumns(const QString &fileName, const QString &parentSection, const QString &section,
                   bool allowDelete = false);
  void LoadColumns(const QString &fileName, const QString &section, bool allowDelete = false);
  void SaveColumns(TIniFile32 &ini, const QString &parentSection, const QString &section);
  void SaveColumns(TIniFile32 &ini, const QString &section);
  void SaveColumns(const QString &fileName, const QString &parentSection, const QString &section);
  void SaveColumns(const QString &fileName, const QString &section);

  // Context menu.
  /// Attaches `popupMenu` (not owned), or the list's own menu when null, with a View submenu first;
  /// `toolBar` (not owned, may be null) is mirrored below it at every popup.
  void EnablePopup(QToolBar *toolBar, bool showColumnMenu, TKZPopupMenu *popupMenu = nullptr);
  TKZPopupMenu *KZPopupMenu() const { return popupMenu_; }
  void SetKZPopupMenu(TKZPopupMenu *menu);
  /// Runs the context menu at a screen position, as a right click does.
  void PopupMenuAt(const QPoint &screenPos, bool isHeader);

  // Fonts and export.
  void OnSelectFont();
  void FontChanged();
  /// Captions, then one line per row passing `rowFilter`, cells through `OnCellData`. A field holding a
  /// delimiter, a tab or a line break is quoted ("..." with inner quotes doubled) so the text keeps its shape.
  QString AsText(const TKZLVRowFilter &rowFilter, const QString &rowDelimiter, const QString &columnDelimiter);
  QString AsText(const QString &rowDelimiter, const QString &columnDelimiter) {
    return AsText(TKZLVRowFilter(), rowDelimiter, columnDelimiter);
  }
  /// A progress bar for owners drawing in `OnAfterCellData`.
  static void PaintGauge(QPainter &canvas, const QRect &rect, const QColor &borderColor, const QColor &progressColor,
                         const QColor &backColor, const QColor &textColor, int max, int value, bool showPercent);

  /// The gap used throughout the drawing, at the list's scale.
  int CellGap() const;
  /// Draws one cell (the delegate's work); asks the owner for it through `OnCellData`.
  void DrawCell(QPainter &painter, int row, int col, const QRect &rect, bool selected);
  const TKZImageList &SortImages() const { return *sortImages_; }

  // Drag state, from a button press to the release.
  int DragStartItem = -1;
  TKZListViewDragMode DragStartMode = dmNone;
  QPoint DragStartPoint{-1, -1};

protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void changeEvent(QEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  friend class TKZListModel;
  void ApplyRowCount(int n);
  void ApplyListColumns(int oldCount);
  void SwapRows(int from, int to, bool lastStep);
  void HeaderClicked(int section);
  void ResetDragState();
  int ColumnAtX(int x) const;
  int RowAt(const QPoint &p) const;
  void DrawCellImages(QPainter &painter, TKZCellParams &params, const QRect &rect, bool hasText, bool centred,
                      int &offset);
  std::vector<std::pair<int, int>> SelectedRanges() const;
  void SelectRows(int top, int bottom, bool select);

  std::unique_ptr<TKZListModel> model_;
  std::unique_ptr<TKZImageList> sortImages_;
  TKZCellParams cellParams_;
  TKZListColumns listColumns_;
  TKZColumnList kzColumns_;
  TKZColumnList kzDefaultColumns_;
  std::vector<int> selection_;
  TKZPopupMenu *ownMenu_ = nullptr;    // child of the list
  TKZPopupMenu *popupMenu_ = nullptr;  // the attached menu, not owned
  QMenu *viewMenu_ = nullptr;
  QAction *viewSeparator_ = nullptr;
  QMetaObject::Connection headerMenuConnection_;
  QToolBar *toolBar_ = nullptr;  // not owned

  bool hideFocus_ = false;
  bool solidFocus_ = false;
  QColor selectionColor_;
  int selectionTransparency_ = 50;
  bool showTextEllipses_ = true;  // cut texts end in an ellipsis, as captions do
  bool autoDrag_ = false;
  int rowHeight_ = 0;
  bool rowHeightAuto_ = true;
  bool sortEnabled_ = false;
  bool columnClick_ = false;
  int sortTag_ = -1;
  bool sortUp_ = true;
  int sortTagDefault_ = -1;
  bool sortUpDefault_ = true;
  bool sortHasDefault_ = true;
  bool sortSaveState_ = false;
  bool painting_ = false;
  int pendingRowHeight_ = 0;
};
