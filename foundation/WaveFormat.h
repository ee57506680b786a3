#pragma once

#include <QString>

#include <cstdint>

/// The wave-format record of PCM audio (18 bytes, little-endian layout as stored in WAV files),
/// with the helpers the audio code uses. A plain value type.
#pragma pack(push, 1)
struct TWaveFormatEx {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;

  /// Zeroes the record, sets PCM (format tag 1), the three values and extra size 0, then Update.
  void Init(int Channels, int BitsPerSample, int SampleRate);
  /// Block align = channels x (bits div 8), kept to 16 bits; average = block align x rate.
  void Update();
  /// All 18 bytes zero.
  void Clear();
  /// Same channels, sample rate and bits per sample.
  bool SameFormat(const TWaveFormatEx &Other) const;
  /// Milliseconds of Bytes, rounded to the nearest whole millisecond (ties to even); 0 when
  /// the average is 0.
  std::int64_t BytesToMs(std::int64_t Bytes) const;
  /// The same unrounded.
  double BytesToMsReal(std::int64_t Bytes) const;
  /// round(average x Ms / 1000), aligned down to whole blocks; 0 when block align is 0.
  std::int64_t MsToBytes(std::int64_t Ms) const;
  /// Bytes rounded down to a whole number of blocks.
  std::int64_t AlignBytes(std::int64_t Bytes) const;
  /// Fills Count bytes with silence: 128 for 8-bit samples, else 0.
  void FillSilence(void *Buffer, std::size_t Count) const;
  /// "Channels: %d, Bitrate: %d, SampleRate: %d" (channels, bits per sample, sample rate).
  QString ToString() const;
};
#pragma pack(pop)

static_assert(sizeof(TWaveFormatEx) == 18, "the record is stored byte for byte");
