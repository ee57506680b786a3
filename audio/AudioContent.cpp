#include "audio/AudioContent.h"

#include "audio/ID3v2Size.h"
#include "audio/MPEGFrame.h"
#include "audio/PreadDevice.h"
#include "audio/RiffChunks.h"
#include "audio/WAVFile.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

bool at(const QByteArray &AHead, int AOffset, const char *ATag, int ALength) {
  return AHead.size() >= AOffset + ALength && std::memcmp(AHead.constData() + AOffset, ATag, std::size_t(ALength)) == 0;
}

unsigned byteAt(const QByteArray &AHead, int AOffset) { return static_cast<unsigned char>(AHead[AOffset]); }

// The ASF header object's identifier, as it is stored.
constexpr unsigned char AsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Length of an ADTS frame whose header starts at AOffset; 0 when no ADTS header is there. The
// layer bits are 00 where an MPEG audio header has its layer, which is what tells them apart.
int adtsFrameLength(const QByteArray &AHead, int AOffset) {
  if (AHead.size() < AOffset + 7 || byteAt(AHead, AOffset) != 0xFF || (byteAt(AHead, AOffset + 1) & 0xF6) != 0xF0)
    return 0;
  if (((byteAt(AHead, AOffset + 2) >> 2) & 0x0F) > 12)  // sampling frequency index
    return 0;
  const int length = int((byteAt(AHead, AOffset + 3) & 0x03) << 11 | byteAt(AHead, AOffset + 4) << 3 |
                         byteAt(AHead, AOffset + 5) >> 5);
  return length >= 7 ? length : 0;
}

// An ADTS stream: a header, and another one where the first frame ends if the head reaches it.
bool isAdts(const QByteArray &AHead) {
  const int first = adtsFrameLength(AHead, 0);
  if (first == 0)
    return false;
  return AHead.size() < first + 7 || adtsFrameLength(AHead, first) > 0;
}

// MPEG audio in a WAVE, wherever its format chunk lies: files from broadcast systems put large
// chunks (bext, cart) before it.
TAudioContent riffWave(QIODevice &AAudio) {
  TWAVFile wave;
  wave.ReadFromDevice(AAudio);
  return wave.IsMPEG() ? TAudioContent::WavMpeg : TAudioContent::Wav;
}

quint32 be32(const unsigned char *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

bool isBoxType(const unsigned char *AType) {
  return std::all_of(AType, AType + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// Boxes looked at before "ftyp" or "moov" ("free", "skip", "wide", ...): a few, so that a chain
// of tiny boxes costs little.
constexpr int MaxLeadingBoxes = 16;

// An ISO media file (MP4, M4A, QuickTime): boxes from the start, each of a printable type and a
// size within the file, up to "ftyp" or "moov".
bool isMp4(QIODevice &AAudio) {
  const qint64 end = AAudio.size();
  qint64 pos = 0;
  for (int i = 0; i < MaxLeadingBoxes && end - pos >= 8; ++i) {
    unsigned char box[16];
    if (!riff::ReadExact(AAudio, pos, reinterpret_cast<char *>(box), 8))
      return false;
    if (std::memcmp(box + 4, "ftyp", 4) == 0 || std::memcmp(box + 4, "moov", 4) == 0)
      return true;
    if (!isBoxType(box + 4))
      return false;
    quint64 size = be32(box);
    if (size == 1) {  // the size follows as 64 bits
      if (end - pos < 16 || !riff::ReadExact(AAudio, pos + 8, reinterpret_cast<char *>(box + 8), 8))
        return false;
      size = quint64(be32(box + 8)) << 32 | be32(box + 12);
      if (size < 16)
        return false;
    }
    // Size 0 (up to the end of the file) leaves no box behind it.
    if (size < 8 || size > quint64(end - pos))
      return false;
    pos += qint64(size);
  }
  return false;
}

// The fixed signatures lie within this many bytes of the start.
constexpr int HeadBytes = 4096;

qint64 id3v2End(int AFd, qint64 ASize, TPreadBuffer &ABuffer) {
  char first10[10];
  const ssize_t got = ABuffer.ReadAt(AFd, 0, first10, sizeof first10);
  return got > 0 ? ID3v2TagSize(first10, got, ASize) : 0;
}

// Where the audio ends: before an ID3v1 tag and an APEv2 tag (header and footer) at the end.
qint64 audioEnd(int AFd, qint64 ASize, qint64 AStart, TPreadBuffer &ABuffer) {
  qint64 end = ASize;
  char tag[3];
  if (end - AStart >= 128 && ABuffer.ReadAt(AFd, end - 128, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0)
    end -= 128;
  unsigned char footer[32];
  if (end - AStart >= 32 && ABuffer.ReadAt(AFd, end - 32, footer, 32) == 32 &&
      std::memcmp(footer, "APETAGEX", 8) == 0) {
    const qint64 size = riff::Le32(footer + 12) + ((riff::Le32(footer + 20) & 0x80000000u) ? 32 : 0);
    if (size >= 32 && size <= end - AStart)
      end -= size;
  }
  return end;
}

}  // namespace

TAudioContent SniffAudioContent(QIODevice &AAudio) {
  if (!AAudio.seek(0))
    return TAudioContent::Unknown;
  const QByteArray head = AAudio.read(HeadBytes);
  if ((at(head, 0, "RIFF", 4) || at(head, 0, "RF64", 4)) && at(head, 8, "WAVE", 4))
    return riffWave(AAudio);
  if (at(head, 0, "FORM", 4) && (at(head, 8, "AIFF", 4) || at(head, 8, "AIFC", 4)))
    return TAudioContent::Aiff;
  if (at(head, 0, "OggS", 4))
    return TAudioContent::Ogg;
  if (at(head, 0, "fLaC", 4))
    return TAudioContent::Flac;
  if (isMp4(AAudio))
    return TAudioContent::Mp4;
  if (at(head, 0, reinterpret_cast<const char *>(AsfHeaderGuid), 16))
    return TAudioContent::Asf;
  if (at(head, 0, "MAC ", 4))
    return TAudioContent::Ape;
  if (head.size() >= 2 && byteAt(head, 0) == 0x0B && byteAt(head, 1) == 0x77)
    return TAudioContent::Ac3;
  if (isAdts(head))
    return TAudioContent::Adts;
  return TAudioContent::Unknown;
}

TAudioContent SniffAudioContent(const QByteArray &AAudio) {
  QBuffer buffer;
  buffer.setData(AAudio);
  return buffer.open(QIODevice::ReadOnly) ? SniffAudioContent(buffer) : TAudioContent::Unknown;
}

int MpegLayerOfName(const QString &AFileName) {
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext == QLatin1String("mp3"))
    return 3;
  if (ext == QLatin1String("mp2"))
    return 2;
  if (ext == QLatin1String("mp1"))
    return 1;
  return 0;
}

TAudioContent ReadAudioContent(int AFd, qint64 ASize) {
  TPreadBuffer buffer;
  TPreadDevice audio(AFd, id3v2End(AFd, ASize, buffer), ASize);
  return SniffAudioContent(audio);
}

bool MpegFramesCoverFile(int AFd, qint64 ASize) {
  TPreadBuffer buffer;
  const qint64 start = id3v2End(AFd, ASize, buffer);
  const qint64 end = audioEnd(AFd, ASize, start, buffer);
  TMPEGFrameHeader first;
  qint64 pos = start;
  while (pos + 4 <= end) {
    unsigned char bytes[4];
    TMPEGFrameHeader frame;
    if (buffer.ReadAt(AFd, off_t(pos), bytes, 4) != 4 || !ParseMPEGFrameHeader(bytes, frame) || frame.FrameSize <= 0)
      return false;
    if (pos == start)
      first = frame;
    else if (frame.Version != first.Version || frame.Layer != first.Layer || frame.SampleRate != first.SampleRate)
      return false;
    pos += frame.FrameSize;
  }
  return pos > start && pos >= end;
}
