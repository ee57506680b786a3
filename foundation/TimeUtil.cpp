/*
 * Converts times held as fractions of a day to and from milliseconds and seconds, rounds and
 * compares them, and builds their display texts. Most display texts pass through one general
 * ToStr, which splits the value into whole milliseconds and joins the parts with the locale's
 * separators. Reading text and turning a value into a calendar date are left to the functions in
 * Values. The conversions and rounding keep no state; the methods that show times at the user's
 * accuracy read AccuracyShow from the shared instance.
 */
#include "foundation/TimeUtil.h"

#include "foundation/Exceptions.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <limits>

TTimeUtil TimeUtil;

namespace {

constexpr double kMSecPerDay = 86400000.0;
// The integer twin of the constant above, for exact division and remainder once a time is in whole
// milliseconds.
constexpr std::int64_t kMSecPerDayInt = 86400000;

/// Milliseconds of the time of day, rounded; the fraction's sign is dropped as for any date-time.
std::int64_t timeOfDayMs(TDateTime time) {
  const double fraction = std::fabs(time - std::trunc(time));
  const auto ms = static_cast<std::int64_t>(std::nearbyint(fraction * kMSecPerDay));
  // A fraction such as 0.9999999999 rounds to 86400000, which would read as hour 24; it is held at
  // 23:59:59.999 instead.
  return ms >= kMSecPerDayInt ? kMSecPerDayInt - 1 : ms;
}

// DateTimeToDate rounds to milliseconds before cutting the day, so a moment less than half a
// millisecond before midnight falls on the next day. A value that is not finite gives the origin,
// 1899-12-30.
QDate toDate(TDateTime time) { return DateTimeToDate(time); }

/// Integer division that sends ties to the even quotient.
std::int64_t divRoundEven(std::int64_t value, std::int64_t step) {
  std::int64_t q = value / step;
  const std::int64_t r = value % step;
  const std::int64_t twice = 2 * (r < 0 ? -r : r);
  // The step must be positive. With step 10, 25 leaves a tie on the even 2 and stays there, while
  // 35 ties on the odd 3 and moves to 4; -35 moves away from zero to -4.
  if (twice > step || (twice == step && (q % 2) != 0))
    q += value < 0 ? -1 : 1;
  return q;
}

QString twoDigits(std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString TimeAccuracy::ToString(TTimeAccuracy value) {
  switch (value) {
  case taSec: return QStringLiteral("1.0");
  case taDSec: return QStringLiteral("0.1");
  case taSSec: return QStringLiteral("0.01");
  case taMSec: return QStringLiteral("0.001");
  }
  throw ERangeError(QStringLiteral("No ToString for TTimeAccuracy = ") + QString::number(static_cast<int>(value)));
}

TTimeAccuracy TimeAccuracy::FromString(const QString &text) {
  // The bare digits count decimals, so "1" means tenths, while the stored name "1.0" means whole
  // seconds. These tests must stay distinct from the name lookup below.
  if (text == QLatin1String("1"))
    return taDSec;
  if (text == QLatin1String("2"))
    return taSSec;
  if (text == QLatin1String("3"))
    return taMSec;
  for (const TTimeAccuracy a : All)
    if (text.compare(ToString(a), Qt::CaseInsensitive) == 0)
      return a;
  return taSec;
}

QString TimeAccuracy::Mask(TTimeAccuracy value) {
  const int digits = Digits(value);
  // The comma is fixed here and does not follow the locale, unlike the decimal separator in ToStr.
  return digits == 0 ? QStringLiteral("00:00") : QStringLiteral("00:00,") + QString(digits, QLatin1Char('0'));
}

int TimeAccuracy::Digits(TTimeAccuracy value) {
  switch (value) {
  case taDSec: return 1;
  case taSSec: return 2;
  case taMSec: return 3;
  default: return 0;
  }
}

std::int64_t TimeAccuracy::StepMs(TTimeAccuracy value) {
  switch (value) {
  case taDSec: return 100;
  case taSSec: return 10;
  case taMSec: return 1;
  // Covers taSec and any value outside the enum, so the divisions in RoundTime and MsRound never
  // meet a zero step.
  default: return 1000;
  }
}

double TimeAccuracy::Step(TTimeAccuracy value) { return static_cast<double>(StepMs(value)) / 1000.0; }

double TimeAccuracy::StepTime(TTimeAccuracy value) { return Step(value) / 86400.0; }

double TTimeUtil::ToMSec(TDateTime time) { return time * kMSecPerDay; }
std::int64_t TTimeUtil::ToMSecInt(TDateTime time) { return static_cast<std::int64_t>(std::nearbyint(ToMSec(time))); }
double TTimeUtil::ToSec(TDateTime time) { return time * 86400.0; }
std::int64_t TTimeUtil::ToSecInt(TDateTime time) { return static_cast<std::int64_t>(std::nearbyint(ToSec(time))); }
TDateTime TTimeUtil::MSecToTime(std::int64_t msec) { return msec == 0 ? 0.0 : static_cast<double>(msec) / kMSecPerDay; }
TDateTime TTimeUtil::SecToTime(double seconds) { return seconds / 86400.0; }

TDateTime TTimeUtil::RoundTime(TTimeAccuracy accuracy, TDateTime time) {
  // Rounded in whole milliseconds first, so that a step is an exact integer and 1.5 days stays 1.5.
  const double ms = std::nearbyint(time * kMSecPerDay);
  const double step = static_cast<double>(TimeAccuracy::StepMs(accuracy));
  // In the default rounding mode ties go to the even step, as in MsRound: at taDSec both 150 ms
  // and 250 ms become 200 ms.
  return std::nearbyint(ms / step) * step / kMSecPerDay;
}

TDateTime TTimeUtil::RoundMin(TDateTime time) { return std::nearbyint(time * 1440.0) / 1440.0; }

std::int64_t TTimeUtil::MsRound(TTimeAccuracy accuracy, std::int64_t msec) {
  const std::int64_t step = TimeAccuracy::StepMs(accuracy);
  return divRoundEven(msec, step) * step;
}

// Measures distance, not equal clock fields: 10:00:00.9 and 10:00:01.1 count as the same second.
bool TTimeUtil::SameSec(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / 86400.0; }
bool TTimeUtil::SameMSec(TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / kMSecPerDay; }
bool TTimeUtil::SameDate(TDateTime a, TDateTime b) { return std::trunc(a) == std::trunc(b); }

TDateTime TTimeUtil::AddTime24(TDateTime time1, TDateTime time2) {
  double sum = time1 + time2;
  // Only one day is added, so the sum must not be below -1 for the result to be a time of day.
  // 22:00 plus 5:00 gives 3:00, and 0:00 minus one hour gives 23:00.
  if (sum < 0)
    sum += 1.0;
  return sum - std::trunc(sum);
}

TDateTime TTimeUtil::NextTime(int day, TDateTime dateTime) {
  const int today = toDate(dateTime).dayOfWeek();
  // The extra +7 and second % 7 keep the shift within 0 to 6, since % can be negative in C++. From
  // Friday (5) to Monday (1): -4 becomes 3 days. If the day already matches, the value comes back
  // unchanged.
  return dateTime + ((day - today) % 7 + 7) % 7;
}

TDateTime TTimeUtil::NextTime(TDateTime time, TDateTime dateTime) {
  TDateTime result = std::trunc(dateTime) + std::fabs(time - std::trunc(time));
  // For 100.75 and a time of 0.25 the candidate 100.25 has passed, so the result is 101.25. An
  // equal moment is kept.
  if (result < dateTime)
    result += 1.0;
  return result;
}

int TTimeUtil::GetHour(TDateTime time) { return static_cast<int>(timeOfDayMs(time) / 3600000); }
int TTimeUtil::GetMinute(TDateTime time) { return static_cast<int>(timeOfDayMs(time) / 60000 % 60); }
int TTimeUtil::GetSecond(TDateTime time) { return static_cast<int>(timeOfDayMs(time) / 1000 % 60); }
int TTimeUtil::GetMSecond(TDateTime time) { return static_cast<int>(timeOfDayMs(time) % 1000); }

bool TTimeUtil::IsNewHour(bool useMSec, TDateTime time) {
  // Without useMSec the whole first second of the hour qualifies, including 10:00:00.900.
  return GetMinute(time) == 0 && GetSecond(time) == 0 && (!useMSec || GetMSecond(time) == 0);
}

int TTimeUtil::ToYear(TDateTime time) { return toDate(time).year(); }

QString TTimeUtil::TimeSeparator() {
  // QLocale names no time separator: take the first character after the hours of the short format.
  const QString format = QLocale().timeFormat(QLocale::ShortFormat);
  for (qsizetype i = 0; i + 1 < format.size(); ++i) {
    const QChar c = format.at(i);
    if ((c == QLatin1Char('h') || c == QLatin1Char('H')) && !format.at(i + 1).isLetter())
      return QString(format.at(i + 1));
  }
  return QStringLiteral(":");
}

QString TTimeUtil::ToStr(TTimeAccuracy accuracy, bool useHMS, TDateTime minValue, TDateTime time) {
  // Written as a negated comparison so that NaN also gives an empty text.
  if (!(time > minValue))
    return {};
  // Formats zero with the same options and turns its digits into dashes, such as "--:--", so the
  // width matches a normal text. The inner call gets 0.0 and cannot recurse again.
  if (time > 100000.0)
    return ToStr(accuracy, useHMS, std::numeric_limits<double>::lowest(), 0.0)
        .replace(QLatin1Char('0'), QLatin1Char('-'));

  const QString sign = time < 0 ? QStringLiteral("-") : QString();
  const auto total = static_cast<std::int64_t>(std::nearbyint(std::fabs(time) * kMSecPerDay));
  const std::int64_t days = total / kMSecPerDayInt;
  const std::int64_t t = total % kMSecPerDayInt;
  // Above 1000 days the count is left out and only the time of day remains, so a full date-time
  // shows as a clock time. TimeToString in Values writes every positive count.
  const bool showDays = days >= 1 && days <= 1000;

  QString fraction;
  // Digits are cut, not rounded: 1.96 s at taDSec ends in 9 tenths. Round first with RoundTime if
  // the nearest step is wanted.
  if (const int digits = TimeAccuracy::Digits(accuracy); digits > 0)
    fraction = QLocale().decimalPoint() + QStringLiteral("%1").arg(t % 1000, 3, 10, QLatin1Char('0')).left(digits);

  const QString sep = TimeSeparator();
  const std::int64_t hours = t / 3600000;
  QString clock = twoDigits(t / 60000 % 60) + sep + twoDigits(t / 1000 % 60);
  // 90 seconds gives "01:30" with a colon separator; hours appear when nonzero, when asked for, or
  // after a day count, as in "[1] 12:00:00".
  if (hours != 0 || showDays || useHMS)
    clock = twoDigits(hours) + sep + clock;

  return sign + (showDays ? QStringLiteral("[%1] ").arg(days) : QString()) + clock + fraction;
}

namespace {
constexpr double kNoMinimum = std::numeric_limits<double>::lowest();
}

QString TTimeUtil::ToStrSec(TDateTime time) { return ToStr(taSec, false, kNoMinimum, time); }
QString TTimeUtil::ToStrDSec(TDateTime time) { return ToStr(taDSec, false, kNoMinimum, time); }
QString TTimeUtil::ToStrMSec(TDateTime time) { return ToStr(taMSec, false, kNoMinimum, time); }
QString TTimeUtil::ToStrHMS(TDateTime time) { return ToStr(taSec, true, kNoMinimum, time); }
QString TTimeUtil::ToStrShow(TDateTime minValue, TDateTime time) const {
  return ToStr(AccuracyShow, false, minValue, time);
}
QString TTimeUtil::ToStrShowHMS(TDateTime minValue, TDateTime time) const {
  return ToStr(AccuracyShow, true, minValue, time);
}
QString TTimeUtil::MSecToStr(TTimeAccuracy accuracy, std::int64_t msec) {
  return ToStr(accuracy, false, kNoMinimum, MSecToTime(msec));
}
// Text that cannot be read counts as 0 seconds.
double TTimeUtil::StrToSec(const QString &textTime) { return ToSec(TimeFromString(textTime, 0)); }
std::int64_t TTimeUtil::StrToSecInt(const QString &textTime) { return ToSecInt(TimeFromString(textTime, 0)); }

QString TTimeUtil::SecToDateTimeStr(double seconds) {
  return seconds == 0 ? QString() : DateTimeToString(SecToTime(seconds));
}

QString TTimeUtil::SecToStr(double seconds) { return ToStrMSec(SecToTime(seconds)); }

QString TTimeUtil::SecToStrShow(double minValue, double seconds) const {
  if (!(seconds > minValue))
    return {};
  // The minimum was already compared in seconds; ToStr would take it as days, so it gets no
  // minimum.
  return ToStr(AccuracyShow, false, kNoMinimum, SecToTime(seconds));
}

QString TTimeUtil::ToStrMinSec(TDateTime time) {
  // The sign is dropped, and hours and days are folded into minutes: one day gives "1440:00".
  const auto total = static_cast<std::int64_t>(std::nearbyint(std::fabs(time) * kMSecPerDay));
  return QString::number(total / 60000) + TimeSeparator() + twoDigits(total / 1000 % 60);
}

QString TTimeUtil::ToStrDate(TDateTime time) {
  // Day zero and earlier count as a bare time without a date, which ToStrDateTime relies on to
  // leave out the date and the blank.
  if (std::trunc(time) <= 0)
    return {};
  return QLocale().toString(toDate(time), QLocale::ShortFormat);
}

QString TTimeUtil::ToStrDateTime(TDateTime minValue, TDateTime time) const {
  if (!(time > minValue))
    return {};
  const QString date = ToStrDate(time);
  const TDateTime timeOfDay = std::fabs(time - std::trunc(time));
  // Passing only the fraction keeps a day count out of the clock part, and having no minimum lets
  // midnight show as 00:00:00.
  return date + (date.isEmpty() ? QString() : QStringLiteral(" ")) + ToStrShowHMS(kNoMinimum, timeOfDay);
}
