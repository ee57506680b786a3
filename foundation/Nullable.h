#pragma once

// Nullable record values: an integer, text, Boolean, 64-bit integer or date-time that may be
// null, with two flags for editing several records at once:
// - IsCommon: while a group of records is gathered, every record seen so far shares the value;
// - IsMarked: the user changed the value in a multi-record editor (set only by editors).
// The value is kept in the form in which it arrived (AsVariant gives it back so); null means an
// invalid QVariant (nothing) or one holding nullptr (Null). Values copy by value, flags included.
// Not thread-safe; used by one thread at a time.

#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

/// A held value does not convert to the record's type.
TALVENOR_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);
/// Division of a non-zero value by zero.
TALVENOR_DECLARE_EXCEPTION(EZeroDivide, Exception);
/// Zero divided by zero.
TALVENOR_DECLARE_EXCEPTION(EInvalidOp, Exception);

/// Null or nothing.
bool VarIsNull(const QVariant &value);
/// A when Condition holds, else B.
QVariant VarIfThen(bool Condition, const QVariant &A, const QVariant &B);

/// Conversions of a held QVariant to each record type; null gives the zero value and a value
/// that does not fit raises EVariantTypeCastError.
int NullableToInteger(const QVariant &value);
qint64 NullableToInt64(const QVariant &value);
QString NullableToString(const QVariant &value);
bool NullableToBoolean(const QVariant &value);
TDateTime NullableToDateTime(const QVariant &value);

/// Sum and difference that wrap around like the integer arithmetic of stored records.
template <typename I>
I WrapAdd(I a, I b) {
  return I(std::make_unsigned_t<I>(a) + std::make_unsigned_t<I>(b));
}
template <typename I>
I WrapSub(I a, I b) {
  return I(std::make_unsigned_t<I>(a) - std::make_unsigned_t<I>(b));
}

/// a / b as reals; EZeroDivide for x / 0, EInvalidOp for 0 / 0.
double NullableDivide(double a, double b);

template <typename X, typename Self, X (*Convert)(const QVariant &)>
class TNullable {
public:
  bool IsCommon = false;
  bool IsMarked = false;

  /// Null, both flags clear.
  TNullable() noexcept {}
  /// Holds the value, IsCommon set.
  TNullable(X value) : IsCommon(true) { setNative(std::move(value)); }
  /// Holds the QVariant unchanged, IsCommon set.
  TNullable(const QVariant &value) : IsCommon(true) { setVariant(value); }
  TNullable(const TNullable &other) : IsCommon(other.IsCommon), IsMarked(other.IsMarked) { copyFrom(other); }
  TNullable &operator=(const TNullable &other) {
    if (this != &other) {
      reset();
      copyFrom(other);
      IsCommon = other.IsCommon;
      IsMarked = other.IsMarked;
    }
    return *this;
  }
  ~TNullable() { reset(); }

  /// Assigning a plain value or QVariant sets IsCommon and leaves IsMarked as it was.
  Self &operator=(X value) {
    reset();
    setNative(std::move(value));
    IsCommon = true;
    return self();
  }
  Self &operator=(const QVariant &value) {
    reset();
    setVariant(value);
    IsCommon = true;
    return self();
  }

  bool IsNull() const { return kind_ == Nothing || kind_ == Null || (kind_ == Foreign && VarIsNull(*foreign_)); }
  bool IsNotNullCommon() const { return !IsNull() && IsCommon; }
  /// The value becomes Null; the flags stay.
  void SetNull() {
    reset();
    kind_ = Null;
  }

  /// One step of gathering a group: stays false once false; a null common value stays common;
  /// otherwise common only when AValue is not null and equals the value. Gives the new IsCommon.
  bool CheckCommon(const QVariant &AValue) {
    if (!IsCommon)
      return false;
    if (IsNull())
      return true;
    IsCommon = !VarIsNull(AValue) && Convert(AValue) == AsValue();
    return IsCommon;
  }

  /// The held QVariant (null when null).
  QVariant AsVariant() const {
    switch (kind_) {
    case Null: return QVariant::fromValue(nullptr);
    case Native: return QVariant::fromValue(native_);
    case Foreign: return *foreign_;
    default: return QVariant();
    }
  }
  /// The value as the record's type; null gives the zero value.
  X AsValue() const {
    if (kind_ == Native)
      return native_;
    if (kind_ == Foreign)
      return Convert(*foreign_);
    return X{};
  }
  explicit operator X() const { return AsValue(); }

  friend bool operator==(const Self &a, const Self &b) { return a.AsValue() == b.AsValue(); }

protected:
  Self &self() { return static_cast<Self &>(*this); }

private:
  // A value arrives mostly as the record's own type: it is held as that type in place (a record
  // holds dozens of these, and a list of a whole base holds a hundred thousand records). A
  // QVariant of another type is kept as it arrived, apart, and converted when read, so that a
  // value that does not convert still raises only when read.
  enum Kind : unsigned char { Nothing, Null, Native, Foreign };

  void setNative(X &&value) {
    new (&native_) X(std::move(value));
    kind_ = Native;
  }
  void setVariant(const QVariant &value) {
    if (!value.isValid())
      kind_ = Nothing;
    else if (value.metaType() == QMetaType::fromType<X>())
      setNative(value.value<X>());
    else if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
      kind_ = Null;
    else {
      foreign_ = new QVariant(value);
      kind_ = Foreign;
    }
  }
  void copyFrom(const TNullable &other) {
    if (other.kind_ == Native)
      setNative(X(other.native_));
    else if (other.kind_ == Foreign) {
      foreign_ = new QVariant(*other.foreign_);
      kind_ = Foreign;
    } else
      kind_ = other.kind_;
  }
  void reset() {
    if (kind_ == Native)
      native_.~X();
    else if (kind_ == Foreign)
      delete foreign_;
    kind_ = Nothing;
  }

  Kind kind_ = Nothing;
  union {
    X native_;
    QVariant *foreign_;
  };
};

/// Orderings and -1/0/1 comparison on the numeric value (nulls as 0).
#define TALVENOR_NULLABLE_ORDER(Self)                                                         \
  friend bool operator<(const Self &a, const Self &b) { return a.AsValue() < b.AsValue(); }   \
  friend bool operator<=(const Self &a, const Self &b) { return a.AsValue() <= b.AsValue(); } \
  friend bool operator>(const Self &a, const Self &b) { return a.AsValue() > b.AsValue(); }   \
  friend bool operator>=(const Self &a, const Self &b) { return a.AsValue() >= b.AsValue(); } \
  friend double operator/(const Self &a, const Self &b) {                                     \
    return NullableDivide(double(a.AsValue()), double(b.AsValue()));                          \
  }                                                                                           \
  int CompareTo(const Self &other) const {                                                    \
    const auto x = AsValue(), y = other.AsValue();                                            \
    return x < y ? -1 : (x > y ? 1 : 0);                                                      \
  }

class TInteger : public TNullable<int, TInteger, NullableToInteger> {
public:
  using TNullable::TNullable;
  using TNullable::operator=;
  bool IsNotNull() const { return !IsNull(); }
  int AsInteger() const { return AsValue(); }
  /// Decimal text; empty when null.
  QString AsString() const { return IsNull() ? QString() : QString::number(AsInteger()); }
  friend TInteger operator+(const TInteger &a, const TInteger &b) {
    return TInteger(WrapAdd(a.AsValue(), b.AsValue()));
  }
  friend TInteger operator-(const TInteger &a, const TInteger &b) {
    return TInteger(WrapSub(a.AsValue(), b.AsValue()));
  }
  TALVENOR_NULLABLE_ORDER(TInteger)
};

class TInt64 : public TNullable<qint64, TInt64, NullableToInt64> {
public:
  using TNullable::TNullable;
  using TNullable::operator=;
  bool IsNotNull() const { return !IsNull(); }
  qint64 AsInt64() const { return AsValue(); }
  QString AsString() const { return IsNull() ? QString() : QString::number(AsInt64()); }
  friend TInt64 operator+(const TInt64 &a, const TInt64 &b) { return TInt64(WrapAdd(a.AsValue(), b.AsValue())); }
  friend TInt64 operator-(const TInt64 &a, const TInt64 &b) { return TInt64(WrapSub(a.AsValue(), b.AsValue())); }
  TALVENOR_NULLABLE_ORDER(TInt64)
};

class TDTime : public TNullable<TDateTime, TDTime, NullableToDateTime> {
public:
  using TNullable::TNullable;
  using TNullable::operator=;
  bool IsNotNull() const { return !IsNull(); }
  TDateTime AsDateTime() const { return AsValue(); }
  /// Date and time in the user's locale formats joined by " "; empty when null or exactly 0.
  QString AsString() const;
  friend TDTime operator+(const TDTime &a, const TDTime &b) { return TDTime(a.AsValue() + b.AsValue()); }
  friend TDTime operator-(const TDTime &a, const TDTime &b) { return TDTime(a.AsValue() - b.AsValue()); }
  TALVENOR_NULLABLE_ORDER(TDTime)
};

class TString : public TNullable<QString, TString, NullableToString> {
public:
  using TNullable::TNullable;
  using TNullable::operator=;
  TString(const char *text) : TNullable(QString::fromUtf8(text)) {}
  bool IsNotNull() const { return !IsNull(); }
  QString AsString() const { return AsValue(); }
  /// Null, or empty after trimming blanks and control characters.
  bool IsNullOrEmpty() const;
  /// The texts compared in lower case under the user's locale: -1, 0, 1.
  int CompareTo(const TString &other) const;
  friend TString operator+(const TString &a, const TString &b) { return TString(a.AsValue() + b.AsValue()); }
};

class TBoolean : public TNullable<bool, TBoolean, NullableToBoolean> {
public:
  using TNullable::TNullable;
  using TNullable::operator=;
  bool AsBoolean() const { return AsValue(); }
  int AsInteger() const { return AsValue() ? 1 : 0; }
  /// "True" or "False"; empty when null.
  QString AsString() const { return IsNull() ? QString() : BoolToString(AsBoolean()); }
  /// The empty text makes the value null; else true exactly for "True" (case-sensitive).
  void FromString(const QString &AValue);
  static TBoolean NullValue();
  /// When Param equals ID (ignoring case) the value is set by FromString(Value); true then.
  bool Read(const QString &ID, const QString &Param, const QString &Value);
  /// Adds ID + "=" + AsString.
  void Write(QStringList &SL, const QString &ID) const;
  /// False before true.
  int CompareTo(const TBoolean &other) const { return int(AsBoolean()) - int(other.AsBoolean()); }
  friend bool operator&&(const TBoolean &a, const TBoolean &b) { return a.AsBoolean() && b.AsBoolean(); }
  friend bool operator||(const TBoolean &a, const TBoolean &b) { return a.AsBoolean() || b.AsBoolean(); }
  friend bool operator!(const TBoolean &a) { return !a.AsBoolean(); }
};

#undef TALVENOR_NULLABLE_ORDER

/// A list of integers.
class TIntList : public QList<int> {
public:
  using QList<int>::QList;
  /// The numbers as decimal texts joined with Separator; empty for an empty list.
  QString GetSeparatedList(const QString &Separator) const;
};
