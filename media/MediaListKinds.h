#pragma once

// The registry of list-file kinds the media list cannot read by itself: .pro lists and player
// lists belong to the playlist library, which registers them here at start-up (main thread).
// Until a kind is registered, importing such a file adds nothing and exporting answers false.

#include "foundation/Extension_Functions.h"

#include <QString>

#include <functional>

class TMediaList;

struct TMediaListKind {
  /// Appends the list file's items (copies) to Items; false when the file could not be read.
  std::function<bool(const QString &FileName, TMediaList &Items)> Load;
  /// Writes the items as a list file of this kind; false when nothing was written.
  std::function<bool(const QString &FileName, const TMediaList &Items)> Save;
};

/// Registers (or with an empty kind, removes) the handler of extProList or extPlayerList.
void RegisterMediaListKind(TExtensionType AKind, TMediaListKind AHandler);
/// The registered handler, or null.
const TMediaListKind *FindMediaListKind(TExtensionType AKind);
