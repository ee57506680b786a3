#pragma once

#include "components/gui/KZImageList.h"

#include <QPixmap>
#include <QString>

class TIniFile32;

/// The shared images of the in-house controls and the store in which the button edits keep their
/// dialogs' settings for one run (never written to disk). Main thread only.
class TKZDataModule {
public:
  /// The 16-pixel images "folder", "file", "audio", "video", "image", "media", "start", "text", "playlist".
  static const TKZImageList &Images_16();
  /// The 20-pixel image "Pin".
  static const TKZImageList &Images_20();
  /// The image of exactly that name; a null pixmap when there is none.
  static QPixmap GetPng_16(const QString &name);
  static QPixmap GetPng_20(const QString &name);
  /// The in-memory ini store of the button edits; it lives until the program ends.
  static TIniFile32 &ButtonEditStore();
};
