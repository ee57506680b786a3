// ID3v1 blocks: any 128 bytes read without harm; a block read and written again reads the same.
#include "media/ID3Tags.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArray input(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  TID3v1Tag tag;
  if (tag.ReadFromBytes(input.right(128)) != ID3_OK)
    return 0;
  (void)tag.Genre();
  TID3v1Tag again;
  if (again.ReadFromBytes(tag.Block()) != ID3_OK || again.Title() != tag.Title() || again.Track() != tag.Track() ||
      again.GenreIndex() != tag.GenreIndex())
    std::abort();
  return 0;
}
