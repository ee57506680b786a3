/*
 * Checks which calendar days a period covers and how it is captioned. A period is built from a
 * type, a fixed date or 0, an offset and a size, and its limits are worked out from the playlist
 * clock unless a date is given. The fixture therefore pins that clock, which makes the expected
 * days constant.
 */
#include "playlist/Period.h"
#include "playlist/PlaylistClock.h"

#include "foundation/Language_Functions.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>

namespace {

double day(int y, int m, int d) { return DateToDateTime(QDate(y, m, d)); }

class Period : public ::testing::Test {
protected:
  // 31 January of a leap year, a Wednesday, at noon.
  void SetUp() override { SetPlaylistNow(day(2024, 1, 31) + 0.5); }
  // Gives the clock back, since it lives outside the fixture and would affect other tests.
  void TearDown() override { SetPlaylistNow(std::nullopt); }
};

// `start` and `size` count in units of the type, and both `first` and `last` belong to the period.
struct Case {
  TPeriodType type;
  int start, size;
  double first, last;
};

}  // namespace

TEST_F(Period, FirstAndLastDays) {
  // Weeks run from Monday to Sunday: one week back and two long is 22 January to 4 February.
  // Months are counted from their first day, so the 31st plus one month gives February, not March.
  // The ptDate row has no date, so it starts today and ignores its offset of 5.
  const Case cases[] = {
      {TPeriodType::ptToday, 0, 1, day(2024, 1, 31), day(2024, 1, 31)},
      {TPeriodType::ptWeek, -1, 2, day(2024, 1, 22), day(2024, 2, 4)},
      {TPeriodType::ptMonth, 0, 1, day(2024, 1, 1), day(2024, 1, 31)},
      {TPeriodType::ptMonth, 1, 1, day(2024, 2, 1), day(2024, 2, 29)},
      {TPeriodType::ptMonth, -13, 2, day(2022, 12, 1), day(2023, 1, 31)},
      {TPeriodType::ptYear, -1, 1, day(2023, 1, 1), day(2023, 12, 31)},
      {TPeriodType::ptDate, 5, 3, day(2024, 1, 31), day(2024, 2, 2)},
  };
  for (const Case &c : cases) {
    const TPeriod p(c.type, 0, c.start, c.size);
    EXPECT_EQ(p.PeriodStart(), c.first) << int(c.type) << " " << c.start;
    EXPECT_EQ(p.PeriodStop(), c.last) << int(c.type) << " " << c.start;
  }
  // The time of day is dropped, and five days from the 5th end on the 9th because the first day
  // counts.
  const TPeriod fixed(TPeriodType::ptDate, day(2024, 3, 5) + 0.7, 0, 5);
  EXPECT_EQ(fixed.PeriodStart(), day(2024, 3, 5));
  EXPECT_EQ(fixed.PeriodStop(), day(2024, 3, 9));
  EXPECT_FALSE(fixed.IsDynamicPeriod());
}

TEST_F(Period, SizeBoundsAndContains) {
  EXPECT_EQ(TPeriod(TPeriodType::ptToday, 0, 0, 0).Size(), 1);
  EXPECT_EQ(TPeriod(TPeriodType::ptToday, 0, 0, -5).Size(), 1);

  const TPeriod today(TPeriodType::ptToday, 0, 0, 1);
  // The last day counts in full, up to midnight.
  EXPECT_TRUE(today.ContainsDate(day(2024, 1, 31) + 23.99 / 24));
  EXPECT_FALSE(today.ContainsDate(day(2024, 2, 1)));
  EXPECT_FALSE(today.ContainsDate(day(2024, 1, 30)));

  TPeriod month(TPeriodType::ptMonth, 0, 0, 1);
  month.SetMinStartDate(day(2024, 1, 10));
  month.SetMaxStopDate(day(2024, 1, 20));
  EXPECT_EQ(month.PeriodStart(), day(2024, 1, 10));
  EXPECT_EQ(month.PeriodStop(), day(2024, 1, 20));
  // The limits can narrow the period but never widen it.
  month.SetMinStartDate(day(2023, 12, 1));  // before the first day: no effect
  month.SetMaxStopDate(day(2024, 3, 1));
  EXPECT_EQ(month.PeriodStart(), day(2024, 1, 1));
  EXPECT_EQ(month.PeriodStop(), day(2024, 1, 31));
  month.SetMinStartDate(0);
  // Zero means no limit; taken as a date it would lie far before the period.
  month.SetMaxStopDate(0);
  EXPECT_EQ(month.PeriodStop(), day(2024, 1, 31));
}

TEST_F(Period, HugeSizesAnswerAtOnceWithinTheCalendar) {
  // The time limit rules out stepping through a thousand million units one by one, and the results
  // must stay between the years 1 and 9999.
  const auto begin = std::chrono::steady_clock::now();
  for (TPeriodType type :
       {TPeriodType::ptToday, TPeriodType::ptWeek, TPeriodType::ptMonth, TPeriodType::ptYear, TPeriodType::ptDate}) {
    const TPeriod ahead(type, 0, 1000000000, 1000000000);
    EXPECT_EQ(ahead.PeriodStop(), day(9999, 12, 31)) << int(type);
    const TPeriod behind(type, 0, -1000000000, 1);
    EXPECT_EQ(behind.PeriodStart(), type == TPeriodType::ptDate ? day(2024, 1, 31) : day(1, 1, 1)) << int(type);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
}

TEST_F(Period, Captions) {
  // Captions use the default locale, so the German one fixes the date format and the previous one
  // is restored at the end.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString today = LangText("Period_Today");
  EXPECT_EQ(TPeriod(TPeriodType::ptToday, 0, 0, 1).Caption(false), today);
  EXPECT_EQ(TPeriod(TPeriodType::ptToday, 0, -2, 3).Caption(false), today + " - 2 ... " + today + " + 3");
  EXPECT_EQ(TPeriod(TPeriodType::ptWeek, 0, 1, 1).Caption(false), LangText("Period_Week") + " + 1");
  EXPECT_EQ(TPeriod(TPeriodType::ptDate, 0, 0, 3).Caption(false), "31.01.24 ... 02.02.24");
  // With true, the caption shows the actual dates instead of the relative words.
  EXPECT_EQ(TPeriod(TPeriodType::ptToday, 0, 0, 1).Caption(true), "31.01.24");
  EXPECT_EQ(PeriodTypeCaption(static_cast<TPeriodType>(9)), QString());
  QLocale::setDefault(saved);
}
