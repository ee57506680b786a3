#pragma once

// The eight kinds of tag block, one source file each (media/Tag<Kind>.cpp).

#include "media/Class_TagData.h"
#include "media/ID3Tags.h"

#include <functional>

class QIODevice;

#define TALVENOR_TAG_KIND(Class)                                                   \
public:                                                                            \
  Class();                                                                         \
  std::unique_ptr<TTag> CloneTag() const override {                                \
    auto copy = std::make_unique<Class>();                                         \
    copy->Assign(*this);                                                           \
    return copy;                                                                   \
  }                                                                                \
  bool IsWritable(const QString &AFileName) const override;                        \
                                                                                   \
protected:                                                                         \
  bool LoadBlock(const QString &AFileName) override;                               \
                                                                                   \
public:

/// The extension of a file name in lower case, with its dot.
QString TagFileExt(const QString &AFileName);

class TTagID31 : public TTag {
  TALVENOR_TAG_KIND(TTagID31)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  void RemoveFromFile(const QString &AFileName) override;
  /// The file's block with this tag's values, for a combined rewrite.
  void Prepare(const QString &AFileName, TID3v1Tag &ATag) const;

private:
  bool takeBlock(const QString &AFileName, QIODevice *AFile);
};

class TTagID32 : public TTag {
  TALVENOR_TAG_KIND(TTagID32)
  bool LoadBlock(QIODevice &AFile, const QString &AFileName) override;
  void SaveTag(const QString &AFileName) override;
  void RemoveFromFile(const QString &AFileName) override;
  /// The file's tag (read whole, else ETagError) with this tag's values set on it.
  void Prepare(const QString &AFileName, TID3v2Tag &ATag) const;

private:
  bool takeBlock(const QString &AFileName, QIODevice *AFile);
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
/// write by `ASet` (an empty text removes the item) sets the name other programs read ("DATE" and
/// "TRACKNUMBER" in a Vorbis comment, "YEAR" and "TRACK" in APEv2, "URL") and every alternative
/// the file holds, each only where it differs.
void LoadTextItems(TTag &ATag, const std::function<QString(const QString &)> &ALookup);
void SaveTextItems(const TTag &ATag, TTextItemNames ANames, const std::function<QString(const QString &)> &ALookup,
                   const std::function<void(const QString &, const QString &)> &ASet);
