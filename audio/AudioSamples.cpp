#include "audio/AudioSamples.h"

#include "foundation/Exceptions.h"
#include "foundation/Text_Functions.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The lowest rate the text form writes or reads.
constexpr int32_t kMinTextRate = 20;
// A text may declare more steps than its data holds (the rest are zero), but not without bound:
// a million steps are over 14 hours at the default rate of 20 per second. Beyond the data and this cap
// the text is taken as malformed, so a forged count never reserves gigabytes.
constexpr qint64 kMaxPaddedSteps = qint64(1) << 20;
// The most steps a text form may hold: a day of sound at the stored rate of 100 per second. Packed
// data is inflated no further than the declared count (at most this), so a short text can never
// make the reader allocate gigabytes.
constexpr qint64 kMaxTextSteps = qint64(100) * 24 * 60 * 60;

constexpr int kHeaderSize = 20;

// Round half to even, as every rounding of the waveform code does.
int64_t RoundEven(double AValue) { return int64_t(std::nearbyint(AValue)); }

int ClampCount(double AValue) {
  if (!(AValue > 0))
    return 0;
  return AValue >= double(INT32_MAX) ? INT32_MAX : int(AValue);
}

// The foundation's decoder skips stray characters; a waveform text with any is malformed.
bool IsStrictBase64(const QString &AText) {
  return QByteArray::fromBase64Encoding(AText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
         QByteArray::Base64DecodingStatus::Ok;
}

QByteArray PeakBytes(const std::vector<TAudioSample> &ASamples) {
  QByteArray bytes(qsizetype(ASamples.size()) * 2, Qt::Uninitialized);
  char *p = bytes.data();
  for (const TAudioSample &s : ASamples) {
    *p++ = char(uint8_t(s.Left() / 128));
    *p++ = char(uint8_t(s.Right() / 128));
  }
  return bytes;
}

void StepsFromPeakBytes(const char *ABytes, qsizetype ACount, std::vector<TAudioSample> &ASamples) {
  ASamples.resize(size_t(ACount));
  for (qsizetype i = 0; i < ACount; ++i) {
    ASamples[size_t(i)].Channel[0] = int16_t(uint8_t(ABytes[2 * i]) * 128);
    ASamples[size_t(i)].Channel[1] = int16_t(uint8_t(ABytes[2 * i + 1]) * 128);
  }
}

template <typename T>
void PutLe(QByteArray &AOut, T AValue) {
  using U = std::make_unsigned_t<T>;
  const U u = U(AValue);
  for (size_t i = 0; i < sizeof(T); ++i)
    AOut.append(char((u >> (8 * i)) & 0xFF));
}

template <typename T>
T GetLe(const char *AIn) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    u |= U(uint8_t(AIn[i])) << (8 * i);
  return T(u);
}

// Bytes left between the position and the end of the device.
qint64 Remaining(QIODevice &ADevice) {
  return ADevice.isSequential() ? ADevice.bytesAvailable() : ADevice.size() - ADevice.pos();
}

// Merges every source step into the destination step j = round(AFactor × i), capped at the last.
void MergeInto(const std::vector<TAudioSample> &ASource, std::vector<TAudioSample> &ADest, double AFactor) {
  if (ADest.empty())
    return;
  const int64_t last = int64_t(ADest.size()) - 1;
  for (size_t i = 0; i < ASource.size(); ++i) {
    const double j = std::nearbyint(AFactor * double(i));
    const int64_t index = j > double(last) ? last : (j < 0 ? 0 : int64_t(j));
    ADest[size_t(index)].Avg(ASource[i]);
  }
}

}  // namespace

void TAudioSample::Avg(const TAudioSample &ASample) {
  for (int c = 0; c < 2; ++c)
    Channel[c] = Channel[c] == 0 ? ASample.Channel[c] : int16_t((int32_t(Channel[c]) + ASample.Channel[c]) / 2);
}

double TAudioSample::TodB(int AAmplitude) {
  return AAmplitude == 0 ? -91.0 : 20.0 * std::log10(double(AAmplitude) / 32768.0);
}

int16_t TAudioSample::FromdB(double AdBValue) {
  if (AdBValue == 0.0)
    return 32767;
  const double v = std::trunc(std::pow(10.0, AdBValue / 20.0) * 32768.0);
  return v >= 32767.0 ? int16_t(32767) : (v <= 0 ? int16_t(0) : int16_t(v));
}

double TAudioSample::MaximumDb() const { return std::max(LeftdB(), RightdB()); }

void TAudioSamples::Clear() {
  Samples.clear();
  SamplesPerSecond = 0;
}

void TAudioSamples::SetCount(int AValue) { Samples.resize(size_t(std::max(AValue, 0))); }

void TAudioSamples::Empty() {
  std::fill(Samples.begin(), Samples.end(), TAudioSample{});
  LastSampleIndex = 0;
}

QString TAudioSamples::ToString(bool AUseZip) {
  if (DurationMs > 0 && SamplesPerSecond == 0)
    SamplesPerSecond = int32_t(std::clamp<int64_t>(RoundEven(Count() / DurationSec()), 0, INT32_MAX));
  SamplesPerSecond = std::max(SamplesPerSecond, kMinTextRate);
  if (IsEmpty())
    return QString();
  const QByteArray bytes = PeakBytes(Samples);
  const QString head = QString::number(Count()) + u',' + QString::number(SamplesPerSecond) + u',';
  return AUseZip ? QStringLiteral("Z,") + head + BytesToPackedText(bytes) : head + BytesToBase64(bytes);
}

void TAudioSamples::FromString(const QString &AValue) {
  Clear();
  if (AValue.isEmpty())
    return;
  try {
    QStringList fields;
    for (const QString &part : AValue.split(u','))
      if (QString field = StrTrim(part); !field.isEmpty())
        fields.append(field);
    if (fields.size() < 3 || fields.size() > 4)
      return;
    const bool zipped = fields.size() == 4 && fields[0] == QStringLiteral("Z");
    if (zipped)
      fields.removeFirst();
    const int count = IntFromString(fields[0], 0);
    if (count <= 0 || count > kMaxTextSteps)
      return;
    SamplesPerSecond = std::max(IntFromString(fields[1], 0), kMinTextRate);
    if (!IsStrictBase64(fields[2]))
      return;
    // A writer packs exactly the declared steps; more data than that is not a waveform of ours.
    const QByteArray bytes = zipped ? BytesFromPackedText(fields[2], qsizetype(count) * 2) : BytesFromBase64(fields[2]);
    if (zipped && bytes.isEmpty())
      return;  // unreadable or oversized zlib data (a writer never packs an empty waveform)
    const qsizetype dataSteps = bytes.size() / 2;
    if (count > dataSteps && count > kMaxPaddedSteps) {
      Clear();
      return;
    }
    StepsFromPeakBytes(bytes.constData(), std::min<qsizetype>(dataSteps, count), Samples);
    SetCount(count);  // the declared count wins: missing steps are zero
  } catch (...) {
    Clear();
  }
}

void TAudioSamples::Write(QStringList &ASL, const QString &AID, bool AUseZip) {
  ASL.append(AID + u'=' + ToString(AUseZip));
}

bool TAudioSamples::Read(const QString &AID, const QString &AParam, const QString &AValue) {
  if (!StrSameText(AParam, AID))
    return false;
  FromString(AValue);  // never throws; a malformed value leaves the array empty
  return true;
}

QByteArray TAudioSamples::ToBytes() const {
  QByteArray out;
  out.reserve(kHeaderSize + qsizetype(Samples.size()) * 2);
  PutLe<int32_t>(out, SamplesPerSecond);
  PutLe<int64_t>(out, DurationMs);
  PutLe<int32_t>(out, LastSampleIndex);
  PutLe<int32_t>(out, Count());
  out += PeakBytes(Samples);
  return out;
}

void TAudioSamples::SaveToStream(QIODevice &AStream) const {
  const QByteArray bytes = ToBytes();
  if (AStream.write(bytes) != bytes.size())
    throw EFileError(QStringLiteral("Stream write error"));
}

bool TAudioSamples::LoadFromStream(QIODevice &AStream) {
  Clear();
  DurationMs = 0;
  LastSampleIndex = 0;
  try {
    char header[kHeaderSize];
    if (AStream.read(header, kHeaderSize) != kHeaderSize)
      return false;
    const int32_t count = GetLe<int32_t>(header + 16);
    // Checked before anything is allocated: the stream must really hold the declared steps.
    if (count < 0 || Remaining(AStream) < qint64(count) * 2)
      return false;
    QByteArray bytes(qsizetype(count) * 2, Qt::Uninitialized);
    if (count > 0 && AStream.read(bytes.data(), bytes.size()) != bytes.size())
      return false;
    SamplesPerSecond = GetLe<int32_t>(header);
    DurationMs = GetLe<int64_t>(header + 4);
    LastSampleIndex = GetLe<int32_t>(header + 12);
    StepsFromPeakBytes(bytes.constData(), count, Samples);
    return true;
  } catch (...) {
    Clear();
    DurationMs = 0;
    LastSampleIndex = 0;
    return false;
  }
}

void TAudioSamples::ResampleTo(TAudioSamples &ADest, int ANewSamplesPerSecond) const {
  if (IsEmpty() || SamplesPerSecond == 0)
    return;
  ADest.Clear();
  ADest.SamplesPerSecond = ANewSamplesPerSecond;
  ADest.SetCount(ClampCount(std::nearbyint(double(ANewSamplesPerSecond) * Count() / SamplesPerSecond)));
  MergeInto(Samples, ADest.Samples, double(ANewSamplesPerSecond) / SamplesPerSecond);
}

void TAudioSamples::ResizeTo(TAudioSamples &ADest, int ANewSize) const {
  if (IsEmpty() || SamplesPerSecond == 0)
    return;
  ADest.Clear();
  ADest.SetCount(ANewSize);
  ADest.SamplesPerSecond =
      int32_t(std::clamp<int64_t>(RoundEven(double(ANewSize) * SamplesPerSecond / Count()), INT32_MIN, INT32_MAX));
  MergeInto(Samples, ADest.Samples, double(ADest.Count()) / Count());
}
