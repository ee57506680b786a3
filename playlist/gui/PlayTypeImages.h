#pragma once

// The colour swatches of the play types (16x16, image index = ordinal, ptNone included), made
// once on the main thread after the application object exists.

#include "playlist/Class_PlayType.h"

#include <QIcon>
#include <QList>

/// Eight swatches in the light or the normal palette.
QList<QIcon> CreatePlayTypeImages(bool Light);
/// The program's two image lists, made on first use (main thread).
const QList<QIcon> &PlayTypeImagesLight();
const QList<QIcon> &PlayTypeImagesNormal();
/// The light swatch of the item's play type.
QIcon PlayTypeImage(const TPlayTypeProp &Prop);
