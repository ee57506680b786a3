// Registered columns, the shown columns built from them, auto sizing and text export.
#include "components/gui/KZColumnsForm.h"
#include "components/gui/KZImageList.h"
#include "components/gui/KZListView.h"
#include "components/gui/KZListViewModel.h"
#include "foundation/gui/VCL_Functions.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>

// Registers a column without showing it; UpdateColumns does that. For a tag already registered
// only the caption is taken, and the other arguments are ignored, so the user's width and
// visibility survive a repeated call.
TKZColumn *TKZListView::CreateColumn(int tag, int width, Qt::Alignment align, bool visible, const QString &caption,
                                     bool autoSize, int visualIndex) {
  if (TKZColumn *existing = kzColumns_.GetTagColumn(tag)) {
    SetColumnCaption(tag, caption);
    return existing;
  }
  auto column = std::make_unique<TKZColumn>();
  column->Tag = tag;
  column->Width = width;
  column->Alignment = align;
  column->Visible = visible;
  column->Caption = caption;
  column->AutoSize = autoSize;
  // A hidden column has no place (-1). A visible one with -1 goes last: if the highest place is 3,
  // it gets 4. An explicit place is kept as given.
  column->VisualIndex = !visible ? -1 : visualIndex == -1 ? kzColumns_.LastVisualIndex() + 1 : visualIndex;
  column->CreateIndex = kzColumns_.Count();
  // Copied once all fields are set, and as a separate object, so later changes of width, place or
  // visibility do not reach the defaults.
  auto copy = std::make_unique<TKZColumn>(*column);
  kzDefaultColumns_.Add(std::move(copy));
  return kzColumns_.Add(std::move(column));
}

// Brings the header in line with `listColumns_`; the model must already have the new column count,
// or the sections addressed here may not exist. `oldCount` 0 means the list just got its first
// columns, and then the first item is focused.
void TKZListView::ApplyListColumns(int oldCount) {
  QHeaderView *header = horizontalHeader();
  for (int i = 0; i < listColumns_.Count(); ++i) {
    const TKZListColumn &column = listColumns_[i];
    // A stretched section gets its width from the header's free space, so only the others are
    // given a fixed one.
    header->setSectionResizeMode(i, column.AutoSize ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!column.AutoSize)
      header->resizeSection(i, column.Width);
  }
  UpdateSortImages();
  if (oldCount == 0 && listColumns_.Count() > 0)
    FocuseFirstItem();
}

// Replaces all shown columns. The two model calls must enclose the assignment, so that attached
// views learn of the change around the moment it happens. The selection is stored before and
// restored after, since changing the columns can disturb it.
void TKZListView::SetListColumns(const std::vector<TKZListColumn> &columns) {
  StoreSelection();
  const int oldCount = listColumns_.Count();
  const int newCount = static_cast<int>(columns.size());
  model_->ColumnsChanging(oldCount, newCount);
  listColumns_.Items() = columns;
  model_->ColumnsChanged(oldCount, newCount);
  // Captions can differ even when the number of columns stays the same.
  model_->HeaderChanged();
  ApplyListColumns(oldCount);
  RestoreSelection();
}

// Rebuilds the shown columns from the registered ones. With nothing registered it returns at once;
// otherwise it would wipe columns set directly through SetListColumns.
void TKZListView::UpdateColumns() {
  if (kzColumns_.IsEmpty())
    return;
  // Holds the same pointers without owning them, so sorting it leaves `kzColumns_` in its own
  // order and its end destroys no column.
  TKZColumnList ordered(false);
  for (TKZColumn *column : kzColumns_)
    ordered.Add(column);
  ordered.SortColumnsByVisualIndex();
  std::vector<TKZListColumn> shown;
  // Reset for all first, so a column that is now hidden does not keep the position it was last
  // shown at.
  for (TKZColumn *column : kzColumns_)
    column->Column = -1;
  for (TKZColumn *column : ordered)
    if (column->Visible) {
      shown.emplace_back();
      // The position counts visible columns from zero: the third one gets 2. The reference to the
      // new element holds only until the next emplace_back, which may move the vector's contents.
      column->Apply(this, shown.back(), static_cast<int>(shown.size()) - 1);
    }
  SetListColumns(shown);
}

// The way back from the shown columns to the registered ones: place and unscaled width. Registered
// columns that are not shown end with place -1. `originalWidth` takes the header's live width,
// otherwise the width last applied is used. At 144 dpi a section of 150 pixels is stored as 100.
void TKZListView::ReadColumns(bool originalWidth) {
  kzColumns_.SetVisualIndex(-1);
  for (int i = 0; i < listColumns_.Count(); ++i) {
    TKZColumn *column = kzColumns_.GetTagColumn(listColumns_[i].Tag);
    if (!column)
      continue;
    column->VisualIndex = i;
    const int width = originalWidth ? horizontalHeader()->sectionSize(i) : listColumns_[i].Width;
    column->Width = UnscaleByPPI(this, width);
  }
}

void TKZListView::ModifyColumns() {
  // Widths dragged by the user live only in the header; read first, they survive the rebuild after
  // the chooser.
  ReadColumns(true);
  if (TColumnsForm::Execute(*this))
    UpdateColumns();
}

void TKZListView::SetColumnCaption(int tag, const QString &caption) {
  // The registered copy follows too, so a reset in the chooser brings back today's language.
  for (TKZColumnList *list : {&kzColumns_, &kzDefaultColumns_})
    if (TKZColumn *column = list->GetTagColumn(tag))
      column->Caption = caption;
  // The header shows the columns as last applied: a shown column takes the caption at once, and is
  // widened to show it whole where the caption grew ("Duration" becoming "Длительность" on a
  // language switch); a wider column stays as the user left it.
  for (int i = 0; i < listColumns_.Count(); ++i) {
    TKZListColumn &shown = listColumns_[i];
    if (shown.Tag != tag || shown.Caption == caption)
      continue;
    shown.Caption = caption;
    model_->HeaderChanged();
    QHeaderView *header = horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int mark = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    // Leaves room for the sort arrow: text 80, margin 4 on each side, mark 12 and gap 6 need 106.
    // A section of 90 grows to 106, one of 130 stays.
    const int need = header->fontMetrics().horizontalAdvance(caption) + 2 * margin + mark + CellGap();
    if (i < header->count() && header->sectionSize(i) < need)
      header->resizeSection(i, need);
  }
}

// Answers from the columns on screen, so a changed Visible flag counts only after UpdateColumns.
bool TKZListView::GetColumnVisible(int tag) const { return listColumns_.HasTag(tag); }

void TKZListView::SetColumnVisible(int tag, bool value) {
  TKZColumn *column = kzColumns_.GetTagColumn(tag);
  if (!column || column->Visible == value)
    return;
  column->Visible = value;
  // A column shown again is placed last: with 4 as the highest place it gets 5.
  column->VisualIndex = kzColumns_.LastVisualIndex() + 1;
  UpdateColumns();
}

// Touches only the registrations. The shown columns stay until new ones are applied, because
// UpdateColumns does nothing on an empty set.
void TKZListView::ClearKZColumns() {
  kzColumns_.Clear();
  kzDefaultColumns_.Clear();
}

int TKZListView::GetColumnWidth(int index) const {
  return IsValidColumn(index) ? horizontalHeader()->sectionSize(index) : 0;
}

int TKZListView::FullHeaderWidth() const {
  int width = 0;
  for (int i = 0; i < listColumns_.Count(); ++i)
    width += GetColumnWidth(i);
  return width;
}

// Null also for a column that is shown but was never registered. The pointer leads into
// `listColumns_` and must not be kept across a change of the columns.
const TKZListColumn *TKZListView::ListColumnOfTag(int tag) const {
  // Found by tag rather than by the descriptor's placement, which goes stale when columns are hidden.
  if (!kzColumns_.HasColumnByTag(tag))
    return nullptr;
  for (const TKZListColumn &column : listColumns_.Items())
    if (column.Tag == tag)
      return &column;
  return nullptr;
}

// Fits each column to its caption and the widest cell of all rows, not just the visible ones. It
// asks the owner for every cell: 10000 rows and 8 columns make 80000 calls of `OnCellData`.
void TKZListView::AutoSizeColumns() {
  const int gap = CellGap();
  for (int i = 0; i < listColumns_.Count(); ++i) {
    int w = QFontMetrics(font()).horizontalAdvance(listColumns_[i].Caption) + gap;
    if (OnCellData)
      for (int row = 0; row < RowCount(); ++row) {
        // The one parameter object serves all cells; uncleared, an image or box of the previous
        // cell would widen this one.
        cellParams_.Clear(*this);
        OnCellData(*this, row, i, listColumns_[i].Tag, cellParams_);
        QFont cellFont = font();
        if (cellParams_.FontSize != 0)
          cellFont.setPointSize(cellParams_.FontSize);
        cellFont.setBold(cellParams_.FontStyle.contains(fsBold));
        cellFont.setItalic(cellParams_.FontStyle.contains(fsItalic));
        int need = CanvasTextWidth(cellFont, cellParams_.Text) + gap;
        int box = cellParams_.BoxWidth;
        // A square box counts only with text and a valid colour. Its side is the forced row
        // height, and a height not known yet (-1) counts as 0.
        if (box == -1)
          box = !cellParams_.Text.isEmpty() && cellParams_.BoxColor.isValid() ? std::max(0, rowHeight_) : 0;
        need += box;
        for (int s = 0; s < TKZCellParams::ImageSlots; ++s) {
          if (!cellParams_.Image[s].isNull())
            need += cellParams_.Image[s].width() + gap / 2;
          if (cellParams_.ImageList[s] && cellParams_.ImageIndex[s] >= 0)
            need += cellParams_.ImageList[s]->Width() + gap / 2;
        }
        w = std::max(w, need);
      }
    // Adds slack of one underscore and a gap. Text 50, gap 6 and one image of 16 need 50 + 6 + 16
    // + 3 = 75; with an underscore of 7 the column becomes 88.
    const int width = w + QFontMetrics(font()).horizontalAdvance(QStringLiteral("_")) + gap;
    listColumns_[i].Width = width;
    if (!listColumns_[i].AutoSize)
      horizontalHeader()->resizeSection(i, width);
  }
}

void TKZListView::OnSelectFont() {
  if (SelectControlFont(this, false))
    FontChanged();
}

namespace {

/// A field that would break its line or its columns is quoted, inner quotes doubled.
QString ExportField(const QString &text, const QString &rowDelimiter, const QString &columnDelimiter) {
  // Empty delimiters are skipped because every string contains the empty string, which would quote
  // every field. A leading quote also forces quoting, as it would read as an opening one; a quote
  // further inside does not by itself.
  const bool breaks = text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) ||
                      text.contains(QLatin1Char('\r')) ||
                      (!columnDelimiter.isEmpty() && text.contains(columnDelimiter)) ||
                      (!rowDelimiter.isEmpty() && text.contains(rowDelimiter)) || text.startsWith(QLatin1Char('"'));
  if (!breaks)
    return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

// Without a data handler the result is empty, even without captions. Otherwise the caption line
// comes first and is not subject to the filter.
QString TKZListView::AsText(const TKZLVRowFilter &rowFilter, const QString &rowDelimiter,
                            const QString &columnDelimiter) {
  if (!OnCellData)
    return QString();
  QStringList lines;
  QStringList fields;
  for (int col = 0; col < listColumns_.Count(); ++col)
    fields << ExportField(listColumns_[col].Caption, rowDelimiter, columnDelimiter);
  lines << fields.join(columnDelimiter);
  for (int row = 0; row < RowCount(); ++row) {
    if (rowFilter && !rowFilter(row))
      continue;
    fields.clear();
    for (int col = 0; col < listColumns_.Count(); ++col) {
      cellParams_.Clear(*this);
      // Set after Clear, so the owner's handler can take the row's selection into account.
      cellParams_.Selected = IsSelected(row);
      OnCellData(*this, row, col, listColumns_[col].Tag, cellParams_);
      fields << ExportField(cellParams_.Text, rowDelimiter, columnDelimiter);
    }
    lines << fields.join(columnDelimiter);
  }
  // Delimiters stand only between lines, so the text does not end in one; without passing rows it
  // is the caption line alone.
  return lines.join(rowDelimiter);
}
