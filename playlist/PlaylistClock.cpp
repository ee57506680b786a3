/*
 * Returns the running local time, or a fixed moment while the flag is set.
 */
#include "playlist/PlaylistClock.h"

#include <atomic>

namespace {
std::atomic<bool> pinned{false};
std::atomic<double> pinnedMoment{0};
}  // namespace

TDateTime PlaylistNow() { return pinned.load() ? pinnedMoment.load() : NowDateTime(); }

void SetPlaylistNow(std::optional<TDateTime> moment) {
  // When pinning, the value is stored first, so the flag never turns on without it.
  pinnedMoment.store(moment.value_or(0));
  pinned.store(moment.has_value());
}
