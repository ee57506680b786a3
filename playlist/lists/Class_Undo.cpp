#include "playlist/lists/Class_Undo.h"

#include "foundation/File_Functions.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <mutex>
#include <set>
#include <system_error>

#include <unistd.h>

TUndoOperation::TUndoOperation(TUndoType AUndoType, const QString &ADataFile, const QString &ATempFile)
    : UndoType(AUndoType), DataFile(ADataFile), TempFile(ATempFile) {}

TUndoOperation::~TUndoOperation() {
  if (dropsTempFile() && TFileUtil::FileExists(TempFile))
    TFileUtil::DeleteFile(TempFile);
}

// ---------------------------------------------------------------------------------------------

TUndoOperations::~TUndoOperations() = default;

void TUndoOperations::Clear() { FOperations.clear(); }

QString TUndoOperations::makeCopy(const QString &AFileName) {
  QString folder = PlayListEnvironment().Folder_Temp;
  if (folder.isEmpty())
    folder = TFileUtil::AddSlash(QDir::tempPath());
  TFileUtil::CreateFolder(folder);
  const QString copy = TFileUtil::GetTempFile(folder, QString(), 10);
  if (copy.isEmpty())
    throw EUndoError(QStringLiteral("Cannot make a copy of \"%1\" for undo in \"%2\"").arg(AFileName, folder));
  if (!TFileUtil::CopyFile(AFileName, copy)) {
    TFileUtil::DeleteFile(copy);
    throw EUndoError(QStringLiteral("Cannot copy \"%1\" to \"%2\" for undo").arg(AFileName, copy));
  }
  return copy;
}

void TUndoOperations::Delete(const QString &AFileName) {
  if (!TFileUtil::FileExists(AFileName))
    return;
  FOperations.push_back(std::make_unique<TUndoOperation>(undoDelete, AFileName, makeCopy(AFileName)));
  TFileUtil::DeleteFile(AFileName);
}

void TUndoOperations::Save(const QString &OldFileName, const QString &NewFileName,
                           const std::function<void()> &WriteNew) {
  const size_t mark = FOperations.size();
  const bool oldExists = !OldFileName.isEmpty() && TFileUtil::FileExists(OldFileName);
  // One file under two spellings is copied once, recorded under one name (a restore takes the
  // records of a name together) and never deleted as "the old file".
  const bool sameFile = oldExists && TFileUtil::IsSameFile(OldFileName, NewFileName);
  const QString &newName = sameFile ? OldFileName : NewFileName;
  try {
    if (oldExists)
      FOperations.push_back(std::make_unique<TUndoOperation>(undoDelete, OldFileName, makeCopy(OldFileName)));
    if (!sameFile && TFileUtil::FileExists(NewFileName))
      FOperations.push_back(std::make_unique<TUndoOperation>(undoDelete, NewFileName, makeCopy(NewFileName)));
    FOperations.push_back(std::make_unique<TUndoOperation>(undoNew, newName, QString()));
    if (WriteNew)
      WriteNew();
  } catch (...) {
    FOperations.resize(mark);
    throw;
  }
  // Last: until the new file is in place the old one stays.
  if (oldExists && !sameFile)
    TFileUtil::DeleteFile(OldFileName);
}

namespace {

/// Undoes operations given in the order they were recorded, with the result of undoing them one
/// by one, newest first: each file becomes what the oldest of its operations leaves (an undone new
/// file is deleted; a copy goes back). So a file saved over in many steps gets only its oldest
/// copy back, in one rename, and the newer copies are dropped with their operations instead of
/// each being moved back in turn. A copy that cannot go back stays and is named in the result;
/// then the file's next newer copy is tried, and the file is never deleted to make way for a copy
/// that did not come: one by one, the file would have been lost.
QStringList restoreInOrder(const std::vector<TUndoOperation *> &AOperations) {
  // Files apart, in the order their newest operations were recorded, newest first.
  QHash<QString, std::vector<TUndoOperation *>> byFile;
  std::vector<QString> files;
  for (auto it = AOperations.rbegin(); it != AOperations.rend(); ++it) {
    if ((*it)->UndoType == undoMove)
      continue;
    auto &ofFile = byFile[(*it)->DataFile];
    if (ofFile.empty())
      files.push_back((*it)->DataFile);
    ofFile.push_back(*it);
  }
  QStringList stayed;
  for (const QString &file : files) {
    const auto &ofFile = byFile[file];
    bool copyFailed = false;
    for (auto it = ofFile.rbegin(); it != ofFile.rend(); ++it) {
      TUndoOperation &op = **it;
      if (op.UndoType == undoNew) {
        if (copyFailed)
          continue;
        TFileUtil::DeleteFile(op.DataFile);
        break;
      }
      // Moved back or not, the copy is not removed: once moved there is nothing to remove, and
      // one that could not go back stays for the user.
      op.KeepTempFile();
      if (TFileUtil::MoveFile(op.TempFile, op.DataFile))
        break;
      copyFailed = true;
      stayed << QStringLiteral("\"%1\" (copy of \"%2\")").arg(op.TempFile, op.DataFile);
    }
  }
  return stayed;
}

EUndoError cannotMoveBack(const QStringList &AStayed) {
  return EUndoError(QStringLiteral("Cannot move back: ") + AStayed.join(QStringLiteral(", ")));
}

}  // namespace

void TUndoOperations::Restore() {
  std::vector<TUndoOperation *> operations;
  for (const auto &op : FOperations)
    operations.push_back(op.get());
  const QStringList stayed = restoreInOrder(operations);
  Clear();
  if (!stayed.isEmpty())
    throw cannotMoveBack(stayed);
}

// ---------------------------------------------------------------------------------------------

namespace {

/// Every history whose removal thread may still run. Made before the first history (its
/// constructor asks for it), so gone only after the last static one: at program exit it waits for
/// the histories that were never destroyed, so that no copy is left half-deleted behind.
class TUndoRemovals {
public:
  static TUndoRemovals &Instance() {
    static TUndoRemovals removals;
    return removals;
  }
  void Add(TUndo *AUndo) {
    std::lock_guard lock(FMutex);
    FHistories.insert(AUndo);
  }
  void Remove(TUndo *AUndo) {
    std::lock_guard lock(FMutex);
    FHistories.erase(AUndo);
  }
  ~TUndoRemovals() {
    std::lock_guard lock(FMutex);
    for (TUndo *undo : FHistories)
      undo->FinishRemovals();
  }

private:
  std::mutex FMutex;
  std::set<TUndo *> FHistories;
};

}  // namespace

TUndo::TUndo(int MaxUndo) : FMaxUndo(MaxUndo < 0 ? 0 : MaxUndo) { TUndoRemovals::Instance().Add(this); }

TUndo::~TUndo() {
  Clear();
  FinishRemovals();
  TUndoRemovals::Instance().Remove(this);
}

TUndoOperations &TUndo::NewOperations() {
  while (OperationsList.size() > size_t(FMaxUndo))
    OperationsList.erase(OperationsList.begin());
  OperationsList.push_back(std::make_unique<TUndoOperations>());
  return *OperationsList.back();
}

void TUndo::DeleteEmtyOperations() {
  for (size_t i = OperationsList.size(); i-- > 0;)
    if (!OperationsList[i]->HasUndo())
      OperationsList.erase(OperationsList.begin() + qsizetype(i));
}

void TUndo::Restore() {
  if (OperationsList.empty())
    return;
  std::unique_ptr<TUndoOperations> last = std::move(OperationsList.back());
  OperationsList.pop_back();
  last->Restore();
}

void TUndo::RestoreAll() {
  // All steps at once: a list saved in many of them goes back once, not once a step.
  std::vector<TUndoOperation *> operations;
  for (const auto &step : OperationsList)
    for (const auto &op : step->FOperations)
      operations.push_back(op.get());
  const QStringList stayed = restoreInOrder(operations);
  // The copies left are the newer ones of files that got an older copy back: kept from their
  // operations, and deleted behind.
  std::vector<QByteArray> dropped;
  for (TUndoOperation *op : operations)
    if (op->dropsTempFile()) {
      dropped.push_back(QFile::encodeName(op->TempFile));
      op->KeepTempFile();
    }
  Clear();
  FinishRemovals();
  const auto remove = [](const std::vector<QByteArray> &ANames) {
    for (const QByteArray &name : ANames)
      ::unlink(name.constData());
  };
  if (!dropped.empty()) {
    // Shared: a thread that cannot be started leaves the names here.
    const auto names = std::make_shared<const std::vector<QByteArray>>(std::move(dropped));
    try {
      FRemoval = std::thread([remove, names] { remove(*names); });
    } catch (const std::system_error &) {
      // No thread to be had: the lists are back all the same, and the copies go now.
      remove(*names);
    }
  }
  if (!stayed.isEmpty())
    throw cannotMoveBack(stayed);
}

void TUndo::Clear() { OperationsList.clear(); }

void TUndo::FinishRemovals() {
  if (FRemoval.joinable())
    FRemoval.join();
}
