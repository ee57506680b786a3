/*
 * Keeps serialised waveforms as files and tracks their size and last use in an index in memory.
 * Put and TryGet take the enabled flag and folder from Snapshot, do their file work without the
 * lock and then record the use with Touch; a file that fails to load goes to RemoveKey. The
 * clean-ups pick their victims from the index, not from the folder. FLock is not recursive, so a
 * method must release it before calling another one that locks.
 */
#include "audio/AudioSampleCache.h"

#include "foundation/File_Functions.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Part of the hashed content as well as the file's prefix, so changing it changes every key and
// makes TryGet reject existing files.
const QByteArray kMagic("WFC1");
const QString kExtension = QStringLiteral(".wfc");

// The temporary name of one writer: "<target>.<thread id in upper-case hex>.tmp".
QString TempName(const QString &ATarget) {
  const auto id = reinterpret_cast<quintptr>(QThread::currentThreadId());
  return ATarget + u'.' + QString::number(id, 16).toUpper() + QStringLiteral(".tmp");
}

bool WriteAll(const QString &AName, const QByteArray &AContent) {
  QFile file(AName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const bool ok = file.write(AContent) == AContent.size() && file.flush();
  // The error state is checked after closing so that a failure during the close counts too.
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

}  // namespace

TAudioSampleCache &AudioSampleCache() {
  static TAudioSampleCache cache;
  return cache;
}

// Keys from callers pass this check before a path is built from them, so text with separators or
// dots never becomes a file name.
bool TAudioSampleCache::IsValidKey(const QString &AKey) {
  if (AKey.size() != 32)
    return false;
  return std::all_of(AKey.begin(), AKey.end(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

void TAudioSampleCache::Initialize(const QString &AFolder) {
  std::lock_guard lock(FLock);
  // The old state is dropped before the folder is checked, so a rejected folder leaves the cache
  // disabled and empty. Starting FLastCleanup at the present puts the first daily clean-up a day
  // away.
  FIndex.clear();
  FLastCleanup = QDateTime::currentDateTime();
  FEnabled = false;
  FFolder.clear();
  // An empty or relative name would put the cache (and its clean-up) somewhere unintended.
  if (AFolder.isEmpty() || QDir::isRelativePath(AFolder))
    return;
  const QString folder = TFileUtil::AddSlash(AFolder);
  try {
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir()) {
      FFolder = folder;
      FEnabled = true;
    }
  } catch (...) {
  }
}

void TAudioSampleCache::Shutdown() {
  // Must run before the lock is taken, because Clear locks FLock itself and would deadlock.
  Clear();
  std::lock_guard lock(FLock);
  FEnabled = false;
}

bool TAudioSampleCache::Enabled() const {
  std::lock_guard lock(FLock);
  return FEnabled;
}

QString TAudioSampleCache::Folder() const {
  std::lock_guard lock(FLock);
  return FFolder;
}

// Both values are copied under one lock, so the flag and the folder belong together even though
// the caller goes on without the lock.
TAudioSampleCache::State TAudioSampleCache::Snapshot() const {
  std::lock_guard lock(FLock);
  return {FEnabled, FFolder};
}

QString TAudioSampleCache::FileName(const QString &AFolder, const QString &AKey) const {
  return AFolder + AKey + kExtension;
}

void TAudioSampleCache::Touch(const QString &AKey, int64_t ASize) {
  std::lock_guard lock(FLock);
  // Inserting replaces an existing entry, so repeated use renews the time without counting the
  // size twice.
  FIndex.insert(AKey, {ASize, QDateTime::currentDateTime()});
}

// Works on a disabled cache too, as long as a folder is set. The index entry goes even when the
// file could not be deleted.
void TAudioSampleCache::RemoveKey(const QString &AKey) {
  const State state = Snapshot();
  if (!state.folder.isEmpty() && IsValidKey(AKey))
    QFile::remove(FileName(state.folder, AKey));
  std::lock_guard lock(FLock);
  FIndex.remove(AKey);
}

QString TAudioSampleCache::Put(const TAudioSamples &ASamples) {
  const State state = Snapshot();
  if (!state.enabled || ASamples.Count() <= 1)
    return QString();
  try {
    // The size is 4 bytes of prefix, 20 of header and 2 per step, so 100 steps take 224 bytes.
    // ToBytes stores each peak divided by 128, so peaks of 256 and 300 both become 2, and
    // waveforms that differ only that finely share a key.
    const QByteArray content = kMagic + ASamples.ToBytes();
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
    const QString target = FileName(state.folder, key);
    // An existing file of this name already holds the same content, so only its last use is
    // renewed.
    if (!QFileInfo::exists(target)) {
      // Written under a name of this thread and moved into place in one step, so readers never
      // see a partial file; equal content means a racing writer's file is just as good.
      const QString temp = TempName(target);
      const bool moved = WriteAll(temp, content) &&
                         std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
      if (!moved) {
        QFile::remove(temp);
        if (!QFileInfo::exists(target))
          return QString();
      }
    }
    Touch(key, content.size());
    return key;
  } catch (...) {
    return QString();
  }
}

bool TAudioSampleCache::TryGet(const QString &AKey, TAudioSamples &ASamples) {
  const State state = Snapshot();
  if (!state.enabled || !IsValidKey(AKey))
    return false;
  const QString name = FileName(state.folder, AKey);
  if (!QFileInfo::exists(name))
    return false;
  bool loaded = false;
  int64_t size = 0;
  try {
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) {
      QByteArray content = file.readAll();
      size = content.size();
      if (content.startsWith(kMagic)) {
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        // LoadFromStream reads from the current position, so the prefix has to be skipped first.
        buffer.seek(kMagic.size());
        loaded = ASamples.LoadFromStream(buffer);
      }
    }
  } catch (...) {
    loaded = false;
  }
  if (loaded)
    Touch(AKey, size);
  else
    RemoveKey(AKey);  // corrupt: the next Put of this waveform writes it again
  return loaded;
}

bool TAudioSampleCache::Contains(const QString &AKey) const {
  const State state = Snapshot();
  if (!state.enabled || !IsValidKey(AKey))
    return false;
  {
    // An indexed key is answered without touching the disk; the check below also finds files that
    // the index does not know. Neither renews the last use.
    std::lock_guard lock(FLock);
    if (FIndex.contains(AKey))
      return true;
  }
  return QFileInfo::exists(FileName(state.folder, AKey));
}

void TAudioSampleCache::Clear() {
  const State state = Snapshot();
  if (!state.folder.isEmpty()) {
    // Only the cache's own files: "<key>.wfc" and the temporary files of interrupted writers.
    QDir dir(state.folder);
    const QStringList names = dir.entryList({QStringLiteral("*.wfc"), QStringLiteral("*.wfc.*.tmp")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
      if (IsValidKey(name.left(32)) && name.mid(32, kExtension.size()) == kExtension)
        dir.remove(name);
    QDir().rmdir(state.folder);  // only when nothing else is left in it
  }
  std::lock_guard lock(FLock);
  FIndex.clear();
}

int64_t TAudioSampleCache::TotalBytes() const {
  std::lock_guard lock(FLock);
  int64_t total = 0;
  for (const TSampleCacheInfo &info : FIndex)
    total += info.Size;
  return total;
}

void TAudioSampleCache::CleanupByAge(std::chrono::milliseconds AMaxIdle) {
  // Keys are collected first and removed after the lock is released, since RemoveKey locks FLock
  // and changes the index being walked. With an idle limit of one hour at 15:00, an entry last
  // used at 13:59 goes and one used at exactly 14:00 stays.
  QStringList expired;
  {
    std::lock_guard lock(FLock);
    if (!FEnabled)
      return;
    const QDateTime limit = QDateTime::currentDateTime().addMSecs(-qint64(AMaxIdle.count()));
    for (auto it = FIndex.cbegin(); it != FIndex.cend(); ++it)
      if (it->LastAccess < limit)
        expired.append(it.key());
  }
  for (const QString &key : expired)
    RemoveKey(key);
}

void TAudioSampleCache::Cleanup(int64_t AMaxTotalBytes) {
  std::vector<std::pair<QString, TSampleCacheInfo>> entries;
  int64_t total = 0;
  {
    std::lock_guard lock(FLock);
    if (!FEnabled)
      return;
    for (auto it = FIndex.cbegin(); it != FIndex.cend(); ++it) {
      entries.emplace_back(it.key(), it.value());
      total += it->Size;
    }
  }
  if (total <= AMaxTotalBytes)
    return;
  std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.second.LastAccess < b.second.LastAccess; });
  // Oldest first: with sizes 30, 20 and 50 and a limit of 60, the total falls from 100 to 70 to
  // 50, and the newest file stays.
  for (const auto &[key, info] : entries) {
    if (total <= AMaxTotalBytes)
      break;
    RemoveKey(key);
    total -= info.Size;
  }
}

void TAudioSampleCache::DailyCleanup(int64_t AMaxTotalBytes, std::chrono::milliseconds AMaxIdle) {
  {
    std::lock_guard lock(FLock);
    if (!FEnabled || FLastCleanup.addDays(1) > QDateTime::currentDateTime())
      return;
    // Stamped under the same lock as the test, so of several threads arriving together only one
    // runs the clean-ups.
    FLastCleanup = QDateTime::currentDateTime();
  }
  // Age goes first, so the size limit is then measured against the entries that remain.
  CleanupByAge(AMaxIdle);
  Cleanup(AMaxTotalBytes);
}
