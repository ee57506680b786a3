/*
 * Fills in a PCM wave-format record and converts between byte counts and playing time. Init sets
 * the basic fields and calls Update for the two derived ones, nBlockAlign and nAvgBytesPerSec. The
 * conversions read just those two, so code that writes the other fields directly must call Update
 * first.
 */
#include "foundation/WaveFormat.h"

#include <cmath>
#include <cstring>

void TWaveFormatEx::Init(int Channels, int BitsPerSample, int SampleRate) {
  Clear();
  wFormatTag = 1;
  nChannels = std::uint16_t(Channels);
  wBitsPerSample = std::uint16_t(BitsPerSample);
  nSamplesPerSec = std::uint32_t(SampleRate);
  cbSize = 0;
  Update();
}

void TWaveFormatEx::Update() {
  // 16 bits and 2 channels give 2 * 2 = 4 bytes per block, and at 44100 Hz 176400 bytes per
  // second.
  nBlockAlign = std::uint16_t(nChannels * (wBitsPerSample / 8));
  nAvgBytesPerSec = std::uint32_t(nBlockAlign) * nSamplesPerSec;
}

void TWaveFormatEx::Clear() { *this = TWaveFormatEx{}; }

bool TWaveFormatEx::SameFormat(const TWaveFormatEx &Other) const {
  return nChannels == Other.nChannels && nSamplesPerSec == Other.nSamplesPerSec &&
         wBitsPerSample == Other.wBitsPerSample;
}

double TWaveFormatEx::BytesToMsReal(std::int64_t Bytes) const {
  return nAvgBytesPerSec == 0 ? 0.0 : double(Bytes) * 1000.0 / double(nAvgBytesPerSec);
}

std::int64_t TWaveFormatEx::BytesToMs(std::int64_t Bytes) const {
  return std::int64_t(std::nearbyint(BytesToMsReal(Bytes)));
}

std::int64_t TWaveFormatEx::MsToBytes(std::int64_t Ms) const {
  if (nBlockAlign == 0)
    return 0;
  // In that format 3 ms is 529.2 bytes, rounded to 529 and cut to 528.
  return AlignBytes(std::int64_t(std::nearbyint(double(nAvgBytesPerSec) * double(Ms) / 1000.0)));
}

std::int64_t TWaveFormatEx::AlignBytes(std::int64_t Bytes) const {
  if (nBlockAlign == 0)
    return Bytes;
  return Bytes / nBlockAlign * nBlockAlign;
}

void TWaveFormatEx::FillSilence(void *Buffer, std::size_t Count) const {
  std::memset(Buffer, wBitsPerSample == 8 ? 128 : 0, Count);
}

QString TWaveFormatEx::ToString() const {
  return QStringLiteral("Channels: %1, Bitrate: %2, SampleRate: %3")
      .arg(nChannels)
      .arg(wBitsPerSample)
      .arg(nSamplesPerSec);
}
