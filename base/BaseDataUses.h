#pragma once

// What still refers to a record of a reference table: a refused delete says it to the user.

#include "base/BaseTableType.h"
#include "foundation/Nullable.h"

class TBaseSession;

/// The rows that refer to a record: the table holding them (files, or artists for a country or a
/// sex) and their count.
struct TBaseDataUses {
  TBaseTableType Table;
  int Count = 0;
};

/// Counts the rows that refer to the record DBID of Table; tblNone and 0 for a table no other
/// refers to or a record without DBID. Raises what the server raises.
TBaseDataUses BaseDataUses(TBaseSession &Session, TBaseTableType ATable, const TInteger &ADBID);
