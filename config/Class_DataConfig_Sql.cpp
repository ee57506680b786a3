/*
 * Turns a database dump into a script that holds only what a restore may run: session variables,
 * table drops and definitions, locks, key switches and rows of literals. PrepareDumpForRestore
 * reads the dump statement by statement, and CheckDumpScriptStatement tests delimiter and
 * completeness. checkStatementUtf8 then scans plain rows on the bytes and gives the rest to
 * TStatementCheck, which opens executable comments, splits the text into tokens, checks them and
 * cuts out the names of the dump's own bases. A refusal is thrown as EDumpRefused and ends the
 * whole run.
 */
#include "config/Class_DataConfig_Sql.h"

#include "config/database/Class_DB_ScriptReader.h"
#include "config/database/Class_DB_Types.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QSet>

#include <cstring>

namespace {

// A threshold, not a limit: the gathered text is written once it reaches 4194304 bytes, so the
// buffer may exceed that by a statement.
constexpr qsizetype kBufferSize = 4 * 1024 * 1024;
/// Executable comments of a higher version run on no server (mariadb-dump's sandbox line).
constexpr int kNeverVersion = 900000;

enum TTokenKind { tkWord, tkQuoted, tkString, tkNumber, tkVariable, tkPunct };

struct TToken {
  TTokenKind Kind;
  QString Text;  ///< as written (a quoted identifier with its back-quotes)
  /// The identifier's name (back-quotes removed), or the word in upper case.
  QString Name;
  // End is one past the last character. render cuts by these positions, so they must also fit the
  // text it is given.
  qsizetype Start = 0, End = 0;  ///< where it stands in the checked text
};

// Throws in every case, so the checks go on below a call without an else. The statement is put on
// one line and, above 120 characters, cut to 117 plus three dots.
[[noreturn]] void refuse(const QString &statement, const QString &why) {
  QString shown = statement.simplified();
  if (shown.size() > 120) shown = shown.left(117) + QStringLiteral("...");
  throw EDumpRefused(QStringLiteral("The dump holds a statement a restore does not run (%1): %2").arg(why, shown));
}

// Letters of every script count here, unlike in isAsciiWordChar.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

/// The statement with executable comments opened ("/*!40101 x */" becomes " x "); comments of
/// a version no server has are dropped.
QString codeView(const QString &s) {
  QString out;
  out.reserve(s.size());
  qsizetype i = 0;
  const qsizetype n = s.size();
  int openHints = 0;
  while (i < n) {
    const QChar c = s[i];
    // Quoted text is copied whole, so a comment mark inside a string is not opened. A backslash
    // escapes except between back-quotes, and a doubled quote stays inside: 'a''b' is one string.
    if (c == u'\'' || c == u'"' || c == u'`') {
      qsizetype j = i + 1;
      while (j < n) {
        if (s[j] == u'\\' && c != u'`') {
          j += 2;
          continue;
        }
        if (s[j] == c) {
          if (j + 1 < n && s[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // In an open quote j ends at n, or at n + 1 after a final backslash, so the length is
      // capped. The later checks refuse such text.
      out += QStringView(s).mid(i, std::min(j + 1, n) - i);
      i = j + 1;
      continue;
    }
    if (c == u'/' && i + 2 < n && s[i + 1] == u'*' && (s[i + 2] == u'!' || (s[i + 2] == u'M' && i + 3 < n && s[i + 3] == u'!'))) {
      qsizetype j = i + (s[i + 2] == u'M' ? 4 : 3);
      const qsizetype digits = j;
      while (j < n && s[j].isDigit()) ++j;
      const int version = s.mid(digits, j - digits).toInt();
      if (version >= kNeverVersion) {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), j);
        // A dropped comment without an end takes the rest of the text with it.
        i = end < 0 ? n : end + 2;
        out += u' ';
        continue;
      }
      ++openHints;
      out += u' ';
      i = j;
      continue;
    }
    if (c == u'*' && openHints > 0 && i + 1 < n && s[i + 1] == u'/') {
      --openHints;
      out += u' ';
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The text s is split, while statement only serves the message of a refusal. White space and plain
// comments leave no token, so the checks can look at neighbours by index.
std::vector<TToken> tokenize(const QString &s, const QString &statement) {
  std::vector<TToken> tokens;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {  // a plain comment left inside
      const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) refuse(statement, QStringLiteral("open comment"));
      i = end + 2;
      continue;
    }
    if (c == u'\'' || c == u'"' || c == u'`') {
      qsizetype j = i + 1;
      QString name;
      bool closed = false;
      while (j < n) {
        if (s[j] == u'\\' && c != u'`' && j + 1 < n) {
          name += s[j + 1];
          j += 2;
          continue;
        }
        if (s[j] == c) {
          if (j + 1 < n && s[j + 1] == c) {
            name += c;
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        name += s[j++];
      }
      if (!closed) refuse(statement, QStringLiteral("open quote"));
      // Name holds the text without quotes and escapes, `a``b` as a`b, so that base names can be
      // compared. Double quotes make a string here, never an identifier.
      tokens.push_back({c == u'`' ? tkQuoted : tkString, s.mid(i, j + 1 - i), name, i, j + 1});
      i = j + 1;
      continue;
    }
    if (c == u'@') {
      qsizetype j = i + 1;
      while (j < n && (s[j] == u'@' || s[j] == u'.' || isWordChar(s[j]))) ++j;
      // The dots belong to the token, so "@@session.sql_mode" arrives in isDumpVariable as one
      // upper-case name.
      tokens.push_back({tkVariable, s.mid(i, j - i), s.mid(i, j - i).toUpper(), i, j});
      i = j;
      continue;
    }
    if (c.isDigit()) {
      // Letters are taken along, so 0x1F and 1e5 are one number each.
      qsizetype j = i + 1;
      while (j < n && (isWordChar(s[j]) || s[j] == u'.')) ++j;
      tokens.push_back({tkNumber, s.mid(i, j - i), s.mid(i, j - i), i, j});
      i = j;
      continue;
    }
    if (isWordChar(c)) {
      qsizetype j = i + 1;
      while (j < n && isWordChar(s[j])) ++j;
      tokens.push_back({tkWord, s.mid(i, j - i), s.mid(i, j - i).toUpper(), i, j});
      i = j;
      continue;
    }
    // Whatever is left becomes a token of one character; the check of the statement decides
    // whether it may stand there.
    tokens.push_back({tkPunct, QString(c), QString(c), i, i + 1});
    ++i;
  }
  return tokens;
}

// Keywords pass too, because a word without quotes may be a table name.
bool isIdent(const TToken &t) { return t.Kind == tkQuoted || t.Kind == tkWord; }

/// Words that lead outside the tables of the base, wherever they stand.
bool isForbiddenWord(const QString &word) {
  // Expects upper case. run asks only for words without quotes, so a column `user` or the string
  // 'grant' passes.
  static const QSet<QString> words{
      QStringLiteral("OUTFILE"),   QStringLiteral("DUMPFILE"),  QStringLiteral("LOAD_FILE"), QStringLiteral("DIRECTORY"),
      QStringLiteral("GRANT"),     QStringLiteral("REVOKE"),    QStringLiteral("DEFINER"),   QStringLiteral("GLOBAL"),
      QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),  QStringLiteral("TRIGGER"),   QStringLiteral("EVENT"),
      QStringLiteral("SONAME"),    QStringLiteral("CONNECTION"), QStringLiteral("FEDERATED"), QStringLiteral("FEDERATEDX"),
      QStringLiteral("CONNECT"),   QStringLiteral("SPIDER"),    QStringLiteral("PASSWORD"),  QStringLiteral("USER"),
      QStringLiteral("SERVER"),    QStringLiteral("ROLE"),      QStringLiteral("SELECT"),    QStringLiteral("SLEEP"),
      QStringLiteral("BENCHMARK"), QStringLiteral("SHUTDOWN"),  QStringLiteral("KILL"),      QStringLiteral("DATABASE"),
      QStringLiteral("SCHEMA"),    QStringLiteral("VIEW")};
  return words.contains(word);
}

/// Session variables a dump sets for itself.
bool isDumpVariable(QString name) {
  static const QSet<QString> names{
      QStringLiteral("NAMES"),          QStringLiteral("SQL_MODE"),             QStringLiteral("TIME_ZONE"),
      QStringLiteral("UNIQUE_CHECKS"),  QStringLiteral("FOREIGN_KEY_CHECKS"),   QStringLiteral("CHARACTER_SET_CLIENT"),
      QStringLiteral("CHARACTER_SET_RESULTS"), QStringLiteral("COLLATION_CONNECTION"), QStringLiteral("SQL_NOTES"),
      QStringLiteral("AUTOCOMMIT"),     QStringLiteral("SQL_QUOTE_SHOW_CREATE"), QStringLiteral("CHARACTER"),
      QStringLiteral("CHECK_CONSTRAINT_CHECKS"), QStringLiteral("NOTE_VERBOSITY")};
  // 10 and 8 are the lengths of the prefixes: "@@SESSION.SQL_MODE" becomes "SQL_MODE" and is
  // found. "@@GLOBAL.SQL_MODE" loses only its "@@" and is not.
  if (name.startsWith(QLatin1String("@@SESSION."))) name = name.mid(10);
  else if (name.startsWith(QLatin1String("@@LOCAL."))) name = name.mid(8);
  else if (name.startsWith(QLatin1String("@@"))) name = name.mid(2);
  else if (name.startsWith(u'@')) return name.size() > 1;  // the dump's own user variables
  return names.contains(name);
}

// Checks one statement and gives back the text to run. An object serves a single run, since
// tokens_ and dropped_ are not reset, and it keeps references, so the statement and the list of
// bases must outlive it.
class TStatementCheck {
public:
  TStatementCheck(const QString &statement, const QStringList &ownBases) : statement_(statement), ownBases_(ownBases) {}

  QString run() {
    const QString code = codeView(statement_);
    // Rows are by far the most of a dump: their values are checked without building tokens.
    qsizetype valuesAt = -1;
    // For an INSERT only the head up to VALUES becomes tokens. The head is the beginning of code,
    // so its token positions hold in code too, which render relies on.
    const QString head = insertHead(code, valuesAt);
    tokens_ = tokenize(valuesAt < 0 ? code : head, statement_);
    // Nothing but blanks and comments: the empty result tells the caller there is nothing to run.
    if (tokens_.empty()) return {};
    // Done before the kinds are told apart, so the words are refused in every part that was split
    // into tokens. The rows of an INSERT are not; checkValues refuses their bare words itself.
    for (const TToken &t : tokens_)
      if (t.Kind == tkWord && isForbiddenWord(t.Name)) refuse(statement_, t.Text);
    const QString first = word(0);
    if (valuesAt >= 0) {
      checkInsert();
      checkValues(code, valuesAt);
      return render(code);
    }
    // A list of what is allowed: any other first word is refused, and so is an INSERT without
    // VALUES, which arrives here too.
    if (first == QLatin1String("SET")) checkSet();
    else if (first == QLatin1String("DROP")) checkDrop();
    else if (first == QLatin1String("CREATE")) checkCreate();
    else if (first == QLatin1String("LOCK")) checkLock();
    else if (first == QLatin1String("UNLOCK")) expectEnd(1, {QStringLiteral("TABLES")});
    else if (first == QLatin1String("ALTER")) checkAlterKeys();
    else refuse(statement_, first.isEmpty() ? tokens_[0].Text : first);
    return render(code);
  }

private:
  // Empty past the last token and for anything but a word without quotes, so the checks may look
  // ahead without testing the count.
  QString word(size_t i) const { return i < tokens_.size() && tokens_[i].Kind == tkWord ? tokens_[i].Name : QString(); }
  bool punct(size_t i, QChar c) const { return i < tokens_.size() && tokens_[i].Kind == tkPunct && tokens_[i].Text[0] == c; }

  /// "INSERT [IGNORE] INTO t [(cols)] VALUES" up to VALUES; valuesAt: where the values begin.
  static QString insertHead(const QString &code, qsizetype &valuesAt) {
    valuesAt = -1;
    const QString start = code.left(16).trimmed().toUpper();
    if (!start.startsWith(QLatin1String("INSERT")) && !start.startsWith(QLatin1String("REPLACE"))) return {};
    // VALUES as a word outside quotes.
    qsizetype i = 0;
    const qsizetype n = code.size();
    while (i < n) {
      const QChar c = code[i];
      // A VALUES inside quotes must not end the head. Doubled quotes need no care here: 'a''b' is
      // read as two quoted texts in a row.
      if (c == u'\'' || c == u'"' || c == u'`') {
        qsizetype j = i + 1;
        while (j < n && code[j] != c) j += (code[j] == u'\\' && c != u'`') ? 2 : 1;
        i = j + 1;
        continue;
      }
      if ((c == u'V' || c == u'v') && (i == 0 || !isWordChar(code[i - 1])) &&
          QStringView(code).mid(i, 6).compare(QLatin1String("VALUES"), Qt::CaseInsensitive) == 0 &&
          (i + 6 >= n || !isWordChar(code[i + 6]))) {
        // One past the word: in "INSERT INTO t VALUES (1)" the word starts at 14, so valuesAt is
        // 20 and the head is the first 20 characters.
        valuesAt = i + 6;
        return code.left(i + 6);
      }
      ++i;
    }
    return {};
  }

  /// A table name at i ("t" or "base.t" for one of the dump's own bases); the qualifier is dropped.
  size_t tableName(size_t i) {
    // The result is the index after the name: i + 1 for "t", i + 3 for "base.t".
    if (i >= tokens_.size() || !isIdent(tokens_[i])) refuse(statement_, QStringLiteral("table name expected"));
    if (punct(i + 1, u'.')) {
      if (i + 2 >= tokens_.size() || !isIdent(tokens_[i + 2])) refuse(statement_, QStringLiteral("table name expected"));
      // The Name of a plain word is in upper case and the Text of a quoted one has its
      // back-quotes, so each kind is compared by the other field. Case matters.
      if (!ownBases_.contains(tokens_[i].Kind == tkQuoted ? tokens_[i].Name : tokens_[i].Text))
        refuse(statement_, QStringLiteral("another base: ") + tokens_[i].Text);
      // The base and its dot are marked for render, so the table is looked up in the current base
      // of the connection.
      dropped_.insert(i);
      dropped_.insert(i + 1);
      return i + 3;
    }
    return i + 1;
  }

  // The words must stand from i on in this order and end the statement; one more token is a
  // refusal.
  void expectEnd(size_t i, const QStringList &words) {
    for (const QString &w : words) {
      if (word(i) != w) refuse(statement_, w + QStringLiteral(" expected"));
      ++i;
    }
    if (i != tokens_.size()) refuse(statement_, tokens_[i].Text);
  }

  void checkSet() {
    // SET a = v, @b = v, NAMES x, CHARACTER SET x: only the dump's session variables and its own
    // user variables, with plain values.
    size_t i = 1;
    // GLOBAL needs no test here, since run has already refused it as a forbidden word.
    if (word(i) == QLatin1String("SESSION") || word(i) == QLatin1String("LOCAL")) ++i;
    while (i < tokens_.size()) {
      const TToken &name = tokens_[i];
      const QString key = name.Kind == tkVariable ? name.Name : name.Name;
      if (!(name.Kind == tkWord || name.Kind == tkVariable) || !isDumpVariable(key)) refuse(statement_, name.Text);
      ++i;
      // Everything up to the comma is the value, and no "=" is required: in "SET NAMES utf8mb4"
      // the name is NAMES and utf8mb4 a plain word.
      while (i < tokens_.size() && !punct(i, u',')) {
        const TToken &t = tokens_[i];
        const bool plain = t.Kind == tkString || t.Kind == tkNumber || t.Kind == tkWord ||
                           (t.Kind == tkVariable && isDumpVariable(t.Name)) || punct(i, u'=') || punct(i, u'-') ||
                           (t.Kind == tkPunct && t.Text == QLatin1String(":"));
        if (!plain) refuse(statement_, t.Text);
        if (t.Kind == tkWord && punct(i + 1, u'(')) refuse(statement_, t.Text);  // no function calls
        ++i;
      }
      if (i < tokens_.size()) ++i;
    }
  }

  void checkDrop() {
    size_t i = 1;
    if (word(i) != QLatin1String("TABLE")) refuse(statement_, word(i));
    ++i;
    if (word(i) == QLatin1String("IF") && word(i + 1) == QLatin1String("EXISTS")) i += 2;
    // Each name of the list goes through tableName, so a foreign base is refused at any place. A
    // word after the list, such as CASCADE, is refused below.
    for (;;) {
      i = tableName(i);
      if (!punct(i, u',')) break;
      ++i;
    }
    if (i != tokens_.size()) refuse(statement_, tokens_[i].Text);
  }

  // Columns and options are not parsed. The forbidden words are already out, which also rules out
  // CREATE TABLE with a SELECT, so what remains is to find the names of other bases.
  void checkCreate() {
    size_t i = 1;
    if (word(i) == QLatin1String("OR") && word(i + 1) == QLatin1String("REPLACE")) i += 2;
    if (word(i) == QLatin1String("TEMPORARY")) ++i;
    // A lone "CREATE" leaves i past the end; the message then names the first token.
    if (word(i) != QLatin1String("TABLE")) refuse(statement_, tokens_[i < tokens_.size() ? i : 0].Text);
    ++i;
    if (word(i) == QLatin1String("IF") && word(i + 1) == QLatin1String("NOT") && word(i + 2) == QLatin1String("EXISTS")) i += 3;
    i = tableName(i);
    if (word(i) == QLatin1String("LIKE")) {
      i = tableName(i + 1);
      if (i != tokens_.size()) refuse(statement_, tokens_[i].Text);
      return;
    }
    // Tables a definition names: after REFERENCES, always with the dump's own base or none.
    for (; i < tokens_.size(); ++i) {
      if (word(i) == QLatin1String("REFERENCES")) {
        // tableName gives the index after the name, and the loop adds one itself, hence the minus
        // 1.
        i = tableName(i + 1) - 1;
        continue;
      }
      // Three-part names reach another base wherever they stand.
      if (isIdent(tokens_[i]) && punct(i + 1, u'.') && i + 2 < tokens_.size() && isIdent(tokens_[i + 2]) && punct(i + 3, u'.'))
        refuse(statement_, tokens_[i].Text);
    }
  }

  void checkLock() {
    size_t i = 1;
    if (word(i) != QLatin1String("TABLES") && word(i) != QLatin1String("TABLE")) refuse(statement_, word(i));
    ++i;
    for (;;) {
      i = tableName(i);
      // Skips AS and the alias. An alias without AS is not taken: "t a READ" ends in "lock kind
      // expected".
      if (word(i) == QLatin1String("AS")) i += 2;
      if (word(i) == QLatin1String("READ")) {
        ++i;
        if (word(i) == QLatin1String("LOCAL")) ++i;
      } else if (word(i) == QLatin1String("WRITE")) {
        ++i;
      } else if (word(i) == QLatin1String("LOW_PRIORITY") && word(i + 1) == QLatin1String("WRITE")) {
        i += 2;
      } else {
        refuse(statement_, QStringLiteral("lock kind expected"));
      }
      if (!punct(i, u',')) break;
      ++i;
    }
    if (i != tokens_.size()) refuse(statement_, tokens_[i].Text);
  }

  // The only ALTER let through is "ALTER TABLE t DISABLE KEYS" or the same with ENABLE.
  void checkAlterKeys() {
    if (word(1) != QLatin1String("TABLE")) refuse(statement_, word(1));
    const size_t i = tableName(2);
    if (!(word(i) == QLatin1String("DISABLE") || word(i) == QLatin1String("ENABLE"))) refuse(statement_, QStringLiteral("ALTER TABLE"));
    expectEnd(i + 1, {QStringLiteral("KEYS")});
  }

  void checkInsert() {
    size_t i = 1;
    // Each modifier is tried once in this order, so "LOW_PRIORITY IGNORE" passes. In "IGNORE
    // LOW_PRIORITY" the second word is taken for the table name and the statement is refused.
    for (const char *modifier : {"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE"})
      if (word(i) == QLatin1String(modifier)) ++i;
    if (word(i) == QLatin1String("INTO")) ++i;
    i = tableName(i);
    if (punct(i, u'(')) {
      ++i;
      // Without a closing parenthesis i ends past the tokens, where expectEnd finds no VALUES and
      // refuses.
      while (i < tokens_.size() && !punct(i, u')')) {
        if (!isIdent(tokens_[i]) && !punct(i, u',')) refuse(statement_, tokens_[i].Text);
        ++i;
      }
      ++i;
    }
    expectEnd(i, {QStringLiteral("VALUES")});
  }

  /// The rows: parentheses, commas and literals only (strings, numbers, NULL, hex, bit and
  /// character-set introducers), so no expression, function or subquery runs.
  void checkValues(const QString &code, qsizetype at) {
    const qsizetype n = code.size();
    qsizetype i = at;
    int depth = 0;
    while (i < n) {
      const QChar c = code[i];
      // Commas and signs are passed over wherever they stand; whether the rows are well formed is
      // left to the server.
      if (c.isSpace() || c == u',' || c == u'+' || c == u'-') {
        ++i;
        continue;
      }
      if (c == u'(') {
        // The depth is 0 between rows and 1 inside one. A second level would be an expression.
        if (++depth > 1) refuse(statement_, QStringLiteral("nested value"));
        ++i;
        continue;
      }
      if (c == u')') {
        if (--depth < 0) refuse(statement_, QStringLiteral("unbalanced value"));
        ++i;
        continue;
      }
      if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        bool closed = false;
        while (j < n) {
          if (code[j] == u'\\') {
            j += 2;
            continue;
          }
          if (code[j] == c) {
            if (j + 1 < n && code[j + 1] == c) {
              j += 2;
              continue;
            }
            closed = true;
            break;
          }
          ++j;
        }
        if (!closed) refuse(statement_, QStringLiteral("open quote"));
        i = j + 1;
        continue;
      }
      // Bare words may stand only inside a row, so "ON DUPLICATE KEY UPDATE" after the last row is
      // refused, shown by its first 20 characters.
      if (depth != 1) refuse(statement_, QStringView(code).mid(i, 20).toString());
      if (isWordChar(c) || c == u'.') {
        qsizetype j = i + 1;
        while (j < n && (isWordChar(code[j]) || code[j] == u'.')) ++j;
        // The whole run of word characters and dots: "1.5" is one piece, while "1e-5" is read as
        // "1e", a sign and "5", which all pass. For NOW() the piece is "NOW", which is refused.
        const QStringView w = QStringView(code).mid(i, j - i);
        bool fine = false;
        if (w.front().isDigit() || w.front() == u'.') fine = true;  // numbers, 0x hex, 1e5
        else if (w.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ||
                 w.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                 w.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 ||
                 w.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0)
          fine = true;
        else if ((w.size() == 1 && (w[0].toUpper() == u'X' || w[0].toUpper() == u'B')) || w.front() == u'_') {
          // X'..', B'..' and _charset '..': a string must follow.
          qsizetype k = j;
          while (k < n && code[k].isSpace() && w.front() == u'_') ++k;
          // Only looks at the quote; the next round reads the string. Blanks may stand before it
          // after a character set, as in _utf8 'a', but not after X or B.
          fine = k < n && code[k] == u'\'';
        }
        if (!fine) refuse(statement_, w.toString());
        i = j;
        continue;
      }
      refuse(statement_, QString(c));
    }
    if (depth != 0) refuse(statement_, QStringLiteral("unbalanced value"));
  }

  /// The checked text with the dropped qualifiers cut out.
  QString render(const QString &code) const {
    if (dropped_.isEmpty()) return code;
    QString out;
    qsizetype at = 0;
    // Tokens stand in text order, so one pass is enough. In "DROP TABLE `b`.`t`" tokens 2 and 3,
    // at 11 to 14 and 14 to 15, are left out, which gives "DROP TABLE `t`".
    for (size_t i = 0; i < tokens_.size(); ++i) {
      if (!dropped_.contains(i)) continue;
      out += QStringView(code).mid(at, tokens_[i].Start - at);
      at = tokens_[i].End;
    }
    out += QStringView(code).mid(at);
    return out;
  }

  const QString &statement_;
  const QStringList &ownBases_;
  std::vector<TToken> tokens_;
  // Indexes into tokens_, entered by tableName in pairs of base and dot.
  QSet<size_t> dropped_;
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
// The length is compared first, so qstrnicmp stays inside the view, which need not end in a null
// byte.
bool sameWord(QByteArrayView w, const char *upper) {
  return w.size() == static_cast<qsizetype>(std::strlen(upper)) && qstrnicmp(w.data(), upper, w.size()) == 0;
}

/// The end of the quoted text that starts at i (after its closing quote), or -1 when it is open.
qsizetype quotedEnd(QByteArrayView s, qsizetype i) {
  const char q = s[i];
  const qsizetype n = s.size();
  qsizetype j = i + 1;
  while (j < n) {
    const char *p = static_cast<const char *>(std::memchr(s.data() + j, q, n - j));
    const qsizetype quote = p ? p - s.data() : n;
    // Only a backslash before the next quote matters; the search goes on behind the character it
    // escapes. After a final backslash j is n + 1 and the loop ends with -1.
    if (const char *slash = static_cast<const char *>(std::memchr(s.data() + j, '\\', quote - j))) {
      j = slash - s.data() + 2;
      continue;
    }
    if (quote >= n) return -1;
    // For 'a''b' the quote at 2 is doubled, so the search goes on at 4, finds the one at 5 and
    // returns 6.
    if (quote + 1 < n && s[quote + 1] == q) {
      j = quote + 2;
      continue;
    }
    return quote + 1;
  }
  return -1;
}

/// Where the rows of a plain "INSERT|REPLACE ... VALUES" begin, -1 for any other statement or
/// one whose head holds a comment (an executable one may reach into the rows).
qsizetype plainInsertValues(QByteArrayView s) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n && isAsciiSpace(s[i])) ++i;
  // Seven bytes are enough for REPLACE, and the first six of them for INSERT; the min keeps a
  // shorter statement inside its bounds.
  const QByteArrayView start = s.sliced(i, std::min<qsizetype>(7, n - i));
  if (!sameWord(start.first(std::min<qsizetype>(6, start.size())), "INSERT") && !sameWord(start, "REPLACE")) return -1;
  while (i < n) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = quotedEnd(s, i);
      if (i < 0) return -1;
      continue;
    }
    if (c == '`') {
      const char *p = static_cast<const char *>(std::memchr(s.data() + i + 1, '`', n - i - 1));
      if (!p) return -1;
      i = p - s.data() + 1;
      continue;
    }
    // These characters begin the three kinds of comment. A minus or slash with another meaning is
    // turned away as well, which only sends the statement to the full check.
    if (c == '/' || c == '#' || c == '-') return -1;
    if ((c == 'V' || c == 'v') && (i == 0 || !isAsciiWordChar(s[i - 1])) && i + 6 <= n && sameWord(s.sliced(i, 6), "VALUES") &&
        (i + 6 == n || !isAsciiWordChar(s[i + 6])))
      return i + 6;
    ++i;
  }
  return -1;
}

/// The rows of a plain INSERT accepted on the bytes: true only for what the full check accepts
/// too (parentheses, commas, signs and literals, ASCII outside quotes); anything else is left to
/// the full check, which decides and words the refusal.
bool plainRowsAccepted(QByteArrayView s, qsizetype i) {
  const qsizetype n = s.size();
  // Follows the rules of checkValues and must never accept more than they do, because these rows
  // are passed on without another look. Change both together.
  int depth = 0;
  while (i < n) {
    const char c = s[i];
    if (isAsciiSpace(c) || c == ',' || c == '+' || c == '-') {
      ++i;
      continue;
    }
    if (c == '(') {
      if (++depth > 1) return false;
      ++i;
      continue;
    }
    if (c == ')') {
      if (--depth < 0) return false;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      i = quotedEnd(s, i);
      if (i < 0) return false;
      continue;
    }
    // Bytes above 127 are no word characters here, so text outside quotes that is not ASCII goes
    // to the full check.
    if (depth != 1 || !(isAsciiWordChar(c) || c == '.')) return false;
    qsizetype j = i + 1;
    while (j < n && (isAsciiWordChar(s[j]) || s[j] == '.')) ++j;
    const QByteArrayView w = s.sliced(i, j - i);
    bool fine = (w[0] >= '0' && w[0] <= '9') || w[0] == '.' || sameWord(w, "NULL") || sameWord(w, "TRUE") ||
                sameWord(w, "FALSE") || sameWord(w, "DEFAULT");
    if (!fine && ((w.size() == 1 && (w[0] == 'x' || w[0] == 'X' || w[0] == 'b' || w[0] == 'B')) || w[0] == '_')) {
      qsizetype k = j;
      while (k < n && isAsciiSpace(s[k]) && w[0] == '_') ++k;
      fine = k < n && s[k] == '\'';
    }
    if (!fine) return false;
    i = j;
  }
  // An open row at the end is not accepted.
  return depth == 0;
}

/// The check of one statement in UTF-8: the rows of a plain INSERT (nearly all of a dump) are
/// scanned on the bytes and only its head goes through the full check; every other statement,
/// and rows the scan does not plainly accept, go through the full check whole.
QByteArray checkStatementUtf8(QByteArrayView statement, const QStringList &ownBases) {
  const qsizetype valuesAt = plainInsertValues(statement);
  if (valuesAt >= 0 && plainRowsAccepted(statement, valuesAt)) {
    // The head ends with VALUES and passes the full check as a statement of its own, with no rows
    // for checkValues to read.
    const QString head = QString::fromUtf8(statement.first(valuesAt));
    try {
      QByteArray out = TStatementCheck(head, ownBases).run().toUtf8();
      // The rows are appended as the bytes they were, without a conversion to UTF-16 and back.
      out += statement.sliced(valuesAt);
      return out;
    } catch (const EDumpRefused &) {
      // refused again below, the whole statement named
    }
  }
  const QString text = QString::fromUtf8(statement);
  return TStatementCheck(text, ownBases).run().toUtf8();
}

}  // namespace

QString CheckDumpStatement(const QString &Statement, const QStringList &OwnBases) {
  return QString::fromUtf8(checkStatementUtf8(Statement.toUtf8(), OwnBases));
}

QByteArray CheckDumpScriptStatement(const TDBScriptStatement &Statement, const QStringList &OwnBases) {
  // A dump never changes the delimiter: that is how routines and triggers are written.
  if (Statement.Delimiter != ";")
    refuse(QStringLiteral("DELIMITER ") + QString::fromUtf8(Statement.Delimiter), QStringLiteral("DELIMITER"));
  // A last statement without its delimiter is what a cut dump ends with.
  if (!Statement.Complete)
    refuse(QString::fromUtf8(Statement.Text.first(std::min<qsizetype>(200, Statement.Text.size()))),
           QStringLiteral("incomplete statement"));
  QByteArray checked = checkStatementUtf8(Statement.Text, OwnBases);
  // Empty is the sign for PrepareDumpForRestore to leave the statement out.
  if (QByteArrayView(checked).trimmed().isEmpty()) checked.clear();
  return checked;
}

// Returns the number of statements written, without those that came out empty. When it throws, the
// target keeps what was written until then, so it may be used only after a normal return.
qint64 PrepareDumpForRestore(const QString &Source, const QString &Target, const QStringList &OwnBases) {
  QFile out(Target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFileError(QStringLiteral("Cannot create \"%1\". %2").arg(Target, out.errorString()));
  // Set before the first statement is written, so the contents never stand under wider
  // permissions.
  out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

  qint64 count = 0;
  QByteArray bytes;
  const auto write = [&] {
    if (out.write(bytes) != bytes.size())
      throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(Target, out.errorString()));
    bytes.truncate(0);
  };
  ReadScriptStatements(Source, [&](const TDBScriptStatement &statement) {
    const QByteArray checked = CheckDumpScriptStatement(statement, OwnBases);
    if (checked.isEmpty()) return;
    bytes += checked;
    // The delimiter is put back here; the check has let no other than ";" through.
    bytes += ";\n";
    ++count;
    if (bytes.size() >= kBufferSize) write();
  });
  // Writes what stayed below the threshold. The flush reports errors of data QFile still held in
  // its buffer.
  write();
  if (!out.flush()) throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(Target, out.errorString()));
  return count;
}
