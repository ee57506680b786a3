/*
 * Checks how a time event stores, shifts, reads and writes a moment, and how auto-jingle settings
 * become text and sets of play types. Dates are day numbers whose fraction is the time of day, so
 * 45356.75 is 18:00 on 5 March 2024. An event's `ID` must follow each change of day or time, which
 * is why the tests compare it after the setters. Text tests feed one key and value at a time to
 * the reader, and compare written lines joined with CRLF.
 */
#include "playlist/Class_ListEvents.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

QString text(const QStringList &SL) { return SL.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

TTimeEvent read(const QString &key, const QString &value) {
  TTimeEvent e;
  e.Clear();
  EXPECT_TRUE(e.ReadEvent("Start", key, value)) << key.toStdString();
  return e;
}

}  // namespace

TEST(TimeEvent, SetTimeDateAndIdentifiers) {
  TTimeEvent e;
  e.Clear();
  EXPECT_EQ(e.ID, "0-00:00:00");
  // The whole part is dropped: 1.25 keeps 0.25 of a day, which is 06:00:00.
  e.SetTime(1.25);
  EXPECT_DOUBLE_EQ(e.FTime, 0.25);
  EXPECT_EQ(e.ID, "0-06:00:00");
  // A negative time means any time, and the identifier then ends in a bare 0 instead of a clock
  // time.
  e.SetTime(-1);
  EXPECT_TRUE(e.IsAnyTime());
  EXPECT_EQ(e.ID, "0-0");

  e.Clear();
  e.SetDate(45356.75);
  EXPECT_EQ(e.FDate, 45356);
  EXPECT_EQ(e.FDay, TDayType::dtTuesday);
  e.SetTime(6.5 / 24);
  EXPECT_EQ(e.ID, "05.03.2024-06:30:00");

  // Day numbers up to 7 are weekdays: no date in the identifier.
  e.Clear();
  e.SetDate(3);
  EXPECT_EQ(e.FDay, TDayType::dtWednesday);
  EXPECT_TRUE(e.IsDate());
  EXPECT_EQ(e.ID, "3-00:00:00");

  e.Clear();
  e.FDay = TDayType::dtMonday;
  e.SetTime(-1);
  EXPECT_EQ(e.ID, "1-0");
}

TEST(TimeEvent, AddDateTimeCrossesDaysAndStaysInTheCalendar) {
  TTimeEvent e;
  e.Clear();
  e.FDay = TDayType::dtSunday;
  e.SetTime(23.5 / 24);
  // 23:30 plus one hour passes midnight, so 00:30 is kept and the day moves on. Sunday (7) must
  // wrap to Monday (1), not to 8.
  e.AddDateTime(1.0 / 24);
  EXPECT_EQ(e.FDay, TDayType::dtMonday);
  EXPECT_EQ(e.ID, "1-00:30:00");

  e.FDay = TDayType::dtMonday;
  e.AddDateTime(-1.0 / 24);
  EXPECT_EQ(e.FDay, TDayType::dtSunday);
  EXPECT_EQ(e.ID, "7-23:30:00");

  TTimeEvent dated;
  dated.SetDateTime(DateToDateTime(QDate(2024, 3, 3)) + 23.5 / 24);  // a Sunday
  dated.AddDateTime(1.0 / 24);
  EXPECT_EQ(dated.ID, "04.03.2024-00:30:00");
  EXPECT_EQ(dated.FDay, TDayType::dtMonday);

  dated.SetDateTime(DateToDateTime(QDate(9999, 12, 31)) + 23.5 / 24);
  // A sum beyond the last calendar day is held at that day.
  dated.AddDateTime(2);
  EXPECT_EQ(dated.FDate, DateToDateTime(QDate(9999, 12, 31)));
  // Converting a double that does not fit into an integer is undefined behaviour in C++, so the
  // limits have to be applied before the conversion.
  for (double huge : {1e300, -1e300, 4e9}) {
    TTimeEvent x = dated;
    x.AddDateTime(huge);  // UBSan watches the conversions
    EXPECT_GE(x.FDate, MinListDate);
    EXPECT_LE(x.FDate, MaxListDateTime);
  }
}

TEST(TimeEvent, ReadsKeysUnderItsPrefix) {
  EXPECT_TRUE(read("StartTime", "Every").IsAnyTime());
  EXPECT_TRUE(read("starttime", "every").IsAnyTime());
  EXPECT_TRUE(read("StartTime", "no time").IsAnyTime());
  EXPECT_EQ(read("StartTime", "no time").ID, "0-0");
  EXPECT_EQ(read("StartDay", "").FDay, TDayType::dtEvery);
  EXPECT_EQ(read("StartDay", "3").FDay, TDayType::dtWednesday);
  EXPECT_EQ(read("StartDay", "monday").FDay, TDayType::dtMonday);
  const TTimeEvent dated = read("StartDate", "05.03.2024");
  EXPECT_EQ(dated.FDate, 45356);
  EXPECT_EQ(dated.FDay, TDayType::dtTuesday);
  // A bad date is still a recognised key, as `read` expects true, but the event stays without a
  // date and applies to every day.
  const TTimeEvent undated = read("StartDate", "not a date");
  EXPECT_FALSE(undated.IsDate());
  EXPECT_TRUE(undated.IsEveryDay());

  TTimeEvent e;
  EXPECT_FALSE(e.ReadEvent("Start", "StopTime", "10:00:00"));
  // The prefix alone is not enough: this key must be left for the owner of the event to handle.
  EXPECT_FALSE(e.ReadEvent("Start", "StartType", "Now"));
}

TEST(TimeEvent, GoldenTexts) {
  TTimeEvent dated;
  dated.SetDateTime(45356 + 6.5 / 24);
  QStringList SL;
  dated.WriteEvent(SL, "Start");
  EXPECT_EQ(text(SL), "StartTime=06:30:00\r\nStartDate=05.03.2024\r\n");

  // Without a date the second line is the weekday, where a dated event writes its date.
  TTimeEvent undated;
  undated.Clear();
  undated.FDay = TDayType::dtMonday;
  undated.SetTime(-1);
  SL.clear();
  undated.WriteEvent(SL, "Stop");
  EXPECT_EQ(text(SL), "StopTime=Every\r\nStopDay=Monday\r\n");
}

TEST(AutoJingles, WriteReadAndSets) {
  TAutoJingleSettings s;
  EXPECT_EQ(s.Work_LastFileIndex, -1);
  QStringList SL;
  s.Write(SL);
  EXPECT_EQ(text(SL), "AutoJinglesSelect=Random\r\n");

  s.SelectMode = TAutoJinSelectMode::ajsm_OneByOne;
  s.EnableHot = true;
  SL.clear();
  s.Write(SL);
  EXPECT_EQ(SL, QStringList({"AutoJinglesSelect=OneByOne", "AutoJinglesHot=True"}));

  // Keys match in any case but this value does not: "random" is accepted as handled, yet the mode
  // stays OneByOne.
  EXPECT_TRUE(s.Read("AutoJinglesSelect", "random"));
  EXPECT_EQ(s.SelectMode, TAutoJinSelectMode::ajsm_OneByOne);
  EXPECT_TRUE(s.Read("autojinglesselect", "Random"));
  EXPECT_EQ(s.SelectMode, TAutoJinSelectMode::ajsm_Random);
  EXPECT_TRUE(s.Read("AutoJinglesInsertCount", "x"));
  EXPECT_EQ(s.FileInterval, 0);
  EXPECT_FALSE(s.Read("AutoJinglesOther", "True"));

  TAutoJingleSettings g;
  g.EnableAds = g.EnableHot = true;
  g.DisableFile = true;
  g.DisableAfterNews = true;
  // The plain disable flags fill the "before" set and the DisableAfter flags the "after" set, so
  // the two must not mix.
  EXPECT_EQ(g.GetEnabled(), (TPlayTypeSet{TPlayType::ptAdvertise, TPlayType::ptJingle}));
  EXPECT_EQ(g.GetDisabledBefore(), (TPlayTypeSet{TPlayType::ptFile}));
  EXPECT_EQ(g.GetDisabledAfter(), (TPlayTypeSet{TPlayType::ptNews}));
}
