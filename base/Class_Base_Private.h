#pragma once

// Helpers shared by the sources of the music base records; not part of their interface.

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

}  // namespace talvenor::base
