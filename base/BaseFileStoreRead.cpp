// The file operations that read (TBaseFileStore): the joined file statement, the stored waveform of
// one file, the files of partitions, one file by name and folder.
#include "base/BaseFileStore.h"

#include "base/BaseFilePrivate.h"
#include "base/BaseFile.h"
#include "base/BasePrivate.h"

#include <algorithm>

#include <QSet>
#include <QStringList>

namespace col = talvenor::base::filecol;

namespace {

// File's columns are named one by one to leave the waveform out: a list keeps a link to each row
// and fetches the text for one file at a time.
const QString &fileColumnsSQL() {
  static const QString columns = [] {
    // clang-format off
    const QStringList fileColumns{
        col::Id,         col::Name,       col::Path,       col::Time,         col::UseTime,     col::TypeId,
        col::CD,         col::Track,      col::IntroTime,  col::OutroTime,    col::FadeId,      col::PartitionId,
        col::TempoId,     col::Song,       col::ArtistId,   col::AlbumId,      col::Year,        col::StyleId,
        col::MoodId,     col::RateId,     col::InfoId,     col::Comment,      col::TextFile,    col::Size,
        col::Duration,   col::Channels,   col::SampleRate, col::Bitrate,      col::ComposerId,  col::TextAuthorId,
        col::ProducerId, col::Title,      col::TrimStart,  col::TrimEnd,      col::TimeCreate,
        col::TimeChange, col::FileTimeChange, col::FileTimeCreate};
    // clang-format on
    QStringList select;
    for (const QString &column : fileColumns)
      select << QStringLiteral("`File`.`%1`").arg(column);
    return select.join(QStringLiteral(", "));
  }();
  return columns;
}

const QString kReferenceJoins =
    QStringLiteral(" LEFT JOIN `Fade` on (`File`.`Fade_Id` = `Fade`.`Fade_Id`) LEFT JOIN `Partition` on "
                   "(`File`.`Partition_Id` = `Partition`.`Partition_Id`) LEFT JOIN `Artist` on (`File`.`Artist_Id` = "
                   "`Artist`.`Artist_Id`) LEFT JOIN `Album` on (`File`.`Album_Id` = `Album`.`Album_Id`) LEFT JOIN "
                   "`Style` on (`File`.`Style_Id` = `Style`.`Style_Id`) LEFT JOIN `Type` on (`File`.`Type_Id` = "
                   "`Type`.`Type_Id`) LEFT JOIN `Mood` on (`File`.`Mood_Id` = `Mood`.`Mood_Id`) LEFT JOIN `Rate` on "
                   "(`File`.`Rate_Id` = `Rate`.`Rate_Id`) LEFT JOIN `Info` on (`File`.`Info_Id` = `Info`.`Info_Id`) "
                   "LEFT JOIN `Temp` on (`File`.`Temp_Id` = `Temp`.`Temp_Id`) LEFT JOIN `TextAuthor` on "
                   "(`File`.`Text_Author_Id` = `TextAuthor`.`TextAuthor_Id`) LEFT JOIN `Producer` on "
                   "(`File`.`Producer_Id` = `Producer`.`Producer_Id`) LEFT JOIN `Composer` on (`File`.`Composer_Id` = "
                   "`Composer`.`Composer_Id`) LEFT JOIN `Country` on (Artist.`Country_Id` = `Country`.`Country_Id`) "
                   "LEFT JOIN `Sex` on (Artist.`Sex_Id` = `Sex`.`Sex_Id`)");

QString withWhere(const QString &Statement, const QString &WHERE) {
  return WHERE.isEmpty() ? Statement : Statement + QStringLiteral(" WHERE ") + WHERE;
}

}  // namespace

QString TBaseFileStore::FileSelectSQL(const QString &WHERE) {
  static const QString statement = [] {
    QString select = QStringLiteral("SELECT ") + fileColumnsSQL();
    for (const char *table : {"Fade", "Partition", "Artist", "Album", "Style", "Type", "Mood", "Rate", "Info", "Temp",
                              "TextAuthor", "Producer", "Composer", "Country", "Sex"})
      select += QStringLiteral(", `%1`.*").arg(QLatin1String(table));
    return select + QStringLiteral(" FROM `File` ") + kReferenceJoins;
  }();
  return withWhere(statement, WHERE);
}

// -- File lists read narrow
QString TBaseFileStore::FileRowsSQL(const QString &WHERE, bool JoinReferences) {
  static const QString alone = QStringLiteral("SELECT ") + fileColumnsSQL() + QStringLiteral(" FROM `File`");
  static const QString joined =
      QStringLiteral("SELECT ") + fileColumnsSQL() + QStringLiteral(" FROM `File` ") + kReferenceJoins;
  return withWhere(JoinReferences ? joined : alone, WHERE);
}

namespace {

/// A read-only transaction whose reads all see the base as it stood at its start; none when the
/// session runs a transaction already (its reads are consistent by themselves).
class TReadSnapshot {
public:
  explicit TReadSnapshot(TDBConnection &AConnection) : FConnection(AConnection) {
    if (FConnection.InTransaction())
      return;
    TDBQuery query(FConnection);
    // For the next transaction only; the snapshot holds only under repeatable read.
    query.SetSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    query.Execute();
    query.SetSQL(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    query.Execute();
    FStarted = true;
  }
  ~TReadSnapshot() {
    if (!FStarted)
      return;
    try {
      end(QStringLiteral("ROLLBACK"));
    } catch (...) {  // a lost session took the transaction with it
    }
  }
  void Commit() {
    if (FStarted)
      end(QStringLiteral("COMMIT"));
  }

private:
  void end(const QString &Statement) {
    FStarted = false;
    TDBQuery query(FConnection);
    query.SetSQL(Statement);
    query.Execute();
  }
  TDBConnection &FConnection;
  bool FStarted = false;
};

}  // namespace

void TBaseFileStore::ReadFileRows(TBaseFileList &BaseFiles, const QString &SQL) {
  auto lock = FSession.Lock();
  TReadSnapshot snapshot(FSession);
  TDBQuery &query = FSession.Query();
  query.SetSQL(SQL);
  BaseFiles.ReadStreamed(query);
  snapshot.Commit();
}
// -- end of file lists read narrow

QString talvenor::base::selectWaveForm(TDBQuery &Query, int FileID) {
  auto lock = Query.Connection().Lock();
  Query.SetSQL(QStringLiteral("SELECT `Wave_Form` FROM `File` WHERE `File_Id` = :File_Id"));
  Query.ParamByName(QStringLiteral("File_Id")).SetAsInteger(FileID);
  Query.Execute();
  return Query.Eof() ? QString() : Query.AsString(0);
}

QString TBaseFileStore::LoadWaveForm(int FileID) { return talvenor::base::selectWaveForm(FSession.Query(), FileID); }

void TBaseFileStore::LoadWaveForm(TBaseFile &File) {
  LearnWaveForms({&File});
  if (File.IsWaveFormLink())
    File.TakeLoadedWaveForm(LoadWaveForm(File.WaveFormLinkID()));
}

void TBaseFileStore::LearnWaveForms(const QList<TBaseFile *> &Files) {
  QList<TBaseFile *> unknown;
  for (TBaseFile *file : Files)
    if (file && !file->IsWaveFormKnown())
      unknown << file;
  if (unknown.isEmpty())
    return;
  auto lock = FSession.Lock();
  TDBQuery query(FSession);
  constexpr qsizetype kChunk = 1000;
  for (qsizetype from = 0; from < unknown.size(); from += kChunk) {
    const QList<TBaseFile *> chunk = unknown.mid(from, kChunk);
    QStringList ids;
    for (const TBaseFile *file : chunk)
      ids << QString::number(file->DBID.AsInteger());
    query.SetSQL(QStringLiteral("SELECT `File_Id` FROM `File` WHERE `File_Id` IN ( %1 ) AND `Wave_Form` IS NOT NULL")
                     .arg(ids.join(u',')));
    query.Execute();
    QSet<int> stored;
    for (; !query.Eof(); query.Next())
      stored.insert(query.Value(0).toInt());
    query.Close();
    for (TBaseFile *file : chunk)
      file->TakeWaveFormPresence(stored.contains(file->DBID.AsInteger()));
  }
}

// ---------------------------------------------------------------------------------------------
// Reading file records

void TBaseFileStore::LoadFileList(TBaseFileList &BaseFileList, const TBasePartitions &Partitions) {
  BaseFileList.Clear();
  const QString condition = talvenor::base::partitionFilesCondition(Partitions, QStringLiteral("File"));
  if (condition.isEmpty())
    return;
  // The list was cleared above, so a failure on the way leaves it empty, not half filled.
  ReadFileRows(BaseFileList, FileRowsSQL(condition, false));
}

void TBaseFileStore::FindFiles(const TBasePartition &ParentPartition, bool Recurse, TBaseFileList &BaseFiles) {
  QList<const TBasePartition *> partitions{&ParentPartition};
  if (Recurse) {
    TBasePartitionRefList descendants;
    descendants.AddChildren(&ParentPartition, true);
    for (int i = 0; i < descendants.Count(); ++i)
      partitions << static_cast<const TBasePartition *>(descendants.Items(i));
  }
  auto lock = FSession.Lock();
  TDBQuery query(FSession);
  query.SetSQL(QStringLiteral("SELECT `File_Id` FROM `File` WHERE `Partition_Id` = :Partition_Id"));
  for (const TBasePartition *partition : partitions) {
    query.ParamByName(QStringLiteral("Partition_Id")).SetAsInteger(partition->DBID.AsInteger());
    query.Execute();
    for (; !query.Eof(); query.Next()) {
      auto file = std::make_unique<TBaseFile>();
      file->DBID = query.Value(0).toInt();
      BaseFiles.Add(std::move(file));
    }
  }
}

void TBaseFileStore::FindFileID(const QString &FileName, const QString &FilePath, bool FromArchive, int &FileID,
                                int &PartitionID) {
  FileID = -1;
  PartitionID = -1;
  QString sql = QStringLiteral(
      "SELECT `File_Id`, `Partition_Id`, `File_Name`, `File_Path` FROM `File` WHERE `File_Name` = :File_Name");
  if (!FilePath.isEmpty())
    sql += QStringLiteral(" AND `File_Path` = :File_Path");
  if (FromArchive)
    sql += QStringLiteral(" AND ") + talvenor::base::archiveCondition(QStringLiteral("File"));
  sql += QStringLiteral(" ORDER BY `File_Id`");
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  query.SetSQL(sql);
  query.ParamByName(QStringLiteral("File_Name")).SetAsString(FileName);
  if (!FilePath.isEmpty())
    query.ParamByName(QStringLiteral("File_Path")).SetAsString(FilePath);
  query.Execute();
  // The server's collation ignores case, accents and trailing blanks: it only narrows the rows.
  for (; !query.Eof(); query.Next()) {
    if (query.AsString(2) != FileName || (!FilePath.isEmpty() && query.AsString(3) != FilePath))
      continue;
    FileID = query.Value(0).toInt();
    PartitionID = query.IsNull(1) ? 0 : query.Value(1).toInt();
    return;
  }
}

bool TBaseFileStore::FillFile(int FileId, TBaseFile &BaseFile) { return fillFile(FileId, BaseFile, QString()); }

bool TBaseFileStore::FillFileLocked(int FileId, TBaseFile &BaseFile) {
  FSession.NoteLock(TLockRank::FileRow);
  return fillFile(FileId, BaseFile, QStringLiteral(" LOCK IN SHARE MODE"));
}

bool TBaseFileStore::FillFileForUpdate(int FileId, TBaseFile &BaseFile) {
  // The file's row alone is locked for the update. The joined read that follows shares the
  // reference rows it names: FOR UPDATE over the join would take their rows exclusively too, and
  // every save or batch that shares the same artist or album would deadlock against it.
  {
    auto lock = FSession.Lock();
    FSession.NoteLock(TLockRank::FileRow);
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("SELECT 1 FROM `File` WHERE `File_Id` = :FileId FOR UPDATE"));
    query.ParamByName(QStringLiteral("FileId")).SetAsInteger(FileId);
    query.Execute();
    const bool found = !query.Eof();
    query.Close();
    if (!found)
      return false;
  }
  return fillFile(FileId, BaseFile, QStringLiteral(" LOCK IN SHARE MODE"));
}

void TBaseFileStore::LockFileRows(const QList<int> &Files, const QList<int> &Partitions) {
  FSession.NoteLock(TLockRank::FileRow);
  lockFileRows(Files, Partitions);
}

void TBaseFileStore::lockFileRows(const QList<int> &Files, const QList<int> &Partitions) {
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  QList<int> ids = Files;
  if (const QString partitions = talvenor::base::sqlIdList(Partitions); !partitions.isEmpty()) {
    query.SetSQL(QStringLiteral("SELECT `File_Id` FROM `File` WHERE `Partition_Id` IN ( %1 )").arg(partitions));
    query.Execute();
    for (; !query.Eof(); query.Next())
      ids << query.Value(0).toInt();
    query.Close();
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.isEmpty())
    return;
  // The server takes the rows' locks one after the other as it walks the primary key.
  query.SetSQL(QStringLiteral("SELECT `File_Id` FROM `File` WHERE `File_Id` IN ( %1 ) ORDER BY `File_Id` FOR UPDATE")
                   .arg(talvenor::base::sqlIdList(ids)));
  query.Execute();
  query.Close();
}

QList<int> TBaseFileStore::LockFilesOfPartitions(const QList<int> &Partitions) {
  const QString partitions = talvenor::base::sqlIdList(Partitions);
  if (partitions.isEmpty())
    return {};
  auto lock = FSession.Lock();
  // After the partitions' rows, which this write holds: see TLockRank::FileRow.
  FSession.NoteLock(TLockRank::FileRow, false);
  lockFileRows({}, Partitions);
  // The plain read saw the base as the transaction's first read did. Through the partitions' key
  // only: an insert in flight has its row but no entry there yet, and waits for the partition's
  // row this write holds; the walk of the primary key would wait for that row.
  TDBQuery &query = FSession.Query();
  QList<int> files;
  query.SetSQL(
      QStringLiteral(
          "SELECT `File_Id` FROM `File` FORCE INDEX (`Filepartition`) WHERE `Partition_Id` IN ( %1 ) FOR UPDATE")
          .arg(partitions));
  query.Execute();
  for (; !query.Eof(); query.Next())
    files << query.Value(0).toInt();
  query.Close();
  std::sort(files.begin(), files.end());
  return files;
}

bool TBaseFileStore::fillFile(int FileId, TBaseFile &BaseFile, const QString &Locking) {
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  query.SetSQL(FileSelectSQL(QStringLiteral("`File`.`File_Id` = :FileId")) + Locking);
  query.ParamByName(QStringLiteral("FileId")).SetAsInteger(FileId);
  query.Execute();
  if (query.Eof())
    return false;
  BaseFile.ParseDataSet(query);
  query.Close();
  LearnWaveForms({&BaseFile});
  return true;
}
