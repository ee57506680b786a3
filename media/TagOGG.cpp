/*
 * Copies tag values to and from TOggVorbis through one table that pairs value types with its
 * members, so loading and saving follow the same rows. A save reads the file's header first,
 * replaces the paired members and writes the result. A file that cannot be read makes a load
 * return false and a save raise ETagError, while a removal does nothing.
 */
#include "media/TagKinds.h"
#include "media/MediaContent.h"
#include "media/OggVorbis.h"

#include <QFile>

namespace {

struct Field {
  TTagValueType type;
  QString TOggVorbis::*field;
};
// A row added here takes effect for both loading and saving.
const Field kFields[] = {
    {tvTitle, &TOggVorbis::Title},        {tvArtist, &TOggVorbis::Artist},       {tvAlbum, &TOggVorbis::Album},
    {tvYear, &TOggVorbis::Year},          {tvGenre, &TOggVorbis::Genre},         {tvTrack, &TOggVorbis::Track},
    {tvComment, &TOggVorbis::Comment},    {tvComposer, &TOggVorbis::Composer},   {tvEncoder, &TOggVorbis::Encoder},
    {tvProducer, &TOggVorbis::Publisher}, {tvLyricist, &TOggVorbis::Lyricist},   {tvLanguage, &TOggVorbis::Language},
    {tvLink, &TOggVorbis::Link},          {tvCopyright, &TOggVorbis::Copyright}, {tvFade, &TOggVorbis::Fade},
};

}  // namespace

TTagOGG::TTagOGG() {
  SetTagType(tagOgg);
  CreateValues(0x7FFF);
}

bool TTagOGG::IsWritable(const QString &AFileName) const { return ContentFileExt(AFileName) == QLatin1String(".ogg"); }

bool TTagOGG::LoadBlock(const QString &AFileName) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && LoadBlock(file, AFileName);
}

// The device may arrive at any position, so it is rewound before the read.
bool TTagOGG::LoadBlock(QIODevice &AFile, const QString &AFileName) {
  (void)AFileName;
  TOggVorbis ogg;
  // The block exists when the comment header was read.
  if (!AFile.seek(0) || !ogg.LoadOgg(AFile, true))
    return false;
  for (const Field &f : kFields)
    SetStrValue(f.type, ogg.*f.field);
  return true;
}

void TTagOGG::SaveTag(const QString &AFileName) {
  TOggVorbis ogg;
  if (!ogg.LoadOgg(AFileName, true))
    throw ETagError(QStringLiteral("\"%1\" is no Ogg Vorbis file").arg(AFileName));
  // Empty values are copied too, so a text that was cleared also replaces the one read from the
  // file.
  for (const Field &f : kFields)
    ogg.*f.field = GetStrValue(f.type);
  ogg.SaveTag(AFileName);
}

void TTagOGG::RemoveFromFile(const QString &AFileName) {
  TOggVorbis ogg;
  if (ogg.LoadOgg(AFileName, true))
    ogg.ClearTag(AFileName);
}
