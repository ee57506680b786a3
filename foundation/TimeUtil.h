#pragma once

#include "foundation/Values.h"

#include <QString>

#include <cstdint>

/// The accuracy of shown and edited times.
enum TTimeAccuracy : int { taSec, taDSec, taSSec, taMSec };

/// Operations on `TTimeAccuracy` (the stored names, combo masks and steps).
struct TimeAccuracy {
  /// Stored name: "1.0", "0.1", "0.01", "0.001"; raises ERangeError for any other value.
  static QString ToString(TTimeAccuracy value);
  /// "1".."3" give the three fractional accuracies; else the stored names ignoring case; else taSec.
  static TTimeAccuracy FromString(const QString &text);
  /// Combo text: "00:00", "00:00,0", "00:00,00", "00:00,000".
  static QString Mask(TTimeAccuracy value);
  static int Digits(TTimeAccuracy value);
  /// Seconds.
  static double Step(TTimeAccuracy value);
  /// Milliseconds.
  static std::int64_t StepMs(TTimeAccuracy value);
  /// Days.
  static double StepTime(TTimeAccuracy value);
  static constexpr TTimeAccuracy All[] = {taSec, taDSec, taSSec, taMSec};
};

/// Conversions between date-time values, milliseconds and seconds, rounding, and display texts.
/// Display texts follow the user's locale (QLocale's default): its time and decimal separators and
/// its short date format. Any thread may call it; only the settings change the two accuracies.
class TTimeUtil {
public:
  TTimeAccuracy AccuracyShow = taSec;
  TTimeAccuracy AccuracyEdit = taDSec;

  static double ToMSec(TDateTime time);
  static std::int64_t ToMSecInt(TDateTime time);
  static double ToSec(TDateTime time);
  static std::int64_t ToSecInt(TDateTime time);
  static TDateTime MSecToTime(std::int64_t msec);
  static TDateTime SecToTime(double seconds);
  static double StrToSec(const QString &textTime);
  static std::int64_t StrToSecInt(const QString &textTime);

  static TDateTime RoundTime(TTimeAccuracy accuracy, TDateTime time);
  static TDateTime RoundSec(TDateTime time) { return RoundTime(taSec, time); }
  static TDateTime RoundDSec(TDateTime time) { return RoundTime(taDSec, time); }
  static TDateTime RoundSSec(TDateTime time) { return RoundTime(taSSec, time); }
  static TDateTime RoundMSec(TDateTime time) { return RoundTime(taMSec, time); }
  static TDateTime RoundMin(TDateTime time);
  static std::int64_t MsRound(TTimeAccuracy accuracy, std::int64_t msec);

  static bool SameSec(TDateTime a, TDateTime b);
  static bool SameMSec(TDateTime a, TDateTime b);
  static bool SameDate(TDateTime a, TDateTime b);
  /// A time of day that wraps around midnight.
  static TDateTime AddTime24(TDateTime time1, TDateTime time2);
  /// Moves forward to the next day whose ISO day of week (Monday 1 .. Sunday 7) is `day`.
  static TDateTime NextTime(int day, TDateTime dateTime);
  /// The first moment at or after `dateTime` whose time of day is the fraction of `time`.
  static TDateTime NextTime(TDateTime time, TDateTime dateTime);

  static int GetHour(TDateTime time);
  static int GetMinute(TDateTime time);
  static int GetSecond(TDateTime time);
  static int GetMSecond(TDateTime time);
  static bool IsNewHour(bool useMSec, TDateTime time);
  static int ToYear(TDateTime time);

  /// Empty when `time` is not above `minValue`; dashes for more than 100 000 days.
  static QString ToStr(TTimeAccuracy accuracy, bool useHMS, TDateTime minValue, TDateTime time);
  static QString ToStrSec(TDateTime time);
  static QString ToStrDSec(TDateTime time);
  static QString ToStrMSec(TDateTime time);
  static QString ToStrHMS(TDateTime time);
  QString ToStrShow(TDateTime minValue, TDateTime time) const;
  QString ToStrShowHMS(TDateTime minValue, TDateTime time) const;
  static QString MSecToStr(TTimeAccuracy accuracy, std::int64_t msec);
  static QString MSecToStrSec(std::int64_t msec) { return MSecToStr(taSec, msec); }
  static QString MSecToStrDSec(std::int64_t msec) { return MSecToStr(taDSec, msec); }
  static QString MSecToStrMSec(std::int64_t msec) { return MSecToStr(taMSec, msec); }
  QString MSecToStrShow(std::int64_t msec) const { return MSecToStr(AccuracyShow, msec); }
  static QString SecToStr(double seconds);
  QString SecToStrShow(double minValue, double seconds) const;
  static QString SecToDateTimeStr(double seconds);
  /// Whole minutes (any number), the time separator and two-digit seconds: "90:05".
  static QString ToStrMinSec(TDateTime time);
  static QString ToStrDate(TDateTime time);
  QString ToStrDateTime(TDateTime minValue, TDateTime time) const;

  /// The user's time separator (":" for most locales).
  static QString TimeSeparator();
};

/// The process-wide instance.
extern TTimeUtil TimeUtil;
