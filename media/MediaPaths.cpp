#include "media/MediaPaths.h"

#include "foundation/File_Functions.h"

#include <QUrl>

bool IsResolvedMediaPath(const QString &Name) { return TFileUtil::IsFullPath(Name) || TFileUtil::IsURL(Name); }

QString MediaPathFromList(const QString &ListFolder, const QString &Name) {
  if (Name.isEmpty() || TFileUtil::IsURL(Name))
    return Name;
  if (Name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(Name);
    if (url.isLocalFile()) {
      const QString local = url.toLocalFile();
      // An empty URI names nothing (not the list's folder).
      return local.isEmpty() ? QString() : TFileUtil::GetFullPath_OrRelative(ListFolder, local);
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

QString MediaPathToList(const QString &ListFolder, const QString &Path) {
  if (ListFolder.isEmpty() || !TFileUtil::IsFullPath(Path) || TFileUtil::IsURL(Path))
    return Path;
  // The first folder below the root plays the part of a drive: a file on another "drive" is
  // written whole, so that the list can move without losing it.
  const auto firstStep = [](const QString &p) { return p.section(QLatin1Char('/'), 1, 1); };
  const QString listStep = firstStep(ListFolder);
  if (listStep.isEmpty() || listStep != firstStep(Path) || Path.indexOf(QLatin1Char('/'), 1) < 0)
    return Path;
  return TFileUtil::GetRelativePath(ListFolder, Path);
}
