// TFileUtil: the program's own folder, version and build time, special folders, program search.
#include "foundation/File_Functions.h"
#include "foundation/System_Functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// The four numbers Major.Minor.Release.Build of the program's version; empty when it has none.
QList<int> versionNumbers() {
  // TALVENOR_VERSION has to be a string literal, since QStringLiteral accepts nothing else; an
  // empty one means the program has no version.
  const QString text = QStringLiteral(TALVENOR_VERSION);
  if (text.isEmpty())
    return {};
  QList<int> numbers;
  for (const QString &part : text.split(QLatin1Char('.')))
    numbers << part.toInt();
  // A part that is not a number counts as 0 and missing parts are filled with 0, so "3.2.rc1"
  // gives 3, 2, 0, 0 and callers may index v[0] to v[3] once the list is not empty.
  while (numbers.size() < 4)
    numbers << 0;
  return numbers.mid(0, 4);
}

QString programFile() {
  // Qt knows the program's path only while an application object exists; before that the kernel's
  // link to the running executable is resolved instead.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace

QString TFileUtil::ExeFolder() { return AddSlash(QFileInfo(programFile()).absolutePath()); }

QString TFileUtil::WorkingFolder() { return AddSlash(QDir::currentPath()); }

QString TFileUtil::FolderSystem() { return QStringLiteral("/usr/bin/"); }

QString TFileUtil::FolderWindows() { return QStringLiteral("/usr/"); }

QString TFileUtil::GetSystemFolder(QStandardPaths::StandardLocation Location) {
  const QString folder = QStandardPaths::writableLocation(Location);
  if (folder.isEmpty())
    throw EFileUtilError(QStringLiteral("Special folder path not found [%1]!").arg(int(Location)));
  return AddSlash(folder);
}

QString TFileUtil::ExeVersion(bool AddBuild, const QString &BuildText) {
  const QList<int> v = versionNumbers();
  if (v.isEmpty())
    return {};
  if (!AddBuild)
    return QStringLiteral("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]);
  if (BuildText.isEmpty())
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
  return QStringLiteral("%1.%2.%3 (%4 %5)").arg(v[0]).arg(v[1]).arg(v[2]).arg(BuildText).arg(v[3]);
}

QString TFileUtil::ExeVersionMajor() {
  const QList<int> v = versionNumbers();
  return v.isEmpty() ? QString() : QString::number(v[0]);
}

int TFileUtil::ExeVersionInt() {
  const QList<int> v = versionNumbers();
  return v.isEmpty() ? 0 : v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
}

QString TFileUtil::ExeInfo(TExeInfo Param) {
  switch (Param) {
  case infoCompanyName: return QCoreApplication::organizationName();
  case infoFileDescription:
  case infoProductName: return QCoreApplication::applicationName();
  case infoFileVersion:
  case infoProductVersion: return ExeVersion(true);
  case infoInternalName:
  case infoOriginalFilename: return QFileInfo(programFile()).fileName();
  default: return {};
  }
}

QDateTime TFileUtil::GetCompileTime() {
  // The time is the program file's modification time with its UTC digits: a file modified at 14:30
  // in a zone two hours ahead of UTC gives 12:30.
  const QDateTime utc = QFileInfo(programFile()).lastModified().toUTC();
  return QDateTime(utc.date(), utc.time());
}

QString TFileUtil::SearchFile(const QString &FileName) {
  if (FileExists(FileName))
    return FileName;
  // The program's own folder comes before the system path, so a tool shipped beside the program
  // wins over an installed one.
  QStringList folders{ExeFolder()};
  folders << SysUtil.SystemPath().split(QLatin1Char(':'));
  for (const QString &folder : std::as_const(folders)) {
    // Only absolute entries: an empty or relative one would mean the current folder.
    if (!IsFullPath(folder))
      continue;
    const QString candidate = AddSlash(folder) + FileName;
    if (FileExists(candidate))
      return candidate;
  }
  return FileName;
}

// A failed search hands back the name it was given, so the result has to be tested once more to
// tell a hit from a miss.
bool TFileUtil::SearchFileExists(const QString &FileName) { return FileExists(SearchFile(FileName)); }
