// Drawing of the list view: every visible cell is asked of the owner and painted here.
#include "components/gui/KZImageList.h"
#include "components/gui/KZListView.h"
#include "foundation/gui/VCL_Functions.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

/// Mixes each channel as (t x background + (100 - t) x highlight) / 100.
QColor BlendColors(const QColor &background, const QColor &highlight, int t) {
  // t is the share of the background in percent and must lie in 0 to 100, or a channel could leave
  // the range QColor accepts. With t = 70, a background channel of 255 and a highlight of 55 give
  // (17850 + 1650) / 100 = 195.
  auto mix = [t](int b, int h) { return (t * b + (100 - t) * h) / 100; };
  return QColor(mix(background.red(), highlight.red()), mix(background.green(), highlight.green()),
                mix(background.blue(), highlight.blue()));
}

}  // namespace

void TKZListView::paintEvent(QPaintEvent *event) {
  // A new row height waits here for the start of a paint: 0 means nothing is pending, a negative
  // value goes back to the style's default height. The field is cleared before the header is
  // changed, so a request made during that change survives for the next paint.
  if (pendingRowHeight_ != 0) {
    const int h = pendingRowHeight_;
    pendingRowHeight_ = 0;
    if (h <= 0)
      verticalHeader()->resetDefaultSectionSize();
    else
      verticalHeader()->setDefaultSectionSize(h);
  }
  if (rowHeightAuto_)
    EnsureRowHeight(TextHeightOf(this, QStringLiteral("X")) + ScaleByPPI(this, 2));
  // The flag is true just while the base class paints the cells; the focus frame below is drawn
  // after it has been dropped.
  painting_ = true;
  QTableView::paintEvent(event);
  painting_ = false;

  // The focus frame comes after the base class has painted, otherwise the cell backgrounds would
  // cover it.
  const int focused = FocusedIndex();
  if (focused < 0 || (hideFocus_ && !hasFocus()))
    return;
  const int y = rowViewportPosition(focused);
  const int h = rowHeight(focused);
  if (y + h < 0 || y > viewport()->height())
    return;
  QPainter painter(viewport());
  QPen pen(selectionColor_);
  pen.setStyle(solidFocus_ ? Qt::SolidLine : Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The frame spans the whole row, not just the visible part, so its left edge scrolls away with
  // the columns. With a viewport of 400 and an offset of 100 it starts at -100 and is at least 500
  // wide, which reaches the right edge of the viewport.
  const int left = -horizontalOffset();
  const int width = std::max(FullHeaderWidth(), viewport()->width() + horizontalOffset());
  // An outline drawn with a thin pen covers one pixel more than its rectangle in each direction,
  // hence the - 1. A shown grid takes one more line: a row of 20 gets a rectangle of 18, which
  // paints 19 lines and leaves the grid line free.
  painter.drawRect(QRect(left, y, width - 1, h - 1 - (showGrid() ? 1 : 0)));
}

void TKZListView::DrawCell(QPainter &painter, int row, int col, const QRect &rect, bool selected) {
  // Cells outside the viewport return before the owner is asked, so OnCellData runs for visible
  // cells only.
  if (rect.right() < 0 || rect.left() > viewport()->width() || rect.bottom() < 0 || rect.top() > viewport()->height())
    return;
  // One parameter object serves every cell. It has to be cleared before OnCellData, or values set
  // for the previous cell could show up in this one.
  TKZCellParams &params = cellParams_;
  params.Clear(*this);
  // Set before the callback and read again after it, so the owner can see the selection state and
  // also override how the cell is highlighted.
  params.Selected = selected;
  const int tag = IsValidColumn(col) ? listColumns_[col].Tag : -1;
  if (col >= 0 && row >= 0 && OnCellData)
    OnCellData(*this, row, col, tag, params);
  if (rowHeightAuto_)
    for (int i = 0; i < TKZCellParams::ImageSlots; ++i) {
      if (params.ImageList[i])
        EnsureRowHeight(ScaleByPPI(this, params.ImageList[i]->Height()));
      if (!params.Image[i].isNull())
        EnsureRowHeight(ScaleByPPI(this, params.Image[i].height()));
    }

  QColor background = params.BGColor;
  if (params.Selected) {
    // Without the focus the selection uses a lightened inactive highlight from the palette instead
    // of the list's own selection colour.
    const QColor highlight =
        hasFocus() ? selectionColor_ : palette().color(QPalette::Inactive, QPalette::Highlight).lighter(130);
    background = BlendColors(params.BGColor, highlight, selectionTransparency_);
  }
  painter.fillRect(rect, background);
  // Column -1 gets its background and nothing more: no images, no text and no OnAfterCellData.
  if (col == -1)
    return;

  // This is the rectangle handed to OnAfterCellData: the whole cell, or the text area once there
  // is text.
  QRect area = rect;
  const bool hasText = !params.Text.isEmpty();
  const Qt::Alignment align = IsValidColumn(col) ? listColumns_[col].Alignment : Qt::AlignLeft;
  int offset = CellGap();
  DrawCellImages(painter, params, rect, hasText, align.testFlag(Qt::AlignHCenter), offset);
  if (hasText) {
    QFont font = this->font();
    if (params.FontSize != 0)
      font.setPointSize(params.FontSize);
    font.setBold(params.FontStyle.contains(fsBold));
    font.setItalic(params.FontStyle.contains(fsItalic));
    font.setUnderline(params.FontStyle.contains(fsUnderline));
    font.setStrikeOut(params.FontStyle.contains(fsStrikeOut));
    // The text starts behind the images and stops two gaps before the right edge. A cell 100 wide
    // with an offset of 20 and a gap of 4 leaves 72 for the text.
    area = QRect(rect.left() + offset, rect.top(), rect.width() - offset - 2 * CellGap(), rect.height());
    painter.save();
    painter.setFont(font);
    painter.setPen(params.FontColor);
    const QString text = showTextEllipses_
                             ? QFontMetrics(font).elidedText(params.Text, Qt::ElideRight, std::max(0, area.width()))
                             : params.Text;
    // Intersecting keeps the clip already set on the painter and stops text without ellipses from
    // running into the next cell.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(area, static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine),
                     text);
    painter.restore();
  }
  if (col >= 0 && row >= 0 && OnAfterCellData)
    OnAfterCellData(*this, row, col, tag, params, painter, area);
}

// Draws from left to right, for each slot first the pixmap and then the image list's picture, and
// the colour box last. On return offset is the distance from the cell's left edge at which the
// text may start.
void TKZListView::DrawCellImages(QPainter &painter, TKZCellParams &params, const QRect &rect, bool hasText,
                                 bool centred, int &offset) {
  const int gap = CellGap();
  // A width of -1 asks for a square box fitted to the cell: height 20 and gap 4 give 16. Without
  // text or a valid colour it stays -1 and no box is drawn.
  if (params.BoxWidth == -1 && hasText && params.BoxColor.isValid())
    params.BoxWidth = rect.height() - gap;
  if (!hasText && centred) {
    int total = std::max(0, params.BoxWidth);
    for (int i = 0; i < TKZCellParams::ImageSlots; ++i) {
      if (!params.Image[i].isNull())
        total += ScaleByPPI(this, params.Image[i].width()) + gap / 2;
      if (params.ImageList[i] && params.ImageIndex[i] != -1)
        total += ScaleByPPI(this, params.ImageList[i]->Width()) + gap / 2;
    }
    offset = (rect.width() - total) / 2;
  }
  const int side = std::max(1, std::max(rowHeight_, rect.height()) - gap);
  for (int i = 0; i < TKZCellParams::ImageSlots; ++i) {
    const QPixmap &image = params.Image[i];
    if (!image.isNull()) {
      painter.drawPixmap(rect.left() + offset, rect.top() + (rect.height() - image.height()) / 2, image);
      offset += image.width() + gap;
    }
    const TKZImageList *list = params.ImageList[i];
    if (list && params.ImageIndex[i] >= 0) {
      // Pictures from a PNG list are scaled to the square; other lists keep their own size.
      const QSize size = list->IsPng() ? QSize(side, side) : QSize(list->Width(), list->Height());
      list->Draw(painter, QRect(QPoint(rect.left() + offset, rect.top() + (rect.height() - size.height()) / 2), size),
                 params.ImageIndex[i]);
      offset += gap + side;
    }
  }
  if (params.BoxWidth > 0) {
    DrawColorSwatch(painter, rect.left() + offset, rect.top() + gap / 2, params.BoxWidth, params.BoxWidth,
                    params.BoxColor.isValid() ? params.BoxColor : Qt::transparent);
    offset += gap + params.BoxWidth;
  }
}

void TKZListView::PaintGauge(QPainter &canvas, const QRect &rect, const QColor &borderColor,
                             const QColor &progressColor, const QColor &backColor, const QColor &textColor, int max,
                             int value, bool showPercent) {
  const QRect inner = rect.adjusted(2, 2, -2, -2);
  canvas.save();
  canvas.setPen(borderColor);
  canvas.setBrush(backColor);
  canvas.drawRect(inner.adjusted(0, 0, -1, -1));
  // The bar needs a positive value and a positive max, so a zero max never reaches the division.
  // Calculating in double also keeps a large value times the width from overflowing an int.
  if (value > 0 && max > 0) {
    // The value is a count of max, not a percentage: 500 of 1000 fills half the bar.
    const double limited = std::min(value, max);
    const int width = static_cast<int>(limited * inner.width() / max);
    canvas.setBrush(progressColor);
    canvas.drawRect(QRect(inner.left(), inner.top(), width, inner.height()).adjusted(0, 0, -1, -1));
  }
  if (showPercent && max != 0) {
    canvas.setPen(textColor);
    canvas.setBrush(Qt::NoBrush);
    // The percentage is rounded to a whole number, so 2 of 3 reads "67 %".
    const long percent = std::lrint(static_cast<double>(value) / max * 100.0);
    canvas.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, QString::number(percent) + QStringLiteral(" %"));
  }
  canvas.restore();
}
