// The file record's tags: descriptive values and the fade written into the audio file, and the
// waveform and trim marks dropped.
#include "base/BaseFile.h"

#include "base/BaseFilePrivate.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "media/Class_TagData.h"

#include <QFileInfo>

#include <limits>

using talvenor::base::fileTime;

namespace {

/// Writing tags keeps the file's times when the settings say so.
bool preserveFileTime() {
  const TSettings *settings = SettingsPtr();
  // With no settings object the answer is false, so the file's times are not kept.
  return settings && settings->Mode_MediaPlay.Tag_PreserveFileTime;
}

}  // namespace

// Reads the digits at the start of the trimmed text and stops at the first other character: "3/12"
// gives 3, "2001-05-03" gives 2001. Empty text, or text starting with a letter or a sign, gives 0.
int TBaseFile::LeadingNumber(const QString &AText) {
  const QString text = AText.trimmed();
  qint64 value = 0;
  for (const QChar c : text) {
    // isDigit() also accepts digits of other scripts; the second test limits the number to ASCII
    // ones.
    if (!c.isDigit() || c.unicode() > 127)
      break;
    // Capping at each step keeps a long run of digits from overflowing: the largest product,
    // 2147483647 * 10 + 9, still fits in 64 bits.
    value = std::min<qint64>(value * 10 + c.digitValue(), std::numeric_limits<int>::max());
  }
  return int(value);
}

// ---------------------------------------------------------------------------------------------
// Writing tags

void TBaseFile::FillTag() {
  // Changes only the tags held in memory. The callers load the file first, because both helpers
  // compare with what it holds, and save afterwards.
  TTagData &tags = TagData();
  const auto setText = [&tags](TTagValueType type, const QString &value) {
    // Only the tag's side is trimmed. An empty record value is not skipped as a number of 0 is: it
    // replaces a filled tag.
    if (tags.GetStrValue(type).trimmed() != value)
      tags.SetStrValue(type, value);
  };
  // A number is written only where the file reads as another one, and never as 0 or below: a
  // year "2001-05-03" or a track "3/12" stays as the user wrote it.
  const auto setNumber = [&tags](TTagValueType type, const TInteger &value) {
    const int number = value.AsInteger();
    if (number > 0 && LeadingNumber(tags.GetStrValue(type)) != number)
      tags.SetStrValue(type, QString::number(number));
  };
  setText(tvTitle, Song.AsString());
  setText(tvArtist, Artist.Name.AsString());
  setText(tvAlbum, Album.Name.AsString());
  setText(tvGenre, Style.Name.AsString());
  setNumber(tvYear, Year);
  setNumber(tvTrack, Track);
  setText(tvComposer, Composer.Name.AsString());
  setText(tvLyricist, TextAuthor.Name.AsString());
  setText(tvProducer, Producer.Name.AsString());
}

void TBaseFile::FillTagFade() {
  TTagData &tags = TagData();
  tags.Fade().Assign(BaseFade.Fade);
  // The marks come from the record's own fields, set after Assign() so that they have the last
  // word.
  tags.Fade().ExtraMarks.SetValue(wmIntro, IntroMs.AsInteger());
  tags.Fade().ExtraMarks.SetValue(wmOutro, OutroMs.AsInteger());
  tags.Fade().ExtraMarks.SetValue(wmTrimStart, TrimStartMs.AsInteger());
  tags.Fade().ExtraMarks.SetValue(wmTrimEnd, TrimEndMs.AsInteger());
  tags.ApplyFade();
}

void TBaseFile::afterFileWritten() {
  const QFileInfo info(FullFileName());
  // With no file there, the record keeps its former size and time.
  if (!info.isFile())
    return;
  FileSize = info.size();
  FileTimeChange = fileTime(info.lastModified());
}

bool TBaseFile::SaveTag() {
  const QString fileName = FullFileName();
  if (!QFileInfo(fileName).isFile())
    return false;
  TagData().LoadFromFile(fileName, false);
  FillTag();
  TagData().SaveToFile(fileName, preserveFileTime());
  afterFileWritten();
  return true;
}

bool TBaseFile::SaveTagFade() {
  const QString fileName = FullFileName();
  if (!QFileInfo(fileName).isFile())
    return false;
  TagData().LoadFromFile(fileName, false);
  FillTagFade();
  TagData().ApplyFade();
  TagData().SaveToFile(fileName, preserveFileTime());
  afterFileWritten();
  return true;
}

// Tags and fade share one load and one save, and the result is that of the save.
bool TBaseFile::InfoToFile(TBaseFileInfoTypes Infos) {
  const QString fileName = FullFileName();
  TagData().LoadFromFile(fileName, true);
  if (Infos.contains(bfiTag))
    FillTag();
  if (Infos.contains(bfiTagFade))
    FillTagFade();
  const bool written = TagData().SaveToFile(fileName, preserveFileTime());
  afterFileWritten();
  return written;
}

// ---------------------------------------------------------------------------------------------
// Cleaning

bool TBaseFile::InfoClear(TBaseFileInfoTypes Infos) {
  // Tells whether a cleaning was asked for, not whether there was anything to clear. Only the
  // record changes here; the audio file is not written.
  bool result = false;
  TFade &fade = BaseFade.Fade;
  if (Infos.contains(bfiWaveForm)) {
    fade.ClearWaveFormData();
    result = true;
  }
  if (Infos.contains(bfiTrimFade)) {
    fade.ExtraMarks.SetValue(wmTrimStart, 0);
    fade.ExtraMarks.SetValue(wmTrimEnd, 0);
    result = true;
  }
  FromFade();
  return result;
}
