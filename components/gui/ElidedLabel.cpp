#include "components/gui/ElidedLabel.h"

#include <QFontMetrics>

void TElidedLabel::SetFullText(const QString &AText) {
  FFullText = AText;
  setToolTip(AText);
  Elide();
}

QSize TElidedLabel::minimumSizeHint() const {
  // The full text must not widen the window: any width shows what fits.
  return {0, QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent *AEvent) {
  QLabel::resizeEvent(AEvent);
  Elide();
}

void TElidedLabel::Elide() {
  const int room = std::max(0, contentsRect().width() - 2 * margin());
  setText(fontMetrics().elidedText(FFullText, Qt::ElideMiddle, room));
}
