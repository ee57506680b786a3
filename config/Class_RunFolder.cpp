/*
 * Gives a run its own temporary folder and clears those whose runs have ended, using a kernel file
 * lock as the sign of life. Opening first drops a lock already held, sweeps the temporary folder,
 * then creates a lock file and, only after that, the folder of the same name. The sweep tries each
 * lock without waiting: getting it proves the owner is gone.
 */
#include "config/Class_RunFolder.h"

#include "foundation/File_Functions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");

/// An open descriptor holding the exclusive lock on the file, or -1 when another run holds it or
/// the file is gone.
int tryLock(const QString &fileName, bool create) {
  const QByteArray path = QFile::encodeName(fileName);
  // O_CLOEXEC keeps started child programs from inheriting the descriptor, which would hold the
  // lock after this process has ended.
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0)
    return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  // A cleaner may have unlinked the file between open and lock: the lock must be on the file
  // that the name still names.
  struct stat held {
  }, named{};
  // Device and inode together identify a file, so a lock won on an unlinked or replaced file is
  // given up.
  if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TRunFolder::~TRunFolder() { Release(); }

void TRunFolder::Release() {
  if (FLockFd >= 0)
    ::close(FLockFd);
  FLockFd = -1;
  FFolder.clear();
  FLockFile.clear();
}

void TRunFolder::RemoveStaleRuns(const QString &ATempFolder) {
  const QDir dir(ATempFolder);
  if (!dir.exists())
    return;
  const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo &entry : entries) {
    const QString path = entry.absoluteFilePath();
    if (entry.fileName().endsWith(kLockSuffix) && !entry.isSymLink() && entry.isFile()) {
      const int fd = tryLock(path, false);
      if (fd < 0)
        continue;  // a live run
      const QString runFolder = path.chopped(kLockSuffix.size());
      TFileUtil::DeleteFolder(runFolder);
      // The lock file goes last and while still locked, so the folder never stands without it
      // during the deletion.
      QFile::remove(path);
      ::close(fd);
      continue;
    }
    if (QFile::exists(path + kLockSuffix))
      continue;  // judged by its lock file
    if (entry.isDir() && !entry.isSymLink())
      TFileUtil::DeleteFolder(path);
    else
      QFile::remove(path);
  }
}

QString TRunFolder::Open(const QString &ATempFolder) {
  Release();
  const QString temp = TFileUtil::AddSlash(ATempFolder);
  RemoveStaleRuns(temp);
  if (!QDir().mkpath(temp))
    return {};
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Process 4242 with random value 0x1a2b gives "run-4242-00001a2b"; a name already taken costs
    // one of the eight attempts.
    const QString name = QStringLiteral("run-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QString lockFile = temp + name + kLockSuffix;
    if (QFile::exists(lockFile))
      continue;
    const int fd = tryLock(lockFile, true);
    if (fd < 0)
      continue;
    if (!QDir().mkpath(temp + name)) {
      QFile::remove(lockFile);
      ::close(fd);
      return {};
    }
    FLockFd = fd;
    FLockFile = lockFile;
    FFolder = temp + name + QLatin1Char('/');
    return FFolder;
  }
  return {};
}
