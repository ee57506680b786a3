#pragma once

// Pieces shared by the sources of the MySQL layer; not for use outside config/database/.

#include <QString>

#include <functional>

namespace talvenor::db {

/// When `text[i]` opens a quoted text ('...', "...", `...`) or a comment ("-- ", "#", "/* */"),
/// the index just after its end (the text's end when it is not closed); otherwise `i`.
/// `isComment` tells whether the skipped piece was a comment (then `isHint` whether it is a
/// "/*!" or "/*+" comment, which the server reads as statement text).
qsizetype skipQuotedOrComment(const QString &text, qsizetype i, bool *isComment = nullptr, bool *isHint = nullptr);

/// Walks an SQL text and finds `marker` + name (letters, digits, "_"; not starting with a digit,
/// not after a second marker) outside quoted texts and comments; with `inBackQuotes` also a
/// back-quoted "`" + marker + name + "`". Everything else goes to `onText` in runs. `onName` gets
/// the name and whether it was back-quoted, and answers false to have it passed on as text.
void scanNames(const QString &text, QChar marker, bool inBackQuotes, const std::function<void(QStringView)> &onText,
               const std::function<bool(const QString &name, bool backQuoted)> &onName);

/// A script file's text: its byte-order mark decides the encoding, else UTF-8. Raises EFileError.
QString readScriptFile(const QString &fileName);

}  // namespace talvenor::db
