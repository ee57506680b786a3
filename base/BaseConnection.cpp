// The music base connection: its life cycle and the record operations (load, save, renumber,
// resolve by name, delete, distinct column values).
#include "base/Class_Base_Connection.h"
#include "base/BaseReferenceLookup.h"

#include "base/BaseConnectionPartition.h"

#include "base/Class_Base_File_Group.h"
#include "base/Class_Base_File_GroupPrivate.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QCoreApplication>
#include <QThread>

#include <optional>

TBaseConnection::TBaseConnection()
    : FDefaultAdmin(std::make_unique<TBaseUser>()),
      FBaseUser(std::make_unique<TBaseUser>()),
      FBaseUsers(std::make_unique<TBaseUserList>()),
      FArchivePartition(std::make_unique<TBasePartition>()) {
  FDefaultAdmin->SetAdmin();
}

TBaseConnection::~TBaseConnection() { releaseWorkerLocks(); }

void TBaseConnection::LoadBaseDataList(TBaseDataListCommon &BaseDataList) {
  auto lock = Lock();
  BaseDataList.Clear();
  if (ExecuteQuery(BaseDataList.GetSelectSQL(), TBaseTableType::GetTableName(BaseDataList.GetTable())))
    BaseDataList.ParseDataSet(Query());
}

void TBaseConnection::saveRecord(TBaseData &BaseData) {
  BaseData.FillFields();
  const QString table = BaseData.TableName();
  const bool insert = BaseData.DBID.IsNull();
  TBaseWrite write(*this);
  TDBQuery &query = Query();
  query.SetSQL(insert ? TDBQuery::InsertSQL(table, BaseData.Fields)
                      : TDBQuery::UpdateSQL(table, BaseData.Fields, BaseData.Fields.Names().first()));
  if (!BaseData.FillQuery(query))
    return;
  query.Execute();
  if (insert) {
    const int id = static_cast<int>(query.GetLastID());
    write.Commit();
    const bool marked = BaseData.DBID.IsMarked;
    BaseData.DBID = id;
    BaseData.DBID.IsMarked = marked;
    // The list indexed the record while it had no identifier; index it under the new one.
    if (BaseData.List && !BaseData.List->HasDBID(BaseData.DBID))
      BaseData.List->UpdateHash();
    return;
  }
  // The update changed no row: either the row holds these values already, or another client
  // deleted it, which must not pass as a save.
  query.SetSQL(QStringLiteral("SELECT ROW_COUNT()"));
  query.Execute();
  if (query.Value(0).toLongLong() > 0) {
    write.Commit();
    return;
  }
  const QString key = BaseData.Fields.Names().first();
  query.SetSQL(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :Id").arg(QuoteIdentifier(table), QuoteIdentifier(key)));
  query.ParamByName(QStringLiteral("Id")).SetValue(BaseData.DBID.AsVariant());
  query.Execute();
  if (query.Eof())
    throw Exception(QStringLiteral("The row %1 = %2 of table %3 no longer exists")
                        .arg(key, BaseData.DBID.AsString(), table));
  write.Commit();
}

void TBaseConnection::SaveBaseData(TBaseData &BaseData) {
  // The record and the renumbering of its list are one write.
  TBaseWrite write(*this);
  // A file group has no row of its own: it updates the rows of its files.
  if (auto *group = dynamic_cast<TBaseFileGroup *>(&BaseData)) {
    talvenor::base::saveFileGroup(*this, *group);
  } else {
    saveRecord(BaseData);
    NormalizeValueTable(BaseData.List);
  }
  write.Commit();
}

void TBaseConnection::NormalizeValueTable(TBaseDataListCommon *DataList) {
  if (!DataList || !DataList->IsValueTable())
    return;
  auto lock = Lock();
  std::optional<TBaseWrite> write;
  for (int i = 0; i < DataList->Count(); ++i) {
    auto *item = static_cast<TBaseValue *>(DataList->Items(i));
    if (item->Value.AsInteger() == i)
      continue;
    if (!write)
      write.emplace(*this);
    item->Value = i;
    saveRecord(*item);
  }
  if (write)
    write->Commit();
}

namespace {

bool namedWithoutID(const TBaseData &ABaseData) {
  return !ABaseData.Name.AsString().trimmed().isEmpty() && ABaseData.DBID.IsNull();
}

}  // namespace

TInteger FindReferenceID(TBaseConnection &Connection, const TBaseData &Reference) {
  auto lock = Connection.Lock();
  const QString id = QuoteIdentifier(Reference.IdColumn());
  // A personal fade belongs to one file: only the common fades are shared by name.
  const QString common = Reference.Table == tblFade
                             ? QStringLiteral(" AND (`Fade_Personal` IS NULL OR `Fade_Personal` = 0)")
                             : QString();
  TDBQuery &query = Connection.Query();
  query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Name%4 ORDER BY %1 LIMIT 1")
                   .arg(id, QuoteIdentifier(Reference.TableName()), QuoteIdentifier(Reference.NameColumn()), common));
  query.ParamByName(QStringLiteral("Name")).SetAsString(Reference.Name.AsString());
  query.Execute();
  if (query.Eof() || query.IsNull(0))
    return TInteger();
  return TInteger(query.Value(0).toInt());
}

bool IsNewReference(TBaseConnection &Connection, const TBaseData &Reference) {
  return namedWithoutID(Reference) && FindReferenceID(Connection, Reference).IsNull();
}

namespace {

/// How long a save or an add's batch waits for another workstation's batch or save, in seconds:
/// they last a moment, so a longer wait means a workstation that stopped answering.
constexpr int kNameLockWaitSeconds = 120;

QString nameLockName(TBaseConnection &Session) {
  return talvenor::base::partition::serverLockName(QStringLiteral("add"), Session.Database(), 0);
}

}  // namespace

TReferenceNameLock::TReferenceNameLock(TBaseConnection &Session, bool Needed) {
  if (!Needed)
    return;
  QString holder;
  if (!talvenor::base::partition::takeNamedLock(Session, nameLockName(Session), kNameLockWaitSeconds, holder))
    throw Exception(LangFormat(QStringLiteral("Error.Add.Busy"), holder));
  FSession = &Session;
}

TReferenceNameLock::~TReferenceNameLock() {
  if (!FSession)
    return;
  try {
    talvenor::base::partition::releaseNamedLock(*FSession, nameLockName(*FSession));
  } catch (...) {  // NOLINT(bugprone-empty-catch): a session that failed gave its locks back
  }
}

bool TBaseConnection::UpdateID(TBaseData &ABaseData) {
  if (!namedWithoutID(ABaseData))
    return false;
  {
    auto lock = Lock();
    // Outside a transaction the row is found or made here, under the names' lock; inside one,
    // the transaction's owner took that lock before its first row lock and holds it to the commit.
    const TReferenceNameLock names(*this, !InTransaction());
    if (const TInteger found = FindReferenceID(*this, ABaseData); found.IsNotNull()) {
      ABaseData.DBID = found.AsInteger();
      return false;
    }
    SaveBaseData(ABaseData);
  }
  // Outside the lock: the main thread reloads through this connection.
  notifyInserted(ABaseData.Table);
  return true;
}

void TBaseConnection::notifyInserted(TBaseTableType Table) {
  if (!FUpdateIDNotifier)
    return;
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    FUpdateIDNotifier(Table);
    return;
  }
  // The lists of the data object are painted by the main thread: they are reloaded there.
  const TUpdateIDNotifier notifier = FUpdateIDNotifier;
  QMetaObject::invokeMethod(app, [&notifier, Table] { notifier(Table); }, Qt::BlockingQueuedConnection);
}

void TBaseConnection::DeleteBaseData(const TBaseData &BaseData) { DeleteBaseData(BaseData.Table, BaseData.DBID); }

void TBaseConnection::DeleteBaseData(TBaseTableType Table, const TInteger &DBID) {
  if (DBID.IsNull())
    return;
  const QString table = TBaseTableType::GetTableName(Table);
  TBaseWrite write(*this);
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = :Id")
                   .arg(QuoteIdentifier(table), QuoteIdentifier(table + QStringLiteral("_Id"))));
  query.ParamByName(QStringLiteral("Id")).SetValue(DBID.AsVariant());
  query.Execute();
  write.Commit();
}

void TBaseConnection::DeleteBaseDataList(TBaseTableType Table, const QString &IDList) {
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
  TBaseWrite write(*this);
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                   .arg(QuoteIdentifier(table), QuoteIdentifier(table + QStringLiteral("_Id")), ids.join(u',')));
  query.Execute();
  write.Commit();
}

void TBaseConnection::GetTableDataNames(QStringList &List, TBaseTableType ATable, const QString &Field) {
  const QString table = TBaseTableType::GetTableName(ATable);
  const QString column = QuoteIdentifier(Field.isEmpty() ? table + QStringLiteral("_Name") : Field);
  auto lock = Lock();
  TDBQuery &query = Query();
  query.SetSQL(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(column, QuoteIdentifier(table)));
  query.Execute();
  for (; !query.Eof(); query.Next())
    if (!query.IsNull(0))
      List << query.AsString(0);
}
