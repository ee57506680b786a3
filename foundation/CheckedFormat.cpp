/*
 * Builds the text in one left-to-right pass: ordinary characters are copied, and each specifier is
 * parsed, matched with an argument and replaced by its converted form. A shared argument index
 * links the specifiers, since widths and precisions given as "*" draw from the same list as the
 * values. Each value's variant type is checked before conversion, and reals go on to formatReal.
 * Errors leave as EConvertError carrying the whole format, so a caller gets a complete text or an
 * exception.
 */
#include "foundation/CheckedFormat.h"

#include "foundation/Exceptions.h"

#include <QLocale>

#include <cmath>

namespace {

[[noreturn]] void invalid(const QString &format) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

[[noreturn]] void missing(const QString &format) {
  throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
}

// Compares the stored type itself, because QVariant would willingly convert a text such as "12" or
// a bool to a number; those are refused here.
bool isInteger(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar: return true;
  default: return false;
  }
}

bool isReal(const QVariant &v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

bool isText(const QVariant &v) {
  return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar || v.typeId() == QMetaType::QByteArray;
}

// Expects bare digits without a sign. A separator goes before a digit when the digits left are a
// multiple of three: "1234567" has 7, so at i = 1 (6 left) and i = 4 (3 left). The test i > 0
// keeps "123456" from starting with one.
QString withThousands(const QString &digits, const QLocale &locale) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out += locale.groupSeparator();
    out += digits.at(i);
  }
  return out;
}

QString formatReal(QChar type, double value, int precision, const QLocale &locale) {
  const QString point = locale.decimalPoint();
  QString text;
  switch (type.unicode()) {
  case 'e': {
    // Delphi's %e: d.ddd...E+ddd with precision significant digits (15 by default).
    const int digits = precision < 0 ? 15 : std::max(precision, 1);
    text = QString::number(value, 'E', digits - 1);
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    // Skips the "E" and the sign, then pads to three digits: 1500 with precision 3 is "1.50E+03"
    // first and "1.50E+003" at the end.
    QString exponent = text.mid(e + 2);
    while (exponent.size() < 3)
      exponent.prepend(QLatin1Char('0'));
    text = text.left(e + 2) + exponent;
    break;
  }
  case 'g': text = QString::number(value, 'g', precision < 0 ? 15 : std::max(precision, 1)); break;
  case 'n': {
    // The sign is taken off first, since withThousands would count it as a digit, and put back
    // below.
    text = QString::number(std::fabs(value), 'f', precision < 0 ? 2 : precision);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    text = withThousands(whole, locale) + (dot < 0 ? QString() : text.mid(dot));
    if (value < 0)
      text.prepend(QLatin1Char('-'));
    break;
  }
  case 'm': text = QString::number(value, 'f', precision < 0 ? 2 : precision); break;
  default:  // 'f'
    text = QString::number(value, 'f', precision < 0 ? 2 : precision);
    break;
  }
  text.replace(QLatin1Char('.'), point);
  return text;
}

}  // namespace

QString CheckedFormat(const QString &format, const QVariantList &args) {
  QString out;
  qsizetype argIndex = 0;
  const qsizetype n = format.size();
  const QLocale locale;
  // An index only moves argIndex: with the arguments a, b, c, "%1:s %s" gives b and then c.
  auto nextArg = [&]() -> const QVariant & {
    if (argIndex >= args.size())
      missing(format);
    return args.at(argIndex++);
  };
  // Widths and precisions, written or taken from an argument, stay within one bound: a text
  // cannot make a message allocate gigabytes.
  constexpr int maxWidth = 100000;
  // Moves i past what it reads and returns -1 when there is no number, so that "not given" differs
  // from 0.
  auto readNumber = [&](qsizetype &i, bool allowStar) -> int {
    if (allowStar && i < n && format.at(i) == QLatin1Char('*')) {
      ++i;
      const QVariant &v = nextArg();
      if (!isInteger(v))
        invalid(format);
      const qlonglong value = v.toLongLong();
      if (value > maxWidth || value < -maxWidth)
        invalid(format);
      return int(value);
    }
    int value = -1;
    while (i < n && format.at(i).unicode() >= '0' && format.at(i).unicode() <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (format.at(i).unicode() - '0');
      // Tested after each digit, so value cannot overflow: it is at most 100000 before the next
      // multiplication by ten.
      if (value > maxWidth)
        invalid(format);
      ++i;
    }
    return value;
  };

  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = format.at(i);
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    if (++i >= n)
      invalid(format);
    if (format.at(i) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    // [index ":"] ["-"] [width] ["." precision] type
    qsizetype j = i;
    // Looks ahead without moving i, because the digits may be an index ("%2:d") or a width
    // ("%2d"); without a colon, i still stands at the width.
    while (j < n && format.at(j).unicode() >= '0' && format.at(j).unicode() <= '9')
      ++j;
    if (j < n && format.at(j) == QLatin1Char(':')) {
      if (j == i)
        invalid(format);
      argIndex = readNumber(i, false);
      ++i;
    }
    bool left = false;
    if (i < n && format.at(i) == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    const int width = readNumber(i, true);
    int precision = -1;
    if (i < n && format.at(i) == QLatin1Char('.')) {
      ++i;
      // A point without digits means precision 0; -1 remains only when there is no point at all.
      precision = std::max(readNumber(i, true), 0);
    }
    if (i >= n)
      invalid(format);
    const QChar type = format.at(i).toLower();
    const QVariant &arg = nextArg();
    QString text;
    switch (type.unicode()) {
    case 'd':
    case 'u': {
      if (!isInteger(arg))
        invalid(format);
      const qlonglong v = arg.toLongLong();
      const bool negative = type == QLatin1Char('d') && v < 0;
      // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
      QString digits = type == QLatin1Char('u')
                           ? QString::number(static_cast<qulonglong>(arg.toULongLong()))
                           : QString::number(negative ? -static_cast<qulonglong>(v) : static_cast<qulonglong>(v));
      // The sign is not counted: -7 with "%.3d" becomes "-007".
      while (precision > 0 && digits.size() < precision)
        digits.prepend(QLatin1Char('0'));
      text = negative ? QLatin1Char('-') + digits : digits;
      break;
    }
    case 'x':
    case 'p': {
      if (!isInteger(arg))
        invalid(format);
      // A negative int keeps its 32 bits: -1 gives FFFFFFFF, not sixteen F's.
      const qulonglong bits = arg.typeId() == QMetaType::Int ? static_cast<quint32>(arg.toInt()) : arg.toULongLong();
      text = QString::number(bits, 16).toUpper();
      const int minDigits = type == QLatin1Char('p') ? 8 : precision;
      while (minDigits > 0 && text.size() < minDigits)
        text.prepend(QLatin1Char('0'));
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      if (!isReal(arg))
        invalid(format);
      text = formatReal(type, arg.toDouble(), precision, locale);
      break;
    case 's':
      if (!isText(arg))
        invalid(format);
      text = arg.typeId() == QMetaType::QByteArray ? QString::fromUtf8(arg.toByteArray()) : arg.toString();
      if (precision >= 0)
        text.truncate(precision);
      break;
    default: invalid(format);
    }
    // A width of -1 or one no longer than the text adds nothing, and a longer text is never cut
    // here.
    if (width > text.size())
      text = left ? text.leftJustified(width) : text.rightJustified(width);
    out += text;
  }
  return out;
}
