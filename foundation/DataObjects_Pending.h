#pragma once
// TEMPORARY stand-ins for helpers owned by other branches that have not reached main yet
// (language texts, file utilities, colour utility). Each is replaced by the real helper as soon as it
// lands; only the data object and data list sources include this file.

#include "foundation/Values.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace pending_values {

inline QString LangText(const QString &key) { return key; }
inline QString LangFormat(const QString &key, const QString &arg) { return key + QStringLiteral(" ") + arg; }

/// Folder part with its trailing "/".
inline QString ExtractFilePath(const QString &name) {
  const qsizetype slash = name.lastIndexOf(u'/');
  return slash < 0 ? QString() : name.left(slash + 1);
}
inline QString ExtractFileName(const QString &name) { return name.mid(name.lastIndexOf(u'/') + 1); }
inline bool FolderExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
inline TDateTime GetLastWriteTime(const QString &name) {
  const QFileInfo fi(name);
  return name.isEmpty() || !fi.exists() ? 0 : QDateTimeToDateTime(fi.lastModified());
}
inline bool SetLastWriteTimeNow(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadWrite) && f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}
/// Files matching the mask (";"-separated patterns) in the folder and, when Recurse, its sub-folders.
inline QStringList FindFiles(const QString &folder, const QString &mask, bool recurse) {
  QStringList found;
  QDirIterator it(folder, mask.split(u';', Qt::SkipEmptyParts), QDir::Files | QDir::Hidden,
                  recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext())
    found << QDir::cleanPath(it.next());
  found.sort();
  return found;
}
/// Removes the empty sub-folders of the folder (deepest first).
inline void DeleteEmptySubFolders(const QString &folder) {
  QStringList dirs;
  QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    dirs << it.next();
  std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
  for (const QString &d : dirs)
    QDir().rmdir(d);
}
inline TColor NextHSVColor() {
  return TColor(QRandomGenerator::global()->bounded(0x1000000));
}
inline bool SameColor(TColor c1, TColor c2, int deltaPercent) {
  const int delta = deltaPercent * 256 / 100;
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((int(c1) >> shift) & 0xFF) - ((int(c2) >> shift) & 0xFF)) >= delta)
      return false;
  return true;
}

}  // namespace pending_values
