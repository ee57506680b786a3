/*
 * Fills a read-only tag with seven basic texts of a WMA file, as TagLib's ASF reader gives them.
 */
#include "media/TagKinds.h"

#include <QFile>

#include <taglib/asffile.h>

TTagWMA::TTagWMA() {
  SetTagType(tagWMA);
  CreateValues(0x007F);
  ReadOnly = true;
}

bool TTagWMA::IsWritable(const QString &) const { return false; }

bool TTagWMA::LoadBlock(const QString &AFileName) {
  // False skips the audio properties, which are not used here.
  TagLib::ASF::File file(QFile::encodeName(AFileName).constData(), false);
  if (!file.isValid() || !file.tag())
    return false;
  const TagLib::Tag *tag = file.tag();
  const auto text = [](const TagLib::String &s) { return QString::fromStdWString(s.toWString()); };
  SetStrValue(tvTitle, text(tag->title()));
  SetStrValue(tvArtist, text(tag->artist()));
  SetStrValue(tvAlbum, text(tag->album()));
  // TagLib reports a missing year or track as 0, which becomes an empty text instead of "0".
  SetStrValue(tvYear, tag->year() ? QString::number(tag->year()) : QString());
  SetStrValue(tvGenre, text(tag->genre()));
  SetStrValue(tvTrack, tag->track() ? QString::number(tag->track()) : QString());
  SetStrValue(tvComment, text(tag->comment()));
  return true;
}
