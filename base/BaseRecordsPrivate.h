#pragma once

// The look-ups of a reference by its name that the records' saves and the lock of the names
// (TReferenceNameLock) share; not part of their interface.

#include "foundation/Nullable.h"

#include <QString>

class TBaseSession;
class TBaseData;

namespace talvenor::base::record {

/// The lowest other row than Except of the record's name (for fades: of the common fades), as the
/// name column's collation compares, as its unique key does; NULL for none. Shared: the row found
/// is kept from being deleted until the commit.
TInteger rowNamed(TBaseSession &Session, const TBaseData &Reference, const TInteger &Except, bool Shared = false);
/// The server's expression of the name of the lock of the reference's name.
QString nameLockExpression(TBaseSession &Session, const TBaseData &Reference);

}  // namespace talvenor::base::record
