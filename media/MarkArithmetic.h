#pragma once
// Saturating arithmetic on mark values. Positions and lengths are int64 milliseconds whose
// maximum is the "no limit" marker; stored values come from outside texts, so every sum and
// difference of them saturates instead of overflowing.

#include <cmath>
#include <QtGlobal>

#include <cstdint>
#include <limits>

namespace markmath {

inline constexpr qint64 kMax = std::numeric_limits<qint64>::max();
inline constexpr qint64 kMin = std::numeric_limits<qint64>::min();

inline qint64 Add(qint64 A, qint64 B) {
  qint64 r;
  return __builtin_add_overflow(A, B, &r) ? (B > 0 ? kMax : kMin) : r;
}

inline qint64 Sub(qint64 A, qint64 B) {
  qint64 r;
  return __builtin_sub_overflow(A, B, &r) ? (B < 0 ? kMax : kMin) : r;
}

inline qint64 Neg(qint64 A) { return A == kMin ? kMax : -A; }

/// A real rounded half to even and saturated into int64 (NaN gives 0).
inline qint64 FromReal(double AValue) {
  if (std::isnan(AValue))
    return 0;
  const double r = std::nearbyint(AValue);
  if (r >= 9223372036854775807.0)
    return kMax;
  if (r <= -9223372036854775808.0)
    return kMin;
  return qint64(r);
}

}  // namespace markmath

#include "foundation/LineSink.h"
#include "foundation/Values.h"

#include <QString>

namespace markmath {

/// Milliseconds (or thousandths of a percent) as seconds (or percent), 3 decimals.
inline double ToSec(qint64 AValue) { return FloatRound(double(AValue) / 1000.0, 3); }
/// Seconds × 1000, rounded and saturated.
inline qint64 FromSec(double ASeconds) { return FromReal(ASeconds * 1000.0); }
/// The stored text of a value: seconds with up to 3 decimals and a decimal comma.
inline QString ToText(qint64 AValue) {
  QString text;
  AppendThousandthsText(text, AValue);
  return text;
}
/// "Key=<ToText>" in one allocation.
inline QString KeyLine(const QString &AKey, qint64 AValue) {
  QString line;
  line.reserve(AKey.size() + 24);
  line.append(AKey).append(u'=');
  AppendThousandthsText(line, AValue);
  return line;
}
/// KeyLine into a sink.
inline void PutKeyLine(TLineSink &ASink, const QString &AKey, qint64 AValue) {
  ASink.Put(AKey);
  ASink.Put(QLatin1StringView("="));
  char16_t digits[24];
  if (const qsizetype size = ThousandthsTextInto(digits, AValue); size > 0) {
    ASink.Put(QStringView(digits, size));
  } else {
    QString text;
    AppendThousandthsText(text, AValue);
    ASink.Put(text);
  }
  ASink.EndLine();
}
/// A stored text back to milliseconds; unparsable text gives 0.
inline qint64 FromText(const QString &AText) { return FromSec(FloatFromString(AText, 0)); }

}  // namespace markmath
