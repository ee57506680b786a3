#include "data/Class_DB_DumpReader.h"

#include "data/Dump_Lexer.h"
#include "config/database/Sql_Literals.h"

#include <cstring>

#include <iconv.h>

namespace {

/// The server a lone statement is read for: any version a server has. mariadb-dump's 999999 marks
/// comments meant for its client alone.
constexpr unsigned long kNewestServer = 999998;

std::optional<TDumpCharset> charsetNamed(const QByteArray &upper) {
  // clang-format off
  static const struct {
    const char *name;
    TDumpCharset charset;
  } known[] = {{"UTF8MB4", TDumpCharset::Utf8mb4}, {"UTF8MB3", TDumpCharset::Utf8mb3}, {"UTF8", TDumpCharset::Utf8mb3},
               {"CP1251", TDumpCharset::Cp1251},   {"BINARY", TDumpCharset::Binary}};
  for (const auto &k : known)
    if (upper == k.name || upper.startsWith(QByteArray(k.name) + '_')) return k.charset;
  // clang-format on
  return std::nullopt;
}

const char *charsetName(TDumpCharset charset) {
  switch (charset) {
  case TDumpCharset::Utf8mb3: return "utf8mb3";
  case TDumpCharset::Cp1251: return "cp1251";
  case TDumpCharset::Binary: return "binary";
  default: return "utf8mb4";
  }
}

/// Windows-1251 to UTF-8; nothing when a byte is one the code page leaves undefined.
std::optional<QByteArray> fromCp1251(QByteArrayView bytes) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
  if (cd == iconv_t(-1))
    return std::nullopt;
  QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
  char *in = const_cast<char *>(bytes.data());
  char *o = out.data();
  size_t inLeft = size_t(bytes.size()), outLeft = size_t(out.size());
  const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  if (!ok)
    return std::nullopt;
  out.truncate(o - out.data());
  return out;
}

/// Text as the server's utf8mb4 (MaxBytes 4) or utf8mb3 (3) takes it: UTF-8 without overlong
/// forms or code points above U+10FFFF, but with the three-byte forms of U+D800..U+DFFF that the
/// server keeps (CESU-8 text of other programs writes characters beyond the BMP so).
bool isServerUtf8(QByteArrayView bytes, int MaxBytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const qsizetype n = bytes.size();
  const auto follows = [&](qsizetype at) { return at < n && (p[at] & 0xC0) == 0x80; };
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && follows(i + 1)) {
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && follows(i + 1) && follows(i + 2) && (c != 0xE0 || p[i + 1] >= 0xA0)) {
      i += 3;
    } else if (MaxBytes == 4 && c >= 0xF0 && c <= 0xF4 && follows(i + 1) && follows(i + 2) && follows(i + 3) &&
               (c != 0xF0 || p[i + 1] >= 0x90) && (c != 0xF4 || p[i + 1] <= 0x8F)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

/// The bytes of text in Charset as UTF-8; nothing when they are not text of that set (bytes a
/// utf8mb4 or binary session sends into a utf8mb4 column go in as they stand).
std::optional<QByteArray> toUtf8(QByteArray bytes, TDumpCharset charset) {
  if (charset == TDumpCharset::Cp1251)
    return fromCp1251(bytes);
  const int maxBytes = charset == TDumpCharset::Utf8mb3 ? 3 : 4;
  // Strict UTF-8 (the common case, checked fast) is server text unless a utf8mb3 part holds
  // four-byte forms.
  const bool strict = QByteArrayView(bytes).isValidUtf8();
  if (strict && maxBytes == 4)
    return bytes;
  if (!isServerUtf8(bytes, maxBytes))
    return std::nullopt;
  return bytes;
}

/// The modes under which the server reads quotes or backslashes otherwise than this reader.
bool modeChangesReading(const QByteArray &mode) {
  for (const char *m : {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "ANSI", "DB2", "MAXDB", "MSSQL", "ORACLE", "POSTGRESQL"})
    if (mode == m)
      return true;
  return false;
}

/// A system variable's name without its scope; GLOBAL is refused by the caller.
QByteArray systemName(QByteArray name) {
  for (const char *scope : {"@@SESSION.", "@@LOCAL.", "@@"})
    if (name.startsWith(scope))
      return name.mid(qsizetype(std::strlen(scope)));
  return name;
}

class TStatementReader {
public:
  TStatementReader(QByteArrayView s, TDumpSession &session) : lex_(s, session.ServerVersion), session_(session) {}

  TDumpStatement run() {
    if (lex_.atEnd())
      return {};
    const TToken first = lex_.take();
    if (first.isWord("SET"))
      return readSet();
    if (first.isWord("DROP"))
      return readDrop();
    if (first.isWord("LOCK") || first.isWord("UNLOCK"))
      return readLock(first.isWord("LOCK"));
    if (first.isWord("ALTER"))
      return readAlterKeys();
    if (first.isWord("CREATE"))
      return readCreate();
    if (first.isWord("INSERT") || first.isWord("REPLACE"))
      return readInsert(first.Value);
    if (first.isWord("START") || first.isWord("BEGIN") || first.isWord("COMMIT"))
      return rest({});
    lex_.refuse(QString::fromUtf8(first.Text));
  }

private:
  /// A statement that ends in plain words: read to its end, nothing of it runs.
  TDumpStatement rest(TDumpStatement result) {
    while (!lex_.atEnd()) {
      const TToken t = lex_.take();
      if (!(t.Kind == tkWord || t.Kind == tkIdent || t.is(',')))
        lex_.refuse(QString::fromUtf8(t.Text));
    }
    return result;
  }

  QString tableName() {
    const TToken t = lex_.take();
    if (t.Kind != tkIdent && t.Kind != tkWord)
      lex_.refuse(QStringLiteral("table name expected"));
    if (lex_.peek().is('.'))
      lex_.refuse(QStringLiteral("a table of another base"));
    session_.LastTable = name(t);
    return session_.LastTable;
  }

  /// A name as written (its bytes in the statement's character set).
  QString name(const TToken &t) {
    return QString::fromUtf8(text(t.Kind == tkIdent ? t.Value : t.Text.toByteArray(), session_.charset()));
  }

  /// Text of the dump as UTF-8; bytes that are no text of its character set are refused.
  QByteArray text(QByteArray bytes, TDumpCharset charset) {
    std::optional<QByteArray> utf8 = toUtf8(std::move(bytes), charset);
    if (!utf8)
      lex_.refuse(QStringLiteral("bytes that are not %1 text").arg(QLatin1String(charsetName(charset))));
    return *std::move(utf8);
  }

  /// The dump's session settings never run; those that decide how the server reads the bytes
  /// that follow are followed (the character set) or checked (the mode), and one whose value is
  /// not known here is refused.
  TDumpStatement readSet() {
    if (lex_.peek().isWord("STATEMENT"))
      lex_.refuse(QStringLiteral("SET STATEMENT"));
    while (!lex_.atEnd()) {
      const TToken name = lex_.take();
      QByteArray key = name.Value;
      if (key.startsWith("@@GLOBAL.") || key == "GLOBAL")
        lex_.refuse(QStringLiteral("GLOBAL"));
      if (key == "SESSION" || key == "LOCAL")
        continue;
      if (name.Kind == tkVariable)
        key = key.startsWith("@@") ? systemName(key) : key;
      if (key == "CHARACTER" && lex_.peek().isWord("SET")) {
        lex_.take();
        key = "NAMES";
      }
      if (lex_.peek().is('=') || lex_.peek().is(':')) {
        lex_.take();
        if (lex_.peek().is('='))
          lex_.take();
      }
      const QList<TToken> value = readSetValue();
      if (name.Kind == tkVariable && !name.Value.startsWith("@@"))
        setVariable(key, value);
      else
        setSystem(key, value);
    }
    return {};
  }

  /// The tokens of one value, up to the comma that ends it.
  QList<TToken> readSetValue() {
    QList<TToken> value;
    int depth = 0;
    while (!lex_.atEnd() && !(depth == 0 && lex_.peek().is(','))) {
      value << lex_.take();
      if (value.back().is('('))
        ++depth;
      if (value.back().is(')'))
        --depth;
    }
    if (!lex_.atEnd())
      lex_.take();
    return value;
  }

  void setVariable(const QByteArray &key, const QList<TToken> &value) {
    if (key.size() < 2)
      lex_.refuse(QStringLiteral("variable name"));
    TDumpVariable v;
    const QByteArray source =
        value.size() == 1 && value[0].Kind == tkVariable ? systemName(value[0].Value) : QByteArray();
    if (source == "CHARACTER_SET_CLIENT" || source == "CHARACTER_SET_RESULTS" || source == "CHARACTER_SET_CONNECTION" ||
        source == "COLLATION_CONNECTION") {
      // Connection and results follow the client's set in a dump's session; only the client's is read.
      v.Kind = TDumpVariable::Holds::Charset;
      v.Charset = session_.Charset;
    } else if (source == "SQL_MODE") {
      v.Kind = TDumpVariable::Holds::SqlMode;
      session_.EndPromised = session_.EndPromised || key == "@OLD_SQL_MODE";
    } else if (value.size() == 1 && (value[0].Kind == tkString || value[0].Kind == tkWord)) {
      v.Kind = TDumpVariable::Holds::Text;
      v.Text = value[0].Kind == tkString ? value[0].Value.toUpper() : value[0].Value;
    }
    session_.Variables.insert(key, v);
  }

  /// The variable a value names alone, when the reader knows what it holds.
  std::optional<TDumpVariable> variableOf(const QList<TToken> &value) const {
    if (value.size() != 1 || value[0].Kind != tkVariable || value[0].Value.startsWith("@@"))
      return std::nullopt;
    const auto it = session_.Variables.constFind(value[0].Value);
    if (it == session_.Variables.cend() || it->Kind == TDumpVariable::Holds::Unknown)
      return std::nullopt;
    return *it;
  }

  void setSystem(const QByteArray &key, const QList<TToken> &value) {
    const bool client = key == "NAMES" || key == "CHARACTER_SET_CLIENT";
    if (client || key == "CHARACTER_SET_CONNECTION" || key == "COLLATION_CONNECTION") {
      const TDumpCharset charset = charsetOf(value);
      if (client)
        session_.Charset = charset;
    } else if (key == "SQL_MODE") {
      checkMode(value);
    }
  }

  /// A character set named by a literal (NAMES x COLLATE y: its first word), or saved before.
  TDumpCharset charsetOf(const QList<TToken> &value) {
    if (const auto v = variableOf(value); v && v->Kind == TDumpVariable::Holds::Charset)
      return v->Charset;
    const bool literal = !value.isEmpty() && (value[0].Kind == tkString || value[0].Kind == tkWord) &&
                         !value[0].isWord("DEFAULT") &&
                         (value.size() == 1 || (value.size() == 3 && value[1].isWord("COLLATE")));
    if (!literal)
      lex_.refuse(QStringLiteral("a character set that is not named"));
    const QByteArray upper = value[0].Value.toUpper();
    const std::optional<TDumpCharset> charset = charsetNamed(upper);
    if (!charset)
      lex_.refuse(QStringLiteral("character set ") + QString::fromUtf8(value[0].Text));
    return *charset;
  }

  /// A mode given as a literal, or restored from where it was saved; DEFAULT is the session's.
  void checkMode(const QList<TToken> &value) {
    QByteArray modes;
    if (const auto v = variableOf(value)) {
      if (v->Kind == TDumpVariable::Holds::SqlMode) {
        session_.Ended = true;
        return;
      }
      modes = v->Text;
    } else if (value.size() == 1 && (value[0].Kind == tkString || value[0].Kind == tkWord)) {
      if (value[0].isWord("DEFAULT"))
        return;
      modes = value[0].Value.toUpper();
    } else {
      lex_.refuse(QStringLiteral("a SQL_MODE that is not a literal"));
    }
    for (const QByteArray &mode : modes.split(','))
      if (modeChangesReading(mode.trimmed()))
        lex_.refuse(QStringLiteral("SQL_MODE ") + QString::fromUtf8(mode.trimmed()));
  }

  TDumpStatement readDrop() {
    lex_.expectWord("TABLE");
    if (lex_.peek().isWord("IF")) {
      lex_.take();
      lex_.expectWord("EXISTS");
    }
    for (;;) {
      tableName();
      if (!lex_.peek().is(','))
        break;
      lex_.take();
    }
    return rest({});
  }

  TDumpStatement readLock(bool lock) {
    const TToken what = lex_.take();
    if (!what.isWord("TABLES") && !what.isWord("TABLE"))
      lex_.refuse(QString::fromUtf8(what.Text));
    if (lock)
      tableName();
    return rest({});
  }

  TDumpStatement readAlterKeys() {
    lex_.expectWord("TABLE");
    tableName();
    const TToken switchWord = lex_.take();
    if (!switchWord.isWord("DISABLE") && !switchWord.isWord("ENABLE"))
      lex_.refuse(QStringLiteral("ALTER TABLE"));
    lex_.expectWord("KEYS");
    if (!lex_.atEnd())
      lex_.refuse(QStringLiteral("ALTER TABLE"));
    return {};
  }

  TDumpStatement readCreate() {
    if (lex_.peek().isWord("OR")) {
      lex_.take();
      lex_.expectWord("REPLACE");
    }
    const TToken what = lex_.take();
    if (what.isWord("VIEW") || what.isWord("ALGORITHM") || what.isWord("DEFINER") || what.isWord("SQL"))
      lex_.refuse(QStringLiteral("a view: a restore takes tables only"));
    if (!what.isWord("TABLE"))
      lex_.refuse(QString::fromUtf8(what.Text));
    if (lex_.peek().isWord("IF")) {
      lex_.take();
      lex_.expectWord("NOT");
      lex_.expectWord("EXISTS");
    }
    TDumpStatement result;
    result.Kind = TDumpStatementKind::CreateTable;
    result.Table = tableName();
    lex_.expect('(');
    readDefinitions(result.Columns);
    readTableOptions(result);
    return result;
  }

  /// The column names of a definition list (up to its closing parenthesis); keys and checks skipped.
  void readDefinitions(QStringList &columns) {
    for (;;) {
      const TToken head = lex_.take();
      static const char *const notColumns[] = {"PRIMARY", "KEY",      "INDEX",   "UNIQUE", "CONSTRAINT",
                                               "FOREIGN", "FULLTEXT", "SPATIAL", "CHECK",  "PERIOD"};
      if (head.Kind == tkIdent)
        columns << name(head);
      else if (head.Kind == tkWord && std::none_of(std::begin(notColumns), std::end(notColumns),
                                                   [&](const char *w) { return head.Value == w; }))
        columns << name(head);
      else if (head.Kind != tkWord)
        lex_.refuse(QStringLiteral("column definition expected"));
      int depth = 0;
      for (;;) {
        const TToken t = lex_.take();
        if (t.Kind == tkEnd)
          lex_.refuse(QStringLiteral("open definition"));
        if (t.is('('))
          ++depth;
        if (t.is(')') && depth-- == 0)
          return;
        if (t.is(',') && depth == 0)
          break;
      }
    }
  }

  /// The options SHOW CREATE TABLE writes, and only engines that keep their rows in the base
  /// itself. The options never run (the schema makes the table), but a definition that reaches
  /// files, other tables or other servers is not one of a dump of this program's base.
  void readTableOptions(TDumpStatement &result) {
    // clang-format off
    static const char *const names[] = {
        "ENGINE", "TYPE", "AUTO_INCREMENT", "DEFAULT", "CHARSET", "CHARACTER", "SET", "COLLATE", "ROW_FORMAT", "COMMENT",
        "PAGE_CHECKSUM", "TRANSACTIONAL", "STATS_PERSISTENT", "STATS_AUTO_RECALC", "STATS_SAMPLE_PAGES", "KEY_BLOCK_SIZE",
        "CHECKSUM", "TABLE_CHECKSUM", "PACK_KEYS", "AVG_ROW_LENGTH", "MAX_ROWS", "MIN_ROWS", "DELAY_KEY_WRITE",
        "PAGE_COMPRESSED", "PAGE_COMPRESSION_LEVEL", "ENCRYPTED", "ENCRYPTION_KEY_ID"};
    while (!lex_.atEnd()) {
      const TToken t = lex_.take();
      if (t.is(',')) continue;
      if (t.Kind != tkWord || std::none_of(std::begin(names), std::end(names), [&](const char *n) { return t.Value == n; }))
        lex_.refuse(QStringLiteral("table option ") + QString::fromUtf8(t.Text));
      if (lex_.peek().is('=')) lex_.take();
      else if (t.isWord("DEFAULT") || t.isWord("CHARACTER")) continue;
      else if (lex_.peek().Kind == tkWord && !t.isWord("ENGINE") && !t.isWord("COLLATE") && !t.isWord("CHARSET") &&
               !t.isWord("SET") && !t.isWord("ROW_FORMAT"))
        continue;
      const TToken value = lex_.take();
      if (value.Kind != tkWord && value.Kind != tkNumber && value.Kind != tkString && value.Kind != tkIdent)
        lex_.refuse(QStringLiteral("table option ") + QString::fromUtf8(t.Text));
      if ((t.isWord("ENGINE") || t.isWord("TYPE")) && !(value.isWord("INNODB") || value.isWord("MYISAM") || value.isWord("ARIA")))
        lex_.refuse(QStringLiteral("engine ") + QString::fromUtf8(value.Text));
      if (t.isWord("AUTO_INCREMENT")) {
        bool ok = false;
        const quint64 next = value.Kind == tkNumber ? value.Text.toULongLong(&ok) : 0;
        if (!ok) lex_.refuse(QStringLiteral("AUTO_INCREMENT"));
        result.AutoIncrement = next;
      }
    }
    // clang-format on
  }

  TDumpStatement readInsert(const QByteArray &verb) {
    TDumpStatement result;
    result.Kind = TDumpStatementKind::Insert;
    result.Verb = verb;
    for (const char *modifier : {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY"})
      if (lex_.peek().isWord(modifier))
        lex_.take();
    if (lex_.peek().isWord("IGNORE")) {
      lex_.take();
      result.Verb += " IGNORE";
    }
    if (lex_.peek().isWord("INTO"))
      lex_.take();
    result.Table = tableName();
    if (lex_.peek().is('(')) {
      lex_.take();
      for (;;) {
        const TToken column = lex_.take();
        if (column.Kind != tkIdent && column.Kind != tkWord)
          lex_.refuse(QStringLiteral("column name expected"));
        result.Columns << name(column);
        const TToken next = lex_.take();
        if (next.is(')'))
          break;
        if (!next.is(','))
          lex_.refuse(QStringLiteral("column list"));
      }
    }
    const TToken values = lex_.take();
    if (!values.isWord("VALUES") && !values.isWord("VALUE"))
      lex_.refuse(QStringLiteral("VALUES expected"));
    readRows(result);
    return result;
  }

  void readRows(TDumpStatement &result) {
    QByteArray &out = result.Rows;
    for (;;) {
      lex_.expect('(');
      out += '(';
      int count = 0;
      for (;;) {
        if (count)
          out += ',';
        readValue(out);
        ++count;
        const TToken t = lex_.take();
        if (t.is(')'))
          break;
        if (!t.is(','))
          lex_.refuse(QStringLiteral("a value that is not a literal"));
      }
      out += ')';
      if (result.RowCount++ == 0)
        result.ValuesPerRow = count;
      else if (count != result.ValuesPerRow)
        lex_.refuse(QStringLiteral("rows of different lengths"));
      if (lex_.atEnd())
        return;
      lex_.expect(',');
      out += ',';
    }
  }

  /// One literal, rendered anew: the dump's own spelling never reaches the server.
  void readValue(QByteArray &out) {
    TToken t = lex_.take();
    bool negative = false, signed_ = false;
    while (t.is('-') || t.is('+')) {
      negative ^= t.is('-');
      signed_ = true;
      t = lex_.take();
    }
    if (signed_ && t.Kind != tkNumber)
      lex_.refuse(QStringLiteral("a value that is not a literal"));
    switch (t.Kind) {
    case tkNumber:
      if (negative)
        out += '-';
      out.append(t.Text.data(), t.Text.size());
      return;
    case tkHex: AppendSqlHex(out, t.Value); return;
    case tkBits: out += "b'" + t.Value + '\''; return;
    case tkString: AppendSqlString(out, text(joinedString(t.Value), session_.charset())); return;
    case tkWord:
      if (t.Value == "NULL")
        out += "NULL";
      else if (t.Value == "TRUE")
        out += '1';
      else if (t.Value == "FALSE")
        out += '0';
      else if (t.Value == "DEFAULT")
        out += "DEFAULT";
      else if (t.Value.startsWith('_'))
        readIntroduced(out, t.Value);
      else
        break;
      return;
    default: break;
    }
    lex_.refuse(QStringLiteral("a value that is not a literal"));
  }

  /// 'a' 'b' is one string to the server.
  QByteArray joinedString(QByteArray value) {
    while (lex_.peek().Kind == tkString)
      value += lex_.take().Value;
    return value;
  }

  /// _binary 'x', _cp1251 'x': the text's character set named before it.
  void readIntroduced(QByteArray &out, const QByteArray &introducer) {
    TToken t = lex_.take();
    if (t.Kind != tkString && t.Kind != tkHex)
      lex_.refuse(QStringLiteral("a value that is not a literal"));
    const QByteArray bytes = t.Kind == tkString ? joinedString(t.Value) : t.Value;
    if (introducer == "_BINARY")
      return AppendSqlHex(out, bytes);
    const std::optional<TDumpCharset> charset = charsetNamed(introducer.mid(1));
    if (!charset || t.Kind != tkString)
      lex_.refuse(QStringLiteral("character set ") + QString::fromUtf8(introducer));
    AppendSqlString(out, text(bytes, *charset));
  }

  TDumpLexer lex_;
  TDumpSession &session_;
};

}  // namespace

void RefuseDump(const QString &Why) { throw EDumpRefused(QStringLiteral("The dump cannot be restored: ") + Why); }

TDumpReader::TDumpReader(unsigned long ServerVersion, TDumpCharset Declared) {
  session_.ServerVersion = ServerVersion;
  session_.Charset = Declared;
}

TDumpStatement TDumpReader::Read(QByteArrayView Statement, qint64 Line) {
  try {
    if (session_.charset() == TDumpCharset::Undeclared) {
      // A dump client marks its dumps with executable comments (around each table's definition,
      // at the least): its text is never the earlier program's.
      session_.ClientMarks = session_.ClientMarks || Statement.contains("/*!") || Statement.contains("/*M!");
      guessCharset(Statement);
    }
    TDumpStatement read = TStatementReader(Statement, session_).run();
    if (read.Kind != TDumpStatementKind::Ignored)
      session_.Ended = false;
    return read;
  } catch (const EDumpRefused &e) {
    const QString table =
        session_.LastTable.isEmpty() ? QString() : QStringLiteral(", table \"%1\"").arg(session_.LastTable);
    RefuseDump(QStringLiteral("line %1%2: %3").arg(Line).arg(table, QString::fromUtf8(e.what())));
  }
}

/// Text that declares no character set: UTF-8 when the first statement that is not plain ASCII
/// is, for all undeclared parts. Windows-1251 only in a dump of the program's earlier versions
/// (no executable comments); another dump's undeclared set is not known here, and is refused.
void TDumpReader::guessCharset(QByteArrayView statement) {
  if (std::all_of(statement.begin(), statement.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return;
  if (isServerUtf8(statement, 4)) {
    session_.Guess = TDumpCharset::Utf8mb4;
    return;
  }
  if (session_.ClientMarks)
    throw EDumpRefused(
        QStringLiteral("text that is not UTF-8 in a part that declares no character set, in a dump that is not "
                       "one of the program's earlier versions (make the dump with --default-character-set=utf8mb4)"));
  session_.Guess = TDumpCharset::Cp1251;
}

void TDumpReader::Finish() const {
  if (session_.EndPromised && !session_.Ended)
    RefuseDump(
        QStringLiteral("it ends after the table \"%1\" without the ending its first lines promise: it is cut short")
            .arg(session_.LastTable));
}

TDumpStatement ReadDumpStatement(QByteArrayView Statement) {
  return TDumpReader(kNewestServer, TDumpCharset::Utf8mb4).Read(Statement, 1);
}
