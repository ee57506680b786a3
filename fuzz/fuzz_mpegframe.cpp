// Our look at the first MPEG audio frame: no crash and no read past the bytes given.
#include "audio/MPEGFrame.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  // A copy of exactly the input, so that AddressSanitizer sees any read past it.
  const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  const TMPEGFirstFrame frame = FindFirstMPEGFrame(bytes);
  if (frame.Found && (frame.Offset < 0 || frame.Offset + 4 > qint64(ASize) || frame.Header.FrameSize <= 0))
    std::abort();
  return 0;
}
