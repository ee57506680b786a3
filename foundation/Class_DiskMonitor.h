#pragma once

// Watches a folder and reports its changes to the owner on the main thread: in automatic mode
// through inotify (subfolders watched one by one when recursive), collected in a queue and handed
// over after a quiet time; in interval mode simply every interval, with an empty change.

#include "foundation/EnumSet.h"
#include "foundation/Exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;
class TThreadTimer;

/// Registering for change notices failed.
TALVENOR_DECLARE_EXCEPTION(EDiskMonitorError, Exception);

enum TDiskMonitorMode { mmNone, mmAuto, mmInterval };

/// The kinds of change. On Linux only these arrive: ctAttributes, ctCreate, ctDelete, ctMkDir,
/// ctRmDir, ctRenameItem, ctRenameFolder and ctUpdateItem (a file written and closed), which
/// becomes ctUpdateFile or ctUpdateDir; the others exist for the event filter and stored settings.
enum class TChangeEventType {
  ctUnknown,
  ctInterval,
  ctAssocChanged,
  ctAttributes,
  ctCreate,
  ctDelete,
  ctDriveAdd,
  ctDriveAddGUI,
  ctDriveRemoved,
  ctMediaInserted,
  ctMediaRemoved,
  ctMkDir,
  ctNetShare,
  ctNetUnshare,
  ctRenameFolder,
  ctRenameItem,
  ctRmDir,
  ctServerDisconnect,
  ctUpdateDir,
  ctUpdateImage,
  ctUpdateItem,
  ctUpdateFile
};
using TChangeEventTypes = TEnumSet<TChangeEventType>;

enum TChangeEventFilter { cefNone, cefPreferFolder, cefPreferFile };

/// One change: the item, and for renames its new name. A path naming an existing folder ends with "/".
struct TChangeEvent {
  TChangeEvent(TChangeEventType eventType = TChangeEventType::ctUnknown, const QString &path1 = {},
               const QString &path2 = {});
  TChangeEventType EventType;
  QString Path1;
  QString Path2;
};

/// Last write time by file path.
using TFileDictionary = QHash<QString, QDateTime>;

/// The folder monitor. Main thread only; the queue is nevertheless locked, and `OnChange` runs
/// outside that lock, so a handler may touch the monitor, even destroy it (the rest of that
/// delivery is then dropped).
class TDiskMonitor : public QObject {
  Q_OBJECT
public:
  explicit TDiskMonitor(QObject *owner = nullptr);
  ~TDiskMonitor() override;

  const QString &Folder() const { return FFolder; }
  /// Stored as an absolute path; the mode is applied again. Raises EDiskMonitorError when
  /// registering fails.
  void SetFolder(const QString &folder);
  TDiskMonitorMode MonitorMode() const { return FMonitorMode; }
  void SetMonitorMode(TDiskMonitorMode mode);
  TChangeEventFilter Filter() const { return FFilter; }
  void SetFilter(TChangeEventFilter filter) { FFilter = filter; }

  /// The kinds that are queued (read when the mode is set).
  TChangeEventTypes EventTypes;
  bool Recursive = false;
  /// Interval-mode period in ms (at least 1000 used); read when the mode is set.
  int Interval = 30000;
  /// Automatic-mode quiet time in ms (at least 100 used); read when the mode is set.
  int IntervalAuto = 1000;
  std::function<void(TDiskMonitor *sender, const TChangeEvent &event)> OnChange;
  /// Asked when the session ends; may clear `canEndSession`.
  std::function<void(TDiskMonitor *sender, bool &canEndSession)> OnEndSessionQuery;

  /// While paused, notices are dropped and nothing is delivered.
  void Pause() { FPaused = true; }
  void Resume() { FPaused = false; }
  bool Paused() const { return FPaused; }
  /// The session is ending: asks the handler and, when it may, stops watching. True when it may end.
  bool QueryEndSession();

  /// Changes waiting for delivery.
  int QueueCount() const;
  const TFileDictionary &FileHistory() const { return FFileHistory; }

private:
  void Register();
  void Unregister();
  void AddWatch(const QString &folder, bool withSubfolders);
  void ReadNotices();
  void Notice(TChangeEventType type, const QString &path1, const QString &path2);
  void Remember(const QString &path);
  void Tick();
  /// Hands one change to OnChange; false when the handler destroyed the monitor.
  bool Deliver(const TChangeEvent &change);
  void ReduceQueue(QList<TChangeEvent> &queue) const;

  QString FFolder;
  TDiskMonitorMode FMonitorMode = mmNone;
  TChangeEventFilter FFilter = cefNone;
  bool FPaused = false;
  TChangeEvent FEmptyEvent{TChangeEventType::ctInterval};
  TFileDictionary FFileHistory;
  mutable std::mutex FQueueLock;
  QList<TChangeEvent> FQueue;
  int FNotifyHandle = -1;
  QHash<int, QString> FWatches;  // inotify watch -> folder (ending with "/")
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::unique_ptr<TThreadTimer> FUpdateTimer;  // last: destroyed first
};
