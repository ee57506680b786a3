// The files' loop of an add or a sync (TBaseAdding::DoAddFiles): the batches of TAddRun, each
// file read, matched with the rows of its name and written.
//
// Files are committed in batches (500 files or half a second), each file inside a savepoint: a
// failing file is rolled back alone with the reference rows it made. A deadlock or a lost session
// replays the batch once from the records as they were before it; a second one stops the add.
#include "base/BaseAdding.h"

#include "base/BaseAddingPrivate.h"
#include "base/BaseAddingSteps.h"
#include "base/BaseFileInserter.h"
#include "base/BaseFileStore.h"
#include "base/BaseReadAhead.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseRegisteredRows.h"
#include "base/BasePrivate.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/Values.h"

#include <QScopeGuard>

#include <chrono>
#include <exception>
#include <map>
#include <set>

#include <mysqld_error.h>

namespace {

using namespace talvenor::base::add;
using talvenor::base::isGone;

/// How often a batch ends before a file that changed, or whose row changed, after it was read.
constexpr int kReadTries = 3;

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

/// Thrown inside a batch, before the file wrote anything, when the file is to be written but the
/// batch took no lock for it: it had its row when the batch looked, and has none as the batch reads
/// now. The batch ends before it, and the next one locks for it.
struct TLockFirst {};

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

/// One batch as it ended: the files from its start to End were handled (committed), with these
/// counts and failures; Stopped when the user cancelled in it.
struct TAddBatch {
  int End = 0;
  int Added = 0;
  int Ignored = 0;
  std::vector<TFailedFile> Failed;
  /// The files written with tag values cut to fit, with those columns.
  QList<TCutTexts::TItem> Cut;
  bool Stopped = false;
};

/// The steps of an add, over the state it keeps between files: read (the read-ahead's result),
/// match (the rows of the file's name and folder, then decideAdd), write (the row taken over, or
/// inserted with its batch), and the batch with its replay. Runs on the add's worker.
class TAddRun {
public:
  TAddRun(TBaseFileList &Files, const TRunOptions &Options, std::shared_ptr<IProcessDisplay> Display)
      : FSession(*Options.Session),
        FFiles(Files),
        FOptions(Options),
        FSources{Options.Presets},
        FDisplay(std::move(Display)),
        FReader(Files, Options.Infos, Options.Presets, Options.Tests.FileRead, Options.MustExist),
        FFileStore(FSession, TAddReferences{&FReferenceIDs, Options.Inserted}),
        FInserter(FSession, FFileStore) {}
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
  /// failure happens. A batch the server gave up (a deadlock, a lock wait timeout, a lost session:
  /// it holds server locks of its own) runs once more by the write helper's rule, after a lost
  /// session first taking again the locks the add needs, or stopping it (RetakeLocks).
  TAddBatch Batch(int Next) {
    std::vector<std::unique_ptr<TBaseFile>> before;  // the batch's records as they came
    FCareful = false;
    TBaseWriteRun run;
    run.HoldsServerLocks = true;
    run.Retake = [this](const EMyError &e) {
      if (lostSession(e) && FOptions.RetakeLocks)
        FOptions.RetakeLocks();
    };
    for (;;) {
      try {
        TAddBatch batch;
        RunBaseWriteLockingFirst(
            FSession,
            [&] {
              // The files are read before any lock is taken; the batch then holds its trees'
              // locks and those of the names and folders its files bring, and only those, to its commit.
              // Each batch sees the rows and names of every batch committed before it. A batch
              // whose files all have their rows already writes nothing: it locks nothing and
              // waits for no one (a folder added again, by one workstation or many).
              // The batch's records as they came, whatever its files resolved or made in them, are
              // what a batch rolled back goes on from (names found, identifiers, rows taken over).
              FSession.OnRolledBack([&] { putBack(Next, before); });
              QStringList folders;
              const std::vector<const TBaseData *> names = batchNames(Next, folders);
              const QList<int> targets = batchTargets(Next);
              if (FWrites.empty() && FOptions.CheckBatch)
                FOptions.CheckBatch(targets);
              const TBatchLocks trees(FSession, FWrites.empty() ? decltype(FOptions.LockBatch)() : FOptions.LockBatch,
                                      targets);
              const TReferenceNameLock batchLock(FSession, names, TReferenceNameLock::TNameUse::Stored, folders);
              batch = runBatch(Next, before);
            },
            run);
        done(batch.End);
        return batch;
      } catch (const TReplayCarefully &) {
        // The run's journal put the batch's records back as they came.
        FCareful = true;
      } catch (const EMyError &e) {
        // A base deleted or replaced since the batch before fails the batch's first look at its
        // tables in the server's words; it is said as the replacement it is.
        if (!replayable(e) && (e.ErrorCode() == ER_BAD_DB_ERROR || e.ErrorCode() == ER_NO_SUCH_TABLE))
          FSession.CheckNotRestored();
        throw;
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
      prepareFile(own, *FFiles.Items(Index), FOptions.Infos, FSources, FOptions.Tests.FileRead, MustExist);
    } catch (...) {
      own.Failed = std::current_exception();
    }
    FPrepared.insert(Index, &own);
    return &own;
  }

  /// The names new to the base that the files a batch from Next may write bring: their tags are
  /// read first, outside any lock, and their names looked up; the rows found are the batch's
  /// (FFound), only the others are locked and looked up again under their locks.
  /// The batch is the files read by then: it waits for reads half a second at most (and one
  /// file's read), and not once the user cancels (FBatchEnd). Folders: the locks of the folders of
  /// the files it may write.
  std::vector<const TBaseData *> batchNames(int Next, QStringList &Folders) {
    const int end = std::min(FFiles.Count(), Next + kBatchFiles);
    const auto started = std::chrono::steady_clock::now();
    FBatchEnd = Next;
    for (; FBatchEnd < end; ++FBatchEnd) {
      if (FBatchEnd > Next && !FReader.Ready(FBatchEnd) &&
          (canceled() || std::chrono::steady_clock::now() - started >= FOptions.Tests.BatchTime))
        break;
      prepare(FBatchEnd);
    }
    // The rows the files take over, as far as the rows now tell: each file read over its row
    // here, outside the locks; a row changed by the time the batch has it locked is read anew
    // before the next batch (TReadFirst).
    readOverTakenRows(Next);
    std::vector<const TBaseData *> names;
    const auto bring = [&names](TBaseFile *Read) {
      if (!Read)
        return;
      const std::vector<const TBaseData *> own = ResolvedNames(*Read);
      names.insert(names.end(), own.begin(), own.end());
    };
    for (const int index : FWrites) {
      bring(prepare(index)->Read.get());
      if (const auto over = FReadOver.find(index); over != FReadOver.end())
        bring(over->second.Read.get());
    }
    FFound.clear();
    // The files' folders too: two adds of one file make one row, whatever trees they add to. A
    // file's row is found by its exact name in its folder's clean spelling (TRegisteredRows), the
    // spelling every add takes: the folder's lock, named from that spelling, is the same for both
    // adds, and a batch takes a few of them where it would take a lock per file. A file with its
    // row already writes nothing, so it waits for no other add of it.
    for (const int index : FWrites)
      Folders << folderLockName(FSession.Database(), FFiles.Items(index)->Folder.AsString());
    return FFileStore.LookUpNames(names, FFound);
  }

  /// The partition the file's row ends in.
  TInteger targetOf(int Index) const {
    return FOptions.KeepFilePartitions ? FFiles.Items(Index)->Partition.DBID : FOptions.Target;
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
  /// The files the batch may write (FWrites): those this look finds no row of theirs for, or a
  /// row to take over, and those a batch before ended at for want of their locks (FLockFirst).
  void readOverTakenRows(int Next) {
    FWrites.clear();
    FRegistered.Load(FSession, FFiles, Next, FBatchEnd);
    std::vector<TTakeOver> rows;
    for (int index = Next; index < FBatchEnd; ++index) {
      if (FLockFirst.contains(index))
        FWrites.insert(index);
      if (const auto known = FReadOver.find(index); known != FReadOver.end()) {
        if (!known->second.Read && known->second.Row != -1)
          rows.push_back({index, known->second.Row, known->second.Moved});
        FWrites.insert(index);
        continue;
      }
      if (!prepare(index)->Read)
        continue;
      TBaseFile file;
      file.Assign(*FFiles.Items(index));
      file.DBID = TInteger();
      file.Partition.DBID = targetOf(index);
      const TAddDecision decision = match(file);
      if (decision.Kind != TAddDecision::Skip)
        FWrites.insert(index);
      if (decision.Kind == TAddDecision::TakeOver)
        rows.push_back({index, decision.Row, false});
    }
    FRegistered.Clear();
    readOverRows(rows);
  }

  /// A file that takes over a row: its index, the row, and whether it was found moved.
  struct TTakeOver {
    int Index;
    int Row;
    bool Moved;
  };

  /// The files read over the rows they take over, as the rows are stored, not locked: the rows
  /// read with one statement.
  void readOverRows(const std::vector<TTakeOver> &Rows) {
    if (Rows.empty())
      return;
    std::map<int, std::unique_ptr<TBaseFile>> records;  // by index
    QMultiHash<int, int> indexesOf;                     // by row
    QStringList ids;
    for (const TTakeOver &row : Rows) {
      startReadOver(row.Index, row.Row, row.Moved);
      records[row.Index] = recordOver(row.Index, row.Row);
      if (!indexesOf.contains(row.Row))
        ids << QString::number(row.Row);
      indexesOf.insert(row.Row, row.Index);
    }
    QList<TBaseFile *> filled;
    {
      auto lock = FSession.Lock();
      TDBQuery query(FSession);
      query.SetSQL(TBaseFileStore::FileSelectSQL(QStringLiteral("`File`.`File_Id` IN ( %1 )").arg(ids.join(u','))));
      query.Execute();
      const int idField = query.FieldIndex(QStringLiteral("File_Id"));
      for (; !query.Eof(); query.Next())
        for (const int index : indexesOf.values(query.Value(idField).toInt())) {
          records[index]->ParseDataSet(query);
          filled << records[index].get();
        }
    }
    FFileStore.LearnWaveForms(filled);
    for (auto &[index, record] : records)
      if (filled.contains(record.get()))
        finishReadOver(index, std::move(record));
  }

  /// The file read over the row it takes over, as the row is stored: not locked, or Locked (for
  /// the batch that writes it).
  void readOver(int Index, int Row, bool Moved, bool Locked) {
    startReadOver(Index, Row, Moved);
    std::unique_ptr<TBaseFile> file = recordOver(Index, Row);
    if (Locked ? FFileStore.FillFileForUpdate(Row, *file) : FFileStore.FillFile(Row, *file))
      finishReadOver(Index, std::move(file));
  }

  /// The file's read over Row begun: the file as it is on disk before its row is read. Without
  /// finishReadOver the row was gone.
  void startReadOver(int Index, int Row, bool Moved) {
    TReadOver &over = FReadOver[Index];
    over = TReadOver();
    over.Row = Row;
    over.Moved = Moved;
    over.Stamp = fileStamp(FFiles.Items(Index)->FullFileName());
  }

  /// The record the file's row is read into.
  std::unique_ptr<TBaseFile> recordOver(int Index, int Row) const {
    auto file = std::make_unique<TBaseFile>();
    file->Assign(*FFiles.Items(Index));
    file->DBID = Row;
    return file;
  }

  /// The file read over its row, read into File.
  void finishReadOver(int Index, std::unique_ptr<TBaseFile> File) {
    TReadOver &over = FReadOver[Index];
    if (over.Moved)
      File->Folder = FFiles.Items(Index)->Folder;
    over.Stored = rowState(*File, targetOf(Index));
    try {
      // The stored row decides what the file adds to it: read over the row.
      readFile(*File, FOptions.Infos, FSources, FOptions.Tests.FileRead);
    } catch (...) {
      over.Failed = std::current_exception();
    }
    over.Read = std::move(File);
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
      // A row the batch locked for its update as it began is only read again; another is locked
      // for the update first.
      TBaseFile stored;
      if (FLockedRows.contains(Row) ? FFileStore.FillFileLocked(Row, stored)
                                    : FFileStore.FillFileForUpdate(Row, stored)) {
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
    FLockFirst.erase(FLockFirst.begin(), FLockFirst.lower_bound(Index));
  }

  /// The batch's records as they came, once its write rolled its transaction back.
  void putBack(int Next, const std::vector<std::unique_ptr<TBaseFile>> &Before) {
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
    // Opened inside the write helper's run (Batch).
    TBaseWrite write(FSession);
    // The rows the batch's files take over, locked before its first write, all at once in the
    // ids' order as every write of several file rows takes them; file by file, in the folder's
    // order, they would be taken in an order no other write keeps.
    QList<int> takenOver;
    for (auto it = FReadOver.lower_bound(Next); it != FReadOver.end() && it->first < FBatchEnd; ++it)
      if (it->second.Row > 0)
        takenOver << it->second.Row;
    FFileStore.LockFileRows(takenOver);
    FLockedRows = QSet<int>(takenOver.begin(), takenOver.end());
    const auto started = std::chrono::steady_clock::now();
    while (batch.End < FBatchEnd && batch.End - Next < kBatchFiles &&
           (batch.End == Next || std::chrono::steady_clock::now() - started < FOptions.Tests.BatchTime)) {
      if (batch.End > Next && canceled()) {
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
      } catch (const TLockFirst &) {
        FLockFirst.insert(index);
        break;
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
    if (!batch.Stopped && batch.End < FFiles.Count() && canceled())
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
      FCut.clear();
      const auto [added, ignored] = addFile(Index, File, beginWrite);
      Batch.Added += added;
      Batch.Ignored += ignored;
      if (!FCut.isEmpty())
        Batch.Cut.append({AsItCame.FullFileName(), FCut});
      return;
    } catch (const TReplayCarefully &) {
      throw;
    } catch (const TReadFirst &) {
      File.Assign(AsItCame);
      throw;
    } catch (const TLockFirst &) {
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
    if (!FOptions.KeepFilePartitions)
      File.Partition.DBID = FOptions.Target;
    TAddDecision decision = match(File);
    const int added = decision.Count == TAddDecision::Added ? 1 : 0;
    const int ignored = decision.Count == TAddDecision::Ignored ? 1 : 0;
    if (decision.Kind == TAddDecision::Skip)
      return {added, ignored};
    // Its row was there when the batch looked: the batch did not lock for it.
    if (!FWrites.contains(Index))
      throw TLockFirst{};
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
    const TBaseFile &read = over ? *over : *prepared->Read;
    const QStringList cut = read.TagTextsCut;
    write(File, decision.Row, read);
    FCut = cut;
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
      FFileStore.FindFileID(Name, Folder, FromArchive, FileID, PartitionID);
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
      FFileStore.ChangeFilePartition(File, File.Partition);
      // As last committed, not as the batch's snapshot has it: a title another workstation
      // edited meanwhile is kept (Read was read over the row as the batch holds it locked).
      FFileStore.FillFileLocked(TakeOver, File);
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
    FFileStore.SaveBaseFile(File);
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

  bool canceled() const { return FOptions.Progress->IsCanceled(); }

  TBaseSession &FSession;
  TBaseFileList &FFiles;
  const TRunOptions &FOptions;
  /// What the worker's own reads take: the run's presets and the worker's session, which learns
  /// whether a row the file is read over holds a waveform.
  const TBaseFileSources FSources;
  const std::shared_ptr<IProcessDisplay> FDisplay;
  /// The columns whose tag values the file just written had cut (TBaseFile::TagTextsCut).
  QStringList FCut;
  TReadAhead FReader;
  /// Each file's read as the add takes it (prepare), and the reads the worker made itself.
  QHash<int, const TPreparedFile *> FPrepared;
  std::map<int, TPreparedFile> FOwnReads;
  /// The files of the batches ahead read over the rows they take over (readOver).
  std::map<int, TReadOver> FReadOver;
  /// The rows the running batch locked for their update as it began (LockFileRows).
  QSet<int> FLockedRows;
  /// The files to read again before the next batch (their MustExist), and how often a batch
  /// ended before each file (TReadFirst).
  std::map<int, bool> FReadAgain;
  std::map<int, int> FReadTries;
  /// The files of the batch that may write, locked for (readOverTakenRows), and the files a batch
  /// ended at because it had not locked for them (TLockFirst): the next batch does.
  std::set<int> FWrites;
  std::set<int> FLockFirst;
  TRegisteredRows FRegistered;
  /// The reference rows the batch's files resolved by name, for UpdateFileIDs.
  QHash<std::pair<int, QString>, int> FReferenceIDs;
  /// The rows of the batch's names found before it, and the end of the files read for it
  /// (batchNames).
  QHash<std::pair<int, QString>, int> FFound;
  int FBatchEnd = 0;
  QSet<TBaseDataListCommon *> FLists;
  /// The file operations of the add's session, sharing the batch's lookups.
  TBaseFileStore FFileStore;
  TFileInserter FInserter;
  bool FCareful = false;  ///< the batch runs a savepoint per file and a row at a time
};

}  // namespace

void TBaseAdding::DoAddFiles(TBaseFileList &FilesList, const TRunOptions &Run, TAddResult &Result) {
  TRunProgress &progress = *Run.Progress;
  const std::shared_ptr<IProcessDisplay> display = progress.ProcDisplay;
  if (display) {
    display->ProcessMax(FilesList.Count());
    display->ProcessPosition(0);
  }
  TAddRun run(FilesList, Run, display);
  for (int next = 0; next < FilesList.Count() && !progress.IsCanceled();) {
    const TAddBatch batch = run.Batch(next);
    Result.Added += batch.Added;
    Result.Ignored += batch.Ignored;
    Result.Failed += int(batch.Failed.size());
    Result.TextsCut.Items.append(batch.Cut);
    for (const TFailedFile &f : batch.Failed) {
      Result.FailedFiles.Add(f.Path, f.Error);
      ExceptionUtil.Details(QStringLiteral("File: ") + f.Path);
      ExceptionUtil.Log(f.Error);
    }
    next = batch.End;
    if (batch.Stopped)
      break;
  }
}
