#pragma once

// Checks shared by the widget tests: what a rendered widget shows, and which texts a window shows.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace talvenor::test {

/// The bounds of the pixels inside `area` (all of `image` when empty) that differ clearly from
/// `background`; empty when nothing is drawn there.
inline QRect InkBounds(const QImage &image, const QColor &background, QRect area = {}) {
  area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) >
          120)
        ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

/// Every text a user reads on `window`: titles, captions, hints, placeholders, combo items, column
/// headers and the texts of its actions and menus (typed-in text excluded).
inline QStringList ShownTexts(QWidget *window) {
  QStringList out;
  QList<QWidget *> widgets = window->findChildren<QWidget *>();
  widgets.prepend(window);
  for (QWidget *w : widgets) {
    out << w->windowTitle() << w->toolTip();
    if (auto *label = qobject_cast<QLabel *>(w))
      out << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
      out << button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
      out << edit->placeholderText();
    if (auto *box = qobject_cast<QGroupBox *>(w))
      out << box->title();
    if (auto *menu = qobject_cast<QMenu *>(w))
      out << menu->title();
    if (auto *combo = qobject_cast<QComboBox *>(w))
      for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model())
      for (int i = 0; i < view->model()->columnCount(); ++i)
        out << view->model()->headerData(i, Qt::Horizontal).toString();
  }
  for (QAction *a : window->findChildren<QAction *>())
    out << a->text() << a->toolTip();
  out.removeAll(QString());
  return out;
}

inline bool HasCyrillic(const QString &text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

/// The texts of ShownTexts that hold Cyrillic letters: none on an English window.
inline QStringList CyrillicTexts(QWidget *window) {
  QStringList out;
  for (const QString &text : ShownTexts(window))
    if (HasCyrillic(text))
      out << text;
  return out;
}

}  // namespace talvenor::test
