#include "media/WaveMarkType.h"

#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <array>
#include <string>

namespace {

struct TypeKeys {
  const char16_t *text;
  const char16_t *caption;
};

constexpr TypeKeys kKeys[kWaveMarkTypeCount] = {
    {u"", u""},
    {u"Volume", u"WaveMark_Volume"},
    {u"InStart", u"WaveMark_InStart"},
    {u"InLength", u"WaveMark_InLength"},
    {u"InEnd", u"WaveMark_InEnd"},
    {u"InVolume", u"WaveMark_InVolume"},
    {u"InMix", u"WaveMark_InMix"},
    {u"OutStart", u"WaveMark_OutStart"},
    {u"OutLength", u"WaveMark_OutLength"},
    {u"OutEnd", u"WaveMark_OutEnd"},
    {u"Mix", u"WaveMark_OutMix"},
    {u"OutVolume", u"WaveMark_OutVolume"},
    {u"StopStart", u"WaveMark_StopStart"},
    {u"StopLength", u"WaveMark_StopLength"},
    {u"StopEnd", u"WaveMark_StopEnd"},
    {u"StopMix", u"WaveMark_StopMix"},
    {u"StopVolume", u"WaveMark_StopVolume"},
    {u"AFadeDelay", u"WaveMark_AutoDelay"},
    {u"AFadeDelayOn", u"WaveMark_AutoDelayOn"},
    {u"AFadeStart", u"WaveMark_AutoLength"},
    {u"AFadeVolume", u"WaveMark_AutoVolume"},
    {u"TrimStart", u"WaveMark_TrimStart"},
    {u"TrimEnd", u"WaveMark_TrimEnd"},
    {u"Intro", u"WaveMark_Intro"},
    {u"Outro", u"WaveMark_Outro"},
};

bool IsMember(TWaveMarkType AType) { return AType >= 0 && AType < kWaveMarkTypeCount; }

}  // namespace

QString ToString(TWaveMarkType AType) {
  if (!IsMember(AType))
    throw ERangeError(QStringLiteral("No ToString for TWaveMarkType = %1").arg(int(AType)));
  // Made once and shared: a written list names the kind of every mark of every item.
  static const auto kTexts = [] {
    std::array<QString, kWaveMarkTypeCount> texts;
    for (int i = 0; i < kWaveMarkTypeCount; ++i)
      texts[size_t(i)] = QString::fromUtf16(kKeys[i].text);
    return texts;
  }();
  return kTexts[size_t(AType)];
}

QString ToCaption(TWaveMarkType AType) {
  if (!IsMember(AType))
    throw ERangeError(QStringLiteral("No ToCaption for TWaveMarkType = %1").arg(int(AType)));
  return AType == wmNone ? QString() : LangText(QString::fromUtf16(kKeys[AType].caption));
}

namespace {

constexpr auto kKeyLengths = [] {
  std::array<qsizetype, kWaveMarkTypeCount> lengths{};
  for (int i = 0; i < kWaveMarkTypeCount; ++i)
    lengths[size_t(i)] = qsizetype(std::char_traits<char16_t>::length(kKeys[i].text));
  return lengths;
}();

// The key test of every key (SameKey), on the key table itself: no text is made per key asked.
// Every key of a list's item that is no simple key is looked for here: a key of another length
// is passed over at once.
bool sameAsciiKey(QStringView AText, int AIndex) {
  return SameKey(AText, QStringView(kKeys[AIndex].text, kKeyLengths[size_t(AIndex)]));
}

}  // namespace

TWaveMarkType WaveMarkTypeFromString(const QString &AText) {
  if (AText.isEmpty())
    return wmNone;
  for (int i = 1; i < kWaveMarkTypeCount; ++i)
    if (sameAsciiKey(AText, i))
      return TWaveMarkType(i);
  return wmNone;
}
