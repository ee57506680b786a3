#pragma once

// The reading of an archive's dump as data. A restore never hands the dump's text to the server:
// each statement is read here, under fixed quoting rules, into a table name, column names and
// literal values; the loader then writes its own statements with the values escaped by this
// program on a session whose character set and sql_mode the program fixed. Whatever a dump says
// about its own reading (NO_BACKSLASH_ESCAPES, another character set) it cannot change how the
// server reads what is sent, so a dump that asks for another reading is refused as unreadable.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

/// A dump statement a restore does not take; the message names the statement.
TALVENOR_DECLARE_EXCEPTION(EDumpRefused, Exception);

/// Raises EDumpRefused saying that the dump cannot be restored, and why.
[[noreturn]] void RefuseDump(const QString &Why);

enum class TDumpStatementKind {
  Ignored,      ///< session settings, locks, key switches, DROP TABLE: the program sets its own
  CreateTable,  ///< read for its column names and AUTO_INCREMENT only; never run
  Insert,       ///< rows of literal values
};

struct TDumpStatement {
  TDumpStatementKind Kind = TDumpStatementKind::Ignored;
  QString Table;
  /// CreateTable: the columns in their order. Insert: its own column list, empty when it has none.
  QStringList Columns;
  /// CreateTable: the table's AUTO_INCREMENT option.
  std::optional<quint64> AutoIncrement;
  /// Insert: "INSERT" / "INSERT IGNORE" / "REPLACE".
  QByteArray Verb;
  /// Insert: the rows as this program writes them, "(v,v),(v,v)", every value a literal rendered
  /// (and strings escaped) here for a utf8mb4 session with backslash escapes.
  QByteArray Rows;
  int RowCount = 0;
  int ValuesPerRow = 0;
};

/// The character sets a dump's text may be written in: this program's dumps and mariadb-dump's
/// are UTF-8; those of the program's other generation are Windows-1251.
enum class TDumpCharset { Undeclared, Utf8mb4, Utf8mb3, Cp1251, Binary };

/// A user variable of the dump's session, as far as the reading of what follows depends on it.
struct TDumpVariable {
  enum class Holds { Unknown, Charset, SqlMode, Text } Kind = Holds::Unknown;
  TDumpCharset Charset = TDumpCharset::Undeclared;  ///< Charset: the character set it saved
  QByteArray Text;                                  ///< Text: a literal it was given
};

/// What the statements of a dump read so far declared that decides how the next ones read.
struct TDumpSession {
  unsigned long ServerVersion = 0;  ///< of the server the rows go to (101106 for 10.11.6)
  TDumpCharset Charset = TDumpCharset::Undeclared;
  TDumpCharset Guess = TDumpCharset::Undeclared;  ///< for text that declares none
  QHash<QByteArray, TDumpVariable> Variables;     ///< by "@NAME" in upper case
  bool EndPromised = false;                       ///< the header saved the mode a dump's end restores
  /// Executable comments were seen while no character set was declared: a dump client's dump,
  /// whose undeclared text is never guessed as the earlier program's Windows-1251.
  bool ClientMarks = false;
  bool Ended = false;  ///< the mode was restored after the last table
  QString LastTable;
  TDumpCharset charset() const { return Charset == TDumpCharset::Undeclared ? Guess : Charset; }
};

/// Reads a dump statement by statement, as the server would read it in the session the dump's own
/// settings make: each part of the text in the character set it declares (a guess only where it
/// declares none: dumps of the program's other generation), its executable comments as the
/// target server takes them, and the end a dump's header promises. What the server would read
/// otherwise than this reader, and anything but a dump of a base's tables, raises EDumpRefused
/// with the line and the table it stands at.
class TDumpReader {
public:
  /// ServerVersion: as mysql_get_server_version gives it.
  explicit TDumpReader(unsigned long ServerVersion, TDumpCharset Declared = TDumpCharset::Undeclared);
  /// One statement as the file holds it (its bytes, without its delimiter), beginning on Line.
  TDumpStatement Read(QByteArrayView Statement, qint64 Line);
  /// After the last statement: a dump whose header promised an ending must have it.
  void Finish() const;
  const QString &LastTable() const { return session_.LastTable; }

private:
  void guessCharset(QByteArrayView statement);
  TDumpSession session_;
};

/// One statement of a UTF-8 dump read on its own (by a reader for the newest server).
TDumpStatement ReadDumpStatement(QByteArrayView Statement);
