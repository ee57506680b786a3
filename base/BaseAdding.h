#pragma once

// Adding files and folders to the music base: the add (BaseAdding.cpp), sub-partitions per folder
// (BaseAddingSubPartitions.cpp), and the files' loop with its batches, duplicates, the archive
// and files found again by name and size (BaseAddRun.cpp and the steps it uses).

#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BaseRun.h"
#include "base/BaseSession.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace talvenor::base {
class TRunFrame;
}

/// What one add did.
struct TAddResult {
  int Added = 0;
  int Ignored = 0;
  /// Files of the add that were refused or failed (logged one by one), and those files and why.
  int Failed = 0;
  TFailedFiles FailedFiles;
  /// What AddFolder or AddFiles of paths saw and did not add.
  TLeftOutFiles LeftOut;
  /// Files stored with tag values cut to fit their columns.
  TCutTexts TextsCut;
  /// The user cancelled the add in its display.
  bool Canceled = false;
};

/// One add of files, from a window's command (or a sync, or a media list): made over the session
/// on the spot, it runs the add and returns what it did. Called on the main thread (or a worker
/// that may wait); one worker of its own session runs the whole add while the caller waits.
class TBaseAdding {
public:
  explicit TBaseAdding(TBaseSession &Session) : FSession(Session) {}
  TBaseAdding(const TBaseAdding &) = delete;
  TBaseAdding &operator=(const TBaseAdding &) = delete;

  /// The display and cancel of this object's adds: a display set before an add (a test's hook)
  /// is the add's, else one is made for it when it shows progress.
  TRunProgress Progress;

  /// Adds file records to a partition. With bfiSubPartitions each folder below BaseFolder gets a
  /// sub-partition of the target (the archive is refused as target). Failing files are logged one
  /// by one and summed up in one report. Every folder is taken in its clean spelling
  /// (BaseFolderPath), as the rows it is compared with are.
  TAddResult AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                      bool ShowProgress, const QString &BaseFolder);
  /// One new record per path (creation time now), then the form above; the paths that are not
  /// media in LeftOut.
  TAddResult AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                      bool ShowProgress, const QString &BaseFolder);
  /// The media files of the folder (below it with bfiRecurse), BaseFolder the folder; the other
  /// files, and sub-folders whose names are not UTF-8, in LeftOut.
  TAddResult AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition,
                       bool ShowProgress);
  /// What the last add did before the error it raised (what it left out, the files that failed
  /// before it): a window tells the user of them also then.
  const TAddResult &SoFar() const { return FResult; }
  /// The files' loop of an add or a sync, on the calling worker, through Run.Session, with
  /// Run.Progress's display and cancel; counts into Result as its batches end, also up to an error
  /// it raises. A sync runs its new and changed files through it.
  static void DoAddFiles(TBaseFileList &FilesList, const TRunOptions &Run, TAddResult &Result);

private:
  TBaseSession &FSession;
  TAddResult FResult;

  /// The add of the files in its frame, from the start of its display to its end.
  TAddResult addFiles(talvenor::base::TRunFrame &Frame, TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList,
                      const TBasePartition &Partition, bool ShowProgress, const QString &BaseFolder, bool FoundOnDisk);
  /// The files sorted into sub-partitions below BaseFolder, then DoAddFiles; on the add's worker.
  /// Names, the sub-partitions' names by identifier, for the batches' refusals.
  void addWithSubPartitions(TBaseFileList &BaseFileList, const TBasePartition &Partition, const QString &BaseFolder,
                            talvenor::base::TRunFrame &Frame, const TRunOptions &Run, QHash<int, QString> &Names);
};
