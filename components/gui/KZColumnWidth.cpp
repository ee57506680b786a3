#include "components/gui/KZColumnWidth.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

int FitColumnTextWidth(const QHeaderView *AHeader, const QStringList &ATexts, int AWidth) {
  const QStyle *style = AHeader->style();
  const int margins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, AHeader) +
                      style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, AHeader) + 8;
  const QFontMetrics metrics = AHeader->fontMetrics();
  for (const QString &text : ATexts) AWidth = std::max(AWidth, metrics.horizontalAdvance(text) + margins);
  return AWidth;
}
