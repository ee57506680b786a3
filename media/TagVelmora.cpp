/*
 * Builds a read-only tag from an INI sidecar next to the audio file, without opening the audio
 * itself. Four texts are copied, and times in milliseconds become fade marks that end up as one
 * text in tvFade.
 */
#include "media/TagKinds.h"

#include "foundation/IniFiles32.h"

#include <QFileInfo>

TTagVelmora::TTagVelmora() {
  SetTagType(tagVelmora);
  CreateValues(0x4093);
  ReadOnly = true;
}

bool TTagVelmora::IsWritable(const QString &) const { return false; }

bool TTagVelmora::LoadBlock(const QString &AFileName) {
  // The suffix follows the whole name, extension included: song.mp3 has song.mp3_vlm.
  const QString sidecar = AFileName + QStringLiteral("_vlm");
  if (!QFileInfo(sidecar).isFile())
    return false;
  const TIniFile32Common ini(sidecar, TTextEncoding::UTF8, false);
  const QString section = QStringLiteral("Audio");
  SetStrValue(tvTitle, ini.StringRead(section, QStringLiteral("Title")));
  SetStrValue(tvArtist, ini.StringRead(section, QStringLiteral("Artist")));
  SetStrValue(tvComposer, ini.StringRead(section, QStringLiteral("Composer")));
  SetStrValue(tvGenre, ini.StringRead(section, QStringLiteral("Genre")));
  const qint64 vocalStart = ini.IntegerRead(section, QStringLiteral("msVocalStart"), 0);
  const qint64 duration = ini.IntegerRead(section, QStringLiteral("msDuration"), 0);
  const qint64 vocalEnd = ini.IntegerRead(section, QStringLiteral("msVocalEnd"), 0);
  const qint64 intro = ini.IntegerRead(section, QStringLiteral("msIntro"), 0);
  const qint64 outro = ini.IntegerRead(section, QStringLiteral("msOutro"), 0);
  TFade fade;
  // A key that is absent (0) or out of order with the duration sets no mark.
  if (vocalStart > 0 && (duration <= 0 || vocalStart < duration))
    fade.ExtraMarks.SetDoubleValue(wmIntro, double(vocalStart) / 1000.0);
  // This mark counts back from the end, in seconds: a duration of 200000 and a vocal end of 185000
  // give 15.0. It therefore needs a known duration, which the start marks do not.
  if (duration > 0 && vocalEnd > 0 && vocalEnd <= duration)
    fade.ExtraMarks.SetDoubleValue(wmOutro, double(duration - vocalEnd) / 1000.0);
  if (intro > 0 && (duration <= 0 || intro < duration))
    fade.Simple.SetValue(wmInMix, intro);
  // Also counted from the end, but kept in milliseconds: 200000 and 190000 give 10000.
  if (duration > 0 && outro > 0 && outro <= duration)
    fade.Simple.SetValue(wmOutMix, duration - outro);
  SetStrValue(tvFade, fade.ToTagString());
  return true;
}
