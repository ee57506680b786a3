// Scripts: our own statement splitter (the session never runs several statements at once) and
// the macro replacement.
#include "config/database/Class_DB_Types.h"
#include "config/database/Class_DB_ScriptReader.h"

#include "config/database/Class_DB_Private.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>
#include <optional>

#include <mysql.h>

namespace {

/// Marks the connection as running a script for the lifetime of the object.
class ScriptScope {
public:
  // A count rather than a flag, so scopes may nest: the connection counts as running a script
  // until the outermost one ends, and the destructor takes the step back when a statement throws
  // too.
  explicit ScriptScope(int &depth) : depth_(depth) { ++depth_; }
  ~ScriptScope() { --depth_; }
  ScriptScope(const ScriptScope &) = delete;
  ScriptScope &operator=(const ScriptScope &) = delete;

private:
  int &depth_;
};

}  // namespace

// For a complete text: it starts from ";", a DELIMITER line changes that for this call only, and a
// last statement without its delimiter is included.
QStringList TDBScript::SplitStatements(const QString &text) {
  QString delimiter = QStringLiteral(";");
  qsizetype consumed = 0;
  return splitStatements(text, delimiter, consumed, true);
}

// For text arriving in parts: the caller keeps the delimiter between calls, drops the first
// "consumed" characters and hands in the rest again with more text.
QStringList TDBScript::SplitStatements(const QString &text, QString &delimiter, qsizetype &consumed) {
  return splitStatements(text, delimiter, consumed, false);
}

QStringList TDBScript::splitStatements(const QString &text, QString &delimiter, qsizetype &consumed, bool final) {
  QStringList statements;
  const QByteArray bytes = text.toUtf8();
  QByteArray delimiterBytes = delimiter.toUtf8();
  const qsizetype taken = SplitScriptUtf8(
      bytes, delimiterBytes, final, [&](const TDBScriptStatement &s) { statements << QString::fromUtf8(s.Text); });
  delimiter = QString::fromUtf8(delimiterBytes);
  // The splitter counts UTF-8 bytes, the caller QString units, so the prefix taken is decoded to
  // measure it. With "é;x" it takes 3 of 4 bytes, which gives 2 characters.
  consumed = taken == bytes.size() ? text.size() : QString::fromUtf8(bytes.first(taken)).size();
  return statements;
}

namespace {

constexpr qsizetype kPiece = 4 * 1024 * 1024;

/// Whether the whole file is UTF-8 (read piece by piece; a character cut by a piece's end is
/// checked with the next piece). The file is left at its start.
bool wholeFileIsUtf8(QFile &file, const std::function<EFileError()> &readError) {
  bool utf8 = true;
  QByteArray carried;
  for (;;) {
    QByteArray piece = carried + file.read(kPiece);
    if (file.error() != QFileDevice::NoError)
      throw readError();
    if (piece.isEmpty())
      break;
    const bool last = file.atEnd();
    qsizetype cut = piece.size();
    if (!last) {
      // Steps back over at most three continuation bytes to the lead byte of the last character. A
      // piece ending in E2 82 stops at E2, which needs 3 bytes and has 2, so both are carried into
      // the next piece instead of failing the check here.
      qsizetype k = piece.size() - 1;
      while (k > 0 && piece.size() - k < 4 && (static_cast<unsigned char>(piece[k]) & 0xC0) == 0x80)
        --k;
      const auto lead = static_cast<unsigned char>(piece[k]);
      const qsizetype need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (piece.size() - k < need)
        cut = k;
    }
    if (!QByteArrayView(piece).first(cut).isValidUtf8()) {
      utf8 = false;
      break;
    }
    carried = piece.sliced(cut);
    if (last) {
      utf8 = carried.isEmpty();
      break;
    }
  }
  // The caller reads the same open file again from its first byte.
  file.seek(0);
  return utf8;
}

}  // namespace

void ReadScriptStatements(const QString &FileName, const TDBScriptStatementSink &OnStatement,
                          const TDBScriptReadOptions &Options) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  const auto readError = [&] {
    return EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(FileName, file.errorString()));
  };

  // UTF-8 is split as it stands; other text is decoded first.
  std::optional<QStringConverter::Encoding> encoding;
  // With Raw this stays true and no encoding is looked for, so the bytes reach the splitter
  // undecoded. The peek below leaves the file position alone, so the mark is still in the first
  // piece.
  bool utf8 = true;
  if (!Options.Raw) {
    encoding = QStringConverter::encodingForData(file.peek(4));
    utf8 = encoding ? encoding == QStringConverter::Utf8 : wholeFileIsUtf8(file, readError);
  }
  // One decoder serves the whole file because it keeps the state of a character cut by a piece's
  // end; a new one for each piece would spoil such characters.
  std::optional<QStringDecoder> decoder;
  if (encoding && !utf8)
    decoder.emplace(*encoding);

  TScriptSplitter splitter(OnStatement);
  bool first = true;
  for (;;) {
    const QByteArray piece = file.read(kPiece);
    if (file.error() != QFileDevice::NoError)
      throw readError();
    if (piece.isEmpty())
      break;
    if (utf8) {
      splitter.Feed(first && piece.startsWith("\xEF\xBB\xBF") ? QByteArrayView(piece).sliced(3)
                                                              : QByteArrayView(piece));
    } else {
      QString text = decoder ? decoder->decode(piece) : AnsiToString(piece);
      if (first && !text.isEmpty() && text[0] == QChar(0xFEFF))
        text.remove(0, 1);
      splitter.Feed(text.toUtf8());
    }
    first = false;
    if (Options.MaxStatement > 0 && splitter.Unfinished() > Options.MaxStatement)
      throw EStatementTooLong(
          QStringLiteral("A statement of \"%1\" is longer than %2 bytes").arg(FileName).arg(Options.MaxStatement));
  }
  // Hands over a last statement that has no delimiter, marked incomplete; without this call it
  // would be lost.
  splitter.Finish();
}

// Names are stored in lower case and looked up the same way, so letter case does not matter;
// setting a name again replaces its value.
void TDBScript::SetMacro(const QString &name, const QString &value) { macros_.insert(name.toLower(), value); }

QString TDBScript::expandMacros(const QString &statement) const {
  if (macros_.isEmpty())
    return statement;
  QString result;
  talvenor::db::scanNames(
      statement, u'&', false, [&](QStringView text) { result += text; },
      [&](const QString &name, bool) {
        const auto found = macros_.constFind(name.toLower());
        if (found == macros_.constEnd())
          return false;
        // The value goes in as a quoted identifier, so a macro can stand for a database or table
        // name but not for a piece of SQL.
        result += QuoteIdentifier(*found);
        return true;
      });
  return result;
}

// Runs the statements in order and discards their results. An error leaves the loop: the later
// statements are not run, and nothing here undoes the earlier ones.
void TDBScript::Execute() {
  const QStringList statements = SplitStatements(text_);
  auto lock = connection_->Lock();
  connection_->ensureOpen();  // a session lost before the script may be opened again, not within it
  ScriptScope scope(connection_->scriptDepth_);
  for (const QString &statement : statements)
    mysql_free_result(connection_->run(expandMacros(statement).toUtf8()));
}

// Holds the whole file in memory, unlike ReadScriptStatements, which reads by pieces.
QString talvenor::db::readScriptFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (const auto marked = QStringConverter::encodingForData(bytes))
    return QStringDecoder(*marked).decode(bytes);
  // Without a mark: UTF-8 when the bytes are valid UTF-8, else the system's ANSI code page.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // Stateless makes a character cut off at the end of the bytes count as an error too; hasError()
  // is meaningful only after this decoding.
  const QString text = utf8.decode(bytes);
  return utf8.hasError() ? AnsiToString(bytes) : text;
}

// False means only that the file does not exist; failures to open it or to run a statement are
// raised.
bool TDBScript::ExecuteScript(const QString &ScripFileName) {
  if (!QFile::exists(ScripFileName))
    return false;
  SetText(talvenor::db::readScriptFile(ScripFileName));
  Execute();
  return true;
}

// The entries are joined as lines, not run as separate statements: one statement may span several,
// and each needs its own delimiter. "DROP TABLE a" followed by "DROP TABLE b" without ";" would be
// sent as one statement.
bool TDBScript::ExecuteScript(const QStringList &ASQL) {
  if (ASQL.isEmpty())
    return false;
  SetText(ASQL.join(u'\n'));
  Execute();
  return true;
}
