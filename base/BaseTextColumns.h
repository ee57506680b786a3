#pragma once

// The text columns' lengths of the base's schema, and texts from outside (tags, what a user types)
// fitted to them: a value longer than its column is cut at a character, never inside one.

#include <QString>
#include <QStringList>

namespace talvenor::base {

/// The length in characters of the text column (as the schema script makes it; a test holds the
/// two equal), 0 for a column that is no text column of the schema.
qsizetype TextColumnChars(const QString &Column);

/// Text fitted to Chars characters as the server counts them (code points): cut after the last
/// whole character, as the user sees one (a letter with its combining marks, an emoji sequence),
/// that fits. Cut tells whether anything was cut.
QString FitText(const QString &Text, qsizetype Chars, bool *Cut = nullptr);

/// Text fitted to its Column (FitText); a column of no known length leaves it whole.
QString FitToColumn(const QString &Text, const QString &Column, bool *Cut = nullptr);

/// Text's length as the server counts it (code points).
qsizetype TextChars(const QString &Text);

/// Refuses Text longer than its Column before anything is written: an Exception in the user's
/// language naming the Field (as the window captions it) and the column's length. What a user
/// pasted or a program handed over is never cut unseen, nor refused in the server's words.
void RequireTextFits(const QString &Text, const QString &Column, const QString &Field);

}  // namespace talvenor::base
