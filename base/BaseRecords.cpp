// Records and reference names (TBaseRecords): load, save, renumber, resolve by name, delete,
// distinct column values; and the names of the locks under which reference names are found and made.
#include "base/BaseRecords.h"
#include "base/BaseRecordChanges.h"
#include "base/BaseReferenceLookup.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BaseTextColumns.h"
#include "base/BaseValue.h"

#include "base/BaseFileGroup.h"
#include "base/BaseFileStore.h"
#include "base/BaseFileGroupPrivate.h"
#include "base/BasePrivate.h"
#include "base/BaseRecordsPrivate.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <optional>

#include <mysqld_error.h>

void TBaseRecords::LoadBaseDataList(TBaseDataListCommon &BaseDataList) {
  auto lock = FSession.Lock();
  BaseDataList.Clear();
  if (FSession.ExecuteQuery(BaseDataList.GetSelectSQL(), TBaseTableType::GetTableName(BaseDataList.GetTable())))
    BaseDataList.ParseDataSet(FSession.Query());
}

namespace {

using namespace talvenor::base::record;

/// The record as the user knows it: its table's caption and its name.
QString recordTitle(const TBaseData &Record) {
  return QStringLiteral("%1 \"%2\"").arg(TBaseTableType::GetCaption(Record.Table), Record.GetCaption());
}

/// A column of the record's table as the user knows it.
QString fieldCaption(const TBaseData &Record, const QString &Column) {
  if (Column == Record.NameColumn())
    return LangText(QStringLiteral("SaveConflict.Field.Name"));
  if (Record.Table == tblUser)
    for (int i = 0; i < BaseUserRightCount; ++i)
      if (const auto right = static_cast<TBaseUserRight>(i); BaseUserRightColumn(right) == Column)
        return BaseUserRightCaption(right);
  return LangText(QStringLiteral("SaveConflict.Field.") + Column);
}

/// The field as its window captions it: a reference's name by its table.
QString textCaption(const TBaseData &Record, const QString &Column) {
  if (Column == Record.NameColumn() && Record.Table != tblFile)
    return TBaseTableType::GetCaption(Record.Table);
  return fieldCaption(Record, Column);
}

/// The order of a value table is the page's own numbering, written whole by each renumbering:
/// it is written when changed, never held against another workstation's.
bool isOrderColumn(const TBaseData &Record, const QString &Column) {
  return dynamic_cast<const TBaseValue *>(&Record) && Column == Record.ValueColumn();
}

/// Tables whose records are found by their name (a file's typed artist, style, preset): two rows
/// of one name would make such a look-up pick either. A personal fade is one file's own.
bool namedUniquely(const TBaseData &Record) {
  if (Record.Table == tblFile || Record.Table == tblPartition)
    return false;
  const auto *fade = dynamic_cast<const TBaseFade *>(&Record);
  return !fade || !fade->Fade.IsPersonal;
}

/// Whether the look-up of the record's name goes through its table's name key: every table
/// has one but users (a unique key on the whole name) and partitions, unless this session found
/// the key missing.
bool throughNameKey(TBaseSession &Session, const TBaseData &Reference) {
  return Reference.Table != tblUser && Reference.Table != tblPartition &&
         !Session.NameLedger().NameKeyMissing(int(Reference.Table));
}

/// The statement that reads the lowest other row than Except of the record's name (for fades: of
/// the common fades), as the name column's collation compares, as its unique key does.
QString rowNamedSQL(TBaseSession &Session, const TBaseData &Reference, const TInteger &Except) {
  const QString id = QuoteIdentifier(Reference.IdColumn());
  QString where =
      Reference.Table == tblFade ? QStringLiteral(" AND ") + TBaseFade::PersonalCondition(false) : QString();
  if (Except.IsNotNull())
    where += QStringLiteral(" AND %1 <> %2").arg(id).arg(Except.AsInteger());
  // Through the name's key, whatever the server's statistics say: read in the order of the ids
  // (which a table of many names alike makes it prefer), a look with a lock would take every row
  // and the end of the table, and every two saves that make a new name would deadlock on it.
  const QString key =
      throughNameKey(Session, Reference)
          ? QStringLiteral(" FORCE INDEX (%1)").arg(QuoteIdentifier(Reference.TableName() + QStringLiteral("Name")))
          : QString();
  return QStringLiteral("SELECT %1 FROM %2%6 WHERE %3 = %4%5 ORDER BY %1 LIMIT 1")
      .arg(id, QuoteIdentifier(Reference.TableName()), QuoteIdentifier(Reference.NameColumn()),
           TDBQuery::SQLLiteral(Reference.Name.AsString()), where, key);
}

/// Runs Work, a statement with rowNamedSQL in it. A base made before the name keys came, used by
/// a login that may not add them, lacks the key: the session then looks that table's names up
/// without it, from this statement on (a refused statement leaves the transaction as it was).
template <typename TWork>
auto withRowNamedSQL(TBaseSession &Session, const TBaseData &Reference, TWork Work) {
  const bool keyed = throughNameKey(Session, Reference);
  try {
    return Work();
  } catch (const EMyError &e) {
    if (!keyed || e.ErrorCode() != ER_KEY_DOES_NOT_EXISTS)
      throw;
  }
  Session.NameLedger().NoteNameKeyMissing(int(Reference.Table));
  return Work();
}

}  // namespace

namespace talvenor::base::record {

TInteger rowNamed(TBaseSession &Session, const TBaseData &Reference, const TInteger &Except, bool Shared) {
  return withRowNamedSQL(Session, Reference, [&] {
    TDBQuery &query = Session.Query();
    query.SetSQL(rowNamedSQL(Session, Reference, Except) +
                 (Shared ? QStringLiteral(" LOCK IN SHARE MODE") : QString()));
    query.Execute();
    const TInteger found = query.Eof() || query.IsNull(0) ? TInteger() : TInteger(query.Value(0).toInt());
    query.Close();
    return found;
  });
}

}  // namespace talvenor::base::record

namespace {

/// The name column Table.Column as the server compares it, asked once per session of the base:
/// its collation and character set, through a look that reads no row (nor the catalogue, which a
/// write must not wait on); its length is the schema's (TextColumnChars).
TBaseNameLedger::TNameColumn nameColumn(TDBConnection &Connection, const QString &Table, const QString &Column) {
  const QString key = Table + u'.' + Column;
  auto *session = dynamic_cast<TBaseSession *>(&Connection);
  if (session)
    if (const auto known = session->NameLedger().NameColumn(key))
      return *known;
  const QString typed = QStringLiteral("COALESCE((SELECT %1 FROM %2 WHERE FALSE), '')")
                            .arg(QuoteIdentifier(Column), QuoteIdentifier(Table));
  TDBQuery query(Connection);
  query.SetSQL(QStringLiteral("SELECT COLLATION(%1), CHARSET(%1)").arg(typed));
  query.Execute();
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
  TBaseNameLedger::TNameColumn described;
  if (!query.Eof() && plain.match(query.AsString(0)).hasMatch() && plain.match(query.AsString(1)).hasMatch()) {
    described.Collation = query.AsString(0);
    described.CharSet = query.AsString(1);
  }
  query.Close();
  // A column of no known length: the longest name column of the schema.
  described.Length = int(talvenor::base::TextColumnChars(Column));
  if (described.Length <= 0)
    described.Length = 255;
  if (session)
    session->NameLedger().NoteNameColumn(key, described);
  return described;
}

/// The server's lock name of a name (Name: an SQL expression, a literal or a name column) of the
/// name column Table.Column: the name's weights as the column's collation compares it, padded to
/// the column's length as its PAD SPACE collation pads (every character weighted as a space, and
/// those weighted as nothing, count as padding), with the base and the table, hashed: a lock name
/// has at most 64 characters. Spelled from the name alone, the statement reads no table.
QString lockNameExpression(TDBConnection &Connection, const QString &Table, const QString &Column,
                           const QString &Name) {
  const TBaseNameLedger::TNameColumn described = nameColumn(Connection, Table, Column);
  // A column whose collation the server would not name plainly lends it through a look that
  // reads no row.
  const QString collated =
      described.Collation.isEmpty()
          ? QStringLiteral("COALESCE((SELECT %1 FROM %2 WHERE FALSE), %3)")
                .arg(QuoteIdentifier(Column), QuoteIdentifier(Table), Name)
          : QStringLiteral("CONVERT(%1 USING %2) COLLATE %3").arg(Name, described.CharSet, described.Collation);
  return QStringLiteral("CONCAT('talvenor.name.', MD5(CONCAT(DATABASE(), '/%1/', HEX(WEIGHT_STRING(%2 AS CHAR(%3))))))")
      .arg(Table, collated, QString::number(described.Length));
}

}  // namespace

namespace talvenor::base::record {

QString nameLockExpression(TBaseSession &Session, const TBaseData &Reference) {
  return lockNameExpression(Session, Reference.TableName(), Reference.NameColumn(),
                            TDBQuery::SQLLiteral(Reference.Name.AsString()));
}

}  // namespace talvenor::base::record

namespace {

/// rowNamed, Shared. A name whose lock this session took before its running write began (or with
/// none running) is read plainly: every row of it that another workstation stored, it stored under
/// that lock, before this write's reads began. Only the row found is then locked, by its key; a
/// locking read of a name no row has would lock the gap of the name's key where it would go, and
/// two saves making new names of like beginnings would each wait for the other's insert. A row
/// deleted or renamed since is looked for again with the locking read.
TInteger rowNamedShared(TBaseSession &Session, const TBaseData &Reference) {
  TBaseNameLedger &ledger = Session.NameLedger();
  const TBaseNameLedger::TName key{int(Reference.Table), Reference.Name.AsString()};
  const std::optional<int> foundBefore = ledger.FoundBeforeWrite(key);
  const bool foundUnlocked = foundBefore.has_value();
  if (!foundUnlocked && Session.InTransaction() && !ledger.LockedBeforeWrite(key))
    return rowNamed(Session, Reference, TInteger(), true);
  const TInteger found = foundUnlocked ? TInteger(*foundBefore) : rowNamed(Session, Reference, TInteger());
  if (found.IsNull())
    return found;
  TDBQuery &query = Session.Query();
  query.SetSQL(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = %3 AND %4 = %5 LOCK IN SHARE MODE")
                   .arg(QuoteIdentifier(Reference.TableName()), QuoteIdentifier(Reference.IdColumn()))
                   .arg(found.AsInteger())
                   .arg(QuoteIdentifier(Reference.NameColumn()), TDBQuery::SQLLiteral(Reference.Name.AsString())));
  query.Execute();
  const bool still = !query.Eof();
  query.Close();
  if (still)
    return found;
  if (foundUnlocked) {
    // Gone or renamed since the plain read, and not locked: the name may have to be made, which
    // only its lock's holder may do. Inside the write the lock is tried once.
    ledger.ForgetFound(key);
    query.SetSQL(QStringLiteral("SELECT ") + nameLockExpression(Session, Reference));
    query.Execute();
    const QString name = query.AsString(0);
    query.Close();
    QString holder;
    if (!Session.TakeNamedLock(TLockRank::Name, name, 0, holder))
      throw Exception(LangFormat(QStringLiteral("Error.Add.Busy"), holder));
    ledger.HoldLockedInWrite(key, name);
  }
  return rowNamed(Session, Reference, TInteger(), true);
}

/// Confirms the record's chosen references whose column the save writes (all, without Written):
/// one deleted on another workstation meanwhile is found by its name or refuses the save by name.
void confirmChosenReferences(TBaseSession &Session, TBaseData &Record, const TColumnValues *Written) {
  for (TBaseData *reference : ChosenReferences(Record))
    if (!Written || !valueOf(*Written, reference->IdColumn()).isNull())
      ConfirmChosenReference(Session, *reference, reference->IdColumn());
}

}  // namespace

bool TBaseRecords::SavesName(const TBaseData &BaseData, const TBaseData *Original) {
  if (!namedUniquely(BaseData) || BaseData.Name.AsString().trimmed().isEmpty())
    return false;
  return BaseData.DBID.IsNull() || !Original || Original->Name.AsString() != BaseData.Name.AsString();
}

void TBaseRecords::requireNameFree(const TBaseData &BaseData, const QVariant *Found) {
  if (Found ? isNullValue(*Found) : rowNamed(FSession, BaseData, BaseData.DBID).IsNull())
    return;
  if (BaseData.Table == tblUser)
    throw Exception(LangFormat(QStringLiteral("BaseUserExists"), BaseData.Name.AsString()));
  throw Exception(LangFormat(QStringLiteral("BaseDataExists"), TBaseTableType::GetCaption(BaseData.Table),
                             BaseData.Name.AsString()));
}

void TBaseRecords::RequireTextsFit(TBaseData &BaseData) {
  // A file group writes the columns of its files, whose checks are the files' own.
  if (dynamic_cast<TBaseFileGroup *>(&BaseData))
    return;
  for (const auto &[column, value] : recordValues(FSession, BaseData))
    if (value.typeId() == QMetaType::QString)
      talvenor::base::RequireTextFits(value.toString(), column, textCaption(BaseData, column));
}

void TBaseRecords::SaveRecord(TBaseData &BaseData, const TBaseData *Original) {
  RequireTextsFit(BaseData);
  const bool insert = BaseData.DBID.IsNull();
  if (!insert && Original) {
    saveChangedColumns(BaseData, *Original);
    return;
  }
  BaseData.FillFields();
  const QString table = BaseData.TableName();
  int id = 0;
  RunBaseWrite(FSession, [&] {
    if (SavesName(BaseData, Original) && !FNameLookedUp)
      requireNameFree(BaseData);
    confirmChosenReferences(FSession, BaseData, nullptr);
    TDBQuery &query = FSession.Query();
    query.SetSQL(insert ? TDBQuery::InsertSQL(table, BaseData.Fields)
                        : TDBQuery::UpdateSQL(table, BaseData.Fields, BaseData.Fields.Names().first()));
    if (!BaseData.FillQuery(query))
      return;
    query.Execute();
    if (insert) {
      id = static_cast<int>(query.GetLastID());
      return;
    }
    // The update changed no row: either the row holds these values already, or another client
    // deleted it, which must not pass as a save.
    query.SetSQL(QStringLiteral("SELECT ROW_COUNT()"));
    query.Execute();
    if (query.Value(0).toLongLong() > 0)
      return;
    const QString key = BaseData.Fields.Names().first();
    query.SetSQL(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :Id").arg(QuoteIdentifier(table), QuoteIdentifier(key)));
    query.ParamByName(QStringLiteral("Id")).SetValue(BaseData.DBID.AsVariant());
    query.Execute();
    if (query.Eof())
      throw Exception(LangFormat(QStringLiteral("Error.Record.Deleted"), recordTitle(BaseData)));
  });
  if (id == 0)
    return;
  // Inside a caller's write the row goes with its rollback: so does its identifier.
  FSession.OnRolledBack([&BaseData, before = BaseData.DBID] {
    BaseData.DBID = before;
    if (BaseData.List)
      BaseData.List->UpdateHash();
  });
  const bool marked = BaseData.DBID.IsMarked;
  BaseData.DBID = id;
  BaseData.DBID.IsMarked = marked;
  // The list indexed the record while it had no identifier; index it under the new one.
  if (BaseData.List && !BaseData.List->HasDBID(BaseData.DBID))
    BaseData.List->UpdateHash();
}

void TBaseRecords::saveChangedColumns(TBaseData &BaseData, const TBaseData &Original) {
  // The record as read, of the edited record's class and table; filling the statement tidies it.
  std::unique_ptr<TAbstractData> copy = BaseData.NewInstance();
  auto &read = static_cast<TBaseData &>(*copy);
  read.Table = BaseData.Table;
  read.Assign(Original);
  const TColumnValues old = recordValues(FSession, read);
  const QString table = BaseData.TableName();
  RunBaseWrite(FSession, [&] {
    // A reference found again by its name changes what is written.
    const TColumnValues chosen = differing(recordValues(FSession, BaseData), old);
    confirmChosenReferences(FSession, BaseData, &chosen);
    const TColumnValues changed = differing(recordValues(FSession, BaseData), old);
    // The row is locked even when nothing changed: a save of a row deleted meanwhile is no save.
    QStringList columns{BaseData.IdColumn()};
    for (const auto &pair : changed)
      columns << pair.first;
    // A name this save changes is looked up in the same statement: another row of it refuses the
    // save, when the name is written.
    const bool checksName = SavesName(BaseData, &Original) && !valueOf(changed, BaseData.NameColumn()).isNull();
    TStoredRow row;
    FSession.NoteLock(RowLockRank(table));
    const bool present = withRowNamedSQL(FSession, BaseData, [&] {
      return readLockedRow(FSession.Query(), table, BaseData.DBID.AsInteger(), columns, row,
                           checksName ? rowNamedSQL(FSession, BaseData, BaseData.DBID) : QString());
    });
    if (!present)
      throw Exception(LangFormat(QStringLiteral("Error.Record.Deleted"), recordTitle(read)));
    TColumnValues written;
    QStringList both;
    for (const auto &[column, mine] : changed) {
      const QVariant stored = row.value(column);
      if (sameValue(stored, mine))
        continue;
      if (isOrderColumn(BaseData, column) || sameValue(stored, valueOf(old, column)))
        written.append({column, mine});
      else
        both << fieldCaption(BaseData, column);
    }
    if (!both.isEmpty())
      throw Exception(LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"), recordTitle(read),
                                 both.join(QStringLiteral(", "))));
    if (checksName && !valueOf(written, BaseData.NameColumn()).isNull()) {
      const QVariant found = row.value(kExtraColumn);
      requireNameFree(BaseData, &found);
    }
    writeColumns(FSession.Query(), table, BaseData.DBID.AsInteger(), written);
  });
}

void TBaseRecords::SaveBaseData(TBaseData &BaseData) { saveBaseData(BaseData, nullptr); }

void TBaseRecords::SaveBaseData(TBaseData &BaseData, const TBaseData &Original) { saveBaseData(BaseData, &Original); }

void TBaseRecords::saveBaseData(TBaseData &BaseData, const TBaseData *Original) {
  auto lock = FSession.Lock();
  // Before any row lock and to the commit: a name another workstation stores at the same moment
  // is seen. A running transaction's owner took it before its first row lock.
  // Only a window's save (one that knows the record as read; a new record's is empty) waits for it:
  // a program's own inserts run while its add holds it and waits for this thread.
  const TReferenceNameLock names(
      FSession, NameOf(BaseData, Original && !FSession.InTransaction() && SavesName(BaseData, Original)));
  // The record and the renumbering of its list are one write, whose journal puts back the
  // identifier of a row it made and the places it gave when the server gives it up.
  // A unique key on the name (the users') refuses a name another workstation stored in a way this
  // one's lock did not cover (a program of an older spelling of the locks): said as the look-up
  // before the write would have said it.
  try {
    saveBaseDataRun(BaseData, Original);
  } catch (const EMyError &e) {
    if (e.ErrorCode() != ER_DUP_ENTRY || !namedUniquely(BaseData) || dynamic_cast<TBaseFileGroup *>(&BaseData))
      throw;
    const QVariant taken(1);
    requireNameFree(BaseData, &taken);
    throw;
  }
}

void TBaseRecords::saveBaseDataRun(TBaseData &BaseData, const TBaseData *Original) {
  RunBaseWrite(FSession, [&] {
    // A file group has no row of its own: it updates the rows of its files.
    if (auto *group = dynamic_cast<TBaseFileGroup *>(&BaseData)) {
      talvenor::base::saveFileGroup(FSession, *group);
    } else {
      SaveRecord(BaseData, Original);
      NormalizeValueTable(BaseData.List);
    }
  });
}

void TBaseRecords::SaveSwappedValues(TBaseValue &Moving, const TBaseValue &MovingRead, TBaseValue &Neighbour,
                                     const TBaseValue &NeighbourRead) {
  auto lock = FSession.Lock();
  RunBaseWrite(FSession, [&] {
    // Two workstations moving the same two rows, one up and one down, would each lock the row it
    // moves and wait for the other's: both are taken at once, in the order of the primary key.
    QList<int> ids;
    for (const TBaseValue *row : {&Moving, &Neighbour})
      if (!row->DBID.IsNull())
        ids << row->DBID.AsInteger();
    if (!ids.isEmpty()) {
      TDBQuery &query = FSession.Query();
      FSession.NoteLock(RowLockRank(Moving.TableName()));
      query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN ( %3 ) ORDER BY %1 FOR UPDATE")
                       .arg(QuoteIdentifier(Moving.IdColumn()), QuoteIdentifier(Moving.TableName()),
                            talvenor::base::sqlIdList(ids)));
      query.Execute();
      query.Close();
    }
    SaveBaseData(Moving, MovingRead);
    SaveBaseData(Neighbour, NeighbourRead);
  });
}

void TBaseRecords::NormalizeValueTable(TBaseDataListCommon *DataList) {
  if (!DataList || !DataList->IsValueTable())
    return;
  auto lock = FSession.Lock();
  const auto misplaced = [DataList](int i) {
    const auto *item = static_cast<const TBaseValue *>(DataList->Items(i));
    return item->Value.AsInteger() != i && item->DBID.IsNotNull();
  };
  bool any = false;
  for (int i = 0; i < DataList->Count() && !any; ++i)
    any = misplaced(i);
  if (!any)
    return;
  RunBaseWrite(FSession, [&] {
    for (int i = 0; i < DataList->Count(); ++i) {
      if (!misplaced(i))
        continue;
      // The order only: the rest of a row of an older list may hold another workstation's rename.
      // A row deleted meanwhile needs no place.
      auto *item = static_cast<TBaseValue *>(DataList->Items(i));
      // A run given up finds the place out of order again and writes it once more.
      FSession.KeepForRollback(item->Value);
      item->Value = i;
      writeColumns(FSession.Query(), item->TableName(), item->DBID.AsInteger(), {{item->ValueColumn(), i}});
    }
  });
}

namespace {

bool namedWithoutID(const TBaseData &ABaseData) {
  return !ABaseData.Name.AsString().trimmed().isEmpty() && ABaseData.DBID.IsNull();
}

}  // namespace

TInteger FindReferenceID(TBaseSession &Session, const TBaseData &Reference) {
  auto lock = Session.Lock();
  return rowNamed(Session, Reference, TInteger());
}

bool IsNewReference(TBaseSession &Session, const TBaseData &Reference) {
  return namedWithoutID(Reference) && FindReferenceID(Session, Reference).IsNull();
}

std::vector<TBaseData *> ChosenReferences(TBaseData &Record) {
  if (auto *artist = dynamic_cast<TBaseArtist *>(&Record))
    return {&artist->Country, &artist->Sex};
  return {};
}

void ConfirmChosenReference(TBaseSession &Session, TBaseData &Reference, const QString &Column) {
  if (Reference.DBID.IsNull())
    return;
  auto lock = Session.Lock();
  TDBQuery &query = Session.Query();
  // A shared lock: another workstation's delete of the row waits for this save's commit.
  query.SetSQL(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :Id LOCK IN SHARE MODE")
                   .arg(QuoteIdentifier(Reference.TableName()), QuoteIdentifier(Reference.IdColumn())));
  query.ParamByName(QStringLiteral("Id")).SetValue(Reference.DBID.AsVariant());
  query.Execute();
  const bool present = !query.Eof();
  query.Close();
  if (present)
    return;
  // Deleted meanwhile: a row of the same name (made again, or another of that name) is the one
  // the user meant.
  const QString name = Reference.Name.AsString();
  const TInteger found = name.trimmed().isEmpty() ? TInteger() : rowNamed(Session, Reference, TInteger(), true);
  if (found.IsNull())
    throw EBaseReferenceGone(LangFormat(QStringLiteral("Error.Reference.Gone"),
                                        LangText(QStringLiteral("SaveConflict.Field.") + Column), name));
  Session.KeepForRollback(Reference.DBID);
  Reference.DBID = found.AsInteger();  // a group's mark stays
}

QString NameLockSQL(TDBConnection &Connection, const QString &Table, const QString &NameColumn, const QString &Name) {
  return lockNameExpression(Connection, Table, NameColumn, Name);
}

bool TBaseRecords::UpdateID(TBaseData &ABaseData) {
  if (!namedWithoutID(ABaseData))
    return false;
  {
    auto lock = FSession.Lock();
    // Outside a transaction the row is found or made here, under the name's lock; inside one,
    // the transaction's owner took that lock before its first row lock and holds it to the commit.
    const TReferenceNameLock names(FSession, NameOf(ABaseData));
    // Found with a shared lock: a delete of the row on another workstation waits for the
    // running write's commit, which names it.
    if (const TInteger found = rowNamedShared(FSession, ABaseData); found.IsNotNull()) {
      FSession.KeepForRollback(ABaseData.DBID);
      ABaseData.DBID = found.AsInteger();
      return false;
    }
    InsertLookedUpName(ABaseData);
  }
  // Once the running write is stored (NotifyInserted): the list read again before would offer
  // a name its rollback takes back.
  FSession.NotifyInserted(ABaseData.Table);
  return true;
}

void TBaseRecords::InsertLookedUpName(TBaseData &Reference) {
  FNameLookedUp = true;
  const auto reset = qScopeGuard([this] { FNameLookedUp = false; });
  saveBaseData(Reference, nullptr);
}

void TBaseRecords::DeleteBaseData(const TBaseData &BaseData) { DeleteBaseData(BaseData.Table, BaseData.DBID); }

void TBaseRecords::DeleteBaseData(TBaseTableType Table, const TInteger &DBID) {
  if (DBID.IsNull())
    return;
  const QString table = TBaseTableType::GetTableName(Table);
  RunBaseWrite(FSession, [&] {
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = :Id")
                     .arg(QuoteIdentifier(table), QuoteIdentifier(table + QStringLiteral("_Id"))));
    query.ParamByName(QStringLiteral("Id")).SetValue(DBID.AsVariant());
    query.Execute();
  });
}

TBaseRecords::TShownDelete TBaseRecords::DeleteBaseDataAsShown(const TBaseData &Shown, QString &StoredName) {
  StoredName.clear();
  if (Shown.DBID.IsNull())
    return TShownDelete::Gone;
  TShownDelete result = TShownDelete::Gone;
  RunBaseWrite(FSession, [&] {
    StoredName.clear();
    TDBQuery &query = FSession.Query();
    FSession.NoteLock(RowLockRank(Shown.TableName()));
    query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id FOR UPDATE")
                     .arg(QuoteIdentifier(Shown.NameColumn()), QuoteIdentifier(Shown.TableName()),
                          QuoteIdentifier(Shown.IdColumn())));
    query.ParamByName(QStringLiteral("Id")).SetValue(Shown.DBID.AsVariant());
    query.Execute();
    const bool present = !query.Eof();
    if (present)
      StoredName = query.AsString(0);
    query.Close();
    // Compared exactly: a row renamed to another spelling is another record than the one agreed to.
    if (!present)
      result = TShownDelete::Gone;
    else if (StoredName != Shown.Name.AsString())
      result = TShownDelete::Renamed;
    else {
      DeleteBaseData(Shown.Table, Shown.DBID);
      result = TShownDelete::Deleted;
    }
  });
  return result;
}

void TBaseRecords::DeleteBaseDataList(TBaseTableType Table, const QString &IDList) {
  if (IDList.trimmed().isEmpty())
    return;
  // The list goes into the statement's text: it must be integers and nothing else.
  QStringList ids;
  for (const QString &part : IDList.split(u',')) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (!ok)
      throw EConvertError(QStringLiteral("\"%1\" is not a list of identifiers").arg(IDList));
    ids << QString::number(id);
  }
  const QString table = TBaseTableType::GetTableName(Table);
  RunBaseWrite(FSession, [&] {
    TDBQuery &query = FSession.Query();
    query.SetSQL(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                     .arg(QuoteIdentifier(table), QuoteIdentifier(table + QStringLiteral("_Id")), ids.join(u',')));
    query.Execute();
  });
}

void TBaseRecords::GetTableDataNames(QStringList &List, TBaseTableType ATable, const QString &Field) {
  const QString table = TBaseTableType::GetTableName(ATable);
  const QString column = QuoteIdentifier(Field.isEmpty() ? table + QStringLiteral("_Name") : Field);
  auto lock = FSession.Lock();
  TDBQuery &query = FSession.Query();
  query.SetSQL(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(column, QuoteIdentifier(table)));
  query.Execute();
  for (; !query.Eof(); query.Next())
    if (!query.IsNull(0))
      List << query.AsString(0);
}
