#include "media/MediaPaths.h"

#include "foundation/File_Functions.h"

#include <QUrl>

bool IsResolvedMediaPath(const QString &Name) { return TFileUtil::IsFullPath(Name) || TFileUtil::IsURL(Name); }

namespace {

/// A NUL ends a name for every C call: the name would stand for another file than it shows.
bool holdsNul(const QString &AName) { return AName.contains(QChar(0)); }

/// Control characters (C0, DEL, C1): a decoded URI that holds one names no file a list meant.
bool holdsControl(const QString &AName) {
  return std::any_of(AName.begin(), AName.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

QString MediaPathFromList(const QString &ListFolder, const QString &Name) {
  if (holdsNul(Name))
    return QString();
  if (Name.isEmpty() || TFileUtil::IsURL(Name))
    return Name;
  if (Name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(Name);
    if (url.isLocalFile()) {
      const QString local = url.toLocalFile();
      // An empty URI names nothing (not the list's folder), nor does one whose decoded name
      // holds a NUL ("%00") or another control character.
      if (local.isEmpty() || holdsNul(local) || holdsControl(local))
        return QString();
      return TFileUtil::GetFullPath_OrRelative(ListFolder, local);
    }
  }
  const QString full = TFileUtil::GetFullPath_OrRelative(ListFolder, Name);
  // Only names that look like a Windows list's cost a look at the disk.
  if (Name.contains(QLatin1Char('\\')) && !Name.contains(QLatin1Char('/')) && !TFileUtil::FileExists(full)) {
    QString steps = Name;
    steps.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return TFileUtil::GetFullPath_OrRelative(ListFolder, steps);
  }
  return full;
}

namespace {

QString relativeToList(const QString &ListFolder, const QString &Path) {
  // The first folder below the root plays the part of a drive: a file on another "drive" is
  // written whole, so that the list can move without losing it.
  const auto firstStep = [](QStringView p) {
    const qsizetype from = p.indexOf(QLatin1Char('/'));
    if (from < 0)
      return QStringView();
    const qsizetype to = p.indexOf(QLatin1Char('/'), from + 1);
    return p.sliced(from + 1, (to < 0 ? p.size() : to) - from - 1);
  };
  const QStringView listStep = firstStep(ListFolder);
  if (listStep.isEmpty() || listStep != firstStep(Path) || Path.indexOf(QLatin1Char('/'), 1) < 0)
    return Path;
  return TFileUtil::GetRelativePath(ListFolder, Path);
}

}  // namespace

QString MediaPathToList(const QString &ListFolder, const QString &Path) {
  if (ListFolder.isEmpty() || !TFileUtil::IsFullPath(Path) || TFileUtil::IsURL(Path))
    return Path;
  const QString relative = relativeToList(ListFolder, Path);
  // A relative name that would read as something else is marked as a name in this folder, so that
  // it reads back as the same file: one that looks like a file URI ("file:x/...") or like a Windows
  // list's name ("\" but no "/"). (No relative name holds "//", so none reads as a URL.) The
  // list's own folder stays an empty name: a folder source reads that as its own.
  if (relative.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
      (!relative.contains(QLatin1Char('/')) && relative.contains(QLatin1Char('\\'))))
    return QStringLiteral("./") + relative;
  return relative;
}
