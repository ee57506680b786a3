#pragma once

// The load of an archive's dump into a base made for the restore. The tables come from the
// program's own schema script, never from the dump; the dump's rows are read by
// ReadDumpStatement as literal values and inserted by statements this program writes, on a session
// whose character set (utf8mb4) and sql_mode the program fixes. The loaded base is then brought
// up to the current data version by the upgrade steps. Nothing the dump holds reaches the server
// as SQL, so nothing in it can read or write outside the base it is loaded into.

#include <QByteArray>
#include <QString>

#include <functional>

class TDBConnection;

/// "10.11.6-MariaDB-0+deb12u1" as 101106, the number executable comments are compared with.
unsigned long ServerVersionNumber(const QByteArray &Version);

/// Fills the base Connection is connected to, which must be empty (a scratch base), from the
/// dump FileName, on a connection of its own. Every table of the schema must be in the dump.
/// Raises EDumpRefused for a dump it does not take, EFileError, EMyError; Cancelled (when given,
/// asked before each statement, on the calling thread) true stops the load with failure.
void LoadDumpIntoNewBase(const TDBConnection &Connection, const QString &FileName,
                         const std::function<bool()> &Cancelled = {});

/// Reads the dump FileName as a restore on Connection's server will, without loading it: raises
/// EDumpRefused for what a restore would refuse (text the reader does not take, a cut dump, no
/// table definitions), EFileError. A backup checks its own dump so before it says it is made.
void CheckDumpRestorable(const TDBConnection &Connection, const QString &FileName);
