// The format and data chunks of RIFF/RF64 files: no crash, no allocation beyond the input, and
// a data size never larger than what the bytes hold.
#include "audio/WAVFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  TWAVFile wav;
  const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  wav.ReadFromBytes(bytes);
  if (wav.DataOffset() < 0 || wav.DataSize() < 0 || wav.DataOffset() + wav.DataSize() > qint64(ASize))
    std::abort();
  if (wav.Valid())
    (void)wav.Duration();
  return 0;
}
