#include "playlist/lists/Class_Undo.h"

#include "foundation/File_Functions.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QDir>

TUndoOperation::TUndoOperation(TUndoType AUndoType, const QString &ADataFile, const QString &ATempFile)
    : UndoType(AUndoType), DataFile(ADataFile), TempFile(ATempFile) {}

TUndoOperation::~TUndoOperation() {
  if (!FKeepTempFile && !TempFile.isEmpty() && TFileUtil::FileExists(TempFile))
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
  try {
    if (oldExists)
      FOperations.push_back(std::make_unique<TUndoOperation>(undoDelete, OldFileName, makeCopy(OldFileName)));
    if (NewFileName != OldFileName && TFileUtil::FileExists(NewFileName))
      FOperations.push_back(std::make_unique<TUndoOperation>(undoDelete, NewFileName, makeCopy(NewFileName)));
    FOperations.push_back(std::make_unique<TUndoOperation>(undoNew, NewFileName, QString()));
    if (WriteNew)
      WriteNew();
  } catch (...) {
    FOperations.resize(mark);
    throw;
  }
  // Last: until the new file is in place the old one stays.
  if (oldExists && OldFileName != NewFileName)
    TFileUtil::DeleteFile(OldFileName);
}

void TUndoOperations::Restore() {
  QStringList stayed;
  for (auto it = FOperations.rbegin(); it != FOperations.rend(); ++it) {
    TUndoOperation &op = **it;
    switch (op.UndoType) {
    case undoNew:
      TFileUtil::DeleteFile(op.DataFile);
      break;
    case undoDelete:
      // Moved back or not, the copy is not removed: once moved there is nothing to remove, and
      // one that could not go back stays for the user.
      op.KeepTempFile();
      if (!TFileUtil::MoveFile(op.TempFile, op.DataFile))
        stayed << QStringLiteral("\"%1\" (copy of \"%2\")").arg(op.TempFile, op.DataFile);
      break;
    case undoMove:
      break;
    }
  }
  Clear();
  if (!stayed.isEmpty())
    throw EUndoError(QStringLiteral("Cannot move back: ") + stayed.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------------------------

TUndo::TUndo(int MaxUndo) : FMaxUndo(MaxUndo < 0 ? 0 : MaxUndo) {}

TUndo::~TUndo() { Clear(); }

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
  QStringList errors;
  while (!OperationsList.empty()) {
    try {
      Restore();
    } catch (const EUndoError &e) {
      errors << e.message();
    }
  }
  Clear();
  if (!errors.isEmpty())
    throw EUndoError(errors.join(QStringLiteral("; ")));
}

void TUndo::Clear() { OperationsList.clear(); }
