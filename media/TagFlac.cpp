#include "media/TagKinds.h"

#include "audio/ID3v2Size.h"
#include "foundation/File_Rewrite.h"

#include <QFile>
#include <QTemporaryFile>

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

namespace {

struct Item {
  TTagValueType type;
  QStringList names;  // read in this order; written to the first
};
const std::vector<Item> &items() {
  static const std::vector<Item> list{
      {tvTitle, {"TITLE"}},         {tvArtist, {"ARTIST"}},   {tvAlbum, {"ALBUM"}},
      {tvYear, {"YEAR", "DATE"}},   {tvTrack, {"TRACK", "TRACKNUMBER"}}, {tvGenre, {"GENRE"}},
      {tvComment, {"COMMENT"}},     {tvCopyright, {"COPYRIGHT"}}, {tvFade, {"FADE"}},
      {tvLink, {"URL", "WWW", "LINK"}}, {tvComposer, {"COMPOSER"}}, {tvEncoder, {"ENCODER"}},
      {tvProducer, {"PUBLISHER"}},  {tvLyricist, {"LYRICIST"}}, {tvLanguage, {"LANGUAGE"}}};
  return list;
}

QString readItem(const Item &AItem, const std::function<QString(const QString &)> &ALookup) {
  // Link reads "WWW", else "URL", else "Link"; it is written to "URL".
  const QStringList order = AItem.type == tvLink ? QStringList{"WWW", "URL", "LINK"} : AItem.names;
  for (const QString &name : order) {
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
  const QByteArray first = file.read(10);
  qint64 pos = ID3v2TagSize(first.constData(), first.size(), size);
  file.seek(pos);
  if (file.read(4) != "fLaC")
    return -1;
  pos += 4;
  for (;;) {
    file.seek(pos);
    const QByteArray header = file.read(4);
    if (header.size() < 4)
      return -1;
    pos += 4 + (qint64(quint8(header[1])) << 16 | quint8(header[2]) << 8 | quint8(header[3]));
    if (pos > size)
      return -1;
    if (quint8(header[0]) & 0x80)
      return pos;
  }
}

}  // namespace

void LoadTextItems(TTag &ATag, const std::function<QString(const QString &)> &ALookup) {
  for (const Item &item : items())
    ATag.SetStrValue(item.type, readItem(item, ALookup));
}

void SaveTextItems(const TTag &ATag, const std::function<QString(const QString &)> &ALookup,
                   const std::function<void(const QString &, const QString &)> &ASet) {
  for (const Item &item : items()) {
    // The first name is written; the alternatives stay as they are in the file.
    const QString value = ATag.GetStrValue(item.type);
    if (TrimTagText(ALookup(item.names.first())) != value)
      ASet(item.names.first(), value);
  }
}

void RewriteThroughCopy(const QString &AFileName, const std::function<qint64(const QString &ACopy)> &AEdit,
                        qint64 AOldKeepFrom, bool AKeepIsTail) {
  CheckRewritable(AFileName);
  QTemporaryFile copy;
  QFile original(AFileName);
  if (!copy.open() || !original.open(QIODevice::ReadOnly))
    throw ETagError(QStringLiteral("A private copy of \"%1\" could not be made").arg(AFileName));
  const qint64 oldSize = original.size();
  while (!original.atEnd())
    if (copy.write(original.read(1 << 20)) < 0)
      throw ETagError(QStringLiteral("A private copy of \"%1\" could not be made").arg(AFileName));
  copy.close();
  const qint64 copyKeep = AEdit(copy.fileName());
  QFile edited(copy.fileName());
  if (copyKeep < 0 || !edited.open(QIODevice::ReadOnly))
    throw ETagError(QStringLiteral("The tag of \"%1\" could not be written").arg(AFileName));
  TRewritePlan plan;
  if (AKeepIsTail) {
    // New metadata before the audio, the audio from the old file.
    if (edited.size() - copyKeep != oldSize - AOldKeepFrom)
      throw ETagError(QStringLiteral("The tag library moved the audio of \"%1\"; nothing written").arg(AFileName));
    plan.Write(edited.read(copyKeep));
    plan.Copy(AOldKeepFrom, oldSize - AOldKeepFrom);
  } else {
    // The audio from the old file, the new tag after it.
    if (copyKeep != AOldKeepFrom || edited.size() < copyKeep)
      throw ETagError(QStringLiteral("The tag library moved the audio of \"%1\"; nothing written").arg(AFileName));
    plan.Copy(0, AOldKeepFrom);
    edited.seek(copyKeep);
    plan.Write(edited.readAll());
  }
  TRewriteOptions options;
  options.ExpectedSize = oldSize;
  RewriteFile(AFileName, plan, options);
}

// ---------------------------------------------------------------------------------------------

TTagFlac::TTagFlac() {
  SetTagType(tagFlac);
  CreateValues(0x7FFF);
}

bool TTagFlac::IsWritable(const QString &AFileName) const { return TagFileExt(AFileName) == QLatin1String(".flac"); }

bool TTagFlac::LoadBlock(const QString &AFileName) {
  TagLib::FLAC::File file(QFile::encodeName(AFileName).constData(), false);
  if (!file.isValid())
    return false;
  TagLib::Ogg::XiphComment *comment = file.xiphComment(false);
  if (comment) {
    const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
    LoadTextItems(*this, [&](const QString &name) {
      const auto it = fields.find(TagLib::String(name.toStdString()));
      return it == fields.end() || it->second.isEmpty() ? QString() : QString::fromStdString(it->second.front().to8Bit(true));
    });
  }
  return true;
}

namespace {
void editFlac(const TTag &ATag, const QString &AFileName, bool ARemove) {
  const qint64 oldAudio = flacAudioStart(AFileName);
  if (oldAudio < 0)
    throw ETagError(QStringLiteral("\"%1\" is no FLAC file that can be written").arg(AFileName));
  RewriteThroughCopy(
      AFileName,
      [&](const QString &copy) -> qint64 {
        {
          TagLib::FLAC::File file(QFile::encodeName(copy).constData(), false);
          if (!file.isValid())
            return -1;
          TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
          if (ARemove) {
            for (const auto &field : comment->fieldListMap())
              comment->removeFields(field.first);
          } else {
            const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
            SaveTextItems(
                ATag,
                [&](const QString &name) {
                  const auto it = fields.find(TagLib::String(name.toStdString()));
                  return it == fields.end() || it->second.isEmpty() ? QString()
                                                                     : QString::fromStdString(it->second.front().to8Bit(true));
                },
                [&](const QString &name, const QString &value) {
                  const TagLib::String key(name.toStdString());
                  if (value.isEmpty())
                    comment->removeFields(key);
                  else
                    comment->addField(key, TagLib::String(value.toStdString(), TagLib::String::UTF8), true);
                });
          }
          if (!file.save())
            return -1;
        }
        return flacAudioStart(copy);
      },
      oldAudio, true);
}
}  // namespace

void TTagFlac::SaveTag(const QString &AFileName) { editFlac(*this, AFileName, false); }

void TTagFlac::RemoveFromFile(const QString &AFileName) { editFlac(*this, AFileName, true); }
