/*
 * Builds the shared icon lists on first use and serves single images from them by name. Each image
 * is taken from the desktop icon theme, or from the widget style where the theme has none.
 */
#include "components/gui/KZDataModule.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <utility>

namespace {

QPixmap ThemeImage(const char *theme, QStyle::StandardPixmap fallback, int size) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(theme));
  if (icon.isNull())
    icon = QApplication::style()->standardIcon(fallback);
  return icon.pixmap(size, size);
}

TKZImageList MakeImages16() {
  TKZImageList list(16, 16);
  // Each entry gives the lookup name, the theme icon and the style fallback. The order sets the
  // indexes, from 0 for "folder" to 8 for "playlist", so a new entry belongs at the end. "audio"
  // and "media" share a theme icon and differ only in the fallback.
  const std::pair<const char *, std::pair<const char *, QStyle::StandardPixmap>> images[] = {
      {"folder", {"folder", QStyle::SP_DirIcon}},
      {"file", {"text-x-generic", QStyle::SP_FileIcon}},
      {"audio", {"audio-x-generic", QStyle::SP_MediaVolume}},
      {"video", {"video-x-generic", QStyle::SP_MediaPlay}},
      {"image", {"image-x-generic", QStyle::SP_FileIcon}},
      {"media", {"audio-x-generic", QStyle::SP_MediaPlay}},
      {"start", {"application-x-executable", QStyle::SP_ComputerIcon}},
      {"text", {"text-x-generic", QStyle::SP_FileDialogDetailedView}},
      {"playlist", {"view-list", QStyle::SP_FileDialogListView}},
  };
  for (const auto &[name, source] : images)
    list.Add(ThemeImage(source.first, source.second, 16), QString::fromLatin1(name));
  return list;
}

TKZImageList MakeImages20() {
  TKZImageList list(20, 20, false);
  list.Add(ThemeImage("view-pin", QStyle::SP_TitleBarShadeButton, 20), QStringLiteral("Pin"));
  return list;
}

}  // namespace

const TKZImageList &TKZDataModule::Images_16() {
  // Built at the first call rather than at program start, because pixmaps and the style need a
  // running QApplication.
  static const TKZImageList images = MakeImages16();
  return images;
}

const TKZImageList &TKZDataModule::Images_20() {
  static const TKZImageList images = MakeImages20();
  return images;
}

QPixmap TKZDataModule::GetPng_16(const QString &name) { return Images_16().Named(name); }

QPixmap TKZDataModule::GetPng_20(const QString &name) { return Images_20().Named(name); }
