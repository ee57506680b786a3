#pragma once

#include <QString>

#include <cstdint>

/// What a back end or the player is doing.
enum TPlayStatus : uint8_t {
  psStop = 0,
  psPlay = 1,
  psPause = 2,
  /// A back end is opening or buffering; no sound is delivered yet.
  psLoad = 3,
};

/// "Stop", "Play", "Pause", "Load" (the texts of the player's debug log).
QString ToString(TPlayStatus AValue);
