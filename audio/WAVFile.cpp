/*
 * Extracts the sound format and the place of the audio bytes from a RIFF or RF64 header, without
 * reading any samples. The file and memory entry points each wrap their source in a device and
 * pass it to ReadFromDevice, which walks the chunks once, fills the fields and then decides
 * validity. Duration works purely from those fields, so it answers 0 until a read has succeeded.
 */
#include "audio/WAVFile.h"

#include "audio/RiffChunks.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint16 kFormatPCM = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatMPEG = 0x50;
constexpr quint16 kFormatMPEGLayer3 = 0x55;
constexpr quint16 kFormatExtensible = 0xFFFE;
// An RF64 chunk size that says "look in ds64".
constexpr quint32 kSizeInDs64 = 0xFFFFFFFFu;

}  // namespace

void TWAVFile::Reset() { *this = TWAVFile(); }

bool TWAVFile::ReadFromFile(const QString &AFileName) {
  // Needed before the open: a file that cannot be opened never reaches the reset in ReadFromDevice
  // and would keep the previous file's values.
  Reset();
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return ReadFromDevice(file);
}

bool TWAVFile::ReadFromBytes(const QByteArray &AData) {
  Reset();
  QBuffer buffer;
  buffer.setData(AData);
  return buffer.open(QIODevice::ReadOnly) && ReadFromDevice(buffer);
}

bool TWAVFile::ReadFromDevice(QIODevice &device) {
  Reset();
  const qint64 fileSize = device.size();
  unsigned char head[12];
  if (!riff::ReadExact(device, 0, reinterpret_cast<char *>(head), 12))
    return false;
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;

  bool haveFormat = false, haveData = false;
  quint64 ds64DataSize = 0;
  riff::ForEachChunk(device, 12, fileSize, [&](const riff::ChunkHeader &chunk, qint64 dataStart) {
    const qint64 left = fileSize - dataStart;
    if (riff::IsId(chunk.id, "ds64") && chunk.size >= 24 && left >= 24) {
      unsigned char ds[24];
      if (!riff::ReadExact(device, dataStart, reinterpret_cast<char *>(ds), 24))
        return false;
      // Used when the data chunk is met, so ds64 has to come first; otherwise a placeholder size
      // counts as 0 bytes.
      ds64DataSize = riff::Le64(ds + 8);
    } else if (riff::IsId(chunk.id, "fmt ") && !haveFormat) {
      unsigned char fmt[40] = {};
      // A 16-byte chunk is enough; whatever a short chunk lacks stays zero in the buffer. Below 16
      // the walk ends without a format, which leaves the object invalid.
      const qint64 want = std::min<qint64>({qint64(chunk.size), qint64(sizeof fmt), left});
      if (want < 16 || !riff::ReadExact(device, dataStart, reinterpret_cast<char *>(fmt), want))
        return false;
      FFormatTag = riff::Le16(fmt);
      FChannels = riff::Le16(fmt + 2);
      FSampleRate = riff::Le32(fmt + 4);
      FBytesPerSecond = riff::Le32(fmt + 8);
      FBlockAlign = riff::Le16(fmt + 12);
      FBitsPerSample = riff::Le16(fmt + 14);
      // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the real format tag.
      if (FFormatTag == kFormatExtensible && want >= 26)
        FFormatTag = riff::Le16(fmt + 24);
      haveFormat = true;
    } else if (riff::IsId(chunk.id, "data") && !haveData) {
      FDataOffset = dataStart;
      const quint64 declared = rf64 && chunk.size == kSizeInDs64 ? ds64DataSize : chunk.size;
      // With 1000 bytes declared and 600 left, the size becomes 600.
      FDataSize = qint64(std::min<quint64>(declared, quint64(std::max<qint64>(left, 0))));
      haveData = true;
      // A placeholder or cut size leaves nothing after the data to trust.
      return declared == chunk.size && qint64(declared) <= left;
    }
    return true;
  });

  // The fields stay filled for MPEG although the result is false, so the caller can still find the
  // frames.
  FIsMPEG = haveFormat && (FFormatTag == kFormatMPEG || FFormatTag == kFormatMPEGLayer3);
  FValid = haveFormat && haveData && !FIsMPEG && FChannels > 0 && FSampleRate > 0 &&
           (FBlockAlign > 0 || FBytesPerSecond > 0);
  return FValid;
}

double TWAVFile::Duration() const {
  if (!FValid)
    return 0;
  // The integer division drops an incomplete last block: 176403 bytes at block size 4 and 44100 Hz
  // are 44100 blocks, exactly 1 second.
  if ((FFormatTag == kFormatPCM || FFormatTag == kFormatFloat) && FBlockAlign > 0)
    return double(FDataSize / FBlockAlign) / FSampleRate;
  return FBytesPerSecond > 0 ? double(FDataSize) / FBytesPerSecond : 0;
}

QString TWAVFile::ChannelMode() const {
  switch (FChannels) {
  case 1: return QStringLiteral("Mono");
  case 2: return QStringLiteral("Stereo");
  default: return QStringLiteral("Unknown");
  }
}
