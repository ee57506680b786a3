#pragma once

// File-level undo of list writes. Before a file is replaced or removed a copy of it goes to the
// run's temporary folder; restoring a step deletes the files it made and moves the copies back,
// with the result of undoing its operations last first (a file replaced several times gets its
// oldest copy back, the newer ones are dropped). The history holds file names only and lasts one
// run (the temporary folder is emptied at the next start).
//
// A history belongs to the object that writes the list files and is used on its thread.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/// A copy for undo could not be made, or could not be moved back (the message names the copy).
TALVENOR_DECLARE_EXCEPTION(EUndoError, EFileError);

enum TUndoType : std::uint8_t {
  /// DataFile was made new; undoing deletes it.
  undoNew,
  /// DataFile was removed or replaced after it was copied to TempFile; undoing moves the copy back.
  undoDelete,
  /// Declared only; undoing one changes nothing.
  undoMove
};

/// One file operation. Owns its copy: the copy is deleted with the operation, unless it could not
/// be moved back (then it stays for the user, see TUndoOperations::Restore).
class TUndoOperation {
public:
  TUndoOperation(TUndoType AUndoType, const QString &ADataFile, const QString &ATempFile);
  ~TUndoOperation();
  TUndoOperation(const TUndoOperation &) = delete;
  TUndoOperation &operator=(const TUndoOperation &) = delete;

  TUndoType UndoType;
  /// The full name of the file concerned.
  QString DataFile;
  /// The copy of the file before it went; empty for undoNew.
  QString TempFile;

  /// The copy outlives the operation.
  void KeepTempFile() { FKeepTempFile = true; }

private:
  friend class TUndo;
  /// The operation's copy goes with it.
  bool dropsTempFile() const { return !FKeepTempFile && !TempFile.isEmpty(); }

  bool FKeepTempFile = false;
};

/// One undoable step: the file operations of one user action, in the order they were recorded.
class TUndoOperations {
public:
  TUndoOperations() = default;
  ~TUndoOperations();
  TUndoOperations(const TUndoOperations &) = delete;
  TUndoOperations &operator=(const TUndoOperations &) = delete;

  bool HasUndo() const { return !FOperations.empty(); }
  int Count() const { return int(FOperations.size()); }
  const TUndoOperation &Operation(int Index) const { return *FOperations.at(size_t(Index)); }
  /// Frees the operations (their copies are deleted); restores nothing.
  void Clear();
  /// Removes the file so that it can come back. Nothing for a missing file. Raises EUndoError
  /// when no copy can be made: then nothing is deleted or recorded.
  void Delete(const QString &AFileName);
  /// Writes a file under NewFileName that replaces OldFileName (empty: a new file) and a file
  /// already under NewFileName: both are copied first, WriteNew writes the new file (beside and
  /// renamed over, so a kill leaves the old or the new file), and only then an old file of
  /// another name is removed (the same file under another spelling is never removed). When a copy or WriteNew fails, its error passes on, no file has
  /// changed and the operations of this save are dropped.
  void Save(const QString &OldFileName, const QString &NewFileName, const std::function<void()> &WriteNew);
  /// Undoes the operations, last first, and empties the step. A copy that cannot be moved back
  /// stays on disk and EUndoError names it, after everything else was restored; the file it was
  /// to replace is left as it is.
  void Restore();

private:
  friend class TUndo;
  /// A fresh copy of the file in the temporary folder; raises EUndoError.
  static QString makeCopy(const QString &AFileName);

  std::vector<std::unique_ptr<TUndoOperation>> FOperations;
};

/// The bounded history of steps, oldest first; the last is the current step.
class TUndo {
public:
  /// MaxUndo: the number of older steps kept when a new one is opened (below 0 counts as 0).
  explicit TUndo(int MaxUndo);
  ~TUndo();
  TUndo(const TUndo &) = delete;
  TUndo &operator=(const TUndo &) = delete;

  std::vector<std::unique_ptr<TUndoOperations>> OperationsList;

  int MaxUndo() const { return FMaxUndo; }
  /// Drops the oldest steps beyond the bound, then opens a new empty step and returns it.
  TUndoOperations &NewOperations();
  /// The last step; nullptr for an empty history.
  TUndoOperations *Current() const { return OperationsList.empty() ? nullptr : OperationsList.back().get(); }
  /// At least one step (an empty one counts).
  bool HasUndo() const { return !OperationsList.empty(); }
  /// Frees every step without operations.
  void DeleteEmtyOperations();
  /// Undoes the last step and removes it (also when its restore raises).
  void Restore();
  /// Undoes and removes every step, newest first; raises once at the end when a copy stayed.
  /// The copies no longer needed are deleted on a thread of their own after it returns (see
  /// FinishRemovals); the lists themselves are back when it returns.
  void RestoreAll();
  /// Frees every step; their copies are deleted and no file is restored.
  void Clear();
  /// Waits until the copies RestoreAll dropped are deleted. The destructor waits too, and so does
  /// the program's exit for a history never destroyed.
  void FinishRemovals();

private:
  int FMaxUndo;
  /// Deletes the copies RestoreAll dropped: the lists come back in one rename each, and deleting
  /// a thousand copies from the disk took longer than everything else.
  std::thread FRemoval;
};
