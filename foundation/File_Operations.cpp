// TFileUtil: existence, times and attributes, copying, moving and deleting, free and temporary names.
#include "foundation/File_Functions.h"
#include "foundation/DesktopEntry.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Values.h"
#include "foundation/System_Functions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

using talvenor::detail::desktopEscapeValue;
using talvenor::detail::desktopExecValue;

namespace {

// One file under two names: the same device and inode. This also catches two hard links of one
// file, onto which rename(2) does nothing and still reports success; and it costs two stat calls
// where resolving both paths costs one per path step.
bool sameInode(const QString &a, const QString &b) {
  struct stat sa {
  }, sb{};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sameFile(const QString &a, const QString &b) { return a == b || sameInode(a, b); }

// The name with its nearest existing folder resolved (links, "..") and the missing rest cleaned:
// two spellings of one name that is not there yet come out equal.
QString canonicalName(const QString &name) {
  const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(name));
  QString head = clean;
  QString rest;
  while (!head.isEmpty()) {
    const QString real = QFileInfo(head).canonicalFilePath();
    if (!real.isEmpty())
      return rest.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + rest);
    const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
      break;
    rest = rest.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + rest;
    head.truncate(slash);
  }
  return clean;
}

// Puts the finished file `temp` at `dest` in one step; an existing destination goes to the
// trash first when asked, else the rename replaces it atomically.
bool placeFile(const QString &temp, const QString &dest, bool recycleBin) {
  if (recycleBin && QFileInfo::exists(dest) && !QFile::moveToTrash(dest))
    return false;
  return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dest).constData()) == 0;
}

// Copies into a hidden temporary file beside the destination, then places it.
bool copyReplacing(const QString &source, const QString &dest, bool recycleBin) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  const QFileInfo destInfo(dest);
  QTemporaryFile out(destInfo.absolutePath() + QStringLiteral("/.") + destInfo.fileName() + QStringLiteral(".XXXXXX"));
  if (!out.open())
    return false;
  QByteArray block;
  while (!(block = in.read(1 << 16)).isEmpty())
    if (out.write(block) != block.size())
      return false;
  if (in.error() != QFileDevice::NoError || !out.flush())
    return false;
  out.setPermissions(in.permissions());
  out.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
  out.close();
  if (!placeFile(out.fileName(), dest, recycleBin))
    return false;
  out.setAutoRemove(false);
  return true;
}

// Removes a file or a whole tree. A symbolic link is removed as a link and never followed (at the
// top here, inside the tree by Qt): the folder it points to belongs to someone else.
bool removeEntry(const QString &path, bool recycleBin) {
  const QString name = TFileUtil::DeleteSlash(path);
  const QFileInfo info(name);
  if (recycleBin)
    return QFile::moveToTrash(name);  // moves the entry itself, a link stays a link
  if (info.isSymLink() || !info.isDir())
    return QFile::remove(name);
  return QDir(name).removeRecursively();
}

void runMaybeThreaded(bool threaded, const std::function<void()> &work) {
  if (threaded)
    ThreadUtil.RunWait(work);
  else
    work();
}

}  // namespace

bool TFileUtil::FileExists(const QString &Name) {
  if (Name.isEmpty())
    return false;
  // Qt's resources are not on the disk.
  if (Name.startsWith(QLatin1Char(':'))) {
    const QFileInfo info(Name);
    return info.exists() && !info.isDir();
  }
  // One stat call: a list's undo asks this of every copy it moves back.
  struct stat st {};
  return ::stat(QFile::encodeName(Name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool TFileUtil::FolderExists(const QString &Folder) { return !Folder.isEmpty() && QFileInfo(Folder).isDir(); }

bool TFileUtil::FileExistsOrURL(const QString &Name) { return IsURL(Name) || FileExists(Name); }

bool TFileUtil::IsSameFile(const QString &A, const QString &B) {
  if (A.isEmpty() || B.isEmpty())
    return false;
  if (A == B || sameInode(A, B))
    return true;
  // A name that is not there is one file with another only through its spelling.
  return canonicalName(A) == canonicalName(B);
}

bool TFileUtil::IsEmptyFolder(const QString &Folder) { return !HasFiles(Folder) && !HasFolders(Folder); }

bool TFileUtil::HasFiles(const QString &Folder) {
  return FolderExists(Folder) &&
         !QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool TFileUtil::HasFolders(const QString &Folder) {
  return FolderExists(Folder) &&
         !QDir(Folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool TFileUtil::IsFolderWritable(const QString &Path) {
  QTemporaryFile probe(AddSlash(Path) + QStringLiteral("chk.XXXXXX.tmp"));
  return probe.open();
}

bool TFileUtil::CreateFolder(const QString &Path) {
  if (Path.isEmpty() || !Path.contains(QLatin1Char('/')))
    return true;
  const QString folder = GetFolder(Path);
  if (FolderExists(folder))
    return true;
  QDir().mkpath(folder);
  return FolderExists(Path);
}

qint64 TFileUtil::GetSize(const QString &FileName) { return FileExists(FileName) ? QFileInfo(FileName).size() : 0; }

qint64 TFileUtil::GetFreeSpace(const QString &Path) {
  // Asked of the file system itself: the mount table may not list the folder (chroots, containers).
  const QString folder = GetExistingFolder(Path.isEmpty() ? QString() : AddSlash(GetFolder(Path)));
  struct statvfs fs {};
  if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
    return 0;
  return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

QDateTime TFileUtil::GetCreationTime(const QString &FileName) {
  if (!QFileInfo::exists(FileName))
    return {};
  return QFileInfo(FileName).birthTime().toLocalTime();
}

QDateTime TFileUtil::GetLastWriteTime(const QString &FileName) {
  if (!QFileInfo::exists(FileName))
    return {};
  return QFileInfo(FileName).lastModified().toLocalTime();
}

void TFileUtil::SetLastWriteTime(const QString &FileName, const QDateTime &Time) {
  QFile file(FileName);
  if (FileExists(FileName) && file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
    file.setFileTime(Time, QFileDevice::FileModificationTime);
}

bool TFileUtil::HasAttribute(const QString &FileName, const TAttrOptions &Attrs) {
  const QFileInfo info(FileName);
  if (!info.exists())
    return false;
  return (Attrs.contains(ffReadOnly) && !(info.permissions() & QFileDevice::WriteOwner)) ||
         (Attrs.contains(ffHidden) && info.fileName().startsWith(QLatin1Char('.'))) ||
         (Attrs.contains(ffDirectory) && info.isDir());
}

bool TFileUtil::SetAttributes(const QString &FileName, const TAttrOptions &Attrs) {
  if (!QFileInfo::exists(FileName))
    return false;
  constexpr QFileDevice::Permissions writable =
      QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  const QFileDevice::Permissions now = QFile::permissions(FileName);
  const QFileDevice::Permissions wanted =
      Attrs.contains(ffReadOnly) ? now & ~writable : now | QFileDevice::WriteOwner | QFileDevice::WriteUser;
  return QFile::setPermissions(FileName, wanted);
}

QString TFileUtil::GetDriveLabel(const QString &Path) {
  return QStorageInfo(GetExistingFolder(AddSlash(GetFolder(Path)))).name().toUpper();
}

bool TFileUtil::CopyFile(const QString &AFileName, const QString &DestFileName, bool RecycleBin) {
  if (!FileExists(AFileName) || DestFileName.isEmpty() || sameFile(AFileName, DestFileName))
    return false;
  CreateFolder(GetFolder(DestFileName));
  return copyReplacing(AFileName, DestFileName, RecycleBin);
}

bool TFileUtil::MoveFile(const QString &SrcFileName, const QString &DestFileName, bool RecycleBin) {
  if (SrcFileName.isEmpty() || DestFileName.isEmpty() || SrcFileName == DestFileName ||
      SrcFileName.startsWith(QLatin1Char(':')))
    return false;
  // One stat of each name tells whether the source is a file, whether both name one file (see
  // sameFile) and whether the destination's folder is there: undo moves back a copy per step.
  struct stat src {
  }, dest{};
  if (::stat(QFile::encodeName(SrcFileName).constData(), &src) != 0 || S_ISDIR(src.st_mode))
    return false;
  const bool destThere = ::stat(QFile::encodeName(DestFileName).constData(), &dest) == 0;
  if (destThere && dest.st_dev == src.st_dev && dest.st_ino == src.st_ino)
    return false;
  if (!destThere)
    CreateFolder(GetFolder(DestFileName));
  if (placeFile(SrcFileName, DestFileName, RecycleBin))
    return true;
  // Another file system: copy in full, place, and only then remove the source.
  return errno == EXDEV && copyReplacing(SrcFileName, DestFileName, false) && QFile::remove(SrcFileName);
}

bool TFileUtil::DeleteFile(const QString &AFileName, bool RecycleBin) {
  if (!FileExists(AFileName))
    return false;
  return RecycleBin ? QFile::moveToTrash(AFileName) : QFile::remove(AFileName);
}

void TFileUtil::DeleteFiles(const QString &AFolder, const QString &AFilter, TFileFindOptions AOptions,
                            bool RecycleBin) {
  runMaybeThreaded(AOptions.contains(ffoThreaded), [&] {
    TFileFind find;
    find.FindFiles(AFolder, AFilter, AOptions);
    for (const QString &file : std::as_const(find.FoundFiles)) {
      DeleteFile(file, RecycleBin);
      SysUtil.ProcessMessages(100);
    }
  });
}

void TFileUtil::DeleteFiles(const QStringList &AFiles, bool Threaded, bool RecycleBin) {
  runMaybeThreaded(Threaded, [&] {
    for (const QString &file : AFiles) {
      DeleteFile(file, RecycleBin);
      SysUtil.ProcessMessages(100);
    }
  });
}

bool TFileUtil::DeleteFolder(const QString &Folder, TFileFindOptions AOptions, bool KeepFolder, bool RecycleBin) {
  if (FolderExists(Folder))
    runMaybeThreaded(AOptions.contains(ffoThreaded), [&] { removeEntry(Folder, RecycleBin); });
  if (!KeepFolder)
    return !FolderExists(Folder);
  QDir().mkpath(Folder);
  return FolderExists(Folder) && IsEmptyFolder(Folder);
}

bool TFileUtil::ClearFolder(const QString &Folder, TFileFindOptions AOptions, bool RecycleBin) {
  return DeleteFolder(Folder, AOptions, true, RecycleBin);
}

void TFileUtil::DeleteEmptyFolders(const QString &Dir, TFileFindOptions AOptions, bool RecycleBin) {
  runMaybeThreaded(AOptions.contains(ffoThreaded), [&] {
    TFileFind find;
    find.FindFolders(Dir, QStringLiteral("*.*"),
                     AOptions + TFileFindOptions{ffoReverseSort} - TFileFindOptions{ffoThreaded});
    for (const QString &folder : std::as_const(find.FoundFiles))
      if (IsEmptyFolder(folder))
        DeleteFolder(folder, {}, false, RecycleBin);
  });
}

void TFileUtil::CopyFolder(const QString &FromFolder, const QString &Folder, bool ClearToFolder) {
  if (!FolderExists(FromFolder))
    throw EFileUtilError(QStringLiteral("CopyFolder: Source folder doesn't exist. ") + AddQuotes(FromFolder));
  if (ClearToFolder && FolderExists(Folder))
    ClearFolder(Folder);
  if (!FolderExists(Folder) && !QDir().mkpath(Folder))
    throw EFileUtilError(QStringLiteral("CopyFolder: Can't create destination folder") + AddQuotes(Folder));
  const QDir source(FromFolder);
  QDirIterator it(FromFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    const QString target = AddSlash(Folder) + source.relativeFilePath(entry.filePath());
    if (entry.isDir() ? !QDir().mkpath(target) : !CopyFile(entry.filePath(), target))
      throw EFileUtilError(QStringLiteral("CopyFolder: Can't copy ") + AddQuotes(entry.filePath()));
  }
}

bool TFileUtil::MoveFolder(const QString &FromFolder, const QString &Folder) {
  const QString from = DeleteSlash(FromFolder), to = DeleteSlash(Folder);
  if (!FolderExists(from) || to.isEmpty() || sameFile(from, to))
    return false;
  QDir().mkpath(GetParentFolder(to));
  // An existing target is set aside and removed only once the source stands in its place.
  QString aside;
  if (QFileInfo::exists(to)) {
    QTemporaryDir holder(GetParentFolder(to) + QStringLiteral(".move-XXXXXX"));
    if (!holder.isValid())
      return false;
    aside = holder.path();  // renaming a folder onto an empty one replaces it
    if (std::rename(QFile::encodeName(to).constData(), QFile::encodeName(aside).constData()) != 0)
      return false;
    holder.setAutoRemove(false);
  }
  bool moved = std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  if (!moved && errno == EXDEV) {
    try {
      CopyFolder(from, to);
      moved = removeEntry(from, false);
    } catch (const Exception &) {
      removeEntry(to, false);
    }
  }
  if (!aside.isEmpty()) {
    if (moved)
      removeEntry(aside, false);
    else
      std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(to).constData());
  }
  return moved;
}

bool TFileUtil::ShellDeleteFile(const QString &FileName, bool RecycleBin) {
  if (!QFileInfo::exists(FileName))
    return false;
  return removeEntry(FileName, RecycleBin);
}

bool TFileUtil::ShellOperation(const QString &FromName, const QString &ToName, TShellFileOperation Func,
                               bool AllowUndo) {
  const bool folder = FolderExists(FromName);
  switch (Func) {
  case sfoMove:
  case sfoRename: return folder ? MoveFolder(FromName, ToName) : MoveFile(FromName, ToName, AllowUndo);
  case sfoCopy:
    if (!folder)
      return CopyFile(FromName, ToName, AllowUndo);
    try {
      CopyFolder(FromName, ToName);
      return true;
    } catch (const Exception &) {
      return false;
    }
  case sfoDelete: return ShellDeleteFile(FromName, AllowUndo);
  }
  return false;
}

QString TFileUtil::GetNonExistingFileName(const QString &FileName) {
  // The root folder "/" stays: dropping it would turn an absolute name into a relative one.
  const QString folder = GetFolder(FileName);
  static const QRegularExpression numbered(QStringLiteral(" *(\\[\\d+\\])$"));
  const QString name = GetFileNameNoExt(FileName).remove(numbered);
  const QString ext = GetFileExt(GetFileName(FileName));
  QString candidate = folder + name + ext;
  for (int n = 1; FileExists(candidate); ++n)
    candidate = folder + name + QStringLiteral("[%1]").arg(n) + ext;
  return candidate;
}

QString TFileUtil::GetNonExistingFolder(const QString &Folder) {
  static const QRegularExpression numbered(QStringLiteral(" *(\\[\\d+\\])$"));
  const QString base = DeleteSlash(Folder).remove(numbered);
  QString candidate = AddSlash(base);
  for (int n = 1; FolderExists(candidate); ++n)
    candidate = AddSlash(base + QStringLiteral(" [%1]").arg(n));
  return candidate;
}

QString TFileUtil::GetTempFolder() { return AddSlash(QDir::tempPath()); }

QString TFileUtil::GetTempFile(const QString &ATempFolder, const QString &APrefix, int RandomSize) {
  // Made at once with an unpredictable name (O_EXCL), so no other process can slip in between.
  const QString folder = ATempFolder.isEmpty() ? GetTempFolder() : ATempFolder;
  QTemporaryFile file(folder + APrefix + QString(std::max(RandomSize, 6), QLatin1Char('X')) + QStringLiteral(".tmp"));
  if (!file.open())
    return {};
  file.setAutoRemove(false);
  return file.fileName();
}

bool TFileUtil::CreateLink(const QString &TargetName, const QStringList &TargetParams, const QString &LinkName,
                           const QString &LinkFolder) {
  QSaveFile file(AddSlash(LinkFolder) + ValidateFileName(LinkName) + QStringLiteral(".desktop"));
  CreateFolder(GetFolder(file.fileName()));
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n")
                           .arg(desktopEscapeValue(LinkName), desktopExecValue(QStringList{TargetName} + TargetParams),
                                desktopEscapeValue(GetFolder(TargetName)));
  file.write(text.toUtf8());
  if (!file.commit())
    return false;
  QFile::setPermissions(file.fileName(), QFile::permissions(file.fileName()) | QFileDevice::ExeOwner);
  return true;
}

QByteArray TFileUtil::LoadBufferFromFile(const QString &FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  return file.readAll();
}

void TFileUtil::SaveBufferToFile(const QString &FileName, const QByteArray &Buffer) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(Buffer) != Buffer.size() || !file.commit())
    throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
}

QByteArray TFileUtil::StreamToBuffer(QIODevice &Stream) {
  QByteArray result, block;
  while (!(block = Stream.read(32768)).isEmpty())
    result += block;
  return result;
}

void TFileUtil::StreamToFile(QIODevice &Stream, const QString &FileName) {
  SaveBufferToFile(FileName, StreamToBuffer(Stream));
}

QString TFileUtil::Base64Encode(const QByteArray &S) { return BytesToBase64(S); }

QByteArray TFileUtil::Base64Decode(const QString &S) { return BytesFromBase64(S); }
