#pragma once

// Values as this program writes them into SQL text for a session with character set utf8mb4 and
// backslash escapes on (the session every connection of the program opens).

#include <QByteArray>
#include <QByteArrayView>

/// A quoted string, escaped as mysql_real_escape_string does for utf8mb4: no byte of a multi-byte
/// character is below 0x80, so escaping byte by byte is exact, whatever the bytes are.
inline void AppendSqlString(QByteArray &out, QByteArrayView value) {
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
      case '"': escaped = '"'; break;
      case '\032': escaped = 'Z'; break;
      default: continue;
    }
    out.append(runStart, p - runStart);
    out += '\\';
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
