// APEv2 tags at the end of MP3, WAV and APE files: the footer check must never take a size past
// the file, and TagLib parses only the bytes it hands over.
#include "media/TagKinds.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  QByteArray input(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  QBuffer buffer(&input);
  buffer.open(QIODevice::ReadOnly);
  qint64 start = 0, size = 0;
  if (!FindAPEv2Tag(buffer, start, size))
    return 0;
  if (start < 0 || start + size > input.size())
    __builtin_trap();
  QHash<QString, QString> items;
  ParseAPEv2Items(input.mid(start, size), items);
  return 0;
}
