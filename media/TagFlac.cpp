/*
 * Reads, writes and clears the Vorbis comment of a FLAC file, and holds the table of item names
 * that Vorbis comments and APEv2 tags share. Loading asks a lookup callback for each name in the
 * table; saving compares the wanted text with what the file holds and calls back only for names
 * that differ. Both kinds of write go through editFlac, which finds where the audio starts, hands
 * that offset to RewriteTagBytes and lets TagLib edit the metadata in the stream it gets back.
 */
#include "media/TagKinds.h"

#include "audio/ID3v2Size.h"
#include "media/TagBytesRewrite.h"
#include "media/MediaContent.h"

#include <QFile>

#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/xiphcomment.h>

namespace {

// In each row names also contains apeName and vorbisName. SaveTextItems depends on this: it walks
// names alone, so a standard name left out of that list would never be written.
struct Item {
  TTagValueType type;
  /// Read in this order: the first that holds a text gives the value.
  QStringList names;
  /// The name every write sets, for APEv2 and for Vorbis comments: the one other programs read.
  QString apeName, vorbisName;
};
Item item(TTagValueType AType, const char *AName) {
  const QString name = QLatin1String(AName);
  return {AType, {name}, name, name};
}
const std::vector<Item> &items() {
  static const std::vector<Item> list{item(tvTitle, "TITLE"),
                                      item(tvArtist, "ARTIST"),
                                      item(tvAlbum, "ALBUM"),
                                      {tvYear, {"YEAR", "DATE"}, "YEAR", "DATE"},
                                      {tvTrack, {"TRACK", "TRACKNUMBER"}, "TRACK", "TRACKNUMBER"},
                                      item(tvGenre, "GENRE"),
                                      item(tvComment, "COMMENT"),
                                      item(tvCopyright, "COPYRIGHT"),
                                      item(tvFade, "FADE"),
                                      {tvLink, {"WWW", "URL", "LINK"}, "URL", "URL"},
                                      item(tvComposer, "COMPOSER"),
                                      item(tvEncoder, "ENCODER"),
                                      item(tvProducer, "PUBLISHER"),
                                      item(tvLyricist, "LYRICIST"),
                                      item(tvLanguage, "LANGUAGE")};
  return list;
}

// A text that trims to nothing counts as missing, so a YEAR of that kind falls through to DATE.
QString readItem(const Item &AItem, const std::function<QString(const QString &)> &ALookup) {
  for (const QString &name : AItem.names) {
    const QString value = TrimTagText(ALookup(name));
    if (!value.isEmpty())
      return value;
  }
  return {};
}

/// Where the audio frames of a FLAC stream begin: after the metadata blocks; -1 when damaged.
qint64 flacAudioStart(const QString &AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return -1;
  const qint64 size = file.size();
  // An ID3v2 tag may stand before the stream marker. Its header is ten bytes, enough to work out
  // how far to skip.
  const QByteArray first = file.read(10);
  qint64 pos = ID3v2TagSize(first.constData(), first.size(), size);
  file.seek(pos);
  if (file.read(4) != "fLaC")
    return -1;
  pos += 4;
  // Each pass moves pos on by at least the four header bytes, so a stream without a last-block
  // flag ends in a short read and gives -1.
  for (;;) {
    file.seek(pos);
    const QByteArray header = file.read(4);
    if (header.size() < 4)
      return -1;
    // The length is 24 bits, high byte first, and leaves out the header itself. Header bytes 00 00
    // 00 22 give 4 + 34, so a block at offset 4 leads to 42. The quint8 casts keep bytes from 0x80
    // up from turning negative.
    pos += 4 + (qint64(quint8(header[1])) << 16 | quint8(header[2]) << 8 | quint8(header[3]));
    if (pos > size)
      return -1;
    // The top bit marks the last metadata block. It is tested after pos has passed that block, so
    // pos is then the first audio byte.
    if (quint8(header[0]) & 0x80)
      return pos;
  }
}

// When a field occurs several times, its first value is the one taken.
QString commentField(const TagLib::Ogg::FieldListMap &AFields, const QString &AName) {
  const auto it = AFields.find(TagLib::String(AName.toStdString()));
  return it == AFields.end() || it->second.isEmpty() ? QString()
                                                     : QString::fromStdString(it->second.front().to8Bit(true));
}

}  // namespace

// Each type in the table is set, to an empty text where no name holds one.
void LoadTextItems(TTag &ATag, const std::function<QString(const QString &)> &ALookup) {
  for (const Item &item : items())
    ATag.SetStrValue(item.type, readItem(item, ALookup));
}

void SaveTextItems(const TTag &ATag, TTextItemNames ANames, const std::function<QString(const QString &)> &ALookup,
                   const std::function<void(const TagLib::String &AName)> &ARemove,
                   const std::function<void(const TagLib::String &AName, const TagLib::String &AText)> &AReplace) {
  const auto set = [&](const QString &name, const QString &value) {
    const TagLib::String key(name.toStdString());
    if (value.isEmpty())
      ARemove(key);
    else
      AReplace(key, TagLib::String(value.toStdString(), TagLib::String::UTF8));
  };
  for (const Item &item : items()) {
    const QString value = ATag.GetStrValue(item.type);
    // The name other programs read always gets the value, and so does every other name the
    // file holds: no name keeps an old value for a program that reads that one.
    const QString &standard = ANames == TTextItemNames::Vorbis ? item.vorbisName : item.apeName;
    for (const QString &name : item.names) {
      const QString held = ALookup(name);
      // With YEAR=1999 held, no DATE and a new value of 2001, a Vorbis write sets both names. An
      // empty value removes what is held and makes no call for an absent name, as both sides of
      // the comparison are then empty. An absent alternative such as LINK is not added.
      if ((name == standard || !held.isEmpty()) && TrimTagText(held) != value)
        set(name, value);
    }
  }
}

// ---------------------------------------------------------------------------------------------

TTagFlac::TTagFlac() {
  SetTagType(tagFlac);
  CreateValues(0x7FFF);
}

bool TTagFlac::IsWritable(const QString &AFileName) const {
  return ContentFileExt(AFileName) == QLatin1String(".flac");
}

bool TTagFlac::LoadBlock(const QString &AFileName) {
  TagLib::FLAC::File file(QFile::encodeName(AFileName).constData(), false);
  if (!file.isValid())
    return false;
  TagLib::Ogg::XiphComment *comment = file.xiphComment(false);
  if (comment) {
    const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
    LoadTextItems(*this, [&](const QString &name) { return commentField(fields, name); });
  }
  // A valid FLAC file counts as loaded even without a Vorbis comment; no value is set in that
  // case.
  return true;
}

namespace {
void editFlac(const TTag &ATag, const QString &AFileName, bool ARemove) {
  // The offset is found before the rewrite starts, so a damaged or foreign file raises the error
  // with nothing written.
  const qint64 audioStart = flacAudioStart(AFileName);
  if (audioStart < 0)
    throw ETagError(QStringLiteral("\"%1\" is no FLAC file that can be written").arg(AFileName));
  RewriteTagBytes(AFileName, TTagBytesPlace::BeforeAudio, audioStart, [&](TagLib::IOStream &AStream) {
    TagLib::FLAC::File file(&AStream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
      throw ETagError(QStringLiteral("The FLAC metadata of \"%1\" cannot be read").arg(AFileName));
    // True creates the comment when the file has none, so a first save has somewhere to put its
    // fields.
    TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
    if (ARemove) {
      comment->removeAllFields();
    } else {
      // The lookup reads this copy, so fields removed or added during the save do not change what
      // later names are compared with.
      const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
      SaveTextItems(
          ATag, TTextItemNames::Vorbis, [&](const QString &name) { return commentField(fields, name); },
          [&](const TagLib::String &name) { comment->removeFields(name); },
          [&](const TagLib::String &name, const TagLib::String &text) { comment->addField(name, text, true); });
    }
    if (!file.save())
      throw ETagError(QStringLiteral("The FLAC metadata of \"%1\" could not be written").arg(AFileName));
  });
}
}  // namespace

void TTagFlac::SaveTag(const QString &AFileName) { editFlac(*this, AFileName, false); }

void TTagFlac::RemoveFromFile(const QString &AFileName) { editFlac(*this, AFileName, true); }
