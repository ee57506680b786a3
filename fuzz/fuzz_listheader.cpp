// List files come from other players and old versions: reading a header must never crash, and
// what the writer makes of any input must read back to the same text.
#include "playlist/Class_PlayListHeader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList writeHeader(const TPlayListHeader &h, int Version) {
  QStringList SL;
  h.WriteVersion(SL, true, Version);
  return SL;
}

TPlayListHeader readHeader(const QStringList &SL) {
  TPlayListHeader h;
  h.Clear();
  h.Read(SL);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  const TPlayListHeader first = readHeader(text.split(u'\n'));
  for (int Version : {0, 1}) {
    const QStringList written = writeHeader(first, Version);
    const QStringList again = writeHeader(readHeader(written), Version);
    if (written != again)
      std::abort();
  }
  return 0;
}
