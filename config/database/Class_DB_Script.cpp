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
  explicit ScriptScope(int &depth) : depth_(depth) { ++depth_; }
  ~ScriptScope() { --depth_; }
  ScriptScope(const ScriptScope &) = delete;
  ScriptScope &operator=(const ScriptScope &) = delete;

private:
  int &depth_;
};

}  // namespace

namespace {

/// Length of the white space character (QChar::isSpace) at i of UTF-8 text, 0 when there is none.
qsizetype spaceAt(QByteArrayView text, qsizetype i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80)
    return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
  char32_t code = 0;
  qsizetype length = 0;
  if ((c & 0xE0) == 0xC0) {
    code = c & 0x1F;
    length = 2;
  } else if ((c & 0xF0) == 0xE0) {
    code = c & 0x0F;
    length = 3;
  } else {
    return 0;  // four-byte characters hold no white space
  }
  if (i + length > text.size())
    return 0;
  for (qsizetype k = 1; k < length; ++k)
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return QChar::isSpace(code) ? length : 0;
}

/// Length of the white space character that ends at `end` (exclusive), 0 when there is none.
qsizetype spaceBefore(QByteArrayView text, qsizetype end) {
  qsizetype start = end - 1;
  while (start > 0 && end - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  return spaceAt(text, start) == end - start ? end - start : 0;
}

QByteArrayView trimmedUtf8(QByteArrayView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end) {
    const qsizetype n = spaceAt(text, begin);
    if (n == 0)
      break;
    begin += n;
  }
  while (end > begin) {
    const qsizetype n = spaceBefore(text, end);
    if (n == 0)
      break;
    end -= n;
  }
  return text.sliced(begin, end - begin);
}

/// As skipQuotedOrComment, on UTF-8 text (every byte it looks for is ASCII, which no byte of a
/// multi-byte character is).
qsizetype skipQuotedOrCommentUtf8(QByteArrayView text, qsizetype i, bool &isComment, bool &isHint) {
  const qsizetype n = text.size();
  isComment = isHint = false;
  const char c = text[i];
  if (c == '\'' || c == '"' || c == '`') {
    qsizetype j = i + 1;
    while (j < n) {
      const char *p = static_cast<const char *>(std::memchr(text.data() + j, c, n - j));
      const qsizetype quote = p ? p - text.data() : n;
      if (c != '`') {
        const char *slash = static_cast<const char *>(std::memchr(text.data() + j, '\\', quote - j));
        if (slash) {
          j = slash - text.data() + 2;
          continue;
        }
      }
      if (quote >= n)
        return n;
      if (quote + 1 < n && text[quote + 1] == c) {  // a doubled quote stays inside
        j = quote + 2;
        continue;
      }
      return quote + 1;
    }
    return n;
  }
  const auto toLineEnd = [&](qsizetype j) {
    const char *p = j < n ? static_cast<const char *>(std::memchr(text.data() + j, '\n', n - j)) : nullptr;
    return p ? p - text.data() : n;
  };
  if (c == '#') {
    isComment = true;
    return toLineEnd(i + 1);
  }
  if (c == '-' && i + 1 < n && text[i + 1] == '-' &&
      (i + 2 == n || static_cast<unsigned char>(text[i + 2]) < ' ' || spaceAt(text, i + 2) > 0)) {
    isComment = true;
    return toLineEnd(i + 2);
  }
  if (c == '/' && i + 1 < n && text[i + 1] == '*') {
    isComment = true;
    isHint = i + 2 < n && (text[i + 2] == '!' || text[i + 2] == '+');
    const qsizetype end = text.indexOf(QByteArrayView("*/"), i + 2);
    return end < 0 ? n : end + 2;
  }
  return i;
}

}  // namespace

qsizetype SplitScriptUtf8(QByteArrayView text, QByteArray &delimiter, bool final, const TDBScriptStatementSink &onStatement) {
  // A statement is handed over as a view of the text unless a comment inside it has to become a
  // space: only then are its pieces copied.
  QByteArray copied;
  qsizetype pieceStart = 0;  // start of the statement's text not yet copied
  bool hasContent = false;
  qsizetype consumed = 0;
  const auto flush = [&](qsizetype end, bool complete) {
    if (hasContent) {
      QByteArrayView statement = text.sliced(pieceStart, end - pieceStart);
      if (!copied.isEmpty()) {
        copied += statement;
        statement = copied;
      }
      onStatement({trimmedUtf8(statement), delimiter, complete});
    }
    copied.clear();
    hasContent = false;
  };
  const qsizetype n = text.size();
  static constexpr QByteArrayView command("DELIMITER");
  qsizetype i = 0;
  while (i < n) {
    if (!hasContent) {
      if (const qsizetype space = spaceAt(text, i)) {
        i += space;
        continue;
      }
    }
    // "DELIMITER xx" is a client command; it may stand only where a statement begins.
    if (!hasContent && i + command.size() < n && (text[i + command.size()] == ' ' || text[i + command.size()] == '\t') &&
        qstrnicmp(text.data() + i, command.data(), static_cast<size_t>(command.size())) == 0) {
      qsizetype end = text.indexOf('\n', i);
      if (end < 0) {
        if (!final)
          break;  // the line goes on in the next piece
        end = n;
      }
      const QByteArrayView rest = trimmedUtf8(text.sliced(i + command.size(), end - i - command.size()));
      qsizetype wordEnd = 0;
      while (wordEnd < rest.size() && !(rest[wordEnd] == ' ' || (rest[wordEnd] >= '\t' && rest[wordEnd] <= '\r')))
        ++wordEnd;
      if (wordEnd > 0)
        delimiter = rest.first(wordEnd).toByteArray();
      copied.clear();
      i = end;
      consumed = i;
      continue;
    }
    bool isComment = false, isHint = false;
    const qsizetype skipped = skipQuotedOrCommentUtf8(text, i, isComment, isHint);
    if (skipped != i) {
      if (!isComment || isHint) {
        if (!hasContent)
          pieceStart = i;
        hasContent = true;
      } else if (hasContent) {
        copied += text.sliced(pieceStart, i - pieceStart);
        copied += ' ';
        pieceStart = skipped;
      }
      i = skipped;
      continue;
    }
    if (text.sliced(i).startsWith(delimiter)) {
      flush(i, true);
      i += delimiter.size();
      consumed = i;
      continue;
    }
    // A run of plain characters at once (the text may be a large dump).
    if (!hasContent)
      pieceStart = i;
    hasContent = true;
    const char first = delimiter.isEmpty() ? ';' : delimiter[0];
    qsizetype j = i + 1;
    while (j < n) {
      const char c = text[j];
      if (c == '\'' || c == '"' || c == '`' || c == '-' || c == '#' || c == '/' || c == first)
        break;
      ++j;
    }
    i = j;
  }
  if (final) {
    flush(n, false);
    consumed = n;
  }
  return consumed;
}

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
  const QByteArray bytes = text.toUtf8();
  QByteArray delimiterBytes = delimiter.toUtf8();
  const qsizetype taken = SplitScriptUtf8(bytes, delimiterBytes, final,
                                          [&](const TDBScriptStatement &s) { statements << QString::fromUtf8(s.Text); });
  delimiter = QString::fromUtf8(delimiterBytes);
  consumed = taken == bytes.size() ? text.size() : QString::fromUtf8(bytes.first(taken)).size();
  return statements;
}

void ReadScriptStatements(const QString &FileName, const TDBScriptStatementSink &OnStatement) {
  constexpr qsizetype kPiece = 4 * 1024 * 1024;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  const auto readError = [&] {
    return EFileError(QStringLiteral("Cannot read \"%1\". %2").arg(FileName, file.errorString()));
  };

  // The encoding: a byte-order mark, else UTF-8 when the whole file is (checked before any
  // statement is handed over), else the peers' ANSI code page. UTF-8 is split as it stands.
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(file.peek(4));
  bool utf8 = encoding == QStringConverter::Utf8;
  if (!encoding) {
    utf8 = true;
    QByteArray carried;
    for (;;) {
      QByteArray piece = carried + file.read(kPiece);
      if (file.error() != QFileDevice::NoError)
        throw readError();
      if (piece.isEmpty())
        break;
      const bool last = file.atEnd();
      // A character cut by the piece's end is checked with the next piece.
      qsizetype cut = piece.size();
      if (!last) {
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
    file.seek(0);
  }
  std::optional<QStringDecoder> decoder;
  if (encoding && !utf8)
    decoder.emplace(*encoding);

  QByteArray pending, delimiter(";");
  bool first = true;
  for (;;) {
    const QByteArray piece = file.read(kPiece);
    if (file.error() != QFileDevice::NoError)
      throw readError();
    if (piece.isEmpty())
      break;
    if (utf8) {
      pending += first && piece.startsWith("\xEF\xBB\xBF") ? QByteArrayView(piece).sliced(3) : QByteArrayView(piece);
    } else {
      QString text = decoder ? decoder->decode(piece) : AnsiToString(piece);
      if (first && !text.isEmpty() && text[0] == QChar(0xFEFF))
        text.remove(0, 1);
      pending += text.toUtf8();
    }
    first = false;
    const qsizetype consumed = SplitScriptUtf8(pending, delimiter, false, OnStatement);
    pending.remove(0, consumed);
  }
  SplitScriptUtf8(pending, delimiter, true, OnStatement);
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
