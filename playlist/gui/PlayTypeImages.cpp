/*
 * Draws one 16x16 icon per play type, in ordinal order, and keeps a light and a normal set that
 * are each built on first call and then shared.
 */
#include "playlist/gui/PlayTypeImages.h"

#include "foundation/gui/VCL_Functions.h"

namespace {

QColor toQColor(TColor color) {
  const auto v = static_cast<std::uint32_t>(color);
  // Red sits in the lowest byte: 0xAAAAFF becomes red 255, green 170, blue 170.
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

}  // namespace

QList<QIcon> CreatePlayTypeImages(bool Light) {
  QList<QIcon> images;
  for (int i = 0; i < PlayTypeCount; ++i)
    images.append(QIcon(CreateColorBitmap(16, 16, toQColor(TPlayTypeHelper::Color(static_cast<TPlayType>(i), Light)))));
  return images;
}

const QList<QIcon> &PlayTypeImagesLight() {
  static const QList<QIcon> images = CreatePlayTypeImages(true);
  return images;
}

const QList<QIcon> &PlayTypeImagesNormal() {
  static const QList<QIcon> images = CreatePlayTypeImages(false);
  return images;
}

QIcon PlayTypeImage(const TPlayTypeProp &Prop) {
  const auto i = static_cast<int>(Prop.PlayType);
  // QList::at needs a valid index, so a value beyond the table gets a null icon.
  return i < PlayTypeCount ? PlayTypeImagesLight().at(i) : QIcon();
}
