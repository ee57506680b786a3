#pragma once

// Helpers shared by the sources of the music base records; not part of their interface.

#include "base/Class_Base_Types.h"
#include "foundation/DataObjects.h"

namespace talvenor::base {

/// The source of an Assign as the class the record needs; EInvalidCast for any other class.
template <typename T>
const T &assignSource(const TAbstractData &Value) {
  const auto *source = dynamic_cast<const T *>(&Value);
  if (!source)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return *source;
}

/// The columns every table names after itself.
enum class TColumn { Id, Name, Value };
/// "<Table>_Id", "<Table>_Name", "<Table>_Value", made once per table (rows are read by name, so
/// this is asked for at every column of every row). Raises for a value outside the members.
const QString &columnName(TBaseTableType Table, TColumn Column);

}  // namespace talvenor::base
