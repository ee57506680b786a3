/*
 * Holds the texts of one tag block by value type, and keeps the blocks of one file as a list. A
 * block takes its values from a file through LoadTag or from "Tag_..." key lines through Read, and
 * gives them back as such lines through WriteTo. Texts set through TTagValues are cleaned first,
 * and two bit masks record which value types a block has and which of those hold text. LoadTag
 * also keeps a snapshot of what it read, which ChangedSinceLoad compares with the present values.
 * TTags owns the blocks, either made singly or placed together in one allocation.
 */
#include "media/Class_TagData.h"

#include "foundation/IniParser.h"
#include "foundation/LineSink.h"
#include "foundation/Language_Functions.h"
#include "media/ID3v2Frames.h"

#include <QVariant>

#include <bit>
#include <vector>

namespace {

// Views, whose lengths are known when compiled: every tag line of a list is compared with them.
constexpr QLatin1StringView kTypeKeys[kTagTypeCount] = {
    QLatin1StringView("ID31"), QLatin1StringView("ID32"), QLatin1StringView("OGG"), QLatin1StringView("WMA"),
    QLatin1StringView("FLAC"), QLatin1StringView("APE"),  QLatin1StringView("WAV"), QLatin1StringView("VLM")};
// Indexed by TTagType like kTypeKeys, so both must keep the same order: entry 0 has the key "ID31"
// and the caption "ID3 v.1".
const char *const kTypeCaptions[kTagTypeCount] = {"ID3 v.1", "ID3 v.2", "OGG", "WMA", "FLAC", "APE", "WAV", "Velmora"};
// The position is the TTagValueType and the bit number in the value masks. The keys are part of
// the written lines, so lines saved under an old key are no longer matched once it changes.
constexpr QLatin1StringView kValueKeys[kTagValueTypeCount] = {
    QLatin1StringView("Title"),     QLatin1StringView("Artist"),    QLatin1StringView("Album"),
    QLatin1StringView("Year"),      QLatin1StringView("Genre"),     QLatin1StringView("Track"),
    QLatin1StringView("Comment"),   QLatin1StringView("Composer"),  QLatin1StringView("Encoder"),
    QLatin1StringView("Publisher"), QLatin1StringView("Lyricist"),  QLatin1StringView("Language"),
    QLatin1StringView("Link"),      QLatin1StringView("Copyright"), QLatin1StringView("Fade")};

}  // namespace

QString TagTypeKey(TTagType AType) { return kTypeKeys[AType].toString(); }
QString TagTypeCaption(TTagType AType) { return QString::fromLatin1(kTypeCaptions[AType]); }
QString TagValueKey(TTagValueType AType) { return kValueKeys[AType].toString(); }
QString TagValueCaption(TTagValueType AType) {
  // The fifteen keys "Tag.Title" .. "Tag.Fade" are in both language files.
  const QString key = QStringLiteral("Tag.") + TagValueKey(AType);
  return LangText(key);
}

QString TagValueText(const QString &AText) {
  QString text = AText;
  // NULs go before the trimming, so that blanks standing in front of a closing NUL are at the end
  // of the text when it is trimmed.
  text.remove(QChar(0));
  return TrimTagText(text);
}

void TTagValue::SetText(const QString &AText) { FText = TagValueText(AText); }

void TTagValues::Add(TTagValueType AType) {
  // A type already present is left alone, so adding it twice does not lose its text.
  if (AType < 0 || AType >= kTagValueTypeCount || (FPresent & (1u << AType)))
    return;
  FValues[size_t(AType)].Clear();
  FPresent |= 1u << AType;
  FFilled &= ~(1u << AType);
}

const TTagValue *TTagValues::GetTagValue(TTagValueType AType) const {
  return AType >= 0 && AType < kTagValueTypeCount && (FPresent & (1u << AType)) ? &FValues[size_t(AType)] : nullptr;
}

void TTagValues::SetText(TTagValueType AType, const QString &AText) {
  // A text for a value type this block does not have is dropped without a sign.
  if (!GetTagValue(AType))
    return;
  TTagValue &value = FValues[size_t(AType)];
  value.SetText(AText);
  // Judged by the cleaned text: one made up of NULs alone counts as not filled.
  if (value.Text().isEmpty())
    FFilled &= ~(1u << AType);
  else
    FFilled |= 1u << AType;
}

void TTagValues::Clear() {
  // Must run before FPresent is reset, because CleanValues finds the values to empty by that mask.
  CleanValues();
  FPresent = 0;
}

void TTagValues::CleanValues() {
  // Each turn drops the lowest set bit: a mask of binary 1010 visits value 1, then value 3, and
  // ends at 0.
  for (quint32 mask = FPresent; mask != 0; mask &= mask - 1)
    FValues[size_t(std::countr_zero(mask))].Clear();
  FFilled = 0;
}

void TTagValues::AssignCopy(const TTagValues &AOther) {
  Clear();
  for (const TTagValue *value : AOther.Items()) {
    Add(value->ValueType());
    SetText(value->ValueType(), value->Text());
  }
}

// ---------------------------------------------------------------------------------------------

TTag::TTag() = default;
TTag::~TTag() = default;

void TTag::SetTagType(TTagType AType) {
  // IniSetup picks its entry by TagType, so the type is stored before the setup is applied.
  TagType = AType;
  ApplyIniSetup();
}

const TIniSetup *TTag::IniSetup() const {
  // The texts of each kind are made once, not once per tag.
  static const auto kSetups = [] {
    std::vector<TIniSetup> setups;
    setups.reserve(kTagTypeCount);
    for (int type = 0; type < kTagTypeCount; ++type)
      setups.emplace_back(QLatin1Char('[') + TagTypeKey(TTagType(type)) + QLatin1Char(']'),
                          QStringList{QStringLiteral("Tag_") + TagTypeKey(TTagType(type))});
    return setups;
  }();
  // Points into the static vector, so the pointer stays good after the call and is not the
  // caller's to free. A TagType out of range throws from at().
  return &kSetups.at(size_t(TagType));
}

// Bit n of AMask asks for value type n: a mask of 5 gives the block Title (0) and Album (2).
// Earlier values and their texts are lost.
void TTag::CreateValues(quint32 AMask) {
  TagValues.Clear();
  for (int type = 0; type < kTagValueTypeCount; ++type)
    if (AMask & (1u << type))
      TagValues.Add(TTagValueType(type));
}

QString TTag::GetStrValue(TTagValueType AType) const {
  const TTagValue *value = TagValues.GetTagValue(AType);
  return value ? value->Text() : QString();
}

void TTag::SetStrValue(TTagValueType AType, const QString &AText) { TagValues.SetText(AType, AText); }

// The value types stay, emptied, and so does the snapshot of the last load. A block that was
// loaded with texts and then cleared therefore counts as changed.
void TTag::Clear() {
  TBasicProp::Clear();
  TagExists = false;
  TagValues.CleanValues();
}

void TTag::Assign(const TAbstractData &Value) {
  TBasicProp::Assign(Value);
  // Data that is no TTag gives just its TBasicProp part. The snapshot is copied along with the
  // values, so the copy detects changes against the same loaded state.
  if (const auto *other = dynamic_cast<const TTag *>(&Value)) {
    ReadOnly = other->ReadOnly;
    TagExists = other->TagExists;
    SetTagType(other->TagType);
    TagValues.AssignCopy(other->TagValues);
    LoadError = other->LoadError;
    FLoadedFile = other->FLoadedFile;
    FLoadedExists = other->FLoadedExists;
    FLoadedTexts = other->FLoadedTexts;
  }
}

bool SameKeyText(QStringView AText, QLatin1String AKey) {
  // That rule folds one UTF-16 unit to one, so texts of other lengths never match; ASCII is
  // folded here, anything else by that compare.
  if (AText.size() != AKey.size())
    return false;
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    // Not simply a mismatch: a character outside ASCII can fold to an ASCII letter, as the Kelvin
    // sign does to "k".
    if (c >= 0x80)
      return AText.compare(AKey, Qt::CaseInsensitive) == 0;
    const auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch; };
    if (lower(c) != lower(char16_t(AKey[i].unicode())))
      return false;
  }
  return true;
}

// Tests the prefix alone, so "Tag_" with an unknown kind passes too. The length is checked first
// because first() must not be asked for more than the text has.
bool IsTagKey(QStringView AParam) {
  const QLatin1String tag("Tag_");
  return AParam.size() >= tag.size() && SameKeyText(AParam.first(tag.size()), tag);
}

int TagKeyTarget(QStringView AParam, TTagType AKind, quint32 AValueMask) {
  // The keys are "Tag_<kind>" and "Tag_<kind>_<value key>", compared piece by piece without
  // building any key.
  const QLatin1String tag("Tag_"), kind = kTypeKeys[AKind];
  const qsizetype head = tag.size() + kind.size();
  // The length test comes first, as the index and the slices after it rely on it. For ID32 the
  // head is 4 + 4 = 8 long: "Tag_ID32" passes, "Tag_ID32_Title" passes through its "_" at index 8,
  // and "Tag_ID321" does not.
  if (AParam.size() < head || (AParam.size() > head && AParam[head] != QLatin1Char('_')) ||
      !SameKeyText(AParam.first(tag.size()), tag) || !SameKeyText(AParam.sliced(tag.size(), kind.size()), kind))
    return kTagKeyNone;
  if (AParam.size() == head)
    return kTagKeyExists;
  const QStringView key = AParam.sliced(head + 1);
  // Bits beyond the known value types are cut off, since the bit number indexes kValueKeys.
  // "Tag_ID32_" leaves an empty key, which matches none of them.
  for (quint32 mask = AValueMask & ((1u << kTagValueTypeCount) - 1); mask != 0; mask &= mask - 1) {
    const int type = std::countr_zero(mask);
    if (SameKeyText(key, kValueKeys[type]))
      return type;
  }
  return kTagKeyNone;
}

bool TTag::Read(const QString &AParam, const QString &AValue) {
  // With the present mask, a key for a value this block lacks is refused, and the caller can offer
  // it to the next block.
  const int target = TagKeyTarget(AParam, TagType, TagValues.PresentMask());
  if (target == kTagKeyNone)
    return false;
  // Whatever is not "True" in some letter case, an empty text included, says that the block does
  // not exist. A value line leaves TagExists alone, so the order of the lines does not matter.
  if (target == kTagKeyExists)
    TagExists = AValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  else
    TagValues.SetText(TTagValueType(target), AValue);
  return true;
}

void TTag::Write(QStringList &SL, bool AddSection) {
  TStringListSink sink(SL);
  WriteTo(sink, AddSection);
}

namespace {

/// The heads of every line ("Tag_<kind>=True", "Tag_<kind>_<value key>") are made once: a list
/// writes them for every item.
struct TLineHeads {
  QString exists;
  /// "Tag_<kind>_<value key>" of each value type.
  std::array<QString, kTagValueTypeCount> values;
};

// The value heads carry no "=", because KeyLine gets key and text apart: ID32 has "Tag_ID32=True"
// but "Tag_ID32_Title".
const TLineHeads &lineHeadsOf(TTagType AKind) {
  static const auto kHeads = [] {
    std::array<TLineHeads, kTagTypeCount> heads;
    for (int type = 0; type < kTagTypeCount; ++type) {
      const QString prefix = QStringLiteral("Tag_") + TagTypeKey(TTagType(type));
      heads[size_t(type)].exists = prefix + QStringLiteral("=True");
      for (int value = 0; value < kTagValueTypeCount; ++value)
        heads[size_t(type)].values[size_t(value)] = prefix + QLatin1Char('_') + TagValueKey(TTagValueType(value));
    }
    return heads;
  }();
  return kHeads.at(size_t(AKind));
}

/// "Tag_<kind>_<value key>=<text>", when there is a text. Tag texts come from the files' tags,
/// where comments and lyrics of several lines are common: a key line continues a line break on a
/// "=" line instead of starting a key of its own.
void putValueLine(TLineSink &ASink, const TLineHeads &AHeads, int AType, QStringView AText) {
  if (!AText.isEmpty())
    ASink.KeyLine(QStringView(AHeads.values[size_t(AType)]), AText);
}

/// TagValueText of the text, as a view of the text itself when it holds no NUL (nearly always):
/// else made in AScratch.
QStringView tagValueView(const QString &AText, QString &AScratch) {
  if (!AText.contains(QChar(0)))
    return TrimTagText(QStringView(AText));
  // The result views AScratch here and AText above, so both must outlive it, and AScratch must not
  // be filled again before the view has been used.
  AScratch = TagValueText(AText);
  return AScratch;
}

}  // namespace

// Writes the lines a made block would write, for texts that were never put into one. The exists
// line is written unconditionally, so the caller must call this for existing blocks alone; a null
// entry is a value that was not given.
void WriteTagLines(TLineSink &ASink, TTagType AKind, const std::array<const QString *, kTagValueTypeCount> &ATexts) {
  const TLineHeads &heads = lineHeadsOf(AKind);
  ASink.PutLine(heads.exists);
  QString scratch;
  for (int type = 0; type < kTagValueTypeCount; ++type)
    if (const QString *text = ATexts[size_t(type)])
      putValueLine(ASink, heads, type, tagValueView(*text, scratch));
}

void TTag::WriteTo(TLineSink &Sink, bool AddSection) {
  (void)AddSection;
  // Texts held by a block that is not marked as existing are not written.
  if (!TagExists)
    return;
  const TLineHeads &heads = lineHeadsOf(TagType);
  Sink.PutLine(heads.exists);
  for (const TTagValue *value : TagValues.FilledItems())
    putValueLine(Sink, heads, value->ValueType(), value->Text());
}

// Peels the name from the left: with the prefix "A", "A.ID32.Title" becomes "ID32.Title" and then
// "Title". A missing prefix or another kind gives false and leaves Value untouched.
bool TTag::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  const QString kind = TagTypeKey(TagType) + QLatin1Char('.');
  QString name = VarName;
  if (!Prefix.isEmpty()) {
    if (!name.startsWith(Prefix + QLatin1Char('.'), Qt::CaseInsensitive))
      return false;
    name = name.mid(Prefix.size() + 1);
  }
  if (!name.startsWith(kind, Qt::CaseInsensitive))
    return false;
  name = name.mid(kind.size());
  if (name.compare(QLatin1String("Exists"), Qt::CaseInsensitive) == 0) {
    Value = TagExists;
    return true;
  }
  for (const auto &value : TagValues.Items())
    if (name.compare(TagValueKey(value->ValueType()), Qt::CaseInsensitive) == 0) {
      Value = value->Text();
      return true;
    }
  // The prefix and the kind are already cut off, so the base gets the bare name and an empty
  // prefix.
  return TBasicProp::ReportValue(name, Value, QString());
}

void TTag::ReportFields(QStringList &AFields, const QString &APrefix) const {
  const QString head =
      (APrefix.isEmpty() ? QString() : APrefix + QLatin1Char('.')) + TagTypeKey(TagType) + QLatin1Char('.');
  for (const auto &value : TagValues.Items())
    AFields << head + TagValueKey(value->ValueType());
}

bool TTag::ChangedSinceLoad(const QString &AFileName) const {
  // After a failed load FLoadedFile is empty, so the block counts as changed for a real file name,
  // and a save gets as far as checking LoadError.
  if (FLoadedFile != AFileName || FLoadedExists != TagExists)
    return true;
  QStringList texts;
  for (const auto &value : TagValues.Items())
    texts << value->Text();
  // Compared by position, so a text that was changed and then set back counts as unchanged.
  return texts != FLoadedTexts;
}

bool TTag::LoadTag(const QString &AFileName) { return loadTag(AFileName, nullptr); }

bool TTag::LoadTag(QIODevice &AFile, const QString &AFileName) { return loadTag(AFileName, &AFile); }

bool TTag::LoadBlock(QIODevice &AFile, const QString &AFileName) {
  (void)AFile;
  // Reads by name and leaves the open device unused.
  return LoadBlock(AFileName);
}

bool TTag::loadTag(const QString &AFileName, QIODevice *AFile) {
  TagExists = false;
  TagValues.CleanValues();
  LoadError.clear();
  // Cleared before the read, so that a read that throws leaves no snapshot that could pass for a
  // good one.
  FLoadedFile.clear();
  try {
    TagExists = AFile ? LoadBlock(*AFile, AFileName) : LoadBlock(AFileName);
  } catch (const std::exception &e) {
    LoadError = QString::fromUtf8(e.what());
    throw;
  }
  // Taken for a file without this block too: a text added later then differs from the empty
  // snapshot and is saved.
  FLoadedFile = AFileName;
  FLoadedExists = TagExists;
  FLoadedTexts.clear();
  for (const auto &value : TagValues.Items())
    FLoadedTexts << value->Text();
  return TagExists;
}

// ---------------------------------------------------------------------------------------------

TTag *TTags::Add(std::unique_ptr<TTag> ATag) {
  // True marks a tag with an allocation of its own, false one built inside FStorage, whose memory
  // is not freed tag by tag.
  FItems.emplace_back(ATag.release(), TTagRelease{true});
  TTag *tag = FItems.back().get();
  // A later tag of the same kind takes the place of the earlier one in this lookup, though both
  // stay in the list.
  FByKind[size_t(tag->TagType)] = tag;
  return tag;
}

void TTags::MakeInPlace(const TTagMaker *AMakers, std::size_t ACount) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < ACount; ++i)
    total += AMakers[i].Size;
  // The old tags may live in the old storage, so they have to go before reset() frees it.
  Clear();
  if (total == 0)
    return;
  FStorage.reset(static_cast<std::byte *>(::operator new(total)));
  FStorageSize = total;
  // With the room reserved, emplace_back does not have to allocate after a tag has been built,
  // when a failure would leave that tag without an owner.
  FItems.reserve(FItems.size() + ACount);
  std::byte *at = FStorage.get();
  for (std::size_t i = 0; i < ACount; ++i) {
    TTag *tag = AMakers[i].Make(at);
    FItems.emplace_back(tag, TTagRelease{false});
    FByKind[size_t(tag->TagType)] = tag;
    // makerOf rounds the sizes up to the alignment of operator new, which keeps each next address
    // aligned: with 16, a size of 200 counts as 208.
    at += AMakers[i].Size;
  }
}

bool TTags::LoadFromFile(const QString &AFileName) {
  for (const auto &tag : FItems) {
    try {
      tag->LoadTag(AFileName);
    } catch (const std::exception &) {
      // Kept in the tag's LoadError: that block is not written; the others still load.
    }
  }
  // True even when blocks failed to load; HasValid and each tag's LoadError tell the outcome.
  return true;
}

bool TTags::LoadFromFile(QIODevice &AFile, const QString &AFileName) {
  // The blocks share one device in turn, so a block cannot count on the position at which it finds
  // it.
  for (const auto &tag : FItems) {
    try {
      tag->LoadTag(AFile, AFileName);
    } catch (const std::exception &) {
    }
  }
  return true;
}

bool TTags::HasValid() const {
  for (const auto &tag : FItems)
    if (tag->TagExists)
      return true;
  return false;
}

bool TTags::HasWrite() const {
  for (const auto &tag : FItems)
    if (tag->TagExists && !tag->ReadOnly)
      return true;
  return false;
}

// Empties the blocks but keeps them and their storage, so pointers to them stay good.
void TTags::CleanTags() {
  for (const auto &tag : FItems)
    tag->Clear();
}
