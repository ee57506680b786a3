#include "media/TagKinds.h"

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

}  // namespace

TTagData::TTagData() = default;
TTagData::~TTagData() = default;

void TTagData::Clear() {
  IsLoaded = false;
  // Blocks still to be made are made empty: nothing to clean.
  if (!FPending)
    FTags.CleanTags();
}

void TTagData::PrepareTags(const QString &AFileName) {
  FTags.Clear();
  FPendingFile = AFileName;
  FPending = true;
}

void TTagData::makePending() const {
  FPending = false;
  const QString name = std::move(FPendingFile);
  FPendingFile = QString();
  const_cast<TTagData *>(this)->CreateTags(name);
}

void TTagData::CreateTags(const QString &AFileName) {
  FPending = false;
  FPendingFile.clear();
  std::array<TTagMaker, 7> made;
  size_t count = 0;
  const auto make = [&](const TTagMaker &AMaker) { made[count++] = AMaker; };
  FTemporarySet = AFileName == QLatin1String("*.*");
  if (FTemporarySet) {
    make(makerOf<TTagID32>());
    make(makerOf<TTagID31>());
    make(makerOf<TTagAPE>());
    make(makerOf<TTagWMA>());
    make(makerOf<TTagOGG>());
    make(makerOf<TTagFlac>());
    make(makerOf<TTagVelmora>());
  } else {
    const QString ext = TagFileExt(AFileName);
    if (ext == QLatin1String(".wav"))
      make(makerOf<TTagWAV>());
    if (ext == QLatin1String(".wav") || ext == QLatin1String(".mp3")) {
      make(makerOf<TTagID32>());
      make(makerOf<TTagID31>());
      make(makerOf<TTagAPE>());
      make(makerOf<TTagVelmora>());
    }
    if (ext == QLatin1String(".wma"))
      make(makerOf<TTagWMA>());
    if (ext == QLatin1String(".ogg"))
      make(makerOf<TTagOGG>());
    if (ext == QLatin1String(".flac"))
      make(makerOf<TTagFlac>());
    if (ext == QLatin1String(".ape"))
      make(makerOf<TTagAPE>());
  }
  FTags.MakeInPlace(made.data(), count);
}

void TTagData::LoadFromFile(const QString &AFileName, bool ForceReload) {
  const QFileInfo info(AFileName);
  if (!info.isFile() || info.size() == 0)
    return;
  if (IsLoaded && !ForceReload)
    return;
  IsLoaded = true;
  bool created = true;
  try {
    CreateTags(AFileName);
  } catch (const std::exception &) {
    created = false;
  }
  if (created)
    FTags.LoadFromFile(AFileName);
  DecodeFade();
}

void TTagData::LoadFromFile(QFile &AFile) {
  if (AFile.size() == 0)
    return;
  IsLoaded = true;
  bool created = true;
  try {
    CreateTags(AFile.fileName());
  } catch (const std::exception &) {
    created = false;
  }
  if (created)
    FTags.LoadFromFile(AFile, AFile.fileName());
  DecodeFade();
}

void TTagData::SaveToFile(const QString &AFileName, bool PreserveFileTimeStamp) {
  WriteTagsToFile(AFileName, false, PreserveFileTimeStamp);
}

void TTagData::RemoveFromFile(const QString &AFileName, bool PreserveFileTimeStamp) {
  WriteTagsToFile(AFileName, true, PreserveFileTimeStamp);
}

void TTagData::WriteTagsToFile(const QString &AFileName, bool Remove, bool PreserveFileTimeStamp) {
  if (!QFileInfo(AFileName).isFile())
    return;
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
    return;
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
}

QString TTagData::GetStrValue(TTagValueType AType) const {
  if (FPending)
    return {};
  for (int i = 0; i < FTags.Count(); ++i) {
    const QString text = FTags.Items(i)->GetStrValue(AType);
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

int TTagData::GetStateIndex() const { return !HasTag() ? 0 : HasFade ? 2 : 1; }

bool TTagData::Read(const QString &Param, const QString &StrValue) {
  // Every tag key begins so: other keys of an item leave blocks still to be made unmade.
  if (FPending && !Param.startsWith(QLatin1String("Tag_"), Qt::CaseInsensitive))
    return false;
  const TTags &tags = Tags();
  for (int i = 0; i < tags.Count(); ++i)
    if (tags.Items(i)->Read(Param, StrValue))
      return true;
  return false;
}

void TTagData::Write(QStringList &SL) {
  TStringListSink sink(SL);
  Write(sink);
}

void TTagData::Write(TLineSink &Sink) {
  // Blocks not made yet are empty, and an empty block writes nothing.
  if (FPending)
    return;
  for (int i = 0; i < FTags.Count(); ++i)
    FTags.Items(i)->WriteTo(Sink, false);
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
  for (int i = 0; i < Data.FTags.Count(); ++i)
    FTags.Add(Data.FTags.Items(i)->CloneTag());
  FTemporarySet = Data.FTemporarySet;
}

void TTagData::ReportFields(QStringList &Fields, const QString &Prefix) {
  const QString head = Prefix.isEmpty() ? QString() : Prefix + QLatin1Char('.');
  Fields << head + QStringLiteral("ExistsStr") << head + QStringLiteral("Exists") << head + QStringLiteral("ArtistTitle");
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
