/*
 * Keeps one media item: its text form, its copying, its durations, its title and its fade. The
 * larger parts sit behind pointers that stay null until a value needs them; getters then answer
 * with a shared empty part, while the Edit methods make the real one. Read settles the item's own
 * keys and offers the others to the parts in turn, and writeLines puts the item back into text,
 * standing in for an absent fade or absent technical data. The mix duration and the derived title
 * are caches. A mix duration of zero means "not computed", so code that changes the fade or the
 * trim marks has to reset it.
 */
#include "media/Class_Media.h"

#include "foundation/Extension_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniParser.h"
#include "foundation/Language_Functions.h"
#include "foundation/LineSink.h"
#include "foundation/Text_Functions.h"
#include "foundation/Text_Compare.h"
#include "media/MediaPaths.h"

#include <cmath>

// Made on the first call, so code running during static initialisation can already use it. Callers
// share the one object, and a change made through the reference is seen by the next caller.
TMediaEnvironment &MediaEnvironment() {
  static TMediaEnvironment environment;
  return environment;
}

// Every member starts at the value Clear() gives it: a list read makes thousands of items, and
// clearing each once more when made is work for nothing.
TMedia::TMedia() = default;

// The setup is shared by the items and lives until the program ends; the caller must not delete
// the pointer.
const TIniSetup *TMedia::IniSetup() const {
  static const TIniSetup setup(QStringLiteral("[Files]"), QStringList{QStringLiteral("Path")});
  return &setup;
}

TMedia::~TMedia() = default;

const TMedia &TMedia::Empty() {
  static const TMedia empty;
  return empty;
}

// --- parts made on first use ---

namespace {

/// The part, or the shared empty one of its kind.
template <typename Part>
const Part &partOrEmpty(const std::unique_ptr<Part> &APart) {
  // One empty part exists per part type, so reading an absent part allocates nothing. A reference
  // kept from here goes on showing the empty part after the item has made its own, so fetch it
  // again after an Edit call.
  static const Part empty;
  return APart ? *APart : empty;
}

template <typename Part>
Part &madePart(std::unique_ptr<Part> &APart) {
  // The reference stays good until the part is reset or replaced, as Clear does; do not keep it
  // across such calls.
  if (!APart)
    APart = std::make_unique<Part>();
  return *APart;
}

/// A deep copy of the source's part, or none when the source has none.
template <typename Part>
void copyPart(std::unique_ptr<Part> &ATarget, const std::unique_ptr<Part> &ASource) {
  // A part already in the target is assigned in place, which spares an allocation and keeps
  // references to it valid. A missing source part removes the target's, so old values do not
  // survive a copy.
  if (!ASource)
    ATarget.reset();
  else if (ATarget)
    *ATarget = *ASource;
  else
    ATarget = std::make_unique<Part>(*ASource);
}

/// A part of plain values takes a key on a fresh copy first: it is made only when it takes it.
template <typename Part>
bool readPlainPart(std::unique_ptr<Part> &APart, Part AFresh, const QString &AParam, const QString &AValue) {
  if (APart)
    return APart->Read(AParam, AValue);
  // A refused key throws the fresh part away, so asking a part about a foreign key leaves the item
  // as it was.
  if (!AFresh.Read(AParam, AValue))
    return false;
  APart = std::make_unique<Part>(std::move(AFresh));
  return true;
}

/// Every value of the fade is what Clear gives: an item need not keep such a fade.
bool isClearedFade(const TFade &AFade) {
  // Compares with a newly made fade. A value added to TFade has to be compared here too, or a fade
  // that differs in that value alone would be dropped as cleared.
  static const TFade cleared;
  if (AFade.ID() != cleared.ID() || AFade.OldID != cleared.OldID || AFade.Color != cleared.Color ||
      AFade.ColorFont != cleared.ColorFont || AFade.FCaption != cleared.FCaption || AFade.Selected ||
      AFade.IsPersonal || AFade.HasWaveForm || !(AFade.Simple == cleared.Simple) || !AFade.AudioSamples.IsEmpty() ||
      !AFade.WaveFormLink.isEmpty() || AFade.ExtraMarks.Count() != cleared.ExtraMarks.Count())
    return false;
  // The marks are matched by position. The counts were found equal above, so the index is valid in
  // both lists.
  for (int i = 0; i < AFade.ExtraMarks.Count(); ++i)
    if (AFade.ExtraMarks.Items(i)->MarkType() != cleared.ExtraMarks.Items(i)->MarkType() ||
        AFade.ExtraMarks.Items(i)->Value() != 0)
      return false;
  return true;
}

}  // namespace

const TMediaRareTexts &TMedia::rareTexts() const { return partOrEmpty(FRareTexts); }

// AText picks which of the rare texts to set. An empty value makes no part, since an absent one
// already reads as empty, but it is stored when the part exists so that it replaces the old text.
void TMedia::setRareText(QString TMediaRareTexts::*AText, const QString &AValue) {
  if (FRareTexts || !AValue.isEmpty())
    madePart(FRareTexts).*AText = AValue;
}

const TFade &TMedia::Fade() const { return partOrEmpty(FFade); }
// Makes the fade even if the caller then changes nothing, and HasPart reports it from then on. Use
// Fade() for reading.
TFade &TMedia::EditFade() { return madePart(FFade); }
const TMediaInfo &TMedia::Info() const { return partOrEmpty(FInfo); }
TMediaInfo &TMedia::EditInfo() { return madePart(FInfo); }
const TCardInfo &TMedia::CardInfo() const { return partOrEmpty(FCardInfo); }
TCardInfo &TMedia::EditCardInfo() { return madePart(FCardInfo); }
const TInfoData &TMedia::InfoData() const { return partOrEmpty(FInfoData); }
const TTagData &TMedia::TagData() const { return partOrEmpty(FTagData); }

// The new part starts from the type and the MP3 and OGG marks kept in the item, so what an earlier
// "Info_Type" line or the file name told is not lost. From then on the part holds these values,
// and SetFileName passes new names to it.
TInfoData &TMedia::EditInfoData() {
  if (!FInfoData)
    FInfoData = std::make_unique<TInfoData>(namedInfoData());
  return *FInfoData;
}

TTagData &TMedia::EditTagData() {
  if (!FTagData)
    FTagData = newTagData();
  return *FTagData;
}

// The switch has no default case, so a compiler can warn when a part is added to the enum but not
// here. The last return serves values outside the enum.
bool TMedia::HasPart(TMediaPart APart) const {
  switch (APart) {
  case mpFade: return FFade != nullptr;
  case mpInfo: return FInfo != nullptr;
  case mpCardInfo: return FCardInfo != nullptr;
  case mpInfoData: return FInfoData != nullptr;
  case mpTagData: return FTagData != nullptr;
  case mpRareTexts: return FRareTexts != nullptr;
  }
  return false;
}

// Builds the technical data that an absent part stands for. Making the part, trying a key on it
// and writing the item all start here, so the three agree.
TInfoData TMedia::namedInfoData() const {
  TInfoData data;
  data.FFileName = FFileName;
  data.InfoType = FNamedInfoType;
  data.MP3.Exists = FNamedMP3;
  data.OGG.Exists = FNamedOgg;
  return data;
}

// Tags are prepared for the file name only after a non-empty "Path" line was read, here or in the
// item this one was assigned from. A name given through SetFileName alone does not set that mark.
std::unique_ptr<TTagData> TMedia::newTagData() const {
  auto tags = std::make_unique<TTagData>();
  if (FTagsForPath)
    tags->PrepareTags(FFileName);
  return tags;
}

bool TMedia::readFadeKey(const QString &AParam, const QString &AValue) {
  if (FFade)
    return FFade->Read(AParam, AValue);
  // Every item writes this line: on a cleared fade it sets what is there already.
  if (SameLatin1Key(AParam, QLatin1String("FadeID")) && AValue == QLatin1String("Default"))
    return true;
  // The key is tried on a separate fade. A key that the fade takes but that leaves it cleared
  // still counts as read, though no part is kept.
  auto fade = std::make_unique<TFade>();
  if (!fade->Read(AParam, AValue))
    return false;
  keepUnlessCleared(std::move(fade));
  return true;
}

// Takes ownership: a cleared fade is destroyed on return. FFade is then left untouched, so this is
// for items without a fade; an existing one would not be replaced by a cleared one.
void TMedia::keepUnlessCleared(std::unique_ptr<TFade> AFade) {
  if (!isClearedFade(*AFade))
    FFade = std::move(AFade);
}

// Unlike the fade, new tags are kept as soon as they take a key, even if the value changes
// nothing.
bool TMedia::readTagKey(const QString &AParam, const QString &AValue) {
  if (FTagData)
    return FTagData->Read(AParam, AValue);
  auto tags = newTagData();
  if (!tags->Read(AParam, AValue))
    return false;
  FTagData = std::move(tags);
  return true;
}

bool TMedia::readInfoDataKey(const QString &AParam, const QString &AValue) {
  // Once the part exists it takes the type line like other keys. Without it, the line is reduced
  // to three small members, so an item that has nothing but a type needs no part.
  if (FInfoData || !SameLatin1Key(AParam, QLatin1String("Info_Type")))
    return readPlainPart(FInfoData, namedInfoData(), AParam, AValue);
  // The type line sets only what an absent part keeps.
  TInfoData typed = namedInfoData();
  // The result is not looked at: the key is known to belong here, so the line counts as read
  // whatever its value.
  typed.Read(AParam, AValue);
  FNamedInfoType = typed.InfoType;
  FNamedMP3 = typed.MP3.Exists;
  FNamedOgg = typed.OGG.Exists;
  return true;
}

bool TMedia::readPartKey(const QString &AParam, const QString &AValue) {
  // The in-place flags and the cheap plain parts first: a key no part takes then tries the
  // fade, which is made to be tried. No two parts take the same key.
  return readPlainPart(FInfo, TMediaInfo(), AParam, AValue) || Flag.Read(AParam, AValue) ||
         readPlainPart(FCardInfo, TCardInfo(), AParam, AValue) || readInfoDataKey(AParam, AValue) ||
         readFadeKey(AParam, AValue) || readTagKey(AParam, AValue);
}

const TPlayListHeader &TMedia::ListHeader() const {
  static const TPlayListHeader cleared;
  return FListHeader ? *FListHeader : cleared;
}

// Parts are dropped rather than cleared one by one, so getters return to the shared empty ones and
// references to the old parts become invalid. The named type and its two marks stand for absent
// technical data and are therefore reset along with it.
void TMedia::Clear() {
  TBasicProp::Clear();
  Flag.Clear();
  MarkIndex = -1;
  ListTitle.clear();
  FListHeader.reset();
  ListID.clear();
  PlayType = TPlayType::ptFile;
  FileStartTime = FileInternalStartTime = ListStartTime = FileStopTime = LogStartTime = LogStopTime = 0;
  FDuration = 0;
  FMixDuration = 0;
  FixedDuration = false;
  FFileName.clear();
  FInfoData.reset();
  FNamedInfoType = infoUnknown;
  FNamedMP3 = FNamedOgg = false;
  FTitle.clear();
  Origin = foNone;
  Mark = fmNone;
  FInfo.reset();
  FFade.reset();
  FTagData.reset();
  FTagsForPath = false;
  FCardInfo.reset();
  FRareTexts.reset();
  BaseID = 0;
  SpotsCount = 1;
  Spot = nullptr;
  // A title derived from what was just cleared would outlive it.
  FEmptyTitle.clear();
}

// The mix duration is computed from the duration, so the old one is dropped and worked out again
// on the next request.
void TMedia::SetDuration(TDateTime AValue) {
  FDuration = AValue;
  FMixDuration = 0;
}

// Durations are fractions of a day: 0.5 gives 43,200,000 ms. Rounding rather than cutting matters
// because three minutes (180,000 ms) stored as a fraction may come back as slightly less than
// 180,000.
TDurationMs TMedia::DurationMs() const { return TDurationMs(std::llround(FDuration * MSecsPerDay)); }

void TMedia::SetDurationMs(TDurationMs AValue) { FDuration = double(qint64(AValue)) / MSecsPerDay; }

// With no technical part, the type is taken from the new name, with the type known so far handed
// in as well. A title set explicitly is kept; just the derived one is forgotten.
void TMedia::SetFileName(const QString &AValue) {
  FFileName = AValue;
  if (FInfoData)
    FInfoData->SetFileName(AValue);
  else
    FNamedInfoType = InfoTypeOfName(AValue, FNamedInfoType);
  FEmptyTitle.clear();
}

namespace {

// The inputs of a derived title; the cache is valid while they stay the same.
QString derivationKey(const TMediaInfo &Info, const QString &FileName, const QString &TextFileName) {
  // The NUL between the texts keeps them apart: artist "AB" with no song and artist "A" with song
  // "B" would otherwise give the same key.
  return Info.Artist + QChar(0) + Info.Song + QChar(0) + FileName + QChar(0) + TextFileName;
}

}  // namespace

// An explicit title wins. Otherwise the title comes from artist and song, then from the media
// file's name, then from the text file's name, and is empty when none of them gives one.
QString TMedia::Title() const {
  if (!FTitle.isEmpty())
    return FTitle;
  // The cache holds the key of its inputs before the title: Info may change at any time.
  const QString key = derivationKey(Info(), FFileName, TextFileName());
  // The cache is the key, character 1, then the title. An empty cache has no such character, so
  // split is -1 and the title is derived anew.
  const qsizetype split = FEmptyTitle.indexOf(QChar(1));
  if (split >= 0 && QStringView(FEmptyTitle).left(split) == key)
    return FEmptyTitle.mid(split + 1);
  QString derived = Info().GetArtistTitle();
  if (derived.isEmpty())
    derived = TFileUtil::GetFileNameNoExt(FFileName);
  if (derived.isEmpty())
    derived = TFileUtil::GetFileNameNoExt(TextFileName());
  // Stored even when the derived title is empty, so an item without any name is not worked through
  // again on the next call.
  FEmptyTitle = key + QChar(1) + derived;
  return derived;
}

void TMedia::UpdateTitle(bool EmptyOnly) {
  if (EmptyOnly && !FTitle.isEmpty())
    return;
  // The old title must go first, or Title() would just hand it back. The derived text then becomes
  // an explicit title and no longer follows changes of the artist, the song or the file name.
  FTitle.clear();
  FTitle = Title();
}

// Takes one key with its value and returns false when neither the item nor a part knows the key.
// Keys are compared in turn, so the order of the tests affects speed.
bool TMedia::Read(const QString &AParam, const QString &AValue) {
  const auto is = [&](const char *key) { return SameLatin1Key(AParam, QLatin1String(key)); };
  // Tag lines are most of an item's lines and no named key begins so: they are tried first.
  // Tag and technical keys (below) carry their prefix, which no earlier part takes: they skip the
  // fade's key search, the costliest of the parts.
  if (IsTagKey(AParam))
    return readTagKey(AParam, AValue) || readPlainPart(FInfo, TMediaInfo(), AParam, AValue) ||
           readFadeKey(AParam, AValue);
  if (is("Path")) {
    // An empty value means no file. Other names are resolved against the list's folder, so
    // dataFolder() must be known before this line is read for a relative name to become a full
    // path.
    SetFileName(AValue.isEmpty() ? QString() : MediaPathFromList(dataFolder(), AValue));
    if (!FFileName.isEmpty()) {
      // The mark lets tags that are made later, by the first tag line, be prepared for this file.
      // Tags that came before the path are prepared right here.
      FTagsForPath = true;
      if (FTagData)
        FTagData->PrepareTags(FFileName);
    }
  } else if (is("TxtFile")) {
    SetTextFileName(AValue.isEmpty() ? QString() : MediaPathFromList(dataFolder(), AValue));
  } else if (is("Selected")) {
    Selected = BoolFromString(AValue);
  } else if (is("Time")) {
    SetDuration(TimeFromString(AValue));
  } else if (is("UseTime")) {
    FixedDuration = BoolFromString(AValue);
  } else if (is("Title")) {
    FTitle = AValue;
  } else if (is("CDLabel")) {
    SetCDLabel(AValue);
  } else if (is("Origin")) {
    Origin = MediaOriginFromString(AValue);
  } else if (is("Error")) {
    SetError(AValue);
  } else if (is("Mode")) {
    Mark = MediaMarkFromString(AValue);
  } else if (is("BaseID")) {
    BaseID = IntFromString(AValue, 0);
  } else if (is("StartTime")) {
    // One key sets both the log time and the file time. writeLines stores the log time, so a file
    // time set elsewhere on its own is not written.
    LogStartTime = FileStartTime = DateTimeFromString(AValue);
  } else if (is("StopTime")) {
    LogStopTime = FileStopTime = DateTimeFromString(AValue);
  } else if (is("PlayListName")) {
    ListTitle = AValue;
  } else if (is("PlayListFile")) {
    ListFileName = AValue;
  } else if (is("PlayListType")) {
    PlayType = TPlayTypeHelper::FromString(AValue);
  } else if (AParam.startsWith(QLatin1String("Info_"), Qt::CaseInsensitive)) {  // technical keys
    return readInfoDataKey(AParam, AValue) || readPlainPart(FInfo, TMediaInfo(), AParam, AValue) ||
           readFadeKey(AParam, AValue);
  } else {
    return readPartKey(AParam, AValue);
  }
  return true;
}

void TMedia::Write(QStringList &SL, bool AddSection) { WriteVersion(SL, AddSection, 0); }

void TMedia::WriteVersion(QStringList &SL, bool AddSection, int Version) {
  // The section line has to come before the keys that belong to it. Version reaches the fade
  // alone; the other parts have one text form.
  if (AddSection)
    Ini().WriteSection(SL, AddSection);
  TStringListSink sink(SL);
  writeLines(sink, Version);
}

void TMedia::WriteTo(TLineSink &Sink, bool AddSection) {
  if (AddSection)
    TBasicProp::WriteTo(Sink, AddSection);
  else
    writeLines(Sink, 0);
}

void TMedia::writeLines(TLineSink &Sink, int Version) {
  // With an empty folder MediaPathToList returns names unchanged, and this is how FWriteFullPath
  // gets whole paths written.
  const QString folder = FWriteFullPath ? QString() : dataFolder();
  // An item's file is never the empty name that the list's own folder gets: that reads back as
  // no file at all, so such a name is written whole.
  const auto listName = [&folder](const QString &AName) {
    // With the list in "/music/lists/", "/music/songs/a.mp3" is written relative, as both begin
    // with "music", while "/other/a.mp3" is written whole.
    const QString name = MediaPathToList(folder, AName);
    return name.isEmpty() ? AName : name;
  };
  // Written even when empty, unlike the optional keys below, which are left out while they hold
  // their default.
  Sink.KeyLine(QLatin1StringView("Path"), listName(FFileName));
  if (!TextFileName().isEmpty())
    Sink.KeyLine(QLatin1StringView("TxtFile"), listName(TextFileName()));
  Flag.Write(Sink);
  if (Selected)
    Sink.PutLine(QStringLiteral("Selected=True"));
  if (!FTitle.isEmpty())
    Sink.KeyLine(QLatin1StringView("Title"), FTitle);
  if (FDuration != 0)
    Sink.Line(QLatin1StringView("Time="), TimeToString(FDuration));
  if (FixedDuration)
    Sink.PutLine(QStringLiteral("UseTime=True"));
  if (!CDLabel().isEmpty())
    Sink.KeyLine(QLatin1StringView("CDLabel"), CDLabel());
  if (Origin != foNone)
    Sink.Line(QLatin1StringView("Origin="), MediaOriginToString(Origin));
  // For a dead item this is the "file not found" language text rather than the stored error, so
  // the line is written even when no error text was set.
  const QString error = GetErrorText();
  if (!error.isEmpty())
    Sink.KeyLine(QLatin1StringView("Error"), error);
  if (Mark != fmNone)
    Sink.Line(QLatin1StringView("Mode="), MediaMarkToString(Mark));
  if (BaseID != 0)
    Sink.Line(QLatin1StringView("BaseID="), QString::number(BaseID));
  Info().Write(Sink);
  CardInfo().Write(Sink);
  if (LogStartTime != 0)
    Sink.Line(QLatin1StringView("StartTime="), DateTimeToString(LogStartTime));
  if (LogStopTime != 0)
    Sink.Line(QLatin1StringView("StopTime="), DateTimeToString(LogStopTime));
  // Plain files are the default that Clear sets, so their type is left out.
  if (PlayType > TPlayType::ptFile)
    Sink.Line(QLatin1StringView("PlayListType="), TPlayTypeHelper::ToString(PlayType));
  if (!ListTitle.isEmpty())
    Sink.KeyLine(QLatin1StringView("PlayListName"), ListTitle);
  if (!ListFileName.isEmpty())
    Sink.KeyLine(QLatin1StringView("PlayListFile"), ListFileName);
  // A cleared fade still writes its identifier; absent tags write nothing; absent technical
  // data writes the type the name gives.
  if (FFade)
    FFade->WriteVersion(Sink, Version);
  else
    TFade().WriteVersion(Sink, Version);
  if (FTagData)
    FTagData->Write(Sink);
  if (FInfoData)
    FInfoData->Write(Sink);
  else
    namedInfoData().Write(Sink);
}

void TMedia::Assign(const TAbstractData &Value) {
  // The type is checked before anything is changed: a source of another class throws and leaves
  // this item as it was.
  const auto *source = dynamic_cast<const TMedia *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("TMedia.Assign: ") + Value.ClassName());
  TBasicProp::Assign(Value);
  copyPart(FRareTexts, source->FRareTexts);
  SetFileName(source->FFileName);
  // A text file given as the media file changes places: a source named "news.txt" leaves the copy
  // with that text file name and an empty file name.
  if (!FFileName.isEmpty() && TExtension::FileIn(FFileName, TExtensionTypes{extText})) {
    SetTextFileName(FFileName);
    SetFileName(QString());
  }
  FDuration = source->FDuration;
  Flag = source->Flag;
  Origin = source->Origin;
  PlayType = source->PlayType;
  MarkIndex = source->MarkIndex;
  ListTitle = source->ListTitle;
  FListHeader = source->FListHeader;
  ListID = source->ListID;
  ListFileName = source->ListFileName;
  ListStartTime = source->ListStartTime;
  FileStartTime = source->FileStartTime;
  FileInternalStartTime = source->FileInternalStartTime;
  FileStopTime = source->FileStopTime;
  LogStartTime = source->LogStartTime;
  LogStopTime = source->LogStopTime;
  FLogDuration = source->FLogDuration;
  FMixDuration = source->FMixDuration;
  FixedDuration = source->FixedDuration;
  // Takes the title as shown, not the bare member: a title derived in the source becomes an
  // explicit one in the copy.
  FTitle = source->Title();
  Mark = source->Mark;
  copyPart(FInfoData, source->FInfoData);
  // These follow the SetFileName calls above, which may work out a type from the name; the
  // source's own values have to win.
  FNamedInfoType = source->FNamedInfoType;
  FNamedMP3 = source->FNamedMP3;
  FNamedOgg = source->FNamedOgg;
  if (source->FFade) {
    AssignFade(*source->FFade);
  } else {
    FFade.reset();
    // The mix duration copied above is dropped and computed again without a fade of the item's
    // own.
    FMixDuration = 0;
    GetMixDuration();
  }
  FTagsForPath = source->FTagsForPath;
  if (source->FTagData) {
    FTagData = std::make_unique<TTagData>();
    FTagData->Assign(*source->FTagData);
  } else {
    FTagData.reset();
  }
  copyPart(FInfo, source->FInfo);
  BaseID = source->BaseID;
  SpotsCount = source->SpotsCount;
  Spot = source->Spot;
  copyPart(FCardInfo, source->FCardInfo);
}

void TMedia::AssignFade(const TFade &AFade) {
  EditFade().Assign(AFade);
  FMixDuration = 0;
  GetMixDuration();
}

// A positive internal start time takes precedence over the file's start time.
TDateTime TMedia::CalcFileStartTime() const {
  return FileInternalStartTime > 0 ? FileInternalStartTime : FileStartTime;
}
TDateTime TMedia::CalcFileStopTime() const { return CalcFileStartTime() + FDuration; }
// Zero means "not set": a log time is used when there is one, else the file time.
TDateTime TMedia::GetStartTime() const { return LogStartTime != 0 ? LogStartTime : FileStartTime; }
TDateTime TMedia::GetStopTime() const { return LogStopTime != 0 ? LogStopTime : FileStopTime; }

// Both have to go, since GetErrorText looks at the dead flag before the stored text.
void TMedia::ClearError() {
  SetError(QString());
  Flag.IsDead = false;
}

QString TMedia::GetErrorText() const { return Flag.IsDead ? LangText(QStringLiteral("Error.FileNotFound")) : Error(); }

void TMedia::ClearTrimMarks() {
  // Without a fade there are no trim marks to zero, so none is made for it.
  if (FFade) {
    FFade->ExtraMarks.SetValue(wmTrimStart, 0);
    FFade->ExtraMarks.SetValue(wmTrimEnd, 0);
  }
  ClearMixDuration();
}

void TMedia::ZeroDuration() {
  FDuration = 0;
  FMixDuration = 0;
}

TDateTime TMedia::GetMixDuration() {
  if (FMixDuration == 0) {
    // The tags' fade replaces the item's own when the item's fade asks for it and the tags hold
    // one. A result of zero looks like "not computed" and is worked out again on each call.
    const TFade *fade = &Fade();
    if (fade->Simple.UseTagFade && TagData().HasFade)
      fade = &TagData().Fade();
    FMixDuration = fade->GetMixDuration(FDuration);
  }
  return FMixDuration;
}

TDurationMs TMedia::GetMixDurationMs() { return TDurationMs(std::llround(GetMixDuration() * MSecsPerDay)); }

TDateTime TMedia::GetLogDuration() {
  // Needs both log times, with the stop after the start. Otherwise zero stays, and the next call
  // tries again.
  if (FLogDuration == 0 && LogStartTime > 0 && LogStopTime > LogStartTime)
    FLogDuration = LogStopTime - LogStartTime;
  return FLogDuration;
}

TDateTime TMedia::GetDurationDelta() {
  const TDateTime delta = GetMixDuration() - FDuration;
  // Differences below one millisecond are noise from day fractions: 0.4 ms gives 0, while -2 ms is
  // returned and means that the mix is shorter than the file.
  return std::abs(delta) * MSecsPerDay < 1 ? 0 : delta;
}

void TMedia::SplitArtistSong(const QString &ATitle, QString &AArtist, QString &ASong) {
  AArtist.clear();
  ASong.clear();
  if (!ATitle.contains(QLatin1Char('-'))) {
    ASong = ATitle;
    return;
  }
  // The spaced dash is preferred so that hyphens inside names survive: "Jean-Luc - Song" gives
  // "Jean-Luc" and "Song". "Artist-Song" has none and is split at the bare dash; a title with no
  // dash is all song, with an empty artist.
  const QString delimiter = ATitle.contains(QLatin1String(" - ")) ? QStringLiteral(" - ") : QStringLiteral("-");
  SplitNameValue(ATitle, delimiter, AArtist, ASong, true, false);
}

// The stored artist wins; otherwise it is cut from the title, which may itself come from the file
// name, so "A - B.mp3" can give artist "A".
QString TMedia::GetArtist() const {
  if (!Info().Artist.isEmpty())
    return Info().Artist;
  QString artist, song;
  SplitArtistSong(Title(), artist, song);
  return artist;
}

QString TMedia::GetSong() const {
  if (!Info().Song.isEmpty())
    return Info().Song;
  QString artist, song;
  SplitArtistSong(Title(), artist, song);
  return song;
}

bool TMedia::MediaExists() const {
  // A relative name (a list read without a folder) would otherwise be looked for in the
  // program's current folder.
  if (!FFileName.isEmpty() && IsResolvedMediaPath(FFileName) && TFileUtil::FileExistsOrURL(FFileName))
    return true;
  // An item whose media file is missing still counts as existing when its text file is there.
  const QString &text = TextFileName();
  return !text.isEmpty() && IsResolvedMediaPath(text) && TFileUtil::FileExists(text);
}

bool TMedia::TextFileExists() const { return !TextFileName().isEmpty() && TFileUtil::FileExists(TextFileName()); }
bool TMedia::PlayListExists() const { return !ListFileName.isEmpty() && TFileUtil::FileExists(ListFileName); }

QString TMedia::ProcessName() const { return StrShorten(FFileName, 64); }

void TMedia::SetFadeID(const TDataID &AFadeID) {
  EditFade().SetID(AFadeID);
  // The fade now follows a chosen preset and is no longer personal. EditFade above has made the
  // part, so the pointer is set.
  FFade->IsPersonal = false;
  ValidateFade();
}

void TMedia::ValidateFade() {
  if (FFade) {
    FFade->ValidateFade();
  } else {
    // A cleared fade takes the values of the "Default" preset, when the presets hold one that
    // differs from it.
    auto fade = std::make_unique<TFade>();
    fade->ValidateFade();
    keepUnlessCleared(std::move(fade));
  }
  ClearMixDuration();
}

bool TMedia::ReplaceFadeID(const TDataID &FromID, const TDataID &ToID) {
  // An item without a fade answers with the cleared fade's identifier, so it matches when FromID
  // is that one. EditFade is reached only after a match, so other items do not gain a fade.
  if (Fade().ID() != FromID)
    return false;
  EditFade().SetID(ToID);
  ClearMixDuration();
  return true;
}
