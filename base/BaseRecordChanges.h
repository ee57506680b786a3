#pragma once

// What a save changed in a stored row, and the writing of only those columns under a lock on the
// row: one definition of "changed" for the file window's saves and every other record's.

#include "config/database/Class_DB_Types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class TBaseData;

namespace talvenor::base::record {

using TColumnValues = QList<std::pair<QString, QVariant>>;
/// What a locked row holds, by column.
using TStoredRow = QHash<QString, QVariant>;

/// The values a save of the whole record would write, by column (the key column left out).
/// Filling the statement may tidy the record (a folder's last slash): callers pass a copy when
/// that matters.
TColumnValues recordValues(TDBConnection &Connection, TBaseData &Record);

QVariant valueOf(const TColumnValues &Values, const QString &Column);
/// No value: invalid or NULL.
bool isNullValue(const QVariant &Value);
/// Whether a column holds the same value, exactly: texts by their characters (the column's
/// collation takes "the beatles", "The Beatles" and "THE BÉATLES" for one), numbers by value,
/// times to the second the column keeps; NULL and the empty text are one (no edit box tells them
/// apart).
bool sameValue(const QVariant &A, const QVariant &B);
/// The values of Mine that differ from Old: what a window changed in a record.
TColumnValues differing(const TColumnValues &Mine, const TColumnValues &Old);

/// The key in a row read by readLockedRow of the value of its Extra expression.
inline const QString kExtraColumn = QStringLiteral("talvenor_extra");
/// Reads the columns of the row, by name, with a lock held until the commit, so that nobody
/// changes them between this read and the update. False without the row. Extra, an expression
/// the same statement reads beside them (none when empty), gives the row's value kExtraColumn.
bool readLockedRow(TDBQuery &Query, const QString &Table, int ID, const QStringList &Columns, TStoredRow &Row,
                   const QString &Extra = {});
/// One update of the columns of a row; nothing for none.
void writeColumns(TDBQuery &Query, const QString &Table, int ID, const TColumnValues &Columns);

}  // namespace talvenor::base::record
