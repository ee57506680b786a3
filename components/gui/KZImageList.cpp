/*
 * Keeps images and their names in two vectors that share one index, and draws an image by that
 * index.
 */
#include "components/gui/KZImageList.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

int TKZImageList::Add(const QPixmap &image, const QString &name) {
  images_.push_back(image);
  names_.push_back(name);
  return Count() - 1;
}

QPixmap TKZImageList::Image(int index) const {
  // An index outside the list, such as the -1 used for "no image", gives a null pixmap, which Draw
  // skips.
  return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)] : QPixmap();
}

QPixmap TKZImageList::Named(const QString &name) const {
  // With duplicate names the image added first wins.
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name)
      return images_[i];
  return QPixmap();
}

void TKZImageList::Draw(QPainter &painter, const QRect &target, int index, bool enabled) const {
  QPixmap image = Image(index);
  if (image.isNull())
    return;
  if (!enabled) {
    QStyleOption option;
    image = QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &option);
  }
  painter.drawPixmap(target, image);
}
