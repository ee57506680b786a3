// Waveform peaks from outside data: the text form (fades, tags, the music base) and the binary
// form (cache files). Any input must parse without a crash, a huge allocation or undefined
// behaviour, and what parses must survive a round trip.
#include "audio/AudioSamples.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {
void Require(bool ACondition) {
  if (!ACondition)
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));

  TAudioSamples text;
  text.FromString(QString::fromLatin1(bytes));
  if (!text.IsEmpty() && text.Count() <= 65536) {  // long zero paddings add time, not coverage
    for (bool zip : {false, true}) {
      TAudioSamples copy = text;
      TAudioSamples back;
      back.FromString(copy.ToString(zip));
      Require(back.Count() == text.Count() && back.SamplesPerSecond == copy.SamplesPerSecond);
    }
    TAudioSamples coarse;
    text.ResampleTo(coarse, 10);
    text.ResizeTo(coarse, 7);
  }

  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  TAudioSamples binary;
  if (binary.LoadFromStream(buffer)) {
    Require(20 + 2 * qsizetype(binary.Count()) <= bytes.size());
    Require(binary.ToBytes() == bytes.left(20 + 2 * qsizetype(binary.Count())));
  } else {
    Require(binary.IsEmpty() && binary.DurationMs == 0);
  }
  return 0;
}
