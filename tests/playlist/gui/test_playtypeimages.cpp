/*
 * Draws entries of both swatch palettes as 16x16 pixmaps and reads the centre pixel as the fill
 * colour; a music icon made from its type must show the paler FFDDDD, not the normal palette's
 * FFAAAA.
 */
#include "playlist/gui/PlayTypeImages.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(PlayTypeImages, EightSwatchesPerPalette) {
  for (const QList<QIcon> *list : {&PlayTypeImagesLight(), &PlayTypeImagesNormal()}) {
    ASSERT_EQ(list->size(), 8);
    const QImage none = list->at(0).pixmap(16, 16).toImage();
    EXPECT_EQ(none.pixelColor(8, 8), QColor(Qt::white));
  }
  const QImage music = PlayTypeImagesNormal().at(2).pixmap(16, 16).toImage();
  EXPECT_EQ(music.pixelColor(8, 8), QColor(0xFF, 0xAA, 0xAA));
  const QImage musicLight = PlayTypeImage(TPlayTypeProp(TPlayType::ptMusic)).pixmap(16, 16).toImage();
  EXPECT_EQ(musicLight.pixelColor(8, 8), QColor(0xFF, 0xDD, 0xDD));
}
