// The folder scan of the synchronisation: which media files and sub-folders a folder holds, and
// which folders could not be read (an unreadable or unmounted folder must never look empty).
#include "base/BasePartitionPrivate.h"

#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace talvenor::base::partition {

namespace {

/// The name as text when its bytes are valid UTF-8; a null string when not.
QString utf8Name(const char *Name) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(Name));
  return decoder.hasError() ? QString() : text;
}

/// The entry is a regular file (a link to one counts) or a folder (a link to one does not: links
/// to folders could loop). False when it cannot be looked at.
bool entryKind(int Fd, const dirent &Entry, bool &IsFolder, bool &IsFile) {
  IsFolder = Entry.d_type == DT_DIR;
  IsFile = Entry.d_type == DT_REG;
  if (Entry.d_type != DT_UNKNOWN && Entry.d_type != DT_LNK)
    return true;
  struct stat status {};
  if (::fstatat(Fd, Entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  IsFolder = S_ISDIR(status.st_mode);
  if (S_ISLNK(status.st_mode))
    IsFile = ::fstatat(Fd, Entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);  // a dangling link is none
  else
    IsFile = S_ISREG(status.st_mode);
  return true;
}

}  // namespace

QString displayName(const QByteArray &Name) {
  QString text;
  for (qsizetype i = 0; i < Name.size();) {
    const auto lead = uchar(Name[i]);
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length > 0 && i + length <= Name.size()) {
      const QByteArray sequence = Name.mid(i, length);
      if (const QString decoded = utf8Name(sequence.constData()); !decoded.isNull() && !decoded.isEmpty()) {
        text += decoded;
        i += length;
        continue;
      }
    }
    text += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, u'0');
    ++i;
  }
  return text;
}

TFolderEntries listFolder(const QString &Folder) {
  TFolderEntries entries;
  const QByteArray path = QFile::encodeName(Folder);
  DIR *dir = ::opendir(path.constData());
  if (!dir) {
    entries.Readable = false;
    return entries;
  }
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent *entry = ::readdir(dir);
    if (!entry) {
      entries.Readable = errno == 0;
      break;
    }
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    bool folder = false;
    bool file = false;
    if (!entryKind(fd, *entry, folder, file)) {
      entries.Readable = false;
      break;
    }
    if (!folder && !file)
      continue;
    // Walked by its bytes: a name that is not UTF-8 is never decoded into a path that names
    // something else (or nothing), and is said as what it is.
    const QString text = utf8Name(name);
    if (text.isNull())
      entries.NotUTF8 << Folder + displayName(QByteArray(name)) + (folder ? QStringLiteral("/") : QString());
    else if (folder)
      entries.Folders << text;
    else if (name[0] != '.')  // hidden files are the system's, not the user's
      entries.Files << text;
  }
  ::closedir(dir);
  // A folder that lists but whose entries cannot be looked at (read without search right).
  if (entries.Readable && ::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) != 0)
    entries.Readable = false;
  std::sort(entries.Folders.begin(), entries.Folders.end());
  std::sort(entries.NotUTF8.begin(), entries.NotUTF8.end());
  return entries;
}

bool isMediaName(const QString &Path) {
  return TFileFind::MatchesFilter(Path.mid(Path.lastIndexOf(u'/') + 1), TExtension::GetMask(extMedia));
}

void countNotMedia(TLeftOutFiles &LeftOut, const QString &Name) {
  const QString name = Name.mid(Name.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  ++LeftOut.NotMedia[dot > 0 ? name.mid(dot + 1).toLower() : QString()];
}

void countLeftOut(TLeftOutFiles &LeftOut, const QString &Folder, const TFolderEntries &Entries,
                  const QStringList &MediaPaths) {
  LeftOut.NotUTF8 += Entries.NotUTF8;
  const QSet<QString> media(MediaPaths.cbegin(), MediaPaths.cend());
  for (const QString &name : Entries.Files)
    if (!media.contains(Folder + name))
      countNotMedia(LeftOut, name);
}

qint64 localStamp(qint64 SecondsSinceEpoch) {
  const time_t seconds = time_t(SecondsSinceEpoch);
  struct tm local {};
  if (!::localtime_r(&seconds, &local))
    return -1;
  return ((((qint64(local.tm_year + 1900) * 100 + local.tm_mon + 1) * 100 + local.tm_mday) * 100 + local.tm_hour) *
              100 +
          local.tm_min) *
             100 +
         local.tm_sec;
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
    const TFolderEntries entries = listFolder(folder);
    if (!entries.Readable) {
      scan.Unreadable << folder;
      continue;
    }
    // The add's own search picks the media files: same mask, regular files only.
    TFileFind find;
    find.FindFiles(folder, mask, false, false);
    std::vector<TScannedFile> files;
    files.reserve(size_t(find.FoundFiles.size()));
    QStringList media;
    for (const QString &path : find.FoundFiles) {
      struct stat status {};
      if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        continue;  // gone meanwhile, or a name that is not UTF-8 (the listing says so)
      files.push_back({path.mid(folder.size()), qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                       int(status.st_mtim.tv_nsec)});
      media << path;
    }
    countLeftOut(scan.LeftOut, folder, entries, media);
    scan.FileCount += int(files.size());
    scan.Folders[i].Files = std::move(files);
    for (const QString &name : entries.Folders)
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
