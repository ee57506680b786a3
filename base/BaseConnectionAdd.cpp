// Adding files and folders to the music base: the add loop with its batches, duplicates, the
// archive and files found again by name and size, sub-partitions per folder, and new partitions.
//
// One worker runs the whole add on a session of its own, so no statement of the main thread joins
// its transaction and the main thread never waits for the add's locks. Files are committed in
// batches (500 files or half a second), each file inside a savepoint: a failing file is rolled
// back alone with the reference rows it made. A deadlock or a lost session replays the batch once
// from the records as they were before it; a second one stops the add.
#include "base/Class_Base_Connection.h"

#include "base/Class_Base_File.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/System_Functions.h"
#include "foundation/Thread_Functions.h"
#include "foundation/Values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <errmsg.h>
#include <fcntl.h>
#include <mysqld_error.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBatchFiles = 500;
constexpr std::chrono::milliseconds kBatchTime{500};
constexpr int kStatusChars = 128;
/// The columns File_Name and File_Path, in characters.
constexpr qsizetype kNameChars = 255;
constexpr qsizetype kFolderChars = 4096;

bool isArchive(const TBasePartition &Partition) { return Partition.DBID.AsInteger() == 0; }

/// Errors after which the server has dropped the whole transaction.
bool replayable(const EMyError &Error) {
  switch (Error.ErrorCode()) {
  case ER_LOCK_DEADLOCK:
  case ER_LOCK_WAIT_TIMEOUT:
  case CR_SERVER_GONE_ERROR:
  case CR_SERVER_LOST:
    return true;
  default:
    return false;
  }
}

/// Why the file cannot be added as named (a language text); empty when it can. A missing file
/// can: it is added without information, as a record of a media list may name one.
QString refusal(const TBaseFile &File) {
  const QString name = File.Name.AsString();
  const QString folder = File.Folder.AsString();
  // The file system handed a name that is not UTF-8: it cannot be stored or found again.
  if (name.contains(QChar::ReplacementCharacter) || folder.contains(QChar::ReplacementCharacter))
    return LangText(QStringLiteral("Error.AddFile.NotUTF8"));
  if (name.toUcs4().size() > kNameChars || folder.toUcs4().size() > kFolderChars)
    return LangText(QStringLiteral("Error.AddFile.TooLong"));
  const QByteArray path = QFile::encodeName(File.FullFileName());
  struct stat status {};
  if (::lstat(path.constData(), &status) != 0)
    return {};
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

/// The lowest row of exactly that name and size whose stored file is gone; -1 for none.
int findMovedFile(TBaseConnection &Session, const QString &Name, qint64 Size) {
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
  for (const auto &[id, stored] : rows) {
    struct stat status {};
    if (::lstat(QFile::encodeName(stored).constData(), &status) != 0)
      return id;
  }
  return -1;
}

/// The wait cursor from construction to destruction.
struct TWaitCursor {
  TWaitCursor() { SysUtil.SetWait(); }
  ~TWaitCursor() { SysUtil.ReleaseWait(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

/// A file that failed, reported once its batch has ended.
struct TFailedFile {
  QString Path;
  std::exception_ptr Error;
};

}  // namespace

bool TBaseConnection::IsCanceled() {
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (!display || !display->ProcessIsCanceled())
    return false;
  OperationCanceled = true;
  return true;
}

void TBaseConnection::AddFiles(TBaseFileInfoTypes Infos, const QStringList &FileList, const TBasePartition &Partition,
                               bool ShowProgress, const QString &BaseFolder) {
  TBaseFileList files;
  const TDTime now(QDateTimeToDateTime(QDateTime::currentDateTime()));
  for (const QString &path : FileList) {
    auto file = std::make_unique<TBaseFile>();
    file->SetFullFileName(path);
    file->DBTimeCreate = now;
    files.Add(std::move(file));
  }
  AddFiles(Infos, files, Partition, ShowProgress, BaseFolder);
}

void TBaseConnection::AddFolder(TBaseFileInfoTypes Infos, const QString &AFolder, const TBasePartition &Partition,
                                bool ShowProgress) {
  const TWaitCursor wait;
  TFileFind find;
  const QString folder = AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
  find.FindFiles(folder, TExtension::GetMask(extMedia), Infos.contains(bfiRecurse), false);
  AddFiles(Infos, find.FoundFiles, Partition, ShowProgress, AFolder);
}

void TBaseConnection::AddFiles(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList, const TBasePartition &Partition,
                               bool ShowProgress, const QString &BaseFolder) {
  LastAddedFiles = 0;
  LastIgnoredFiles = 0;
  LastFailedFiles = 0;
  // The archive has no row: a sub-partition could not name it as its parent.
  if (Infos.contains(bfiSubPartitions) && isArchive(Partition))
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
  const auto work = [&] {
    try {
      TBaseConnection session;
      session.AssignConnection(*this, Database());
      session.Connect(Database());
      session.FGatherInserted = &inserted;
      if (Infos.contains(bfiSubPartitions))
        addWithSubPartitions(Infos, BaseFileList, Partition, BaseFolder, session);
      else
        DoAddFiles(Infos, BaseFileList, Partition, session);
    } catch (...) {
      error = std::current_exception();
    }
  };
  if (TThreadUtil::IsMainThread() && QCoreApplication::instance())
    ThreadUtil.RunWait(work);
  else
    work();
  if (const std::shared_ptr<IProcessDisplay> display = std::exchange(ProcDisplay, nullptr))
    display->ProcessStop();
  for (const int table : inserted)
    notifyInserted(TBaseTableType(TBaseTableType::Value(table)));
  if (LastFailedFiles > 0)
    ExceptionUtil.Throw(Exception(
        LangFormat(QStringLiteral("Error.AddFile.Summary"), QString::number(LastFailedFiles.load()),
                   ExceptionUtil.GetLogFileName())));
  if (error)
    std::rethrow_exception(error);
}

void TBaseConnection::addWithSubPartitions(TBaseFileInfoTypes Infos, TBaseFileList &BaseFileList,
                                           const TBasePartition &Partition, const QString &BaseFolder,
                                           TBaseConnection &Session) {
  const TWaitCursor wait;
  TBaseFileRefList ordered;
  TBaseFolderTree root(nullptr, BaseFolder, BaseFolder);
  root.PartitionID = Partition.DBID.AsInteger();
  root.AddFiles(BaseFileList);
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (display) {
    display->ProcessMax(root.AllCount());
    display->ProcessPosition(0);
    display->ProcessName(QString());
  }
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
    for (const auto &child : node.Children) {
      TBasePartition partition;
      partition.ParentID = node.PartitionID;
      partition.Name = child->LastFolder;
      partition.Folder = child->FullFolder;
      partition.Synch = false;
      Session.AddPartition(partition, true);
      child->PartitionID = partition.DBID.AsInteger();
      visit(*child);
    }
  };
  visit(root);
  DoAddFiles(Infos, ordered, ArchivePartition(), Session);
}

void TBaseConnection::DoAddFiles(TBaseFileInfoTypes Infos, TBaseFileList &FilesList, const TBasePartition &Partition,
                                 TBaseConnection &Session) {
  OperationCanceled = false;
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (display) {
    display->ProcessMax(FilesList.Count());
    display->ProcessPosition(0);
  }
  const TSettings *settings = SettingsPtr();
  const bool byNameSize = settings && settings->Mode_Base_SynchByNameSize();

  // One file, inside the batch's transaction; the counters of the batch.
  int added = 0;
  int ignored = 0;
  const auto addOne = [&](TBaseFile &file) {
    // Identifiers come from this add's lookups only, never from the text the record was made of.
    file.DBID = TInteger();
    if (const QString reason = refusal(file); !reason.isEmpty())
      throw Exception(reason);
    if (!isArchive(Partition))
      file.Partition.DBID = Partition.DBID;
    const QString name = file.Name.AsString();
    const QString folder = file.Folder.AsString();
    int fileID = -1;
    int partitionID = -1;
    int takeOver = -1;
    Session.FindFileID(name, folder, true, fileID, partitionID);
    if (fileID == -1) {
      Session.FindFileID(name, folder, false, fileID, partitionID);
      if (fileID != -1 && partitionID == file.Partition.DBID.AsInteger() && !Session.FSynchRefresh)
        return;
      if (fileID == -1) {
        ++added;
      } else {
        ++ignored;
        if (!Infos.contains(bfiDuplicates))
          return;
        takeOver = fileID;
      }
    } else {
      ++added;
      takeOver = fileID;
    }
    // A file moved or renamed on disk keeps its row: only when nothing has its name and folder.
    bool moved = false;
    if (fileID == -1 && byNameSize) {
      takeOver = findMovedFile(Session, name, TFileUtil::GetSize(file.FullFileName()));
      if (takeOver != -1) {
        ++ignored;
        moved = true;
      }
    }
    if (takeOver != -1) {
      file.DBID = takeOver;
      Session.ChangeFilePartition(file, file.Partition);
      Session.FillFile(takeOver, file);
      if (moved)
        file.Folder = folder;
    }
    file.InfoFromFile(Infos);
    Session.SaveBaseFile(file);
  };

  int next = 0;
  bool stop = false;
  while (next < FilesList.Count() && !stop) {
    if (IsCanceled())
      break;
    std::vector<std::unique_ptr<TBaseFile>> before;  // the batch's records as they came
    std::vector<TFailedFile> failed;
    int end = next;
    for (int attempt = 0;; ++attempt) {
      added = ignored = 0;
      failed.clear();
      end = next;
      try {
        auto lock = Session.Lock();
        Session.StartTransaction();
        const auto started = std::chrono::steady_clock::now();
        while (end < FilesList.Count() && end - next < kBatchFiles &&
               (end == next || std::chrono::steady_clock::now() - started < kBatchTime)) {
          if (end > next && IsCanceled()) {
            stop = true;
            break;
          }
          TBaseFile &file = *FilesList.Items(end);
          if (size_t(end - next) == before.size()) {
            before.push_back(std::make_unique<TBaseFile>());
            before.back()->Assign(file);
          }
          if (display) {
            display->ProcessName(TFileUtil::CompactPath(file.FullFileName(), kStatusChars));
            display->ProcessPosition(end + 1);
          }
          Session.ExecuteRaw("SAVEPOINT talvenor_add_file");
          const int addedBefore = added;
          const int ignoredBefore = ignored;
          bool done = false;
          try {
            addOne(file);
            done = true;
          } catch (const EMyError &e) {
            if (replayable(e))
              throw;
            failed.push_back({file.FullFileName(), std::current_exception()});
          } catch (...) {
            failed.push_back({file.FullFileName(), std::current_exception()});
          }
          if (!done) {
            // The file leaves nothing behind: not its rows, not the names it resolved, not its counts.
            Session.ExecuteRaw("ROLLBACK TO SAVEPOINT talvenor_add_file");
            added = addedBefore;
            ignored = ignoredBefore;
            failed.back().Path = before[size_t(end - next)]->FullFileName();
            file.Assign(*before[size_t(end - next)]);
          }
          ++end;
        }
        Session.Commit();
        break;
      } catch (const EMyError &e) {
        if (!replayable(e))
          throw;
        Session.Rollback();
        for (size_t i = 0; i < before.size(); ++i)
          FilesList.Items(next + int(i))->Assign(*before[i]);
        if (attempt > 0)
          throw;
        stop = false;
      }
    }
    LastAddedFiles += added;
    LastIgnoredFiles += ignored;
    LastFailedFiles += int(failed.size());
    for (const TFailedFile &f : failed) {
      ExceptionUtil.Details(QStringLiteral("File: ") + f.Path);
      ExceptionUtil.Log(f.Error);
    }
    next = end;
  }
}

void TBaseConnection::AddPartition(TBasePartition &Partition, bool SearchByFolder) {
  auto lock = Lock();
  if (SearchByFolder) {
    const QString folder = Partition.Folder.AsString();
    TDBQuery &query = Query();
    // Parent and folder only, lowest row first: a sub-partition the user marked for
    // synchronisation is still the folder's partition, not a reason to make a twin.
    query.SetSQL(QStringLiteral("SELECT * FROM `Partition` WHERE `Partition_FId` = :Partition_FId AND "
                                "`Partition_Folder` = :Partition_Folder ORDER BY `Partition_Id`"));
    query.ParamByName(QStringLiteral("Partition_FId")).SetAsInteger(Partition.ParentID.AsInteger());
    query.ParamByName(QStringLiteral("Partition_Folder")).SetAsString(folder);
    query.Execute();
    // As for files, the collation only narrows: "Café/" and "Cafe/" are two folders.
    for (; !query.Eof(); query.Next())
      if (FieldAsString(query, QStringLiteral("Partition_Folder")) == folder) {
        Partition.DBID = FieldAsInteger(query, QStringLiteral("Partition_Id"));
        return;
      }
  }
  SaveBaseData(Partition);
}
