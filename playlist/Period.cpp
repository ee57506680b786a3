/*
 * Turns a unit type, an offset and a size into a first and a last whole day. unitStart finds the
 * first day of the Nth unit counted from today or from the fixed date; PeriodStart and PeriodStop
 * call it and then apply the optional outer bounds. ContainsDate and the dated caption rest on
 * those two. No boundary is stored, so the same period can give other days once the clock passes
 * midnight.
 */
#include "playlist/Period.h"

#include "playlist/Class_ListEvents.h"
#include "playlist/PlaylistClock.h"

#include "foundation/Language_Functions.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QDate kFirstDay(1, 1, 1);
const QDate kLastDay(9999, 12, 31);

double dayNumber(const QDate &date) { return DateToDateTime(std::clamp(date, kFirstDay, kLastDay)); }
double clampDay(double day) { return std::trunc(ClampListDateTime(day)); }

/// The calendar date of a day number kept within the years 1..9999.
QDate toDate(double day) { return DateTimeToDate(clampDay(day)); }

/// Months and years are moved in one step; counts beyond the calendar's range stop at its ends.
QDate addMonthsClamped(const QDate &first, qint64 months) {
  // Months are counted in one number, so that year changes need no special case. November 2024
  // plus 3 is 2024 * 12 + 10 + 3 = 24301, which splits into year 2025 and remainder 1, February.
  const qint64 index = qint64(first.year()) * 12 + (first.month() - 1) + months;
  const qint64 lo = 1 * 12, hi = 9999 * 12 + 11;
  const qint64 i = std::clamp(index, lo, hi);
  return QDate(int(i / 12), int(i % 12) + 1, 1);
}

// The 64-bit parameter lets even the smallest int be negated without overflow; -3 gives " - 3".
QString signedNumber(qint64 n) {
  return n < 0 ? QStringLiteral(" - ") + QString::number(-n) : QStringLiteral(" + ") + QString::number(n);
}

// Indexed by the ordinal of TPeriodType, so both must keep the same order.
const char *const kCaptionKeys[] = {"Period_Today", "Period_Week", "Period_Month", "Period_Year", "Period_Date"};

}  // namespace

QString PeriodTypeCaption(TPeriodType value) {
  const auto i = static_cast<std::size_t>(value);
  return i < std::size(kCaptionKeys) ? LangText(QString::fromLatin1(kCaptionKeys[i])) : QString();
}

TPeriod::TPeriod(TPeriodType AType, TDateTime AStartDate, int AStartInc, int ASize) {
  SetPeriodType(AType);
  SetStartDate(AStartDate);
  SetStart(AStartInc);
  SetSize(ASize);
}

TDateTime TPeriod::unitStart(qint64 N) const {
  const double today = clampDay(PlaylistNow());
  const QDate todayDate = toDate(today);
  switch (FPeriodType) {
  case TPeriodType::ptToday: return clampDay(today + double(N));
  // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the first part is this week's Monday. On
  // a Wednesday with N = 1 the sum is today - 3 + 1 + 7, five days ahead: next Monday.
  case TPeriodType::ptWeek: return clampDay(today - todayDate.dayOfWeek() + 1 + 7.0 * double(N));
  case TPeriodType::ptMonth: return dayNumber(addMonthsClamped(QDate(todayDate.year(), todayDate.month(), 1), N));
  case TPeriodType::ptYear: return dayNumber(addMonthsClamped(QDate(todayDate.year(), 1, 1), N * 12));
  case TPeriodType::ptDate: {
    // A start date of 0 means that none is set, and the period then begins today.
    const double start = FStartDate == 0 ? today : clampDay(FStartDate);
    return clampDay(start + double(N));
  }
  }
  return today;
}

TDateTime TPeriod::PeriodStart() const {
  const double first = unitStart(startOffset());
  // The lower bound counts only when set, and can only move the start later.
  return FMinStartDate > 0 && std::trunc(FMinStartDate) >= first ? std::trunc(FMinStartDate) : first;
}

TDateTime TPeriod::PeriodStop() const {
  // Held in 64 bits so that adding the size below cannot overflow an int.
  const qint64 offset = startOffset();
  double last = 0;
  switch (FPeriodType) {
  // The day before the unit after the last one, that is the last day of the last unit; taken from
  // the last unit itself so that the end of the calendar needs no unit beyond it.
  case TPeriodType::ptWeek: last = clampDay(unitStart(offset + FSize - 1) + 6); break;
  case TPeriodType::ptMonth: {
    // The month's length is taken from the last unit's own first day: for February 2024 it is 1
    // plus 28 days, the 29th.
    const QDate first = toDate(unitStart(offset + FSize - 1));
    last = dayNumber(first.addDays(first.daysInMonth() - 1));
    break;
  }
  case TPeriodType::ptYear: last = dayNumber(QDate(toDate(unitStart(offset + FSize - 1)).year(), 12, 31)); break;
  // Here a unit is one day, so its start is also its end: size 5 from today ends at today + 4.
  default: last = unitStart(offset + FSize - 1); break;
  }
  // The upper bound can fall before the start; ContainsDate is then false for every day.
  return FMaxStopDate > 0 && std::trunc(FMaxStopDate) <= last ? std::trunc(FMaxStopDate) : last;
}

bool TPeriod::ContainsDate(TDateTime ADate) const {
  // The time of day is dropped, so any moment of the last day still counts as inside.
  const double day = std::trunc(ADate);
  if (PeriodStart() > day)
    return false;
  return PeriodStop() >= day;
}

QString TPeriod::Caption(bool ShowDates) const {
  if (ShowDates || FPeriodType == TPeriodType::ptDate) {
    const QLocale locale;
    const double first = PeriodStart(), last = PeriodStop();
    QString text = locale.toString(toDate(first), QLocale::ShortFormat);
    if (last != first)
      text += QStringLiteral(" ... ") + locale.toString(toDate(last), QLocale::ShortFormat);
    return text;
  }
  const QString type = PeriodTypeCaption(FPeriodType);
  QString text = type;
  if (startOffset() != 0)
    text += signedNumber(startOffset());
  if (FSize > 1)
    text += QStringLiteral(" ... ") + type + signedNumber(FSize);
  return text;
}
