#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <vector>

class QPainter;
class QRect;

/// A list of equally sized, optionally named images drawn by index (list cells, buttons).
/// Main thread only.
class TKZImageList {
public:
  TKZImageList(int width, int height, bool png = true) : width_(width), height_(height), png_(png) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  /// A PNG list stretches its images to the square a list cell offers; another draws them at their size.
  bool IsPng() const { return png_; }
  int Count() const { return static_cast<int>(images_.size()); }

  int Add(const QPixmap &image, const QString &name = QString());
  QPixmap Image(int index) const;
  /// The image of that exact (case-sensitive) name; a null pixmap when there is none.
  QPixmap Named(const QString &name) const;
  void Draw(QPainter &painter, const QRect &target, int index, bool enabled = true) const;

private:
  int width_;
  int height_;
  bool png_;
  std::vector<QPixmap> images_;
  std::vector<QString> names_;
};
