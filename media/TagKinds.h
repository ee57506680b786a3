#pragma once

// The eight kinds of tag block, one source file each (media/Tag<Kind>.cpp).

#include "media/Class_TagData.h"
#include "media/ID3Tags.h"

#include <functional>

class QIODevice;
namespace TagLib {
class String;
}

#define TALVENOR_TAG_KIND(Class)                            \
public:                                                     \
  Class();                                                  \
  std::unique_ptr<TTag> CloneTag() const override {         \
    auto copy = std::make_unique<Class>();                  \
    copy->Assign(*this);                                    \
    return copy;                                            \
  }                                                         \
  bool IsWritable(const QString &AFileName) const override; \
                                                            \
protected:                                                  \
  bool LoadBlock(const QString &AFileName) override;        \
                                                            \
public:

/// The extension of a file name in lower case, with its dot.
QString TagFileExt(const QString &AFileName);

namespace tagkinds_detail {
inline quint8 readID3(TID3v1Tag &ATag, QIODevice &AFile, const QString &) { return ATag.ReadFromFile(AFile); }
inline quint8 readID3(TID3v2Tag &ATag, QIODevice &AFile, const QString &AFileName) {
  return ATag.ReadFromFile(AFile, AFileName);
}
}  // namespace tagkinds_detail

/// What the two ID3 kinds share (TID3: TID3v1Tag or TID3v2Tag): the read and its refusal, the
/// seven values of version 1 (version 2 has them too), the removal.
template <class TID3>
class TTagID3Kind : public TTag {
public:
  void RemoveFromFile(const QString &AFileName) override {
    TID3 tag;
    const quint8 code = tag.RemoveFromFile(AFileName);
    if (code != ID3_OK && code != ID3_NoTag)
      throw ETagError(tag.LastError.isEmpty() ? AFileName + QStringLiteral(": ") + ID3ResultText(code) : tag.LastError);
  }

protected:
  /// Reads the tag (from AFile when given, else by name) and takes its values; false when the file
  /// has none or is missing. Raises ETagError when it cannot be read.
  bool takeBlock(const QString &AFileName, QIODevice *AFile) {
    TID3 tag;
    const quint8 code = AFile ? tagkinds_detail::readID3(tag, *AFile, AFileName) : tag.ReadFromFile(AFileName);
    if (code != ID3_OK && code != ID3_NoTag && code != ID3_FileMissing)
      throw ETagError(QStringLiteral("%1: %2 %3").arg(AFileName, ID3ResultText(code), tag.LastError).trimmed());
    if (!tag.Exists())
      return false;
    takeValues(tag);
    return true;
  }
  /// The values of a tag read; a kind that holds more than version 1's takes those too.
  virtual void takeValues(const TID3 &ATag) {
    SetStrValue(tvTitle, ATag.Title());
    SetStrValue(tvArtist, ATag.Artist());
    SetStrValue(tvAlbum, ATag.Album());
    SetStrValue(tvYear, ATag.Year());
    SetStrValue(tvGenre, ATag.Genre());
    SetStrValue(tvTrack, ATag.Track());
    SetStrValue(tvComment, ATag.Comment());
  }
  /// Sets version 1's values on a tag to write.
  void putValues(TID3 &ATag) const {
    ATag.SetTitle(GetStrValue(tvTitle));
    ATag.SetArtist(GetStrValue(tvArtist));
    ATag.SetAlbum(GetStrValue(tvAlbum));
    ATag.SetYear(GetStrValue(tvYear));
    ATag.SetGenre(GetStrValue(tvGenre));
    ATag.SetTrack(GetStrValue(tvTrack));
    ATag.SetComment(GetStrValue(tvComment));
  }
};

class TTagID31 : public TTagID3Kind<TID3v1Tag> {
  TALVENOR_TAG_KIND(TTagID31)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  /// The file's block with this tag's values, for a combined rewrite.
  void Prepare(const QString &AFileName, TID3v1Tag &ATag) const;
};

class TTagID32 : public TTagID3Kind<TID3v2Tag> {
  TALVENOR_TAG_KIND(TTagID32)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  /// The file's tag (read whole, else ETagError) with this tag's values set on it.
  void Prepare(const QString &AFileName, TID3v2Tag &ATag) const;

protected:
  void takeValues(const TID3v2Tag &ATag) override;
};

class TTagOGG : public TTag {
  TALVENOR_TAG_KIND(TTagOGG)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  void RemoveFromFile(const QString &AFileName) override;
};

class TTagWMA : public TTag {
  TALVENOR_TAG_KIND(TTagWMA)
};

class TTagFlac : public TTag {
  TALVENOR_TAG_KIND(TTagFlac)
  void SaveTag(const QString &AFileName) override;
  void RemoveFromFile(const QString &AFileName) override;
};

class TTagAPE : public TTag {
  TALVENOR_TAG_KIND(TTagAPE)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  void RemoveFromFile(const QString &AFileName) override;
};

class TTagWAV : public TTag {
  TALVENOR_TAG_KIND(TTagWAV)
};

class TTagVelmora : public TTag {
  TALVENOR_TAG_KIND(TTagVelmora)
};

/// Where an APEv2 tag (found by its "APETAGEX" footer, at the end or before an ID3v1 block)
/// begins and how long it is; false without one or when its size does not fit the file.
bool FindAPEv2Tag(const QString &AFileName, qint64 &AStart, qint64 &ASize);
bool FindAPEv2Tag(QIODevice &ADevice, qint64 &AStart, qint64 &ASize);
/// The text items of an APEv2 tag's bytes, parsed by TagLib; names in upper case.
bool ParseAPEv2Items(const QByteArray &ATagBytes, QHash<QString, QString> &AItems);
/// Which names an APEv2 tag or a Vorbis comment (FLAC) uses for the values that have several.
enum class TTextItemNames { APE, Vorbis };
/// The FLAC and APEv2 item names: values read by `ALookup` (the first non-empty of the
/// alternatives: "YEAR" before "DATE", "TRACK" before "TRACKNUMBER", "WWW", "URL", "LINK"). A
/// write sets the name other programs read ("DATE" and "TRACKNUMBER" in a Vorbis comment, "YEAR"
/// and "TRACK" in APEv2, "URL") and every alternative the file holds, each only where it differs:
/// `ARemove` takes the item out for an empty text, else `AReplace` sets its text (UTF-8).
void LoadTextItems(TTag &ATag, const std::function<QString(const QString &)> &ALookup);
void SaveTextItems(const TTag &ATag, TTextItemNames ANames, const std::function<QString(const QString &)> &ALookup,
                   const std::function<void(const TagLib::String &AName)> &ARemove,
                   const std::function<void(const TagLib::String &AName, const TagLib::String &AText)> &AReplace);
