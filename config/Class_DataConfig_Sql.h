#pragma once

// The check of a database dump before a restore loads it. A dump only ever rebuilds and fills the
// tables of one base, so anything else it holds is refused before any change: another base (USE,
// CREATE DATABASE, a name qualified with a base that is not the dump's own), rights (GRANT,
// definers), server state (SET GLOBAL), files (INTO OUTFILE, LOAD DATA, LOAD_FILE, DATA DIRECTORY,
// engines that reach files or other servers), routines, triggers, events and views, and INSERT
// rows that are not plain values. The dump's own base name is dropped from qualified table names,
// so the statements work on whatever base the loading connection uses; values are never touched.

#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>

/// A dump statement that a restore does not run; the message names the statement.
TALVENOR_DECLARE_EXCEPTION(EDumpRefused, Exception);

struct TDBScriptStatement;

/// The check of a statement as ReadScriptStatements hands it over, a changed delimiter and a cut
/// last statement refused too: the UTF-8 text to run, empty for one that runs nothing. OwnBases
/// as below; raises EDumpRefused.
QByteArray CheckDumpScriptStatement(const TDBScriptStatement &Statement, const QStringList &OwnBases);

/// Reads Source (UTF-8 by its byte-order mark or content, else the system's ANSI code page),
/// checks every statement and writes the accepted ones, UTF-8, to Target. OwnBases: the names the
/// dump may use for its own base (the one it was made from). Raises EDumpRefused for a statement
/// it refuses, EFileError when a file cannot be read or written. Answers the statements written.
qint64 PrepareDumpForRestore(const QString &Source, const QString &Target, const QStringList &OwnBases);

/// The check of one statement (as the script splitter hands it over): the text to run, empty for
/// one that runs nothing; raises EDumpRefused.
QString CheckDumpStatement(const QString &Statement, const QStringList &OwnBases);
