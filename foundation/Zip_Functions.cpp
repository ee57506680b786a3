/*
 * Packs and unpacks archives by running an external archiver and judging it by its exit code.
 * Packing writes the relative file names to a temporary list file, lets the archiver read it and,
 * for a new archive, renames the result into place. Unpacking lists the archive first and extracts
 * only if that listing shows no links and no path that leaves the target folder.
 */
#include "foundation/Zip_Functions.h"

#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Process_Functions.h"
#include "foundation/Text_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs the archiver in Folder and answers whether it reported success (exit code 0).
bool runArchiver(const QStringList &params, const QString &folder, QString *output = nullptr) {
  QString out, errors;
  TProcessRunOptions options;
  options.Folder = folder;
  options.ServeEvents = true;
  try {
    const int code = RunProcessCaptured(TZipUtil::GetZipExePath(true), params, out, errors, options);
    // The output is handed over whatever the exit code, so a caller must look at the answer before
    // using it.
    if (output)
      *output = out;
    return code == 0;
  } catch (const EZipUtilError &) {
    // Must stand before the handler of its base class Exception, which would turn a missing
    // archiver into a plain false.
    throw;
  } catch (const Exception &) {
    return false;
  }
}

void ensureFolder(const QString &folder) {
  // An empty folder means the archive name has no folder part, so there is nothing to make. mkpath
  // also succeeds when the folder already exists.
  if (!folder.isEmpty() && !QDir().mkpath(folder))
    throw EZipUtilError(LangFormat(QStringLiteral("CantCreateFolder"), folder));
}

// A path that would leave the target folder: absolute, or with a ".." step.
bool escapesFolder(const QString &path) {
  if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
    return true;
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Whole steps are compared: "a/../b" is caught, while "a..b/c" passes.
  return path.split(separators).contains(QStringLiteral(".."));
}

bool safeToExtract(const QString &zipFileName) {
  QStringList paths;
  bool links = false;
  // An archive that cannot be listed is refused just like one with links.
  if (!TZipUtil::ListEntries(zipFileName, paths, links) || links)
    return false;
  for (const QString &p : std::as_const(paths))
    if (escapesFolder(p))
      return false;
  return true;
}

}  // namespace

// The loop over names is the outer one, so a 7zz in the last folder of PATH wins over a 7z in the
// first.
QString TZipUtil::GetZipExePath(bool RaiseException) {
  // The search path only, absolute entries only: never a program that happens to lie in the
  // current folder.
  for (const char *name : {"7zz", "7z"})
    for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
      if (!TFileUtil::IsFullPath(folder))
        continue;
      const QFileInfo candidate(TFileUtil::AddSlash(folder) + QLatin1String(name));
      if (candidate.isFile() && candidate.isExecutable())
        return candidate.filePath();
    }
  if (RaiseException)
    throw EZipUtilError(QStringLiteral("7zz not found!"));
  return {};
}

bool TZipUtil::PackFile(const QString &ParentFolder, const QString &FileName, const QString &ZipFileName,
                        bool AppendToArchive) {
  return PackFiles(ParentFolder.isEmpty() ? TFileUtil::GetFolder(FileName) : ParentFolder, {FileName}, ZipFileName,
                   AppendToArchive);
}

bool TZipUtil::PackFiles(const QString &ParentFolder, const QStringList &Files, const QString &ZipFileName,
                         bool AppendToArchive) {
  const QString zipFolder = TFileUtil::GetFolder(ZipFileName);
  ensureFolder(zipFolder);
  // Called for its exception alone: without an archiver the call ends before the temporary folder
  // and list file are made.
  GetZipExePath(true);

  // A new archive is built beside the old one and replaces it only once it is complete.
  QTemporaryDir building(TFileUtil::AddSlash(zipFolder.isEmpty() ? QDir::currentPath() : zipFolder) +
                         QStringLiteral(".pack-XXXXXX"));
  // The temporary folder matters only for a new archive. Its destructor deletes it, along with a
  // half-built archive after a failure.
  if (!AppendToArchive && !building.isValid())
    return false;
  // When appending, the path is made absolute because the archiver runs in ParentFolder, where a
  // relative one would point elsewhere.
  const QString target = AppendToArchive ? QFileInfo(ZipFileName).absoluteFilePath()
                                         : building.filePath(TFileUtil::GetFileName(ZipFileName));

  const QString listFile = TFileUtil::GetTempFile({}, QStringLiteral("7z"), 10);
  if (listFile.isEmpty())
    return false;
  QStringList lines;
  // Names of missing files are dropped without failing the call.
  for (const QString &file : Files)
    if (TFileUtil::FileExists(file))
      lines << TFileUtil::GetRelativePath(ParentFolder, file);
  bool ok = false;
  try {
    ok = StringsSaveToFile(lines, listFile);
  } catch (const Exception &) {
    // A failed save becomes false instead of leaving the method, so the list file is still removed
    // below.
    ok = false;
  }
  if (ok) {
    QStringList params{QStringLiteral("a")};
    // Zip entry names in UTF-8, marked as such, whatever the locale.
    if (ZipFileName.endsWith(QLatin1String(".zip")))
      params << QStringLiteral("-tzip") << QStringLiteral("-mcu=on");
    // The listed names are relative to ParentFolder, which is why the archiver has to run there.
    // "--" ends the switches, so a target beginning with "-" is still read as a file name.
    params << QStringLiteral("-i@") + listFile << QStringLiteral("-y") << QStringLiteral("--") << target;
    try {
      ok = runArchiver(params, ParentFolder) && QFileInfo::exists(target);
    } catch (...) {
      // EZipUtilError can come through here, and the list file has to go before it passes on.
      QFile::remove(listFile);
      throw;
    }
  }
  QFile::remove(listFile);
  // An existing archive stays untouched up to this point. The new one was built in a subfolder of
  // the same folder, which keeps the rename within one file system.
  if (ok && !AppendToArchive)
    ok = std::rename(QFile::encodeName(target).constData(), QFile::encodeName(ZipFileName).constData()) == 0;
  return ok && TFileUtil::FileExists(ZipFileName);
}

bool TZipUtil::PackFolder(const QString &Folder, const QString &ZipFileName, bool ParentFolderName,
                          const QString &FileMask, bool AppendToArchive) {
  TFileFind find;
  find.FindFiles(Folder, FileMask, {ffoRecurse});
  // With Folder "/a/b", the file "/a/b/c.txt" is stored as "b/c.txt" when ParentFolderName is set,
  // else as "c.txt".
  const QString base = ParentFolderName ? TFileUtil::GetParentFolder(Folder) : TFileUtil::AddSlash(Folder);
  return PackFiles(base, find.FoundFiles, ZipFileName, AppendToArchive);
}

bool TZipUtil::ListEntries(const QString &ZipFileName, QStringList &Paths, bool &HasLinks, qint64 *UnpackedSize) {
  // The results are reset before the archiver runs, so a failed listing leaves no values from an
  // earlier call.
  Paths.clear();
  HasLinks = false;
  if (UnpackedSize)
    *UnpackedSize = 0;
  QString listing;
  if (!runArchiver({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), QStringLiteral("--"),
                    QFileInfo(ZipFileName).absoluteFilePath()},
                   {}, &listing))
    return false;
  // Finds a Unix mode string of a link, such as "lrwxrwxrwx", at the start of the attributes or
  // after a space; "drwxr-xr-x" does not match.
  static const QRegularExpression unixLink(QStringLiteral("(^|\\s)l[-r][-w][-xsS]"));
  for (const QString &line : listing.split(QLatin1Char('\n'))) {
    const QString l = line.trimmed();
    // "Path = " and "Size = " are 7 characters long, hence mid(7). Lines are matched from their
    // start, so "Packed Size = " does not add to the total. A link line with nothing after "="
    // does not count as a link.
    if (l.startsWith(QLatin1String("Path = ")))
      Paths << l.mid(7);
    else if (UnpackedSize && l.startsWith(QLatin1String("Size = ")))
      *UnpackedSize += l.mid(7).toLongLong();
    else if (l.startsWith(QLatin1String("Attributes = ")) && unixLink.match(l.mid(13)).hasMatch())
      HasLinks = true;
    else if (l.startsWith(QLatin1String("Symbolic Link = ")) || l.startsWith(QLatin1String("Hard Link = ")))
      HasLinks = HasLinks || l.section(QLatin1Char('='), 1).trimmed().size() > 0;
  }
  return true;
}

bool TZipUtil::UnpackFiles(const QString &ToFolder, const QString &ZipFileName, const QString &ZipMask,
                           bool UseFullPath) {
  ensureFolder(ToFolder);
  GetZipExePath(true);
  if (!safeToExtract(ZipFileName))
    return false;
  // "x" keeps the stored paths and "e" drops them. "-y" answers the archiver's questions with yes,
  // since nobody can reply to it here.
  return runArchiver({UseFullPath ? QStringLiteral("x") : QStringLiteral("e"), QStringLiteral("-y"),
                      QStringLiteral("-r"), QStringLiteral("-o") + QFileInfo(ToFolder).absoluteFilePath(),
                      QStringLiteral("--"), QFileInfo(ZipFileName).absoluteFilePath(), ZipMask},
                     ToFolder);
}

bool TZipUtil::UnpackFolder(const QString &ToFolder, const QString &ZipFileName, const QString &ZipFolder) {
  ensureFolder(ToFolder);
  GetZipExePath(true);
  if (!safeToExtract(ZipFileName))
    return false;
  return runArchiver({QStringLiteral("x"), QStringLiteral("-y"),
                      QStringLiteral("-o") + QFileInfo(ToFolder).absoluteFilePath(), QStringLiteral("--"),
                      QFileInfo(ZipFileName).absoluteFilePath(), TFileUtil::AddSlash(ZipFolder) + QLatin1Char('*')},
                     ToFolder);
}
