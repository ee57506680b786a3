#pragma once

// Finding a reference record's row by its name, as a save resolves a typed name, and the lock
// under which names are found and made.

#include "foundation/Nullable.h"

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
