#pragma once

// The one clock of the playlist model ("today" of periods and list ages). Tests pin it.

#include "foundation/Values.h"

#include <optional>

/// The current local date and time, or the pinned moment.
TDateTime PlaylistNow();
/// Pins the clock to a moment; std::nullopt lets it run again. Not for concurrent use.
void SetPlaylistNow(std::optional<TDateTime> moment);
