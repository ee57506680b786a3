#pragma once

// All tag blocks of one audio file gathered in one object: which kinds a file can have, loading
// them, the first non-empty value by precedence, saving changed values into every writable
// block, the media text form and the fade kept in the tags. The kinds are in media/Tag*.cpp; the
// tag pages of the properties window are in media/gui/TagPages.h (the core keeps no widgets).
//
// A `TTagData` is used by one thread at a time: a worker may load and save a file's tags; the
// pages run on the main thread.

#include "foundation/DataLists.h"
#include "foundation/DataObjects.h"
#include "media/Fade.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class QFile;
class QIODevice;

/// A tag block that could not be read, written or removed; the message names the file.
TALVENOR_DECLARE_EXCEPTION(ETagError, Exception);

enum TTagValueType {
  tvTitle,
  tvArtist,
  tvAlbum,
  tvYear,
  tvGenre,
  tvTrack,
  tvComment,
  tvComposer,
  tvEncoder,
  tvProducer,
  tvLyricist,
  tvLanguage,
  tvLink,
  tvCopyright,
  tvFade
};
constexpr int kTagValueTypeCount = tvFade + 1;

enum TTagType { tagID31, tagID32, tagOgg, tagWMA, tagFlac, tagAPE, tagWAV, tagVelmora };
constexpr int kTagTypeCount = tagVelmora + 1;

QString TagTypeKey(TTagType AType);
QString TagTypeCaption(TTagType AType);
QString TagValueKey(TTagValueType AType);
/// The translated caption ("Tag.Title" and so on).
QString TagValueCaption(TTagValueType AType);

/// A text that reads as a fade tag string ("key=value" parts of a fade, joined by ";").
bool IsFadeTagString(const QString &AText);

/// What a tag key read from a list sets in a block of the kind given: kTagKeyNone when that kind
/// takes no such key, kTagKeyExists for "Tag_<kind>", else the value type of
/// "Tag_<kind>_<value key>" among the types of AValueMask (bit n: type n). Case is ignored.
constexpr int kTagKeyNone = -2;
constexpr int kTagKeyExists = -1;
int TagKeyTarget(QStringView AParam, TTagType AKind, quint32 AValueMask);
/// A value's text as a block keeps it: without NUL characters, blanks and controls trimmed.
QString TagValueText(const QString &AText);
/// The lines of a block that exists: "Tag_<kind>=True", then "Tag_<kind>_<value key>=<text>"
/// for each value type in order whose text (TagValueText of ATexts[type]; none for nullptr) is
/// not empty. A line break in a text continues it on a "=" line, as in every key line.
void WriteTagLines(TLineSink &ASink, TTagType AKind, const std::array<const QString *, kTagValueTypeCount> &ATexts);
/// Whether the key begins with "Tag_", as every tag key does; case is ignored.
bool IsTagKey(QStringView AParam);
/// Whether AText is AKey, ignoring case by the rule of QStringView::compare(Qt::CaseInsensitive).
bool SameKeyText(QStringView AText, QLatin1String AKey);

/// One value of a tag.
class TTagValue {
public:
  explicit TTagValue(TTagValueType AType) : FValueType(AType) {}
  TTagValueType ValueType() const { return FValueType; }
  const QString &Text() const { return FText; }

private:
  // Set only through the owning TTagValues, which keeps the mask of values with a text.
  friend class TTagValues;
  /// NUL characters dropped, blanks and control characters trimmed; empty means no value.
  void SetText(const QString &AText);
  void Clear() { FText.clear(); }

  TTagValueType FValueType;
  QString FText;
};

/// The values of a tag, in ascending type order, each type at most once. The values are held in
/// place, one slot per type (a list of thousands of items makes four tags for each).
class TTagValues {
public:
  /// The values present, in ascending type order; iterating gives TTagValue pointers.
  class TRange {
  public:
    class iterator {
    public:
      iterator(const TTagValues *AOwner, quint32 AMask) : FOwner(AOwner), FMask(AMask) {}
      const TTagValue *operator*() const { return &FOwner->FValues[size_t(std::countr_zero(FMask))]; }
      iterator &operator++() {
        FMask &= FMask - 1;
        return *this;
      }
      bool operator==(const iterator &AOther) const { return FMask == AOther.FMask; }

    private:
      const TTagValues *FOwner;
      quint32 FMask;
    };
    TRange(const TTagValues *AOwner, quint32 AMask) : FOwner(AOwner), FMask(AMask) {}
    iterator begin() const { return {FOwner, FMask}; }
    iterator end() const { return {FOwner, 0}; }
    size_t size() const { return size_t(std::popcount(FMask)); }

  private:
    const TTagValues *FOwner;
    quint32 FMask;
  };

  void Add(TTagValueType AType);
  /// None when the type is absent.
  const TTagValue *GetTagValue(TTagValueType AType) const;
  /// Does nothing when the type is absent.
  void SetText(TTagValueType AType, const QString &AText);
  void Clear();
  void CleanValues();
  /// Kept for callers that size the store first; the slots are always there.
  void Reserve(int ACount) { (void)ACount; }
  void AssignCopy(const TTagValues &AOther);
  TRange Items() const { return TRange(this, FPresent); }
  /// The values present that have a text, in ascending type order: a block has a slot for every
  /// value its kind can hold, and a list of thousands of items writes only the few filled.
  TRange FilledItems() const { return TRange(this, FFilled); }
  /// Bit n: value type n is present.
  quint32 PresentMask() const { return FPresent; }

private:
  template <size_t... Types>
  static std::array<TTagValue, sizeof...(Types)> typedSlots(std::index_sequence<Types...>) {
    return {TTagValue(TTagValueType(Types))...};
  }

  std::array<TTagValue, kTagValueTypeCount> FValues = typedSlots(std::make_index_sequence<kTagValueTypeCount>());
  quint32 FPresent = 0;
  /// Bit n: value type n is present and has a text (always within FPresent).
  quint32 FFilled = 0;
};

/// The abstract tag block of one kind.
class TTag : public TBasicProp {
public:
  TTag();
  ~TTag() override;

  bool ReadOnly = false;
  /// The block is present in the file, or is to be written to it.
  bool TagExists = false;
  TTagType TagType = tagID31;
  TTagValues TagValues;
  /// Why the last load failed; a block that did not load is never written or removed.
  QString LoadError;

  QString TagPrefix() const { return QStringLiteral("Tag_") + TagTypeKey(TagType); }
  void SetTagType(TTagType AType);
  /// Bit n: value type n.
  void CreateValues(quint32 AMask);
  bool HasValue(TTagValueType AType) const { return TagValues.GetTagValue(AType) != nullptr; }
  QString GetStrValue(TTagValueType AType) const;
  void SetStrValue(TTagValueType AType, const QString &AText);

  void Clear() override;
  void Assign(const TAbstractData &Value) override;
  bool Read(const QString &AParam, const QString &AValue) override;
  void Write(QStringList &SL, bool AddSection) override;
  /// A tag has no section: AddSection is ignored.
  void WriteTo(TLineSink &Sink, bool AddSection) override;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) override;
  void ReportFields(QStringList &AFields, const QString &APrefix) const;

  bool IsVisible(const QString &AFileName) const { return TagExists || IsWritable(AFileName); }
  /// Whether the values or the presence differ from what the last load of this file found.
  bool ChangedSinceLoad(const QString &AFileName) const;

  virtual std::unique_ptr<TTag> CloneTag() const = 0;
  virtual bool IsWritable(const QString &AFileName) const = 0;
  /// Returns whether the block was found; sets TagExists the same. Raises on damage.
  bool LoadTag(const QString &AFileName);
  /// The same from a file already open for reading, known by that name.
  bool LoadTag(QIODevice &AFile, const QString &AFileName);
  virtual void SaveTag(const QString &AFileName) { (void)AFileName; }
  virtual void RemoveFromFile(const QString &AFileName) { (void)AFileName; }

protected:
  const TIniSetup *IniSetup() const override;
  /// The kind's own reading, after the values were cleared.
  virtual bool LoadBlock(const QString &AFileName) = 0;
  /// The same from the open file; kinds that read the audio file itself take it from there,
  /// the others read by name.
  virtual bool LoadBlock(QIODevice &AFile, const QString &AFileName);

private:
  bool loadTag(const QString &AFileName, QIODevice *AFile);

private:
  QString FLoadedFile;
  bool FLoadedExists = false;
  QStringList FLoadedTexts;
};

/// Makes a tag block of one kind in the storage given (TTags::MakeInPlace).
struct TTagMaker {
  std::size_t Size;
  TTag *(*Make)(void *AWhere);
};

/// The tag blocks of a file in precedence order; owns them.
class TTags {
public:
  TTag *Add(std::unique_ptr<TTag> ATag);
  /// Replaces the blocks held by blocks made together in one piece of storage: a list read
  /// makes them for thousands of items, and each block from the heap on its own took the
  /// heap's slow path.
  void MakeInPlace(const TTagMaker *AMakers, std::size_t ACount);
  void Clear() {
    FItems.clear();
    FStorage.reset();
    FStorageSize = 0;
    FByKind.fill(nullptr);
  }
  void Reserve(int ACount) { FItems.reserve(size_t(ACount)); }
  int Count() const { return int(FItems.size()); }
  /// The blocks made in one piece (MakeInPlace); none for blocks added one by one.
  const std::byte *Storage() const { return FStorage.get(); }
  std::size_t StorageSize() const { return FStorageSize; }
  TTag *Items(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  /// Each tag loads on its own: a failing one keeps its error and the rest still load.
  bool LoadFromFile(const QString &AFileName);
  bool LoadFromFile(QIODevice &AFile, const QString &AFileName);
  bool HasValid() const;
  bool HasWrite() const;
  void CleanTags();
  /// The block of this kind (the last one added), or none.
  TTag *OfKind(TTagType AType) const { return FByKind[size_t(AType)]; }

private:
  /// Frees a block unless it was made in the shared storage, where it is only destroyed.
  struct TTagRelease {
    bool Owned = true;
    void operator()(TTag *ATag) const {
      if (Owned)
        delete ATag;
      else
        ATag->~TTag();
    }
  };
  struct TStorageRelease {
    void operator()(std::byte *AStorage) const { ::operator delete(AStorage); }
  };
  // Declared first: the blocks made in it go before it does.
  std::unique_ptr<std::byte, TStorageRelease> FStorage;
  std::size_t FStorageSize = 0;
  std::vector<std::unique_ptr<TTag, TTagRelease>> FItems;
  std::array<TTag *, kTagTypeCount> FByKind{};
};

class TTagID31;
class TTagID32;

class TTagData {
public:
  TTagData();
  ~TTagData();

  /// The fade the tags hold, made on first use: one never made is a cleared fade.
  TFade &Fade() {
    if (!FFade)
      FFade = std::make_unique<TFade>();
    return *FFade;
  }
  const TFade &Fade() const {
    static const TFade cleared;
    return FFade ? *FFade : cleared;
  }
  bool HasFade = false;
  bool IsLoaded = false;

  /// The tag blocks; blocks set by PrepareTags are made here, on first use.
  TTags &Tags() { return madeTags(); }
  const TTags &Tags() const { return madeTags(); }
  /// The block of each kind inside Tags, or none (not owned).
  TTag *Tag_APE() const { return madeTags().OfKind(tagAPE); }
  TTag *Tag_Flac() const { return madeTags().OfKind(tagFlac); }
  TTag *Tag_ID31() const { return madeTags().OfKind(tagID31); }
  TTag *Tag_ID32() const { return madeTags().OfKind(tagID32); }
  TTag *Tag_OGG() const { return madeTags().OfKind(tagOgg); }
  TTag *Tag_WMA() const { return madeTags().OfKind(tagWMA); }
  TTag *Tag_WAV() const { return madeTags().OfKind(tagWAV); }
  TTag *Tag_Velmora() const { return madeTags().OfKind(tagVelmora); }

  void Clear();
  /// Makes the blocks a file of this name can have (all kinds for "*.*"), empty.
  void CreateTags(const QString &AFileName);
  /// The same, made when first used: an item read from a list whose text names no tag never
  /// makes any. Until then the tags hold nothing, and write, report and compare as empty ones.
  void PrepareTags(const QString &AFileName);
  void LoadFromFile(const QString &AFileName, bool ForceReload = false);
  /// Reads the tags of a file open for reading (always read; nothing for an empty file).
  void LoadFromFile(QFile &AFile);
  /// Writes changed blocks; a block that did not load makes the whole save fail before anything
  /// is written (ETagError), and so does a file that does not exist (or is no regular file). Creation times are not kept on Linux; with PreserveFileTimeStamp
  /// the modification time is.
  /// Both write only blocks that changed (SaveToFile) or exist (RemoveFromFile), and never into a
  /// file whose content is not recognised as audio (ContentTakesTags; ETagError, in the program's
  /// language);
  /// true when the file was written.
  bool SaveToFile(const QString &AFileName, bool PreserveFileTimeStamp = false);
  bool RemoveFromFile(const QString &AFileName, bool PreserveFileTimeStamp = false);

  QString GetStrValue(TTagValueType AType) const;
  void SetStrValue(TTagValueType AType, const QString &AText);
  QString GetArtistTitle() const;
  bool HasTag() const;
  bool HasWriteTag() const;
  bool HasVisibleTags(const QString &AFileName) const;
  bool HasWritableTags(const QString &AFileName) const;
  int GetStateIndex() const;

  void DecodeFade();
  void ApplyFade();
  void ClearFade();

  bool Read(const QString &Param, const QString &StrValue);
  void Write(QStringList &SL);
  void Write(TLineSink &Sink);
  QString ToString();
  void Assign(const TTagData &Data);
  static void ReportFields(QStringList &Fields, const QString &Prefix);
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix);

private:
  bool WriteTagsToFile(const QString &AFileName, bool Remove, bool PreserveFileTimeStamp);
  TTags &madeTags() const {
    if (FPending)
      makePending();
    return FTags;
  }
  void makePending() const;
  /// The lines the blocks would write after taking the kept lines, without making them.
  void writeKept(TLineSink &Sink) const;
  bool hasKept() const { return FKeptExists != 0 || !FKept.empty(); }
  void dropKept() const;
  /// Bit n: the blocks still to be made include one of kind n.
  quint8 pendingKinds() const;

  std::unique_ptr<TFade> FFade;
  mutable TTags FTags;
  /// The file whose blocks are still to be made (PrepareTags).
  mutable QString FPendingFile;
  /// The value lines read while the blocks were still to be made, in the order read, replayed
  /// into the blocks when they are made: a list of thousands of items whose tags are never used
  /// then never makes them. Each is the kind (bits 4-6) and value type (bits 0-3), and the text.
  mutable std::vector<std::pair<ushort, QString>> FKept;
  /// Bit n: a "Tag_<kind n>" line was read; and the last one said "True".
  mutable quint8 FKeptExists = 0;
  mutable quint8 FKeptExistsTrue = 0;
  /// A kept line sets a text the fade is decoded from (any fade value, the ID3 v.2 comment or
  /// copyright): without one, the blocks hold no fade and a list read need not make them.
  mutable bool FKeptFadeText = false;
  /// pendingKinds() once known, with bit 8 set.
  mutable quint16 FPendingKinds = 0;
  mutable bool FPending = false;
  mutable bool FTemporarySet = false;
};

/// The old fade form: "DATA" alone or followed by code-and-integer parts only.
bool DecodeDataFade(TFade &AFade, const QString &AText, bool AClearFirst);
