// The frame of one run on a worker (an add, a synchronisation, a tag pass, a file read anew):
// start, display, worker session, end (TRunFrame), and the run's cancel (TRunProgress).
#include "base/BaseRunFrame.h"

#include "base/BaseFile.h"
#include "base/BasePrivate.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "foundation/Class_ProcessDisplay.h"

#include <utility>

bool TRunProgress::IsCanceled() {
  const std::shared_ptr<IProcessDisplay> display = ProcDisplay;
  if (!display || !display->ProcessIsCanceled())
    return false;
  OperationCanceled = true;
  return true;
}

namespace {

bool byNameSize() {
  const TSettings *settings = SettingsPtr();
  return settings && settings->Mode_Base_SynchByNameSize();
}

}  // namespace

namespace talvenor::base {

TRunFrame::TRunFrame(TBaseSession &Owner, TRunProgress &Progress)
    : FOwner(Owner),
      FProgress(Progress),
      FPresets(TBaseFilePresets::Copy(Owner.FadePresets())),
      FByNameSize(byNameSize()),
      FTests(Owner.RunTestHooks()) {
  // The run's own session knows no login: the workstation's is asked, before anything is read.
  Owner.CheckNotRestored();
  Progress.OperationCanceled = false;
}

TRunFrame::~TRunFrame() { stopDisplay(); }

void TRunFrame::Start(bool Show, const QString &Title, const QString &Status) {
  if (Show) {
    if (!FProgress.ProcDisplay)
      FProgress.ProcDisplay = CreateProcessDisplay(Title, true);
    FProgress.ProcDisplay->ProcessMax(0);
    FProgress.ProcDisplay->ProcessName(Status);
    FProgress.ProcDisplay->ProcessStart();
  }
  FDisplay = FProgress.ProcDisplay;
  FStarted = true;
}

void TRunFrame::OnWorker(const std::function<void()> &Work) {
  if (!FError)
    runOnWorker(Work, FError);
}

TBaseSession &TRunFrame::Session() {
  if (!FSession) {
    FSession = std::make_unique<TBaseSession>();
    // Writes for the workstation: a restore of the base stops its next write step.
    FSession->OpenWorkerSession(FOwner);
  }
  return *FSession;
}

TRunOptions TRunFrame::Options(TRunChoices Choices) {
  TRunOptions options;
  static_cast<TRunChoices &>(options) = std::move(Choices);
  options.Session = &Session();
  options.Progress = &FProgress;
  options.Inserted = &Inserted;
  options.Presets = FPresets;
  options.ByNameSize = FByNameSize;
  options.Tests = FTests;
  return options;
}

void TRunFrame::Finish(int FailedFiles) {
  // Closed where it worked: the worker, not the thread that waits.
  if (FSession)
    runOnWorker([this] { FSession.reset(); }, FError);
  stopDisplay();
  if (PartitionsMade > 0)
    emit FOwner.Notifier().PartitionsMade();
  for (const int table : Inserted)
    FOwner.NotifyInserted(TBaseTableType(TBaseTableType::Value(table)));
  raiseAfterWorker(FError, FailedFiles);
}

void TRunFrame::stopDisplay() {
  // The run lets go of the display: the next run of the object makes its own. A run that ended
  // before it started leaves the caller's as it was.
  if (!std::exchange(FStarted, false))
    return;
  if (const std::shared_ptr<IProcessDisplay> display = std::exchange(FProgress.ProcDisplay, nullptr))
    display->ProcessStop();
  FDisplay.reset();
}

}  // namespace talvenor::base
