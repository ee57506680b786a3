// ID3v1 blocks: any 128 bytes read without harm; a block written reads back to the same bytes.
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
  // Once written, a block reads back to itself (texts the code page cannot hold are dropped
  // on the first reading, not on every write).
  const QByteArray block = tag.Block();
  TID3v1Tag again;
  if (again.ReadFromBytes(block) != ID3_OK || again.Block() != block || again.Track() != tag.Track() ||
      again.GenreIndex() != tag.GenreIndex())
    std::abort();
  return 0;
}
