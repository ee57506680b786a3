// Per-item processing of a list on a worker thread, with progress.
#include "foundation/DataLists.h"

#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Thread_Functions.h"

// The loop keeps plain pointers to the list and the display, so both must live until the work has
// ended.
void TPropList::ProcessListAsync(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod,
                                 TListProc OnFinished) {
  processList(ProcDisplay, std::move(ItemName), std::move(ItemMethod), std::move(OnFinished), false);
}

void TPropList::ProcessListSync(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod) {
  processList(ProcDisplay, std::move(ItemName), std::move(ItemMethod), {}, true);
}

void TPropList::processList(IProcessDisplay *ProcDisplay, TItemName ItemName, TItemProc ItemMethod,
                            TListProc OnFinished, bool Synchronized) {
  // An empty list ends here: the display is not started and OnFinished is not called.
  if (IsEmpty())
    return;
  if (ProcDisplay) {
    ProcDisplay->ProcessStart();
    ProcDisplay->ProcessMax(Count());
  }
  auto loop = [this, ProcDisplay, ItemName = std::move(ItemName), ItemMethod = std::move(ItemMethod),
               OnFinished = std::move(OnFinished)] {
    // Shared by the normal end, a cancel and an exception, so OnFinished also runs when some items
    // were not processed. It is handed to the main thread, unlike ItemMethod, which runs inside
    // the loop.
    auto finish = [&] {
      if (ProcDisplay)
        ProcDisplay->ProcessStop();
      if (OnFinished)
        ThreadUtil.RunMain([this, OnFinished] { OnFinished(this); });
    };
    try {
      // Count is read afresh on every turn.
      for (int i = 0; i < Count(); ++i) {
        TBasicProp *item = Items(i);
        if (ProcDisplay) {
          // Cancelling works between items; an ItemMethod already running completes first.
          if (ProcDisplay->ProcessIsCanceled())
            break;
          ProcDisplay->ProcessName(ItemName ? ItemName(item) : QString());
          ProcDisplay->ProcessInc(1);
          ProcDisplay->ProcessMax(Count());
        }
        if (ItemMethod)
          ItemMethod(item);
      }
    } catch (...) {
      // Must come before the rethrow, or the display would stay open after an error.
      finish();
      throw;  // to the worker thread's error handling
    }
    finish();
  };
  ThreadUtil.Run(std::move(loop), Synchronized, 0);
}
