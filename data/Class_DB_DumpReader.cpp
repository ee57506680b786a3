#include "data/Class_DB_DumpReader.h"

#include "data/Dump_Literals.h"

#include <cstring>

namespace {

/// Executable comments of a version beyond any server ("/*M!999999\- sandbox */") run nowhere.
constexpr int kNeverVersion = 200000;

enum TTokenKind { tkEnd, tkWord, tkIdent, tkString, tkNumber, tkHex, tkBits, tkVariable, tkPunct };

/// One token. Text: where it stands in the statement. Value: a word in upper case, the name of a
/// back-quoted identifier, the bytes of a string or of a hexadecimal literal, the digits of bits.
struct TToken {
  TTokenKind Kind = tkEnd;
  QByteArrayView Text;
  QByteArray Value;
  bool is(char c) const { return Kind == tkPunct && Text.size() == 1 && Text[0] == c; }
  bool isWord(const char *upper) const { return Kind == tkWord && Value == upper; }
};

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
/// Letters, digits, "_", "$" and every byte of a multi-byte character, as the server reads names.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

/// The one tokenizer of a dump: backslash escapes on, double quotes around strings, back-quotes
/// around names; the rules of the session the program opens, whatever the dump set.
class TLexer {
public:
  explicit TLexer(QByteArrayView s) : s_(s) {}

  [[noreturn]] void refuse(const QString &why) const {
    QString shown = QString::fromUtf8(s_.first(std::min<qsizetype>(s_.size(), 200))).simplified();
    if (shown.size() > 120) shown = shown.left(117) + QStringLiteral("...");
    throw EDumpRefused(QStringLiteral("The dump holds a statement a restore does not take (%1): %2").arg(why, shown));
  }

  const TToken &peek() {
    if (!peeked_) {
      read(next_);
      peeked_ = true;
    }
    return next_;
  }
  TToken take() {
    peek();
    peeked_ = false;
    return std::move(next_);
  }
  bool atEnd() { return peek().Kind == tkEnd; }
  void expectWord(const char *upper) {
    if (!take().isWord(upper)) refuse(QString::fromLatin1(upper) + QStringLiteral(" expected"));
  }
  void expect(char c) {
    if (!take().is(c)) refuse(QStringLiteral("\"%1\" expected").arg(QLatin1Char(c)));
  }

private:
  void skipSpaceAndComments() {
    const qsizetype n = s_.size();
    while (i_ < n) {
      const char c = s_[i_];
      if (isSpace(c)) {
        ++i_;
      } else if (c == '/' && i_ + 1 < n && s_[i_ + 1] == '*') {
        openComment();
      } else if (c == '*' && hints_ > 0 && i_ + 1 < n && s_[i_ + 1] == '/') {
        --hints_;
        i_ += 2;
      } else if (c == '#' || (c == '-' && i_ + 2 < n && s_[i_ + 1] == '-' && isSpace(s_[i_ + 2]))) {
        while (i_ < n && s_[i_] != '\n') ++i_;
      } else {
        return;
      }
    }
  }

  /// "/*!NNNNN text */" is read as text (the server would run it); other comments are skipped.
  void openComment() {
    qsizetype j = i_ + 2;
    const bool mariaOnly = j < s_.size() && s_[j] == 'M' && j + 1 < s_.size() && s_[j + 1] == '!';
    if (mariaOnly || (j < s_.size() && s_[j] == '!')) {
      j += mariaOnly ? 2 : 1;
      const qsizetype digits = j;
      while (j < s_.size() && isDigit(s_[j])) ++j;
      const int version = QByteArrayView(s_.sliced(digits, j - digits)).toInt();
      if (version < kNeverVersion) {
        ++hints_;
        i_ = j;
        return;
      }
    }
    const qsizetype end = QByteArrayView(s_.sliced(i_ + 2)).indexOf("*/");
    if (end < 0) refuse(QStringLiteral("open comment"));
    i_ += 2 + end + 2;
  }

  void read(TToken &t) {
    skipSpaceAndComments();
    t.Value.clear();
    const qsizetype n = s_.size(), start = i_;
    if (i_ >= n) {
      if (hints_ > 0) refuse(QStringLiteral("open comment"));
      t.Kind = tkEnd;
      t.Text = {};
      return;
    }
    const char c = s_[i_];
    if (c == '\'' || c == '"') {
      t.Kind = tkString;
      readQuoted(t.Value, c, true);
    } else if (c == '`') {
      t.Kind = tkIdent;
      readQuoted(t.Value, c, false);
    } else if (isDigit(c) || (c == '.' && i_ + 1 < n && isDigit(s_[i_ + 1]))) {
      readNumber(t);
    } else if (c == '@') {
      ++i_;
      if (i_ < n && s_[i_] == '@') ++i_;
      while (i_ < n && (isWordChar(s_[i_]) || s_[i_] == '.')) ++i_;
      t.Kind = tkVariable;
      t.Value = s_.sliced(start, i_ - start).toByteArray().toUpper();
    } else if (isWordChar(c)) {
      while (i_ < n && isWordChar(s_[i_])) ++i_;
      const QByteArrayView word = s_.sliced(start, i_ - start);
      if (word.size() == 1 && i_ < n && s_[i_] == '\'') {
        readPrefixedString(t, word[0]);
      } else {
        t.Kind = tkWord;
        t.Value = word.toByteArray().toUpper();
      }
    } else {
      t.Kind = tkPunct;
      ++i_;
    }
    t.Text = s_.sliced(start, i_ - start);
  }

  /// The text between quotes from i_ (at the opening quote); a doubled quote stands for one, and
  /// in strings a backslash escapes the next byte as the server reads it.
  void readQuoted(QByteArray &value, char quote, bool escapes) {
    const qsizetype n = s_.size();
    qsizetype j = i_ + 1;
    for (;;) {
      qsizetype k = j;
      while (k < n && s_[k] != quote && !(escapes && s_[k] == '\\')) ++k;
      value.append(s_.data() + j, k - j);
      if (k >= n) refuse(QStringLiteral("open quote"));
      if (s_[k] == '\\') {
        if (k + 1 >= n) refuse(QStringLiteral("open quote"));
        appendEscape(value, s_[k + 1]);
        j = k + 2;
      } else if (k + 1 < n && s_[k + 1] == quote) {
        value += quote;
        j = k + 2;
      } else {
        i_ = k + 1;
        return;
      }
    }
  }

  static void appendEscape(QByteArray &value, char c) {
    switch (c) {
      case '0': value += '\0'; break;
      case 'b': value += '\b'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case 'Z': value += '\032'; break;
      case '%':  // kept with their backslash: patterns of LIKE
      case '_':
        value += '\\';
        value += c;
        break;
      default: value += c;
    }
  }

  /// X'0A', B'01' and N'text' (the letter read already, i_ at the quote).
  void readPrefixedString(TToken &t, char letter) {
    const char upper = static_cast<char>(letter & ~0x20);
    if (upper == 'N') {
      t.Kind = tkString;
      readQuoted(t.Value, '\'', true);
      return;
    }
    if (upper != 'X' && upper != 'B') refuse(QStringLiteral("unknown literal"));
    const qsizetype end = QByteArrayView(s_.sliced(i_ + 1)).indexOf('\'');
    if (end < 0) refuse(QStringLiteral("open quote"));
    const QByteArrayView digits = s_.sliced(i_ + 1, end);
    i_ += end + 2;
    if (upper == 'X') setHex(t, digits);
    else setBits(t, digits);
  }

  void setHex(TToken &t, QByteArrayView digits) {
    if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), isHexDigit)) refuse(QStringLiteral("bad hexadecimal"));
    t.Kind = tkHex;
    t.Value = QByteArray::fromHex(digits.toByteArray());
  }
  void setBits(TToken &t, QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 64 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '1'; }))
      refuse(QStringLiteral("bad bit value"));
    t.Kind = tkBits;
    t.Value = digits.toByteArray();
  }

  void readNumber(TToken &t) {
    const qsizetype n = s_.size();
    if (s_[i_] == '0' && i_ + 1 < n && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'b')) {
      const bool hex = s_[i_ + 1] == 'x';
      const qsizetype start = i_ + 2;
      i_ = start;
      while (i_ < n && isWordChar(s_[i_])) ++i_;
      const QByteArrayView digits = s_.sliced(start, i_ - start);
      if (!hex) {
        setBits(t, digits);
      } else {
        // 0xABC: the server reads a leading zero.
        const QByteArray even = digits.size() % 2 ? '0' + digits.toByteArray() : digits.toByteArray();
        setHex(t, even);
      }
      return;
    }
    while (i_ < n && isDigit(s_[i_])) ++i_;
    if (i_ < n && s_[i_] == '.') {
      ++i_;
      while (i_ < n && isDigit(s_[i_])) ++i_;
    }
    if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
      qsizetype j = i_ + 1;
      if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < n && isDigit(s_[j])) {
        while (j < n && isDigit(s_[j])) ++j;
        i_ = j;
      }
    }
    if (i_ < n && isWordChar(s_[i_])) refuse(QStringLiteral("bad number"));
    t.Kind = tkNumber;
  }

  QByteArrayView s_;
  qsizetype i_ = 0;
  int hints_ = 0;  ///< open executable comments
  TToken next_;
  bool peeked_ = false;
};

/// The character sets a dump may be written in: this program's dumps and mariadb-dump's are
/// UTF-8; those of the program's other generation are read as Windows-1251 and turned into UTF-8.
bool readableCharset(const QByteArray &name) {
  for (const char *known : {"UTF8", "UTF8MB3", "UTF8MB4", "CP1251", "BINARY"})
    if (name == known || name.startsWith(QByteArray(known) + '_')) return true;
  return false;
}

QByteArray upperName(const TToken &t) { return t.Kind == tkString ? t.Value.toUpper() : t.Value; }

class TStatementReader {
public:
  explicit TStatementReader(QByteArrayView s) : lex_(s) {}

  TDumpStatement run() {
    if (lex_.atEnd()) return {};
    const TToken first = lex_.take();
    if (first.isWord("SET")) return readSet();
    if (first.isWord("DROP")) return readDrop();
    if (first.isWord("LOCK") || first.isWord("UNLOCK")) return readLock(first.isWord("LOCK"));
    if (first.isWord("ALTER")) return readAlterKeys();
    if (first.isWord("CREATE")) return readCreate();
    if (first.isWord("INSERT") || first.isWord("REPLACE")) return readInsert(first.Value);
    if (first.isWord("START") || first.isWord("BEGIN") || first.isWord("COMMIT")) return rest({});
    lex_.refuse(QString::fromUtf8(first.Text));
  }

private:
  /// A statement that ends in plain words: read to its end, nothing of it runs.
  TDumpStatement rest(TDumpStatement result) {
    while (!lex_.atEnd()) {
      const TToken t = lex_.take();
      if (!(t.Kind == tkWord || t.Kind == tkIdent || t.is(','))) lex_.refuse(QString::fromUtf8(t.Text));
    }
    return result;
  }

  QString tableName() {
    const TToken t = lex_.take();
    if (t.Kind != tkIdent && t.Kind != tkWord) lex_.refuse(QStringLiteral("table name expected"));
    if (lex_.peek().is('.')) lex_.refuse(QStringLiteral("a table of another base"));
    return QString::fromUtf8(t.Kind == tkIdent ? t.Value : QByteArray(t.Text.data(), t.Text.size()));
  }

  /// The dump's session settings never run; a setting that would make the server read the dump's
  /// bytes otherwise than this reader does marks a dump this reader cannot read.
  TDumpStatement readSet() {
    while (!lex_.atEnd()) {
      TToken name = lex_.take();
      QByteArray key = name.Value;
      if (key.startsWith("@@GLOBAL.")) lex_.refuse(QStringLiteral("GLOBAL"));
      for (const char *scope : {"@@SESSION.", "@@LOCAL.", "@@"})
        if (key.startsWith(scope)) key = key.mid(qsizetype(std::strlen(scope)));
      if (key == "SESSION" || key == "LOCAL" || key == "GLOBAL") {
        if (key == "GLOBAL") lex_.refuse(QStringLiteral("GLOBAL"));
        continue;
      }
      if (key == "CHARACTER" && lex_.peek().isWord("SET")) {
        lex_.take();
        key = "NAMES";
      }
      if (lex_.peek().is('=') || (lex_.peek().is(':'))) {
        lex_.take();
        if (lex_.peek().is('=')) lex_.take();
      }
      readSetValue(key);
    }
    return {};
  }

  void readSetValue(const QByteArray &key) {
    const bool charset = key == "NAMES" || key == "CHARACTER_SET_CLIENT" || key == "CHARACTER_SET_CONNECTION" ||
                         key == "COLLATION_CONNECTION";
    int depth = 0;
    bool firstValue = true;
    while (!lex_.atEnd() && !(depth == 0 && lex_.peek().is(','))) {
      const TToken v = lex_.take();
      if (v.is('(')) ++depth;
      if (v.is(')')) --depth;
      if (key == "SQL_MODE" && (v.Kind == tkString || v.Kind == tkWord))
        for (const QByteArray &mode : upperName(v).split(','))
          if (mode.trimmed() == "NO_BACKSLASH_ESCAPES" || mode.trimmed() == "ANSI_QUOTES" || mode.trimmed() == "ANSI")
            lex_.refuse(QStringLiteral("SQL_MODE ") + QString::fromUtf8(mode.trimmed()));
      if (charset && firstValue && (v.Kind == tkString || (v.Kind == tkWord && !v.isWord("DEFAULT"))) &&
          !readableCharset(upperName(v)))
        lex_.refuse(QStringLiteral("character set ") + QString::fromUtf8(v.Text));
      firstValue = false;
    }
    if (!lex_.atEnd()) lex_.take();
  }

  TDumpStatement readDrop() {
    lex_.expectWord("TABLE");
    if (lex_.peek().isWord("IF")) {
      lex_.take();
      lex_.expectWord("EXISTS");
    }
    for (;;) {
      tableName();
      if (!lex_.peek().is(',')) break;
      lex_.take();
    }
    return rest({});
  }

  TDumpStatement readLock(bool lock) {
    const TToken what = lex_.take();
    if (!what.isWord("TABLES") && !what.isWord("TABLE")) lex_.refuse(QString::fromUtf8(what.Text));
    if (lock) tableName();
    return rest({});
  }

  TDumpStatement readAlterKeys() {
    lex_.expectWord("TABLE");
    tableName();
    const TToken switchWord = lex_.take();
    if (!switchWord.isWord("DISABLE") && !switchWord.isWord("ENABLE")) lex_.refuse(QStringLiteral("ALTER TABLE"));
    lex_.expectWord("KEYS");
    if (!lex_.atEnd()) lex_.refuse(QStringLiteral("ALTER TABLE"));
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
    if (!what.isWord("TABLE")) lex_.refuse(QString::fromUtf8(what.Text));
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
      static const char *const notColumns[] = {"PRIMARY", "KEY",   "INDEX", "UNIQUE", "CONSTRAINT", "FOREIGN",
                                               "FULLTEXT", "SPATIAL", "CHECK", "PERIOD"};
      if (head.Kind == tkIdent) columns << QString::fromUtf8(head.Value);
      else if (head.Kind == tkWord && std::none_of(std::begin(notColumns), std::end(notColumns), [&](const char *w) { return head.Value == w; }))
        columns << QString::fromUtf8(head.Text.toByteArray());
      else if (head.Kind != tkWord) lex_.refuse(QStringLiteral("column definition expected"));
      int depth = 0;
      for (;;) {
        const TToken t = lex_.take();
        if (t.Kind == tkEnd) lex_.refuse(QStringLiteral("open definition"));
        if (t.is('(')) ++depth;
        if (t.is(')') && depth-- == 0) return;
        if (t.is(',') && depth == 0) break;
      }
    }
  }

  /// The options SHOW CREATE TABLE writes, and only engines that keep their rows in the base
  /// itself. The options never run (the schema makes the table), but a definition that reaches
  /// files, other tables or other servers is not one of a dump of this program's base.
  void readTableOptions(TDumpStatement &result) {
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
  }

  TDumpStatement readInsert(const QByteArray &verb) {
    TDumpStatement result;
    result.Kind = TDumpStatementKind::Insert;
    result.Verb = verb;
    for (const char *modifier : {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY"})
      if (lex_.peek().isWord(modifier)) lex_.take();
    if (lex_.peek().isWord("IGNORE")) {
      lex_.take();
      result.Verb += " IGNORE";
    }
    if (lex_.peek().isWord("INTO")) lex_.take();
    result.Table = tableName();
    if (lex_.peek().is('(')) {
      lex_.take();
      for (;;) {
        const TToken column = lex_.take();
        if (column.Kind != tkIdent && column.Kind != tkWord) lex_.refuse(QStringLiteral("column name expected"));
        result.Columns << QString::fromUtf8(column.Kind == tkIdent ? column.Value : column.Text.toByteArray());
        const TToken next = lex_.take();
        if (next.is(')')) break;
        if (!next.is(',')) lex_.refuse(QStringLiteral("column list"));
      }
    }
    const TToken values = lex_.take();
    if (!values.isWord("VALUES") && !values.isWord("VALUE")) lex_.refuse(QStringLiteral("VALUES expected"));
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
        if (count) out += ',';
        readValue(out);
        ++count;
        const TToken t = lex_.take();
        if (t.is(')')) break;
        if (!t.is(',')) lex_.refuse(QStringLiteral("a value that is not a literal"));
      }
      out += ')';
      if (result.RowCount++ == 0) result.ValuesPerRow = count;
      else if (count != result.ValuesPerRow) lex_.refuse(QStringLiteral("rows of different lengths"));
      if (lex_.atEnd()) return;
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
    if (signed_ && t.Kind != tkNumber) lex_.refuse(QStringLiteral("a value that is not a literal"));
    switch (t.Kind) {
      case tkNumber:
        if (negative) out += '-';
        out.append(t.Text.data(), t.Text.size());
        return;
      case tkHex: AppendSqlHex(out, t.Value); return;
      case tkBits:
        out += "b'" + t.Value + '\'';
        return;
      case tkString: AppendSqlString(out, joinedString(t.Value)); return;
      case tkWord:
        if (t.Value == "NULL") out += "NULL";
        else if (t.Value == "TRUE") out += '1';
        else if (t.Value == "FALSE") out += '0';
        else if (t.Value == "DEFAULT") out += "DEFAULT";
        else if (t.Value.startsWith('_')) readIntroduced(out, t.Value);
        else break;
        return;
      default: break;
    }
    lex_.refuse(QStringLiteral("a value that is not a literal"));
  }

  /// 'a' 'b' is one string to the server.
  QByteArray joinedString(QByteArray value) {
    while (lex_.peek().Kind == tkString) value += lex_.take().Value;
    return value;
  }

  /// _binary 'x', _utf8mb4 'x': the text's character set named before it.
  void readIntroduced(QByteArray &out, const QByteArray &introducer) {
    TToken t = lex_.take();
    if (t.Kind != tkString && t.Kind != tkHex) lex_.refuse(QStringLiteral("a value that is not a literal"));
    const QByteArray bytes = t.Kind == tkString ? joinedString(t.Value) : t.Value;
    if (introducer == "_BINARY") AppendSqlHex(out, bytes);
    else if (readableCharset(introducer.mid(1)) && t.Kind == tkString) AppendSqlString(out, bytes);
    else lex_.refuse(QStringLiteral("character set ") + QString::fromUtf8(introducer));
  }

  TLexer lex_;
};

}  // namespace

TDumpStatement ReadDumpStatement(QByteArrayView Statement) { return TStatementReader(Statement).run(); }
