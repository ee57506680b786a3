#pragma once

#include "foundation/Values.h"
#include "foundation/WaveFormat.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QIODevice;

/// One waveform step: the peak magnitudes (0..32767) of the left and right channel.
struct TAudioSample {
  int16_t Channel[2] = {0, 0};

  int16_t Left() const { return Channel[0]; }
  int16_t Right() const { return Channel[1]; }
  void Clear() { Channel[0] = Channel[1] = 0; }
  /// The merge rule of resampling: a zero channel takes the other's value, else the truncated mean.
  void Avg(const TAudioSample &ASample);
  int16_t Maximum() const { return Left() > Right() ? Left() : Right(); }

  /// -91.0 for 0, else 20·log10(Amplitude / 32768).
  static double TodB(int AAmplitude);
  /// 32767 for exactly 0 dB, else 10^(dB/20)·32768 cut toward zero (levels above 0 dB give 32767).
  static int16_t FromdB(double AdBValue);
  double LeftdB() const { return TodB(Left()); }
  double RightdB() const { return TodB(Right()); }
  double MaximumDb() const;

  friend bool operator==(const TAudioSample &A, const TAudioSample &B) {
    return A.Channel[0] == B.Channel[0] && A.Channel[1] == B.Channel[1];
  }
};

/// Signed 16-bit PCM values.
using TWaveDataArray = std::vector<int16_t>;

/// The waveform of an audio file: one peak pair per step, SamplesPerSecond steps per second.
/// A plain value: copies are deep. Not shared between threads.
struct TAudioSamples {
  TDurationMs DurationMs = 0;
  /// Index of the last step the analyzer filled; 0 when unknown.
  int32_t LastSampleIndex = 0;
  std::vector<TAudioSample> Samples;
  /// Steps per second; 0 when unknown.
  int32_t SamplesPerSecond = 0;

  /// Steps are emptied and the rate set to 0; duration and last index stay.
  void Clear();
  int Count() const { return int(Samples.size()); }
  /// Existing steps are kept, new steps are zero; a negative count empties.
  void SetCount(int AValue);
  bool IsEmpty() const { return Samples.empty(); }
  double DurationSec() const { return double(DurationMs) / 1000.0; }
  /// Keeps the count but zeroes every step and LastSampleIndex.
  void Empty();
  void Assign(const TAudioSamples &AData) { *this = AData; }

  /// The text form "count,rate,base64" or "Z,count,rate,base64" (zlib); empty without steps.
  /// Raises SamplesPerSecond to at least 20 first (see the .cpp for the rule).
  QString ToString(bool AUseZip);
  /// Parses either text form; anything malformed leaves an empty array. Never throws.
  void FromString(const QString &AValue);
  /// Appends the line ID=text, also when the text is empty.
  void Write(QStringList &ASL, const QString &AID, bool AUseZip);
  /// Takes the value when AParam equals AID (case-insensitive).
  bool Read(const QString &AID, const QString &AParam, const QString &AValue);

  /// The binary form at the device's position: rate, duration, last index, count (little-endian), peak bytes.
  void SaveToStream(QIODevice &AStream) const;
  /// False (and an empty array) unless a whole, consistent record was read.
  bool LoadFromStream(QIODevice &AStream);
  /// The binary form as bytes.
  QByteArray ToBytes() const;

  void ResampleTo(TAudioSamples &ADest, int ANewSamplesPerSecond) const;
  void ResizeTo(TAudioSamples &ADest, int ANewSize) const;

  friend bool operator==(const TAudioSamples &A, const TAudioSamples &B) {
    return A.DurationMs == B.DurationMs && A.LastSampleIndex == B.LastSampleIndex &&
           A.SamplesPerSecond == B.SamplesPerSecond && A.Samples == B.Samples;
  }
};

/// One block of decoded PCM reduced to per-channel peak and average magnitudes. Used by one
/// thread at a time.
class TAudioFrame {
public:
  /// Per-channel average magnitude of the block.
  TAudioSample AvgVolume;
  /// Per-channel peak magnitude of the block.
  TAudioSample MaxVolume;
  /// One entry per PCM frame: its signed left and right values (mono: equal).
  TAudioSamples Samples;
  TWaveFormatEx WaveFormat;

  void Clear();
  /// Fills the frame from raw PCM of 8, 16, 24 or 32 bits (other widths give silence).
  /// AVolumePercent below 1.0 scales the values (1.0 is unity).
  void FromBytes(const void *ABuffer, std::size_t ASize, const TWaveFormatEx &AWaveFormat, double AVolumePercent);
  /// From 16-bit values: interleaved pairs with two channels, else left values only.
  void FromWaveData(const TWaveDataArray &AWaveData, const TWaveFormatEx &AWaveFormat);
  int SamplesCount() const { return Samples.Count(); }

private:
  void ComputeVolumes();
};
