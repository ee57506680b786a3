// An add with sub-partitions: one partition per folder below the add's folder, found by its
// folder or made, before the files go into them (TBaseAdding::addWithSubPartitions).
#include "base/BaseAdding.h"

#include "base/BaseAddingPrivate.h"
#include "base/BaseFile.h"
#include "base/BaseFolderTree.h"
#include "base/BasePartitionPrivate.h"
#include "base/BaseRecords.h"
#include "base/BaseRunFrame.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/File_Functions.h"

namespace {

using talvenor::base::TRunFrame;
using talvenor::base::TWaitCursor;
using talvenor::base::add::kStatusChars;
using talvenor::base::add::TBatchLocks;

/// The folder tree of an add with sub-partitions walked from its root: each folder's partition
/// found by its folder or made, the files in the order of the walk with the partitions of their
/// folders. Stops at the user's cancel.
class TSubPartitionWalk {
public:
  TSubPartitionWalk(TBaseSession &Session, TRunProgress &Progress, QHash<int, QString> &Names)
      : FSession(Session), FProgress(Progress), FDisplay(Progress.ProcDisplay), FNames(Names) {}

  TBaseFileRefList Ordered;
  /// Sub-partitions made.
  int Made = 0;

  /// The walk from Root, inside a write: the write's rollback takes back the partitions it made,
  /// and the walk starts again from nothing.
  void Walk(TBaseFolderTree &Root) {
    FSession.OnRolledBack([this] {
      Ordered.Clear();
      Made = 0;
    });
    Visit(Root);
  }

private:
  void Visit(TBaseFolderTree &Node) {
    if (FDisplay) {
      FDisplay->ProcessName(TFileUtil::CompactPath(Node.FullFolder, kStatusChars));
      FDisplay->ProcessInc(1);
    }
    if (FProgress.IsCanceled())
      return;
    for (int i = 0; i < Node.BaseFiles->Count(); ++i) {
      TBaseFile *file = Node.BaseFiles->Items(i);
      file->Partition.DBID = Node.PartitionID;
      Ordered.Add(file);
    }
    // The children's rows looked up together; what AddPartition by folder finds for each.
    QStringList folders;
    for (const auto &child : Node.Children)
      folders << child->FullFolder;
    const QHash<QString, int> existing =
        talvenor::base::partition::childPartitions(FSession, Node.PartitionID, folders);
    for (const auto &child : Node.Children) {
      {
        TBasePartition partition;
        partition.ParentID = Node.PartitionID;
        partition.Name = child->LastFolder;
        partition.Folder = child->FullFolder;
        partition.Sync = false;
        // The record goes with this block; the walk starts again from nothing (Walk).
        const TBaseWriteScratch scratch(FSession);
        if (talvenor::base::partition::findOrMakePartition(FSession, partition, existing))
          ++Made;
        child->PartitionID = partition.DBID.AsInteger();
      }
      FNames.insert(child->PartitionID, child->LastFolder);
      Visit(*child);
    }
  }

  TBaseSession &FSession;
  TRunProgress &FProgress;
  const std::shared_ptr<IProcessDisplay> FDisplay;
  QHash<int, QString> &FNames;
};

}  // namespace

void TBaseAdding::addWithSubPartitions(TBaseFileList &BaseFileList, const TBasePartition &Partition,
                                       const QString &BaseFolder, TRunFrame &Frame, const TRunOptions &Run,
                                       QHash<int, QString> &Names) {
  TBaseSession &Session = *Run.Session;
  const TWaitCursor wait;
  const QString baseFolder = BaseFolderPath(BaseFolder);
  TBaseFolderTree root(nullptr, baseFolder, baseFolder);
  root.PartitionID = Partition.DBID.AsInteger();
  root.AddFiles(BaseFileList);
  if (const std::shared_ptr<IProcessDisplay> display = Frame.Display()) {
    display->ProcessMax(root.AllCount());
    display->ProcessPosition(0);
    display->ProcessName(QString());
  }
  TSubPartitionWalk walk(Session, *Run.Progress, Names);
  {
    // The sub-partitions in one transaction, under the tree's lock: committing each alone waits
    // for the disk each time.
    const TBatchLocks tree(Session, Run.LockBatch, {});
    RunBaseWrite(Session, [&] { walk.Walk(root); });
    Frame.PartitionsMade += walk.Made;
  }
  // Each file into its folder's partition, as the walk set it (Run.KeepFilePartitions).
  DoAddFiles(walk.Ordered, Run, FResult);
}
