// The file operations that write (TBaseFileStore): saving a file with its references and personal
// fade, moving files between partitions, deleting them.
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"

#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseFile.h"
#include "base/BaseFilePrivate.h"
#include "base/BasePrivate.h"
#include "base/BaseTextColumns.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <optional>

#include <vector>

namespace {

/// The identifiers of the records that have one.
QList<int> storedIds(const TBaseDataListCommon &List) {
  QList<int> ids;
  for (int i = 0; i < List.Count(); ++i)
    if (const TInteger &id = List.Items(i)->DBID; id.IsNotNull())
      ids << id.AsInteger();
  return ids;
}

/// The partition's identifier, NULL for the archive.
QVariant partitionValue(const TBasePartition &Partition) {
  return Partition.IsArchive() ? QVariant() : QVariant(Partition.DBID.AsInteger());
}

/// A file's references that a save resolves by name, in the order they are resolved: an
/// artist's sex and country before the artist, whose row names them. The partition is chosen,
/// never typed.
std::vector<TBaseData *> fileReferences(TBaseFile &BaseFile) {
  std::vector<TBaseData *> references{&BaseFile.Artist.Sex, &BaseFile.Artist.Country};
  talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
    if (Column != talvenor::base::filecol::PartitionId)
      references.push_back(&(BaseFile.*Member));
  });
  return references;
}

/// Whether UpdateID looks the reference up by name.
bool resolvedByName(const TBaseData &Reference) {
  return Reference.DBID.IsNull() && !Reference.Name.AsString().trimmed().isEmpty();
}

/// The lowest row of the name as UpdateID finds it (NULL for none), as a scalar subquery.
QString lookupExpression(const TBaseData &Reference) {
  const QString id = QuoteIdentifier(Reference.IdColumn());
  // A personal fade belongs to one file: only the common fades are shared by name.
  const QString common =
      Reference.Table == tblFade ? QStringLiteral(" AND ") + TBaseFade::PersonalCondition(false) : QString();
  return QStringLiteral("(SELECT MIN(%1) FROM %2 WHERE %3 = %4%5)")
      .arg(id, QuoteIdentifier(Reference.TableName()), QuoteIdentifier(Reference.NameColumn()),
           TDBQuery::SQLLiteral(Reference.Name.AsString()), common);
}

/// Names looked up by one statement.
constexpr int kNamesPerLookup = 250;

const QString *lookupValue(const QHash<std::pair<int, QString>, QString> &Hash, const std::pair<int, QString> &Key) {
  const auto found = Hash.constFind(Key);
  return found == Hash.constEnd() ? nullptr : &*found;
}

bool isPlainIdentifier(const QString &Text) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
  return plain.match(Text).hasMatch();
}

}  // namespace

void RequireFileTextsFit(TBaseSession &Session, TBaseFile &File) {
  TBaseRecords(Session).RequireTextsFit(File);
  for (const TBaseData *reference : fileReferences(File))
    if (resolvedByName(*reference))
      talvenor::base::RequireTextFits(reference->Name.AsString(), reference->NameColumn(),
                                      TBaseTableType::GetCaption(reference->Table));
}

std::vector<const TBaseData *> ResolvedNames(TBaseFile &File, const QSet<QString> *Columns) {
  QSet<const TBaseData *> written;
  if (Columns) {
    talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
      if (Columns->contains(Column))
        written.insert(&(File.*Member));
    });
    if (written.contains(&File.Artist)) {
      written.insert(&File.Artist.Sex);
      written.insert(&File.Artist.Country);
    }
  }
  std::vector<const TBaseData *> names;
  for (const TBaseData *reference : fileReferences(File))
    if (resolvedByName(*reference) && (!Columns || written.contains(reference)))
      names.push_back(reference);
  return names;
}

void TBaseFileStore::UpdateFileIDs(TBaseFile &BaseFile, const std::vector<const TBaseData *> *Only) {
  updateFileIDs(BaseFile, nullptr, Only);
}

void TBaseFileStore::updateFileIDs(TBaseFile &BaseFile, const QHash<std::pair<int, QString>, QString> *Absent,
                                   const std::vector<const TBaseData *> *Only) {
  for (TBaseData *reference : fileReferences(BaseFile)) {
    if (Only && std::find(Only->begin(), Only->end(), reference) == Only->end())
      continue;
    // Within an add's batch the same exact name resolves to the same row: ask the server once.
    const bool cacheable = FAdd.IDs && resolvedByName(*reference);
    const std::pair<int, QString> key =
        cacheable ? std::pair{int(reference->Table), reference->Name.AsString()} : std::pair<int, QString>{};
    if (cacheable) {
      if (const auto found = FAdd.IDs->constFind(key); found != FAdd.IDs->constEnd()) {
        reference->DBID = *found;
        continue;
      }
      // No row had the name when the batch's names were looked up: the first name of the batch
      // that the column takes for the same makes the row, the others find it.
      if (const QString *first = Absent ? lookupValue(*Absent, key) : nullptr) {
        const std::pair<int, QString> firstKey{key.first, *first};
        if (const auto made = FAdd.IDs->constFind(firstKey); made != FAdd.IDs->constEnd()) {
          reference->DBID = *made;
          FAdd.IDs->insert(key, *made);
          continue;
        }
        {
          auto lock = FSession.Lock();
          TBaseRecords(FSession).InsertLookedUpName(*reference);
        }
        if (FAdd.Inserted)
          FAdd.Inserted->insert(int(reference->Table));
        FSession.NotifyInserted(reference->Table);
        FAdd.IDs->insert(key, reference->DBID.AsInteger());
        FAdd.IDs->insert(firstKey, reference->DBID.AsInteger());
        continue;
      }
    }
    if (TBaseRecords(FSession).UpdateID(*reference) && FAdd.Inserted)
      FAdd.Inserted->insert(int(reference->Table));
    if (cacheable && reference->DBID.IsNotNull())
      FAdd.IDs->insert(key, reference->DBID.AsInteger());
  }
}

std::vector<const TBaseData *> TBaseFileStore::LookUpNames(const std::vector<const TBaseData *> &References,
                                                           QHash<std::pair<int, QString>, int> &Known) {
  std::vector<const TBaseData *> asked, absent;
  QSet<std::pair<int, QString>> seen;
  for (const TBaseData *reference : References)
    if (resolvedByName(*reference)) {
      const std::pair<int, QString> key{int(reference->Table), reference->Name.AsString()};
      if (!Known.contains(key) && !seen.contains(key)) {
        seen.insert(key);
        asked.push_back(reference);
      }
    }
  if (asked.empty())
    return absent;
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  for (size_t from = 0; from < asked.size(); from += kNamesPerLookup) {
    const size_t to = std::min(asked.size(), from + kNamesPerLookup);
    QStringList columns;
    for (size_t i = from; i < to; ++i)
      columns << lookupExpression(*asked[i]);
    query.SetSQL(QStringLiteral("SELECT ") + columns.join(u','));
    query.Execute();
    if (query.Eof())
      throw Exception(QStringLiteral("The lookup of the files' references returned no row"));
    for (size_t i = from; i < to; ++i) {
      const TBaseData &reference = *asked[i];
      const int column = int(i - from);
      if (query.IsNull(column))
        absent.push_back(&reference);
      else
        Known.insert({int(reference.Table), reference.Name.AsString()}, query.Value(column).toInt());
    }
    query.Close();
  }
  return absent;
}

void TBaseFileStore::UpdateFileIDs(const std::vector<TBaseFile *> &Files) {
  QHash<std::pair<int, QString>, int> local;
  QHash<std::pair<int, QString>, int> *const known = FAdd.IDs ? FAdd.IDs : &local;
  const auto restore = qScopeGuard([this, saved = FAdd.IDs] { FAdd.IDs = saved; });
  FAdd.IDs = known;

  // The names not resolved yet, each once, in the order the files name them.
  std::vector<const TBaseData *> references;
  for (TBaseFile *file : Files)
    for (const TBaseData *reference : fileReferences(*file))
      references.push_back(reference);
  QMap<int, QStringList> absentNames;  // by table, in order
  QHash<int, const TBaseData *> sample;
  for (const TBaseData *reference : LookUpNames(references, *known)) {
    absentNames[int(reference->Table)] << reference->Name.AsString();
    sample.insert(int(reference->Table), reference);
  }
  QHash<std::pair<int, QString>, QString> absent;
  for (auto it = absentNames.cbegin(); it != absentNames.cend(); ++it) {
    if (it->size() == 1)
      absent.insert({it.key(), it->first()}, it->first());
    else
      groupAbsentNames(it.key(), sample.value(it.key())->NameColumn(), *it, absent);
  }
  for (TBaseFile *file : Files)
    updateFileIDs(*file, &absent);
}

void TBaseFileStore::groupAbsentNames(int Table, const QString &NameColumn, const QStringList &Names,
                                      QHash<std::pair<int, QString>, QString> &Absent) {
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  std::optional<QString> known = FSession.NameLedger().Collation(Table);
  if (!known) {
    // Names are grouped as the column compares them; a column whose character set is not the
    // session's could compare otherwise than the literals do: its names are looked up one by one.
    query.SetSQL(QStringLiteral("SELECT `COLLATION_NAME`, `CHARACTER_SET_NAME`, @@character_set_connection FROM "
                                "`information_schema`.`COLUMNS` WHERE `TABLE_SCHEMA` = DATABASE() AND "
                                "`TABLE_NAME` = :Table AND `COLUMN_NAME` = :Column"));
    query.ParamByName(QStringLiteral("Table")).SetAsString(TBaseTableType::GetTableName(TBaseTableType::Value(Table)));
    query.ParamByName(QStringLiteral("Column")).SetAsString(NameColumn);
    query.Execute();
    QString usable;
    if (!query.Eof() && !query.IsNull(0) && query.AsString(1) == query.AsString(2) &&
        isPlainIdentifier(query.AsString(0)) && isPlainIdentifier(query.AsString(1)))
      usable = query.AsString(0) + u' ' + query.AsString(1);
    FSession.NameLedger().NoteCollation(Table, usable);
    known = usable;
  }
  const QStringList collation = known->split(u' ', Qt::SkipEmptyParts);
  if (collation.size() != 2)
    return;
  QStringList rows;
  for (qsizetype i = 0; i < Names.size(); ++i)
    rows << QStringLiteral("SELECT ") + QString::number(i) +
                (i == 0 ? QStringLiteral(" AS `k`, ") : QStringLiteral(", ")) + TDBQuery::SQLLiteral(Names[i]) +
                (i == 0 ? QStringLiteral(" AS `v`") : QString());
  query.SetSQL(QStringLiteral("SELECT MIN(`k`) OVER (PARTITION BY CONVERT(`v` USING %1) COLLATE %2) FROM (%3) AS `t` "
                              "ORDER BY `k`")
                   .arg(collation[1], collation[0], rows.join(QStringLiteral(" UNION ALL "))));
  query.Execute();
  for (qsizetype i = 0; i < Names.size() && !query.Eof(); ++i, query.Next())
    Absent.insert({Table, Names[i]}, Names[query.Value(0).toInt()]);
}

void TBaseFileStore::SaveBaseFile(TBaseFile &BaseFile) {
  auto lock = FSession.Lock();
  RequireFileTextsFit(FSession, BaseFile);
  // A save of its own comes from a window, whose lists may be old; an add's batch writes the
  // references it resolved or read from the locked row.
  const bool own = !FSession.InTransaction();
  // Inside a caller's transaction the caller holds the names' lock where it needs it; taken
  // before the write's transaction, as an add's batch takes it.
  const std::vector<const TBaseData *> typed = own ? ResolvedNames(BaseFile) : std::vector<const TBaseData *>{};
  const TReferenceNameLock names(FSession, typed, TReferenceNameLock::TNameUse::Referred);
  // The identifiers the run gives the record (rows it made or found) go into the run's journal:
  // a run the server gave up runs once more on the record as it came.
  RunBaseWrite(FSession, [&] {
    const TInteger oldFadeID = saveFileFade(BaseFile);
    UpdateFileIDs(BaseFile);
    if (own) {
      QSet<QString> columns;  // the whole row is written
      talvenor::base::forEachFileReference([&columns](auto, const QString &Column) { columns.insert(Column); });
      confirmReferences(BaseFile, columns, typed);
    }
    if (BaseFile.IsStateChanged()) {
      FSession.KeepForRollback(BaseFile.DBTimeChange);
      BaseFile.DBTimeChange = QDateTimeToDateTime(QDateTime::currentDateTime());
    }
    TBaseRecords(FSession).SaveBaseData(BaseFile);
    dropGivenUpFade(oldFadeID);
  });
  // The fade row now stored is the one a later change of the personal flag gives up.
  BaseFile.BaseFade.StoreOldValues();
}

TInteger TBaseFileStore::saveFileFade(TBaseFile &BaseFile) {
  TBaseFade &fade = BaseFile.BaseFade;
  TInteger oldFadeID;
  if (fade.OldPersonal != fade.Fade.IsPersonal) {
    if (fade.OldPersonal)
      oldFadeID = fade.OldDBID;
    if (fade.Fade.IsPersonal) {
      FSession.KeepForRollback(fade.DBID);
      fade.DBID = TInteger();
    }
  }
  if (fade.Fade.IsPersonal)
    TBaseRecords(FSession).SaveBaseData(fade);
  return oldFadeID;
}

void TBaseFileStore::dropGivenUpFade(const TInteger &FadeID) {
  if (FadeID.IsNotNull())
    dropUnnamedPersonalFades({FadeID.AsInteger()});
}

void TBaseFileStore::dropUnnamedPersonalFades(const QList<int> &FadeIDs) {
  RunBaseWrite(FSession, [&] {
    // A common fade stays whoever gave it up, and is not even locked for the delete: every add
    // naming it holds it shared to its commit. A personal one that a file still names stays too,
    // which the statement tells without the server's refusal.
    if (const QString ids = talvenor::base::sqlIdList(personalFades(FadeIDs)); !ids.isEmpty())
      FSession.ExecuteRaw(QStringLiteral("DELETE FROM `Fade` WHERE `Fade_Id` IN ( %1 ) AND %2 AND NOT EXISTS "
                                         "(SELECT 1 FROM `File` WHERE `File`.`Fade_Id` = `Fade`.`Fade_Id`)")
                              .arg(ids, TBaseFade::PersonalCondition(true))
                              .toUtf8());
  });
}

QList<int> TBaseFileStore::personalFades(const QList<int> &FadeIDs) {
  const QString ids = talvenor::base::sqlIdList(FadeIDs);
  if (ids.isEmpty())
    return {};
  QList<int> personal;
  auto lock = FSession.Lock();
  FSession.NoteLock(TLockRank::FadeRow);
  TDBQuery &query = FSession.Query();
  // Shared: as stored now (a row another workstation made since this transaction's first read is
  // seen), kept as it is to the commit, and no wait for the adds and saves that name a common
  // fade, which hold it shared too. A row's flag never changes: a fade made personal is a new row.
  query.SetSQL(QStringLiteral("SELECT `Fade_Id`, `Fade_Personal` FROM `Fade` WHERE `Fade_Id` IN ( %1 ) ORDER BY "
                              "`Fade_Id` LOCK IN SHARE MODE")
                   .arg(ids));
  query.Execute();
  for (; !query.Eof(); query.Next())
    if (!query.IsNull(1) && query.Value(1).toInt() != 0)
      personal << query.Value(0).toInt();
  query.Close();
  return personal;
}

QList<int> TBaseFileStore::lockNamedPersonalFades(const QList<int> &FileIDs, bool FilesHeld) {
  const QString ids = talvenor::base::sqlIdList(FileIDs);
  if (ids.isEmpty())
    return {};
  QList<int> named;
  auto lock = FSession.Lock();
  FSession.NoteLock(TLockRank::FileRow, !FilesHeld);
  TDBQuery &query = FSession.Query();
  // The files by their key, in its order: in a base of a few files the server would rather walk
  // a whole index, and lock every other file too (a condition on the fade's key would send it
  // through that key's index).
  query.SetSQL(
      QStringLiteral("SELECT `Fade_Id` FROM `File` WHERE `File_Id` IN ( %1 ) ORDER BY `File_Id` FOR UPDATE").arg(ids));
  query.Execute();
  for (; !query.Eof(); query.Next())
    if (!query.IsNull(0) && !named.contains(query.Value(0).toInt()))
      named << query.Value(0).toInt();
  query.Close();
  return personalFades(named);
}

void TBaseFileStore::DeleteFilesOfPartitions(const QList<int> &Partitions) {
  const QString ids = talvenor::base::sqlIdList(Partitions);
  if (ids.isEmpty())
    return;
  RunBaseWrite(FSession, [&] {
    const QList<int> files = LockFilesOfPartitions(Partitions);
    if (files.isEmpty())
      return;
    const QList<int> fades = lockNamedPersonalFades(files, true);
    // One row a statement: a delete takes no index hint, and the server walks the table for a list
    // of most of its rows (see ArchiveFileRows).
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = :Id"));
    for (const int file : files) {
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(file);
      query.Execute();
    }
    dropUnnamedPersonalFades(fades);
  });
}

void TBaseFileStore::ArchiveFileRows(const QList<int> &Files) {
  if (Files.isEmpty())
    return;
  auto lock = FSession.Lock();
  FSession.ExecuteRaw(
      QStringLiteral("UPDATE `File` FORCE INDEX (PRIMARY) SET `Partition_Id` = NULL WHERE `File_Id` IN ( %1 )")
          .arg(talvenor::base::sqlIdList(Files))
          .toUtf8());
}

void TBaseFileStore::confirmReferences(TBaseFile &BaseFile, const QSet<QString> &Columns,
                                       const std::vector<const TBaseData *> &Resolved) {
  auto lock = FSession.Lock();
  talvenor::base::forEachFileReference([&](auto Member, const QString &Column) {
    TBaseData &reference = BaseFile.*Member;
    if (!Columns.contains(Column) || Column == talvenor::base::filecol::PartitionId || reference.DBID.IsNull())
      return;
    if (std::find(Resolved.begin(), Resolved.end(), &reference) != Resolved.end())
      return;
    // The file's own personal fade row is the save's to keep or make.
    if (Column == talvenor::base::filecol::FadeId && BaseFile.BaseFade.Fade.IsPersonal)
      return;
    ConfirmChosenReference(FSession, reference, Column);
  });
}

void TBaseFileStore::ChangeFilePartition(TBaseFile &BaseFile, const TBasePartition &Partition) {
  RunBaseWrite(FSession, [&] {
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("UPDATE `File` SET `Partition_Id` = :Partition_Id WHERE `File_Id` = :File_Id"));
    query.ParamByName(QStringLiteral("Partition_Id")).SetValue(partitionValue(Partition));
    query.ParamByName(QStringLiteral("File_Id")).SetAsInteger(BaseFile.DBID.AsInteger());
    query.Execute();
  });
}

bool TBaseFileStore::ChangeFilePartition(TBaseFileList &Files, const TBasePartition &Partition) {
  const QString ids = talvenor::base::sqlIdList(storedIds(Files));
  if (ids.isEmpty())
    return false;
  RunBaseWrite(FSession, [&] {
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral(
                     "UPDATE `File` FORCE INDEX (PRIMARY) SET `Partition_Id` = :Partition_Id WHERE `File_Id` IN ( %1 )")
                     .arg(ids));
    query.ParamByName(QStringLiteral("Partition_Id")).SetValue(partitionValue(Partition));
    query.Execute();
  });
  return true;
}

bool TBaseFileStore::DeleteFile(TBaseFile &BaseFile, TFileRemoval Removal) {
  if (Removal == TFileRemoval::Delete) {
    auto lock = FSession.Lock();
    // The file row and its fade row go together or not at all; the fade after the file, which
    // names it.
    const auto work = [&] {
      // The personal fade the row names now goes with it, whatever fade the list read.
      QList<int> fades = lockNamedPersonalFades({BaseFile.DBID.AsInteger()});
      TBaseRecords(FSession).DeleteBaseData(tblFile, BaseFile.DBID);
      if (BaseFile.BaseFade.Fade.IsPersonal && BaseFile.BaseFade.DBID.IsNotNull())
        fades << BaseFile.BaseFade.DBID.AsInteger();
      dropUnnamedPersonalFades(fades);
    };
    try {
      RunBaseWrite(FSession, "talvenor_delete_file", work);
      return true;
    } catch (const std::exception &e) {
      // A run the server gave up to break a deadlock is no refusal: run once more by the write
      // helper, it is raised only when given up again (busy), and inside a caller's transaction
      // nothing is left to archive the file in.
      if (ChosenAsDeadlockVictim(e))
        throw;
      ExceptionUtil.Log(std::current_exception());
    } catch (...) {
      ExceptionUtil.Log(std::current_exception());
    }
  }
  ChangeFilePartition(BaseFile, FSession.ArchivePartition());
  return false;
}

TBaseFileStore::TRowsRemoved TBaseFileStore::RemoveFileRows(const QList<int> &Files, const QList<int> &ListedFades,
                                                            TFileRemoval Removal,
                                                            const QHash<int, QString> *ShownPaths) {
  TRowsRemoved done;
  if (Files.isEmpty())
    return done;
  auto lock = FSession.Lock();
  RunBaseWrite(FSession, [&] {
    done = {};
    QList<int> ids = Files;
    if (ShownPaths) {
      // The rows as stored now, locked to the end: what was looked at on disk is the row's file
      // only while the row still names it.
      TDBQuery &query = FSession.Query();
      FSession.NoteLock(TLockRank::FileRow);
      query.SetSQL(QStringLiteral("SELECT `File_Id`, `File_Path`, `File_Name` FROM `File` WHERE `File_Id` IN ( %1 ) "
                                  "ORDER BY `File_Id` FOR UPDATE")
                       .arg(talvenor::base::sqlIdList(Files)));
      query.Execute();
      QSet<int> stored;
      ids.clear();
      for (; !query.Eof(); query.Next()) {
        TBaseFile file;
        const int id = query.Value(0).toInt();
        file.Folder = query.AsString(1);
        file.Name = query.AsString(2);
        stored.insert(id);
        (file.FullFileName() == ShownPaths->value(id) ? ids : done.Changed) << id;
      }
      query.Close();
      for (const int id : Files)
        if (!stored.contains(id))
          done.Gone << id;
      if (ids.isEmpty())
        return;
    }
    if (Removal == TFileRemoval::Archive) {
      ArchiveFileRows(ids);
      done.Removed = ids;
      return;
    }
    // Locked in the key's order, as one file's delete locks its row; the fades after the files.
    QList<int> fades = lockNamedPersonalFades(ids, ShownPaths != nullptr);
    try {
      RunInSavepoint(FSession, "talvenor_delete_files", [&] {
        FSession.ExecuteRaw(QStringLiteral("DELETE FROM `File` WHERE `File_Id` IN ( %1 )")
                                .arg(talvenor::base::sqlIdList(ids))
                                .toUtf8());
      });
    } catch (const std::exception &e) {
      // A victim's transaction is gone whole, and a lost session with it: its run decides. A
      // refusal is a row's: each row as a single file's delete, a refused one kept in the archive
      // with the error logged.
      if (ChosenAsDeadlockVictim(e) || ServerOutOfReach(e))
        throw;
      for (const int id : ids)
        try {
          RunInSavepoint(FSession, "talvenor_delete_file", [&] {
            FSession.ExecuteRaw(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = %1").arg(id).toUtf8());
          });
        } catch (const std::exception &row) {
          if (ChosenAsDeadlockVictim(row) || ServerOutOfReach(row))
            throw;
          ExceptionUtil.Log(std::current_exception());
          done.ArchivedInstead << id;
        }
      ArchiveFileRows(done.ArchivedInstead);
    }
    done.Removed = ids;
    for (const int fade : ListedFades)
      if (!fades.contains(fade))
        fades << fade;
    dropUnnamedPersonalFades(fades);
  });
  return done;
}

TBaseFileStore::TMissingDelete TBaseFileStore::DeleteMissingFile(int FileId, const QString &ShownPath,
                                                                 TFileRemoval Removal) {
  // The disk first, with no row locked: a slow share or a hung mount would hold the row, and every
  // workstation waiting for it, for as long as the look takes.
  if (!talvenor::base::isGone(ShownPath))
    return TMissingDelete::FileThere;
  TMissingDelete result = TMissingDelete::PathChanged;
  RunBaseWrite(FSession, [&] {
    TBaseFile stored;
    {
      TDBQuery &query = FSession.Query();
      FSession.NoteLock(TLockRank::FileRow);
      query.SetSQL(QStringLiteral("SELECT `File_Path`, `File_Name` FROM `File` WHERE `File_Id` = :File_Id FOR UPDATE"));
      query.ParamByName(QStringLiteral("File_Id")).SetAsInteger(FileId);
      query.Execute();
      if (query.Eof()) {
        query.Close();
        result = TMissingDelete::RowGone;
        return;
      }
      stored.DBID = FileId;
      stored.Folder = query.AsString(0);
      stored.Name = query.AsString(1);
      query.Close();
    }
    // What was looked at is the row's file only while the row still names it.
    result = TMissingDelete::PathChanged;
    if (stored.FullFileName() == ShownPath)
      result = DeleteFile(stored, Removal) ? TMissingDelete::Deleted : TMissingDelete::Archived;
  });
  return result;
}
