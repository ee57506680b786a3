#pragma once

// The synchronisation of every partition marked for it, as the "/Synch" start and the file
// manager's automatic run do it (TBaseUnattendedSync), and one partition's synchronisation told as
// an outcome and a message in the current language. No window: questions go to callbacks, and an
// unattended run has none. Main thread (or a worker that may wait).

#include "base/BaseFileInfo.h"
#include "base/BasePartitionTree.h"

#include <QList>
#include <QString>

class TBasePartitions;
class TBaseSession;

/// What became of one partition in a synchronisation.
enum class TSyncOutcome {
  Done,
  /// The folder does not exist (logged).
  MissingFolder,
  /// The user lacks a right the synchronisation needs.
  Refused,
  /// The folder holds no media while the subtree holds files, and nobody confirmed emptying it.
  EmptyFolder,
  Failed,
  Cancelled,
};

struct TSyncReportLine {
  int PartitionID = 0;
  QString Name;
  QString Folder;
  TSyncOutcome Outcome = TSyncOutcome::Done;
  /// The error text of a failure.
  QString Message;
};

struct TSyncReport {
  QList<TSyncReportLine> Lines;
  /// Every partition synchronised (an empty report counts as done).
  bool AllDone() const;
};

class TBaseUnattendedSync {
public:
  explicit TBaseUnattendedSync(TBaseSession &Session) : FSession(Session) {}

  /// Synchronises, in list order, every partition of Partitions marked for it, with Infos; stops
  /// after a cancelled one and when the workstation is told to log in again. Never asks: an
  /// emptied folder is skipped. Each line that is not plainly done goes to the settings' report
  /// (the log of an unattended run). The settings' user needs the rights to edit partitions and
  /// add files; nobody answers the rights message, so it is not shown. Partitions may be reloaded
  /// meanwhile: the run works on copies.
  TSyncReport Run(const TBasePartitions &Partitions, TBaseFileInfoTypes Infos, bool ShowProgress);
  /// Synchronises one partition with its folder; Confirm answers whether an emptied folder may
  /// archive the subtree's files (none: never). Message: what the user reads about it, if anything.
  TSyncOutcome SyncOne(const TBasePartition &Partition, TBaseFileInfoTypes Infos, bool ShowProgress,
                       const TSyncConfirm &Confirm, QString &Message);
  /// What a synchronisation that was not done could not take, in the current language: each
  /// file with its reason, each unreadable folder, what was left out; one item a line.
  static QString FailureText(const TSyncResult &Result);
  /// The outcome in the current language.
  static QString OutcomeName(TSyncOutcome Outcome);

private:
  TBaseSession &FSession;
};
