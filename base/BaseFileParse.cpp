// Reading the file record from the joined row of the file select: the File columns by position
// (found once per result), the referenced records through their own readers.
#include "base/BaseFile.h"

#include "base/BaseFilePrivate.h"

#include <QDate>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace col = talvenor::base::filecol;

/// Positions of the File columns in one result; -1 where the result has none. Where a joined
/// row repeats a name, the first column (File's own) is the one found.
struct TBaseFile::RowLayout {
  int Title, Song, Path, Time, IntroTime, OutroTime, TrimStart, TrimEnd, TimeCreate, TimeChange, FileTimeCreate,
      FileTimeChange, UseTime, CD, Track, TextFile, Year, Size, Duration, Channels, SampleRate, Bitrate, WaveForm, Id,
      Name;
  /// While a list reads many rows: the texts read so far, so that the many records that name one
  /// artist, album or folder share its text instead of holding a copy each. Not owned.
  QSet<QString> *Texts = nullptr;
  /// The row carries the referenced tables' columns (the joined statement). Without them a row
  /// gives only the references' identifiers, and the list fills the references from their tables.
  bool Joined;
  /// File's identifier columns of the references, in the order of forEachFileReference.
  std::vector<int> ReferenceIds;

  explicit RowLayout(const TDBQuery &AData)
      : Title(AData.FieldIndex(col::Title)),
        Song(AData.FieldIndex(col::Song)),
        Path(AData.FieldIndex(col::Path)),
        Time(AData.FieldIndex(col::Time)),
        IntroTime(AData.FieldIndex(col::IntroTime)),
        OutroTime(AData.FieldIndex(col::OutroTime)),
        TrimStart(AData.FieldIndex(col::TrimStart)),
        TrimEnd(AData.FieldIndex(col::TrimEnd)),
        TimeCreate(AData.FieldIndex(col::TimeCreate)),
        TimeChange(AData.FieldIndex(col::TimeChange)),
        FileTimeCreate(AData.FieldIndex(col::FileTimeCreate)),
        FileTimeChange(AData.FieldIndex(col::FileTimeChange)),
        UseTime(AData.FieldIndex(col::UseTime)),
        CD(AData.FieldIndex(col::CD)),
        Track(AData.FieldIndex(col::Track)),
        TextFile(AData.FieldIndex(col::TextFile)),
        Year(AData.FieldIndex(col::Year)),
        Size(AData.FieldIndex(col::Size)),
        Duration(AData.FieldIndex(col::Duration)),
        Channels(AData.FieldIndex(col::Channels)),
        SampleRate(AData.FieldIndex(col::SampleRate)),
        Bitrate(AData.FieldIndex(col::Bitrate)),
        WaveForm(AData.FieldIndex(col::WaveForm)),
        Id(AData.FieldIndex(col::Id)),
        Name(AData.FieldIndex(col::Name)),
        Joined(AData.FieldIndex(QStringLiteral("Partition_Name")) >= 0 ||
               AData.FieldIndex(QStringLiteral("Artist_Name")) >= 0) {
    talvenor::base::forEachFileReference(
        [&](auto, const QString &Column) { ReferenceIds.push_back(AData.FieldIndex(Column)); });
  }
};

namespace {

// Integer columns are read from the row's text; anything else (or out of range) as before,
// through the converted value.
TInteger integerAt(const TDBQuery &AData, int Index) {
  if (const std::optional<qint64> value = AData.IntegerAt(Index);
      value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max())
    return TInteger(int(*value));
  if (AData.IsNull(Index))
    return TInteger();
  return TInteger(NullableToInteger(AData.Value(Index)));
}

TInt64 int64At(const TDBQuery &AData, int Index) {
  if (const std::optional<qint64> value = AData.IntegerAt(Index))
    return TInt64(*value);
  if (AData.IsNull(Index))
    return TInt64();
  return TInt64(AData.Value(Index).toLongLong());
}

TString stringAt(const TDBQuery &AData, int Index) {
  if (AData.IsNull(Index))
    return TString(QVariant());
  return TString(AData.AsString(Index));
}

/// "yyyy-MM-dd HH:mm:ss[.ffffff]" read digit by digit: a list of many files has four of these a
/// row. The zero date and anything else unreadable read as null, as the query's reader has it.
TDTime dateTimeAt(const TDBQuery &AData, int Index) {
  if (AData.IsNull(Index))
    return TDTime();
  // The server's text is ASCII (read as Latin-1: no decoding); other bytes are decoded as before.
  const QByteArrayView raw = AData.RawValue(Index);
  const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
  const QString text = ascii ? QString::fromLatin1(raw) : AData.AsString(Index);
  const auto number = [&text](int from, int count, bool &ok) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
      if (i >= text.size() || !text[i].isDigit()) {
        ok = false;
        return 0;
      }
      value = value * 10 + text[i].digitValue();
    }
    return value;
  };
  bool ok = text.size() >= 19;
  const QDate date(number(0, 4, ok), number(5, 2, ok), number(8, 2, ok));
  int ms = 0;
  if (text.size() > 20) {
    bool fractionOk = true;
    ms = int(text.mid(19).toDouble(&fractionOk) * 1000 + 0.5);
    if (!fractionOk)
      ms = 0;
  }
  const QTime time(number(11, 2, ok), number(14, 2, ok), number(17, 2, ok), std::min(ms, 999));
  if (!ok || !date.isValid() || !time.isValid())
    return TDTime();
  const TDateTime days = DateToDateTime(date);
  if (days < 0)  // before 30.12.1899 the day and the time of day are stored apart
    return TDTime(QDateTimeToDateTime(QDateTime(date, time)));
  return TDTime(days + TimeToDateTime(time));
}

/// The text of an earlier row equal to Value, in its place (the value stays the same).
void shareText(QSet<QString> &Texts, TString &Value) {
  if (Value.IsNull())
    return;
  const QString text = Value.AsString();
  const auto found = Texts.constFind(text);
  if (found == Texts.cend())
    Texts.insert(text);
  else
    Value = *found;
}

/// Calls Each with the member of every reference a file row names, in the table's order.
template <typename F>
void forEachReferenceMember(F &&Each) {
  talvenor::base::forEachFileReference([&](auto Member, const QString &) { Each(Member); });
}

/// Calls Each(reference, index) for each reference a file row names, in the same order.
template <typename F>
void forEachReference(TBaseFile &File, F &&Each) {
  size_t index = 0;
  forEachReferenceMember([&](auto Member) { Each(static_cast<TBaseData &>(File.*Member), index++); });
}

}  // namespace

void TBaseFile::ParseDataSet(const TDBQuery &AData) {
  const RowLayout layout(AData);
  parseRow(AData, layout);
  if (!layout.Joined)
    fillReferences(AData, {this});
}

namespace {

/// The statement that reads the rows of References' table with the given identifiers, as the
/// joined file statement sees them (an artist with its country and sex).
template <class R>
QString referenceSelectSQL(const R &Probe, const QStringList &Ids) {
  const QString table = QuoteIdentifier(Probe.TableName());
  const QString id = table + u'.' + QuoteIdentifier(Probe.IdColumn());
  QString sql = QStringLiteral("SELECT * FROM ") + table;
  if constexpr (std::is_same_v<R, TBaseArtist>)
    sql += QStringLiteral(" LEFT JOIN `Country` on (`Artist`.`Country_Id` = `Country`.`Country_Id`) LEFT JOIN `Sex` "
                          "on (`Artist`.`Sex_Id` = `Sex`.`Sex_Id`)");
  return sql + QStringLiteral(" WHERE ") + id + QStringLiteral(" IN ( ") + Ids.join(u',') + QStringLiteral(" )");
}

/// Identifiers per statement.
constexpr qsizetype kReferenceChunk = 2000;

/// The distinct identifiers the files' reference holds, in order.
template <class R>
QList<int> wantedIds(const std::vector<TBaseFile *> &Files, R TBaseFile::*Member) {
  // Sorted once rather than hashed: a list of many files names few distinct rows many times.
  QList<int> ids;
  ids.reserve(qsizetype(Files.size()));
  for (const TBaseFile *file : Files)
    if ((file->*Member).DBID.IsNotNull())
      ids.append((file->*Member).DBID.AsInteger());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

/// The statements that read the rows of those identifiers.
template <class R>
QStringList referenceStatements(const QList<int> &Ids) {
  const R probe;
  QStringList statements;
  for (qsizetype from = 0; from < Ids.size(); from += kReferenceChunk) {
    QStringList texts;
    for (qsizetype i = from; i < std::min(Ids.size(), from + kReferenceChunk); ++i)
      texts << QString::number(Ids[i]);
    statements << referenceSelectSQL(probe, texts);
  }
  return statements;
}

/// Fills one reference of every file from its table. The files hold the identifiers their rows
/// name. A row found gives the reference as the joined row would; a null or dangling identifier
/// gives the joined row's NULL columns, the identifier kept where the file row has a column of
/// that name (the joined row's first column of the name is File's).
template <class R>
void fillReference(const TDBQuery &Rows, const std::vector<TBaseFile *> &Files, R TBaseFile::*Member) {
  TDBConnection &Connection = Rows.Connection();
  const bool IdInFileRow = Rows.FieldIndex(R().IdColumn()) >= 0;
  QHash<int, std::shared_ptr<R>> found;
  TDBQuery query(Connection);
  for (const QString &statement : referenceStatements<R>(wantedIds(Files, Member))) {
    query.SetSQL(statement);
    query.Execute();
    for (; !query.Eof(); query.Next()) {
      auto record = std::make_shared<R>();
      record->ParseDataSet(query);
      found.insert(record->DBID.AsInteger(), record);
    }
    query.Close();
  }
  // The joined row's NULL columns: a query without a row reads every column as null.
  R null;
  null.ParseDataSet(TDBQuery(Connection));
  for (TBaseFile *file : Files) {
    R &reference = file->*Member;
    const TInteger id = reference.DBID;
    const auto at = id.IsNotNull() ? found.constFind(id.AsInteger()) : found.constEnd();
    const R &source = at != found.constEnd() ? **at : null;
    reference.Assign(source);
    if (at == found.constEnd())
      reference.DBID = IdInFileRow ? id : TInteger();
    if constexpr (std::is_same_v<R, TBaseFade>) {
      reference.Fade.Assign(source.Fade);
      reference.StoreOldValues();
    }
  }
}

}  // namespace

void TBaseFile::fillReferences(const TDBQuery &AData, const std::vector<TBaseFile *> &Files) {
  forEachReferenceMember([&](auto Member) { fillReference(AData, Files, Member); });
  for (TBaseFile *file : Files) {
    file->ToFade();
    file->noteLoadState();
  }
}

QStringList talvenor::base::fileReferenceStatements(const TBaseFileList &Files) {
  const std::vector<TBaseFile *> files(Files.begin(), Files.end());
  QStringList statements;
  forEachReferenceMember([&](auto Member) {
    using R = std::remove_reference_t<decltype(std::declval<TBaseFile &>().*Member)>;
    statements << referenceStatements<R>(wantedIds(files, Member));
  });
  return statements;
}

void TBaseFile::parseRow(const TDBQuery &AData, const RowLayout &L) {
  DBID = integerAt(AData, L.Id);
  Name = stringAt(AData, L.Name);
  Title = stringAt(AData, L.Title);
  Song = stringAt(AData, L.Song);
  Folder = stringAt(AData, L.Path);
  DurationMs = int64At(AData, L.Time);
  IntroMs = integerAt(AData, L.IntroTime);
  OutroMs = integerAt(AData, L.OutroTime);
  TrimStartMs = TInteger(integerAt(AData, L.TrimStart).AsInteger());
  TrimEndMs = TInteger(integerAt(AData, L.TrimEnd).AsInteger());
  DBTimeCreate = dateTimeAt(AData, L.TimeCreate);
  DBTimeChange = dateTimeAt(AData, L.TimeChange);
  FileTimeCreate = dateTimeAt(AData, L.FileTimeCreate);
  FileTimeChange = dateTimeAt(AData, L.FileTimeChange);
  const TInteger useTime = integerAt(AData, L.UseTime);
  FixedDuration = useTime.IsNull() ? TBoolean() : TBoolean(useTime.AsInteger() != 0);
  CD = stringAt(AData, L.CD);
  Track = integerAt(AData, L.Track);
  TextFile = stringAt(AData, L.TextFile);
  Year = integerAt(AData, L.Year);
  FileSize = int64At(AData, L.Size);
  RealDurationMs = int64At(AData, L.Duration);
  Channels = integerAt(AData, L.Channels);
  SampleRate = integerAt(AData, L.SampleRate);
  Bitrate = integerAt(AData, L.Bitrate);
  // The text itself stays in the base: the record holds a link to its own row. Without the
  // marker column the link stands until asked whether the row holds a waveform at all.
  FWaveFormUnknown = L.WaveForm < 0 && DBID.IsNotNull();
  if (FWaveFormUnknown || !AData.IsNull(L.WaveForm))
    WaveForm = QStringLiteral("DB=") + DBID.AsString();
  FLoadedWaveFormHash = 0;
  FLoadedWaveFormLength = -1;

  if (!L.Joined) {
    // The references' identifiers only: TBaseFileList fills the rest from their tables, then
    // makes the fade and takes the state.
    forEachReference(
        *this, [&](TBaseData &Reference, size_t Index) { Reference.DBID = integerAt(AData, L.ReferenceIds[Index]); });
    if (L.Texts)
      for (TString *text : {&Folder, &CD})
        shareText(*L.Texts, *text);
    return;
  }
  // The artist with its country and sex.
  forEachReference(*this, [&](TBaseData &Reference, size_t) { Reference.ParseDataSet(AData); });
  if (L.Texts) {
    // The texts that rows repeat; names, titles and songs of files are mostly their own.
    for (TString *text :
         {&Folder, &CD, &Partition.Name, &Partition.Folder, &Artist.Name, &Artist.Comment, &Artist.Country.Name,
          &Artist.Sex.Name, &Album.Name, &Style.Name, &Mood.Name, &Info.Name, &Rate.Name, &Tempo.Name, &FileType.Name,
          &Composer.Name, &TextAuthor.Name, &Producer.Name, &BaseFade.Name})
      shareText(*L.Texts, *text);
  }

  ToFade();
  noteLoadState();
}

namespace {

/// Empty file records made on helper threads while the rows are read. A new record costs more
/// than reading its row into it: the constructors write every byte of ~5 KB of fresh memory,
/// which the kernel zeroes first. The rows themselves are read on the calling thread only.
/// For a streamed result the number of rows is not known: the helpers then keep only a bounded
/// number of records ready ahead, and what is left when the rows end is freed.
class TEmptyFiles {
public:
  /// ALimit: the records wanted at most; negative when not known.
  explicit TEmptyFiles(qint64 ALimit) : FRemaining(ALimit < 0 ? std::numeric_limits<qint64>::max() : ALimit) {}
  ~TEmptyFiles() {
    for (std::jthread &worker : FWorkers)
      worker.request_stop();
    FWorkers.clear();  // joins; what was made and not taken is freed with the members
  }

  /// Starts AThreads helpers (once).
  void Start(int AThreads) {
    if (!FWorkers.empty() || AThreads <= 0)
      return;
    {
      std::lock_guard lock(FLock);
      FRunning = AThreads;
    }
    for (int t = 0; t < AThreads; ++t)
      FWorkers.emplace_back([this](std::stop_token Stop) { make(Stop); });
  }
  bool Started() const { return !FWorkers.empty(); }

  /// A new empty record: one made beside, else one made here (never waits while records are
  /// still to be made and none is ready).
  std::unique_ptr<TBaseFile> Take() {
    if (FTaken.empty()) {
      std::unique_lock lock(FLock);
      for (;;) {
        if (!FReady.empty()) {
          FTaken = std::move(FReady.front());
          FReady.pop_front();
          std::reverse(FTaken.begin(), FTaken.end());  // taken from the back, in the order made
          // Helpers that wait for room are woken only once half the records ahead are used:
          // each wake-up costs the reading thread its turn on a busy machine.
          if (FWaitingForRoom > 0 && FReady.size() <= kAhead / 2)
            FRoom.notify_all();
          break;
        }
        if (FRemaining.fetch_sub(1) > 0 || FRunning == 0) {
          lock.unlock();
          return std::make_unique<TBaseFile>();
        }
        FReaderWaiting = true;
        FChanged.wait(lock);
        FReaderWaiting = false;
      }
    }
    std::unique_ptr<TBaseFile> file = std::move(FTaken.back());
    FTaken.pop_back();
    return file;
  }

private:
  static constexpr qint64 kChunk = 256;
  /// Chunks kept ready at most: records a streamed result may leave unused.
  static constexpr size_t kAhead = 8;

  void make(const std::stop_token &Stop) {
    try {
      while (!Stop.stop_requested()) {
        {
          std::unique_lock lock(FLock);
          if (FReady.size() >= kAhead) {
            ++FWaitingForRoom;
            FRoom.wait(lock, Stop, [this] { return FReady.size() <= kAhead / 2; });
            --FWaitingForRoom;
          }
        }
        if (Stop.stop_requested())
          break;
        const qint64 left = FRemaining.fetch_sub(kChunk);
        if (left <= 0)
          break;
        std::vector<std::unique_ptr<TBaseFile>> chunk;
        chunk.reserve(size_t(std::min(kChunk, left)));
        for (qint64 i = 0; i < std::min(kChunk, left); ++i)
          chunk.push_back(std::make_unique<TBaseFile>());
        std::lock_guard lock(FLock);
        FReady.push_back(std::move(chunk));
        if (FReaderWaiting)
          FChanged.notify_one();
      }
    } catch (...) {
      // Out of memory here: the reading thread makes the rest itself (and meets the error).
    }
    std::lock_guard lock(FLock);
    --FRunning;
    FChanged.notify_all();
  }

  std::atomic<qint64> FRemaining;
  std::mutex FLock;
  /// The reading thread waits here for a chunk (only while a stored result's last records are
  /// still being made), the helpers for room ahead.
  std::condition_variable_any FChanged;
  std::condition_variable_any FRoom;
  bool FReaderWaiting = false;
  int FWaitingForRoom = 0;
  std::deque<std::vector<std::unique_ptr<TBaseFile>>> FReady;
  int FRunning = 0;
  std::vector<std::unique_ptr<TBaseFile>> FTaken;
  std::vector<std::jthread> FWorkers;  // last: stopped and joined first
};

/// Rows per helper thread; fewer rows are read without helpers.
constexpr qint64 kRowsPerHelper = 4000;
/// Rows between two questions to StopAsked: a few milliseconds of reading.
constexpr size_t kRowsBetweenStops = 1000;

/// Helper threads for a result of Rows rows (negative: not known, but long): none for short lists.
int helperThreads(qint64 Rows) {
  const int cores = int(std::thread::hardware_concurrency());
  const qint64 wanted = Rows < 0 ? 3 : Rows / kRowsPerHelper;
  return int(std::clamp<qint64>(std::min<qint64>(wanted, cores - 1), 0, 3));
}

}  // namespace

void TBaseFileList::ReadStreamed(TDBQuery &AQuery) {
  const int before = Count();
  AQuery.ExecuteStreaming();
  try {
    if (AQuery.HasData())
      ParseDataSet(AQuery);
  } catch (...) {
    AQuery.Close();
    while (Count() > before)
      Delete(Count() - 1);
    throw;
  }
  AQuery.Close();
}

void TBaseFileList::ParseDataSet(TDBQuery &AData) {
  TBaseFile::RowLayout layout(AData);
  QSet<QString> texts;
  layout.Texts = &texts;
  // A stored result's whole count (rows before the current one only make a few records too
  // many); a streamed one counts only the rows fetched so far: its helpers start once the rows
  // read show a long result.
  const qint64 rows = AData.RecordCount();
  const bool counted = rows >= kRowsPerHelper;
  TEmptyFiles empty(counted ? rows : -1);
  if (counted)
    empty.Start(helperThreads(rows));
  std::vector<TBaseFile *> read;
  for (; !AData.Eof(); AData.Next()) {
    if (StopAsked && read.size() % kRowsBetweenStops == 0 && StopAsked())
      throw EReadStopped();
    if (qint64(read.size()) == kRowsPerHelper && !empty.Started())
      empty.Start(helperThreads(-1));
    std::unique_ptr<TBaseFile> item = empty.Take();
    item->List = this;
    item->parseRow(AData, layout);
    read.push_back(item.get());
    Add(std::move(item), false, -1);  // raises for a duplicate identifier
  }
  if (!layout.Joined)
    TBaseFile::fillReferences(AData, read);
  if (SortByName)
    Sort();
}
