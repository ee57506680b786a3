/*
 * Turns inotify events into queued changes and hands them to OnChange from a timer. SetMonitorMode
 * applies the settings: in automatic mode Register opens the watches, ReadNotices decodes what the
 * kernel sends, and Notice filters it, queues it and restarts the timer; Tick then takes the whole
 * queue, reduces it if a filter is set, and delivers it change by change. In interval mode there
 * are no watches and Tick alone reports. OnChange must be set before the mode, because Register
 * does nothing without it.
 */
#include "foundation/Class_DiskMonitor.h"

#include "foundation/ThreadTimer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Asks the disk now, so a folder that is already gone, such as a renamed one's old name, gets no
// slash.
QString withSlashIfFolder(const QString &path) {
  if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || !QFileInfo(path).isDir())
    return path;
  return path + QLatin1Char('/');
}

// The parent folder of a file or folder: both "/a/b" and "/a/b/" give "/a/".
QString folderOf(const QString &path) {
  QString p = path;
  if (p.endsWith(QLatin1Char('/')))
    p.chop(1);
  return QFileInfo(p).path() + QLatin1Char('/');
}

// Every watch uses this full set, whatever EventTypes holds. IN_ONLYDIR makes the kernel refuse a
// path that is not a folder.
constexpr uint32_t kWatchMask =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_ONLYDIR;

/// The inotify events that stand for a kind of change; 0 for kinds that never arrive here.
uint32_t maskOf(TChangeEventType type) {
  switch (type) {
  case TChangeEventType::ctAttributes: return IN_ATTRIB;
  case TChangeEventType::ctCreate:
  // An item moved in from an unwatched place counts as created; one moved out counts as deleted.
  case TChangeEventType::ctMkDir: return IN_CREATE | IN_MOVED_TO;
  case TChangeEventType::ctDelete:
  case TChangeEventType::ctRmDir: return IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF;
  case TChangeEventType::ctRenameItem:
  case TChangeEventType::ctRenameFolder: return IN_MOVED_FROM | IN_MOVED_TO;
  case TChangeEventType::ctUpdateItem: return IN_CLOSE_WRITE;
  default: return 0;
  }
}

}  // namespace

TChangeEvent::TChangeEvent(TChangeEventType eventType, const QString &path1, const QString &path2)
    : EventType(eventType), Path1(withSlashIfFolder(path1)), Path2(withSlashIfFolder(path2)) {}

TDiskMonitor::TDiskMonitor(QObject *owner) : QObject(owner) {
  // Relies on ctUnknown being the first and ctUpdateFile the last kind of the enum; a kind added
  // outside that range would be left out here and in Register.
  for (int t = int(TChangeEventType::ctUnknown); t <= int(TChangeEventType::ctUpdateFile); ++t)
    EventTypes.include(static_cast<TChangeEventType>(t));
  FUpdateTimer = std::make_unique<TThreadTimer>(QStringLiteral("TDiskMonitor.FUpdateTimer"), true, 1000,
                                                [this](TThreadTimer *) { Tick(); });
}

TDiskMonitor::~TDiskMonitor() {
  FUpdateTimer.reset();  // no tick may run on a half-destroyed monitor
  Unregister();
  std::lock_guard lock(FQueueLock);
  FQueue.clear();
}

void TDiskMonitor::SetFolder(const QString &folder) {
  // Resolved once, so a later change of the current directory does not move the watch.
  FFolder = folder.isEmpty() ? QString() : QDir::current().absoluteFilePath(folder);
  SetMonitorMode(FMonitorMode);
}

void TDiskMonitor::SetMonitorMode(TDiskMonitorMode mode) {
  // Stored before Register, which may throw: the mode then still reads mmAuto, and the next
  // SetFolder tries again.
  FMonitorMode = mode;
  switch (mode) {
  case mmNone:
    Unregister();
    FUpdateTimer->Stop();
    break;
  case mmAuto:
    // The timer is not started here: Notice restarts it with each change, which puts the delivery
    // off while changes keep coming.
    FUpdateTimer->SetInterval(std::max(IntervalAuto, 100));
    Register();
    break;
  case mmInterval:
    Unregister();
    FUpdateTimer->SetInterval(std::max(Interval, 1000));
    FUpdateTimer->Start();
    break;
  }
}

bool TDiskMonitor::QueryEndSession() {
  bool canEnd = true;
  const QPointer<TDiskMonitor> alive(this);
  // A copy: the handler may destroy this monitor, and with it OnEndSessionQuery.
  if (const auto handler = OnEndSessionQuery)
    handler(this, canEnd);
  if (canEnd && alive)
    Unregister();
  return canEnd;
}

int TDiskMonitor::QueueCount() const {
  std::lock_guard lock(FQueueLock);
  return static_cast<int>(FQueue.size());
}

void TDiskMonitor::Register() {
  Unregister();
  if (!OnChange || FFolder.isEmpty() || !QFileInfo(FFolder).isDir())
    return;
  // Only tells whether a chosen kind can arrive at all. The watches need the full kWatchMask,
  // since new subfolders and both halves of a move must be seen even when they are not reported.
  uint32_t mask = 0;
  for (int t = int(TChangeEventType::ctUnknown); t <= int(TChangeEventType::ctUpdateFile); ++t)
    if (EventTypes.contains(static_cast<TChangeEventType>(t)))
      mask |= maskOf(static_cast<TChangeEventType>(t));
  if (mask == 0)
    return;
  // ReadNotices reads until nothing is left, which would block without IN_NONBLOCK. IN_CLOEXEC
  // keeps the descriptor out of programs started from here.
  FNotifyHandle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FNotifyHandle >= 0) {
    AddWatch(FFolder, Recursive);
    // AddWatch is silent about failures; no watch at all means the top folder itself was refused,
    // while a refused subfolder is merely left out.
    if (FWatches.isEmpty()) {
      ::close(FNotifyHandle);
      FNotifyHandle = -1;
    }
  }
  if (FNotifyHandle < 0) {
    Unregister();
    throw EDiskMonitorError(QStringLiteral("Could not register SHChangeNotify"));
  }
  FNotifier = std::make_unique<QSocketNotifier>(FNotifyHandle, QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadNotices(); });
}

void TDiskMonitor::AddWatch(const QString &folder, bool withSubfolders) {
  QString path = folder;
  if (!path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  // Watched before its subfolders are listed, so one created in between is seen by the listing or
  // by an event. Seen by both, it does no harm: inotify returns the same number for the same
  // folder, and the entry is just replaced.
  const int wd = inotify_add_watch(FNotifyHandle, QFile::encodeName(path).constData(), kWatchMask);
  if (wd < 0)
    return;
  FWatches.insert(wd, path);
  if (!withSubfolders)
    return;
  // Lists one level; the recursion does the rest. Links are left out, as they could lead out of
  // the tree or round in a circle.
  QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  while (it.hasNext())
    AddWatch(it.next(), true);
}

void TDiskMonitor::Unregister() {
  // The notifier goes before the descriptor it listens on is closed. Closing also ends all watches
  // in the kernel. FQueue is left alone.
  FNotifier.reset();
  if (FNotifyHandle >= 0)
    ::close(FNotifyHandle);
  FNotifyHandle = -1;
  FWatches.clear();
  FFileHistory.clear();
}

// Reads until the descriptor is empty and passes each event to Notice, which queues but does not
// call OnChange. Moves are paired over the whole call, even when their halves arrive in different
// reads.
void TDiskMonitor::ReadNotices() {
  alignas(inotify_event) char buffer[16 * 1024];
  struct Move {
    uint32_t cookie;
    QString path;
    bool isDir;
  };
  QList<Move> moves;  // moves out, waiting for their move in
  for (;;) {
    const ssize_t n = ::read(FNotifyHandle, buffer, sizeof buffer);
    if (n <= 0)
      break;
    for (ssize_t offset = 0; offset < n;) {
      const auto *e = reinterpret_cast<const inotify_event *>(buffer + offset);
      // Events vary in length: the name's e->len bytes follow the fixed part.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const QString folder = FWatches.value(e->wd);
      // The kernel's last word on a watch, for instance after its folder was deleted; the number
      // is forgotten.
      if (e->mask & IN_IGNORED) {
        FWatches.remove(e->wd);
        continue;
      }
      // Also skips the queue overflow event, whose watch number is -1.
      if (folder.isEmpty())
        continue;
      const bool isDir = e->mask & IN_ISDIR;
      const QString path = e->len ? folder + QFile::decodeName(e->name) : folder;
      // For a renamed folder this also renews the paths: its watches keep their numbers, and
      // AddWatch stores the new names under them, subfolders included.
      if (Recursive && isDir && (e->mask & (IN_CREATE | IN_MOVED_TO)))
        AddWatch(path, true);
      if (e->mask & IN_DELETE_SELF) {
        // A deleted subfolder is already reported by its parent's watch; only the top folder has
        // no watched parent. Watch paths end with "/", FFolder may not.
        if (folder == FFolder || folder == FFolder + QLatin1Char('/'))
          Notice(TChangeEventType::ctRmDir, folder, {});
        continue;
      }
      if (e->mask & IN_MOVED_FROM) {
        moves.append({e->cookie, path, isDir});
        continue;
      }
      if (e->mask & IN_MOVED_TO) {
        const auto from =
            std::find_if(moves.begin(), moves.end(), [&](const Move &m) { return m.cookie == e->cookie; });
        if (from != moves.end()) {
          Notice(isDir ? TChangeEventType::ctRenameFolder : TChangeEventType::ctRenameItem, from->path, path);
          moves.erase(from);
        } else {
          Notice(isDir ? TChangeEventType::ctMkDir : TChangeEventType::ctCreate, path, {});
        }
        continue;
      }
      if (e->mask & IN_CREATE)
        Notice(isDir ? TChangeEventType::ctMkDir : TChangeEventType::ctCreate, path, {});
      if (e->mask & IN_DELETE)
        Notice(isDir ? TChangeEventType::ctRmDir : TChangeEventType::ctDelete, path, {});
      if (e->mask & IN_ATTRIB)
        Notice(TChangeEventType::ctAttributes, path, {});
      if (e->mask & IN_CLOSE_WRITE)
        Notice(TChangeEventType::ctUpdateItem, path, {});
    }
  }
  for (const Move &m : moves)  // moved out of the watched tree
    Notice(m.isDir ? TChangeEventType::ctRmDir : TChangeEventType::ctDelete, m.path, {});
}

void TDiskMonitor::Remember(const QString &path) {
  const QFileInfo info(path);
  if (info.isFile())
    FFileHistory.insert(path, info.lastModified());
}

void TDiskMonitor::Notice(TChangeEventType type, const QString &path1, const QString &path2) {
  if (FPaused || !OnChange || !EventTypes.contains(type))
    return;
  try {
    // Drops a write whose time is already known. If a file is created and written before the
    // notices are read, ctCreate remembers the final time, and the close event then finds the same
    // time and adds nothing.
    if (type == TChangeEventType::ctUpdateItem) {
      const QDateTime written = QFileInfo(path1).lastModified();
      const auto seen = FFileHistory.constFind(path1);
      if (written.isValid() && seen != FFileHistory.cend() && *seen == written)
        return;
    }
    switch (type) {
    case TChangeEventType::ctDelete: FFileHistory.remove(path1); break;
    case TChangeEventType::ctRenameItem:
      FFileHistory.remove(path1);
      Remember(path2);
      break;
    case TChangeEventType::ctAssocChanged:
    case TChangeEventType::ctAttributes:
    case TChangeEventType::ctCreate:
    case TChangeEventType::ctUpdateImage:
    case TChangeEventType::ctUpdateItem: Remember(path1); break;
    default: break;
    }
    // Made more exact only after the EventTypes test, so ctUpdateItem is the kind that lets these
    // changes in, not ctUpdateFile or ctUpdateDir.
    TChangeEventType delivered = type;
    if (type == TChangeEventType::ctUpdateItem) {
      const QFileInfo info(path1);
      if (info.isFile())
        delivered = TChangeEventType::ctUpdateFile;
      else if (info.isDir())
        delivered = TChangeEventType::ctUpdateDir;
    }
    {
      std::lock_guard lock(FQueueLock);
      FQueue.append(TChangeEvent(delivered, path1, path2));
    }
    FUpdateTimer->Restart();
  } catch (const std::exception &) {
    // a notice that cannot be taken is lost; watching goes on
  }
}

void TDiskMonitor::ReduceQueue(QList<TChangeEvent> &queue) const {
  // Brings equal paths together for the last step; being stable, it keeps the changes of one path
  // in their order of arrival.
  std::stable_sort(queue.begin(), queue.end(), [](const TChangeEvent &a, const TChangeEvent &b) {
    return a.Path1.compare(b.Path1, Qt::CaseInsensitive) < 0;
  });
  if (FFilter == cefPreferFolder)
    for (TChangeEvent &e : queue)
      if ((e.EventType == TChangeEventType::ctCreate || e.EventType == TChangeEventType::ctDelete ||
           e.EventType == TChangeEventType::ctRenameItem || e.EventType == TChangeEventType::ctUpdateFile) &&
          !QFileInfo(e.Path1).isDir())
        e = TChangeEvent(TChangeEventType::ctUpdateDir, folderOf(e.Path1));
  // Drops a folder update when the next change lies in that folder or is the same one: a.txt and
  // b.txt created in "/d/" become two updates of "/d/", of which one stays. Going backwards, a
  // removal does not shift the entries still to be checked.
  for (qsizetype i = queue.size() - 2; i >= 0; --i)
    if (queue[i].EventType == TChangeEventType::ctUpdateDir && queue[i + 1].Path1.startsWith(queue[i].Path1))
      queue.removeAt(i);
}

bool TDiskMonitor::Deliver(const TChangeEvent &change) {
  const QPointer<TDiskMonitor> alive(this);
  // A copy: the handler may destroy this monitor, and with it OnChange.
  if (const auto handler = OnChange)
    handler(this, change);
  return bool(alive);
}

void TDiskMonitor::Tick() {
  if (FPaused)
    return;
  if (FMonitorMode == mmInterval) {
    // A copy, because the handler may destroy the monitor and FEmptyEvent with it while still
    // using the event.
    Deliver(TChangeEvent(FEmptyEvent));
    return;
  }
  if (FMonitorMode != mmAuto)
    return;
  // Stopped before the delivery, so that a restart caused by a handler is not undone; the timer
  // then rests until the next notice.
  FUpdateTimer->Stop();
  QList<TChangeEvent> changes;
  {
    std::lock_guard lock(FQueueLock);
    // Takes the whole queue at once; changes that arrive during the delivery wait for the next
    // tick.
    changes.swap(FQueue);
  }
  if (!changes.isEmpty() && FFilter != cefNone)
    ReduceQueue(changes);
  // Delivered outside the lock: a handler may pause the monitor, change its folder, wait, or
  // destroy the monitor, which ends the delivery.
  for (const TChangeEvent &change : changes)
    if (!Deliver(change))
      return;
}
