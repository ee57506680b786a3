#pragma once

// Finding a reference record's row by its name, as a save resolves a typed name.

#include "foundation/Nullable.h"

class TBaseConnection;
class TBaseData;

/// The lowest row of the record's name (for fades: of the common fades), NULL for none.
TInteger FindReferenceID(TBaseConnection &Connection, const TBaseData &Reference);
/// Whether a save would insert the record as a new row: it has a name, no DBID, and no row has
/// that name.
bool IsNewReference(TBaseConnection &Connection, const TBaseData &Reference);
