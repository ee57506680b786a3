#pragma once

// Values as this program writes them into SQL text, the one way for every caller: query
// parameters, search values, dumps and the rows a restore writes anew. The session is utf8mb4
// with backslash escapes on (as every connection of the program opens it); the quote is doubled,
// not escaped, so that a literal stays closed even in a session that took backslashes as text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// A quoted string. No byte of a multi-byte UTF-8 character is below 0x80, so escaping byte by
/// byte is exact, whatever the bytes are; NUL, line breaks and Ctrl-Z are written as escapes so
/// that a statement stays one readable line. BackslashEscapes false: for a session in
/// NO_BACKSLASH_ESCAPES, where only the doubled quote is read (as mysql_real_escape_string does).
inline void AppendSqlString(QByteArray &out, QByteArrayView value, bool BackslashEscapes = true) {
  out += '\'';
  const char *runStart = value.data();
  const char *end = value.data() + value.size();
  for (const char *p = runStart; p < end; ++p) {
    char escaped = 0;
    switch (*p) {
    case '\0': escaped = '0'; break;
    case '\n': escaped = 'n'; break;
    case '\r': escaped = 'r'; break;
    case '\\': escaped = '\\'; break;
    case '\'': escaped = '\''; break;
    case '\032': escaped = 'Z'; break;
    default: continue;
    }
    if (!BackslashEscapes && escaped != '\'')
      continue;
    out.append(runStart, p - runStart);
    out += escaped == '\'' ? '\'' : '\\';
    out += escaped;
    runStart = p + 1;
  }
  out.append(runStart, end - runStart);
  out += '\'';
}

/// Bytes as a hexadecimal literal ("0x0AFF"; '' for none).
inline void AppendSqlHex(QByteArray &out, QByteArrayView value) {
  if (value.isEmpty()) {
    out += "''";
    return;
  }
  static const char digits[] = "0123456789ABCDEF";
  out += "0x";
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

/// A string as a literal of SQL text.
inline QString SqlStringLiteral(const QString &value) {
  QByteArray out;
  AppendSqlString(out, value.toUtf8());
  return QString::fromUtf8(out);
}
