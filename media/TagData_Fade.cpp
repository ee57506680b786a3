#include "media/Class_TagData.h"

#include "media/WaveMarks.h"

#include <QRegularExpression>

namespace {

struct Code {
  const char *code;
  TWaveMarkType type;
};
// Codes that set one mark of Simple. IS, AS, IT and OT are handled in DecodeDataFade itself, as
// they set two marks, a switch or ExtraMarks.
const Code kCodes[] = {{"TV", wmVolume},     {"IL", wmInLength},  {"IV", wmInVolume},   {"OS", wmOutStart},
                       {"OL", wmOutLength},  {"OV", wmOutVolume}, {"OM", wmOutMix},     {"SL", wmStopLength},
                       {"SV", wmStopVolume}, {"SM", wmStopMix},   {"AV", wmAutoVolume}, {"AD", wmAutoDelay},
                       {"AO", wmAutoDelayOn}};

}  // namespace

bool IsFadeTagString(const QString &AText) {
  const QStringList parts = AText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (parts.isEmpty())
    return false;
  // A throwaway target: a key counts as known when one of its two mark sets takes it.
  TFade probe;
  for (const QString &part : parts) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    // Refuses a part without "=" and one with nothing before it, such as "=5".
    if (eq <= 0)
      return false;
    const QString key = part.left(eq).trimmed(), value = part.mid(eq + 1);
    if (key.compare(QLatin1String("FadeID"), Qt::CaseInsensitive) == 0)
      continue;
    if (!probe.ExtraMarks.Read(key, value) && !probe.Simple.Read(key, value))
      return false;
  }
  return true;
}

bool DecodeDataFade(TFade &AFade, const QString &AText, bool AClearFirst) {
  // "DATA" alone or followed only by code-and-integer parts; any other text is a comment.
  static const QRegularExpression kPart(QStringLiteral(R"(^[A-Za-z]{2}[+-]?\d+$)"));
  const QStringList parts = AText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.first().compare(QLatin1String("DATA"), Qt::CaseInsensitive) != 0)
    return false;
  // The whole text is checked before AFade is touched, so a comment that merely begins with "DATA"
  // changes nothing.
  for (qsizetype i = 1; i < parts.size(); ++i)
    if (!kPart.match(parts[i]).hasMatch())
      return false;
  if (AClearFirst)
    AFade.Clear();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString code = parts[i].left(2);
    // "IS15" gives 15 * 100 = 1500 for both wmInStart and wmInMix; "AS-20" gives -2000, which
    // turns UseAutoFade off.
    const qint64 value = parts[i].mid(2).toLongLong() * 100;
    if (code == QLatin1String("IS")) {
      AFade.Simple.SetValue(wmInStart, value);
      AFade.Simple.SetValue(wmInMix, value);
    } else if (code == QLatin1String("AS")) {
      AFade.Simple.SetValue(wmAutoLength, value);
      AFade.Simple.UseAutoFade = value > 0;
    } else if (code == QLatin1String("IT")) {
      AFade.ExtraMarks.SetValue(wmIntro, value);
    } else if (code == QLatin1String("OT")) {
      AFade.ExtraMarks.SetValue(wmOutro, value);
    } else {
      // A well-formed part with an unknown code sets nothing and does not make the text fail.
      for (const Code &c : kCodes)
        if (code == QLatin1String(c.code))
          AFade.Simple.SetValue(c.type, value);
    }
  }
  return true;
}

void TTagData::DecodeFade() {
  HasFade = false;
  // Every decode starts from a cleared fade: values of an earlier file never linger. A fade
  // never made is one, and tags not made yet and given no text a fade is decoded from hold no
  // fade: a list read decodes every item's.
  if (FFade)
    FFade->Clear();
  if (FPending && !FKeptFadeText)
    return;
  const auto oldForm = [this] {
    const TTag *id32 = Tag_ID32();
    if (!id32 || !id32->GetStrValue(tvFade).isEmpty())
      return false;
    // An empty text is no fade and changes none.
    const auto decode = [this](const QString &AText, bool AClearFirst) {
      return !AText.isEmpty() && DecodeDataFade(Fade(), AText, AClearFirst);
    };
    const bool fromCopyright = decode(id32->GetStrValue(tvCopyright), false);
    const bool fromComment = decode(id32->GetStrValue(tvComment), true);
    return fromCopyright || fromComment;
  };
  HasFade = oldForm();
  const TTags &tags = Tags();
  if (!HasFade)
    for (int i = 0; i < tags.Count(); ++i) {
      const QString text = tags.Items(i)->GetStrValue(tvFade);
      if (!text.isEmpty() && IsFadeTagString(text)) {
        HasFade = true;
        Fade().FromTagString(text);
        break;
      }
    }
}

void TTagData::ApplyFade() {
  HasFade = true;
  // Goes to each block that has a fade value; a text that is not empty also marks the block as
  // existing.
  SetStrValue(tvFade, Fade().ToTagString());
}

void TTagData::ClearFade() {
  HasFade = false;
  // Empties the texts but leaves TagExists as it was. The marks in the fade object stay until the
  // next decode.
  SetStrValue(tvFade, QString());
}
