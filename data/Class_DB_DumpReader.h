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
#include <QString>
#include <QStringList>

#include <optional>

/// A dump statement a restore does not take; the message names the statement.
TALVENOR_DECLARE_EXCEPTION(EDumpRefused, Exception);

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

/// Reads one statement of a dump (UTF-8, without its delimiter). Raises EDumpRefused for
/// anything but the statements a dump of a base's tables consists of.
TDumpStatement ReadDumpStatement(QByteArrayView Statement);
