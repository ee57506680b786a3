/*
 * Reads, checks and builds the headers of Ogg pages held in memory. Parsing fills a PageHeader,
 * whose lacing values give the page size; the checksum over that size then decides whether the
 * bytes really are a page. Building goes the other way and leaves the checksum for the caller to
 * fill in.
 */
#include "media/OggPage.h"

#include <array>
#include <cstring>

namespace ogg {

namespace {

const std::array<quint32, 256> &crcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      // The byte starts in the top bits because this CRC shifts left. For i = 1, seven shifts
      // reach 0x80000000 and the eighth leaves the polynomial itself, 0x04C11DB7.
      quint32 r = i << 24;
      for (int b = 0; b < 8; ++b)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

}  // namespace

qint64 PageHeader::BodySize() const {
  qint64 size = 0;
  // Plain char may be signed; without the cast a lacing value of 255 would count as -1.
  for (char v : lacing)
    size += static_cast<unsigned char>(v);
  return size;
}

bool ParsePageHeader(const char *AData, qint64 AAvailable, PageHeader &APage) {
  if (AAvailable < 27 || std::memcmp(AData, "OggS", 4) != 0 || AData[4] != 0)
    return false;
  const int segments = static_cast<unsigned char>(AData[26]);
  if (AAvailable < 27 + segments)
    return false;
  APage.type = quint8(AData[5]);
  // Two halves of 0xFFFFFFFF join to -1, the mark for no packet ending here.
  APage.granule = qint64(quint64(Le32(AData + 6)) | quint64(Le32(AData + 10)) << 32);
  APage.serial = Le32(AData + 14);
  APage.sequence = Le32(AData + 18);
  APage.crc = Le32(AData + 22);
  APage.lacing = QByteArray(AData + 27, segments);
  return true;
}

quint32 Crc(const char *AData, qint64 ASize, quint32 ACrc) {
  const auto &table = crcTable();
  for (qint64 i = 0; i < ASize; ++i)
    ACrc = (ACrc << 8) ^ table[((ACrc >> 24) ^ static_cast<unsigned char>(AData[i])) & 0xFF];
  return ACrc;
}

quint32 PageCrc(const char *APage, qint64 ASize) {
  static const char kZero[4] = {};
  quint32 crc = Crc(APage, 22);
  crc = Crc(kZero, 4, crc);
  return Crc(APage + 26, ASize - 26, crc);
}

qint64 CheckedPageAt(const char *AData, qint64 AAvailable, PageHeader &APage) {
  if (!ParsePageHeader(AData, AAvailable, APage))
    return 0;
  const qint64 size = APage.PageSize();
  // The size test comes first, since PageCrc reads all of those bytes.
  if (size > AAvailable || PageCrc(AData, size) != APage.crc)
    return 0;
  return size;
}

QByteArray BuildPageHeader(const PageHeader &APage) {
  QByteArray out(27, '\0');
  std::memcpy(out.data(), "OggS", 4);
  out[5] = char(APage.type);
  out.replace(6, 4, Le32Bytes(quint32(quint64(APage.granule) & 0xFFFFFFFFu)));
  out.replace(10, 4, Le32Bytes(quint32(quint64(APage.granule) >> 32)));
  out.replace(14, 4, Le32Bytes(APage.serial));
  out.replace(18, 4, Le32Bytes(APage.sequence));
  // The count is one byte, so the caller must keep to 255 lacing values; 256 would be stored as 0.
  out[26] = char(APage.lacing.size());
  return out + APage.lacing;
}

}  // namespace ogg
