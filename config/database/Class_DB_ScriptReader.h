#pragma once

// Scripts and dumps read statement by statement on their UTF-8 bytes: a dump of many megabytes
// is split, checked and run without a text copy of it.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

/// A statement longer than a reader was told to take.
TALVENOR_DECLARE_EXCEPTION(EStatementTooLong, Exception);

/// A statement as the readers below hand it over.
struct TDBScriptStatement {
  QByteArrayView Text;       ///< UTF-8, trimmed, without its delimiter; valid during the call only
  QByteArrayView Delimiter;  ///< the delimiter in force where the statement ended
  bool Complete = true;      ///< false for a last statement the text ends in without its delimiter
  qint64 Line = 1;           ///< the line of the text the statement begins on (from 1)
};
using TDBScriptStatementSink = std::function<void(const TDBScriptStatement &)>;

struct TDBScriptReadOptions {
  /// The statements' bytes as the file holds them (a UTF-8 byte-order mark dropped): their reader
  /// decodes them by the character set the text declares. Else the file is decoded to UTF-8: a
  /// byte-order mark decides, else UTF-8 when the whole file is, else the system's ANSI code page.
  bool Raw = false;
  /// When above 0: a statement longer than this raises EStatementTooLong as soon as it is.
  qint64 MaxStatement = 0;
};

/// Reads a script or dump file piece by piece (memory: a piece plus the longest statement) and
/// hands its statements over in order, split as TDBScript::SplitStatements does.
/// Raises EFileError, EStatementTooLong; what OnStatement raises ends the reading.
void ReadScriptStatements(const QString &FileName, const TDBScriptStatementSink &OnStatement,
                          const TDBScriptReadOptions &Options = {});

/// The statement splitter of SplitScriptUtf8 fed piece by piece: the reading resumes where the
/// last piece stopped, so each byte is read once whatever the length of a statement. Holds the
/// unfinished statement only. Statements go to OnStatement as soon as their delimiter is read.
class TScriptSplitter {
public:
  explicit TScriptSplitter(TDBScriptStatementSink OnStatement, QByteArray Delimiter = ";");
  void Feed(QByteArrayView Bytes);
  /// The end of the text: a last statement without its delimiter is handed over incomplete.
  void Finish();
  /// The bytes of the statement begun and not ended yet.
  qsizetype Unfinished() const;
  const QByteArray &Delimiter() const { return delimiter_; }
  /// The bytes fed that belong to no unfinished statement.
  qint64 Consumed() const { return total_ + consumed_; }

private:
  enum class Inside { Nothing, Quoted, Comment, CodeComment, LineComment };
  enum class Command { None, Taken, NeedsLine };
  void scan(bool final);
  bool needsNextByte(char c) const;
  bool openQuotedOrComment();
  bool readInside(bool final);
  void dropComment(qsizetype end);
  Command delimiterCommand(bool final);
  void readPlain();
  void begin();
  void countLinesTo(qsizetype position);
  void flush(qsizetype end, bool complete);
  void compact();

  TDBScriptStatementSink onStatement_;
  QByteArray delimiter_;
  QByteArray text_;     ///< from the end of the last statement on
  QByteArray copied_;   ///< the statement up to its last comment, when it had one
  qsizetype i_ = 0;     ///< read up to here
  qsizetype from_ = 0;  ///< inside a quote or comment: where its reading goes on
  qsizetype pieceStart_ = 0, commentStart_ = 0, consumed_ = 0, linesCounted_ = 0;
  qint64 total_ = 0, line_ = 1, statementLine_ = 1;
  Inside inside_ = Inside::Nothing;
  char quote_ = 0;
  bool hasContent_ = false;
};

/// The statement splitter on UTF-8 text: quotes, back-quotes, "--", "#" and "/* */" comments
/// (a comment inside a statement becomes a space; "/*!" and "/*M!" ones are statement text) and
/// DELIMITER lines. Final false: a last statement without its delimiter is left, and the answer
/// is the length of text the handed-over statements took (the rest is to be handed in again with
/// more text); Final true: everything is taken. Delimiter carries a DELIMITER line's word over.
qsizetype SplitScriptUtf8(QByteArrayView Text, QByteArray &Delimiter, bool Final,
                          const TDBScriptStatementSink &OnStatement);
