// The query: named parameters, running, the rows of the result, SQL builders.
#include "config/database/Class_DB_Types.h"

#include "config/database/Class_DB_Private.h"
#include "config/database/Sql_Literals.h"

#include <mysql.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

// Turns SQL text with named parameters into a finished statement, runs it on a connection and
// reads the rows that come back. SetSQL cuts the text at its parameter names, ParamByName hands
// out the values to fill in, and render writes them into the text as literals, so the server sees
// no placeholders. Execute and ExecuteStreaming both end in takeResult, which records the columns
// and moves to the first row; the readers then see the current row only. A streamed result also
// keeps the connection's lock until its end or Close.
TDBQuery::TDBQuery(TDBConnection &AConnection) : connection_(&AConnection), result_(nullptr, &mysql_free_result) {}

TDBQuery::~TDBQuery() { Close(); }

void TDBQuery::SetSQL(const QString &text) {
  // The same text keeps its pieces and values, so a statement in a loop is parsed once. parse
  // leaves at least one piece, so an empty list means nothing was parsed yet.
  if (text == sql_ && !pieces_.empty())
    return;
  sql_ = text;
  parse();
}

// Each piece holds the text before a parameter and that parameter's index. "a = :x AND b = :X"
// gives "a = " with 0, " AND b = " with 0 and an empty tail with -1, all served by one parameter.
void TDBQuery::parse() {
  // Values of parameters that keep their name survive a new text.
  std::vector<std::pair<QString, TDBParam>> old;
  // The parameters are rebuilt from nothing: one that the new text does not name is dropped with
  // its value.
  old.swap(params_);
  pieces_.clear();
  QString piece;
  talvenor::db::scanNames(
      sql_, u':', false, [&](QStringView text) { piece += text; },
      [&](const QString &name, bool) {
        int index = -1;
        for (size_t k = 0; k < params_.size() && index < 0; ++k)
          if (params_[k].first.compare(name, Qt::CaseInsensitive) == 0)
            index = static_cast<int>(k);
        if (index < 0) {
          index = static_cast<int>(params_.size());
          TDBParam value;
          for (const auto &[oldName, oldValue] : old)
            if (oldName.compare(name, Qt::CaseInsensitive) == 0)
              value = oldValue;
          params_.emplace_back(name, value);
        }
        pieces_.push_back({piece.toUtf8(), index});
        piece.clear();
        // True takes the marker and the name out of the text; the value is written in their place
        // by render.
        return true;
      });
  pieces_.push_back({piece.toUtf8(), -1});
}

// The reference points into params_, so it must not be kept across a SetSQL with another text.
TDBParam &TDBQuery::ParamByName(const QString &name) {
  for (auto &[paramName, value] : params_)
    if (paramName.compare(name, Qt::CaseInsensitive) == 0)
      return value;
  throw Exception(QStringLiteral("Parameter '%1' not found").arg(name));
}

QStringList TDBQuery::ParamNames() const {
  QStringList names;
  for (const auto &param : params_)
    names << param.first;
  return names;
}

QByteArray TDBQuery::render() const {
  // Whether a backslash needs escaping depends on the connection, so both run methods call
  // ensureOpen before they render.
  const bool escapes = connection_->backslashEscapes();
  const auto quoted = [escapes](const QByteArray &bytes) {
    QByteArray literal;
    AppendSqlString(literal, bytes, escapes);
    return literal;
  };
  QByteArray sql;
  for (const Piece &piece : pieces_) {
    sql += piece.text;
    if (piece.param < 0)
      continue;
    const QVariant &value = params_[static_cast<size_t>(piece.param)].second.Value();
    // An unset parameter becomes the keyword NULL. In a comparison such as "a = :x" that matches
    // no row, as SQL never finds anything equal to NULL.
    if (!value.isValid() || value.isNull()) {
      sql += "NULL";
      continue;
    }
    switch (value.typeId()) {
    case QMetaType::Bool: sql += value.toBool() ? "1" : "0"; break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar: sql += QByteArray::number(value.toLongLong()); break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: sql += QByteArray::number(value.toULongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // 17 significant digits bring back the same double: 0.1 is written as 0.10000000000000001.
      // Infinity and NaN have no SQL literal and are stored as NULL.
      sql += std::isfinite(d) ? QByteArray::number(d, 'g', 17) : QByteArray("NULL");
      break;
    }
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      sql +=
          dt.isValid() ? quoted(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()) : QByteArray("NULL");
      break;
    }
    case QMetaType::QDate: sql += quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1()); break;
    case QMetaType::QTime: sql += quoted(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1()); break;
    // The introducer makes the server take the bytes as they are, not as text in the connection's
    // character set.
    case QMetaType::QByteArray: sql += "_binary" + quoted(value.toByteArray()); break;
    default: sql += quoted(value.toString().toUtf8()); break;
    }
  }
  return sql;
}

void TDBQuery::Execute() {
  auto lock = connection_->Lock();
  // An earlier result goes first: the connection takes no new statement while streamed rows are
  // still on the wire.
  Close();
  connection_->ensureOpen();
  takeResult(connection_->run(render()));
}

void TDBQuery::ExecuteStreaming() {
  auto lock = connection_->Lock();
  Close();
  connection_->ensureOpen();
  st_mysql_res *result = connection_->runStreaming(render());
  // A statement without rows leaves streaming_ false, and the lock ends with this call.
  if (!result)
    return;
  // Both members must be set before takeResult, which already fetches the first row: for an empty
  // stream, Next has to find the lock there to release it.
  streaming_ = true;
  streamLock_ = std::move(lock);
  takeResult(result);
}

void TDBQuery::Close() {
  // Freeing a streamed result reads and drops the rows still on the wire.
  result_.reset();
  streaming_ = false;
  // The lock is given up only after the result is freed, as freeing may still read from the
  // connection.
  if (streamLock_.owns_lock())
    streamLock_.unlock();
  fields_.clear();
  exactIndex_.clear();
  foldedIndex_.clear();
  // Both pointed into the freed result. The text and parameters stay, so the query can run again.
  row_ = nullptr;
  lengths_ = nullptr;
}

void TDBQuery::takeResult(st_mysql_res *result) {
  result_.reset(result);
  if (!result)
    return;
  const unsigned count = mysql_num_fields(result);
  const MYSQL_FIELD *fields = mysql_fetch_fields(result);
  fields_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    const MYSQL_FIELD &f = fields[i];
    // The type is tested as well as the character set, because numeric and date columns also
    // report number 63.
    const bool binaryType = f.type == MYSQL_TYPE_BLOB || f.type == MYSQL_TYPE_TINY_BLOB ||
                            f.type == MYSQL_TYPE_MEDIUM_BLOB || f.type == MYSQL_TYPE_LONG_BLOB ||
                            f.type == MYSQL_TYPE_STRING || f.type == MYSQL_TYPE_VAR_STRING ||
                            f.type == MYSQL_TYPE_VARCHAR || f.type == MYSQL_TYPE_GEOMETRY;
    fields_.push_back({QString::fromUtf8(f.name, f.name_length), static_cast<int>(f.type),
                       binaryType && f.charsetnr == 63, (f.flags & UNSIGNED_FLAG) != 0});
    const QString &fieldName = fields_.back().name;
    const QString folded = fieldName.toCaseFolded();
    // The first column of a name wins, whatever its case: with columns "id" and "ID", both
    // spellings lead to index 0.
    auto it = foldedIndex_.constFind(folded);
    if (it == foldedIndex_.constEnd())
      it = foldedIndex_.insert(folded, int(i));
    if (!exactIndex_.contains(fieldName))
      exactIndex_.insert(fieldName, *it);
  }
  First();
}

void TDBQuery::First() {
  if (!result_)
    return;
  // For a streamed result the client library counts the rows fetched so far, so zero means that
  // none was read yet. Later calls leave the current row as it is.
  if (streaming_) {
    // Only the start of a stream has a first row to go to.
    if (mysql_num_rows(result_.get()) == 0)
      Next();
    return;
  }
  mysql_data_seek(result_.get(), 0);
  Next();
}

void TDBQuery::Next() {
  if (!result_) {
    row_ = nullptr;
    return;
  }
  row_ = mysql_fetch_row(result_.get());
  // The lengths belong to the row just fetched and must be asked for again after each fetch.
  lengths_ = row_ ? mysql_fetch_lengths(result_.get()) : nullptr;
  if (!row_ && streaming_) {
    // The end of a stream, or a failure on the way: the rows read so far are not the result.
    std::unique_lock<std::recursive_mutex> lock = std::move(streamLock_);
    // The error is read while the local lock still holds the connection; leaving the block
    // releases it, even when fail raises.
    if (mysql_errno(connection_->handle_.get()) != 0)
      connection_->fail();
  }
}

// While streaming, this is the number of rows read so far, not the total.
qint64 TDBQuery::RecordCount() const { return result_ ? static_cast<qint64>(mysql_num_rows(result_.get())) : 0; }

QString TDBQuery::FieldName(int index) const {
  return index >= 0 && index < FieldCount() ? fields_[static_cast<size_t>(index)].name : QString();
}

int TDBQuery::FieldIndex(const QString &name) const {
  // Rows of joined tables are read by name at every column of every row: one hash look-up with
  // the name as given, else with it case-folded. Both answer the first column of that name.
  if (const auto it = exactIndex_.constFind(name); it != exactIndex_.constEnd())
    return *it;
  // An unknown name gives -1, which IsNull and the readers treat as NULL.
  return foldedIndex_.value(name.toCaseFolded(), -1);
}

bool TDBQuery::IsNull(int index) const { return !row_ || index < 0 || index >= FieldCount() || row_[index] == nullptr; }

QString TDBQuery::AsString(int index) const {
  if (IsNull(index))
    return QString();
  // The length comes from the server, so zero bytes inside the text are kept. An empty text gives
  // an empty string, NULL a null one.
  return QString::fromUtf8(row_[index], static_cast<qsizetype>(lengths_[index]));
}

// -- Row readers for many rows
namespace {

/// The column types the server sends as decimal integer text.
bool isIntegerColumn(int Type) {
  switch (Type) {
  case MYSQL_TYPE_TINY:
  case MYSQL_TYPE_SHORT:
  case MYSQL_TYPE_LONG:
  case MYSQL_TYPE_INT24:
  case MYSQL_TYPE_LONGLONG:
  case MYSQL_TYPE_YEAR: return true;
  default: return false;
  }
}

}  // namespace

// The view points into the current row without a copy; it must not be used after Next or Close.
QByteArrayView TDBQuery::RawValue(int index) const {
  if (IsNull(index))
    return {};
  return QByteArrayView(row_[index], static_cast<qsizetype>(lengths_[index]));
}

std::optional<qint64> TDBQuery::IntegerAt(int index) const {
  if (IsNull(index))
    return std::nullopt;
  if (!isIntegerColumn(fields_[static_cast<size_t>(index)].type))
    return std::nullopt;
  const char *first = row_[index];
  const char *last = first + lengths_[index];
  qint64 value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be a number that fits. An unsigned value above 9223372036854775807 also
  // gives no value, so an empty answer does not prove NULL.
  if (error != std::errc() || end != last)
    return std::nullopt;
  return value;
}
// -- end of row readers for many rows

QVariant TDBQuery::Value(int index) const {
  if (IsNull(index))
    return QVariant();
  const Field &field = fields_[static_cast<size_t>(index)];
  const char *data = row_[index];
  const auto size = static_cast<qsizetype>(lengths_[index]);
  // This wraps the row's memory without copying, so whatever is returned must own its data; the
  // binary case below makes a real copy for that reason.
  const QByteArray bytes = QByteArray::fromRawData(data, size);
  if (isIntegerColumn(field.type))
    return field.isUnsigned ? QVariant(bytes.toULongLong()) : QVariant(bytes.toLongLong());
  switch (field.type) {
  case MYSQL_TYPE_BIT: {
    qulonglong bits = 0;
    // The first byte is the highest: bytes 1 and 2 give 1 * 256 + 2 = 258.
    for (qsizetype i = 0; i < size; ++i)
      bits = (bits << 8) | static_cast<unsigned char>(data[i]);
    return QVariant(bits);
  }
  case MYSQL_TYPE_DECIMAL:
  case MYSQL_TYPE_NEWDECIMAL:
  case MYSQL_TYPE_FLOAT:
  case MYSQL_TYPE_DOUBLE: return QVariant(bytes.toDouble());
  case MYSQL_TYPE_DATE:
  case MYSQL_TYPE_NEWDATE: {
    const QDate date = QDate::fromString(QString::fromLatin1(bytes), QStringLiteral("yyyy-MM-dd"));
    // A date is returned as a date-time at midnight; one that is not valid, such as the zero date,
    // reads as NULL.
    return date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant();
  }
  case MYSQL_TYPE_DATETIME:
  case MYSQL_TYPE_TIMESTAMP: {
    const QString text = QString::fromLatin1(bytes);
    QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
      return QVariant();  // the zero date reads as NULL
    // The fraction starts at the dot, at index 19: ".250000" adds 250 ms, and ".9996" rounds to
    // 1000 ms and carries into the next second.
    if (text.size() > 20)
      dt = dt.addMSecs(std::llround(text.mid(19).toDouble() * 1000));
    return QVariant(dt);
  }
  case MYSQL_TYPE_TIME: {
    // A TIME can be negative or pass 24 hours. "25:00:00" is no time of day, so it is returned as
    // text.
    const QTime time = QTime::fromString(QString::fromLatin1(bytes).left(8), QStringLiteral("HH:mm:ss"));
    return time.isValid() ? QVariant(time) : QVariant(QString::fromLatin1(bytes));
  }
  default:
    if (field.binary)
      return QVariant(QByteArray(data, size));
    return QVariant(QString::fromUtf8(data, size));
  }
}

qint64 TDBQuery::GetLastID() {
  // The client library holds the identifier of the session's last statement: a round trip
  // only when that statement stored none.
  auto lock = connection_->Lock();
  if (connection_->handle_) {
    if (const auto id = mysql_insert_id(connection_->handle_.get()); id > 0)
      return qint64(id);
  }
  // From here on the query's own text, parameters and result are replaced.
  SetSQL(QStringLiteral("SELECT Last_Insert_Id()"));
  Execute();
  if (!HasData() || Eof())
    return -1;
  return Value(0).toLongLong();
}

// ---------------------------------------------------------------------------------------------
// Builders

QString TDBQuery::InsertSQL(const QString &TableName, const TDBFields &Fields) {
  return InsertSQL(TableName, Fields.Names());
}

// Each value is a parameter named like its field, so a name must be one that parse recognises.
// Fields A and B give "(:A, :B)" as values.
QString TDBQuery::InsertSQL(const QString &TableName, const QStringList &Fields) {
  QStringList columns, values;
  for (const QString &field : Fields) {
    columns << QuoteIdentifier(field);
    values << u':' + field;
  }
  // One arg call fills all places at once, so a "%1" inside a name is not replaced in turn.
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
      .arg(QuoteIdentifier(TableName), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

QString TDBQuery::UpdateSQL(const QString &TableName, const TDBFields &Fields, const QString &WhereField) {
  return UpdateSQL(TableName, Fields.Names(), WhereField);
}

QString TDBQuery::UpdateSQL(const QString &TableName, const QStringList &Fields, const QString &WhereField) {
  QStringList assignments;
  for (const QString &field : Fields)
    if (field.compare(WhereField, Qt::CaseInsensitive) != 0)
      assignments << QuoteIdentifier(field) + QStringLiteral(" = :") + field;
  return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :%4;")
      .arg(QuoteIdentifier(TableName), assignments.join(QStringLiteral(", ")), QuoteIdentifier(WhereField), WhereField);
}

QString TDBQuery::SQLValue(qint64 Value) { return QString::number(Value); }

QString TDBQuery::SQLValue(const QString &Value) {
  // The wildcard is applied to the user's text; quoting cannot add or remove an asterisk.
  QString text = Value;
  // A doubled asterisk stands for a real one and switches the wildcard off for the whole text:
  // "ab*" becomes "ab%", but "a**b*" becomes "a*b*".
  if (text.contains(QStringLiteral("**")))
    text.replace(QStringLiteral("**"), QStringLiteral("*"));
  else
    text.replace(u'*', u'%');
  return SQLLiteral(text);
}

QString TDBQuery::SQLLiteral(const QString &Value) { return SqlStringLiteral(Value); }
