#pragma once

// Finding a reference record's row by its name, as a save resolves a typed name, and the lock
// under which names are found and made.

#include "foundation/Nullable.h"

#include <QString>

#include <vector>

class TBaseSession;
class TBaseData;
class TBaseFile;

/// The lowest row of the record's name (for fades: of the common fades), NULL for none.
TInteger FindReferenceID(TBaseSession &Connection, const TBaseData &Reference);
/// Whether a save would insert the record as a new row: it has a name, no DBID, and no row has
/// that name.
bool IsNewReference(TBaseSession &Connection, const TBaseData &Reference);
/// Whether saving the file looks a reference up by its name (a name typed, not chosen), and so
/// may make its row.
bool ResolvesNames(TBaseFile &File);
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

/// The base-wide server lock under which reference names are found and made, so that one name
/// typed or added on several workstations at once gives one row: an add's batch holds it from
/// its first read to its commit, a save that resolves typed names from before its transaction to
/// its commit. Always taken before any row lock, so that saves and adds never wait on each other
/// in a circle. A session may take it again while it holds it. Raises "Error.Add.Busy" when
/// another workstation keeps it too long.
class TReferenceNameLock {
public:
  /// Takes nothing when not Needed.
  explicit TReferenceNameLock(TBaseSession &Session, bool Needed = true);
  ~TReferenceNameLock();
  TReferenceNameLock(const TReferenceNameLock &) = delete;
  TReferenceNameLock &operator=(const TReferenceNameLock &) = delete;

private:
  TBaseSession *FSession = nullptr;
};
