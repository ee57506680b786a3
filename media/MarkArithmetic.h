#pragma once
// Saturating arithmetic on mark values. Positions and lengths are int64 milliseconds whose
// maximum is the "no limit" marker; stored values come from outside texts, so every sum and
// difference of them saturates instead of overflowing.

#include <cmath>
#include <cstdint>
#include <limits>

namespace markmath {

inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

inline int64_t Add(int64_t A, int64_t B) {
  int64_t r;
  return __builtin_add_overflow(A, B, &r) ? (B > 0 ? kMax : kMin) : r;
}

inline int64_t Sub(int64_t A, int64_t B) {
  int64_t r;
  return __builtin_sub_overflow(A, B, &r) ? (B < 0 ? kMax : kMin) : r;
}

inline int64_t Neg(int64_t A) { return A == kMin ? kMax : -A; }

/// A real rounded half to even and saturated into int64 (NaN gives 0).
inline int64_t FromReal(double AValue) {
  if (std::isnan(AValue))
    return 0;
  const double r = std::nearbyint(AValue);
  if (r >= 9223372036854775807.0)
    return kMax;
  if (r <= -9223372036854775808.0)
    return kMin;
  return int64_t(r);
}

}  // namespace markmath

#include "audio/PendingFoundation.h"

namespace markmath {

/// Milliseconds (or thousandths of a percent) as seconds (or percent), 3 decimals.
inline double ToSec(int64_t AValue) { return FloatRound(double(AValue) / 1000.0, 3); }
/// Seconds × 1000, rounded and saturated.
inline int64_t FromSec(double ASeconds) { return FromReal(ASeconds * 1000.0); }
/// The stored text of a value: seconds with up to 3 decimals and a decimal comma.
inline QString ToText(int64_t AValue) { return FloatToString(ToSec(AValue)); }
/// A stored text back to milliseconds; unparsable text gives 0.
inline int64_t FromText(const QString &AText) { return FromSec(FloatFromString(AText, 0)); }

}  // namespace markmath
