#include "media/TagKinds.h"
#include "media/MediaContent.h"

TTagID32::TTagID32() {
  SetTagType(tagID32);
  CreateValues(0x7FFF);
}

bool TTagID32::IsWritable(const QString &AFileName) const { return ContentFileExt(AFileName) == QLatin1String(".mp3"); }

bool TTagID32::LoadBlock(const QString &AFileName) { return takeBlock(AFileName, nullptr); }

bool TTagID32::LoadBlock(QIODevice &AFile, const QString &AFileName) { return takeBlock(AFileName, &AFile); }

bool TTagID32::takeBlock(const QString &AFileName, QIODevice *AFile) {
  TID3v2Tag tag;
  const quint8 code = AFile ? tag.ReadFromFile(*AFile, AFileName) : tag.ReadFromFile(AFileName);
  if (code != ID3_OK && code != ID3_NoTag && code != ID3_FileMissing)
    throw ETagError(QStringLiteral("%1: %2 %3").arg(AFileName, ID3ResultText(code), tag.LastError).trimmed());
  if (!tag.Exists())
    return false;
  SetStrValue(tvTitle, tag.Title());
  SetStrValue(tvArtist, tag.Artist());
  SetStrValue(tvAlbum, tag.Album());
  SetStrValue(tvYear, tag.Year());
  SetStrValue(tvGenre, tag.Genre());
  SetStrValue(tvTrack, tag.Track());
  SetStrValue(tvComment, tag.Comment());
  SetStrValue(tvComposer, tag.Composer());
  SetStrValue(tvEncoder, tag.Encoder());
  SetStrValue(tvProducer, tag.Publisher());
  SetStrValue(tvLyricist, tag.Lyricist().isEmpty() ? tag.OriginalLyricist() : tag.Lyricist());
  SetStrValue(tvLanguage, tag.Language());
  SetStrValue(tvLink, tag.Link());
  SetStrValue(tvCopyright, tag.Copyright());
  // The original-artist frame holds a fade only when its text reads as one.
  if (IsFadeTagString(tag.Fade()))
    SetStrValue(tvFade, tag.Fade());
  return true;
}

void TTagID32::Prepare(const QString &AFileName, TID3v2Tag &ATag) const {
  const quint8 code = ATag.ReadFromFile(AFileName);
  if (code != ID3_OK && code != ID3_NoTag)
    throw ETagError(QStringLiteral("The ID3v2 tag of \"%1\" could not be read (%2); the file is left unchanged")
                        .arg(AFileName, ID3ResultText(code)));
  ATag.SetTitle(GetStrValue(tvTitle));
  ATag.SetArtist(GetStrValue(tvArtist));
  ATag.SetAlbum(GetStrValue(tvAlbum));
  ATag.SetYear(GetStrValue(tvYear));
  ATag.SetGenre(GetStrValue(tvGenre));
  ATag.SetTrack(GetStrValue(tvTrack));
  ATag.SetComment(GetStrValue(tvComment));
  ATag.SetComposer(GetStrValue(tvComposer));
  ATag.SetEncoder(GetStrValue(tvEncoder));
  ATag.SetPublisher(GetStrValue(tvProducer));
  // The lyricist value may have come from the original-lyricist frame: then nothing changes.
  if (GetStrValue(tvLyricist) != ATag.OriginalLyricist() || !ATag.Lyricist().isEmpty())
    ATag.SetLyricist(GetStrValue(tvLyricist));
  ATag.SetLanguage(GetStrValue(tvLanguage));
  ATag.SetLink(GetStrValue(tvLink));
  ATag.SetCopyright(GetStrValue(tvCopyright));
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

void TTagID32::RemoveFromFile(const QString &AFileName) {
  TID3v2Tag tag;
  const quint8 code = tag.RemoveFromFile(AFileName);
  if (code != ID3_OK && code != ID3_NoTag)
    throw ETagError(tag.LastError.isEmpty() ? AFileName + QStringLiteral(": ") + ID3ResultText(code) : tag.LastError);
}
