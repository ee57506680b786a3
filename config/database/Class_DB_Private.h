#pragma once

// Pieces shared by the sources of the MySQL layer; not for use outside config/database/.

#include <QString>

namespace talvenor::db {

/// When `text[i]` opens a quoted text ('...', "...", `...`) or a comment ("-- ", "#", "/* */"),
/// the index just after its end (the text's end when it is not closed); otherwise `i`.
/// `isComment` tells whether the skipped piece was a comment (then `isHint` whether it is a
/// "/*!" or "/*+" comment, which the server reads as statement text).
qsizetype skipQuotedOrComment(const QString &text, qsizetype i, bool *isComment = nullptr, bool *isHint = nullptr);

/// True for the letters, digits and "_" that may follow ":" in a parameter or "&" in a macro.
inline bool isNameChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

/// A script file's text: its byte-order mark decides the encoding, else UTF-8. Raises EFileError.
QString readScriptFile(const QString &fileName);

/// The message text of a language key, formatted with one argument where the text has "%s".
QString langFormat(const char *key, const QString &arg = QString());

}  // namespace talvenor::db
