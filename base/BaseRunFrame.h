#pragma once

// The frame of one run on a worker (an add, a synchronisation, the file list's tag pass, a file
// read anew): its start and end, its display, its worker session, what it tells the data object
// and how it ends after the worker (BaseRunFrame.cpp). Private to base/.

#include "base/BaseFile.h"
#include "base/BaseRun.h"
#include "base/BaseSession.h"

#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace talvenor::base {

/// One run from its start to its end, on the calling thread (the main thread, or a worker that
/// may wait). Made at the run's first step, it asks Owner whether the base was replaced since its
/// login: the run's worker session carries that login's generation but cannot be asked before
/// it writes, and the user hears of the replacement before anything is read or shown. The run's
/// cancel flag is cleared then. Finish
/// ends the run; a frame destroyed without it (the calling thread raised) still stops the
/// display it started.
class TRunFrame {
public:
  TRunFrame(TBaseSession &Owner, TRunProgress &Progress);
  ~TRunFrame();
  TRunFrame(const TRunFrame &) = delete;
  TRunFrame &operator=(const TRunFrame &) = delete;

  /// With Show: the run's display (the caller's, or one made titled Title) started, showing
  /// Status. Without, the caller's display, if any, is the run's all the same.
  void Start(bool Show, const QString &Title, const QString &Status);
  std::shared_ptr<IProcessDisplay> Display() const { return FDisplay; }
  /// Work on a worker (while the main thread serves events); its error is kept for Finish, and
  /// after one no more work runs.
  void OnWorker(const std::function<void()> &Work);
  bool Failed() const { return bool(FError); }
  /// The run's own session, writing for Owner; opened by the first call, on the worker.
  TBaseSession &Session();
  /// The options for the files' loop: the add's or the sync's Choices, on the run's session,
  /// with its display, cancel, presets, settings and test hooks as the run was made. On the worker.
  TRunOptions Options(TRunChoices Choices);
  /// The fade presets the run reads files with, copied as it was made.
  const TBaseFilePresets &Presets() const { return FPresets; }

  /// The tables the run inserted reference rows into (TRunOptions::Inserted).
  QSet<int> Inserted;
  /// Sub-partitions the run made.
  int PartitionsMade = 0;

  /// The end: the worker session closed on the worker, the display stopped, the data object told
  /// of new reference rows and of partitions made; then the error that stopped the run raised,
  /// or, without one, the summary of FailedFiles shown (raiseAfterWorker).
  void Finish(int FailedFiles);

private:
  void stopDisplay();

  TBaseSession &FOwner;
  TRunProgress &FProgress;
  std::shared_ptr<IProcessDisplay> FDisplay;
  std::unique_ptr<TBaseSession> FSession;
  /// Copied as the run starts, on the calling thread: the data object's list is the main thread's,
  /// as are the settings.
  const TBaseFilePresets FPresets;
  const bool FByNameSize;
  const TRunTestHooks FTests;
  std::exception_ptr FError;
  bool FStarted = false;
};

}  // namespace talvenor::base
