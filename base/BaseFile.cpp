// The file record: its parts, clearing and copying, the columns of table File, the state text
// and the waveform link.
#include "base/BaseFile.h"

#include "base/BasePrivate.h"
#include "base/BaseFilePrivate.h"
#include "base/BaseRecordPool.h"
#include "foundation/TimeUtil.h"
#include "media/Class_InfoData.h"
#include "media/Class_TagData.h"

#include <QHash>

#include <limits>

using talvenor::base::assignSource;
using talvenor::base::durationColumn;
using talvenor::base::timeColumn;

namespace {

// A record whose stored waveform sits in row 12 holds the text "DB=12".
const QString kWaveFormLinkPrefix = QStringLiteral("DB=");

}  // namespace

// Made on first use and never deleted, so a record destroyed while the program shuts down can
// still hand its block back.
talvenor::base::TRecordPool &talvenor::base::fileRecordPool() {
  static auto *pool = new TRecordPool(sizeof(TBaseFile));
  return *pool;
}

TBaseFile::TBaseFile() {
  Table = tblFile;
  BaseFade.Owner = this;
  Clear();
}

// Defined here because the unique_ptr members need the complete TTagData and TInfoData, which the
// header only declares.
TBaseFile::~TBaseFile() = default;

// Code that must not create the object, such as Assign reading its source, tests FTagData itself
// instead of calling this.
TTagData &TBaseFile::TagData() {
  if (!FTagData)
    FTagData = std::make_unique<TTagData>();
  return *FTagData;
}

TInfoData &TBaseFile::InfoData() {
  if (!FInfoData)
    FInfoData = std::make_unique<TInfoData>();
  return *FInfoData;
}

void TBaseFile::Clear() {
  // Saved across the base Clear and put back after it. The load state is not reset here, so
  // IsStateChanged compares the emptied record with the row as it was last read.
  const TInteger dbid = DBID;
  const TString name = Name;
  TBaseData::Clear();
  DBID = dbid;
  Name = name;
  ClearData(true, true, true);
  FileType.Clear();
  // Only the DBID goes, and a null one means the archive.
  Partition.DBID = TInteger();
  Folder = TString();
  TextFile = TString();
  DurationMs = TInt64();
  FixedDuration = TBoolean();
  Tempo.Clear();
}

void TBaseFile::ClearData(bool ClearInfo, bool ClearData, bool ClearFade) {
  // The technical data group also holds the waveform and both pairs of times.
  if (ClearInfo) {
    Bitrate = TInteger();
    Channels = TInteger();
    RealDurationMs = TInt64();
    FileSize = TInt64();
    SampleRate = TInteger();
    WaveForm = TString();
    // A null waveform is a definite answer, so the presence no longer counts as unknown.
    FWaveFormUnknown = false;
    DBTimeCreate = TDTime();
    DBTimeChange = TDTime();
    FileTimeCreate = TDTime();
    FileTimeChange = TDTime();
  }
  if (ClearData) {
    Song = TString();
    Title = TString();
    Year = TInteger();
    Track = TInteger();
    CD = TString();
    Comment = TString();
    for (TBaseData *reference : std::initializer_list<TBaseData *>{&Artist, &Album, &Style, &Composer, &TextAuthor,
                                                                   &Producer, &Rate, &Mood, &Info})
      reference->Clear();
  }
  // Intro, outro and trim marks are positions that go with the fade, so they are dropped together
  // with it.
  if (ClearFade) {
    BaseFade.Clear();
    IntroMs = TInteger();
    OutroMs = TInteger();
    TrimStartMs = TInteger();
    TrimEndMs = TInteger();
  }
}

void TBaseFile::Assign(const TAbstractData &Value) {
  TBaseData::Assign(Value);
  // Raises for a source of another class; by then the base part has already been copied.
  const TBaseFile &source = assignSource<TBaseFile>(Value);
  Album.Assign(source.Album);
  Artist.Assign(source.Artist);
  BaseFade.Assign(source.BaseFade);
  BaseFade.Fade.Assign(source.BaseFade.Fade);
  BaseFade.OldPersonal = source.BaseFade.OldPersonal;
  BaseFade.OldDBID = source.BaseFade.OldDBID;
  Bitrate = source.Bitrate;
  CD = source.CD;
  Channels = source.Channels;
  Comment = source.Comment;
  Composer.Assign(source.Composer);
  DBTimeChange = source.DBTimeChange;
  DBTimeCreate = source.DBTimeCreate;
  DurationMs = source.DurationMs;
  FileSize = source.FileSize;
  FileTimeChange = source.FileTimeChange;
  FileTimeCreate = source.FileTimeCreate;
  FileType.Assign(source.FileType);
  FixedDuration = source.FixedDuration;
  Folder = source.Folder;
  Info.Assign(source.Info);
  // Tests the pointer, so a source without technical data does not get an empty object, and this
  // record drops what it held before.
  if (source.FInfoData)
    InfoData().Assign(*source.FInfoData);
  else
    FInfoData.reset();
  IntroMs = source.IntroMs;
  Mood.Assign(source.Mood);
  OutroMs = source.OutroMs;
  Partition.Assign(source.Partition);
  Producer.Assign(source.Producer);
  Rate.Assign(source.Rate);
  RealDurationMs = source.RealDurationMs;
  SampleRate = source.SampleRate;
  Song = source.Song;
  Style.Assign(source.Style);
  if (source.FTagData)
    TagData().Assign(*source.FTagData);
  else
    FTagData.reset();
  Tempo.Assign(source.Tempo);
  TextAuthor.Assign(source.TextAuthor);
  TextFile = source.TextFile;
  Title = source.Title;
  Track = source.Track;
  TrimEndMs = source.TrimEndMs;
  TrimStartMs = source.TrimStartMs;
  WaveForm = source.WaveForm;
  Year = source.Year;
  // The copy holds the same text the source loaded from its row.
  FLoadedWaveFormHash = source.FLoadedWaveFormHash;
  FLoadedWaveFormLength = source.FLoadedWaveFormLength;
  FWaveFormUnknown = source.FWaveFormUnknown;
}

// ---------------------------------------------------------------------------------------------
// Columns

namespace col = talvenor::base::filecol;

void TBaseFile::FillFields() {
  TBaseData::FillFields();
  // FillFields, FillQuery and appendStateText all walk the same list of member and column pairs,
  // so a reference listed there is named, written and compared alike. The member comes as auto
  // because the references have different classes.
  talvenor::base::forEachFileReference([this](auto, const QString &Column) { Fields.Add(Column); });
  Fields.Append({col::Path, col::TextFile, col::Title, col::Song, col::Time, col::OutroTime, col::IntroTime,
                 col::TrimStart, col::TrimEnd, col::UseTime, col::CD, col::Track, col::Year, col::Size, col::Duration,
                 col::Channels, col::SampleRate, col::Bitrate});
  // The record's own link stands for the stored text, which stays as it is.
  if (!IsOwnWaveFormLink())
    Fields.Add(col::WaveForm);
  Fields.Append({col::TimeCreate, col::TimeChange, col::FileTimeCreate, col::FileTimeChange});
}

bool TBaseFile::FillQuery(TDBQuery &Query) {
  const bool result = TBaseData::FillQuery(Query);
  // The corrected folder goes into the record too, not just into the parameter, so the record and
  // its row agree after the save.
  if (const QString folder = Folder.AsString(); BaseFolderPath(folder) != folder)
    Folder = BaseFolderPath(folder);
  const auto set = [&Query](const QString &column, const QVariant &value) {
    Query.ParamByName(column).SetValue(value);
  };
  talvenor::base::forEachFileReference(
      [&](auto Member, const QString &Column) { set(Column, (this->*Member).DBID.AsVariant()); });
  set(col::Path, Folder.AsVariant());
  set(col::TextFile, TextFile.AsVariant());
  set(col::Title, Title.AsVariant());
  set(col::Song, Song.AsVariant());
  set(col::Time, durationColumn(DurationMs));
  set(col::OutroTime, OutroMs.AsVariant());
  set(col::IntroTime, IntroMs.AsVariant());
  set(col::TrimStart, TrimStartMs.AsVariant());
  set(col::TrimEnd, TrimEndMs.AsVariant());
  // A flag column: it gets 1 or 0, never NULL.
  Query.ParamByName(col::UseTime).SetAsInteger(FixedDuration.AsBoolean() ? 1 : 0);
  set(col::CD, CD.AsVariant());
  set(col::Track, Track.AsVariant());
  set(col::Year, Year.AsVariant());
  set(col::Size, FileSize.AsVariant());
  set(col::Duration, durationColumn(RealDurationMs));
  set(col::Channels, Channels.AsVariant());
  set(col::SampleRate, SampleRate.AsVariant());
  set(col::Bitrate, Bitrate.AsVariant());
  // Follows the list FillFields made: while the record holds its own link the column is not in the
  // statement, and there is no parameter to set.
  if (Fields.Names().contains(col::WaveForm)) {
    if (IsWaveFormLink()) {
      // Another row's link (a copied record): its text is written, never the link itself; a
      // row without one (its presence may not have been known) gives NULL.
      TDBQuery own(Query.Connection());
      // Read through a second query on the same connection, since Query is in the middle of being
      // filled. A null text becomes NULL, while an empty one stays an empty text.
      const QString text = talvenor::base::selectWaveForm(own, WaveFormLinkID());
      set(col::WaveForm, text.isNull() ? QVariant() : QVariant(text));
    } else {
      set(col::WaveForm, WaveForm.AsVariant());
    }
  }
  set(col::TimeCreate, timeColumn(DBTimeCreate));
  set(col::TimeChange, timeColumn(DBTimeChange));
  set(col::FileTimeCreate, timeColumn(FileTimeCreate));
  set(col::FileTimeChange, timeColumn(FileTimeChange));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Path, durations, channels

QString TBaseFile::FullFileName() const {
  const QString folder = Folder.AsString();
  // "/music/" and "a.mp3" give "/music/a.mp3", and so does "/music" without its delimiter.
  if (folder.isEmpty())
    return Name.AsString();
  // A folder a Windows peer stored ends with "\": it gets no second delimiter.
  if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
    return folder + Name.AsString();
  return folder + u'/' + Name.AsString();
}

void TBaseFile::SetFullFileName(const QString &AValue) {
  // "/music/a.mp3" splits into Folder "/music/" and Name "a.mp3". Without a slash the index is -1,
  // so the whole value becomes the name and the folder is empty. A backslash does not split.
  const qsizetype slash = AValue.lastIndexOf(u'/');
  Name = AValue.mid(slash + 1);
  Folder = AValue.left(slash + 1);
}

TDateTime TBaseFile::DurationDT() const { return TTimeUtil::MSecToTime(DurationMs.AsInt64()); }

qint64 TBaseFile::GetMixDurationMs() const {
  const TSimpleFade &simple = BaseFade.Fade.Simple;
  qint64 result = DurationMs.AsInt64();
  // With a duration of 200000, an in-start of 5000 and an out-mix of 3000 the result is 192000.
  // When a subtraction overflows, a negative part can only have pushed the result past the upper
  // bound and a positive one past the lower, which picks the limit.
  for (const qint64 part : {simple.GetValue(wmInStart), simple.GetValue(wmOutMix)})
    if (__builtin_sub_overflow(result, part, &result))
      result = part < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  return result;
}

QString TBaseFile::GetChannelsStr() const {
  if (Channels.IsNull())
    return {};
  const int code = Channels.AsInteger();
  // Checked before the cast below, so a stray number in the column never becomes an enum value
  // outside the type. Code 1 maps to the channel type with value 0.
  if (code < 1 || code > int(TChannelType::ctUnknown) + 1)
    return {};
  return GetChannelTypeCaption(TChannelType(code - 1));
}

// ---------------------------------------------------------------------------------------------
// State

QString TBaseFile::GetStateText() const {
  QString text;
  text.reserve(256);
  appendStateText(text);
  return text;
}

// Builds the text that decides whether a record counts as changed. Each part ends with a comma, so
// an empty value still keeps its place. DBTimeCreate, DBTimeChange and Comment are not in it: a
// change to those alone leaves the record unchanged. A new column that should trigger a save has
// to be added here as well.
void TBaseFile::appendStateText(QString &text) const {
  const auto add = [&text](const QString &part) {
    text += part;
    text += u',';
  };
  talvenor::base::forEachFileReference([&](auto Member, const QString &) { add((this->*Member).DBID.AsString()); });
  add(Name.AsString());
  add(Folder.AsString());
  add(TextFile.AsString());
  add(Song.AsString());
  add(DurationMs.AsString());
  add(IntroMs.AsString());
  add(OutroMs.AsString());
  // A NULL trim is read as 0 and written back as null: both are "no trim".
  add(QString::number(TrimStartMs.AsInteger()));
  add(QString::number(TrimEndMs.AsInteger()));
  add(FixedDuration.AsString());
  add(CD.AsString());
  add(Track.AsString());
  add(Year.AsString());
  add(FileSize.AsString());
  add(RealDurationMs.AsString());
  add(Channels.AsString());
  add(SampleRate.AsString());
  add(Bitrate.AsString());
  add(Title.AsString());
  // The waveform by its length; the own link and the text loaded from the own row are the same
  // stored waveform.
  const QString wave = WaveForm.AsString();
  // Swapping the link for its loaded text therefore changes nothing, while a new waveform of 4000
  // characters adds "4000". An empty loaded text is left to the other branch and adds "0", the
  // same as a null waveform.
  if (IsOwnWaveFormLink() || (IsLoadedWaveForm(wave) && !wave.isEmpty()))
    add(QStringLiteral("DB"));
  else
    add(QString::number(wave.size()));
  // 17 significant digits are enough to tell any two doubles apart, so even the smallest change of
  // a file time shows.
  const auto time = [](const TDTime &value) {
    return value.IsNull() ? QString() : QString::number(value.AsDateTime(), 'g', 17);
  };
  add(time(FileTimeCreate));
  add(time(FileTimeChange));
}

// A list of a whole base holds one state per record: the hash and length of the text stand for
// it (two different states with one 64-bit hash and one length are not to be expected).
bool TBaseFile::IsStateChanged() const {
  // No row was ever read into this record, so there is nothing it could be equal to.
  if (FLoadStateLength < 0)
    return true;
  const QString text = GetStateText();
  // The cheap length comparison comes first; the hash is computed only when the lengths agree.
  return text.size() != FLoadStateLength || qHash(text) != FLoadStateHash;
}

void TBaseFile::noteLoadState() {
  // One buffer per thread: the state is only hashed here.
  thread_local QString text;
  // Keeps the capacity, so loading many records does not allocate a new buffer for each one.
  text.resize(0);
  appendStateText(text);
  FLoadStateHash = qHash(text);
  FLoadStateLength = text.size();
}

void *TBaseFile::operator new(std::size_t Size) {
  // The pool hands out blocks of exactly sizeof(TBaseFile), which a larger descendant would
  // overrun.
  if (Size != sizeof(TBaseFile))
    return ::operator new(Size);
  return talvenor::base::fileRecordPool().Allocate();
}

// The destructor is virtual, so Size is that of the object's real class even when it is deleted
// through a base pointer. It must be tested just as in operator new, or a block would go back to
// the wrong allocator.
void TBaseFile::operator delete(void *Pointer, std::size_t Size) {
  // Unsized: clang does not declare the sized global form without -fsized-deallocation.
  if (Size != sizeof(TBaseFile))
    ::operator delete(Pointer);
  else
    talvenor::base::fileRecordPool().Free(Pointer);
}

bool TBaseFile::IsWaveFormLink() const {
  // The prefix alone is not enough: IsCommon has to be set as well, so an ordinary text that
  // happens to begin with "DB=" is not taken for a link.
  return !WaveForm.IsNull() && WaveForm.IsCommon &&
         WaveForm.AsString().startsWith(kWaveFormLinkPrefix, Qt::CaseInsensitive);
}

int TBaseFile::WaveFormLinkID() const {
  QString text = WaveForm.AsString();
  // "DB=12" leaves "12" and gives 12.
  text.remove(kWaveFormLinkPrefix, Qt::CaseSensitive);
  bool ok = false;
  const int id = text.toInt(&ok);
  return ok ? id : 0;
}

bool TBaseFile::IsOwnWaveFormLink() const {
  // A DBID of 0 is ruled out because WaveFormLinkID also gives 0 for a link it cannot read, and
  // the two would otherwise match.
  return IsWaveFormLink() && DBID.IsNotNull() && DBID.AsInteger() != 0 && WaveFormLinkID() == DBID.AsInteger();
}

bool TBaseFile::IsLoadedWaveForm(const QString &Text) const {
  // The text itself is not kept, only its length and hash, so a record does not hold a long
  // waveform twice.
  return HasLoadedWaveForm() && FLoadedWaveFormLength == Text.size() && FLoadedWaveFormHash == qHash(Text);
}

// The flag only matters while the own link is held. Once another waveform has replaced the link,
// the record knows what it holds, even with the flag still set.
bool TBaseFile::IsWaveFormKnown() const { return !FWaveFormUnknown || !IsOwnWaveFormLink(); }

void TBaseFile::TakeWaveFormPresence(bool Stored) {
  if (IsWaveFormKnown())
    return;
  // Must be asked before the waveform is touched: losing the link turns its part of the state text
  // from "DB" into "0", and the record would then look edited.
  const bool unchanged = FLoadStateLength >= 0 && !IsStateChanged();
  FWaveFormUnknown = false;
  if (Stored)
    return;
  TFade &fade = BaseFade.Fade;
  // The fade is cleared only if it carries this very link; a different waveform set there is kept.
  if (fade.WaveFormLink == WaveForm.AsString()) {
    fade.HasWaveForm = false;
    fade.WaveFormLink.clear();
  }
  WaveForm = TString();
  // Takes the state again without the link, so that the answer from the database does not count as
  // an edit. A record that already had changes keeps its old load state and stays changed.
  if (unchanged)
    noteLoadState();
}

void TBaseFile::TakeLoadedWaveForm(const QString &Text) {
  // Asked before the assignment, which overwrites the link it looks at. Text from another row's
  // link is taken too, but not noted as loaded, since for this row it is a new waveform.
  const bool own = IsOwnWaveFormLink();
  WaveForm = Text;
  if (own) {
    // Hashes the value as WaveForm gives it back, which is the form appendStateText later passes
    // to IsLoadedWaveForm.
    FLoadedWaveFormHash = qHash(WaveForm.AsString());
    FLoadedWaveFormLength = WaveForm.AsString().size();
  }
}
