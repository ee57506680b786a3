// The file list's delete of many rows, batch by batch on a worker.
#include "base/BaseFileRemoval.h"

#include "base/BasePrivate.h"
#include "base/BaseRun.h"
#include "base/BaseRunFrame.h"
#include "base/BaseSession.h"
#include "config/Class_Debug.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/File_Functions.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <utility>

using talvenor::base::TRunFrame;

namespace {

constexpr int kBatchRows = 1000;
std::atomic<int> batchRows{kBatchRows};
std::function<void(int)> &batchDoneHook() {
  static std::function<void(int)> hook;
  return hook;
}

}  // namespace

int TBaseFileRemoval::BatchRows() { return batchRows; }
void TBaseFileRemoval::SetBatchRowsForTests(int Rows) { batchRows = Rows > 0 ? Rows : kBatchRows; }
void TBaseFileRemoval::SetBatchDoneHookForTests(std::function<void(int)> Hook) { batchDoneHook() = std::move(Hook); }

TFileRemovalResult TBaseFileRemoval::Run(const std::vector<TFileRemovalRow> &Rows) {
  TFileRemovalResult result;
  result.Asked = int(Rows.size());
  TRunProgress progress;
  progress.ProcDisplay = Display;
  TRunFrame frame(FSession, progress);
  frame.Start(!Display, Title, Title);
  const std::shared_ptr<IProcessDisplay> display = frame.Display();
  if (display) {
    display->ProcessMax(int(Rows.size()));
    display->ProcessStart();
  }
  const size_t batch = size_t(BatchRows());
  const std::function<void(int)> batchDone = batchDoneHook();
  frame.OnWorker([&] {
    TBaseFileStore store(frame.Session());
    bool anyDone = false;
    for (size_t first = 0; first < Rows.size(); first += batch) {
      if (progress.IsCanceled()) {
        result.Cancelled = true;
        break;
      }
      const size_t last = std::min(Rows.size(), first + batch);
      QList<int> ids, fades;
      QHash<int, QString> shown;
      QHash<int, const TFileRemovalRow *> byId;
      for (size_t i = first; i < last; ++i) {
        const TFileRemovalRow &row = Rows[i];
        // The disk first, with no row locked: a slow share would hold the rows for its look. A
        // file that is there was never asked about; one that cannot be looked at keeps its row.
        if (MissingOnly && QFileInfo::exists(row.FullName))
          continue;
        if (MissingOnly && !talvenor::base::isGone(row.FullName)) {
          result.Stayed << row.FullName;
          continue;
        }
        ids << row.Id;
        shown.insert(row.Id, row.FullName);
        byId.insert(row.Id, &row);
        if (row.ListedFade > 0)
          fades << row.ListedFade;
      }
      TBaseFileStore::TRowsRemoved done;
      try {
        // A file leaves the disk by the path its row holds: a row another workstation gave
        // another path meanwhile stays, or its file would be the wrong one.
        const bool byShownPath = MissingOnly || (FromDisk && FRemoval == TFileRemoval::Delete);
        done = store.RemoveFileRows(ids, fades, FRemoval, byShownPath ? &shown : nullptr);
      } catch (const std::exception &e) {
        // What was committed stays done and is told beside why the rest was not.
        if (!anyDone)
          throw;
        TDebug::Log(QStringLiteral("File list: the delete stopped"), e);
        result.Error = std::current_exception();
        break;
      }
      anyDone = true;
      result.Removed << done.Removed;
      result.ArchivedInstead << done.ArchivedInstead;
      result.Gone << done.Gone;
      for (const int id : done.Gone)
        result.GoneNames << byId.value(id)->FullName;
      for (const int id : done.Changed)
        result.Stayed << byId.value(id)->FullName;
      // A file leaves the disk only with its row, after the row's commit.
      if (FromDisk && FRemoval == TFileRemoval::Delete)
        for (const int id : done.Removed) {
          const QString &name = byId.value(id)->FullName;
          if (done.ArchivedInstead.contains(id)) {
            if (QFileInfo::exists(name))
              result.KeptOnDisk << name;
          } else if (QFileInfo::exists(name) && !TFileUtil::DeleteFile(name, Recycle)) {
            TDebug::Log(QStringLiteral("File list: the file stays on disk: ") + name);
            result.KeptOnDisk << name;
          }
        }
      if (display)
        display->ProcessInc(int(last - first));
      if (batchDone)
        batchDone(int(result.Removed.size()));
    }
  });
  frame.Finish(0);
  return result;
}
