// m3u lists from any player: read, export, read back (see ListRoundTrip.h).
#include "ListRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  return ListRoundTrip(AData, ASize, QStringLiteral("m3u"));
}
