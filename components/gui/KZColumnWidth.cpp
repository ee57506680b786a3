#include "components/gui/KZColumnWidth.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

int FitColumnTextWidth(const QHeaderView *AHeader, const QStringList &ATexts, int AWidth) {
  // What QHeaderView::sectionSizeHint computes for a section of that text with the sort mark
  // shown, for texts the header does not hold yet: the style's size of the section, measured in
  // bold (a highlighted section's font), and the mark's square beside it.
  QStyleOptionHeader option;
  option.initFrom(AHeader);
  option.orientation = Qt::Horizontal;
  QFont font = AHeader->font();
  font.setBold(true);
  option.fontMetrics = QFontMetrics(font);
  const QStyle *style = AHeader->style();
  const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, &option, AHeader);
  for (const QString &text : ATexts) {
    option.text = text;
    const QSize size = style->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), AHeader);
    AWidth = std::max(AWidth, size.width() + size.height() + margin);
  }
  return AWidth;
}
