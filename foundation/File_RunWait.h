#pragma once

// STAND-IN until the worker-thread utility lands: runs work on a fresh thread and waits for it,
// serving events meanwhile when the caller is the main thread. Errors are rethrown to the caller.
#include "foundation/System_Functions.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace talvenor::detail {

inline void runWaitStandIn(const std::function<void()> &work) {
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  });
  while (!done) SysUtil.Wait(SysUtil.IsMainThread() ? 10 : 1);
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace talvenor::detail
