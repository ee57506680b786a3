#pragma once

// What the steps of an add share across their files (the read, the locks, the batch): private to
// base/. The add's rule for one file is in BaseAddingSteps.h.

#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BaseSession.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class EMyError;
class IProcessDisplay;

namespace talvenor::base::add {

/// Files in one batch at most.
constexpr int kBatchFiles = 500;
/// The status line's length, in characters, for a path shown in the display.
constexpr int kStatusChars = 128;
// Reading (BaseAddingRead.cpp)

/// The test hook told before a file is read (TRunTestHooks::FileRead).
using TReadHook = std::function<void(const QString &)>;
/// The file's tags and audio read into File (TBaseFile::InfoFromFile), Hook told first.
bool readFile(TBaseFile &File, TBaseFileInfoTypes Infos, const TBaseFileSources &Sources, const TReadHook &Hook,
              bool *HoldsAudio = nullptr);

/// A file as one look at it saw it: whether it is there, its size and change time.
struct TFileStamp {
  bool Exists = false;
  qint64 Size = 0;
  qint64 Sec = 0;
  long Nsec = 0;
  bool operator==(const TFileStamp &) const = default;
};

/// How the file is on disk now (nothing when it cannot be looked at).
TFileStamp fileStamp(const QString &Path);

/// A file checked and read for the add.
struct TPreparedFile {
  /// The file as it was before it was checked and read: the result holds while it still is.
  TFileStamp Stamp;
  QString Refusal;
  /// The record with the file's information; none when refused, or when reading raised.
  std::unique_ptr<TBaseFile> Read;
  /// What the read raised, when the add's worker read the file itself: that file's failure.
  std::exception_ptr Failed;
};

/// Checks File and, when it may be added, reads it into a copy of its record as it came, exactly
/// as the add reads it for a new row. Whether its content is audio comes from that read: one open
/// and one probe of the file serve both. Reader errors reach the caller (Stamp is set by then).
void prepareFile(TPreparedFile &Prepared, const TBaseFile &File, TBaseFileInfoTypes Infos,
                 const TBaseFileSources &Sources, const TReadHook &Hook, bool MustExist);

// Locks (BaseAddingLocks.cpp)

/// The session itself is gone, and with it every server lock it held.
bool lostSession(const EMyError &Error);
/// Errors after which the server has dropped the whole transaction.
bool replayable(const EMyError &Error);
/// The server lock of a folder of the base (in its clean spelling, compared exactly) that an
/// add's batch holds while it writes rows of files in it: two adds of one file make one row.
QString folderLockName(const QString &Database, const QString &Folder);

/// Takes the locks of the partition trees a batch of an add writes into (the archive has one of its
/// own), and checks, under them, that Partition and each of Targets still exist (Names: the names of
/// sub-partitions the add made or found): a sync of the tree, a delete of one of its partitions and
/// another add's batch into it wait for this batch, or it for them. The names of the locks taken
/// are appended to Taken, also when it raises.
void lockAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                   const QHash<int, QString> &Names, int WaitSeconds, const std::shared_ptr<IProcessDisplay> &Display,
                   QStringList &Taken);
/// What a batch that writes nothing checks instead, taking no lock and waiting for no one: that
/// Partition and each of Targets still exist.
void checkAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                    const QHash<int, QString> &Names);

/// The server locks a batch takes before its names' (TRunOptions::LockBatch), given back
/// when the batch ends: committed, failed or to be replayed.
class TBatchLocks {
public:
  TBatchLocks(TBaseSession &Session, const std::function<void(const QList<int> &, QStringList &)> &Lock,
              const QList<int> &Targets);
  ~TBatchLocks();
  TBatchLocks(const TBatchLocks &) = delete;
  TBatchLocks &operator=(const TBatchLocks &) = delete;

private:
  TBaseSession &FSession;
  QStringList FTaken;
};

}  // namespace talvenor::base::add
