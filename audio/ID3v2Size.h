#pragma once

#include <QtGlobal>

/// The bytes of an ID3v2 tag at the start of a file, from the file's first 10 bytes: the 28-bit
/// syncsafe size of bytes 6..9 plus the 10-byte header, plus 10 more when the flags byte marks a
/// footer. 0 without "ID3", with fewer than 10 bytes, or when the tag would be larger than the file.
inline qint64 ID3v2TagSize(const char *AFirst10, qint64 AAvailable, qint64 AFileSize) {
  if (AAvailable < 10 || AFirst10[0] != 'I' || AFirst10[1] != 'D' || AFirst10[2] != '3')
    return 0;
  const auto b = [&](int i) { return qint64(static_cast<unsigned char>(AFirst10[i]) & 0x7F); };
  qint64 size = (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + 10;
  if (static_cast<unsigned char>(AFirst10[5]) & 0x10)
    size += 10;
  return size > AFileSize ? 0 : size;
}
