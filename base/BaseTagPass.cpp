// A pass that reads, writes or clears the information of the files of file rows.
#include "base/BaseTagPass.h"

#include "base/BaseFile.h"
#include "base/BaseRun.h"
#include "base/BaseRunFrame.h"
#include "base/BaseSession.h"
#include "config/Class_Debug.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"

#include <algorithm>
#include <exception>
#include <vector>

using talvenor::base::TRunFrame;

namespace {

/// Work only the main thread may do (a question to the user), for the pass's worker; its error is
/// raised again on the worker as it came.
void onMainThread(const std::function<void()> &Work) {
  std::exception_ptr error;
  ThreadUtil.Synchronize([&] {
    try {
      Work();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error)
    std::rethrow_exception(error);
}

/// One row of a pass. The worker touches no row of the list: the window thread paints them
/// meanwhile, and a waveform cell painted for the first time writes its row. Each row is copied
/// twice, as the list read it (what a save compares with) and to work on; the main thread alone
/// writes the rows back after the pass.
struct TPassItem {
  TBaseFile *row;
  std::unique_ptr<TBaseFile> read, copy;
  bool changed = false;
};

/// One run of a pass, in steps: the rows copied, the worker's loop over their files, one file
/// read, written or cleared, a file's failure, the rows taking their copies over.
class TTagPassRun {
public:
  TTagPassRun(TBaseSession &Session, TTagPassKind Kind, TBaseFileInfoTypes Infos, const TBaseTagPass &Pass)
      : FSession(Session), FKind(Kind), FInfos(Infos), FPass(Pass), FFrame(Session, FProgress) {
    FProgress.ProcDisplay = Pass.Display;
  }

  TTagPassResult Run(const QList<TBaseFile *> &Rows) {
    copyRows(Rows);
    FFrame.Start(false, {}, {});
    if (FPass.Display) {
      FPass.Display->ProcessMax(int(FItems.size()));
      FPass.Display->ProcessStart();
    }
    const TFileSaveAsk ask = askOnMainThread();
    FFrame.OnWorker([&] { passFiles(ask); });
    // The main thread takes over what the pass changed, also when the server stopped it at a
    // later file: the rows before that one are stored.
    try {
      FFrame.Finish(0);
    } catch (...) {
      takeOver();
      throw;
    }
    takeOver();
    return FResult;
  }

private:
  void copyRows(const QList<TBaseFile *> &Rows) {
    FItems.reserve(size_t(Rows.size()));
    for (TBaseFile *row : Rows) {
      auto read = std::make_unique<TBaseFile>(), copy = std::make_unique<TBaseFile>();
      read->Assign(*row);
      copy->Assign(*row);
      FItems.push_back({row, std::move(read), std::move(copy)});
    }
  }

  /// The worker reads and writes the audio files and the rows on the run's own session; only the
  /// question about a field another workstation changed goes to the main thread, which waits
  /// pumping. New reference rows are told to the data object's lists once the pass has ended.
  TFileSaveAsk askOnMainThread() const {
    if (!FPass.Ask)
      return {};
    return [this](const TFileSaveConflict &Conflict) {
      bool keep = true;
      onMainThread([&] { keep = FPass.Ask(Conflict); });
      return keep;
    };
  }

  /// The worker's loop: each file in turn until the user cancels or a file stops the pass.
  void passFiles(const TFileSaveAsk &Ask) {
    TBaseFileStore store(FFrame.Session(), TAddReferences{nullptr, &FFrame.Inserted});
    TBaseFileSources sources;
    sources.Presets = FFrame.Presets();
    for (TPassItem &item : FItems) {
      if (FProgress.IsCanceled() || FStopped)
        break;
      TBaseFile &file = *item.copy;
      if (FPass.Display) {
        FPass.Display->ProcessName(TFileUtil::CompactPath(file.FullFileName(), 128));
        FPass.Display->ProcessInc(1);
      }
      try {
        passFile(store, sources, Ask, item);
      } catch (const std::exception &e) {
        if (!failed(file, e))
          throw;
      }
    }
  }

  /// One file read, written or cleared as the pass's kind says.
  void passFile(TBaseFileStore &Store, const TBaseFileSources &Sources, const TFileSaveAsk &Ask, TPassItem &Item) {
    TBaseFile &file = *Item.copy;
    const auto save = [&] {
      Store.SaveBaseFileChanges(*Item.read, file, Ask);
      changed(Item);
    };
    switch (FKind) {
    case TTagPassKind::Read:
      if (FInfos.contains(bfiWaveForm) && !file.IsWaveFormKnown())
        Store.LearnWaveForms({&file});
      if (file.InfoFromFile(FInfos, Sources))
        save();
      break;
    case TTagPassKind::Save: writeFile(Store, Item); break;
    case TTagPassKind::Clear:
      if (file.InfoClear(FInfos))
        save();
      break;
    }
  }

  /// The file gets the row as the base holds it now, not as the list read it, and only while the
  /// user may still edit files as the base holds him now: a right taken away during the pass
  /// stops it before the next file.
  void writeFile(TBaseFileStore &Store, TPassItem &Item) {
    TBaseFile &file = *Item.copy;
    try {
      FFrame.Session().CheckUserRights(TBaseUserRights{urEditFile});
    } catch (...) {
      FStopped = true;
      throw;
    }
    if (!Store.FillFile(file.DBID.AsInteger(), file))
      throw Exception(LangText(QStringLiteral("PassWrite.Gone")));
    Item.changed = true;
    ++(file.InfoToFile(FInfos) ? FResult.Written : FResult.Unchanged);
  }

  void changed(TPassItem &Item) {
    Item.changed = true;
    if (FPass.Changed)
      FPass.Changed();
  }

  /// A file's failure, counted among the failures; false when it is to be raised as it came.
  bool failed(const TBaseFile &File, const std::exception &e) {
    // The server gave the pass up (a deadlock, a row held too long, the session lost): the
    // files after this one would meet the same, so the pass ends here. With nothing done yet
    // it ends with that error as it came (the user's "busy": nothing was saved); after files
    // were done, this one is named among the failures beside what was done.
    const bool givenUp = GivenUpByServer(e, true);
    if (givenUp && std::none_of(FItems.begin(), FItems.end(), [](const TPassItem &done) { return done.changed; }))
      return false;
    TDebug::Log(QStringLiteral("File: ") + File.FullFileName(), e);
    FResult.Failed.append(File.FullFileName());
    FResult.Reasons.append(QString::fromUtf8(e.what()));
    // Reading stops at the first failing file; writing and clearing go on, but not into a
    // base replaced since the login or for a user deleted meanwhile.
    if (FKind == TTagPassKind::Read || givenUp)
      FStopped = true;
    if (FSession.MustLogInAgain()) {
      FStopped = true;
      FResult.StoppedBy = FResult.Reasons.last();
    }
    return true;
  }

  void takeOver() {
    for (TPassItem &item : FItems)
      if (item.changed)
        item.row->Assign(*item.copy);
  }

  TBaseSession &FSession;
  const TTagPassKind FKind;
  const TBaseFileInfoTypes FInfos;
  const TBaseTagPass &FPass;
  std::vector<TPassItem> FItems;
  TTagPassResult FResult;
  TRunProgress FProgress;
  TRunFrame FFrame;
  bool FStopped = false;
};

}  // namespace

TTagPassResult TBaseTagPass::Run(const QList<TBaseFile *> &Rows) {
  TTagPassRun run(FSession, FKind, FInfos, *this);
  return run.Run(Rows);
}

void TBaseTagPass::ReadFile(TBaseSession &Session, TBaseFile &File, TBaseFileInfoTypes Infos,
                            const std::shared_ptr<IProcessDisplay> &Display) {
  TRunProgress progress;
  progress.ProcDisplay = Display;
  TRunFrame frame(Session, progress);
  frame.Start(false, {}, {});
  frame.OnWorker([&] {
    TBaseFileSources sources;
    sources.Presets = frame.Presets();
    File.InfoFromFile(Infos, sources);
  });
  frame.Finish(0);
}
