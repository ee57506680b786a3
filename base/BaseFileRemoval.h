#pragma once

// The file list's delete of many rows (its Delete, and its delete of rows whose files are
// missing): to the archive or deleted, in batches of one statement each, on a worker in a run
// frame, with progress and a cancel between batches.

#include "base/BaseFileStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

#include <functional>
#include <memory>
#include <vector>

class IProcessDisplay;
class TBaseSession;

/// One row to remove: its identifier, its file as the list shows it, and the personal fade the
/// list read for it (0: none).
struct TFileRemovalRow {
  int Id = 0;
  QString FullName;
  int ListedFade = 0;
};

/// What a removal did, for the batches committed. Removed: archived or deleted as asked;
/// ArchivedInstead among them: their delete refused by the server, kept in the archive. Gone: rows
/// no longer stored (left the list all the same). Stayed: the files of rows left alone because
/// their file is there or their row names another path now (MissingOnly). KeptOnDisk: files of
/// deleted rows that stayed on disk (FromDisk). Cancelled: the user stopped it between two
/// batches. Error: the failure that ended it after batches were committed, its batch left as it
/// was; the caller raises it once it has taken in what was done.
struct TFileRemovalResult {
  QList<int> Removed;
  QList<int> ArchivedInstead;
  QList<int> Gone;
  QStringList GoneNames;
  QStringList Stayed;
  QStringList KeptOnDisk;
  int Asked = 0;
  bool Cancelled = false;
  std::exception_ptr Error;
};

class TBaseFileRemoval {
public:
  TBaseFileRemoval(TBaseSession &Session, TFileRemoval Removal) : FSession(Session), FRemoval(Removal) {}

  /// Rows a batch takes: one statement removes them (TBaseFileStore::RemoveFileRows). Tests set
  /// fewer, to see what happens between batches; 0 sets it back.
  static int BatchRows();
  static void SetBatchRowsForTests(int Rows);
  /// Tests: told on the worker after each committed batch, with the rows removed so far.
  static void SetBatchDoneHookForTests(std::function<void(int Removed)> Hook);
  /// Only rows whose files are missing: each file is looked at first, with no row locked, and a
  /// row is removed only while it still names the file shown.
  bool MissingOnly = false;
  /// The files of deleted rows leave the disk too (to the recycle bin with Recycle), each after
  /// its batch's commit.
  bool FromDisk = false;
  bool Recycle = false;
  /// Progress and cancel; none: one made for the run, titled Title.
  std::shared_ptr<IProcessDisplay> Display;
  QString Title;
  /// Removes the rows on a worker with a session of its own while the main thread serves events.
  /// Rows are taken in their order. A failure after a batch was committed ends the run with Error
  /// beside what was done; one before is raised as it came (nothing was done). A base replaced
  /// since the login is raised before anything is done.
  TFileRemovalResult Run(const std::vector<TFileRemovalRow> &Rows);

private:
  TBaseSession &FSession;
  TFileRemoval FRemoval;
};
