/*
 * Fills a read-only tag with six texts that TWAVMeta reads from a WAV file.
 */
#include "media/TagKinds.h"

#include "audio/WAVMeta.h"

TTagWAV::TTagWAV() {
  SetTagType(tagWAV);
  CreateValues(0x005F);
  ReadOnly = true;
}

bool TTagWAV::IsWritable(const QString &) const { return false; }

bool TTagWAV::LoadBlock(const QString &AFileName) {
  // TagFileExt gives lower case, so SONG.WAV passes too; other names are turned away before the
  // file is read.
  if (TagFileExt(AFileName) != QLatin1String(".wav"))
    return false;
  TWAVMeta meta;
  meta.ReadFromFile(AFileName);
  if (!meta.Valid())
    return false;
  SetStrValue(tvTitle, meta.Title());
  SetStrValue(tvArtist, meta.Artist());
  SetStrValue(tvAlbum, meta.Album());
  SetStrValue(tvYear, meta.Year());
  SetStrValue(tvGenre, meta.Genre());
  SetStrValue(tvComment, meta.Comment());
  return true;
}
