/*
 * Checks the time helpers, which hold a moment or a span as a double counting days, so that one
 * second is 1/86400. The local sec and date functions turn readable inputs into that form, and the
 * results are compared as text or numbers. Display texts follow Qt's default locale, so the tests
 * that read them first pin one through DisplayLocale, which must outlive the checks.
 */
#include "foundation/Exceptions.h"
#include "foundation/TimeUtil.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {

/// Pins Qt's default locale (the display texts follow it) for one test.
class DisplayLocale {
public:
  explicit DisplayLocale(QLocale::Language language, QLocale::Territory territory) {
    QLocale::setDefault(QLocale(language, territory));
  }
  ~DisplayLocale() { QLocale::setDefault(saved_); }

private:
  // A default-built QLocale takes the current default. Members are initialised before the
  // constructor body, so the old locale is kept before setDefault replaces it.
  QLocale saved_;
};

// lowest() is the most negative double. min() would be the smallest positive one and lie above the
// zero and negative inputs.
constexpr double kNoMin = std::numeric_limits<double>::lowest();

TDateTime sec(double s) { return s / 86400.0; }

// Day 0 is 30 December 1899, so 1 January 1900 gives 2.0, and 12:00 adds 720/1440 = 0.5.
TDateTime date(int y, int m, int d, int h = 0, int n = 0) {
  return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 60 + n) / 1440.0;
}

}  // namespace

TEST(TimeAccuracy, NamesMasksAndSteps) {
  EXPECT_EQ(TimeAccuracy::ToString(taSSec), "0.01");
  EXPECT_EQ(TimeAccuracy::Mask(taSec), "00:00");
  EXPECT_EQ(TimeAccuracy::Mask(taMSec), "00:00,000");
  EXPECT_EQ(TimeAccuracy::StepMs(taDSec), 100);
  EXPECT_DOUBLE_EQ(TimeAccuracy::StepTime(taSec), 1.0 / 86400);
  // Caught by hand instead of with EXPECT_THROW so that the message can be compared; 7 lies
  // outside the enum.
  try {
    TimeAccuracy::ToString(static_cast<TTimeAccuracy>(7));
    FAIL() << "no error";
  } catch (const ERangeError &e) {
    EXPECT_EQ(e.message(), "No ToString for TTimeAccuracy = 7");
  }
}

// A single digit from 1 to 3 is read as the enum's number, a longer text as a step in seconds: "1"
// gives taDSec but "1.0" gives taSec. What fits neither falls back to taSec.
TEST(TimeAccuracy, FromString) {
  // clang-format off
  const struct { const char *text; TTimeAccuracy want; } cases[] = {
      {"0.01", taSSec}, {"3", taMSec}, {"1", taDSec}, {"2", taSSec}, {"4", taSec}, {"0", taSec}, {"", taSec},
      {"0.001", taMSec}, {"1.0", taSec}, {"0.1", taDSec}, {"junk", taSec},
  };
  // clang-format on
  for (const auto &c : cases)
    EXPECT_EQ(TimeAccuracy::FromString(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(TimeUtil, ToStrWithCommaDecimals) {
  DisplayLocale locale(QLocale::German, QLocale::Germany);
  // Both min and seconds are given in seconds and go through sec. With hms the hours are written
  // even when zero, so 65 s reads 00:01:05. Too many days give dashes in the shape of the mask.
  const struct {
    TTimeAccuracy acc;
    bool hms;
    double min;
    double seconds;
    const char *want;
  } cases[] = {
      {taDSec, false, kNoMin, 83.4, "01:23,4"},
      {taSec, false, kNoMin, 3723, "01:02:03"},
      {taSec, false, kNoMin, 1.5 * 86400, "[1] 12:00:00"},
      {taSec, false, kNoMin, -5, "-00:05"},
      {taSec, false, kNoMin, 59.6, "00:59"},         // seconds are cut, not rounded
      {taDSec, false, kNoMin, 1.25, "00:01,2"},      // fraction digits are cut too
      {taMSec, false, kNoMin, 0.0004, "00:00,000"},  // only milliseconds are rounded
      {taSec, true, kNoMin, 65, "00:01:05"},
      {taSec, false, kNoMin, 100001.0 * 86400, "--:--"},
      {taSSec, true, kNoMin, 200000.0 * 86400, "--:--:--,--"},
      {taSec, false, kNoMin, 1001.0 * 86400 + 3600, "01:00:00"},  // more than 1000 days: no day count
      {taSec, false, 10, 10, ""},                                 // equal to the minimum
      {taSec, false, 10, 10.5, "00:10"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TTimeUtil::ToStr(c.acc, c.hms, sec(c.min), sec(c.seconds)), QString::fromUtf8(c.want)) << c.seconds;
}

TEST(TimeUtil, DisplayFollowsTheUserLocale) {
  DisplayLocale locale(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(TTimeUtil::ToStr(taDSec, false, kNoMin, sec(83.4)), "01:23.4");
  // Minutes run on past 59 here instead of turning into hours: 5405 s is 90:05.
  EXPECT_EQ(TTimeUtil::ToStrMinSec(sec(90 * 60 + 5)), "90:05");
  EXPECT_EQ(TTimeUtil::ToStrDate(date(2024, 12, 31)), QLocale().toString(QDate(2024, 12, 31), QLocale::ShortFormat));
  EXPECT_EQ(TTimeUtil::ToStrDate(0.5), "");
  TTimeUtil util;
  // A value on day 0 has no date to show, so only its time of day is written, and ToStrDate above
  // gives empty text for it.
  EXPECT_EQ(util.ToStrDateTime(0, 0.5), "12:00:00");
  EXPECT_EQ(util.ToStrDateTime(0, date(2024, 1, 2, 3, 4)),
            QLocale().toString(QDate(2024, 1, 2), QLocale::ShortFormat) + " 03:04:00");
  EXPECT_EQ(util.SecToStrShow(5, 5), "");
  util.AccuracyShow = taMSec;
  EXPECT_EQ(util.MSecToStrShow(1250), "00:01.250");
}

TEST(TimeUtil, Conversions) {
  EXPECT_EQ(TTimeUtil::ToMSecInt(sec(1.0005)), 1000);  // half a millisecond goes to the even neighbour
  EXPECT_EQ(TTimeUtil::ToSecInt(sec(2.5)), 2);
  EXPECT_EQ(TTimeUtil::MSecToTime(0), 0.0);
  // 1250 ms is 12.5 steps of 100 ms and goes to the even 12, while 1350 is 13.5 and goes to 14.
  // Negative values mirror this.
  EXPECT_EQ(TTimeUtil::MsRound(taDSec, 1250), 1200);
  EXPECT_EQ(TTimeUtil::MsRound(taDSec, 1350), 1400);
  EXPECT_EQ(TTimeUtil::MsRound(taDSec, -1350), -1400);
  EXPECT_EQ(TTimeUtil::MsRound(taSec, 1501), 2000);
  EXPECT_DOUBLE_EQ(TTimeUtil::RoundTime(taSec, sec(59.6)), sec(60));
  EXPECT_DOUBLE_EQ(TTimeUtil::RoundMin(sec(89)), sec(60));
  // Whole seconds are compared after cutting: 1.9 counts as 1, where rounding would give 2.
  EXPECT_TRUE(TTimeUtil::SameSec(sec(1), sec(1.9)));
  EXPECT_FALSE(TTimeUtil::SameMSec(sec(1), sec(1.002)));
  EXPECT_TRUE(TTimeUtil::SameDate(5.1, 5.9));
  // The sum wraps within one day in both directions: 1.1 becomes 0.1 and -0.1 becomes 0.9.
  EXPECT_NEAR(TTimeUtil::AddTime24(0.9, 0.2), 0.1, 1e-12);
  EXPECT_NEAR(TTimeUtil::AddTime24(0.1, -0.2), 0.9, 1e-12);
  const TDateTime t = date(2024, 3, 5, 13, 0) + sec(7.25);
  EXPECT_EQ(TTimeUtil::GetHour(t), 13);
  EXPECT_EQ(TTimeUtil::GetSecond(t), 7);
  EXPECT_EQ(TTimeUtil::GetMSecond(t), 250);
  EXPECT_EQ(TTimeUtil::ToYear(t), 2024);
  EXPECT_TRUE(TTimeUtil::IsNewHour(false, date(2024, 3, 5, 13, 0) + sec(0.25)));
  EXPECT_FALSE(TTimeUtil::IsNewHour(true, date(2024, 3, 5, 13, 0) + sec(0.25)));
}

TEST(TimeUtil, NextTime) {
  const TDateTime wednesday = date(2024, 3, 6, 10, 0);
  const TDateTime thursday = date(2024, 3, 7, 10, 0);
  // A whole number names a weekday with Monday as 1, and the time of day comes from the second
  // argument. Wednesday itself qualifies, while Thursday 7 March moves on to the 13th.
  EXPECT_DOUBLE_EQ(TTimeUtil::NextTime(3, wednesday), wednesday);
  EXPECT_DOUBLE_EQ(TTimeUtil::NextTime(3, thursday), date(2024, 3, 13, 10, 0));
  // A fraction names a time of day: 11:00 is still ahead of 10:00 and stays on the same day, but
  // 9:00 has passed and moves to the next.
  EXPECT_DOUBLE_EQ(TTimeUtil::NextTime(date(1999, 1, 1, 11, 0) - date(1999, 1, 1), wednesday), date(2024, 3, 6, 11, 0));
  EXPECT_DOUBLE_EQ(TTimeUtil::NextTime(date(1999, 1, 1, 9, 0) - date(1999, 1, 1), wednesday), date(2024, 3, 7, 9, 0));
}

TEST(TimeUtil, StoredFormsInAndOut) {
  EXPECT_DOUBLE_EQ(TTimeUtil::StrToSec("1:30"), 90);
  EXPECT_EQ(TTimeUtil::StrToSecInt("00:00:01,5"), 2);
  EXPECT_EQ(TTimeUtil::SecToDateTimeStr(0), "");
  // Two days lead from day 0 to 1 January 1900, and the remaining 3661 s are 1 h, 1 min and 1 s.
  EXPECT_EQ(TTimeUtil::SecToDateTimeStr(86400 * 2 + 3661), "01.01.1900 01:01:01");
}
