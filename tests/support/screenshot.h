#pragma once

// Pictures of windows for a person to look at: saved into "screenshots/" beside the test program,
// inside the build folder.

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace talvenor::test {

/// Saves a picture of the widget as screenshots/<name>.png; true when written.
inline bool SaveShot(QWidget *widget, const QString &name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace talvenor::test
