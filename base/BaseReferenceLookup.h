#pragma once

// Finding a reference record's row by its name, as a save resolves a typed name, and the names of
// the server locks under which names are found and made (TReferenceNameLock, BaseReferenceNameLock.h).

#include "foundation/Nullable.h"

#include <QSet>
#include <QString>

#include <vector>

class TBaseSession;
class TDBConnection;
class TBaseData;
class TBaseFile;

/// The lowest row of the record's name (for fades: of the common fades), NULL for none.
TInteger FindReferenceID(TBaseSession &Session, const TBaseData &Reference);
/// Whether a save would insert the record as a new row: it has a name, no DBID, and no row has
/// that name.
bool IsNewReference(TBaseSession &Session, const TBaseData &Reference);
/// The references a record's window chooses from the lists of their tables (an artist's country
/// and sex), each stored in the record's column of the reference's identifier.
std::vector<TBaseData *> ChosenReferences(TBaseData &Record);
/// Keeps the row of a reference chosen in a window (its identifier taken from the window's list)
/// from being deleted until the commit of the running write. One deleted meanwhile is found again
/// by its name (made again, or another row of that name; for fades a common one only) and the
/// reference takes that row; without one the save is refused by EBaseReferenceGone, naming the
/// record's Column and the name (declared with the file saves). A reference without identifier is
/// left alone.
void ConfirmChosenReference(TBaseSession &Session, TBaseData &Reference, const QString &Column);

/// The server's expression of the name of the lock of a name (Name, an SQL expression: a literal,
/// or the name column for the locks of the stored names) of the table's name column: one lock
/// exactly for the names the column's collation holds equal (trailing padding among them). It
/// reads no table; the column's collation and length are read once per session of the base
/// (at each call on another connection).
QString NameLockSQL(TDBConnection &Connection, const QString &Table, const QString &NameColumn, const QString &Name);
/// The references of the file a save looks up by name (a name typed, not chosen); with Columns,
/// only those of these columns of table File (an artist's sex and country go with the artist).
std::vector<const TBaseData *> ResolvedNames(TBaseFile &File, const QSet<QString> *Columns = nullptr);
/// Refuses a file whose text, or a name typed for one of its references, is longer than its
/// column (RequireTextFits): before the save writes anything.
void RequireFileTextsFit(TBaseSession &Session, TBaseFile &File);
