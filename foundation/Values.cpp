// Numbers, dates and times in their stored text forms.
#include "foundation/Values.h"
#include "foundation/ValuesScan.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace {

const QDate kOrigin(1899, 12, 30);

bool isBlank(QChar c) { return c.unicode() <= 32; }

QString trimBlanks(const QString &s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isBlank(s[b]))
    ++b;
  while (e > b && isBlank(s[e - 1]))
    --e;
  return s.mid(b, e - b);
}

bool allDigits(QStringView s) {
  if (s.isEmpty())
    return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}

/// Date-time split as Delphi's time stamp does: milliseconds rounded over the whole value, the
/// day cut toward zero, the time of day from the absolute remainder.
struct DayAndTime {
  qint64 day = 0;
  qint64 msOfDay = 0;
};

std::optional<DayAndTime> splitDateTime(TDateTime value) {
  if (!std::isfinite(value))
    return std::nullopt;
  const double total = std::nearbyint(value * MSecsPerDay);
  if (std::fabs(total) > 9.0e18)
    return std::nullopt;
  const auto ms = static_cast<qint64>(total);
  const auto perDay = static_cast<qint64>(MSecsPerDay);
  return DayAndTime{ms / perDay, (ms < 0 ? -ms : ms) % perDay};
}

TDateTime combine(qint64 days, double timeFraction) {
  // Before the origin the time of day still counts forward from midnight.
  return days < 0 ? double(days) - timeFraction : double(days) + timeFraction;
}

QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

/// Two decimal digits of 0..99 at out.
char16_t *putTwoDigits(char16_t *out, qint64 v) {
  *out++ = char16_t(u'0' + v / 10);
  *out++ = char16_t(u'0' + v % 10);
  return out;
}

/// "hh:mm:ss" of a time of day at out (a list writes one for every item: digits by hand).
char16_t *putHms(char16_t *out, qint64 msOfDay) {
  const qint64 s = msOfDay / 1000;
  out = putTwoDigits(out, s / 3600);
  *out++ = u':';
  out = putTwoDigits(out, s / 60 % 60);
  *out++ = u':';
  return putTwoDigits(out, s % 60);
}

QString hms(qint64 msOfDay) {
  char16_t buf[8];
  return QString(reinterpret_cast<const QChar *>(buf), putHms(buf, msOfDay) - buf);
}

/// Fixed date form: day, month and optionally year separated by "."; a year of up to two digits
/// lies in the current century (window 0); no year means the current year.
std::optional<QDate> scanFixedDate(QStringView text) {
  const auto parts = text.split(u'.');
  if (parts.size() < 2 || parts.size() > 3)
    return std::nullopt;
  for (auto p : parts)
    if (!allDigits(p) || p.size() > 4)
      return std::nullopt;
  const int d = parts[0].toInt();
  const int m = parts[1].toInt();
  int y = QDate::currentDate().year();
  if (parts.size() == 3) {
    y = parts[2].toInt();
    if (parts[2].size() <= 2)
      y += QDate::currentDate().year() / 100 * 100;
  }
  QDate date(y, m, d);
  if (!date.isValid())
    return std::nullopt;
  return date;
}

/// Fixed time form: hours and minutes, optionally seconds, separated by ":".
std::optional<QTime> scanFixedTime(QStringView text) {
  const auto parts = text.split(u':');
  if (parts.size() < 2 || parts.size() > 3)
    return std::nullopt;
  for (auto p : parts)
    if (!allDigits(p) || p.size() > 4)
      return std::nullopt;
  const int h = parts[0].toInt();
  const int n = parts[1].toInt();
  const int s = parts.size() == 3 ? parts[2].toInt() : 0;
  if (h > 23 || n > 59 || s > 59)
    return std::nullopt;
  return QTime(h, n, s);
}

/// Qt reads a two-digit year into the 1900s; stored dates take the current century instead.
QDate centuryWindow(const QDate &d, const QString &format) {
  if (!d.isValid() || format.contains(QStringLiteral("yyyy")))
    return d;
  const int year = QDate::currentDate().year() / 100 * 100 + d.year() % 100;
  return QDate(year, d.month(), d.day());
}

std::optional<QDate> scanLocaleDate(const QString &text) {
  const QLocale loc;
  for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QString pattern = loc.dateFormat(format);
    const QDate d = centuryWindow(loc.toDate(text, pattern), pattern);
    if (d.isValid())
      return d;
  }
  return std::nullopt;
}

std::optional<QTime> scanLocaleTime(const QString &text) {
  const QLocale loc;
  for (auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
    const QTime t = loc.toTime(text, format);
    if (t.isValid())
      return t;
  }
  return std::nullopt;
}

std::optional<TDateTime> scanLocaleDateTime(const QString &text) {
  const QLocale loc;
  for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QString pattern = loc.dateTimeFormat(format);
    const QDateTime dt = loc.toDateTime(text, pattern);
    if (dt.isValid())
      return combine(kOrigin.daysTo(centuryWindow(dt.date(), pattern)), TimeToDateTime(dt.time()));
  }
  if (auto d = scanLocaleDate(text))
    return double(kOrigin.daysTo(*d));
  return std::nullopt;
}

/// General form: digits with optional sign, decimal separator and exponent; nothing else.
bool isFixedNumber(QStringView s) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  if (i < n && (s[i] == u'+' || s[i] == u'-'))
    ++i;
  qsizetype digits = 0;
  while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
    ++i;
    ++digits;
  }
  if (i < n && s[i] == u',') {
    ++i;
    while (i < n && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0)
    return false;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
      ++i;
    qsizetype exp = 0;
    while (i < n && s[i].unicode() >= u'0' && s[i].unicode() <= u'9') {
      ++i;
      ++exp;
    }
    if (exp == 0)
      return false;
  }
  return i == n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Date-time

TDateTime DateToDateTime(const QDate &date) { return date.isValid() ? double(kOrigin.daysTo(date)) : 0.0; }

QDate DateTimeToDate(TDateTime value) {
  const auto parts = splitDateTime(value);
  return parts ? kOrigin.addDays(parts->day) : kOrigin;
}

TDateTime TimeToDateTime(const QTime &time) { return time.isValid() ? time.msecsSinceStartOfDay() / MSecsPerDay : 0.0; }

TDateTime QDateTimeToDateTime(const QDateTime &value) {
  if (!value.isValid())
    return 0;
  const QDateTime local = value.toLocalTime();
  return combine(kOrigin.daysTo(local.date()), TimeToDateTime(local.time()));
}

QDateTime DateTimeToQDateTime(TDateTime value) {
  const auto parts = splitDateTime(value).value_or(DayAndTime{});
  return QDateTime(kOrigin.addDays(parts.day), QTime::fromMSecsSinceStartOfDay(int(parts.msOfDay)));
}

TDateTime NowDateTime() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

// ---------------------------------------------------------------------------------------------
// Fixed format settings

// clang-format off
const TFormatSettings FixedFormatSettings = {
    u'.', u':', u';', QStringLiteral("dd.mm.yyyy"), QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"),
    QStringLiteral("hh:nn:ss"), u',', QChar(),
    QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    QStringList{"January", "February", "March", "April", "May", "June", "July", "August", "September",
                "October", "November", "December"},
    QStringList{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    QStringList{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, 1, 2, 5, 0,
    QString(), QString()};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Booleans and integers

QString BoolToString(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool BoolFromString(const QString &text) { return SameKey(text, QStringLiteral("True")); }

bool BoolFromDigit(const QString &text) { return text == u"1"; }

QString BoolCaption(bool value) {
  const TValueCaptions c = ValueCaptions();
  return value ? c.Yes : c.No;
}

QString IntToString(int value) { return QString::number(value); }

int IntFromString(const QString &text, int Default) { return ScanInteger<int>(text).value_or(Default); }

QString Int64ToString(qint64 value) { return QString::number(value); }

qint64 Int64FromString(const QString &text, qint64 Default) { return ScanInteger<qint64>(text).value_or(Default); }

// ---------------------------------------------------------------------------------------------
// Reals

QString FloatToString(double value) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // C's %g switches to the exponent form at the same limits as the stored general form
  // (exponent below -4 or of 15 and more); only the exponent is spelled "E-7", not "e-07".
  QString s = QString::number(value, 'g', 15);
  const qsizetype e = s.indexOf(u'e');
  if (e >= 0) {
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    QString sign;
    if (exponent.startsWith(u'-'))
      sign = QStringLiteral("-");
    exponent.remove(0, exponent.startsWith(u'-') || exponent.startsWith(u'+') ? 1 : 0);
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
      exponent.remove(0, 1);
    s = mantissa + u'E' + sign + exponent;
  }
  s.replace(u'.', u',');
  return s;
}

void AppendThousandthsText(QString &Text, qint64 Thousandths) {
  char16_t buf[24];
  const qsizetype size = ThousandthsTextInto(buf, Thousandths);
  if (size > 0)
    Text.append(reinterpret_cast<const QChar *>(buf), size);
  else
    Text += FloatToString(FloatRound(double(Thousandths) / 1000.0, 3));
}

qsizetype ThousandthsTextInto(char16_t (&buf)[24], qint64 Thousandths) {
  // Below 10^12 the count has at most 12 digits: the general form, 15 significant digits, shows
  // them all, with no exponent (no value of 0.001 and more is that small, none that large) and no
  // trailing zeros.
  constexpr qint64 kExact = 1'000'000'000'000;
  if (Thousandths <= -kExact || Thousandths >= kExact)
    return 0;
  char16_t *out = buf;
  if (Thousandths < 0)
    *out++ = u'-';
  const qint64 magnitude = Thousandths < 0 ? -Thousandths : Thousandths;
  char16_t digits[16];
  int n = 0;
  qint64 whole = magnitude / 1000;
  do {
    digits[n++] = char16_t(u'0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  while (n > 0)
    *out++ = digits[--n];
  qint64 fraction = magnitude % 1000;
  if (fraction != 0) {
    *out++ = u',';
    for (int place = 100; place > 0 && fraction > 0; place /= 10) {
      *out++ = char16_t(u'0' + fraction / place);
      fraction %= place;
    }
  }
  return out - buf;
}

QString FloatToStrDecimals(double value, int N) {
  if (std::isnan(value) || std::isinf(value))
    return FloatToString(value);
  N = qBound(0, N, 10);
  QString s = QString::number(value, 'f', N);
  if (s.startsWith(u'-') && s.mid(1).count(u'0') + s.mid(1).count(u'.') == s.size() - 1)
    s.remove(0, 1);  // no "-0,00"
  s.replace(u'.', u',');
  return s;
}

double FloatFromString(const QString &text, double Default) {
  // Stored numbers are short ASCII texts: those are read in place, without the copies below.
  // Anything else (non-ASCII letters change under toUpper) takes the general path.
  {
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
      ++b;
    while (e > b && isBlank(text[e - 1]))
      --e;
    constexpr qsizetype kShort = 64;
    char16_t buf[kShort];
    const qsizetype n = e - b;
    bool ascii = n <= kShort;
    for (qsizetype i = 0; ascii && i < n; ++i) {
      const char16_t c = text[b + i].unicode();
      ascii = c < 128;
      buf[i] = c == u'.' ? u',' : c;
    }
    if (ascii) {
      const QStringView s(buf, n);
      if (s.compare(u"NAN", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
      if (s.compare(u"INF", Qt::CaseInsensitive) == 0 || s.compare(u"+INF", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
      if (s.compare(u"-INF", Qt::CaseInsensitive) == 0)
        return -std::numeric_limits<double>::infinity();
      if (!isFixedNumber(s))
        return Default;
      // Plain decimals (no exponent, so no overflow or underflow) of up to 17 digits: both this
      // and the locale's reader give the correctly rounded value.
      char plain[kShort];
      qsizetype digits = 0;
      bool simple = true;
      for (qsizetype i = 0; simple && i < n; ++i) {
        plain[i] = buf[i] == u',' ? '.' : char(buf[i]);
        digits += buf[i] >= u'0' && buf[i] <= u'9';
        simple = buf[i] != u'e' && buf[i] != u'E';
      }
      if (simple && digits <= 17) {
        const char *first = plain + (plain[0] == '+' ? 1 : 0);
        double v = 0;
        const auto [end, ec] = std::from_chars(first, plain + n, v);
        if (ec == std::errc() && end == plain + n)
          return v;
      }
      for (qsizetype i = 0; i < n; ++i)
        if (buf[i] == u',')
          buf[i] = u'.';
      bool ok = false;
      const double v = QLocale::c().toDouble(s, &ok);
      return ok ? v : Default;
    }
  }
  QString s = trimBlanks(text);
  s.replace(u'.', u',');
  const QString upper = s.toUpper();
  if (upper == u"NAN")
    return std::numeric_limits<double>::quiet_NaN();
  if (upper == u"INF" || upper == u"+INF")
    return std::numeric_limits<double>::infinity();
  if (upper == u"-INF")
    return -std::numeric_limits<double>::infinity();
  if (!isFixedNumber(s))
    return Default;
  s.replace(u',', u'.');
  bool ok = false;
  const double v = QLocale::c().toDouble(s, &ok);
  return ok ? v : Default;
}

double FloatRound(double value, int N) {
  if (!std::isfinite(value))
    return value;
  if (N == 0)
    return std::trunc(value);
  N = N < 0 ? -N : N;
  // The rounding looks at the remainder beyond the N-th decimal. It works on the magnitude so
  // that a negative value rounds as its positive counterpart does (cutting it instead would
  // store -2.0000005 as -2 next to 2.0000005 as 2.000001).
  const bool negative = value < 0;
  const double a = std::fabs(value);
  // Powers of ten up to 1e22 are exact doubles, as pow gives them: a list writes a rounded
  // duration for every item.
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double scale = N < int(std::size(kExact)) ? kExact[N] : std::pow(10.0, N);
  const double whole = std::trunc(a);
  const double d = (a - whole) * scale;
  const double next = std::nearbyint((d - std::trunc(d)) * 10.0);
  const double r = whole + (std::trunc(d) + (next >= 5 ? 1 : 0)) / scale;
  if (r == 0)
    return 0.0;
  return negative ? -r : r;
}

// ---------------------------------------------------------------------------------------------
// Dates and times

QString DateToString(TDateTime value) {
  const QDate d = DateTimeToDate(value);
  return twoDigits(d.day()) + u'.' + twoDigits(d.month()) + u'.' +
         QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString DateTimeToString(TDateTime value) {
  const auto parts = splitDateTime(value).value_or(DayAndTime{});
  return DateToString(value) + u' ' + hms(parts.msOfDay);
}

TDateTime DateFromString(const QString &text, TDateTime Default) {
  if (text.isEmpty())
    return Default;
  if (auto d = scanFixedDate(trimBlanks(text)))
    return double(kOrigin.daysTo(*d));
  if (auto d = scanLocaleDate(text))
    return double(kOrigin.daysTo(*d));
  return Default;
}

TDateTime DateTimeFromString(const QString &text, TDateTime Default) {
  if (text.isEmpty())
    return Default;
  const QString t = trimBlanks(text);
  const qsizetype blank = t.indexOf(u' ');
  const QStringView datePart = blank < 0 ? QStringView(t) : QStringView(t).left(blank);
  if (auto d = scanFixedDate(datePart)) {
    const qint64 days = kOrigin.daysTo(*d);
    if (blank < 0)
      return double(days);
    if (auto time = scanFixedTime(trimBlanks(t.mid(blank + 1))))
      return combine(days, TimeToDateTime(*time));
  }
  if (auto v = scanLocaleDateTime(text))
    return *v;
  return Default;
}

QString TimeToString(TDateTime value) {
  const auto parts = splitDateTime(value).value_or(DayAndTime{});
  // "[days] hh:mm:ss.mmm" put together in one buffer: a list writes one for every item.
  char16_t buf[48];
  char16_t *out = buf;
  // Every positive day count is written: a day count above 1000 dropped here would come back
  // as a time of less than one day.
  if (parts.day >= 1) {
    char16_t digits[20];
    int n = 0;
    for (qint64 d = parts.day; d > 0; d /= 10)
      digits[n++] = char16_t(u'0' + d % 10);
    *out++ = u'[';
    while (n > 0)
      *out++ = digits[--n];
    *out++ = u']';
    *out++ = u' ';
  }
  out = putHms(out, parts.msOfDay);
  const qint64 ms = parts.msOfDay % 1000;
  if (ms != 0) {
    *out++ = u'.';
    *out++ = char16_t(u'0' + ms / 100);
    out = putTwoDigits(out, ms % 100);
  }
  return QString(reinterpret_cast<const QChar *>(buf), out - buf);
}

namespace {

/// "hh:mm:ss" with up to three digits of milliseconds after "." or ",": the form lists store a
/// time in, read for each of their items without the general scan's copies. None otherwise.
std::optional<TDateTime> scanStoredTime(QStringView t) {
  const auto digit = [&t](qsizetype i) { return t[i] >= u'0' && t[i] <= u'9' ? int(t[i].unicode() - u'0') : -1; };
  if (t.size() < 8 || t.size() == 9 || t.size() > 12 || t[2] != u':' || t[5] != u':')
    return std::nullopt;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const int high = digit(3 * i), low = digit(3 * i + 1);
    if (high < 0 || low < 0)
      return std::nullopt;
    v[i] = high * 10 + low;
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59)
    return std::nullopt;
  qint64 ms = 0;
  if (t.size() > 8) {
    if (t[8] != u'.' && t[8] != u',')
      return std::nullopt;
    for (qsizetype i = 9; i < 12; ++i) {
      const int d = i < t.size() ? digit(i) : 0;
      if (d < 0)
        return std::nullopt;
      ms = ms * 10 + d;
    }
  }
  return 0.0 + TimeToDateTime(QTime(v[0], v[1], v[2])) + double(ms) / MSecsPerDay;
}

}  // namespace

TDateTime TimeFromString(const QString &text, TDateTime Default) {
  if (text.isEmpty())
    return Default;
  if (const auto stored = scanStoredTime(text))
    return *stored;
  QString s = text;
  s.replace(u',', u'.');
  qint64 days = 0;
  if (s.startsWith(u'[')) {
    const qsizetype close = s.indexOf(u']');
    if (close >= 0) {
      days = ScanInteger<qint64>(s.mid(1, close - 1)).value_or(0);
      s.remove(0, close + 1);
    }
  }
  qint64 ms = 0;
  const qsizetype dot = s.indexOf(u'.');
  if (dot >= 0) {
    QString digits = s.mid(dot + 1);
    while (digits.size() < 3)
      digits += u'0';
    ms = ScanInteger<qint64>(digits).value_or(0);
    s.truncate(dot);
  }
  if (s.size() < 8)
    s = QStringLiteral("00:00:00").left(8 - s.size()) + s;
  std::optional<QTime> time = scanFixedTime(trimBlanks(s));
  if (!time)
    time = scanLocaleTime(trimBlanks(s));
  if (!time)
    return Default;
  return double(days) + TimeToDateTime(*time) + double(ms) / MSecsPerDay;
}

bool DateTimeInRange(TDateTime value, TDateTime low, TDateTime high) { return low <= value && value <= high; }
