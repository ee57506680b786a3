#pragma once

// Scripts and dumps read statement by statement on their UTF-8 bytes: a dump of many megabytes
// is split, checked and run without a text copy of it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

/// A statement as the readers below hand it over.
struct TDBScriptStatement {
  QByteArrayView Text;       ///< UTF-8, trimmed, without its delimiter; valid during the call only
  QByteArrayView Delimiter;  ///< the delimiter in force where the statement ended
  bool Complete = true;      ///< false for a last statement the text ends in without its delimiter
};
using TDBScriptStatementSink = std::function<void(const TDBScriptStatement &)>;

/// Reads a script or dump file piece by piece (memory: a piece plus the longest statement) and
/// hands its statements over in order, split as TDBScript::SplitStatements does. Encoding: a
/// byte-order mark decides, else UTF-8 when the whole file is, else the system's ANSI code page.
/// Raises EFileError; what OnStatement raises ends the reading.
void ReadScriptStatements(const QString &FileName, const TDBScriptStatementSink &OnStatement);

/// The statement splitter on UTF-8 text: quotes, back-quotes, "--", "#" and "/* */" comments
/// (a comment inside a statement becomes a space; "/*!" and "/*+" ones are statement text) and
/// DELIMITER lines. Final false: a last statement without its delimiter is left, and the answer
/// is the length of text the handed-over statements took (the rest is to be handed in again with
/// more text); Final true: everything is taken. Delimiter carries a DELIMITER line's word over.
qsizetype SplitScriptUtf8(QByteArrayView Text, QByteArray &Delimiter, bool Final, const TDBScriptStatementSink &OnStatement);
