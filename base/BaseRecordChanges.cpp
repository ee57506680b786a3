/*
 * Finds which columns of a record changed and writes just those. A record becomes a list of column
 * and value pairs, two such lists are compared, and the difference has the form the update takes.
 * Reading under lock and writing are separate steps on the caller's query; neither begins or
 * commits a transaction, so both belong inside one of the caller's, or the lock would not last
 * until the write.
 */
#include "base/BaseRecordChanges.h"

#include "base/BaseData.h"

#include <QDateTime>

namespace talvenor::base::record {

// The statement is never executed: it only gives FillQuery parameters to fill, which are then read
// back. The key must be the first field name.
TColumnValues recordValues(TDBConnection &Connection, TBaseData &Record) {
  Record.FillFields();
  const QString key = Record.Fields.Names().first();
  TDBQuery query(Connection);
  query.SetSQL(TDBQuery::UpdateSQL(Record.TableName(), Record.Fields.Names(), key));
  Record.FillQuery(query);
  TColumnValues values;
  for (const QString &column : Record.Fields.Names())
    if (column != key)
      values.append({column, query.ParamByName(column).Value()});
  return values;
}

// A missing column gives an invalid value, which sameValue treats as NULL.
QVariant valueOf(const TColumnValues &Values, const QString &Column) {
  for (const auto &[column, value] : Values)
    if (column == Column)
      return value;
  return {};
}

bool isNullValue(const QVariant &Value) { return !Value.isValid() || Value.isNull(); }

namespace {

bool isEmptyText(const QVariant &Value) { return Value.typeId() == QMetaType::QString && Value.toString().isEmpty(); }

}  // namespace

// NULL is settled first, so NULL differs from 0 and from false.
bool sameValue(const QVariant &A, const QVariant &B) {
  // An edit box shows no text for both: a window that gives back "" for a NULL changed nothing.
  if (isNullValue(A) || isNullValue(B))
    return (isNullValue(A) || isEmptyText(A)) && (isNullValue(B) || isEmptyText(B));
  // A flag goes to the statement as a boolean and comes back from the column as a number.
  if (A.typeId() == QMetaType::Bool || B.typeId() == QMetaType::Bool)
    return A.toBool() == B.toBool();
  // Fractions are dropped: 10:00:00.200 equals 10:00:00.900.
  if (A.typeId() == QMetaType::QDateTime || B.typeId() == QMetaType::QDateTime) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return A.toDateTime().toString(format) == B.toDateTime().toString(format);
  }
  return A.toString() == B.toString();
}

// Only the columns of Mine are walked; one found in Old alone is not reported.
TColumnValues differing(const TColumnValues &Mine, const TColumnValues &Old) {
  TColumnValues result;
  for (const auto &[column, value] : Mine)
    if (!sameValue(valueOf(Old, column), value))
      result.append({column, value});
  return result;
}

bool readLockedRow(TDBQuery &Query, const QString &Table, int ID, const QStringList &Columns, TStoredRow &Row,
                   const QString &Extra) {
  QStringList quoted;
  for (const QString &column : Columns)
    quoted << QuoteIdentifier(column);
  // Extra enters the statement unquoted, so it must be SQL, not a value.
  if (!Extra.isEmpty())
    quoted << QStringLiteral("(%1) AS %2").arg(Extra, QuoteIdentifier(kExtraColumn));
  Query.SetSQL(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Id FOR UPDATE")
                   .arg(quoted.join(u','), QuoteIdentifier(Table), QuoteIdentifier(Table + QStringLiteral("_Id"))));
  Query.ParamByName(QStringLiteral("Id")).SetAsInteger(ID);
  Query.Execute();
  // Without a row, Row keeps whatever it held before.
  const bool found = !Query.Eof();
  for (const QString &column : Columns)
    if (found)
      Row.insert(column, Query.Value(Query.FieldIndex(column)));
  if (found && !Extra.isEmpty())
    Row.insert(kExtraColumn, Query.Value(Query.FieldIndex(kExtraColumn)));
  Query.Close();
  return found;
}

void writeColumns(TDBQuery &Query, const QString &Table, int ID, const TColumnValues &Columns) {
  if (Columns.isEmpty())
    return;
  QStringList assignments;
  for (const auto &pair : Columns)
    assignments << QuoteIdentifier(pair.first) + QStringLiteral(" = :") + pair.first;
  // The key must not be among Columns: both would share one parameter, and ID would overwrite the
  // value.
  const QString key = Table + QStringLiteral("_Id");
  Query.SetSQL(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :%4")
                   .arg(QuoteIdentifier(Table), assignments.join(u','), QuoteIdentifier(key), key));
  for (const auto &[column, value] : Columns)
    Query.ParamByName(column).SetValue(value);
  Query.ParamByName(key).SetAsInteger(ID);
  Query.Execute();
}

}  // namespace talvenor::base::record
