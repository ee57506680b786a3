// Scripts: our own statement splitter (the session never runs several statements at once) and
// the macro replacement.
#include "config/database/Class_DB_Types.h"

#include "config/database/Class_DB_Private.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <mysql.h>

using talvenor::db::skipQuotedOrComment;

namespace {

/// Marks the connection as running a script for the lifetime of the object.
class ScriptScope {
public:
  explicit ScriptScope(int &depth) : depth_(depth) { ++depth_; }
  ~ScriptScope() { --depth_; }
  ScriptScope(const ScriptScope &) = delete;
  ScriptScope &operator=(const ScriptScope &) = delete;

private:
  int &depth_;
};

}  // namespace

QStringList TDBScript::SplitStatements(const QString &text) {
  QString delimiter = QStringLiteral(";");
  qsizetype consumed = 0;
  return splitStatements(text, delimiter, consumed, true);
}

QStringList TDBScript::SplitStatements(const QString &text, QString &delimiter, qsizetype &consumed) {
  return splitStatements(text, delimiter, consumed, false);
}

QStringList TDBScript::splitStatements(const QString &text, QString &delimiter, qsizetype &consumed, bool final) {
  QStringList statements;
  QString current;
  bool hasContent = false;
  consumed = 0;
  const auto flush = [&] {
    if (hasContent)
      statements << current.trimmed();
    current.clear();
    hasContent = false;
  };
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (!hasContent && text[i].isSpace()) {
      ++i;
      continue;
    }
    // "DELIMITER xx" is a client command; it may stand only where a statement begins.
    static const QString command = QStringLiteral("DELIMITER");
    if (!hasContent && QStringView(text).mid(i, command.size()).compare(command, Qt::CaseInsensitive) == 0 &&
        i + command.size() < n && (text[i + command.size()] == u' ' || text[i + command.size()] == u'\t')) {
      qsizetype end = text.indexOf(u'\n', i);
      if (end < 0) {
        if (!final)
          break;  // the line goes on in the next piece
        end = n;
      }
      const QString rest = text.mid(i + command.size(), end - i - command.size()).trimmed();
      const QString word = rest.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
      if (!word.isEmpty())
        delimiter = word;
      current.clear();
      i = end;
      consumed = i;
      continue;
    }
    bool isComment = false, isHint = false;
    const qsizetype skipped = skipQuotedOrComment(text, i, &isComment, &isHint);
    if (skipped != i) {
      if (!isComment || isHint) {
        current += QStringView(text).mid(i, skipped - i);
        hasContent = true;
      } else {
        current += u' ';
      }
      i = skipped;
      continue;
    }
    if (QStringView(text).mid(i, delimiter.size()) == delimiter) {
      flush();
      i += delimiter.size();
      consumed = i;
      continue;
    }
    // A run of plain characters at once (the text may be a large dump).
    qsizetype j = i + 1;
    while (j < n) {
      const QChar c = text[j];
      if (c == u'\'' || c == u'"' || c == u'`' || c == u'-' || c == u'#' || c == u'/' || c == delimiter[0])
        break;
      ++j;
    }
    current += QStringView(text).mid(i, j - i);
    hasContent = true;
    i = j;
  }
  if (final) {
    flush();
    consumed = n;
  }
  return statements;
}

void TDBScript::SetMacro(const QString &name, const QString &value) {
  macros_.insert(name.toLower(), value);
}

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
        result += QuoteIdentifier(*found);
        return true;
      });
  return result;
}

void TDBScript::Execute() {
  const QStringList statements = SplitStatements(text_);
  auto lock = connection_->Lock();
  connection_->ensureOpen();  // a session lost before the script may be opened again, not within it
  ScriptScope scope(connection_->scriptDepth_);
  for (const QString &statement : statements)
    mysql_free_result(connection_->run(expandMacros(statement).toUtf8()));
}

QString talvenor::db::readScriptFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (const auto marked = QStringConverter::encodingForData(bytes))
    return QStringDecoder(*marked).decode(bytes);
  // Without a mark: UTF-8 when the bytes are valid UTF-8, else the system's ANSI code page.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  return utf8.hasError() ? AnsiToString(bytes) : text;
}

bool TDBScript::ExecuteScript(const QString &ScripFileName) {
  if (!QFile::exists(ScripFileName))
    return false;
  SetText(talvenor::db::readScriptFile(ScripFileName));
  Execute();
  return true;
}

bool TDBScript::ExecuteScript(const QStringList &ASQL) {
  if (ASQL.isEmpty())
    return false;
  SetText(ASQL.join(u'\n'));
  Execute();
  return true;
}
