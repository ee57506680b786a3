/*
 * Finds, reads and rewrites the APEv2 tag at the end of a file. Loading locates the footer, reads
 * just the tag's bytes and has TagLib parse them in memory into a hash, from which the fields are
 * filled. Saving and removing share editApe, which works out where the audio ends and lets TagLib
 * edit the bytes after it through RewriteTagBytes, so the audio bytes stay out of TagLib.
 */
#include "media/TagKinds.h"

#include "media/TagBytesRewrite.h"

#include <QFile>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

namespace {

/// TagLib's APEv2 parser wants a file; this one is the tag's bytes in memory and nothing else.
class TBytesFile : public TagLib::File {
public:
  explicit TBytesFile(TagLib::IOStream *AStream) : TagLib::File(AStream) {}
  // These overrides are pure virtual in TagLib::File and must exist; the parser needs only the
  // base class's seeking and reading.
  TagLib::Tag *tag() const override { return nullptr; }
  TagLib::AudioProperties *audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

quint32 le32(const QByteArray &ABytes, int AAt) {
  return quint32(quint8(ABytes[AAt])) | quint32(quint8(ABytes[AAt + 1])) << 8 | quint32(quint8(ABytes[AAt + 2])) << 16 |
         quint32(quint8(ABytes[AAt + 3])) << 24;
}

QString itemsLookup(const QHash<QString, QString> &AItems, const QString &AName) { return AItems.value(AName); }

}  // namespace

bool FindAPEv2Tag(const QString &AFileName, qint64 &AStart, qint64 &ASize) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && FindAPEv2Tag(file, AStart, ASize);
}

bool FindAPEv2Tag(QIODevice &file, qint64 &AStart, qint64 &ASize) {
  const qint64 size = file.size();
  // The footer is the last 32 bytes, or the 32 bytes before a closing 128-byte ID3v1 block.
  for (const qint64 footerAt : {size - 32, size - 128 - 32}) {
    if (footerAt < 0)
      continue;
    file.seek(footerAt);
    const QByteArray footer = file.read(32);
    if (footer.size() < 32 || !footer.startsWith("APETAGEX"))
      continue;
    // The size field counts the items and the footer but not the header, which bit 31 of the flags
    // announces. In a 900-byte file with size 100 and a header, whole is 132 and the tag starts at
    // 768.
    const qint64 tagSize = le32(footer, 12);
    const bool hasHeader = le32(footer, 20) & 0x80000000u;
    const qint64 whole = tagSize + (hasHeader ? 32 : 0);
    // A size past the file's start is damage: the tag is not taken.
    if (tagSize < 32 || whole > footerAt + 32)
      return false;
    AStart = footerAt + 32 - whole;
    ASize = whole;
    return true;
  }
  return false;
}

bool ParseAPEv2Items(const QByteArray &ATagBytes, QHash<QString, QString> &AItems) {
  AItems.clear();
  TagLib::ByteVector bytes(ATagBytes.constData(), uint(ATagBytes.size()));
  TagLib::ByteVectorStream stream(bytes);
  TBytesFile file(&stream);
  // The parser is told where the footer stands, so the bytes must end with it, as the range from
  // FindAPEv2Tag does.
  TagLib::APE::Tag tag(&file, ATagBytes.size() - 32);
  for (const auto &item : tag.itemListMap()) {
    if (item.second.type() != TagLib::APE::Item::Text)
      continue;
    // Names are stored in upper case, so lookups in the hash must use upper case too.
    AItems.insert(QString::fromStdString(item.first.upper().to8Bit(true)),
                  QString::fromStdString(item.second.toString().to8Bit(true)));
  }
  return true;
}

TTagAPE::TTagAPE() {
  SetTagType(tagAPE);
  CreateValues(0x7FFF);
}

bool TTagAPE::IsWritable(const QString &AFileName) const { return TagFileExt(AFileName) == QLatin1String(".ape"); }

bool TTagAPE::LoadBlock(const QString &AFileName) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && LoadBlock(file, AFileName);
}

bool TTagAPE::LoadBlock(QIODevice &AFile, const QString &AFileName) {
  (void)AFileName;
  qint64 start = 0, size = 0;
  // When no tag is found, the fields are left as they were.
  if (!FindAPEv2Tag(AFile, start, size) || !AFile.seek(start))
    return false;
  QHash<QString, QString> items;
  ParseAPEv2Items(AFile.read(size), items);
  LoadTextItems(*this, [&](const QString &name) { return itemsLookup(items, name); });
  return true;
}

namespace {
void editApe(const TTag &ATag, const QString &AFileName, bool ARemove) {
  qint64 start = 0, size = 0;
  qint64 audioEnd = QFile(AFileName).size();
  if (FindAPEv2Tag(AFileName, start, size)) {
    audioEnd = start;
  } else {
    // Without an APEv2 tag, a closing ID3v1 block still counts as tag bytes, so that a new APEv2
    // tag can go between it and the audio.
    QFile file(AFileName);
    if (file.open(QIODevice::ReadOnly) && file.size() >= 128 && file.seek(file.size() - 128) && file.read(3) == "TAG")
      audioEnd = file.size() - 128;
  }
  RewriteTagBytes(AFileName, TTagBytesPlace::AfterAudio, audioEnd, [&](TagLib::IOStream &AStream) {
    // Passing false skips the audio properties: the stream holds filler where the audio would be.
    TagLib::APE::File file(&AStream, false);
    if (!file.isValid())
      throw ETagError(QStringLiteral("The APEv2 tag of \"%1\" cannot be read").arg(AFileName));
    TagLib::APE::Tag *tag = file.APETag(true);
    // A copy, since removing items changes the tag's own map during the walk.
    const TagLib::APE::ItemListMap current = tag->itemListMap();
    if (ARemove) {
      for (const auto &item : current)
        tag->removeItem(item.first);
    } else {
      SaveTextItems(
          ATag, TTextItemNames::APE,
          [&](const QString &name) {
            const auto it = current.find(TagLib::String(name.toStdString()));
            return it == current.end() ? QString() : QString::fromStdString(it->second.toString().to8Bit(true));
          },
          [&](const TagLib::String &name) { tag->removeItem(name); },
          [&](const TagLib::String &name, const TagLib::String &text) { tag->addValue(name, text, true); });
    }
    // The edit works on a stream in memory, so throwing here leaves the file untouched:
    // RewriteTagBytes writes only after the edit returns.
    if (!file.save())
      throw ETagError(QStringLiteral("The APEv2 tag of \"%1\" could not be written").arg(AFileName));
  });
}
}  // namespace

void TTagAPE::SaveTag(const QString &AFileName) { editApe(*this, AFileName, false); }

void TTagAPE::RemoveFromFile(const QString &AFileName) { editApe(*this, AFileName, true); }
