/*
 * Holds the handlers in one map keyed by list kind, where registering replaces or erases an entry.
 */
#include "media/MediaListKinds.h"

#include <map>

namespace {

std::map<TExtensionType, TMediaListKind> &kinds() {
  static std::map<TExtensionType, TMediaListKind> registry;
  return registry;
}

}  // namespace

void RegisterMediaListKind(TExtensionType AKind, TMediaListKind AHandler) {
  if (!AHandler.Load && !AHandler.Save)
    kinds().erase(AKind);
  else
    kinds()[AKind] = std::move(AHandler);
}

// The pointer leads into the map and is good until that kind is erased.
const TMediaListKind *FindMediaListKind(TExtensionType AKind) {
  const auto it = kinds().find(AKind);
  return it == kinds().end() ? nullptr : &it->second;
}
