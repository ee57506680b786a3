/*
 * Holds the termination mark in one atomic flag, which no function here ever clears.
 */
#include "foundation/Termination.h"

#include <atomic>

namespace {

std::atomic<bool> asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void AskTermination() noexcept { asked.store(true); }

bool TerminationAsked() noexcept { return asked.load(); }
