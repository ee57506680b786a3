/*
 * Reduces a block of decoded PCM to one signed left/right pair per frame and to a peak and average
 * magnitude per channel. FromBytes decodes raw bytes through ReadSample and, below unity volume,
 * Scale; FromWaveData takes values that are already 16-bit. Both clear the frame first and, once
 * the steps are filled, finish with ComputeVolumes, which works from those steps alone.
 */
#include "audio/AudioSamples.h"

#include <cmath>
#include <cstring>

namespace {

// One sample of the given width as a signed 16-bit value; 0 for other widths and for a sample
// that would reach past the buffer (a format whose block alignment is too small for its width).
int16_t ReadSample(const uint8_t *AData, std::size_t APos, std::size_t ASize, int ABits) {
  const std::size_t width = std::size_t(ABits / 8);
  if (width == 0 || APos + width > ASize)
    return 0;
  const uint8_t *p = AData + APos;
  switch (ABits) {
  // 8-bit PCM is unsigned with its midpoint at 128: byte 255 gives 127 * 256 = 32512 and byte 0
  // gives -32768.
  case 8: return int16_t((int(p[0]) - 128) * 256);
  case 16: return int16_t(uint16_t(p[0] | p[1] << 8));
  case 24: return int16_t(uint16_t(p[1] | p[2] << 8));  // the two high bytes
  case 32: {
    const int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    // Division cuts toward zero, so -1 becomes 0, where a right shift would give -1.
    return int16_t(v / 65536);
  }
  default: return 0;
  }
}

// The value scaled by a factor below 1; a result outside 16 bits counts as an arithmetic failure.
int16_t Scale(int16_t AValue, double AFactor) {
  const double v = std::trunc(double(AValue) * AFactor);
  return std::isfinite(v) && v >= -32768.0 && v <= 32767.0 ? int16_t(v) : int16_t(0);
}

}  // namespace

// WaveFormat is kept, so a FromBytes call that stops at its argument check still shows the
// previous format.
void TAudioFrame::Clear() {
  Samples.Clear();
  AvgVolume.Clear();
  MaxVolume.Clear();
}

void TAudioFrame::FromBytes(const void *ABuffer, std::size_t ASize, const TWaveFormatEx &AWaveFormat,
                            double AVolumePercent) {
  Clear();
  if (!ABuffer || ASize == 0 || AWaveFormat.nBlockAlign == 0)
    return;
  WaveFormat = AWaveFormat;
  // A partial frame at the end is dropped: 10 bytes with a block alignment of 4 give 2 frames.
  const std::size_t frames = ASize / AWaveFormat.nBlockAlign;
  Samples.SetCount(int(std::min<std::size_t>(frames, INT32_MAX)));
  const int channels = AWaveFormat.nChannels;
  if (channels > 0) {
    const auto *data = static_cast<const uint8_t *>(ABuffer);
    const std::size_t step = AWaveFormat.nBlockAlign / std::size_t(channels);
    const int bits = AWaveFormat.wBitsPerSample;
    for (std::size_t f = 0; f < std::size_t(Samples.Count()); ++f) {
      const std::size_t pos = f * AWaveFormat.nBlockAlign;
      TAudioSample &s = Samples.Samples[f];
      // The first channel fills both sides and a second one then overwrites the right; further
      // channels are not read.
      for (int c = 0; c < std::min(channels, 2); ++c) {
        int16_t v = ReadSample(data, pos + std::size_t(c) * step, ASize, bits);
        if (AVolumePercent < 1.0)
          v = Scale(v, AVolumePercent);
        if (c == 0)
          s.Channel[0] = v;
        s.Channel[1] = v;  // a mono block has equal channels
      }
    }
  }
  ComputeVolumes();
}

void TAudioFrame::FromWaveData(const TWaveDataArray &AWaveData, const TWaveFormatEx &AWaveFormat) {
  Clear();
  WaveFormat = AWaveFormat;
  const bool stereo = AWaveFormat.nChannels == 2;
  const std::size_t count = stereo ? AWaveData.size() / 2 : AWaveData.size();
  Samples.SetCount(int(std::min<std::size_t>(count, INT32_MAX)));
  for (std::size_t i = 0; i < std::size_t(Samples.Count()); ++i) {
    TAudioSample &s = Samples.Samples[i];
    s.Channel[0] = stereo ? AWaveData[2 * i] : AWaveData[i];
    // Any channel count other than 2 ends up here, so the right volumes come out as 0.
    s.Channel[1] = stereo ? AWaveData[2 * i + 1] : int16_t(0);
  }
  ComputeVolumes();
}

void TAudioFrame::ComputeVolumes() {
  AvgVolume.Clear();
  MaxVolume.Clear();
  if (Samples.IsEmpty())
    return;
  for (int c = 0; c < 2; ++c) {
    int64_t sum = 0;
    int16_t peak = 0;
    for (const TAudioSample &s : Samples.Samples) {
      // -32768 has no positive 16-bit counterpart, so its magnitude becomes 32767.
      const int16_t magnitude = s.Channel[c] == -32768 ? int16_t(32767) : int16_t(std::abs(s.Channel[c]));
      sum += magnitude;
      peak = std::max(peak, magnitude);
    }
    MaxVolume.Channel[c] = peak;
    AvgVolume.Channel[c] = int16_t(sum / int64_t(Samples.Count()));
  }
}
