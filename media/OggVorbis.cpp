/*
 * Holds the state of one Ogg Vorbis file and derives playing time, bit rate and validity from it
 * on demand. The comment fields are reached through one table of member pointers, which resetting
 * and clearing both walk, so a field missing there would keep its old text.
 */
#include "media/OggVorbis.h"

#include <cmath>

TOggVorbis::TOggVorbis() { Reset(); }

void TOggVorbis::Reset() {
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FBitRateNominal = 0;
  FSamples = 0;
  FID3v2Size = 0;
  FVendor.clear();
  isValidTag = false;
  for (const FieldName &f : Fields())
    (this->*f.Field).clear();
}

const std::vector<TOggVorbis::FieldName> &TOggVorbis::Fields() {
  // clang-format off
  static const std::vector<FieldName> kFields{
      {&TOggVorbis::Title, "TITLE"},         {&TOggVorbis::Artist, "ARTIST"},
      {&TOggVorbis::Performer, "PERFORMER"}, {&TOggVorbis::Album, "ALBUM"},
      {&TOggVorbis::Track, "TRACKNUMBER"},   {&TOggVorbis::Year, "DATE"},
      {&TOggVorbis::Genre, "GENRE"},         {&TOggVorbis::Comment, "COMMENT"},
      {&TOggVorbis::Description, "DESCRIPTION"}, {&TOggVorbis::Fade, "FADE"},
      {&TOggVorbis::Composer, "COMPOSER"},   {&TOggVorbis::Encoder, "ENCODER"},
      {&TOggVorbis::Publisher, "PUBLISHER"}, {&TOggVorbis::Lyricist, "LYRICIST"},
      {&TOggVorbis::Language, "LANGUAGE"},   {&TOggVorbis::Link, "LINK"},
      {&TOggVorbis::Copyright, "COPYRIGHT"},
  };
  // clang-format on
  return kFields;
}

QString TOggVorbis::ChannelMode() const {
  switch (FChannelModeID) {
  case 0: return QStringLiteral("Unknown");
  case 1: return QStringLiteral("Mono");
  case 2: return QStringLiteral("Stereo");
  default: return {};
  }
}

double TOggVorbis::Duration() const {
  if (FSamples > 0)
    return FSampleRate > 0 ? double(FSamples) / FSampleRate : 0;
  // Without a sample count the length is estimated from the nominal rate. For stereo the 2 cancels
  // the channel count: 1,000,000 bytes at 128 kbit/s give 62.5 s.
  if (FBitRateNominal != 0 && FChannelModeID != 0)
    return double(FFileSize - FID3v2Size) / FBitRateNominal / FChannelModeID / 125 * 2;
  return 0;
}

int TOggVorbis::BitRate() const {
  const double duration = Duration();
  // Dividing bytes per second by 125 gives kbit/s: 1,000,000 bytes over 62.5 s give 128.
  return duration > 0 ? int(std::lround(double(FFileSize - FID3v2Size) / duration / 125)) : 0;
}

bool TOggVorbis::Valid() const {
  return FChannelModeID >= 1 && FChannelModeID <= 255 && FSampleRate != 0 && Duration() > 0.1 && BitRate() != 0;
}

bool TOggVorbis::ClearTag(const QString &FileName, bool KeepFileTime) {
  // The fields are emptied before the write is tried, so a failed write does not bring their texts
  // back here.
  for (const FieldName &f : Fields())
    (this->*f.Field).clear();
  return SaveTag(FileName, KeepFileTime);
}
