// Adding files and folders to the music base (TBaseAdding): the records made for the paths, the
// run's frame, and the files handed to the files' loop (BaseAddRun.cpp), with sub-partitions per
// folder when asked (BaseAddingSubPartitions.cpp).
//
// One worker runs the whole add on a session of its own, so no statement of the main thread joins
// its transaction and the main thread never waits for the add's locks.
#include "base/BaseAdding.h"

#include "base/BaseAddingPrivate.h"
#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BasePartitionPrivate.h"
#include "base/BasePrivate.h"
#include "base/BaseRunFrame.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Values.h"

#include <QDateTime>

namespace {

using talvenor::base::TRunFrame;
using talvenor::base::TWaitCursor;
using talvenor::base::add::checkAddTarget;
using talvenor::base::add::lockAddTarget;

/// The files of Folder (and, with Recurse, of its sub-folders the search walks: not through links)
/// that the search for media left out of Found, and the sub-folders whose names are not UTF-8. A
/// media file whose own name is not UTF-8 is not among them: the add refuses it by name.
TLeftOutFiles leftOutFiles(const QString &Folder, const QStringList &Found, bool Recurse) {
  QHash<QString, QStringList> mediaByFolder;
  for (const QString &path : Found)
    mediaByFolder[path.left(path.lastIndexOf(u'/') + 1)] << path;
  TLeftOutFiles leftOut;
  QStringList folders{Folder};
  for (qsizetype i = 0; i < folders.size(); ++i) {
    talvenor::base::partition::TFolderEntries entries = talvenor::base::partition::listFolder(folders[i]);
    // Sub-folders count only where the add walks them.
    entries.NotUTF8.removeIf([Recurse](const QString &name) { return !Recurse || !name.endsWith(u'/'); });
    talvenor::base::partition::countLeftOut(leftOut, folders[i], entries, mediaByFolder.value(folders[i]));
    if (Recurse)
      for (const QString &name : entries.Folders)
        folders << folders[i] + name + u'/';
  }
  return leftOut;
}

/// One new record per media path (creation time now); the other paths counted in LeftOut.
void newRecords(const QStringList &Paths, TBaseFileList &Files, TLeftOutFiles &LeftOut) {
  const TDTime now(QDateTimeToDateTime(QDateTime::currentDateTime()));
  for (const QString &path : Paths) {
    if (!talvenor::base::partition::isMediaName(path)) {
      talvenor::base::partition::countNotMedia(LeftOut, path);
      continue;
    }
    auto file = std::make_unique<TBaseFile>();
    file->SetFullFileName(path);
    file->DBTimeCreate = now;
    Files.Add(std::move(file));
  }
}

}  // namespace

TAddResult TBaseAdding::AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                                 bool ShowProgress, const QString &BaseFolder) {
  FResult = {};
  TRunFrame frame(FSession, Progress);
  TBaseFileList files;
  newRecords(FileList, files, FResult.LeftOut);
  return addFiles(frame, Infos, files, Partition, ShowProgress, BaseFolder, false);
}

TAddResult TBaseAdding::AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition,
                                  bool ShowProgress) {
  FResult = {};
  TRunFrame frame(FSession, Progress);
  const TWaitCursor wait;
  TFileFind find;
  const QString folder = TFileUtil::AddSlash(BaseFolderPath(AFolder));
  const bool recurse = Infos.contains(bfiRecurse);
  find.FindFiles(folder, TExtension::GetMask(extMedia), recurse, false);
  FResult.LeftOut = leftOutFiles(folder, find.FoundFiles, recurse);
  TBaseFileList files;
  TLeftOutFiles notMedia;  // the search's mask took media only
  newRecords(find.FoundFiles, files, notMedia);
  // Found on disk: a file gone by the time the add reaches it is refused by name, not stored as a
  // record without a file.
  return addFiles(frame, Infos, files, Partition, ShowProgress, folder, true);
}

TAddResult TBaseAdding::AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                                 bool ShowProgress, const QString &BaseFolder) {
  FResult = {};
  TRunFrame frame(FSession, Progress);
  return addFiles(frame, Infos, BaseFileList, Partition, ShowProgress, BaseFolder, false);
}

TAddResult TBaseAdding::addFiles(TRunFrame &Frame, TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList,
                                 const TBasePartition &Partition, bool ShowProgress, const QString &BaseFolder,
                                 bool FoundOnDisk) {
  // One file, one row: the lookups compare folders as stored, in their clean spelling.
  for (int i = 0; i < BaseFileList.Count(); ++i)
    if (TString &folder = BaseFileList.Items(i)->Folder; BaseFolderPath(folder.AsString()) != folder.AsString())
      folder = BaseFolderPath(folder.AsString());
  // The archive has no row: a sub-partition could not name it as its parent.
  if (Infos.contains(bfiSubPartitions) && Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("Error.AddFile.ArchiveSubPartitions")));
  Frame.Start(ShowProgress, LangText(QStringLiteral("ProcessFiles")), QString());
  Frame.OnWorker([&] {
    TBaseSession &WorkerSession = Frame.Session();
    QHash<int, QString> names;
    const TRunOptions run = Frame.Options({
        .Infos = Infos,
        .Target = Partition.DBID,
        // With sub-partitions each file goes to its folder's, as the walk sets it.
        .KeepFilePartitions = Infos.contains(bfiSubPartitions),
        .MustExist = FoundOnDisk,
        // The tree is locked by each batch, from after its files were read to its commit, never
        // across the reading: a move, a delete or another add's batch in the tree waits for one
        // batch at most. A batch replayed after a lost session takes the lock again.
        .LockBatch =
            [&WorkerSession, &Partition, &names, display = Frame.Display(),
             wait = FSession.RunTreeLockWaitSeconds()](const QList<int> &Targets, QStringList &Taken) {
              lockAddTarget(WorkerSession, Partition, Targets, names, wait, display, Taken);
            },
        .CheckBatch = [&WorkerSession, &Partition,
                       &names](const QList<int> &Targets) { checkAddTarget(WorkerSession, Partition, Targets, names); },
    });
    if (Infos.contains(bfiSubPartitions))
      addWithSubPartitions(BaseFileList, Partition, BaseFolder, Frame, run, names);
    else
      DoAddFiles(BaseFileList, run, FResult);
  });
  FResult.Canceled = Progress.OperationCanceled;
  Frame.Finish(FResult.Failed);
  return FResult;
}
