#pragma once

// The add's files read ahead of its worker (TReadAhead). Private to base/.

#include "base/BaseAddingPrivate.h"
#include "base/BaseFile.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace talvenor::base::add {

/// Reads the files' information ahead of the add, on a pool of its own, while the add's worker
/// talks to the server (prepareFile). The reads start a window ahead of the file the worker
/// reaches; the worker takes a file's result when it is done.
class TReadAhead {
public:
  TReadAhead(TBaseFileList &Files, TBaseFileInfoTypes Infos, const TBaseFilePresets &Presets, TReadHook Hook,
             bool MustExist)
      : FFiles(Files), FInfos(Infos), FHook(std::move(Hook)), FMustExist(MustExist), FSlots(size_t(Files.Count())) {
    // The readers ask no session: theirs are new files, whose rows hold no waveform to learn of.
    FSources.Presets = Presets;
    // A single file has nothing to overlap with: the worker reads it.
    if (Files.Count() < 2)
      return;
    FReads.resize(size_t(Files.Count()));
    FPool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kReaders));
  }
  ~TReadAhead() {
    FPool.clear();  // reads not started yet are not needed any more
    FPool.waitForDone();
  }
  TReadAhead(const TReadAhead &) = delete;
  TReadAhead &operator=(const TReadAhead &) = delete;

  /// The file's result, waiting for its read; none when the caller must read.
  const TPreparedFile *Take(int Index) {
    if (FReads.empty())
      return nullptr;
    for (; FStarted < int(FReads.size()) && FStarted <= Index + kAhead; ++FStarted)
      FReads[size_t(FStarted)] = QtConcurrent::run(&FPool, [this, index = FStarted] { read(index); });
    FReads[size_t(Index)].waitForFinished();
    return &FSlots[size_t(Index)];
  }
  /// Whether the file's read ahead has ended (false when the worker reads every file itself).
  bool Ready(int Index) const {
    return Index < FStarted && size_t(Index) < FReads.size() && FReads[size_t(Index)].isFinished();
  }
  /// The files before Index are committed: their results are no longer needed.
  void Done(int Index) {
    auto spent = std::make_shared<std::vector<std::unique_ptr<TBaseFile>>>();
    for (int i = FReleased; i < Index; ++i)
      if (FSlots[size_t(i)].Read)
        spent->push_back(std::move(FSlots[size_t(i)].Read));
    FReleased = std::max(FReleased, Index);
    // Destroyed on the pool: the worker is the add's narrowest part.
    if (!spent->empty() && !FReads.empty())
      FCleanup = QtConcurrent::run(&FPool, [spent] { spent->clear(); });
  }

private:
  static constexpr int kReaders = 4;
  static constexpr int kAhead = kBatchFiles;

  void read(int Index) {
    TPreparedFile &prepared = FSlots[size_t(Index)];
    try {
      prepareFile(prepared, *FFiles.Items(Index), FInfos, FSources, FHook, FMustExist);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the worker reads again and reports it
      prepared.Refusal.clear();
      prepared.Read.reset();
    }
  }

  TBaseFileList &FFiles;
  const TBaseFileInfoTypes FInfos;
  const TReadHook FHook;
  TBaseFileSources FSources;
  const bool FMustExist;
  std::vector<TPreparedFile> FSlots;
  std::vector<QFuture<void>> FReads;  // none: the worker reads every file itself
  QFuture<void> FCleanup;
  QThreadPool FPool;  // last: its threads end before what they read into goes
  int FStarted = 0;
  int FReleased = 0;
};

}  // namespace talvenor::base::add
