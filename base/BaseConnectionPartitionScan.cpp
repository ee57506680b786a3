// The folder scan of the synchronisation: which media files and sub-folders a folder holds, and
// which folders could not be read (an unreadable or unmounted folder must never look empty).
#include "base/BaseConnectionPartition.h"

#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace talvenor::base::partition {

namespace {

/// The sub-folders of Folder (not links to folders, which could loop); false when the folder or
/// one of its entries cannot be read.
bool listFolders(const QString &Folder, QStringList &Names) {
  const QByteArray path = QFile::encodeName(Folder);
  DIR *dir = ::opendir(path.constData());
  if (!dir)
    return false;
  const int fd = ::dirfd(dir);
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = false;
        break;
      }
      folder = S_ISDIR(status.st_mode);
    }
    if (folder)
      Names << QFile::decodeName(name);
  }
  ::closedir(dir);
  // A folder that lists but whose entries cannot be looked at (read without search right).
  if (ok && ::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) != 0)
    ok = false;
  std::sort(Names.begin(), Names.end());
  return ok;
}

}  // namespace

qint64 localStamp(qint64 SecondsSinceEpoch) {
  const time_t seconds = time_t(SecondsSinceEpoch);
  struct tm local {};
  if (!::localtime_r(&seconds, &local))
    return -1;
  return ((((qint64(local.tm_year + 1900) * 100 + local.tm_mon + 1) * 100 + local.tm_mday) * 100 + local.tm_hour) * 100 +
          local.tm_min) * 100 + local.tm_sec;
}

bool inAnyFolder(const QString &Folder, const QStringList &Folders) {
  return std::any_of(Folders.begin(), Folders.end(), [&](const QString &f) { return inFolder(Folder, f); });
}

TFolderScan scanFolder(const QString &Root, const std::function<bool()> &Canceled,
                       const std::function<void(const QString &)> &Status) {
  TFolderScan scan;
  const QString mask = TExtension::GetMask(extMedia);
  scan.Folders.push_back({folderKey(Root), folderKey(Root), -1, {}, false});
  for (size_t i = 0; i < scan.Folders.size(); ++i) {
    if (Canceled && Canceled()) {
      scan.Canceled = true;
      break;
    }
    const QString folder = scan.Folders[i].Folder;
    if (Status)
      Status(folder);
    QStringList names;
    if (!listFolders(folder, names)) {
      scan.Unreadable << folder;
      continue;
    }
    // The add's own search picks the media files: same mask, regular files only.
    TFileFind find;
    find.FindFiles(folder, mask, false, false);
    std::vector<TScannedFile> files;
    files.reserve(size_t(find.FoundFiles.size()));
    for (const QString &path : find.FoundFiles) {
      struct stat status {};
      if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        continue;
      files.push_back({path.mid(folder.size()), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                       int(status.st_mtim.tv_nsec)});
    }
    scan.FileCount += int(files.size());
    scan.Folders[i].Files = std::move(files);
    for (const QString &name : names)
      scan.Folders.push_back({folder + name + u'/', name, int(i), {}, false});
  }
  // Media below a folder makes it a partition's folder, as the add makes one per folder on the way.
  for (size_t i = scan.Folders.size(); i-- > 0;) {
    TScannedFolder &f = scan.Folders[i];
    if (!f.Files.empty())
      f.HasMedia = true;
    if (f.HasMedia && f.Parent >= 0)
      scan.Folders[size_t(f.Parent)].HasMedia = true;
  }
  return scan;
}

}  // namespace talvenor::base::partition
