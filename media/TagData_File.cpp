#include "media/TagKinds.h"

#include "media/MediaContent.h"

#include "foundation/Language_Functions.h"
#include "foundation/LineSink.h"
#include "foundation/Values.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <QVariant>

#include <sys/stat.h>
#include <utime.h>

namespace {

template <class Kind>
TTagMaker makerOf() {
  constexpr size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static_assert(alignof(Kind) <= align);
  return {(sizeof(Kind) + align - 1) / align * align, [](void *AWhere) -> TTag * { return new (AWhere) Kind; }};
}

/// How each kind is made and what a new block of it is: the tag lines read before the blocks
/// are made are checked against it.
struct TKindInfo {
  TTagMaker Maker{};
  quint32 Values = 0;
  bool ReadOnly = false;
};

template <class Kind>
TKindInfo kindInfoOf() {
  const Kind probe;
  return {makerOf<Kind>(), probe.TagValues.PresentMask(), probe.ReadOnly};
}

const std::array<TKindInfo, kTagTypeCount> &kindInfos() {
  static const auto infos = [] {
    std::array<TKindInfo, kTagTypeCount> all;
    all[tagID31] = kindInfoOf<TTagID31>();
    all[tagID32] = kindInfoOf<TTagID32>();
    all[tagOgg] = kindInfoOf<TTagOGG>();
    all[tagWMA] = kindInfoOf<TTagWMA>();
    all[tagFlac] = kindInfoOf<TTagFlac>();
    all[tagAPE] = kindInfoOf<TTagAPE>();
    all[tagWAV] = kindInfoOf<TTagWAV>();
    all[tagVelmora] = kindInfoOf<TTagVelmora>();
    return all;
  }();
  return infos;
}

quint8 readOnlyKinds() {
  static const quint8 mask = [] {
    quint8 kinds = 0;
    for (int kind = 0; kind < kTagTypeCount; ++kind)
      if (kindInfos()[size_t(kind)].ReadOnly)
        kinds |= quint8(1u << kind);
    return kinds;
  }();
  return mask;
}

/// The kinds of block a file of this name has, in precedence order.
struct TTagSet {
  std::array<TTagType, kTagTypeCount> Kinds{};
  size_t Count = 0;
  void add(TTagType AKind) { Kinds[Count++] = AKind; }
  quint8 mask() const {
    quint8 kinds = 0;
    for (size_t i = 0; i < Count; ++i)
      kinds |= quint8(1u << Kinds[i]);
    return kinds;
  }
};

/// A name whose extension gives the kinds of block the open file's content has (the file's own
/// name when the content agrees with it): a file is read as the decoder plays it.
QString contentKindsName(QFile &AFile) {
  const QString name = AFile.fileName();
  const QString ext = ContentFileExt(name, AFile.handle(), AFile.size());
  return TagFileExt(name) == ext ? name : name + ext;
}

TTagSet tagSetOf(const QString &AFileName) {
  TTagSet set;
  if (AFileName == QLatin1String("*.*")) {
    for (TTagType kind : {tagID32, tagID31, tagAPE, tagWMA, tagOgg, tagFlac, tagVelmora})
      set.add(kind);
    return set;
  }
  // A list read asks this of every item with tag lines: an ASCII suffix after a dot inside the
  // last name part, the common form, is compared in place, as its lower case form would be.
  const qsizetype slash = AFileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
  QStringView suffix;
  if (dot > slash + 1 && dot + 1 < AFileName.size()) {
    suffix = QStringView(AFileName).sliced(dot);
    for (QChar c : suffix)
      if (c.unicode() >= 0x80) {
        suffix = {};
        break;
      }
  }
  const QString ext = suffix.isNull() ? TagFileExt(AFileName) : QString();
  const auto is = [&](const char *AExt) {
    return suffix.isNull() ? ext == QLatin1String(AExt) : SameKeyText(suffix, QLatin1String(AExt));
  };
  const bool wav = is(".wav");
  if (wav)
    set.add(tagWAV);
  if (wav || is(".mp3"))
    for (TTagType kind : {tagID32, tagID31, tagAPE, tagVelmora})
      set.add(kind);
  if (is(".wma"))
    set.add(tagWMA);
  if (is(".ogg"))
    set.add(tagOgg);
  if (is(".flac"))
    set.add(tagFlac);
  if (is(".ape"))
    set.add(tagAPE);
  return set;
}

constexpr quint16 kKindsKnown = 0x100;

}  // namespace

TTagData::TTagData() = default;
TTagData::~TTagData() = default;

void TTagData::Clear() {
  IsLoaded = false;
  // Blocks still to be made are made empty: cleaned, they would be just that.
  if (FPending)
    dropKept();
  else
    FTags.CleanTags();
}

void TTagData::dropKept() const {
  FKept = {};
  FKeptExists = FKeptExistsTrue = 0;
  FKeptFadeText = false;
}

void TTagData::PrepareTags(const QString &AFileName) {
  FTags.Clear();
  dropKept();
  FPendingFile = AFileName;
  FPendingKinds = 0;
  FPending = true;
}

quint8 TTagData::pendingKinds() const {
  if (!(FPendingKinds & kKindsKnown))
    FPendingKinds = kKindsKnown | tagSetOf(FPendingFile).mask();
  return quint8(FPendingKinds);
}

void TTagData::makePending() const {
  const QString name = std::move(FPendingFile);
  const auto kept = std::move(FKept);
  const quint8 exists = FKeptExists, existsTrue = FKeptExistsTrue;
  const_cast<TTagData *>(this)->CreateTags(name);
  for (int i = 0; i < FTags.Count(); ++i) {
    TTag *tag = FTags.Items(i);
    const quint8 bit = quint8(1u << tag->TagType);
    if (exists & bit)
      tag->TagExists = (existsTrue & bit) != 0;
  }
  // Replayed in the order read, as reading them into the blocks would have set them.
  for (const auto &[head, text] : kept) {
    TTag *tag = FTags.OfKind(TTagType((head >> 4) & 7));
    if (tag)
      tag->TagValues.SetText(TTagValueType(head & 15), text);
  }
}

void TTagData::CreateTags(const QString &AFileName) {
  FPending = false;
  FPendingFile.clear();
  dropKept();
  FTemporarySet = AFileName == QLatin1String("*.*");
  const TTagSet set = tagSetOf(AFileName);
  std::array<TTagMaker, kTagTypeCount> made;
  for (size_t i = 0; i < set.Count; ++i)
    made[i] = kindInfos()[size_t(set.Kinds[i])].Maker;
  FTags.MakeInPlace(made.data(), set.Count);
}

void TTagData::LoadFromFile(const QString &AFileName, bool ForceReload) {
  const QFileInfo info(AFileName);
  if (!info.isFile() || info.size() == 0)
    return;
  if (IsLoaded && !ForceReload)
    return;
  IsLoaded = true;
  bool created = true;
  // Every kind reads from one open file; one that cannot be opened is read by name, so that
  // each kind fails as it always did.
  QFile file(AFileName);
  const bool open = file.open(QIODevice::ReadOnly);
  try {
    CreateTags(open ? contentKindsName(file) : AFileName);
  } catch (const std::exception &) {
    created = false;
  }
  if (created) {
    if (open)
      FTags.LoadFromFile(file, AFileName);
    else
      FTags.LoadFromFile(AFileName);
  }
  DecodeFade();
}

void TTagData::LoadFromFile(QFile &AFile) {
  if (AFile.size() == 0)
    return;
  IsLoaded = true;
  bool created = true;
  try {
    CreateTags(contentKindsName(AFile));
  } catch (const std::exception &) {
    created = false;
  }
  if (created)
    FTags.LoadFromFile(AFile, AFile.fileName());
  DecodeFade();
}

bool TTagData::SaveToFile(const QString &AFileName, bool PreserveFileTimeStamp) {
  return WriteTagsToFile(AFileName, false, PreserveFileTimeStamp);
}

bool TTagData::RemoveFromFile(const QString &AFileName, bool PreserveFileTimeStamp) {
  return WriteTagsToFile(AFileName, true, PreserveFileTimeStamp);
}

bool TTagData::WriteTagsToFile(const QString &AFileName, bool Remove, bool PreserveFileTimeStamp) {
  // A file that is gone is no save: its host (the fade editor's Ctrl+S among them) must not
  // be told the tags were written.
  if (!QFileInfo(AFileName).isFile())
    throw ETagError(QStringLiteral("The tags of \"%1\" cannot be written: the file does not exist").arg(AFileName));
  // What is to be done with each writable block: nothing for a block that did not change.
  std::vector<TTag *> todo;
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i) {
    TTag *tag = tags.Items(i);
    if (tag->ReadOnly || !tag->IsWritable(AFileName))
      continue;
    if (!Remove && !tag->ChangedSinceLoad(AFileName))
      continue;
    // A block that did not read whole is never rewritten or removed: the save fails first.
    if (!tag->LoadError.isEmpty())
      throw ETagError(QStringLiteral("The %1 tag of \"%2\" could not be read, so it is not written: %3")
                          .arg(TagTypeCaption(tag->TagType), AFileName, tag->LoadError));
    todo.push_back(tag);
  }
  if (todo.empty())
    return false;
  // A name promises nothing: a tag block written into noise or a text named ".mp3" makes the file
  // look like audio to every program after us.
  if (!ContentTakesTags(AFileName))
    throw ETagError(LangText(QStringLiteral("Error.TagWrite.NotAudio")));  // the caller names the file
  struct stat before {};
  const bool haveTimes = ::stat(QFile::encodeName(AFileName).constData(), &before) == 0;

  auto *id32 = dynamic_cast<TTagID32 *>(Tag_ID32());
  auto *id31 = dynamic_cast<TTagID31 *>(Tag_ID31());
  const auto pending = [&](TTag *tag) { return tag && std::find(todo.begin(), todo.end(), tag) != todo.end(); };
  if (pending(id32) || pending(id31)) {
    // Both ID3 blocks of an MP3 file go into one new file with one rename.
    TID3v2Tag v2;
    TID3v1Tag v1;
    TID3Change v2Change = TID3Change::Keep, v1Change = TID3Change::Keep;
    if (pending(id32)) {
      if (Remove || !id32->TagExists)
        v2Change = TID3Change::Remove;
      else {
        id32->Prepare(AFileName, v2);
        v2Change = TID3Change::Write;
      }
    }
    if (pending(id31)) {
      if (Remove || !id31->TagExists)
        v1Change = TID3Change::Remove;
      else {
        id31->Prepare(AFileName, v1);
        v1Change = TID3Change::Write;
      }
    }
    QString error;
    const quint8 code = RewriteID3Tags(AFileName, &v2, v2Change, &v1, v1Change, error);
    if (code != ID3_OK && code != ID3_NoTag)
      throw ETagError(error.isEmpty() ? AFileName + QStringLiteral(": ") + ID3ResultText(code) : error);
  }
  for (TTag *tag : todo) {
    if (tag == id32 || tag == id31)
      continue;
    if (Remove || !tag->TagExists)
      tag->RemoveFromFile(AFileName);
    else
      tag->SaveTag(AFileName);
  }
  // The creation time cannot be set on Linux; the modification time can.
  if (PreserveFileTimeStamp && haveTimes) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(AFileName).constData(), times, 0);
  }
  // What is now in the file is the new base for change detection.
  for (TTag *tag : todo) {
    try {
      tag->LoadTag(AFileName);
    } catch (const std::exception &) {
    }
  }
  return true;
}

QString TTagData::GetStrValue(TTagValueType AType) const {
  if (FPending && FKept.empty())
    return {};
  const TTags &tags = madeTags();
  for (int i = 0; i < tags.Count(); ++i) {
    const QString text = tags.Items(i)->GetStrValue(AType);
    if (!text.isEmpty())
      return text;
  }
  return {};
}

void TTagData::SetStrValue(TTagValueType AType, const QString &AText) {
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i) {
    TTag *tag = tags.Items(i);
    if (!tag->HasValue(AType))
      continue;
    tag->SetStrValue(AType, AText);
    if (!tag->GetStrValue(AType).isEmpty())
      tag->TagExists = true;
  }
}

QString TTagData::GetArtistTitle() const {
  const QString artist = GetStrValue(tvArtist), title = GetStrValue(tvTitle);
  if (!artist.isEmpty() && !title.isEmpty())
    return artist + QStringLiteral(" - ") + title;
  return artist.isEmpty() ? title : artist;
}

bool TTagData::HasVisibleTags(const QString &AFileName) const {
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i)
    if (tags.Items(i)->IsVisible(AFileName))
      return true;
  return false;
}

bool TTagData::HasWritableTags(const QString &AFileName) const {
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i)
    if (tags.Items(i)->IsWritable(AFileName))
      return true;
  return false;
}

bool TTagData::HasTag() const { return FPending ? FKeptExistsTrue != 0 : FTags.HasValid(); }

bool TTagData::HasWriteTag() const { return FPending ? (FKeptExistsTrue & ~readOnlyKinds()) != 0 : FTags.HasWrite(); }

int TTagData::GetStateIndex() const { return !HasTag() ? 0 : HasFade ? 2 : 1; }

bool TTagData::Read(const QString &Param, const QString &StrValue) {
  if (FPending) {
    // Every tag key begins so: other keys of an item leave blocks still to be made unmade. A
    // key the blocks would take is kept, for them to take when they are made.
    if (!IsTagKey(Param))
      return false;
    for (quint32 kinds = pendingKinds(); kinds != 0; kinds &= kinds - 1) {
      const int kind = std::countr_zero(kinds);
      const int target = TagKeyTarget(Param, TTagType(kind), kindInfos()[size_t(kind)].Values);
      if (target == kTagKeyNone)
        continue;
      const quint8 bit = quint8(1u << kind);
      if (target == kTagKeyExists) {
        FKeptExists |= bit;
        if (StrValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
          FKeptExistsTrue |= bit;
        else
          FKeptExistsTrue &= quint8(~bit);
        return true;
      }
      // Room for the values an item usually has, in one allocation. The text itself is the
      // reader's, shared: copying it would free the reader's string while the list is read, and
      // those frees between the items' large allocations leave the heap slow for what follows.
      if (FKept.empty())
        FKept.reserve(8);
      if (target == tvFade || (kind == tagID32 && (target == tvComment || target == tvCopyright)))
        FKeptFadeText = true;
      FKept.emplace_back(ushort(kind << 4 | target), StrValue);
      return true;
    }
    return false;
  }
  for (int i = 0; i < FTags.Count(); ++i)
    if (FTags.Items(i)->Read(Param, StrValue))
      return true;
  return false;
}

void TTagData::Write(QStringList &SL) {
  TStringListSink sink(SL);
  Write(sink);
}

void TTagData::Write(TLineSink &Sink) {
  // Blocks not made yet are written from the lines kept for them, as made blocks would write
  // them: a list read and saved again would otherwise make every item's blocks to write a few
  // lines. Blocks given no line are empty, and an empty block writes nothing.
  if (FPending) {
    if (hasKept())
      writeKept(Sink);
    return;
  }
  const TTags &tags = madeTags();
  for (int i = 0; i < tags.Count(); ++i)
    tags.Items(i)->WriteTo(Sink, false);
}

void TTagData::writeKept(TLineSink &Sink) const {
  const TTagSet set = tagSetOf(FPendingFile);
  for (size_t i = 0; i < set.Count; ++i) {
    const TTagType kind = set.Kinds[i];
    // A block exists only after a "Tag_<kind>" line that said so (the last one counts).
    if (!(FKeptExistsTrue & (1u << kind)))
      continue;
    // The last text of each value wins, as replaying the lines into the block would leave it.
    std::array<const QString *, kTagValueTypeCount> given{};
    for (const auto &[head, text] : FKept)
      if (((head >> 4) & 7) == kind)
        given[head & 15] = &text;
    WriteTagLines(Sink, kind, given);
  }
}

QString TTagData::ToString() {
  QStringList lines;
  Write(lines);
  return lines.join(QLatin1Char('\n'));
}

void TTagData::Assign(const TTagData &Data) {
  HasFade = Data.HasFade;
  if (Data.FFade)
    Fade().Assign(*Data.FFade);
  else if (FFade)
    FFade->Assign(TFade());
  FTags.Clear();
  FPending = Data.FPending;
  FPendingFile = Data.FPendingFile;
  FPendingKinds = Data.FPendingKinds;
  FKept = Data.FKept;
  FKeptExists = Data.FKeptExists;
  FKeptExistsTrue = Data.FKeptExistsTrue;
  FKeptFadeText = Data.FKeptFadeText;
  for (int i = 0; i < Data.FTags.Count(); ++i)
    FTags.Add(Data.FTags.Items(i)->CloneTag());
  FTemporarySet = Data.FTemporarySet;
}

void TTagData::ReportFields(QStringList &Fields, const QString &Prefix) {
  const QString head = Prefix.isEmpty() ? QString() : Prefix + QLatin1Char('.');
  Fields << head + QStringLiteral("ExistsStr") << head + QStringLiteral("Exists")
         << head + QStringLiteral("ArtistTitle");
  for (int type = tvTitle; type <= tvCopyright; ++type)
    Fields << head + TagValueKey(TTagValueType(type));
  TTagData temporary;
  temporary.CreateTags(QStringLiteral("*.*"));
  for (int i = 0; i < temporary.FTags.Count(); ++i)
    temporary.FTags.Items(i)->ReportFields(Fields, Prefix);
}

bool TTagData::ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) {
  QString name = VarName;
  if (!Prefix.isEmpty()) {
    if (!name.startsWith(Prefix + QLatin1Char('.'), Qt::CaseInsensitive))
      return false;
    name = name.mid(Prefix.size() + 1);
  }
  if (name.compare(QLatin1String("Exists"), Qt::CaseInsensitive) == 0) {
    Value = HasTag();
    return true;
  }
  if (name.compare(QLatin1String("ExistsStr"), Qt::CaseInsensitive) == 0) {
    Value = BoolCaption(HasTag());
    return true;
  }
  if (name.compare(QLatin1String("ArtistTitle"), Qt::CaseInsensitive) == 0) {
    Value = GetArtistTitle();
    return true;
  }
  for (int type = 0; type < kTagValueTypeCount; ++type)
    if (name.compare(TagValueKey(TTagValueType(type)), Qt::CaseInsensitive) == 0) {
      Value = GetStrValue(TTagValueType(type));
      return true;
    }
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i)
    if (tags.Items(i)->ReportValue(name, Value, QString()))
      return true;
  return false;
}
