#pragma once

// The chunk walk of RIFF files (WAV, RF64), shared by the INFO text reader and the format reader.
// Chunk sizes come from the file and may lie: every reader checks a size against the bytes really
// left before it reads or allocates.

#include <QIODevice>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <functional>

namespace riff {

struct ChunkHeader {
  std::array<char, 4> id{};
  quint32 size = 0;
};

inline quint16 Le16(const unsigned char *p) { return quint16(p[0] | p[1] << 8); }
inline quint32 Le32(const unsigned char *p) {
  return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline quint64 Le64(const unsigned char *p) { return quint64(Le32(p)) | quint64(Le32(p + 4)) << 32; }

inline bool ReadExact(QIODevice &ADevice, qint64 APos, char *ABuffer, qint64 ACount) {
  return ADevice.seek(APos) && ADevice.read(ABuffer, ACount) == ACount;
}

inline bool ReadHeader(QIODevice &ADevice, qint64 APos, ChunkHeader &AHeader) {
  unsigned char raw[8];
  if (!ReadExact(ADevice, APos, reinterpret_cast<char *>(raw), 8))
    return false;
  std::memcpy(AHeader.id.data(), raw, 4);
  AHeader.size = Le32(raw + 4);
  return true;
}

inline bool IsId(const std::array<char, 4> &AId, const char *AName) { return std::memcmp(AId.data(), AName, 4) == 0; }

/// Chunks are padded to an even length.
inline qint64 Padded(quint32 ASize) { return qint64(ASize) + (ASize & 1u); }

/// Visits the chunks that begin in [AStart, AEnd) with their header and data start, in file order,
/// until the visitor answers false or no whole header is left.
inline void ForEachChunk(QIODevice &ADevice, qint64 AStart, qint64 AEnd,
                         const std::function<bool(const ChunkHeader &, qint64 dataStart)> &AVisit) {
  qint64 pos = AStart;
  while (AEnd - pos >= 8) {
    ChunkHeader chunk;
    if (!ReadHeader(ADevice, pos, chunk) || !AVisit(chunk, pos + 8))
      return;
    pos += 8 + Padded(chunk.size);
  }
}

}  // namespace riff
