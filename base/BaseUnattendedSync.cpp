// The synchronisation of every partition marked for it, without a window.
#include "base/BaseUnattendedSync.h"

#include "base/BasePartition.h"
#include "base/BaseSession.h"
#include "base/BaseUser.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"

#include <algorithm>
#include <memory>

// Synchronises the marked partitions one after another and turns each result into an outcome and a
// message for the user. Run settles the rights once, copies the marked partitions and hands each
// copy whose folder exists to SyncOne, which works through a partition tree on the shared session.
// SyncOne reduces the tree's result to one outcome and takes the text of a failure from
// FailureText. The report gets a line for each partition reached, so a run that stops early may
// hold fewer lines than there were marked partitions.
bool TSyncReport::AllDone() const {
  return std::all_of(Lines.cbegin(), Lines.cend(),
                     [](const TSyncReportLine &line) { return line.Outcome == TSyncOutcome::Done; });
}

TSyncOutcome TBaseUnattendedSync::SyncOne(const TBasePartition &Partition, TBaseFileInfoTypes Infos, bool ShowProgress,
                                          const TSyncConfirm &Confirm, QString &Message) {
  TBasePartitionTree tree(FSession);
  const TSyncResult result = tree.SyncPartition(Infos, Partition, ShowProgress, Confirm);
  if (result.FolderMissing) {
    Message = LangText(QStringLiteral("FolderNotFound"));
    return TSyncOutcome::MissingFolder;
  }
  // A cancelled synchronisation leaves Message as the caller passed it.
  if (result.Canceled)
    return TSyncOutcome::Cancelled;
  // Asked before Ok(), so that a folder kept for being empty gets its own outcome whatever Ok()
  // says of it.
  if (result.EmptyFolderKept) {
    Message = LangFormat(QStringLiteral("SynchEmptyFolderSkipped"), Partition.Folder.AsString());
    return TSyncOutcome::EmptyFolder;
  }
  if (!result.Ok()) {
    Message = FailureText(result);
    return TSyncOutcome::Failed;
  }
  // Done; what the folder held beside its media, and the tags cut to fit, are said all the same.
  QStringList said;
  for (const QString &part : {result.LeftOut.Summary(), result.TextsCut.Summary()})
    if (!part.isEmpty())
      said << part;
  // With both summaries empty this is an empty string, and Run then reports nothing for the
  // partition.
  Message = said.join(QLatin1Char('\n'));
  return TSyncOutcome::Done;
}

QString TBaseUnattendedSync::FailureText(const TSyncResult &Result) {
  QStringList what;
  if (!Result.FailedFiles.IsEmpty())
    what << Result.FailedFiles.Summary();
  // One entry a folder: failed files, two unreadable folders and something left out give four
  // entries, in that order.
  for (const QString &folder : Result.Unreadable)
    what << LangFormat(QStringLiteral("Error.Synch.Unreadable"), folder);
  if (!Result.LeftOut.IsEmpty())
    what << Result.LeftOut.Summary();
  return what.join(QLatin1Char('\n'));
}

TSyncReport TBaseUnattendedSync::Run(const TBasePartitions &Partitions, TBaseFileInfoTypes Infos, bool ShowProgress) {
  TSyncReport report;
  // Nobody answers the rights message of an unattended run: it is logged below.
  const bool allowed =
      SettingsPtr() && Settings().AllowAction(urEditPartition, false) && Settings().AllowAction(urAddFile, false);
  // Copies without the links into the tree: a synchronisation may reload the partition list.
  TBasePartitions marked;
  for (int i = 0; i < Partitions.Count(); ++i)
    if (Partitions.Items(i)->IsSyncFolder()) {
      auto copy = std::make_unique<TBasePartition>();
      copy->Assign(*Partitions.Items(i));
      copy->ClearTree();
      marked.Add(std::move(copy));
    }
  for (int i = 0; i < marked.Count(); ++i) {
    TBasePartition &partition = *marked.Items(i);
    TSyncReportLine line;
    line.PartitionID = partition.DBID.AsInteger();
    line.Name = partition.Name.AsString();
    line.Folder = partition.Folder.AsString();
    // The rights were read once before the loop, so without them each partition reached gets its
    // own Refused line and its folder is not looked at.
    if (!allowed) {
      line.Outcome = TSyncOutcome::Refused;
      line.Message = LangText(QStringLiteral("SynchNoRights"));
    } else if (!TFileUtil::FolderExists(line.Folder)) {
      line.Outcome = TSyncOutcome::MissingFolder;
      line.Message = LangText(QStringLiteral("FolderNotFound"));
    } else {
      // A standard exception costs this partition only: it becomes a Failed line, and the loop can
      // go on with the next one.
      try {
        line.Outcome = SyncOne(partition, Infos, ShowProgress, {}, line.Message);
      } catch (const std::exception &e) {
        line.Outcome = TSyncOutcome::Failed;
        line.Message = QString::fromUtf8(e.what());
      }
    }
    // Added before the test that ends the loop, so a cancelled partition is in the report too.
    report.Lines << line;
    if (line.Outcome != TSyncOutcome::Done || !line.Message.isEmpty())
      TSettingsUi::Report(
          LangFormat(QStringLiteral("Synch.Line"), line.Name, line.Folder, OutcomeName(line.Outcome), line.Message));
    // Told to log in again: the workstation writes nothing more.
    if (line.Outcome == TSyncOutcome::Cancelled || FSession.MustLogInAgain())
      break;
  }
  return report;
}

QString TBaseUnattendedSync::OutcomeName(TSyncOutcome Outcome) {
  switch (Outcome) {
  case TSyncOutcome::Done: return LangText(QStringLiteral("Synch.Done"));
  case TSyncOutcome::MissingFolder: return LangText(QStringLiteral("Synch.MissingFolder"));
  case TSyncOutcome::Refused: return LangText(QStringLiteral("Synch.Refused"));
  case TSyncOutcome::EmptyFolder: return LangText(QStringLiteral("Synch.EmptyFolder"));
  case TSyncOutcome::Failed: return LangText(QStringLiteral("Synch.Failed"));
  case TSyncOutcome::Cancelled: return LangText(QStringLiteral("Synch.Cancelled"));
  }
  return {};
}
