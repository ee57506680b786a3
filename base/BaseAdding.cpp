// Adding files and folders to the music base: the add loop with its batches, duplicates, the
// archive and files found again by name and size, sub-partitions per folder (TBaseAdding).
//
// One worker runs the whole add on a session of its own, so no statement of the main thread joins
// its transaction and the main thread never waits for the add's locks. Files are committed in
// batches (500 files or half a second), each file inside a savepoint: a failing file is rolled
// back alone with the reference rows it made. A deadlock or a lost session replays the batch once
// from the records as they were before it; a second one stops the add.
#include "base/BaseAdding.h"

#include "base/BaseAddingSteps.h"
#include "base/BaseFiles.h"
#include "base/BaseRecords.h"
#include "base/BasePartitionPrivate.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseFile.h"
#include "base/BasePrivate.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Values.h"
#include "media/MediaContent.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>

#include <errmsg.h>
#include <fcntl.h>
#include <mysqld_error.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::base::add {

TAddDecision decideAdd(int ArchiveRow, int AnyRow, int AnyPartition, int Target, bool Duplicates, bool Refresh) {
  if (ArchiveRow != -1)
    return {TAddDecision::TakeOver, TAddDecision::Added, ArchiveRow};
  if (AnyRow == -1)
    return {TAddDecision::Insert, TAddDecision::Added, -1};
  if (AnyPartition == Target && !Refresh)
    return {TAddDecision::Skip, TAddDecision::None, -1};
  if (!Duplicates)
    return {TAddDecision::Skip, TAddDecision::Ignored, -1};
  return {TAddDecision::TakeOver, TAddDecision::Ignored, AnyRow};
}

namespace {
std::function<void(const QString &)> &fileReadHook() {
  static std::function<void(const QString &)> hook;
  return hook;
}
}  // namespace

void SetFileReadHook(std::function<void(const QString &)> Hook) { fileReadHook() = std::move(Hook); }

namespace {
std::atomic<std::chrono::milliseconds::rep> &batchTimeMs() {
  static std::atomic<std::chrono::milliseconds::rep> ms{500};
  return ms;
}
}  // namespace

std::chrono::milliseconds SetBatchTime(std::chrono::milliseconds Time) {
  return std::chrono::milliseconds(batchTimeMs().exchange(Time.count()));
}

}  // namespace talvenor::base::add

namespace {

/// The file's tags and audio read into File (TBaseFile::InfoFromFile), the test hook told first.
bool readFile(TBaseFile &File, TBaseFileInfoTypes Infos, const TBaseFileSources &Sources, bool *HoldsAudio = nullptr) {
  if (const auto &hook = talvenor::base::add::fileReadHook())
    hook(File.FullFileName());
  return File.InfoFromFile(Infos, Sources, HoldsAudio);
}

}  // namespace

namespace {

using talvenor::base::isGone;
using talvenor::base::TWaitCursor;
using talvenor::base::add::decideAdd;
using talvenor::base::add::TAddDecision;

constexpr int kBatchFiles = 500;
/// How often a batch ends before a file that changed, or whose row changed, after it was read.
constexpr int kReadTries = 3;
/// How long a batch may go on before it commits (SetBatchTime).
std::chrono::milliseconds batchTime() { return std::chrono::milliseconds(talvenor::base::add::batchTimeMs().load()); }
constexpr int kStatusChars = 128;
/// The columns File_Name and File_Path, in characters.
constexpr qsizetype kNameChars = 255;
constexpr qsizetype kFolderChars = 4096;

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

/// The session itself is gone, and with it every server lock it held.
bool lostSession(const EMyError &Error) {
  return Error.ErrorCode() == CR_SERVER_GONE_ERROR || Error.ErrorCode() == CR_SERVER_LOST;
}

/// Takes the locks of the partition trees a batch of an add writes into (the archive has one of its
/// own), and checks, under them, that Partition and each of Targets still exist (Names: the names of
/// sub-partitions the add made or found): a sync of the tree, a delete of one of its partitions and
/// another add's batch into it wait for this batch, or it for them. The names of the locks taken
/// are appended to Taken, also when it raises.
void lockAddTarget(TBaseSession &Session, const TBasePartition &Partition, const QList<int> &Targets,
                   const QHash<int, QString> &Names, int WaitSeconds, const std::shared_ptr<IProcessDisplay> &Display,
                   QStringList &Taken) {
  using namespace talvenor::base::partition;
  const int id = Partition.DBID.AsInteger();
  const QString name = Partition.Name.AsString();
  const auto waiting = [&Display](const QString &holder) {
    if (Display)
      Display->ProcessName(LangFormat(QStringLiteral("WaitingForWorkstation"), holder));
  };
  if (Partition.IsArchive()) {
    const QString tree = treeLockName(Session.Database(), 0);
    QString holder;
    if (!Session.TakeNamedLock(tree, WaitSeconds, holder, waiting))
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Busy"), name, holder));
    Taken << tree;
    return;
  }
  QList<int> roots{id};
  QStringList names{name};
  for (const int target : Targets)
    if (!roots.contains(target)) {
      roots << target;
      names << Names.value(target, name);
    }
  const std::vector<TPartitionRow> rows = lockedPartitionRows(Session, roots, WaitSeconds, names, waiting, &Taken);
  for (qsizetype i = 0; i < roots.size(); ++i)
    if (std::none_of(rows.begin(), rows.end(),
                     [root = roots[i]](const TPartitionRow &row) { return row.Id == root; })) {
      // A base replaced since the add began has lost the partitions it made: that is the news.
      Session.CheckNotRestored();
      throw Exception(LangFormat(QStringLiteral("Error.Partition.Gone"), names[i]));
    }
}

/// The server locks a batch takes before its names' (TAddRunOptions::LockBatch), given back
/// when the batch ends: committed, failed or to be replayed.
class TBatchLocks {
public:
  TBatchLocks(TBaseSession &Session, const std::function<void(const QList<int> &, QStringList &)> &Lock,
              const QList<int> &Targets)
      : FSession(Session) {
    if (!Lock)
      return;
    try {
      Lock(Targets, FTaken);
    } catch (...) {
      FSession.ReleaseNamedLocks(FTaken);
      throw;
    }
  }
  ~TBatchLocks() { FSession.ReleaseNamedLocks(FTaken); }
  TBatchLocks(const TBatchLocks &) = delete;
  TBatchLocks &operator=(const TBatchLocks &) = delete;

private:
  TBaseSession &FSession;
  QStringList FTaken;
};

/// Errors after which the server has dropped the whole transaction.
bool replayable(const EMyError &Error) {
  return ChosenAsDeadlockVictim(Error) || Error.ErrorCode() == ER_LOCK_WAIT_TIMEOUT || lostSession(Error);
}

/// Why the file cannot be added as named (a language text); empty when it can, as far as its name
/// and entry tell (its content is told by the read, see prepareFile). A missing file can, unless
/// MustExist: it is added without information, as a record of a media list may name one; a file
/// found on disk by a folder add or a sync and gone since is refused.
QString refusal(const TBaseFile &File, bool MustExist) {
  const QString name = File.Name.AsString();
  const QString folder = File.Folder.AsString();
  // The file system handed a name that is not UTF-8: it cannot be stored or found again.
  if (name.contains(QChar::ReplacementCharacter) || folder.contains(QChar::ReplacementCharacter))
    return LangText(QStringLiteral("Error.AddFile.NotUTF8"));
  if (name.toUcs4().size() > kNameChars || folder.toUcs4().size() > kFolderChars)
    return LangText(QStringLiteral("Error.AddFile.TooLong"));
  const QByteArray path = QFile::encodeName(File.FullFileName());
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0) {
    // Only a file that is not there is gone; one this user may not look at is unreadable.
    if (!isGone(File.FullFileName()))
      return LangText(QStringLiteral("Error.AddFile.Unreadable"));
    return MustExist ? LangText(QStringLiteral("Error.AddFile.Gone")) : QString();
  }
  // A FIFO or device would block or never end the read; a link loop or a dangling link is no file.
  if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
    return LangText(QStringLiteral("Error.AddFile.NotRegular"));
  if (status.st_size == 0)
    return LangText(QStringLiteral("Error.AddFile.Empty"));
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return LangText(QStringLiteral("Error.AddFile.Unreadable"));
  ::close(fd);
  return {};
}

/// A file as one look at it saw it: whether it is there, its size and change time.
struct TFileStamp {
  bool Exists = false;
  qint64 Size = 0;
  qint64 Sec = 0;
  long Nsec = 0;
  bool operator==(const TFileStamp &) const = default;
};

TFileStamp fileStamp(const QString &Path) {
  struct stat status {};
  if (::stat(QFile::encodeName(Path).constData(), &status) != 0)
    return {};
  return {true, qint64(status.st_size), qint64(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
}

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
                 const TBaseFileSources &Sources, bool MustExist) {
  auto file = std::make_unique<TBaseFile>();
  file->Assign(File);
  file->DBID = TInteger();
  Prepared.Stamp = fileStamp(file->FullFileName());
  Prepared.Read.reset();
  Prepared.Refusal = refusal(*file, MustExist);
  if (!Prepared.Refusal.isEmpty())
    return;
  bool audio = true;  // a missing file the add may take has no content to judge
  readFile(*file, Infos, Sources, &audio);
  if (!audio) {
    Prepared.Refusal = LangText(QStringLiteral("Error.AddFile.NoAudio"));
    return;
  }
  Prepared.Read = std::move(file);
}

/// The lowest row of exactly that name and size whose stored file is gone; -1 for none.
int findMovedFile(TBaseSession &Session, const QString &Name, qint64 Size) {
  QList<std::pair<int, QString>> rows;
  {
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Name`, `File_Path` FROM `File` WHERE `File_Name` = "
                                ":File_Name AND `File_Size` = :File_Size ORDER BY `File_Id`"));
    query.ParamByName(QStringLiteral("File_Name")).SetAsString(Name);
    query.ParamByName(QStringLiteral("File_Size")).SetAsInteger(Size);
    query.Execute();
    for (; !query.Eof(); query.Next())
      if (query.AsString(1) == Name)
        rows.append({query.Value(0).toInt(), query.AsString(2) + query.AsString(1)});
  }
  // A row whose file only cannot be looked at keeps it: that file is still there.
  for (const auto &[id, stored] : rows)
    if (isGone(stored))
      return id;
  return -1;
}

/// A file that failed, reported once its batch has ended.
struct TFailedFile {
  QString Path;
  std::exception_ptr Error;
};

/// Thrown inside a batch when a file failed after it had written without a savepoint: the batch
/// is rolled back and run again with a savepoint per file.
struct TReplayCarefully {};

/// Thrown inside a batch, before the file wrote anything, when the file must be read before the
/// batch's locks: it changed since it was read, or it takes over a row it was not read over as
/// the batch holds the row now. The batch ends before it, and the next one reads it first.
struct TReadFirst {
  int Row = -1;  ///< the row to read the file over; -1: the file changed, read it again
  bool Moved = false;
  bool MustExist = false;  ///< for the file read again
};

/// A file read over the row it takes over, before the batch that writes it took any lock.
struct TReadOver {
  int Row = -1;
  bool Moved = false;
  TFileStamp Stamp;
  /// The row as it was read (rowState), before the file was read over it.
  QString Stored;
  /// The row with the file read over it; none when the row was gone.
  std::unique_ptr<TBaseFile> Read;
  std::exception_ptr Failed;
};

/// What of a stored row the reading of a file over it depends on and a take-over writes back:
/// the row's state with its partition taken as Partition (the take-over moves it there first),
/// and its fade by name.
QString rowState(TBaseFile &Row, const TInteger &Partition) {
  const TInteger stored = Row.Partition.DBID;
  Row.Partition.DBID = Partition;
  QString state = Row.GetStateText();
  Row.Partition.DBID = stored;
  return state + Row.BaseFade.Name.AsString();
}

/// Reads the files' information ahead of the add, on a pool of its own, while the add's worker
/// talks to the server (prepareFile). The reads start a window ahead of the file the worker
/// reaches; the worker takes a file's result when it is done.
class TReadAhead {
public:
  TReadAhead(TBaseFileList &Files, TBaseFileInfoTypes Infos, const TBaseFilePresets &Presets, bool MustExist)
      : FFiles(Files), FInfos(Infos), FMustExist(MustExist), FSlots(size_t(Files.Count())) {
    // The readers ask no session: theirs are new files, whose rows hold no waveform to learn of.
    FSources.Presets = Presets;
    // A single file has nothing to overlap with: the worker reads it.
    if (Files.Count() < 2)
      return;
    FReads.resize(size_t(Files.Count()));
    FPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kReaders));
  }
  ~TReadAhead() {
    FPool.clear();  // reads not started yet are not needed any more
    FPool.waitForDone();
  }
  TReadAhead(const TReadAhead &) = delete;
  TReadAhead &operator=(const TReadAhead &) = delete;

  /// The file's result, waiting for its read; none when the caller must read.
  const TPreparedFile *Take(int Index) {
    if (FReads.empty())
      return nullptr;
    for (; FStarted < int(FReads.size()) && FStarted <= Index + kAhead; ++FStarted)
      FReads[size_t(FStarted)] = QtConcurrent::run(&FPool, [this, index = FStarted] { read(index); });
    FReads[size_t(Index)].waitForFinished();
    return &FSlots[size_t(Index)];
  }
  /// Whether the file's read ahead has ended (false when the worker reads every file itself).
  bool Ready(int Index) const {
    return Index < FStarted && size_t(Index) < FReads.size() && FReads[size_t(Index)].isFinished();
  }
  /// The files before Index are committed: their results are no longer needed.
  void Done(int Index) {
    auto spent = std::make_shared<std::vector<std::unique_ptr<TBaseFile>>>();
    for (int i = FReleased; i < Index; ++i)
      if (FSlots[size_t(i)].Read)
        spent->push_back(std::move(FSlots[size_t(i)].Read));
    FReleased = std::max(FReleased, Index);
    // Destroyed on the pool: the worker is the add's narrowest part.
    if (!spent->empty() && !FReads.empty())
      FCleanup = QtConcurrent::run(&FPool, [spent] { spent->clear(); });
  }

private:
  static constexpr int kReaders = 4;
  static constexpr int kAhead = kBatchFiles;

  void read(int Index) {
    TPreparedFile &prepared = FSlots[size_t(Index)];
    try {
      prepareFile(prepared, *FFiles.Items(Index), FInfos, FSources, FMustExist);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the worker reads again and reports it
      prepared.Refusal.clear();
      prepared.Read.reset();
    }
  }

  TBaseFileList &FFiles;
  const TBaseFileInfoTypes FInfos;
  TBaseFileSources FSources;
  const bool FMustExist;
  std::vector<TPreparedFile> FSlots;
  std::vector<QFuture<void>> FReads;  // none: the worker reads every file itself
  QFuture<void> FCleanup;
  QThreadPool FPool;  // last: its threads end before what they read into goes
  int FStarted = 0;
  int FReleased = 0;
};

/// The rows registered under the names of the batch's files, read with one statement, so that a
/// file's two name-and-folder lookups need no statement of their own. The add's own writes are
/// entered as they happen; after a rollback it is read again.
class TRegisteredRows {
public:
  void Clear() {
    FFrom = FTo = 0;
    FByPath.clear();
    FPathOf.clear();
  }
  bool Covers(int Index) const { return Index >= FFrom && Index < FTo; }
  /// The rows of the names of files From..To-1.
  void Load(TBaseSession &Session, TBaseFileList &Files, int From, int To) {
    Clear();
    QSet<QString> names;
    for (int i = From; i < To; ++i)
      names.insert(Files.Items(i)->Name.AsString());
    QStringList literals;
    for (const QString &name : names)
      literals << TDBQuery::SQLLiteral(name);
    // The collation narrows; exact names and folders are compared here, as FindFileID does.
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT `File_Id`, `Partition_Id`, `File_Name`, `File_Path` FROM `File` WHERE "
                                "`File_Name` IN (%1) ORDER BY `File_Id`")
                     .arg(literals.join(u',')));
    query.Execute();
    for (; !query.Eof(); query.Next()) {
      const QString name = query.AsString(2);
      if (!names.contains(name))
        continue;
      // A row stored in another spelling of its folder is the file's row too.
      const QString path = BaseFolderPath(query.AsString(3)) + name;
      const int id = query.Value(0).toInt();
      FByPath[path].append({id, query.IsNull(1) ? 0 : query.Value(1).toInt()});
      FPathOf.insert(id, path);
    }
    FFrom = From;
    FTo = To;
  }
  /// FindFileID from the rows read; false when it cannot answer (no folder: any folder counts).
  bool Find(const QString &Name, const QString &Folder, bool FromArchive, int &FileID, int &PartitionID) const {
    if (Folder.isEmpty())
      return false;
    FileID = PartitionID = -1;
    for (const TRow &row : FByPath.value(Folder + Name))
      if (!FromArchive || row.Partition == 0) {
        FileID = row.Id;
        PartitionID = row.Partition;
        break;
      }
    return true;
  }
  /// A row of the file waits to be inserted: it is found as there, without identifier yet.
  void Pending(const TBaseFile &File) {
    FByPath[File.Folder.AsString() + File.Name.AsString()].append({kPending, File.Partition.DBID.AsInteger()});
  }
  /// The waiting rows were inserted (each then told by Saved) or dropped.
  void DropPending() {
    for (QList<TRow> &rows : FByPath)
      rows.removeIf([](const TRow &row) { return row.Id == kPending; });
  }
  /// The file's row as it was just saved.
  void Saved(const TBaseFile &File) {
    const int id = File.DBID.AsInteger();
    if (const auto old = FPathOf.constFind(id); old != FPathOf.constEnd()) {
      QList<TRow> &rows = FByPath[*old];
      rows.removeIf([id](const TRow &row) { return row.Id == id; });
    }
    const QString path = File.Folder.AsString() + File.Name.AsString();
    QList<TRow> &rows = FByPath[path];
    const auto at = std::find_if(rows.begin(), rows.end(), [id](const TRow &row) { return row.Id > id; });
    rows.insert(at, {id, File.Partition.DBID.AsInteger()});
    FPathOf.insert(id, path);
  }

  static constexpr int kPending = -2;

private:
  struct TRow {
    int Id;
    int Partition;  // 0: the archive
  };
  int FFrom = 0;
  int FTo = 0;
  QHash<QString, QList<TRow>> FByPath;
  QHash<int, QString> FPathOf;
};

/// New file rows of a batch inserted many to a statement instead of one statement and an
/// identifier query each. The server hands a multi-row insert consecutive identifiers (with its
/// increment) unless its lock mode interleaves them; then nothing is deferred.
class TFileInserter {
public:
  TFileInserter(TBaseSession &Session, TBaseFiles &Files) : FSession(Session), FFiles(Files), FRow(Session) {
    auto lock = Session.Lock();
    TDBQuery &query = Session.Query();
    query.SetSQL(QStringLiteral("SELECT @@innodb_autoinc_lock_mode, @@auto_increment_increment"));
    try {
      query.Execute();
    } catch (const EMyError &) {  // a server without these settings: a row at a time
      return;
    }
    FUsable = !query.Eof() && !query.IsNull(0) && query.Value(0).toInt() != 2;
    FIncrement = query.Eof() ? 1 : std::max(1, query.Value(1).toInt());
  }
  /// Whether the file can wait for the insert of its batch: a new row without a personal fade.
  bool Accepts(const TBaseFile &File) const {
    const TBaseFade &fade = File.BaseFade;
    return FUsable && File.DBID.IsNull() && !fade.Fade.IsPersonal && !fade.OldPersonal;
  }
  bool IsEmpty() const { return FPending.empty(); }
  bool IsFull() const { return int(FPending.size()) >= kRows; }
  /// The file waits for the insert of its batch; what SaveBaseFile does before its insert is done
  /// by Flush, as of now.
  void Add(TBaseFile &File) {
    FPending.push_back(&File);
    FAddedAt.push_back(QDateTimeToDateTime(QDateTime::currentDateTime()));
  }
  /// Inserts the waiting rows; each file then holds its identifier and is told to Saved. Any
  /// failure leaves the rows unknown: the caller replays the batch a file at a time.
  void Flush(const std::function<void(TBaseFile &)> &Saved) {
    std::vector<TBaseFile *> files;
    files.swap(FPending);
    std::vector<TDateTime> addedAt;
    addedAt.swap(FAddedAt);
    // The references of all waiting files with one lookup (the same rows a file at a time finds).
    FFiles.UpdateFileIDs(files);
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i]->IsStateChanged())
        files[i]->DBTimeChange = addedAt[i];
    std::vector<TBaseFile *> inserted;
    // One buffer for every statement of the add: a statement of 200 rows is larger than what
    // malloc keeps in its heaps, and giving it back to the system each time stalls every thread.
    QByteArray &sql = FSql;
    sql.resize(0);
    QString columns;
    const auto send = [&] {
      if (inserted.empty())
        return;
      FSession.ExecuteRaw(sql);
      TDBQuery &query = FSession.Query();
      query.SetSQL(QStringLiteral("SELECT LAST_INSERT_ID(), ROW_COUNT()"));
      query.Execute();
      if (query.Eof() || query.Value(1).toLongLong() != qint64(inserted.size()))
        throw Exception(QStringLiteral("A batch insert stored an unexpected number of rows"));
      const qint64 first = query.Value(0).toLongLong();
      for (size_t i = 0; i < inserted.size(); ++i) {
        TBaseFile &file = *inserted[i];
        const bool marked = file.DBID.IsMarked;
        file.DBID = int(first + qint64(i) * FIncrement);
        file.DBID.IsMarked = marked;
        file.BaseFade.StoreOldValues();
        Saved(file);
      }
      inserted.clear();
      sql.resize(0);
    };
    auto lock = FSession.Lock();
    for (TBaseFile *file : files) {
      file->FillFields();
      const QString text = TDBQuery::InsertSQL(file->TableName(), file->Fields);
      if (text != columns) {
        send();
        columns = text;
      }
      FRow.SetSQL(text);
      if (!file->FillQuery(FRow))
        continue;  // as a plain save: the record does not want its row
      QByteArray row = FRow.Rendered();
      if (row.endsWith(';'))
        row.chop(1);
      if (sql.isEmpty()) {
        sql.append(row);
      } else {
        const qsizetype values = row.indexOf(" VALUES (") + 8;
        sql.append(',').append(row.constData() + values, row.size() - values);
      }
      inserted.push_back(file);
    }
    send();
  }
  void Clear() {
    FPending.clear();
    FAddedAt.clear();
  }

private:
  static constexpr int kRows = 200;
  TBaseSession &FSession;
  TBaseFiles &FFiles;
  TDBQuery FRow;
  bool FUsable = false;
  int FIncrement = 1;
  std::vector<TBaseFile *> FPending;
  std::vector<TDateTime> FAddedAt;  // when each waiting file was taken
  QByteArray FSql;
};

/// How one add runs, fixed for all its files.
struct TAddOptions {
  TBaseFileInfoTypes Infos;
  bool ByNameSize = false;  ///< a file without row takes the row of a gone file of its name and size
  bool Refresh = false;     ///< a row already in place is read again (the sync hands only changed files)
  bool ToArchive = false;   ///< the target is the archive: each file keeps the partition it names
  bool MustExist = false;   ///< the files were found on disk: one gone since is refused
  TInteger Partition;
  /// The fade presets the files are read with (TAddRunOptions).
  TBaseFilePresets Presets;
  /// After a lost session, before the batch is replayed (TAddRunOptions); none: nothing to take.
  std::function<void()> RetakeLocks;
  /// Before each batch's names' locks (TAddRunOptions); none: the run holds its locks itself.
  std::function<void(const QList<int> &, QStringList &)> LockBatch;
  /// The tables the add inserted reference rows into (TAddRunOptions); not owned.
  QSet<int> *Inserted = nullptr;
};

/// One batch as it ended: the files from its start to End were handled (committed), with these
/// counts and failures; Stopped when the user cancelled in it.
struct TAddBatch {
  int End = 0;
  int Added = 0;
  int Ignored = 0;
  std::vector<TFailedFile> Failed;
  bool Stopped = false;
};

/// The steps of an add, over the state it keeps between files: read (the read-ahead's result),
/// match (the rows of the file's name and folder, then decideAdd), write (the row taken over, or
/// inserted with its batch), and the batch with its replay. Runs on the add's worker.
class TAddRun {
public:
  TAddRun(TBaseSession &Session, TBaseFileList &Files, const TAddOptions &Options,
          std::shared_ptr<IProcessDisplay> Display, std::function<bool()> Canceled)
      : FSession(Session),
        FFiles(Files),
        FOptions(Options),
        FSources{Options.Presets, &Session},
        FDisplay(std::move(Display)),
        FCanceled(std::move(Canceled)),
        FReader(Files, Options.Infos, Options.Presets, Options.MustExist),
        FBaseFiles(Session, TAddReferences{&FReferenceIDs, Options.Inserted}),
        FInserter(Session, FBaseFiles) {}
  ~TAddRun() {
    // A saved record's list would index the whole list again after each insert; nothing reads
    // that index while the add runs, so each list is indexed once at the end.
    for (TBaseDataListCommon *list : FLists)
      list->UpdateHash();
  }
  TAddRun(const TAddRun &) = delete;
  TAddRun &operator=(const TAddRun &) = delete;

  /// The files from Next on, in one transaction, until the batch is full, its time is up or the
  /// user cancels. A file that fails after it wrote is rolled back alone only inside a
  /// savepoint; savepoints cost a statement per file, so the batch runs without them (and with
  /// its new rows inserted together) and is replayed with them, a row at a time, when such a
  /// failure happens. A deadlock or a lost session replays it once as it came; a second raises.
  /// A lost session first takes again the locks the add needs, or stops it (RetakeLocks).
  TAddBatch Batch(int Next) {
    std::vector<std::unique_ptr<TBaseFile>> before;  // the batch's records as they came
    FCareful = false;
    int lostSessions = 0;
    for (;;) {
      try {
        // The files are read before any lock is taken; the batch then holds its trees' locks
        // and those of the names its files bring, and only those, to its commit. Each batch sees
        // the rows and names of every batch committed before it.
        const std::vector<const TBaseData *> names = batchNames(Next);
        const TBatchLocks trees(FSession, FOptions.LockBatch, batchTargets(Next));
        const TReferenceNameLock batchLock(FSession, names);
        TAddBatch batch = runBatch(Next, before);
        done(batch.End);
        return batch;
      } catch (const TReplayCarefully &) {
        rollBack(Next, before);
        FCareful = true;
      } catch (const EMyError &e) {
        if (!replayable(e)) {
          // A base deleted or replaced since the batch before fails the batch's first look at its
          // tables in the server's words; it is said as the replacement it is.
          if (e.ErrorCode() == ER_BAD_DB_ERROR || e.ErrorCode() == ER_NO_SUCH_TABLE)
            FSession.CheckNotRestored();
          throw;
        }
        rollBack(Next, before);
        if (lostSessions++ > 0)
          throw;
        if (lostSession(e) && FOptions.RetakeLocks)
          FOptions.RetakeLocks();
      }
    }
  }

private:
  /// The file checked and read, before the batch that adds it takes any lock: read ahead, or by
  /// the worker when it was not, when its read raised, or when the file changed since (a file
  /// removed, emptied or replaced since it was read ahead is looked at again). Once per file.
  const TPreparedFile *prepare(int Index) {
    if (const auto again = FReadAgain.find(Index); again != FReadAgain.end()) {
      const bool mustExist = again->second;
      FReadAgain.erase(again);
      return readAgain(Index, mustExist);
    }
    if (const auto checked = FPrepared.constFind(Index); checked != FPrepared.constEnd())
      return *checked;
    TBaseFile &file = *FFiles.Items(Index);
    const TPreparedFile *prepared = FReader.Take(Index);
    const bool mustExist = FOptions.MustExist || (prepared && prepared->Stamp.Exists);
    if (prepared && fileStamp(file.FullFileName()) != prepared->Stamp)
      prepared = nullptr;
    if (!prepared || (prepared->Refusal.isEmpty() && !prepared->Read))
      return readAgain(Index, mustExist);
    FPrepared.insert(Index, prepared);
    return prepared;
  }

  /// The file read by the worker itself.
  const TPreparedFile *readAgain(int Index, bool MustExist) {
    TPreparedFile &own = FOwnReads[Index];
    own.Failed = nullptr;
    try {
      prepareFile(own, *FFiles.Items(Index), FOptions.Infos, FSources, MustExist);
    } catch (...) {
      own.Failed = std::current_exception();
    }
    FPrepared.insert(Index, &own);
    return &own;
  }

  /// The names new to the base that the files a batch from Next may reach bring: their tags are
  /// read first, outside any lock, and their names looked up; the rows found are the batch's
  /// (FFound), only the others are locked and looked up again under their locks.
  /// The batch is the files read by then: it waits for reads half a second at most (and one
  /// file's read), and not once the user cancels (FBatchEnd).
  std::vector<const TBaseData *> batchNames(int Next) {
    std::vector<const TBaseData *> names;
    const int end = std::min(FFiles.Count(), Next + kBatchFiles);
    const auto started = std::chrono::steady_clock::now();
    FBatchEnd = Next;
    for (; FBatchEnd < end; ++FBatchEnd) {
      if (FBatchEnd > Next && !FReader.Ready(FBatchEnd) &&
          (FCanceled() || std::chrono::steady_clock::now() - started >= batchTime()))
        break;
      if (const TPreparedFile *prepared = prepare(FBatchEnd); prepared->Read) {
        const std::vector<const TBaseData *> own = ResolvedNames(*prepared->Read);
        names.insert(names.end(), own.begin(), own.end());
      }
    }
    // The rows the files take over, as far as the rows now tell: each file read over its row
    // here, outside the locks; a row changed by the time the batch has it locked is read anew
    // before the next batch (TReadFirst).
    readOverTakenRows(Next);
    for (auto it = FReadOver.lower_bound(Next); it != FReadOver.end() && it->first < FBatchEnd; ++it)
      if (it->second.Read) {
        const std::vector<const TBaseData *> own = ResolvedNames(*it->second.Read);
        names.insert(names.end(), own.begin(), own.end());
      }
    FFound.clear();
    std::vector<const TBaseData *> locked = FBaseFiles.LookUpNames(names, FFound);
    // The files' own names too: two adds of one file (under any spelling of its folder) make one
    // row, whatever trees they add to.
    for (int index = Next; index < FBatchEnd; ++index)
      locked.push_back(FFiles.Items(index));
    return locked;
  }

  /// The partition the file's row ends in.
  TInteger targetOf(int Index) const {
    return FOptions.ToArchive ? FFiles.Items(Index)->Partition.DBID : FOptions.Partition;
  }

  /// The partitions the batch from Next (to FBatchEnd) writes into.
  QList<int> batchTargets(int Next) const {
    QList<int> targets;
    for (int index = Next; index < FBatchEnd; ++index)
      if (const int target = targetOf(index).AsInteger(); !targets.contains(target))
        targets << target;
    return targets;
  }

  /// Reads each file of the batch from Next that takes over a row (match, from the rows as they
  /// are, unlocked) over that row, and the file the last batch ended before over the row it
  /// found then. A file read over its row before is checked under the batch's lock.
  void readOverTakenRows(int Next) {
    FRegistered.Load(FSession, FFiles, Next, FBatchEnd);
    for (int index = Next; index < FBatchEnd; ++index) {
      if (const auto known = FReadOver.find(index); known != FReadOver.end()) {
        if (!known->second.Read && known->second.Row != -1)
          readOver(index, known->second.Row, known->second.Moved, false);
        continue;
      }
      if (!prepare(index)->Read)
        continue;
      TBaseFile file;
      file.Assign(*FFiles.Items(index));
      file.DBID = TInteger();
      file.Partition.DBID = targetOf(index);
      const TAddDecision decision = match(file);
      if (decision.Kind == TAddDecision::TakeOver)
        readOver(index, decision.Row, false, false);
    }
    FRegistered.Clear();
  }

  /// The file read over the row it takes over, as the row is stored: not locked, or Locked (for
  /// the batch that writes it).
  void readOver(int Index, int Row, bool Moved, bool Locked) {
    const TBaseFile &asItCame = *FFiles.Items(Index);
    TReadOver &over = FReadOver[Index];
    over = TReadOver();
    over.Row = Row;
    over.Moved = Moved;
    over.Stamp = fileStamp(asItCame.FullFileName());
    auto file = std::make_unique<TBaseFile>();
    file->Assign(asItCame);
    file->DBID = Row;
    if (!(Locked ? FBaseFiles.FillFileForUpdate(Row, *file) : FBaseFiles.FillFile(Row, *file)))
      return;
    if (Moved)
      file->Folder = asItCame.Folder;
    over.Stored = rowState(*file, targetOf(Index));
    try {
      // The stored row decides what the file adds to it: read over the row.
      readFile(*file, FOptions.Infos, FSources);
    } catch (...) {
      over.Failed = std::current_exception();
    }
    over.Read = std::move(file);
  }

  /// The file read over the row it takes over, when the row is still as it was read, now locked
  /// by the batch; else TReadFirst. Before the file writes anything. A file whose row changed
  /// after each of its reads (another workstation writing it over and over) is read under the
  /// lock at last, so that the add goes on.
  const TReadOver &readOverLocked(int Index, const TBaseFile &File, int Row, bool Moved) {
    const auto over = FReadOver.find(Index);
    const bool usable = over != FReadOver.end() && over->second.Row == Row && over->second.Moved == Moved &&
                        over->second.Read && fileStamp(File.FullFileName()) == over->second.Stamp;
    if (usable) {
      TBaseFile stored;
      if (FBaseFiles.FillFileForUpdate(Row, stored)) {
        if (Moved)
          stored.Folder = File.Folder;
        if (rowState(stored, targetOf(Index)) == over->second.Stored)
          return over->second;
      }
    }
    if (FReadTries[Index] >= kReadTries) {
      readOver(Index, Row, Moved, true);
      if (const TReadOver &locked = FReadOver[Index]; locked.Read)
        return locked;
    }
    throw TReadFirst{Row, Moved, false};
  }

  /// The files before Index are committed: their reads are no longer needed.
  void done(int Index) {
    FReader.Done(Index);
    for (auto it = FPrepared.begin(); it != FPrepared.end();)
      it = it.key() < Index ? FPrepared.erase(it) : std::next(it);
    FOwnReads.erase(FOwnReads.begin(), FOwnReads.lower_bound(Index));
    FReadOver.erase(FReadOver.begin(), FReadOver.lower_bound(Index));
    FReadAgain.erase(FReadAgain.begin(), FReadAgain.lower_bound(Index));
    FReadTries.erase(FReadTries.begin(), FReadTries.lower_bound(Index));
  }

  /// The batch's transaction undone and its records as they came.
  void rollBack(int Next, const std::vector<std::unique_ptr<TBaseFile>> &Before) {
    FSession.Rollback();
    for (size_t i = 0; i < Before.size(); ++i)
      FFiles.Items(Next + int(i))->Assign(*Before[i]);
  }

  TAddBatch runBatch(int Next, std::vector<std::unique_ptr<TBaseFile>> &Before) {
    TAddBatch batch;
    batch.End = Next;
    FRegistered.Clear();
    // The names found before the batch: a row deleted since fails the file's insert, and the
    // batch is replayed with names looked up anew.
    FReferenceIDs = FFound;
    FInserter.Clear();
    // Checked before its commit: a base restored meanwhile gets nothing of this batch or the next.
    TBaseWrite write(FSession);
    const auto started = std::chrono::steady_clock::now();
    while (batch.End < FBatchEnd && batch.End - Next < kBatchFiles &&
           (batch.End == Next || std::chrono::steady_clock::now() - started < batchTime())) {
      if (batch.End > Next && FCanceled()) {
        batch.Stopped = true;
        break;
      }
      const int index = batch.End;
      TBaseFile &file = *FFiles.Items(index);
      if (size_t(index - Next) == Before.size()) {
        Before.push_back(std::make_unique<TBaseFile>());
        Before.back()->Assign(file);
      }
      if (FDisplay) {
        FDisplay->ProcessName(TFileUtil::CompactPath(file.FullFileName(), kStatusChars));
        FDisplay->ProcessPosition(index + 1);
      }
      if (!FRegistered.Covers(index))
        FRegistered.Load(FSession, FFiles, index, FBatchEnd);
      try {
        addFileOfBatch(index, file, *Before[size_t(index - Next)], batch);
      } catch (const TReadFirst &first) {
        // Read (over its row) before the next batch takes its locks.
        ++FReadTries[index];
        FReadOver.erase(index);
        if (first.Row == -1) {
          FReadAgain[index] = first.MustExist;
        } else {
          TReadOver &over = FReadOver[index];
          over.Row = first.Row;
          over.Moved = first.Moved;
        }
        break;
      }
      ++batch.End;
    }
    // The reads for the batch stopped at the cancel.
    if (!batch.Stopped && batch.End < FFiles.Count() && FCanceled())
      batch.Stopped = true;
    flush();
    write.Commit();
    return batch;
  }

  /// One file inside the batch: its counts, or its failure with nothing of it left behind.
  void addFileOfBatch(int Index, TBaseFile &File, const TBaseFile &AsItCame, TAddBatch &Batch) {
    bool wrote = false;
    const auto beginWrite = [&] {
      if (FCareful)
        FSession.ExecuteRaw("SAVEPOINT talvenor_add_file");
      wrote = true;
    };
    try {
      const auto [added, ignored] = addFile(Index, File, beginWrite);
      Batch.Added += added;
      Batch.Ignored += ignored;
      return;
    } catch (const TReplayCarefully &) {
      throw;
    } catch (const TReadFirst &) {
      File.Assign(AsItCame);
      throw;
    } catch (const EMyError &e) {
      if (replayable(e))
        throw;
      Batch.Failed.push_back({AsItCame.FullFileName(), std::current_exception()});
    } catch (...) {
      Batch.Failed.push_back({AsItCame.FullFileName(), std::current_exception()});
    }
    if (wrote && !FCareful)
      throw TReplayCarefully();
    // The file leaves nothing behind: not its rows, not the names it resolved.
    if (wrote) {
      FSession.ExecuteRaw("ROLLBACK TO SAVEPOINT talvenor_add_file");
      FRegistered.Clear();
      FReferenceIDs = FFound;
    }
    File.Assign(AsItCame);
  }

  /// Read, match and write one file; what it counts as: added, ignored. BeginWrite is called
  /// before the file's first statement that changes a row.
  std::pair<int, int> addFile(int Index, TBaseFile &File, const std::function<void()> &BeginWrite) {
    const TPreparedFile *prepared = prepare(Index);
    // Changed since it was read, ahead or before the batch: read again before the next batch's
    // locks; a file written to over and over is read here at last, so that the add goes on.
    if (fileStamp(File.FullFileName()) != prepared->Stamp) {
      const bool mustExist = FOptions.MustExist || prepared->Stamp.Exists;
      if (FReadTries[Index] < kReadTries)
        throw TReadFirst{-1, false, mustExist};
      prepared = readAgain(Index, mustExist);
    }
    if (prepared->Failed)
      std::rethrow_exception(prepared->Failed);
    // Identifiers come from this add's lookups only, never from the text the record was made of.
    File.DBID = TInteger();
    if (!prepared->Refusal.isEmpty())
      throw Exception(prepared->Refusal);
    if (!FOptions.ToArchive)
      File.Partition.DBID = FOptions.Partition;
    TAddDecision decision = match(File);
    const int added = decision.Count == TAddDecision::Added ? 1 : 0;
    const int ignored = decision.Count == TAddDecision::Ignored ? 1 : 0;
    if (decision.Kind == TAddDecision::Skip)
      return {added, ignored};
    // A file moved or renamed on disk keeps its row: only when nothing has its name and folder.
    bool moved = false;
    if (decision.Kind == TAddDecision::Insert && FOptions.ByNameSize) {
      flush();
      decision.Row = findMovedFile(FSession, File.Name.AsString(), TFileUtil::GetSize(File.FullFileName()));
      moved = decision.Row != -1;
    }
    // The row taken over is locked, and still as the file was read over it, before the file
    // writes anything: else the batch ends here and the next one reads the file again.
    const TBaseFile *over = nullptr;
    if (decision.Row != -1) {
      const TReadOver &readOver = readOverLocked(Index, File, decision.Row, moved);
      if (readOver.Failed)
        std::rethrow_exception(readOver.Failed);
      over = readOver.Read.get();
    }
    BeginWrite();
    write(File, decision.Row, over ? *over : *prepared->Read);
    // A file found again by name and size counts as added and as ignored.
    return {added, ignored + (moved ? 1 : 0)};
  }

  /// The rows of the file's name and folder: in the archive first, then anywhere.
  TAddDecision match(TBaseFile &File) {
    const QString name = File.Name.AsString();
    const QString folder = File.Folder.AsString();
    const int target = File.Partition.DBID.AsInteger();
    int archiveRow = -1;
    int row = -1;
    int partition = -1;
    find(name, folder, true, target, archiveRow, partition);
    if (archiveRow == -1)
      find(name, folder, false, target, row, partition);
    return decideAdd(archiveRow, row, partition, target, FOptions.Infos.contains(bfiDuplicates), FOptions.Refresh);
  }

  /// FindFileID from the batch's rows, from the server when they cannot answer; a row still
  /// waiting for its insert is inserted first when it is to be taken over.
  void find(const QString &Name, const QString &Folder, bool FromArchive, int Target, int &FileID, int &PartitionID) {
    if (!FRegistered.Find(Name, Folder, FromArchive, FileID, PartitionID)) {
      flush();
      FBaseFiles.FindFileID(Name, Folder, FromArchive, FileID, PartitionID);
    } else if (FileID == TRegisteredRows::kPending && (FromArchive || PartitionID != Target || FOptions.Refresh)) {
      flush();
      FRegistered.Find(Name, Folder, FromArchive, FileID, PartitionID);
    }
  }

  /// The file's row: the row taken over (moved to the target, filled as Read holds the file
  /// read over it), or a new one (as Read holds it), inserted with the batch when it can wait.
  void write(TBaseFile &File, int TakeOver, const TBaseFile &Read) {
    if (TakeOver != -1) {
      flush();
      File.DBID = TakeOver;
      FBaseFiles.ChangeFilePartition(File, File.Partition);
      // As last committed, not as the batch's snapshot has it: a title another workstation
      // edited meanwhile is kept (Read was read over the row as the batch holds it locked).
      FBaseFiles.FillFileLocked(TakeOver, File);
      TBasePartition partition;
      partition.Assign(File.Partition);
      TBaseDataListCommon *const list = File.List;
      File.Assign(Read);
      File.DBID = TakeOver;
      File.Partition.Assign(partition);
      File.List = list;
    } else {
      const TInteger partition = File.Partition.DBID;
      File.Assign(Read);
      File.DBID = TInteger();
      File.Partition.DBID = partition;
    }
    if (File.List)
      FLists.insert(File.List);
    if (!FCareful && FInserter.Accepts(File)) {
      FInserter.Add(File);
      FRegistered.Pending(File);
      if (FInserter.IsFull())
        flush();
      return;
    }
    flush();  // the rows keep the order of the files
    TBaseDataListCommon *const list = std::exchange(File.List, nullptr);
    const auto relist = qScopeGuard([&] { File.List = list; });
    FBaseFiles.SaveBaseFile(File);
    FRegistered.Saved(File);
  }

  /// The waiting rows inserted; when that fails, no file can be blamed: the batch is replayed.
  void flush() {
    if (FInserter.IsEmpty())
      return;
    FRegistered.DropPending();
    try {
      FInserter.Flush([this](TBaseFile &file) { FRegistered.Saved(file); });
    } catch (const EMyError &e) {
      if (replayable(e))
        throw;
      throw TReplayCarefully();
    } catch (...) {
      throw TReplayCarefully();
    }
  }

  TBaseSession &FSession;
  TBaseFileList &FFiles;
  const TAddOptions FOptions;
  /// What the worker's own reads take: the run's presets and the worker's session, which learns
  /// whether a row the file is read over holds a waveform.
  const TBaseFileSources FSources;
  const std::shared_ptr<IProcessDisplay> FDisplay;
  const std::function<bool()> FCanceled;
  TReadAhead FReader;
  /// Each file's read as the add takes it (prepare), and the reads the worker made itself.
  QHash<int, const TPreparedFile *> FPrepared;
  std::map<int, TPreparedFile> FOwnReads;
  /// The files of the batches ahead read over the rows they take over (readOver).
  std::map<int, TReadOver> FReadOver;
  /// The files to read again before the next batch (their MustExist), and how often a batch
  /// ended before each file (TReadFirst).
  std::map<int, bool> FReadAgain;
  std::map<int, int> FReadTries;
  TRegisteredRows FRegistered;
  /// The reference rows the batch's files resolved by name, for UpdateFileIDs.
  QHash<std::pair<int, QString>, int> FReferenceIDs;
  /// The rows of the batch's names found before it, and the end of the files read for it
  /// (batchNames).
  QHash<std::pair<int, QString>, int> FFound;
  int FBatchEnd = 0;
  QSet<TBaseDataListCommon *> FLists;
  /// The file operations of the add's session, sharing the batch's lookups.
  TBaseFiles FBaseFiles;
  TFileInserter FInserter;
  bool FCareful = false;  ///< the batch runs a savepoint per file and a row at a time
};

}  // namespace

bool TRunProgress::IsCanceled() {
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (!display || !display->ProcessIsCanceled())
    return false;
  OperationCanceled = true;
  return true;
}

void TBaseAdding::AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                           bool ShowProgress, const QString &BaseFolder) {
  addFiles(Infos, FileList, Partition, ShowProgress, BaseFolder, false);
}

void TBaseAdding::addFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                           bool ShowProgress, const QString &BaseFolder, bool FoundOnDisk) {
  TBaseFileList files;
  const TDTime now(QDateTimeToDateTime(QDateTime::currentDateTime()));
  TLeftOutFiles leftOut;
  // Told after the add, also when files of it failed.
  const auto tell = qScopeGuard([&] { LastLeftOut = leftOut; });
  for (const QString &path : FileList) {
    if (!talvenor::base::partition::isMediaName(path)) {
      talvenor::base::partition::countNotMedia(leftOut, path);
      continue;
    }
    auto file = std::make_unique<TBaseFile>();
    file->SetFullFileName(path);
    file->DBTimeCreate = now;
    files.Add(std::move(file));
  }
  addFiles(Infos, files, Partition, ShowProgress, BaseFolder, FoundOnDisk);
}

void TBaseAdding::AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition,
                            bool ShowProgress) {
  const TWaitCursor wait;
  TFileFind find;
  const QString folder = TFileUtil::AddSlash(BaseFolderPath(AFolder));
  const bool recurse = Infos.contains(bfiRecurse);
  find.FindFiles(folder, TExtension::GetMask(extMedia), recurse, false);
  const TLeftOutFiles leftOut = leftOutFiles(folder, find.FoundFiles, recurse);
  // Told after the add, also when files of it failed.
  const auto tell = qScopeGuard([&] { LastLeftOut = leftOut; });
  // Found on disk: a file gone by the time the add reaches it is refused by name, not stored as a
  // record without a file.
  addFiles(Infos, find.FoundFiles, Partition, ShowProgress, folder, true);
}

void TBaseAdding::AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                           bool ShowProgress, const QString &BaseFolder) {
  addFiles(Infos, BaseFileList, Partition, ShowProgress, BaseFolder, false);
}

void TBaseAdding::addFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                           bool ShowProgress, const QString &BaseFolder, bool FoundOnDisk) {
  LastAddedFiles = 0;
  LastIgnoredFiles = 0;
  LastFailedFiles = 0;
  LastFailed = {};
  LastLeftOut = {};
  PartitionsMade = 0;
  // One file, one row: the lookups compare folders as stored, in their clean spelling.
  for (int i = 0; i < BaseFileList.Count(); ++i)
    if (TString &folder = BaseFileList.Items(i)->Folder; BaseFolderPath(folder.AsString()) != folder.AsString())
      folder = BaseFolderPath(folder.AsString());
  // The archive has no row: a sub-partition could not name it as its parent.
  if (Infos.contains(bfiSubPartitions) && Partition.IsArchive())
    throw Exception(LangText(QStringLiteral("Error.AddFile.ArchiveSubPartitions")));
  if (ShowProgress) {
    if (!ProcDisplay)
      ProcDisplay = CreateProcessDisplay(LangText(QStringLiteral("ProcessFiles")), true);
    ProcDisplay->ProcessMax(0);
    ProcDisplay->ProcessName(QString());
    ProcDisplay->ProcessStart();
  }
  QSet<int> inserted;
  std::exception_ptr error;
  const TBaseFilePresets presets = TBaseFilePresets::Copy(FSession.FadePresets());
  talvenor::base::runOnWorker(
      [&] {
        TBaseSession session;
        session.OpenWorkerSession(FSession);
        const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
        QHash<int, QString> names;
        TAddRunOptions run;
        run.Session = &session;
        run.MustExist = FoundOnDisk;
        // The tree is locked by each batch, from after its files were read to its commit, never
        // across the reading: a move, a delete or another add's batch in the tree waits for one
        // batch at most. A batch replayed after a lost session takes the lock again.
        run.LockBatch = [&session, &Partition, &names, display,
                         wait = FSession.SyncLockWaitSeconds](const QList<int> &Targets, QStringList &Taken) {
          lockAddTarget(session, Partition, Targets, names, wait, display, Taken);
        };
        run.Inserted = &inserted;
        run.Presets = presets;
        if (Infos.contains(bfiSubPartitions))
          addWithSubPartitions(Infos, BaseFileList, Partition, BaseFolder, run, names);
        else
          DoAddFiles(Infos, BaseFileList, Partition, run);
      },
      error);
  if (const std::shared_ptr<IProcessDisplay> display = std::exchange(ProcDisplay, nullptr))
    display->ProcessStop();
  for (const int table : inserted)
    FSession.NotifyInserted(TBaseTableType(TBaseTableType::Value(table)));
  talvenor::base::raiseAfterWorker(error, LastFailedFiles);
}

void TBaseAdding::addWithSubPartitions(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList,
                                       const TBasePartition &Partition, const QString &BaseFolder,
                                       const TAddRunOptions &Run, QHash<int, QString> &Names) {
  TBaseSession &Session = *Run.Session;
  const TWaitCursor wait;
  TBaseFileRefList ordered;
  const QString baseFolder = BaseFolderPath(BaseFolder);
  TBaseFolderTree root(nullptr, baseFolder, baseFolder);
  root.PartitionID = Partition.DBID.AsInteger();
  root.AddFiles(BaseFileList);
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (display) {
    display->ProcessMax(root.AllCount());
    display->ProcessPosition(0);
    display->ProcessName(QString());
  }
  int made = 0;
  const std::function<void(TBaseFolderTree &)> visit = [&](TBaseFolderTree &node) {
    if (display) {
      display->ProcessName(TFileUtil::CompactPath(node.FullFolder, kStatusChars));
      display->ProcessInc(1);
    }
    if (IsCanceled())
      return;
    for (int i = 0; i < node.BaseFiles->Count(); ++i) {
      TBaseFile *file = node.BaseFiles->Items(i);
      file->Partition.DBID = node.PartitionID;
      ordered.Add(file);
    }
    // The children's rows looked up together; what AddPartition by folder finds for each.
    QStringList folders;
    for (const auto &child : node.Children)
      folders << child->FullFolder;
    const QHash<QString, int> existing = talvenor::base::partition::childPartitions(Session, node.PartitionID, folders);
    for (const auto &child : node.Children) {
      TBasePartition partition;
      partition.ParentID = node.PartitionID;
      partition.Name = child->LastFolder;
      partition.Folder = child->FullFolder;
      partition.Sync = false;
      if (const auto found = existing.constFind(child->FullFolder); found != existing.constEnd())
        partition.DBID = *found;
      else {
        TBaseRecords(Session).SaveBaseData(partition);
        ++made;
      }
      child->PartitionID = partition.DBID.AsInteger();
      Names.insert(child->PartitionID, child->LastFolder);
      visit(*child);
    }
  };
  {
    // The sub-partitions in one transaction, under the tree's lock: committing each alone waits
    // for the disk each time.
    const TBatchLocks tree(Session, Run.LockBatch, {});
    TBaseWrite write(Session);
    visit(root);
    write.Commit();
    PartitionsMade += made;
    FSession.PartitionsMade += made;
  }
  DoAddFiles(Infos, ordered, FSession.ArchivePartition(), Run);
}

void TBaseAdding::DoAddFiles(TBaseFileInfoTypes Infos, TBaseFileList &FilesList, const TBasePartition &Partition,
                             const TAddRunOptions &Run) {
  OperationCanceled = false;
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (display) {
    display->ProcessMax(FilesList.Count());
    display->ProcessPosition(0);
  }
  const TSettings *settings = SettingsPtr();
  TAddOptions options;
  options.Infos = Infos;
  options.ByNameSize = settings && settings->Mode_Base_SynchByNameSize();
  options.Refresh = Run.Refresh;
  options.ToArchive = Partition.IsArchive();
  options.MustExist = Run.Refresh || Run.MustExist;
  options.Partition = Partition.DBID;
  options.RetakeLocks = Run.RetakeLocks;
  options.LockBatch = Run.LockBatch;
  options.Inserted = Run.Inserted;
  options.Presets = Run.Presets;
  TAddRun run(*Run.Session, FilesList, options, display, [this] { return IsCanceled(); });
  for (int next = 0; next < FilesList.Count() && !IsCanceled();) {
    const TAddBatch batch = run.Batch(next);
    LastAddedFiles += batch.Added;
    LastIgnoredFiles += batch.Ignored;
    LastFailedFiles += int(batch.Failed.size());
    for (const TFailedFile &f : batch.Failed) {
      LastFailed.Add(f.Path, f.Error);
      ExceptionUtil.Details(QStringLiteral("File: ") + f.Path);
      ExceptionUtil.Log(f.Error);
    }
    next = batch.End;
    if (batch.Stopped)
      break;
  }
}
