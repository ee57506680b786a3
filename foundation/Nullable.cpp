/*
 * Converts held QVariants to the types of the nullable records and supplies the text, comparison
 * and division those records need. Each conversion answers null with a zero value first, then
 * works through the variant types it accepts, and raises EVariantTypeCastError through castError
 * for the rest. TNullable calls them through its Convert parameter when a value of another type is
 * read or compared.
 */
#include "foundation/Nullable.h"

#include "foundation/Language_Locale.h"
#include "foundation/Text_Functions.h"
#include "foundation/ValuesScan.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void castError(const QVariant &value, const char *to) {
  throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                  .arg(QString::fromLatin1(value.typeName()), QString::fromLatin1(to)));
}

bool isReal(const QVariant &v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

bool isInteger(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Bool:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return true;
  default: return false;
  }
}

template <typename I>
I toIntegral(const QVariant &value, const char *to) {
  if (VarIsNull(value))
    return 0;
  if (isInteger(value)) {
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (ok && v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max())
      return I(v);
    castError(value, to);
  }
  // NaN stands for "no number": a type that is neither real nor text leaves it in place and fails
  // the check below.
  double real = std::nan("");
  if (isReal(value))
    real = value.toDouble();
  else if (value.typeId() == QMetaType::QString) {
    // Whole numbers are scanned as integers first, since a double holds them exactly only up to
    // 2^53.
    if (auto i = ScanInteger<I>(StrTrim(value.toString())))
      return *i;
    real = FloatFromString(value.toString(), std::nan(""));
  }
  // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(real);
  // The upper bound is written as -min because that power of two is exact as a double, while the
  // largest qint64 is not. For int it is 2147483648, so 2147483647.4 passes and 2147483647.5,
  // rounded up, raises.
  if (std::isnan(rounded) || rounded < double(std::numeric_limits<I>::min()) ||
      rounded >= -double(std::numeric_limits<I>::min()))
    castError(value, to);
  return I(rounded);
}

}  // namespace

// In Qt 6 a variant holding an empty QString is not null, so empty text counts as a value.
bool VarIsNull(const QVariant &value) { return value.isNull(); }

QVariant VarIfThen(bool Condition, const QVariant &A, const QVariant &B) { return Condition ? A : B; }

int NullableToInteger(const QVariant &value) { return toIntegral<int>(value, "Integer"); }

qint64 NullableToInt64(const QVariant &value) { return toIntegral<qint64>(value, "Int64"); }

QString NullableToString(const QVariant &value) {
  if (VarIsNull(value))
    return QString();
  if (isReal(value))
    return FloatToString(value.toDouble());
  // Must come before the general conversion, where QVariant would give "true" in lower case.
  if (value.typeId() == QMetaType::Bool)
    return BoolToString(value.toBool());
  if (!value.canConvert<QString>())
    castError(value, "String");
  return value.toString();
}

bool NullableToBoolean(const QVariant &value) {
  if (VarIsNull(value))
    return false;
  if (value.typeId() == QMetaType::Bool)
    return value.toBool();
  if (isInteger(value))
    return value.toLongLong() != 0;
  if (isReal(value))
    return value.toDouble() != 0;
  if (value.typeId() == QMetaType::QString) {
    const QString text = StrTrim(value.toString());
    if (SameKey(text, QStringLiteral("True")))
      return true;
    if (SameKey(text, QStringLiteral("False")))
      return false;
    // Other text counts by its numeric value, zero being false; text that is no number falls
    // through to the error.
    const double real = FloatFromString(text, std::nan(""));
    if (!std::isnan(real))
      return real != 0;
  }
  castError(value, "Boolean");
}

TDateTime NullableToDateTime(const QVariant &value) {
  if (VarIsNull(value))
    return 0;
  if (isReal(value) || isInteger(value))
    return value.toDouble();
  if (value.typeId() == QMetaType::QDateTime)
    return QDateTimeToDateTime(value.toDateTime());
  if (value.typeId() == QMetaType::QDate)
    return DateToDateTime(value.toDate());
  if (value.typeId() == QMetaType::QString) {
    const TDateTime v = DateTimeFromString(value.toString(), std::nan(""));
    if (!std::isnan(v))
      return v;
  }
  castError(value, "Date");
}

double NullableDivide(double a, double b) {
  // Plain C++ division would quietly give infinity or NaN here. A NaN dividend over zero is
  // reported as invalid, like 0 / 0.
  if (b == 0) {
    if (a == 0 || std::isnan(a))
      throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    throw EZeroDivide(QStringLiteral("Floating point division by zero"));
  }
  return a / b;
}

QString TDTime::AsString() const {
  const TDateTime v = AsDateTime();
  if (IsNull() || v == 0)
    return QString();
  const QLocale loc = LanguageQLocale();
  QString timeFormat = loc.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));  // no time-zone name
  const QDateTime dt = DateTimeToQDateTime(v);
  return loc.toString(dt.date(), QLocale::ShortFormat) + u' ' + loc.toString(dt.time(), timeFormat);
}

bool TString::IsNullOrEmpty() const { return IsNull() || StrTrim(AsString()).isEmpty(); }

int TString::CompareTo(const TString &other) const {
  const int c = QString::localeAwareCompare(AsString().toLower(), other.AsString().toLower());
  // localeAwareCompare promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Assigning the Boolean sets IsCommon, whereas SetNull leaves the flags alone. Text such as "true"
// or "1" gives false, not an error.
void TBoolean::FromString(const QString &AValue) {
  if (AValue.isEmpty())
    SetNull();
  else
    *this = (AValue == u"True");
}

// Unlike a TBoolean built from a value, the result has IsCommon clear.
TBoolean TBoolean::NullValue() {
  TBoolean b;
  b.SetNull();
  return b;
}

// On another key the value stays untouched, so a caller can offer the same pair to the next field.
bool TBoolean::Read(const QString &ID, const QString &Param, const QString &Value) {
  if (!SameKey(Param, ID))
    return false;
  FromString(Value);
  return true;
}

// A null value is written as "ID=", whose empty text Read turns back into null.
void TBoolean::Write(QStringList &SL, const QString &ID) const { SL.append(ID + u'=' + AsString()); }

QString TIntList::GetSeparatedList(const QString &Separator) const {
  QStringList parts;
  parts.reserve(size());
  for (int v : *this)
    parts << QString::number(v);
  return parts.join(Separator);
}
