#pragma once

// What an add and a synchronisation share with the window that starts them: their display and
// cancel (TRunProgress), what they left out and what failed (TLeftOutFiles, TFailedFiles), and
// what the files' loop of one run takes (TRunOptions). BaseFailedFiles.cpp, BaseLeftOutFiles.cpp,
// BaseRunFrame.cpp.

#include "base/BaseFile.h"
#include "base/BaseFileInfo.h"
#include "base/BaseSession.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class IProcessDisplay;

/// Files a folder add or a synchronisation saw in its folders and did not take, and why.
struct TLeftOutFiles {
  /// Regular files outside the media mask (hidden files not counted), per extension in lower
  /// case ("" for a name without one).
  QMap<QString, int> NotMedia;
  /// Folders (ending with "/") and files whose names are not valid UTF-8, each byte that is not
  /// shown as "\xNN": the base cannot store their paths, nothing in or below them is taken.
  QStringList NotUTF8;

  int Count() const;
  bool IsEmpty() const { return NotMedia.isEmpty() && NotUTF8.isEmpty(); }
  /// For the user, in the current language: how many files were left out and why; empty when none.
  QString Summary() const;
};

/// Files an add or a synchronisation refused or failed on, each with the reason, in the order met.
struct TFailedFiles {
  struct TItem {
    QString Path;
    QString Reason;  ///< the error's message, in the current language where it is the program's own
  };
  QList<TItem> Items;

  void Add(const QString &APath, const std::exception_ptr &AError);
  bool IsEmpty() const { return Items.isEmpty(); }
  /// For the user, in the current language: how many files were not added, then each with its
  /// reason on a line of its own (the first few; the rest counted, with the error log named);
  /// empty when none.
  QString Summary() const;
};

/// Files an add or a synchronisation stored with tag values cut to fit their columns, each with
/// those columns, in the order met.
struct TCutTexts {
  struct TItem {
    QString Path;
    QStringList Columns;  ///< as in the schema ("Artist_Name")
  };
  QList<TItem> Items;

  bool IsEmpty() const { return Items.isEmpty(); }
  /// For the user, in the current language: how many files were stored with tags cut, then each
  /// with the fields cut (the first few; the rest counted); empty when none.
  QString Summary() const;
};

/// The display of a running add or sync, and whether the user cancelled in it: the run's own, held
/// by the add or the sync while it runs.
class TRunProgress {
public:
  /// The caller's display (a test's hook), or one made for the run when it shows progress; none
  /// otherwise. The run lets go of it when it ends.
  std::shared_ptr<IProcessDisplay> ProcDisplay;
  /// The user cancelled the run in the display: the run's one cancel flag, cleared when it
  /// starts. Every step of the run (a sync's scan, the add of its files) asks IsCanceled.
  std::atomic<bool> OperationCanceled{false};

  /// The user cancelled in the running operation's display; then also sets OperationCanceled.
  bool IsCanceled();
};

/// What the add or the sync chooses for the files' loop it runs; the run's frame adds the rest
/// (TRunFrame::Options).
struct TRunChoices {
  TBaseFileInfoTypes Infos;
  /// The partition every file is added to (null: the archive); not used with KeepFilePartitions.
  TInteger Target;
  /// Each file goes to the partition its record names (its folder's sub-partition, made by the
  /// add or the sync before), not to Target.
  bool KeepFilePartitions = false;
  /// A file whose row is already in its partition is read again into that row (a sync hands only
  /// files that changed, or all with Reload).
  bool Refresh = false;
  /// The files were found on disk (a folder add, a sync): one gone by the time the add reaches it
  /// is refused by name, not stored as a record without a file.
  bool MustExist = false;
  /// What the add does after the session was lost and opened again, before it replays its batch.
  /// The server locks went with the old session: it takes them again, or raises when the work
  /// cannot go on without having held them. None: nothing to take.
  std::function<void()> RetakeLocks;
  /// The locks each batch takes before its names' locks, once its files were read: the trees of
  /// the partitions it writes into (Targets, their identifiers), after which it checks they still
  /// exist; the names of the server locks taken are appended to Taken, and given back at the
  /// batch's end, committed or not. None: the run holds its locks itself, as a sync holds its
  /// tree's for the whole sync.
  std::function<void(const QList<int> &Targets, QStringList &Taken)> LockBatch;
  /// What a batch whose files all have their rows already (it writes nothing) checks instead of
  /// LockBatch, taking no lock: that the partitions still exist. None: nothing to check.
  std::function<void(const QList<int> &Targets)> CheckBatch;
};

/// What the files' loop of one run (TBaseAdding::DoAddFiles) takes, on the worker: the add's or
/// the sync's choices, and what the run's frame gives every run. Made once, by TRunFrame::Options.
struct TRunOptions : TRunChoices {
  /// The run's own worker session, on which every statement goes.
  TBaseSession *Session = nullptr;
  /// The display and cancel of the run (an add's own, or the sync's that hands it its files).
  TRunProgress *Progress = nullptr;
  /// The tables the add inserted reference rows into, told to the data object's lists once the
  /// run has ended. Not owned.
  QSet<int> *Inserted = nullptr;
  /// The fade presets the files are read with, copied once by the run's frame on the thread that
  /// starts the run (the data object's list belongs to the main thread).
  TBaseFilePresets Presets;
  /// A file without a row takes the row of a gone file of its name and size (the setting, read
  /// as the run was made, on the thread that starts it).
  bool ByNameSize = false;
  /// The run's session's test settings, as the run was made (TBaseSession::SetFileReadHookForTests,
  /// SetBatchTimeForTests).
  TRunTestHooks Tests;
};
