// A pass that reads, writes or clears the information of the files of file rows.
#include "base/BaseTagPass.h"

#include "base/BaseFile.h"
#include "base/BaseSession.h"
#include "config/Class_Debug.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Thread_Functions.h"

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

/// Work on the main thread, for a worker; its failure is raised again on the worker.
void onMainThread(const std::function<void()> &Work) {
  QString error;
  ThreadUtil.Synchronize([&] {
    try {
      Work();
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
  });
  if (!error.isEmpty())
    throw std::runtime_error(error.toStdString());
}

}  // namespace

TTagPassResult TBaseTagPass::Run(const QList<TBaseFile *> &Rows) {
  struct Item {
    TBaseFile *row;
    std::unique_ptr<TBaseFile> copy;
    bool changed = false;
  };
  std::vector<Item> items;
  items.reserve(size_t(Rows.size()));
  for (TBaseFile *row : Rows) {
    auto copy = std::make_unique<TBaseFile>();
    copy->Assign(*row);
    items.push_back({row, std::move(copy)});
  }
  TTagPassResult result;
  std::atomic<bool> stopped{false};
  if (Display) {
    Display->ProcessMax(int(items.size()));
    Display->ProcessStart();
  }
  // The worker reads and writes the audio files; the records are stored by the main thread, which
  // waits pumping: a save that makes a new reference row has the data object reload that table on
  // the main thread, which a worker holding the session would wait for in vain.
  const auto saveOnMainThread = [&](const TBaseFile &row, TBaseFile &file) {
    onMainThread([&] { TBaseFileStore(FSession).SaveBaseFileChanges(row, file, Ask); });
  };
  // The worker has no session: whether a row holds a waveform is asked on the main thread's.
  TBaseFileSources sources;
  sources.Presets = TBaseFilePresets::Copy(FSession.FadePresets());
  const auto changed = [&](Item &item) {
    item.changed = true;
    if (Changed)
      Changed();
  };
  try {
    ThreadUtil.RunWait([&] {
      for (Item &item : items) {
        if ((Display && Display->ProcessIsCanceled()) || stopped)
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
              onMainThread([&] { TBaseFileStore(FSession).LearnWaveForms({&file}); });
            if (file.InfoFromFile(FInfos, sources)) {
              saveOnMainThread(*item.row, file);
              changed(item);
            }
            break;
          case TTagPassKind::Save: {
            // The file gets the row as the base holds it now, not as the list read it, and only
            // while the user may still edit files as the base holds him now: a right taken away
            // during the pass stops it before the next file.
            bool stored = false, allowed = false;
            try {
              onMainThread([&] {
                FSession.CheckUserRights(TBaseUserRights{urEditFile});
                allowed = true;
                stored = TBaseFileStore(FSession).FillFile(file.DBID.AsInteger(), file);
              });
            } catch (...) {
              if (!allowed)
                stopped = true;
              throw;
            }
            if (!stored)
              throw Exception(LangText(QStringLiteral("PassWrite.Gone")));
            item.changed = true;
            ++(file.InfoToFile(FInfos) ? result.Written : result.Unchanged);
            break;
          }
          case TTagPassKind::Clear:
            if (file.InfoClear(FInfos)) {
              saveOnMainThread(*item.row, file);
              changed(item);
            }
            break;
          }
        } catch (const std::exception &e) {
          TDebug::Log(QStringLiteral("File: ") + file.FullFileName(), e);
          result.Failed.append(file.FullFileName());
          result.Reasons.append(QString::fromUtf8(e.what()));
          // Reading stops at the first failing file; writing and clearing go on, but not into a
          // base replaced since the login or for a user deleted meanwhile.
          if (FKind == TTagPassKind::Read)
            stopped = true;
          if (FSession.MustLogInAgain()) {
            stopped = true;
            result.StoppedBy = result.Reasons.last();
          }
        }
      }
    });
  } catch (...) {
    if (Display)
      Display->ProcessStop();
    throw;
  }
  if (Display)
    Display->ProcessStop();
  // The main thread takes over what the pass changed.
  for (Item &item : items)
    if (item.changed)
      item.row->Assign(*item.copy);
  return result;
}
