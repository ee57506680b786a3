#pragma once

// Pages of the Ogg encapsulation format (RFC 3533): the 27-byte header, the segment table and
// the page checksum.

#include <QByteArray>
#include <QtGlobal>

namespace ogg {

/// The largest page: header, 255 lacing values, 255 segments of 255 bytes.
constexpr qint64 kMaxPageSize = 27 + 255 + 255 * 255;

/// Little-endian 32-bit numbers, as Ogg and Vorbis store them.
inline quint32 Le32(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
inline QByteArray Le32Bytes(quint32 v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i)
    b[i] = char((v >> (8 * i)) & 0xFF);
  return b;
}

/// Header type flags.
constexpr quint8 kContinued = 0x01;

struct PageHeader {
  quint8 type = 0;
  /// -1: no packet ends on this page.
  qint64 granule = 0;
  quint32 serial = 0;
  quint32 sequence = 0;
  quint32 crc = 0;
  /// The segment table (lacing values).
  QByteArray lacing;

  qint64 HeaderSize() const { return 27 + lacing.size(); }
  qint64 BodySize() const;
  qint64 PageSize() const { return HeaderSize() + BodySize(); }
};

/// Parses a page header from `AData` (at least 27 bytes, and the segment table when present);
/// false without the capture pattern "OggS", version 0 and the whole segment table.
bool ParsePageHeader(const char *AData, qint64 AAvailable, PageHeader &APage);

/// The Ogg CRC-32 (polynomial 0x04C11DB7, initial 0, no reflection, no final inversion),
/// continued from `ACrc`.
quint32 Crc(const char *AData, qint64 ASize, quint32 ACrc = 0);

/// The page's checksum over `APage` (header, segment table and body): the stored checksum field
/// taken as zero.
quint32 PageCrc(const char *APage, qint64 ASize);

/// A whole page in `AData` whose checksum is right; its size, else 0.
qint64 CheckedPageAt(const char *AData, qint64 AAvailable, PageHeader &APage);

/// Writes the page header bytes (27 bytes and the segment table) with a zero checksum.
QByteArray BuildPageHeader(const PageHeader &APage);

}  // namespace ogg
