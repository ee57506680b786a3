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

}  // namespace

TTagPassResult TBaseTagPass::Run(const QList<TBaseFile *> &Rows) {
  // The worker touches no row of the list: the window thread paints them meanwhile, and a
  // waveform cell painted for the first time writes its row. Each row is copied here twice, as
  // the list read it (what a save compares with) and to work on; the main thread alone writes
  // the rows back after the pass.
  struct Item {
    TBaseFile *row;
    std::unique_ptr<TBaseFile> read, copy;
    bool changed = false;
  };
  std::vector<Item> items;
  items.reserve(size_t(Rows.size()));
  for (TBaseFile *row : Rows) {
    auto read = std::make_unique<TBaseFile>(), copy = std::make_unique<TBaseFile>();
    read->Assign(*row);
    copy->Assign(*row);
    items.push_back({row, std::move(read), std::move(copy)});
  }
  TTagPassResult result;
  TRunProgress progress;
  progress.ProcDisplay = Display;
  TRunFrame frame(FSession, progress);
  frame.Start(false, {}, {});
  if (Display) {
    Display->ProcessMax(int(items.size()));
    Display->ProcessStart();
  }
  // The worker reads and writes the audio files and the rows on the run's own session; only the
  // question about a field another workstation changed goes to the main thread, which waits
  // pumping. New reference rows are told to the data object's lists once the pass has ended.
  const TFileSaveAsk ask = Ask ? TFileSaveAsk([this](const TFileSaveConflict &Conflict) {
    bool keep = true;
    onMainThread([&] { keep = Ask(Conflict); });
    return keep;
  })
                               : TFileSaveAsk();
  const auto changed = [&](Item &item) {
    item.changed = true;
    if (Changed)
      Changed();
  };
  frame.OnWorker([&] {
    TBaseSession &session = frame.Session();
    TBaseFileStore store(session, TAddReferences{nullptr, &frame.Inserted});
    const auto save = [&](Item &item) {
      store.SaveBaseFileChanges(*item.read, *item.copy, ask);
      changed(item);
    };
    TBaseFileSources sources;
    sources.Presets = frame.Presets();
    bool stopped = false;
    for (Item &item : items) {
      if (progress.IsCanceled() || stopped)
        break;
      TBaseFile &file = *item.copy;
      if (Display) {
        Display->ProcessName(TFileUtil::CompactPath(file.FullFileName(), 128));
        Display->ProcessInc(1);
      }
      try {
        switch (FKind) {
        case TTagPassKind::Read:
          if (FInfos.contains(bfiWaveForm) && !file.IsWaveFormKnown())
            store.LearnWaveForms({&file});
          if (file.InfoFromFile(FInfos, sources))
            save(item);
          break;
        case TTagPassKind::Save: {
          // The file gets the row as the base holds it now, not as the list read it, and only
          // while the user may still edit files as the base holds him now: a right taken away
          // during the pass stops it before the next file.
          try {
            session.CheckUserRights(TBaseUserRights{urEditFile});
          } catch (...) {
            stopped = true;
            throw;
          }
          if (!store.FillFile(file.DBID.AsInteger(), file))
            throw Exception(LangText(QStringLiteral("PassWrite.Gone")));
          item.changed = true;
          ++(file.InfoToFile(FInfos) ? result.Written : result.Unchanged);
          break;
        }
        case TTagPassKind::Clear:
          if (file.InfoClear(FInfos))
            save(item);
          break;
        }
      } catch (const std::exception &e) {
        // The server gave the pass up (a deadlock, a row held too long, the session lost): the
        // files after this one would meet the same, so the pass ends here. With nothing done yet
        // it ends with that error as it came (the user's "busy": nothing was saved); after files
        // were done, this one is named among the failures beside what was done.
        const bool givenUp = GivenUpByServer(e, true);
        if (givenUp && std::none_of(items.begin(), items.end(), [](const Item &done) { return done.changed; }))
          throw;
        TDebug::Log(QStringLiteral("File: ") + file.FullFileName(), e);
        result.Failed.append(file.FullFileName());
        result.Reasons.append(QString::fromUtf8(e.what()));
        // Reading stops at the first failing file; writing and clearing go on, but not into a
        // base replaced since the login or for a user deleted meanwhile.
        if (FKind == TTagPassKind::Read || givenUp)
          stopped = true;
        if (FSession.MustLogInAgain()) {
          stopped = true;
          result.StoppedBy = result.Reasons.last();
        }
      }
    }
  });
  // The main thread takes over what the pass changed, also when the server stopped it at a later
  // file: the rows before that one are stored.
  const auto takeOver = [&items] {
    for (Item &item : items)
      if (item.changed)
        item.row->Assign(*item.copy);
  };
  try {
    frame.Finish(0);
  } catch (...) {
    takeOver();
    throw;
  }
  takeOver();
  return result;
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
