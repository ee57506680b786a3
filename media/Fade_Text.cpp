// The text forms of a fade: the sectioned key=value form (versions 0 and 1) and the tag string.
#include "audio/AudioSampleCache.h"
#include "foundation/IniParser.h"
#include "foundation/LineSink.h"
#include "media/Fade.h"

namespace {

const QString kDefaultID = QStringLiteral("Default");
const QString kCachePrefix = QStringLiteral("CACHE=");

// The tag string's parts are joined by ";". Inside a part ";" is written "\;" and "\" as "\\",
// so that a name ending in "\" cannot take the ";" after it. A "\" before any other character
// stays as it is, so tags written before backslashes were escaped read as they always did.
QString escapeTagPart(const QString &part) {
  QString escaped;
  escaped.reserve(part.size());
  for (const QChar c : part) {
    if (c == u'\\' || c == u';')
      escaped += u'\\';
    escaped += c;
  }
  return escaped;
}

QStringList splitTag(const QString &text) {
  QStringList parts;
  QString part;
  const auto close = [&] {
    if (!part.isEmpty())
      parts.append(part);
    part.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u';'))
      part += text[++i];
    else if (c == u';')
      close();
    else
      part += c;
  }
  close();
  return parts;
}

}  // namespace

bool TFade::Read(const QString &AParam, const QString &AValue) {
  if (SameKey(AParam, QStringLiteral("FadeID")) || SameKey(AParam, QStringLiteral("FilePropType"))) {
    if (AValue == u"*") {
      SetIsDefault(true);
      IsPersonal = true;
    } else if (AValue.isEmpty()) {
      SetIsDefault(true);
    } else {
      SetIDDirect(AValue);
    }
    return true;
  }
  if (ReadParam(IsPersonal, QStringLiteral("Personal"), AParam, AValue))
    return true;
  static const QStringList kColorKeys{QStringLiteral("FadeColor"), QStringLiteral("FilePropColor")};
  if (ReadParam(Color, kColorKeys, AParam, AValue))
    return true;
  if (AParam == u"WaveForm") {
    HasWaveForm = true;
    if (FadeEnvironment().ReadWaveForm) {
      TAudioSamples samples;
      samples.FromString(AValue);
      StoreWaveFormData(samples);
    }
    return true;
  }
  return Simple.Read(AParam, AValue) || ExtraMarks.Read(AParam, AValue);
}

void TFade::Write(QStringList &SL, bool AddSection) { WriteVersion(SL, AddSection, 0); }

void TFade::WriteVersion(QStringList &SL, bool AddSection, int AVersion) {
  if (AddSection)
    Ini().WriteSection(SL, AddSection);
  TStringListSink sink(SL);
  WriteVersion(sink, AVersion);
}

void TFade::WriteVersion(TLineSink &SL, int AVersion) {
  if (AVersion == 1) {
    const QString id = IsDefault() ? QString() : IsPersonal ? QStringLiteral("*") : QString(ID());
    // A key line, as "FadeID" is in the current form: an identifier read from a list can hold
    // the line break of a continued value.
    SL.KeyLine(QLatin1StringView("FilePropType"), id);
    WriteParam(Color, SL, QStringLiteral("FilePropColor"), clWindow);
    if (IsPersonal || IsFade)
      Simple.Write(SL);
    return;
  }
  if (ID().IsNone())
    SetIDDirect(kDefaultID);
  WriteParam(ID(), SL, QStringLiteral("FadeID"));
  WriteParam(Color, SL, QStringLiteral("FadeColor"), clWindow);
  if (!IsFade)
    WriteParam(IsPersonal, SL, QStringLiteral("Personal"), false);
  if (IsPersonal || IsFade)
    Simple.Write(SL);
  ExtraMarks.Write(SL);
  // A waveform is rare in a list and long: its line is made whole.
  QStringList waveForm;
  if (!AudioSamples.IsEmpty()) {
    AudioSamples.Write(waveForm, QStringLiteral("WaveForm"), false);
  } else if (IsCacheLink()) {
    TAudioSamples cached;
    if (AudioSampleCache().TryGet(WaveFormLink.mid(kCachePrefix.size()), cached))
      cached.Write(waveForm, QStringLiteral("WaveForm"), false);
  }
  SL.Lines(waveForm);
}

QString TFade::ToTagString() const {
  QStringList lines;
  if (!IsDefault())
    lines.append(QStringLiteral("FadeID=") + ID());
  ExtraMarks.Write(lines);
  Simple.Write(lines);
  // Only an identifier can hold ";" or "\\" (the values are numbers); escaped, it stays one part.
  QStringList escaped;
  for (const QString &line : std::as_const(lines))
    escaped.append(escapeTagPart(line));
  return escaped.join(u';');
}

void TFade::FromTagString(const QString &ATextFade) {
  for (const QString &part : splitTag(ATextFade)) {
    const qsizetype eq = part.indexOf(u'=');
    const QString key = eq < 0 ? part : part.left(eq);
    const QString value = eq < 0 ? QString() : part.mid(eq + 1);
    if (SameKey(key, QStringLiteral("FadeID"))) {
      SetIDDirect(value);
      ValidateFade();
    }
    ExtraMarks.Read(key, value);
    Simple.Read(key, value);
  }
  IsPersonal = true;
}
