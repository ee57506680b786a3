/*
 * Checks the playlist header: its text form, tolerance of bad input, report values and the start
 * and stop times worked out from its rules. Most tests begin with a cleared header, change a few
 * fields, then write, read or calculate. Text is read on top of the existing state, so a key that
 * is rejected may leave the cleared value in place. Tests that depend on the current day either
 * pass the time in or pin the shared playlist clock, which must be released afterwards.
 */
#include "playlist/Class_PlayListHeader.h"
#include "playlist/PlaylistClock.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString text(const QStringList &SL) { return SL.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

TPlayListHeader cleared() {
  TPlayListHeader h;
  h.Clear();
  return h;
}

// Writes a header in the given form and reads it into a cleared one. The real start and stop are
// copied by hand, so that comparing whole headers judges the fields that went through the text.
TPlayListHeader readBack(const TPlayListHeader &h, int Version) {
  QStringList SL;
  h.WriteVersion(SL, true, Version);
  TPlayListHeader back = cleared();
  back.Read(SL);
  back.RealStart = h.RealStart;
  back.RealStop = h.RealStop;
  return back;
}

/// A header with every field away from its default; `i` picks the enumeration values.
TPlayListHeader busy(int i) {
  TPlayListHeader h = cleared();
  h.AutoDeleteStart = h.AutoDeleteStop = h.AutoStop = h.DeleteListFilesOnStop = h.DeletePlayedFiles = true;
  h.DeleteSameType = h.DeleteSameType_Lists = h.DisableDelete = h.FileRepeat = h.IsAutoJingles = true;
  h.IsReserve = h.PlayLockedFilesOnStop = h.RandomDelete = h.StartLastFileOnStop = h.StartSplitSameType = true;
  h.UsePreload = true;
  // A cleared header has AutoStart on, so off is the value that proves the key was written and
  // read.
  h.AutoStart = false;
  // The remainders keep each cast inside its enumeration while `i` runs from 0 to 7. The shorter
  // enumerations repeat: with 5 start types, i = 6 gives value 1.
  h.ContentType = TContentType(i % 2);
  h.DefaultFadeID = TDataID("Fade 7");
  // The wait has six decimals so that a writer which rounds it more coarsely fails the round trip.
  h.DetectorStart = {true, 12, {1, 2, 3, 4, 5}, 7, 2.123456};
  h.DetectorStop = {true, -3, {-1, 20, 300, 4000, 50000}, 9, 0.5};
  h.DetectorStopType = TDetectorStopType(i % 4);
  h.Duration = TimeFromString("[2] 01:02:03.456");
  h.DurationMax = TimeFromString("12:00:00.001");
  h.FileRepeatHours = 6;
  h.FilesCount = 42;
  h.ReserveLevel = 3;
  h.NoteStart = {true, 30, 10};
  h.NoteStop = {true, 5, 2};
  h.PlayType = TPlayType(i % 8);
  h.PreloadTime = 15;
  h.RandomCount = 4;
  h.RandomTime = TimeFromString("00:00:30.5");
  // The line breaks imitate a section and a key. Written as they are, they would end the header
  // early or set other fields on reading, so the round trip must bring them back as plain text.
  h.SortInfo = "Artist\r\n[Files]\r\nKey=forged";
  h.SortType = TSortType(i % 3);
  h.Start.SetDateTime(45356 + 6.5 / 24);
  // Weekdays run from 1 to 7, hence the added 1; i = 7 comes back to Monday.
  h.Stop.FDay = TDayType::Value(1 + i % 7);
  h.Stop.SetTime(-1);
  h.StartType = TListStartType(i % 5);
  h.StopType = TListStopType(i % 4);
  h.Title = "Morning\r\n[Header]\r\nReserve=True";
  TAutoJingleSettings &a = h.AutoJingleSettings;
  a.FileInterval = 3;
  a.TimeInterval = 600;
  a.DontNull = true;
  a.SelectMode = TAutoJinSelectMode::ajsm_OneByOne;
  for (bool *flag :
       {&a.EnableFile, &a.EnableMusic, &a.EnableProgram, &a.EnableAds, &a.EnableNews, &a.EnableHot, &a.DisableFile,
        &a.DisableMusic, &a.DisableProgram, &a.DisableAds, &a.DisableNews, &a.DisableHot, &a.DisableAfterFile,
        &a.DisableAfterMusic, &a.DisableAfterProgram, &a.DisableAfterAds, &a.DisableAfterNews, &a.DisableAfterHot})
    *flag = true;
  return h;
}

}  // namespace

TEST(ListHeader, GoldenTextsOfAClearedHeader) {
  // The two placeholders are the lines that differ between the forms: the current one names the
  // start and stop types, while form 1 writes them as numbers under other keys. Form 1 also puts a
  // version line before the section, and passing false leaves the section line out.
  const QString lines = "Description=\r\nListType=\r\nAutoJingles=False\r\nReserve=False\r\nReserveLevel=-1\r\n"
                        "AutoStart=True\r\nStartTime=00:00:00\r\nStartDay=Every\r\n%1\r\nUseStopTime=False\r\n"
                        "StopTime=00:00:00\r\nStopDay=Every\r\n%2\r\nFilesType=Files\r\n";
  QStringList SL;
  cleared().Write(SL, true);
  EXPECT_EQ(text(SL), "[Header]\r\n" + lines.arg("StartType=AddPriority", "StopType=AfterCurrent"));
  SL.clear();
  cleared().WriteVersion(SL, true, 1);
  EXPECT_EQ(text(SL), "Version=2\r\n[Header]\r\n" + lines.arg("StartMode=0", "StopMode=0"));
  SL.clear();
  cleared().WriteVersion(SL, false, 2);
  EXPECT_EQ(text(SL), lines.arg("StartType=AddPriority", "StopType=AfterCurrent"));
}

TEST(ListHeader, RoundTripsInBothForms) {
  for (int i = 0; i < 8; ++i) {
    const TPlayListHeader h = busy(i);
    EXPECT_EQ(readBack(h, 0), h) << i;
    TPlayListHeader old = h;
    if (old.DetectorStopType == TDetectorStopType::chkStopAtTime)
      old.DetectorStopType = TDetectorStopType::chkStopDelay;  // the old form cannot hold it
    EXPECT_EQ(readBack(h, 1), old) << i;
  }
  // The auto-jingle settings are stored for auto-jingle lists only.
  TPlayListHeader plain = busy(0);
  // The settings in `plain` are still filled in. Reading back the defaults shows that the writer
  // skipped them because of this flag.
  plain.IsAutoJingles = false;
  EXPECT_EQ(readBack(plain, 0).AutoJingleSettings, TAutoJingleSettings());

  QStringList SL;
  busy(0).Write(SL, true);
  EXPECT_TRUE(SL.contains("FileRepeat=1"));
  // A continuation line of a multi-line value starts with "=", so the forged section in the title
  // cannot be taken for a real one, and the true section line occurs once.
  EXPECT_TRUE(SL.contains("=[Header]"));
  EXPECT_EQ(SL.count("[Header]"), 1);
}

// One row of the table below: lines to place under the section of a cleared header, and a test of
// the result.
struct KeyCase {
  QStringList lines;
  std::function<bool(const TPlayListHeader &)> check;
};

TEST(ListHeader, KeysToFields) {
  using H = const TPlayListHeader &;
  const QString big(100000, u'x');
  // Several rows pin exact rules. "Checker" is matched by case, so "checker" leaves the stop type
  // at its cleared value. FileRepeat takes 1 but not True. Sample numbers in keys count from 1, so
  // Sample3 fills index 2, a missing number means the first, and 0 or 9 changes nothing. Seconds
  // may use a point or a comma, so "2,25" reads as 2.25.
  const KeyCase cases[] = {
      {{"StopType=Checker"}, [](H h) { return h.StopType == TListStopType::lstopDetector; }},
      {{"StopType=checker"}, [](H h) { return h.StopType == TListStopType::lstopAfterCurrent; }},
      {{"StopType=now"}, [](H h) { return h.StopType == TListStopType::lstopNow; }},
      {{"FileRepeat=True"}, [](H h) { return !h.FileRepeat; }},
      {{"FileRepeat=1"}, [](H h) { return h.FileRepeat; }},
      {{"DefaultFadeID="}, [](H h) { return h.DefaultFadeID == "Default"; }},
      {{"FileDefType="}, [](H h) { return h.DefaultFadeID == "Default"; }},
      {{"FileDefType=Soft"}, [](H h) { return h.DefaultFadeID == "Soft"; }},
      {{"DetectorStartSample3=7"}, [](H h) { return h.DetectorStart.Samples[2] == 7; }},
      {{"DetectorStartSample=7"}, [](H h) { return h.DetectorStart.Samples[0] == 7; }},
      {{"DetectorStartSample0=7", "DetectorStartSample9=7"},
       [](H h) { return h.DetectorStart.Samples == std::array<int, 5>{}; }},
      {{"StopSample5=8"}, [](H h) { return h.DetectorStop.Samples[4] == 8; }},
      {{"CheckerStopAfterLastLock=True"},
       [](H h) { return h.DetectorStopType == TDetectorStopType::chkStopLastLockFile; }},
      {{"CheckerStopAfterLast=False"}, [](H h) { return h.DetectorStopType == TDetectorStopType::chkStopDelay; }},
      {{"StartTime=every"}, [](H h) { return h.Start.IsAnyTime(); }},
      {{"StartDay=3"}, [](H h) { return h.Start.FDay == TDayType::dtWednesday; }},
      {{"StopTime=12:00:00"}, [](H h) { return h.Stop.FTime == 0.5 && h.Start.FTime == 0; }},
      {{"StartMode=4", "StopMode=2"},
       [](H h) { return h.StartType == TListStartType::lstartDetector && h.StopType == TListStopType::lstopNote; }},
      {{"SortType=200"}, [](H h) { return int(h.SortType) == 200; }},
      {{"DetectorStartWait=1.5", "DetectorStopWait=2,25"},
       [](H h) { return h.DetectorStart.WaitSec == 1.5 && h.DetectorStop.WaitSec == 2.25; }},
      // Hostile values.
      {{"StartMode=9", "StopMode=-1"},
       [](H h) {
         // Mode numbers out of range end as the cleared defaults. Other fields differ: a sort type
         // of 200 is kept while 300 and -1 become sortNone, and a reserve level too large for an
         // int becomes 0, not the cleared -1.
         return h.StartType == TListStartType::lstartAddPriority && h.StopType == TListStopType::lstopAfterCurrent;
       }},
      {{"StartMode=99999999999"}, [](H h) { return h.StartType == TListStartType::lstartAddPriority; }},
      {{"SortType=300"}, [](H h) { return h.SortType == TSortType::sortNone; }},
      {{"SortType=-1"}, [](H h) { return h.SortType == TSortType::sortNone; }},
      {{"FilesTime=[99999999] 99:99:99"}, [](H h) { return h.Duration == 0; }},
      {{"ReserveLevel=99999999999"}, [](H h) { return h.ReserveLevel == 0; }},
      {{"Reserve"}, [](H h) { return !h.IsReserve; }},
      {{"Description=" + big}, [big](H h) { return h.Title == big; }},
      {{QString::fromUtf8("Descr\0iption=x", 14), QString::fromUtf8("SortInfo=a\0b", 12)},
       [](H h) { return h.Title.isEmpty() && h.SortInfo == QString::fromUtf8("a\0b", 3); }},
      {{"Description=one", "=two", "=[three"}, [](H h) { return h.Title == "one\r\ntwo\r\n[three"; }},
  };
  for (const KeyCase &c : cases) {
    TPlayListHeader h = cleared();
    h.Read(QStringList{"[Header]"} + c.lines);
    // The message is cut to 60 characters because one row holds a value of 100000.
    EXPECT_TRUE(c.check(h)) << c.lines.join(" | ").left(60).toStdString();
    QStringList out;
    // Whatever was read must also be writable, or a list with an odd value could be loaded but not
    // saved.
    EXPECT_NO_THROW(h.Write(out, true));
  }

  // Only the "[Header]" section is read.
  TPlayListHeader h = cleared();
  // The section name matches in any case. Reserve stands before the section and AutoStart after
  // the next one begins, so neither may take effect.
  h.Read({"Reserve=True", "[header]", "FilesCount=3", "[Files]", "AutoStart=False"});
  EXPECT_FALSE(h.IsReserve);
  EXPECT_EQ(h.FilesCount, 3);
  EXPECT_TRUE(h.AutoStart);
  TPlayListHeader none = cleared();
  none.Read({"Reserve=True", "FilesCount=3"});
  EXPECT_EQ(none, cleared());

  TPlayListHeader kept = cleared();
  // 200 has no named sort type. It is written back as a number and has an empty caption, so
  // loading and saving does not lose it.
  kept.SortType = TSortType(200);
  QStringList out;
  kept.Write(out, false);
  EXPECT_TRUE(out.contains("SortType=200"));
  EXPECT_EQ(TSortTypeHelper::Caption(kept.SortType), QString());
}

TEST(ListHeader, ReportNames) {
  TPlayListHeader h = cleared();
  h.PlayType = TPlayType::ptNews;
  h.Start.SetTime(10.0 / 24);
  h.Duration = 1.0 / 24;
  QVariant v;
  ASSERT_TRUE(h.ReportValue("PlayType.Name", v, QString()));
  EXPECT_EQ(v.toString(), TPlayTypeHelper::Caption(TPlayType::ptNews));
  // With a prefix given, the name must start with it; a different prefix, as in "Other.Title", is
  // refused. The bare "PlayType" yields the number and ".Name" the caption.
  ASSERT_TRUE(h.ReportValue("PlayList.PlayType.Name", v, "PlayList"));
  EXPECT_EQ(v.toString(), TPlayTypeHelper::Caption(TPlayType::ptNews));
  ASSERT_TRUE(h.ReportValue("PlayList.PlayType", v, "PlayList"));
  EXPECT_EQ(v.toInt(), 5);
  EXPECT_FALSE(h.ReportValue("Other.Title", v, "PlayList"));
  EXPECT_FALSE(h.ReportValue("NoSuchName", v, QString()));
  ASSERT_TRUE(h.ReportValue("StopTime", v, QString()));
  // The reported stop is start plus duration, 10:00 + 1 h = 11:00, although the stop event itself
  // still holds midnight.
  EXPECT_DOUBLE_EQ(v.toDouble(), 11.0 / 24);
  ASSERT_TRUE(h.ReportValue("playlist.startdatestr", v, "PlayList"));
  EXPECT_EQ(v.toString(), TDayType(TDayType::dtEvery).Caption());
  ASSERT_TRUE(h.ReportValue("ReserveStr", v, QString()));
  EXPECT_EQ(v.toString(), BoolCaption(false));

  QStringList fields;
  TPlayListHeader::ReportFields(fields, "PlayList");
  EXPECT_TRUE(fields.contains("PlayList.PlayType.Name"));
  EXPECT_TRUE(fields.contains("PlayList.DurationFreeStr"));
  EXPECT_EQ(fields.size(), 44);
  // The list of names and the lookup must agree: a name offered to reports but not resolved fails
  // here.
  for (const QString &name : fields)
    EXPECT_TRUE(h.ReportValue(name, v, "PlayList")) << name.toStdString();
}

TEST(ListHeader, DerivedValues) {
  TPlayListHeader h = cleared();
  h.Duration = 0.5;
  EXPECT_EQ(h.GetDurationFree(), 0);
  h.DurationMax = 0.25;
  // A list longer than its maximum has no free time: 0.25 - 0.5 gives 0, not a negative duration.
  EXPECT_EQ(h.GetDurationFree(), 0);
  h.DurationMax = 0.75;
  EXPECT_DOUBLE_EQ(h.GetDurationFree(), 0.25);

  h.StartType = TListStartType::lstartDetector;
  // The wait is delay minus time, in seconds. Here the difference is 4294967295, which overflows
  // an int, so it must be taken in double before dividing by 86400.
  h.DetectorStart.DelaySec = INT_MAX;
  h.DetectorStart.TimeSec = INT_MIN;
  EXPECT_DOUBLE_EQ(h.StartWaitDuration(), (double(INT_MAX) - INT_MIN) / 86400);
  h.StartType = TListStartType::lstartNote;
  h.NoteStart = {false, 10, 70};
  EXPECT_EQ(h.StartWaitDuration(), 0);

  SetPlaylistNow(45356 + 0.5);
  h.Start.SetDate(45350);
  // Age counts whole days: from 45350 to 45356.5 is 6, not 6.5.
  EXPECT_EQ(h.GetAgeDays(), 6);
  // The pinned clock is shared state and would otherwise carry over into later tests.
  SetPlaylistNow(std::nullopt);

  // 45356.9 is late on a Tuesday. The same weekday answers with that very day, and Monday is six
  // days on, at 45362.
  EXPECT_EQ(NextWeekdayDate(TDayType::dtTuesday, 45356.9), 45356);
  EXPECT_EQ(NextWeekdayDate(TDayType::dtMonday, 45356.9), 45362);
  EXPECT_EQ(NextWeekdayDate(TDayType::dtEvery, 45356.9), 45356);
}

TEST(ListHeader, RealStartAndStop) {
  const double day = DateToDateTime(QDate(2024, 3, 5));  // a Tuesday
  const double now = day + 8.0 / 24;
  TPlayListHeader h = cleared();
  h.Start.SetTime(10.0 / 24);
  h.Duration = 1.0 / 24;
  // Turns the rules into actual moments, seen from `now`. It is 08:00, so the 10:00 start falls
  // today, and the stop is the start plus one hour.
  h.SetRealTime(now);
  EXPECT_EQ(h.RealStart.ID, "05.03.2024-10:00:00");
  EXPECT_EQ(h.RealStop.ID, "05.03.2024-11:00:00");

  h.IsReserve = true;
  h.SetRealTime(now);
  // A reserve list has no end of its own, so its stop is the last second of the calendar.
  EXPECT_EQ(h.RealStop.ID, "31.12.9999-23:59:59");

  h.IsReserve = false;
  // With AutoStop on, the stop event decides instead of the duration: the Friday after Tuesday 5
  // March is the 8th.
  h.AutoStop = true;
  h.Stop.FDay = TDayType::dtFriday;
  h.Stop.SetTime(9.0 / 24);
  h.SetRealTime(now);
  EXPECT_EQ(h.RealStop.ID, "08.03.2024-09:00:00");
  h.Stop.FDay = TDayType::dtEvery;
  h.SetRealTime(now);
  EXPECT_EQ(h.RealStop.ID, "06.03.2024-09:00:00");  // stops before it starts: the next day

  h.AutoStop = false;
  h.Duration = 1e12;  // a duration from a hostile file stays in the calendar
  h.SetRealTime(now);
  EXPECT_EQ(h.RealStop.FDate, DateToDateTime(QDate(9999, 12, 31)));

  const TTimeEvent realStart = h.RealStart;
  h.Clear();
  // Clearing resets the settings but keeps the calculated start.
  EXPECT_EQ(h.RealStart, realStart);
}
