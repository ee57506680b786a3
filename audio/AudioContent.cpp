#include "audio/AudioContent.h"

#include "audio/ID3v2Size.h"
#include "audio/MPEGFrame.h"
#include "audio/PreadBuffer.h"

#include <QFileInfo>

#include <cstring>

namespace {

bool at(const QByteArray &AHead, int AOffset, const char *ATag, int ALength) {
  return AHead.size() >= AOffset + ALength && std::memcmp(AHead.constData() + AOffset, ATag, std::size_t(ALength)) == 0;
}

unsigned byteAt(const QByteArray &AHead, int AOffset) { return static_cast<unsigned char>(AHead[AOffset]); }

quint32 le32(const unsigned char *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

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

// The format tag of a RIFF WAVE's "fmt " chunk when the head holds it, else 0.
unsigned waveFormatTag(const QByteArray &AHead) {
  int pos = 12;
  while (pos + 10 <= AHead.size()) {
    const quint32 size = le32(reinterpret_cast<const unsigned char *>(AHead.constData()) + pos + 4);
    if (at(AHead, pos, "fmt ", 4))
      return byteAt(AHead, pos + 8) | byteAt(AHead, pos + 9) << 8;
    if (size > quint32(AHead.size()))
      return 0;
    pos += 8 + int(size) + int(size & 1);
  }
  return 0;
}

// MPEG audio in a WAVE: format tags 0x0050 (MPEG) and 0x0055 (MPEG Layer III).
TAudioContent riffWave(const QByteArray &AHead) {
  const unsigned tag = waveFormatTag(AHead);
  return tag == 0x0050 || tag == 0x0055 ? TAudioContent::WavMpeg : TAudioContent::Wav;
}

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
    const qint64 size = le32(footer + 12) + ((le32(footer + 20) & 0x80000000u) ? 32 : 0);
    if (size >= 32 && size <= end - AStart)
      end -= size;
  }
  return end;
}

}  // namespace

TAudioContent SniffAudioContent(const QByteArray &AHead) {
  if ((at(AHead, 0, "RIFF", 4) || at(AHead, 0, "RF64", 4)) && at(AHead, 8, "WAVE", 4))
    return riffWave(AHead);
  if (at(AHead, 0, "FORM", 4) && (at(AHead, 8, "AIFF", 4) || at(AHead, 8, "AIFC", 4)))
    return TAudioContent::Aiff;
  if (at(AHead, 0, "OggS", 4))
    return TAudioContent::Ogg;
  if (at(AHead, 0, "fLaC", 4))
    return TAudioContent::Flac;
  if (at(AHead, 4, "ftyp", 4) || at(AHead, 4, "moov", 4))
    return TAudioContent::Mp4;
  if (at(AHead, 0, reinterpret_cast<const char *>(AsfHeaderGuid), 16))
    return TAudioContent::Asf;
  if (at(AHead, 0, "MAC ", 4))
    return TAudioContent::Ape;
  if (AHead.size() >= 2 && byteAt(AHead, 0) == 0x0B && byteAt(AHead, 1) == 0x77)
    return TAudioContent::Ac3;
  if (isAdts(AHead))
    return TAudioContent::Adts;
  return TAudioContent::Unknown;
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
  const qint64 start = id3v2End(AFd, ASize, buffer);
  QByteArray head(AudioContentHeadBytes, '\0');
  const ssize_t got = buffer.ReadAt(AFd, off_t(start), head.data(), std::size_t(head.size()));
  if (got <= 0)
    return TAudioContent::Unknown;
  head.truncate(int(got));
  return SniffAudioContent(head);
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
