// The file operations of the music base connection that write: saving a file or a group of
// files with their references and personal fades, moving files between partitions, deleting them.
#include "base/Class_Base_Connection.h"

#include "base/Class_Base_File.h"
#include "foundation/Exception_Functions.h"
#include "foundation/Values.h"

#include <QDateTime>

namespace {

/// The identifiers of the records as integers joined by ","; records without one are left out.
QString integerList(const TBaseDataListCommon &List) {
  QStringList ids;
  for (int i = 0; i < List.Count(); ++i)
    if (const TInteger &id = List.Items(i)->DBID; id.IsNotNull())
      ids << QString::number(id.AsInteger());
  return ids.join(u',');
}

/// The partition's identifier, NULL for the archive.
QVariant partitionValue(const TBasePartition &Partition) {
  return Partition.DBID.AsInteger() == 0 ? QVariant() : QVariant(Partition.DBID.AsInteger());
}

}  // namespace

void TBaseConnection::UpdateFileIDs(TBaseFile &BaseFile) {
  for (TBaseData *reference : std::initializer_list<TBaseData *>{
           &BaseFile.Artist.Sex, &BaseFile.Artist.Country, &BaseFile.Artist, &BaseFile.Album, &BaseFile.FileType,
           &BaseFile.Style, &BaseFile.Rate, &BaseFile.Mood, &BaseFile.Info, &BaseFile.Temp, &BaseFile.BaseFade,
           &BaseFile.Composer, &BaseFile.TextAuthor, &BaseFile.Producer}) {
    // Within an add's batch the same exact name resolves to the same row: ask the server once.
    const bool cacheable = FAddReferenceIDs && reference->DBID.IsNull() && !reference->Name.AsString().trimmed().isEmpty();
    const std::pair<int, QString> key = cacheable ? std::pair{int(reference->Table), reference->Name.AsString()}
                                                  : std::pair<int, QString>{};
    if (cacheable) {
      if (const auto found = FAddReferenceIDs->constFind(key); found != FAddReferenceIDs->constEnd()) {
        reference->DBID = *found;
        continue;
      }
    }
    if (UpdateID(*reference) && FGatherInserted)
      FGatherInserted->insert(int(reference->Table));
    if (cacheable && reference->DBID.IsNotNull())
      FAddReferenceIDs->insert(key, reference->DBID.AsInteger());
  }
}

void TBaseConnection::SaveBaseFile(TBaseFile &BaseFile) {
  auto lock = Lock();
  std::shared_ptr<IDBTransaction> transaction;
  if (!InTransaction())
    transaction = CreateTransaction();
  TBaseFade &fade = BaseFile.BaseFade;
  TInteger oldFadeID;
  if (fade.OldPersonal != fade.Fade.IsPersonal) {
    if (fade.OldPersonal)
      oldFadeID = fade.OldDBID;
    if (fade.Fade.IsPersonal)
      fade.DBID = TInteger();
  }
  if (fade.Fade.IsPersonal)
    SaveBaseData(fade);
  UpdateFileIDs(BaseFile);
  if (BaseFile.IsStateChanged())
    BaseFile.DBTimeChange = QDateTimeToDateTime(QDateTime::currentDateTime());
  SaveBaseData(BaseFile);
  if (oldFadeID.IsNotNull()) {
    try {
      DeleteBaseData(tblFade, oldFadeID);
    } catch (const EMyError &) {  // a fade row something else still names stays
    }
  }
  if (transaction)
    transaction->Commit();
  // The fade row now stored is the one a later change of the personal flag gives up.
  fade.StoreOldValues();
}

void TBaseConnection::ChangeFilePartition(TBaseFile &BaseFile, const TBasePartition &Partition) {
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("UPDATE `File` SET `Partition_Id` = :Partition_Id WHERE `File_Id` = :File_Id"));
  query.ParamByName(QStringLiteral("Partition_Id")).SetValue(partitionValue(Partition));
  query.ParamByName(QStringLiteral("File_Id")).SetAsInteger(BaseFile.DBID.AsInteger());
  query.Execute();
}

bool TBaseConnection::ChangeFilePartition(TBaseFileList &Files, const TBasePartition &Partition) {
  const QString ids = integerList(Files);
  if (ids.isEmpty())
    return false;
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(
      QStringLiteral("UPDATE `File` SET `Partition_Id` = :Partition_Id WHERE `File_Id` IN ( %1 )").arg(ids));
  query.ParamByName(QStringLiteral("Partition_Id")).SetValue(partitionValue(Partition));
  query.Execute();
  return true;
}

bool TBaseConnection::DeleteFile(TBaseFile &BaseFile, bool UseArchive) {
  if (!UseArchive) {
    auto lock = Lock();
    // The file row and its fade row go together or not at all; the fade after the file, which
    // names it.
    const bool own = !InTransaction();
    try {
      std::shared_ptr<IDBTransaction> transaction;
      if (own)
        transaction = CreateTransaction();
      else
        ExecuteRaw("SAVEPOINT talvenor_delete_file");
      DeleteBaseData(tblFile, BaseFile.DBID);
      if (BaseFile.BaseFade.Fade.IsPersonal)
        DeleteBaseData(tblFade, BaseFile.BaseFade.DBID);
      if (transaction)
        transaction->Commit();
      return true;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (!own)
        ExecuteRaw("ROLLBACK TO SAVEPOINT talvenor_delete_file");
      ExceptionUtil.Log(error);
    }
  }
  ChangeFilePartition(BaseFile, ArchivePartition());
  return false;
}

void TBaseConnection::DeleteFiles(TBaseFileList &BaseFiles, bool UseArchive) {
  for (int i = 0; i < BaseFiles.Count(); ++i)
    DeleteFile(*BaseFiles.Items(i), UseArchive);
}

void TBaseConnection::DeleteFiles(const TBasePartition &ParentPartition, bool Recurse, bool UseArchive) {
  TBaseFileList files;
  FindFiles(ParentPartition, Recurse, files);
  DeleteFiles(files, UseArchive);
}
