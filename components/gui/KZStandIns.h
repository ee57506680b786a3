#pragma once
// STAND-IN: private copies of layout helpers that another branch is building; replaced by the
// shared ones as soon as they land on main. Do not use outside the list view files.

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kz_standin {

inline int Ppi(const QWidget *w) { return w ? w->logicalDpiX() : 96; }
inline int ScaleByPPI(const QWidget *w, int v) { return static_cast<int>(std::nearbyint(v * Ppi(w) / 96.0)); }
inline int UnscaleByPPI(const QWidget *w, int v) { return static_cast<int>(std::nearbyint(v * 96.0 / Ppi(w))); }
inline int TextHeightOf(const QWidget *w, const QString &) { return QFontMetrics(w->font()).height(); }
inline int CanvasTextWidth(const QFontMetrics &fm, const QString &t) {
  int width = 0;
  for (const QString &line : t.split(QLatin1Char('\r')))
    width = std::max(width, fm.horizontalAdvance(QString(line).remove(QLatin1Char('\n'))));
  return width;
}
inline void DrawColorSwatch(QPainter &p, int x, int y, int w, int h, const QColor &c) {
  p.save();
  p.setBrush(c);
  p.setPen(c.darker(133));
  p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1), 2, 2);
  p.restore();
}

}  // namespace kz_standin

namespace kz_standin {
/// STAND-IN for the language lookup: the key itself, as before any language is loaded.
inline QString LangText(const QString &key) { return key; }
}  // namespace kz_standin
