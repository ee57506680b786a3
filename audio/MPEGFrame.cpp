/*
 * Finds the first MPEG audio frame in a block of bytes and reads its header, plus the Xing, Info
 * or VBRI data a Layer III frame may carry. FindFirstMPEGFrame steps through the bytes, has
 * ParseMPEGFrameHeader judge each position, checks the candidate against the header after it and
 * passes a Layer III frame to readXing. No state is kept between calls. Versions travel as 10, 20
 * or 25 and channel modes as 0 to 3, the codes the text functions at the end take.
 */
#include "audio/MPEGFrame.h"

#include <algorithm>
#include <cstring>

namespace {

// kbit/s by [MPEG 1 or not][layer - 1][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// MPEG 1 rates; the parser halves them for version 20 and quarters them for 25, so 44100 becomes
// 22050 or 11025.
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would run into
// the sign bit.
quint32 be32(const unsigned char *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// Bit rate, padding and channel mode are not compared, since they may change from frame to frame
// within one stream.
bool sameStream(const TMPEGFrameHeader &a, const TMPEGFrameHeader &b) {
  return a.Version == b.Version && a.Layer == b.Layer && a.SampleRate == b.SampleRate;
}

// The Xing/Info header sits after the side information of a Layer III frame.
int xingOffset(const TMPEGFrameHeader &h) {
  const bool mono = h.ChannelMode == 3;
  if (h.Version == 10)
    return 4 + (mono ? 17 : 32);
  return 4 + (mono ? 9 : 17);
}

void readXing(const unsigned char *frame, qint64 available, const TMPEGFrameHeader &h, TMPEGFirstFrame &out) {
  qint64 pos = xingOffset(h);
  if (available < pos + 8)
    return;
  const unsigned char *x = frame + pos;
  out.Xing = std::memcmp(x, "Xing", 4) == 0;
  out.Info = std::memcmp(x, "Info", 4) == 0;
  if (!out.Xing && !out.Info) {
    // VBRI: 32 bytes after the header, frames at +14, bytes at +10.
    if (available >= 4 + 32 + 18 && std::memcmp(frame + 36, "VBRI", 4) == 0) {
      out.VBRI = true;
      out.Bytes = be32(frame + 36 + 10);
      out.Frames = be32(frame + 36 + 14);
    }
    return;
  }
  // The flags tell which fields are present, in this order, so pos must pass every present one,
  // read or not. With all four in an MPEG 1 stereo frame the encoder text starts at 36 + 8 + 4 + 4
  // + 100 + 4 = 156.
  const quint32 flags = be32(x + 4);
  pos += 8;
  if (flags & 1) {
    if (available < pos + 4)
      return;
    out.Frames = be32(frame + pos);
    pos += 4;
  }
  if (flags & 2) {
    if (available < pos + 4)
      return;
    out.Bytes = be32(frame + pos);
    pos += 4;
  }
  if (flags & 4)
    pos += 100;
  if (flags & 8)
    pos += 4;
  // The LAME tag follows: 9 bytes of encoder text.
  if (available >= pos + 9) {
    const char *text = reinterpret_cast<const char *>(frame + pos);
    if (std::memcmp(text, "LAME", 4) == 0 || std::memcmp(text, "Lavc", 4) == 0 || std::memcmp(text, "Lavf", 4) == 0) {
      QByteArray encoder(text, 9);
      int end = 0;
      while (end < encoder.size() && encoder[end] >= 0x20 && encoder[end] < 0x7F)
        ++end;
      out.Encoder = QString::fromLatin1(encoder.left(end)).trimmed();
    }
  }
}

}  // namespace

// Reads four bytes at p, which the caller must have; f is left untouched when the result is false.
bool ParseMPEGFrameHeader(const unsigned char *p, TMPEGFrameHeader &f) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
    return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitRateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  // Reserved values end here, which also keeps the table lookups below in range: layer bits 0
  // would give layer 4, rate index 3 a fourth sample rate.
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2)
    return false;
  f = TMPEGFrameHeader();
  f.Version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
  f.Layer = 4 - layerBits;
  const bool mpeg1 = f.Version == 10;
  f.BitRate = kBitRates[mpeg1 ? 0 : 1][f.Layer - 1][bitRateIndex];
  f.SampleRate = kSampleRates[rateIndex] / (mpeg1 ? 1 : f.Version == 20 ? 2 : 4);
  f.Padding = (p[2] >> 1) & 1;
  f.ChannelMode = p[3] >> 6;
  if (f.Layer == 1)
    f.SamplesPerFrame = 384;
  else if (f.Layer == 2 || mpeg1)
    f.SamplesPerFrame = 1152;
  else
    f.SamplesPerFrame = 576;
  if (f.BitRate > 0) {
    if (f.Layer == 1)
      f.FrameSize = (12 * f.BitRate * 1000 / f.SampleRate + (f.Padding ? 1 : 0)) * 4;
    else
      f.FrameSize = f.SamplesPerFrame / 8 * f.BitRate * 1000 / f.SampleRate + (f.Padding ? 1 : 0);
  }
  return true;
}

TMPEGFirstFrame FindFirstMPEGFrame(const QByteArray &AData, qint64 AMaxSkip) {
  TMPEGFirstFrame out;
  const auto *data = reinterpret_cast<const unsigned char *>(AData.constData());
  const qint64 size = AData.size();
  for (qint64 pos = 0; pos + 4 <= size && pos <= AMaxSkip; ++pos) {
    TMPEGFrameHeader h;
    if (!ParseMPEGFrameHeader(data + pos, h) || h.FrameSize <= 0)
      continue;
    // A lone sync pattern inside other bytes is not enough: the next frame must follow.
    const qint64 next = pos + h.FrameSize;
    // When the data ends before a second header, only a frame at offset 0 that ends within 4 bytes
    // of the data's end is accepted.
    if (next + 4 <= size) {
      TMPEGFrameHeader n;
      if (!ParseMPEGFrameHeader(data + next, n) || !sameStream(h, n))
        continue;
    } else if (next > size + 4 || pos > 0) {
      continue;
    }
    out.Found = true;
    out.Offset = pos;
    out.Header = h;
    if (h.Layer == 3)
      readXing(data + pos, std::min<qint64>(size - pos, h.FrameSize), h, out);
    return out;
  }
  return out;
}

QString MPEGVersionText(int AVersion) {
  switch (AVersion) {
  case 10: return QStringLiteral("MPEG 1");
  case 20: return QStringLiteral("MPEG 2");
  case 25: return QStringLiteral("MPEG 2.5");
  default: return {};
  }
}

QString MPEGLayerText(int ALayer) {
  switch (ALayer) {
  case 1: return QStringLiteral("Layer I");
  case 2: return QStringLiteral("Layer II");
  case 3: return QStringLiteral("Layer III");
  default: return {};
  }
}

QString MPEGChannelModeText(int AMode) {
  static const char *const kTexts[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
  return AMode >= 0 && AMode < 4 ? QString::fromLatin1(kTexts[AMode]) : QString();
}
