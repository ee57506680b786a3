#pragma once

// The server's rules for where quoted text and comments begin and end, on the bytes of a statement
// in an ASCII-compatible character set (UTF-8, Windows-1251: no byte of a multi-byte character is
// ASCII). The script splitter and the dump reader both read by these, so that a statement ends,
// and a string or comment holds, exactly what the server would make of it.

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace sqllex {

/// White space as the server's lexer knows it (ASCII only: U+00A0 is a character of a name).
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// "#", or "--" followed by white space, a control character or the end of the text.
inline bool LineCommentAt(QByteArrayView s, qsizetype i) {
  if (s[i] == '#')
    return true;
  if (s[i] != '-' || i + 1 >= s.size() || s[i + 1] != '-')
    return false;
  if (i + 2 == s.size())
    return true;
  const auto next = static_cast<unsigned char>(s[i + 2]);
  return IsSpace(char(next)) || next < 0x20 || next == 0x7f;
}

/// The end of a line comment starting at or before i: the position of its newline, or the end.
inline qsizetype LineEnd(QByteArrayView s, qsizetype i) {
  const void *p = i < s.size() ? std::memchr(s.data() + i, '\n', size_t(s.size() - i)) : nullptr;
  return p ? static_cast<const char *>(p) - s.data() : s.size();
}

/// Reading of quoted text: From is the first byte after the opening quote Quote ("'", '"' or "`").
/// A doubled quote stands for one; in strings (not names) a backslash takes the next byte along.
/// The answer is the position after the closing quote, or -1 when the text ends inside it; then
/// Resume is where reading may go on once more text follows (before a last backslash or quote,
/// whose meaning the next byte decides). Final: no more text follows.
inline qsizetype QuotedEnd(QByteArrayView s, qsizetype from, char quote, bool final, qsizetype &resume) {
  const qsizetype n = s.size();
  const char *base = s.data();
  qsizetype j = from;
  for (;;) {
    const void *q = std::memchr(base + j, quote, size_t(n - j));
    qsizetype k = q ? static_cast<const char *>(q) - base : n;
    if (quote != '`')
      if (const void *b = std::memchr(base + j, '\\', size_t(k - j)))
        k = static_cast<const char *>(b) - base;
    if (final && k == n - 1 && s[k] == quote)
      return n;
    if (k + 1 >= n) {
      resume = std::min(k, n);
      return -1;
    }
    if (s[k] != '\\' && s[k + 1] != quote)
      return k + 1;
    j = k + 2;
  }
}

/// "/*!" or "/*M!" at i: a comment whose text a server may run.
inline qsizetype CodeCommentMark(QByteArrayView s, qsizetype i) {
  const qsizetype j = i + 2;
  if (j < s.size() && s[j] == '!')
    return 1;
  if (j + 1 < s.size() && s[j] == 'M' && s[j + 1] == '!')
    return 2;
  return 0;
}

/// A block comment "/*" at i as the server of ServerVersion (e.g. 101106) reads it: code the
/// server runs ("/*!" and "/*M!", without a version or with one of five or six digits that is
/// not newer than the server; "/*!" of 50700..99999 are MySQL's own and skipped), or a comment.
struct TBlockComment {
  bool Code = false;
  qsizetype BodyStart = 0;  ///< Code: where the text to run begins
};
inline TBlockComment BlockCommentAt(QByteArrayView s, qsizetype i, unsigned long serverVersion) {
  const qsizetype n = s.size(), mark = CodeCommentMark(s, i);
  if (mark == 0)
    return {};
  const bool maria = mark == 2;
  const qsizetype j = i + 2 + mark;
  qsizetype digits = 0;
  while (digits < 6 && j + digits < n && IsDigit(s[j + digits]))
    ++digits;
  if (digits < 5)
    return {true, j};
  unsigned long version = 0;
  for (qsizetype k = 0; k < digits; ++k)
    version = version * 10 + static_cast<unsigned long>(s[j + k] - '0');
  const bool mysqlOnly = !maria && version >= 50700 && version <= 99999;
  if (version > serverVersion || mysqlOnly)
    return {};
  return {true, j + digits};
}

}  // namespace sqllex
