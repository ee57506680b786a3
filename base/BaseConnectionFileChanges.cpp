// Saving what one user changed in a stored file while other workstations may have changed the
// same row since it was read: only the changed columns are written, under a lock on the row, and
// a column both sides changed is decided by the user.
#include "base/Class_Base_Connection.h"

#include "base/Class_Base_File.h"
#include "base/Class_Base_FilePrivate.h"
#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

namespace col = talvenor::base::filecol;

using TColumnValues = QList<std::pair<QString, QVariant>>;

/// The values a save of the whole record would write, by column (the key column left out).
TColumnValues columnValues(TDBConnection &Connection, const TBaseFile &File) {
  TBaseFile copy;  // filling the statement tidies the record's folder
  copy.Assign(File);
  copy.FillFields();
  TDBQuery query(Connection);
  query.SetSQL(TDBQuery::UpdateSQL(copy.TableName(), copy.Fields.Names(), col::Id));
  copy.FillQuery(query);
  TColumnValues values;
  for (const QString &column : copy.Fields.Names())
    if (column != col::Id)
      values.append({column, query.ParamByName(column).Value()});
  return values;
}

QVariant valueOf(const TColumnValues &Values, const QString &Column) {
  for (const auto &[column, value] : Values)
    if (column == Column)
      return value;
  return {};
}

/// The record of the file that a reference column names; none for a plain column.
const TBaseData *referenceOf(const TBaseFile &File, const QString &Column) {
  const std::pair<const QString &, const TBaseData *> references[] = {
      {col::ArtistId, &File.Artist},       {col::AlbumId, &File.Album},       {col::TypeId, &File.FileType},
      {col::StyleId, &File.Style},         {col::RateId, &File.Rate},         {col::MoodId, &File.Mood},
      {col::InfoId, &File.Info},           {col::TempId, &File.Temp},         {col::FadeId, &File.BaseFade},
      {col::PartitionId, &File.Partition}, {col::ComposerId, &File.Composer}, {col::TextAuthorId, &File.TextAuthor},
      {col::ProducerId, &File.Producer}};
  for (const auto &[column, reference] : references)
    if (column == Column)
      return reference;
  return nullptr;
}

/// The columns this user changed: the value before names were resolved into identifiers differs
/// from the record as read, or, for a reference, the name does. (Resolving the name of a
/// reference nobody touched may find an identifier the row does not hold: that is no change.)
QSet<QString> editedColumns(const TBaseFile &Edited, const TColumnValues &Before, const TBaseFile &Original,
                            const TColumnValues &Old) {
  QSet<QString> edited;
  for (const auto &[column, value] : Before) {
    const TBaseData *mine = referenceOf(Edited, column);
    const TBaseData *read = referenceOf(Original, column);
    if (valueOf(Old, column) != value || (mine && read && mine->Name.AsString() != read->Name.AsString()))
      edited.insert(column);
  }
  return edited;
}

/// The columns to write. A column the read record leaves out (its own waveform, never fetched)
/// is written as it is.
struct TChanged {
  TColumnValues checked;    ///< with the value as read, for the comparison with the row
  TColumnValues unchecked;  ///< written when anything else is
};

TChanged changedColumns(const TColumnValues &Mine, const TColumnValues &Old, const QSet<QString> &Edited) {
  TChanged changed;
  for (const auto &pair : Mine) {
    const QString &column = pair.first;
    const QVariant &value = pair.second;
    const auto old = std::find_if(Old.cbegin(), Old.cend(), [&column](const auto &read) { return read.first == column; });
    // The time of the change is this save's own: it never conflicts.
    if (old == Old.cend() || column == col::TimeChange) {
      if (old == Old.cend() || old->second != value)
        changed.unchecked.append({column, value});
    } else if (Edited.contains(column) && old->second != value) {
      changed.checked.append({column, value});
    }
  }
  return changed;
}

QString plainText(const QVariant &Value) {
  if (Value.typeId() == QMetaType::QDateTime)
    return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  return Value.toString();
}

/// What the locked row says about the columns this user changed.
struct TRowVerdict {
  TColumnValues written;                       ///< unchanged since read, or answered "keep mine"
  QList<std::pair<QString, QVariant>> contested;  ///< changed by another workstation, not answered yet
};

/// Reads the changed columns of the row with a lock held until the commit, so that nobody
/// changes them between this read and the update, and sorts them. False without the row.
bool judgeLockedRow(TDBQuery &Query, int FileID, const TColumnValues &Checked, const TColumnValues &Old,
                    const TFileSaveAnswers &Answers, TRowVerdict &Verdict) {
  QStringList columns;
  for (qsizetype i = 0; i < Checked.size(); ++i)
    columns << QStringLiteral("%1, %1 <=> :Old%2, %1 <=> :Mine%2").arg(QuoteIdentifier(Checked[i].first)).arg(i);
  Query.SetSQL(QStringLiteral("SELECT %1 FROM `File` WHERE `File_Id` = :Id FOR UPDATE").arg(columns.join(u',')));
  for (qsizetype i = 0; i < Checked.size(); ++i) {
    Query.ParamByName(QStringLiteral("Old%1").arg(i)).SetValue(valueOf(Old, Checked[i].first));
    Query.ParamByName(QStringLiteral("Mine%1").arg(i)).SetValue(Checked[i].second);
  }
  Query.ParamByName(QStringLiteral("Id")).SetAsInteger(FileID);
  Query.Execute();
  if (Query.Eof())
    return false;
  for (qsizetype i = 0; i < Checked.size(); ++i) {
    const auto &[column, value] = Checked[i];
    const QVariant stored = Query.Value(int(3 * i));
    const bool unchangedSinceRead = Query.Value(int(3 * i + 1)).toInt() == 1;
    const bool alreadyMine = Query.Value(int(3 * i + 2)).toInt() == 1;
    if (alreadyMine)
      continue;
    const auto answer = Answers.constFind(column);
    if (unchangedSinceRead || (answer != Answers.cend() && answer->first == stored && answer->second))
      Verdict.written.append({column, value});
    else if (answer == Answers.cend() || answer->first != stored)
      Verdict.contested.append({column, stored});
  }
  Query.Close();
  return true;
}

/// One update of the columns; the time of the change alone is no change and writes nothing.
void writeColumns(TDBQuery &Query, int FileID, const TColumnValues &Columns) {
  if (Columns.isEmpty() || (Columns.size() == 1 && Columns.first().first == col::TimeChange))
    return;
  QStringList assignments;
  for (const auto &pair : Columns)
    assignments << QuoteIdentifier(pair.first) + QStringLiteral(" = :") + pair.first;
  Query.SetSQL(QStringLiteral("UPDATE `File` SET %1 WHERE `File_Id` = :%2").arg(assignments.join(u','), col::Id));
  for (const auto &[column, value] : Columns)
    Query.ParamByName(column).SetValue(value);
  Query.ParamByName(col::Id).SetAsInteger(FileID);
  Query.Execute();
}

}  // namespace

void TBaseConnection::SaveBaseFileChanges(const TBaseFile &Original, TBaseFile &BaseFile, const TFileSaveAsk &Ask) {
  if (BaseFile.DBID.IsNull()) {
    SaveBaseFile(BaseFile);
    return;
  }
  TFileSaveAnswers answers;
  QList<TFileSaveConflict> conflicts;
  // Each answer holds for the value the row held when asked: a row changed again while the
  // question was open asks again.
  while (!trySaveFileChanges(Original, BaseFile, answers, conflicts))
    for (const TFileSaveConflict &conflict : std::as_const(conflicts))
      answers.insert(conflict.Column, {conflict.StoredValue, !Ask || Ask(conflict)});
  FillFile(BaseFile.DBID.AsInteger(), BaseFile);
  BaseFile.BaseFade.StoreOldValues();
}

bool TBaseConnection::trySaveFileChanges(const TBaseFile &Original, TBaseFile &BaseFile,
                                         const TFileSaveAnswers &Answers, QList<TFileSaveConflict> &Conflicts) {
  Conflicts.clear();
  auto lock = Lock();
  if (InTransaction())
    throw Exception(QStringLiteral("A file's changes are saved in a transaction of their own"));
  // Resolving names may make reference rows, which a rolled-back try takes back: the record
  // returns to its state before the try.
  TBaseFile before;
  before.Assign(BaseFile);
  const bool stateChanged = BaseFile.IsStateChanged();
  std::shared_ptr<IDBTransaction> transaction = CreateTransaction();
  const auto takeBack = [&] {
    transaction.reset();
    BaseFile.Assign(before);
  };
  try {
    const TColumnValues old = columnValues(*this, Original);
    const QSet<QString> edited = editedColumns(BaseFile, columnValues(*this, BaseFile), Original, old);
    const TInteger givenUpFade = saveFileFade(BaseFile);
    UpdateFileIDs(BaseFile);
    if (stateChanged)
      BaseFile.DBTimeChange = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TColumnValues mine = columnValues(*this, BaseFile);
    const TChanged changed = changedColumns(mine, old, edited);
    TRowVerdict verdict;
    verdict.written = changed.unchecked;
    if (!changed.checked.isEmpty() &&
        !judgeLockedRow(Query(), BaseFile.DBID.AsInteger(), changed.checked, old, Answers, verdict))
      throw Exception(QStringLiteral("The file \"%1\" is no longer in the music base").arg(BaseFile.FullFileName()));
    for (const auto &[column, stored] : std::as_const(verdict.contested))
      Conflicts.append(conflictOf(BaseFile, column, stored, valueOf(mine, column)));
    if (!Conflicts.isEmpty()) {
      takeBack();
      return false;
    }
    writeColumns(Query(), BaseFile.DBID.AsInteger(), verdict.written);
    dropGivenUpFade(givenUpFade);
    CheckNotRestored();
    transaction->Commit();
    return true;
  } catch (...) {
    takeBack();
    throw;
  }
}

TFileSaveConflict TBaseConnection::conflictOf(const TBaseFile &BaseFile, const QString &Column, const QVariant &Stored,
                                              const QVariant &Mine) {
  TFileSaveConflict conflict;
  conflict.FileName = BaseFile.FullFileName();
  conflict.Column = Column;
  conflict.StoredValue = Stored;
  if (const TBaseData *reference = referenceOf(BaseFile, Column)) {
    conflict.Stored = referenceName(*reference, Stored);
    conflict.Mine = reference->Name.AsString().isEmpty() ? referenceName(*reference, Mine) : reference->Name.AsString();
  } else {
    conflict.Stored = plainText(Stored);
    conflict.Mine = plainText(Mine);
  }
  return conflict;
}

QString TBaseConnection::referenceName(const TBaseData &Reference, const QVariant &ID) {
  if (ID.isNull())
    return QString();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id")
                   .arg(QuoteIdentifier(Reference.NameColumn()), QuoteIdentifier(Reference.TableName()),
                        QuoteIdentifier(Reference.IdColumn())));
  query.ParamByName(QStringLiteral("Id")).SetValue(ID);
  query.Execute();
  const QString name = query.Eof() ? ID.toString() : query.AsString(0);
  query.Close();
  return name;
}
