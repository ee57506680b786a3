// Kinds, login, `Storage` rows, the password hash, field lists, identifier quoting and the
// field readers of the MySQL layer.
#include "config/database/Class_DB_Types.h"

#include "config/database/Class_DB_Private.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvenor::db {

// Returns the position just past the quoted text or comment that starts at `i`, or `i` itself when
// neither starts there, so a caller sees "nothing skipped" by comparing the two. An unclosed quote
// or block comment reaches to the end of the text. The flags may be null; given ones are reset
// first, so they never keep an earlier call's answer.
qsizetype skipQuotedOrComment(const QString &text, qsizetype i, bool *isComment, bool *isHint) {
  const qsizetype n = text.size();
  if (isComment)
    *isComment = false;
  if (isHint)
    *isHint = false;
  if (i >= n)
    return i;
  const QChar c = text[i];
  if (c == u'\'' || c == u'"' || c == u'`') {
    qsizetype j = i + 1;
    while (j < n) {
      const QChar d = text[j];
      // In 'it\'s' the escaped quote must not end the string. Back-quoted names have no such
      // escape. A backslash as the last character puts `j` past `n`; the loop then ends and `n` is
      // returned.
      if (d == u'\\' && c != u'`') {
        j += 2;
        continue;
      }
      if (d == c) {
        if (j + 1 < n && text[j + 1] == c) {  // a doubled quote stays inside
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return n;
  }
  const auto toLineEnd = [&](qsizetype j) {
    while (j < n && text[j] != u'\n')
      ++j;
    return j;
  };
  if (c == u'#') {
    if (isComment)
      *isComment = true;
    return toLineEnd(i + 1);
  }
  // Two dashes alone are not enough: in "5--3" they are arithmetic, so a blank, a control
  // character or the end of the text must follow.
  if (c == u'-' && i + 1 < n && text[i + 1] == u'-' && (i + 2 == n || text[i + 2].isSpace() || text[i + 2] < u' ')) {
    if (isComment)
      *isComment = true;
    return toLineEnd(i + 2);
  }
  if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
    if (isComment)
      *isComment = true;
    if (isHint)
      *isHint = i + 2 < n && (text[i + 2] == u'!' || text[i + 2] == u'+');
    const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
    return end < 0 ? n : end + 2;
  }
  return i;
}

namespace {

bool isNameChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

// Walks the text once and hands it on in order: names after `marker` go to `onName`, everything
// between them to `onText`, quoted texts and comments included. When `onName` returns false,
// marker and name stay part of the plain text. The views point into `text` and are valid only as
// long as it is.
void scanNames(const QString &text, QChar marker, bool inBackQuotes, const std::function<void(QStringView)> &onText,
               const std::function<bool(const QString &name, bool backQuoted)> &onName) {
  const QStringView view(text);
  const qsizetype n = text.size();
  qsizetype run = 0;  // start of the plain text not yet handed on
  const auto nameEnd = [&](qsizetype from) {
    // A name cannot begin with a digit, so with ":" as marker the ":30" of a time is no name.
    // Returning `from` means an empty name.
    if (from >= n || !isNameChar(text[from]) || text[from].isDigit())
      return from;
    while (from < n && isNameChar(text[from]))
      ++from;
    return from;
  };
  const auto flush = [&](qsizetype upTo) {
    if (upTo > run)
      onText(view.mid(run, upTo - run));
  };
  qsizetype i = 0;
  while (i < n) {
    // This has to come before the general skipping, which would pass over the whole back-quoted
    // name. In "`:Table`" the name starts at i + 2, and the closing back-quote is consumed with
    // it.
    if (inBackQuotes && text[i] == u'`' && i + 1 < n && text[i + 1] == marker) {
      const qsizetype end = nameEnd(i + 2);
      if (end > i + 2 && end < n && text[end] == u'`') {
        flush(i);
        if (onName(text.mid(i + 2, end - i - 2), true)) {
          run = i = end + 1;
          continue;
        }
        // The text before `i` has already been handed on. Restarting the run here keeps the
        // refused name, back-quotes included, for the next flush.
        run = i;
      }
    }
    const qsizetype skipped = skipQuotedOrComment(text, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    // A doubled marker names nothing: in "::x" the first is followed by no name character and the
    // second has a marker before it.
    if (text[i] == marker && (i == 0 || text[i - 1] != marker)) {
      const qsizetype end = nameEnd(i + 1);
      if (end > i + 1) {
        flush(i);
        run = onName(text.mid(i + 1, end - i - 1), false) ? end : i;
        i = end;
        continue;
      }
    }
    ++i;
  }
  flush(n);
}

}  // namespace talvenor::db

// ---------------------------------------------------------------------------------------------

TDBType DBTypeFromString(const QString &Text) {
  for (TDBType type : {dbTalvenor, dbPellucar})
    if (Text.compare(DBTypeToString(type), Qt::CaseInsensitive) == 0)
      return type;
  return dbUnknown;
}

QString DBTypeToString(TDBType Type) {
  switch (Type) {
  case dbTalvenor: return QStringLiteral("talvenor");
  case dbPellucar: return QStringLiteral("pellucar");
  case dbUnknown: break;
  }
  return QString();
}

void TDBLogin::Clear() {
  Host = QStringLiteral("localhost");
  Port = 3306;
  User = QStringLiteral("root");
  Password.clear();
}

void TDBFile::Clear() {
  Alias.clear();
  Name.clear();
  Data.clear();
  Modified = 0;
}

// Without a current row every field falls back to empty or 0. FolderToStorage relies on that: an
// empty Name tells it that no row is stored yet.
void TDBFile::Parse(const TDBQuery &Query) {
  Alias = FieldAsString(Query, QStringLiteral("Alias"));
  Name = FieldAsString(Query, QStringLiteral("Name"));
  Data = FieldAsString(Query, QStringLiteral("Data"));
  Modified = FieldAsFloat(Query, QStringLiteral("Modified"));
}

// The statement must be set before and contain all four parameters, since ParamByName raises for a
// name the text lacks.
void TDBFile::Fill(TDBQuery &Query) const {
  Query.ParamByName(QStringLiteral("Alias")).SetAsString(Alias);
  Query.ParamByName(QStringLiteral("Name")).SetAsString(Name);
  Query.ParamByName(QStringLiteral("Data")).SetAsString(Data);
  Query.ParamByName(QStringLiteral("Modified")).SetAsDateTime(Modified);
}

// A value of another class passes on only what the base class copies; kind and version here then
// stay as they were.
void TDBSchema::Assign(const TAbstractData &Value) {
  TBasicIDProp::Assign(Value);
  if (const auto *schema = dynamic_cast<const TDBSchema *>(&Value)) {
    DBType = schema->DBType;
    DBVersion = schema->DBVersion;
  }
}

QString TDBSchema::GetCaption() const {
  const QString name = ID();
  return DBVersion.isEmpty() ? name : name + QStringLiteral(" (v.") + DBVersion + u')';
}

QString MySQLPasswordHash(const QString &Text) {
  if (Text.isEmpty())
    return QString();
  const QByteArray once = QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Sha1);
  // The second round hashes the 20 raw bytes of the first digest, not its hex text; hashing the
  // hex would give a different result.
  const QByteArray twice = QCryptographicHash::hash(once, QCryptographicHash::Sha1);
  return u'*' + QString::fromLatin1(twice.toHex().toUpper());
}

// A repeated name keeps its first position, so the order of the columns is that of their first
// addition.
void TDBFields::Add(const QString &Field) {
  if (!names_.contains(Field))
    names_.append(Field);
}

void TDBFields::Append(std::initializer_list<QString> Fields) {
  for (const QString &field : Fields)
    Add(field);
}

void TDBFields::Append(const QStringList &Fields) {
  for (const QString &field : Fields)
    Add(field);
}

QString QuoteIdentifier(const QString &name) {
  // The server's own limits: 64 characters, no NUL, no blank at the end.
  const bool outsideBmp = std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
  // With surrogates refused, each UTF-16 unit is one character, so size() counts characters. The
  // limit applies before back-quotes are doubled, and the empty test must come before back().
  if (name.isEmpty() || name.size() > 64 || name.contains(QChar(0)) || outsideBmp || name.back().isSpace())
    throw EDBNameError(QStringLiteral("Invalid database object name: \"%1\"").arg(name));
  QString quoted = name;
  quoted.replace(u'`', QStringLiteral("``"));
  return u'`' + quoted + u'`';
}

// ---------------------------------------------------------------------------------------------
// Field readers

namespace {

[[noreturn]] void cannotConvert(const QVariant &value, const char *target) {
  throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                          .arg(QString::fromLatin1(value.typeName()), QString::fromLatin1(target)));
}

}  // namespace

// At the end of the rows there is no current row to read, so the index is forced to -1 and the
// default is returned before IsNull is asked.
QVariant FieldValue(const TDBQuery &DataSet, const QString &FieldName, const QVariant &Default) {
  const int index = DataSet.Eof() ? -1 : DataSet.FieldIndex(FieldName);
  if (index < 0 || DataSet.IsNull(index))
    return Default;
  return DataSet.Value(index);
}

QVariant FieldValue(const TDBQuery &DataSet, const QString &FieldName) {
  return FieldValue(DataSet, FieldName, QVariant());
}

// Fractions are rounded, not cut, and a result outside the 32-bit range raises instead of
// wrapping. The default takes the same path as a stored value.
qint32 FieldAsInteger(const TDBQuery &DataSet, const QString &FieldName, qint32 Default) {
  const QVariant value = FieldValue(DataSet, FieldName, Default);
  bool ok = false;
  switch (value.typeId()) {
  case QMetaType::Double: {
    const double d = std::nearbyint(value.toDouble());
    // NaN fails both comparisons and so ends in the error too.
    if (d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max())
      return static_cast<qint32>(d);
    break;
  }
  case QMetaType::Bool: return value.toBool() ? 1 : 0;
  default: {
    const qlonglong n = value.toLongLong(&ok);
    if (ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
      return static_cast<qint32>(n);
    // Reached by texts such as "12.7", which is no whole number but rounds to 13. A whole number
    // too large for 32 bits also comes here and fails the same range test.
    const double d = value.toString().trimmed().toDouble(&ok);
    if (ok && std::nearbyint(d) >= std::numeric_limits<qint32>::min() &&
        std::nearbyint(d) <= std::numeric_limits<qint32>::max())
      return static_cast<qint32>(std::nearbyint(d));
  }
  }
  cannotConvert(value, "Integer");
}

// Numbers are tried before words: "0" is false and "2" is true. Text that is neither a number nor
// true/false, the empty text included, raises.
bool FieldAsBoolean(const TDBQuery &DataSet, const QString &FieldName, bool Default) {
  const QVariant value = FieldValue(DataSet, FieldName, Default);
  if (value.typeId() == QMetaType::Bool)
    return value.toBool();
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (ok)
    return d != 0;
  const QString text = value.toString().trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
    return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
    return false;
  cannotConvert(value, "Boolean");
}

QString FieldAsString(const TDBQuery &DataSet, const QString &FieldName, const QString &Default) {
  const int index = DataSet.Eof() ? -1 : DataSet.FieldIndex(FieldName);
  if (index < 0 || DataSet.IsNull(index))
    return Default;
  return DataSet.AsString(index);
}

double FieldAsFloat(const TDBQuery &DataSet, const QString &FieldName, double Default) {
  const QVariant value = FieldValue(DataSet, FieldName, Default);
  switch (value.typeId()) {
  case QMetaType::QDateTime: return QDateTimeToDateTime(value.toDateTime());
  case QMetaType::QTime: return TimeToDateTime(value.toTime());
  default: break;
  }
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (ok)
    return d;
  cannotConvert(value, "Double");
}
