#pragma once

// File work shared by the benchmarks of saving files.

#include <QFile>
#include <QString>

#include <filesystem>

#include <unistd.h>

namespace bench {

/// Copies AFrom over ATo and makes the copy durable, as a save must be: the least a save of the
/// whole file costs. fsync's result.
inline int copySynced(const QString &AFrom, const QString &ATo) {
  std::filesystem::copy_file(AFrom.toStdString(), ATo.toStdString(), std::filesystem::copy_options::overwrite_existing);
  QFile f(ATo);
  f.open(QIODevice::ReadWrite);
  return ::fsync(f.handle());
}

}  // namespace bench
