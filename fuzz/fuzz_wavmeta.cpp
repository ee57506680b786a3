// RIFF files from the user's folders: the INFO reader must never crash or allocate more than
// the file holds, whatever the chunk sizes claim.
#include "audio/WAVMeta.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  TWAVMeta meta;
  meta.ReadFromBytes(QByteArray(reinterpret_cast<const char *>(AData), qsizetype(ASize)));
  if (meta.Valid())
    (void)meta.Year();
  return 0;
}
