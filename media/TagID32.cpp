/*
 * Moves tag values between a TTag and the ID3v2 tag of an MP3 file, adding to the seven that the
 * shared template handles. A load runs through takeBlock, which calls takeValues here; a save
 * reads the file's tag first, sets the values on it in Prepare and then writes it. Fades share a
 * frame with the original artist, so that frame is read and cleared only on a check of its text.
 */
#include "media/TagKinds.h"
#include "media/MediaContent.h"

TTagID32::TTagID32() {
  SetTagType(tagID32);
  CreateValues(0x7FFF);
}

bool TTagID32::IsWritable(const QString &AFileName) const { return ContentFileExt(AFileName) == QLatin1String(".mp3"); }

bool TTagID32::LoadBlock(const QString &AFileName) { return takeBlock(AFileName, nullptr); }

bool TTagID32::LoadBlock(QIODevice &AFile, const QString &AFileName) { return takeBlock(AFileName, &AFile); }

void TTagID32::takeValues(const TID3v2Tag &ATag) {
  TTagID3Kind::takeValues(ATag);
  SetStrValue(tvComposer, ATag.Composer());
  SetStrValue(tvEncoder, ATag.Encoder());
  SetStrValue(tvProducer, ATag.Publisher());
  // Prepare has to know of this fallback, or a save would copy the original lyricist into the
  // lyricist frame.
  SetStrValue(tvLyricist, ATag.Lyricist().isEmpty() ? ATag.OriginalLyricist() : ATag.Lyricist());
  SetStrValue(tvLanguage, ATag.Language());
  SetStrValue(tvLink, ATag.Link());
  SetStrValue(tvCopyright, ATag.Copyright());
  // The original-artist frame holds a fade only when its text reads as one.
  if (IsFadeTagString(ATag.Fade()))
    SetStrValue(tvFade, ATag.Fade());
}

void TTagID32::Prepare(const QString &AFileName, TID3v2Tag &ATag) const {
  const quint8 code = ATag.ReadFromFile(AFileName);
  // A file without a tag is fine and gets a new one. Any other result stops here, before a partly
  // read tag could be written over the full one.
  if (code != ID3_OK && code != ID3_NoTag)
    throw ETagError(QStringLiteral("The ID3v2 tag of \"%1\" could not be read (%2); the file is left unchanged")
                        .arg(AFileName, ID3ResultText(code)));
  putValues(ATag);
  ATag.SetComposer(GetStrValue(tvComposer));
  ATag.SetEncoder(GetStrValue(tvEncoder));
  ATag.SetPublisher(GetStrValue(tvProducer));
  // The lyricist value may have come from the original-lyricist frame: then nothing changes.
  if (GetStrValue(tvLyricist) != ATag.OriginalLyricist() || !ATag.Lyricist().isEmpty())
    ATag.SetLyricist(GetStrValue(tvLyricist));
  ATag.SetLanguage(GetStrValue(tvLanguage));
  ATag.SetLink(GetStrValue(tvLink));
  ATag.SetCopyright(GetStrValue(tvCopyright));
  // With no fade to store, the frame is emptied only if it now holds a fade; a real original
  // artist stays.
  const QString fade = GetStrValue(tvFade);
  if (!fade.isEmpty())
    ATag.SetFade(fade);
  else if (IsFadeTagString(ATag.Fade()))
    ATag.SetOriginalArtist(QString());
}

void TTagID32::SaveTag(const QString &AFileName) {
  TID3v2Tag tag;
  Prepare(AFileName, tag);
  const quint8 code = tag.WriteToFile(AFileName);
  if (code != ID3_OK)
    throw ETagError(tag.LastError.isEmpty() ? AFileName + QStringLiteral(": ") + ID3ResultText(code) : tag.LastError);
}
