/*
 * Runs table-driven checks of a fade's settings: its text form, key parsing, clamping, conversion
 * between stored and absolute positions, trimming, and the volume envelope built for the wave
 * display. Most tests write FValues directly, call one method, and compare the resulting slots
 * with a row of literal numbers. Times are in milliseconds and volumes in thousandths of a
 * percent, so 1500 is 1.5 seconds and 50000 is 50 percent. The int64 limits recur throughout,
 * since sums and differences must saturate and the maximum also stands for a track with no known
 * end.
 */
#include "media/SimpleFade.h"
#include "media/WaveMarks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Doubles as the no-limit marker in the absolute-form tests, so a saturated sum and an unlimited
// position are the same value.
constexpr TDurationMs kMax = std::numeric_limits<int64_t>::max();
constexpr TDurationMs kMin = std::numeric_limits<int64_t>::min();

// Lets a case table hold a changed fade as one expression; the lambda edits a default fade, which
// is then returned by value.
TSimpleFade With(const std::function<void(TSimpleFade &)> &setup) {
  TSimpleFade f;
  setup(f);
  return f;
}

}  // namespace

// A slot is written when it differs from its default, divided by 1000 and with a decimal comma:
// 1500 becomes 1,5. The order of the output is fixed by the keys, not by the order of assignment,
// as the row that sets the mix before the start shows.
TEST(SimpleFade, WritesOnlyNonDefaultValuesInKeyOrder) {
  struct Case {
    const char *name;
    TSimpleFade fade;
    QString text;
  } cases[] = {
      {"defaults", TSimpleFade(), ""},
      {"seconds", With([](auto &f) { f.FValues[wmInStart] = 1500; }), "InStart=1,5"},
      {"percent", With([](auto &f) { f.FValues[wmInVolume] = 50000; }), "InVolume=50"},
      {"mix and tag flag", With([](auto &f) {
         f.FValues[wmOutMix] = 2000;
         f.FValues[wmInStart] = 1500;
         f.UseTagFade = true;
       }),
       "InStart=1,5;Mix=2;UseFileSettings=True"},
      {"flag order", With([](auto &f) {
         f.KeepEndVolume = f.UseAutoFade = f.DeleteFromDisk = f.DeleteFromPlayer = f.DoNotUsePlugins = true;
         f.DeviceIndex = 2;
       }),
       "DoNotUsePlugins=True;DeviceIndex=2;DeleteFromPlayer=True;DeleteFromDisk=True;AutoFade=True;"
       "KeepEndVolume=True"},
      {"defaults changed to zero and millis", With([](auto &f) {
         // The default here is not zero, so zero has to be written out; leaving it away would
         // bring the default back on reading.
         f.FValues[wmAutoLength] = 0;
         f.FValues[wmVolume] = 99999;
         f.FValues[wmStopLength] = -1234;
       }),
       "Volume=99,999;StopLength=-1,234;AFadeStart=0"},
      {"computed and derived never written", With([](auto &f) {
         // Both slots are non-zero here and the text still stays empty, because neither belongs to
         // the stored form.
         f.FValues[wmStopStart] = 7000;
         f.FValues[wmInEnd] = 1;
       }),
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fade.ToString(), c.text);
    TSimpleFade back;
    back.FromString(c.text);
    TSimpleFade expected = c.fade;
    // The text carries neither of these two slots, so the fade read back has 0 in them whatever
    // the source held. Without this the last row would fail.
    expected.FValues[wmStopStart] = 0;
    expected.FValues[wmInEnd] = 0;
    EXPECT_EQ(back, expected);
  }
}

// The result of Read says whether the key is known, not whether the value made sense: InStart with
// abc is taken and gives 0. The mix is known as Mix only, so OutMix is refused, and both a decimal
// comma and a point are understood.
TEST(SimpleFade, ReadsKeysCaseInsensitively) {
  struct Case {
    const char *key, *value;
    bool taken;
    TWaveMarkType type;  // wmNone: check the field below instead
    TDurationMs expected;
  } cases[] = {
      {"mix", "2,5", true, wmOutMix, 2500},
      {"OutMix", "1", false, wmOutMix, 0},
      {"InEnd", "9", true, wmInLength, 1000},  // computed: accepted, no effect
      {"StopStart", "1.5", true, wmStopStart, 1500},
      {"afadevolume", "15.5", true, wmAutoVolume, 15500},
      {"InStart", "abc", true, wmInStart, 0},
      {"InStart", "1e300", true, wmInStart, kMax},  // saturates instead of overflowing
      {"InStart", "-1e300", true, wmInStart, kMin},
      {"TrimStart", "1", false, wmNone, 0},
      {"Intro", "1", false, wmNone, 0},
      {"", "1", false, wmNone, 0},
      {"Unknown", "1", false, wmNone, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    TSimpleFade f;
    // Gives the InEnd row something to spoil: if the end were applied as 9 seconds, the length
    // would no longer be 1000.
    f.FValues[wmInLength] = 1000;
    const TSimpleFade before = f;
    EXPECT_EQ(f.Read(c.key, c.value), c.taken);
    if (c.type != wmNone) {
      EXPECT_EQ(f.GetValue(c.type), c.expected);
    }
    // A refused key must leave the whole fade equal to the copy taken before the call.
    if (!c.taken) {
      EXPECT_EQ(f, before);
    }
  }
  TSimpleFade f;
  EXPECT_TRUE(f.Read("deviceindex", "x"));
  EXPECT_EQ(f.DeviceIndex, 0);
  EXPECT_TRUE(f.Read("DEVICEINDEX", "3"));
  EXPECT_EQ(f.DeviceIndex, 3);
  // Flags turn on for the word true in any case. Another word such as yes is still taken, but
  // leaves the flag off.
  EXPECT_TRUE(f.Read("autofade", "TRUE"));
  EXPECT_TRUE(f.UseAutoFade);
  EXPECT_TRUE(f.Read("UseFileSettings", "yes"));
  EXPECT_FALSE(f.UseTagFade);
}

TEST(SimpleFade, DerivedValuesAndTypeSets) {
  TSimpleFade f;
  f.SetValue(wmInStart, 2000);
  // The end has no storage of its own here; it is turned into a length against the current start,
  // 9000 - 2000 = 7000.
  f.SetValue(wmInEnd, 9000);
  EXPECT_EQ(f.InLength(), 7000);
  EXPECT_EQ(f.InStart(), 2000);
  // The array has slots for extra marks too, but the accessors do not reach them: setting 9 leaves
  // the 5 in place and reading gives 0.
  f.FValues[wmTrimStart] = 5;
  f.SetValue(wmTrimStart, 9);
  EXPECT_EQ(f.GetValue(wmTrimStart), 0);
  EXPECT_EQ(f.FValues[wmTrimStart], 5);
  f.Clear();
  EXPECT_EQ(f.FValues[wmTrimStart], 5);  // extra-mark slots survive Clear
  // One foreign type, wmIntro, makes a set invalid, whereas Contains is satisfied by one fitting
  // type, and wmNone counts as one.
  EXPECT_TRUE(TSimpleFade::IsValid({wmVolume, wmAutoVolume}));
  EXPECT_FALSE(TSimpleFade::IsValid({wmVolume, wmIntro}));
  EXPECT_TRUE(TSimpleFade::Contains({wmIntro, wmNone}));
  EXPECT_FALSE(TSimpleFade::Contains({wmIntro, wmOutro}));
  // Sums of extreme values saturate.
  f.FValues[wmInStart] = kMax;
  f.FValues[wmInLength] = kMax;
  EXPECT_EQ(f.InEnd(), kMax);
  // Going the other way, the length would be kMin - kMax, far below the int64 range, and stops at
  // kMin.
  f.SetValue(wmInEnd, kMin);
  EXPECT_EQ(f.InLength(), kMin);
}

// A duration of 0 means unknown and sets no upper limit: a start of 12000 stays, but falls to
// 10000 for a 10000 track. Volumes are held between 0 and 100000. The two mix points and the
// computed StopStart pass through unchanged, negative values included.
TEST(SimpleFade, CheckClampsValues) {
  struct Case {
    TWaveMarkType type;
    TDurationMs value, duration, expected;
  } cases[] = {
      {wmInStart, -5, 0, 0},           {wmInStart, 12000, 0, 12000}, {wmInStart, 12000, 10000, 10000},
      {wmOutMix, 12000, 10000, 12000}, {wmOutMix, -3, 10000, -3},    {wmStopMix, -3, 10000, -3},
      {wmVolume, 150000, 0, 100000},   {wmStopVolume, -1, 10000, 0}, {wmAutoLength, kMax, 10000, 10000},
      {wmAutoDelayOn, -1, 10000, 0},   {wmStopStart, -5, 10000, -5},
  };
  for (const Case &c : cases) {
    TSimpleFade f;
    f.FValues[c.type] = c.value;
    f.Check(c.duration);
    EXPECT_EQ(f.FValues[c.type], c.expected) << ToString(c.type).toStdString() << " " << c.value << " " << c.duration;
  }
}

// The fade-out start is first limited by the duration and then raised to the end of the fade-in,
// so the fade-in wins. With 8000 + 4000 = 12000 in a 10000 track the result is 12000, while 5000
// in a 4000 track becomes 4000.
TEST(SimpleFade, CheckCrossMarks) {
  struct Case {
    TDurationMs inStart, inLength, outStart, duration, expected;
  } cases[] = {
      {1000, 1000, 500, 10000, 2000},                                     // before the end of the fade-in
      {1000, 1000, 5000, 4000, 4000},                                     // past the duration
      {1000, 1000, 3000, 10000, 3000}, {8000, 4000, 9000, 10000, 12000},  // the fade-in itself ends past the duration
      {kMax, kMax, 0, kMax, kMax},
  };
  for (const Case &c : cases) {
    TSimpleFade f;
    f.FValues[wmInStart] = c.inStart;
    f.FValues[wmInLength] = c.inLength;
    f.FValues[wmOutStart] = c.outStart;
    f.CheckCrossMarks(c.duration);
    EXPECT_EQ(f.OutStart(), c.expected) << c.inStart << "+" << c.inLength << " " << c.outStart;
  }
}

TEST(SimpleFade, AbsoluteFormWithTheNoLimitMarker) {
  // Out and stop marks are stored as distances from the end of the track. For a duration of 10000
  // a fade-out of 3000 starts at 10000 - 3000 = 7000, and a stop length of 2000 gives a stop start
  // of 8000.
  const TSimpleFade stored = With([](auto &f) {
    f.FValues[wmOutStart] = 3000;
    f.FValues[wmOutMix] = 1000;
    f.FValues[wmAutoLength] = 8000;
    f.FValues[wmStopMix] = 500;
    f.FValues[wmStopLength] = 2000;
  });
  struct Case {
    const char *name;
    TDurationMs duration;
    TDurationMs outStart, outMix, autoLength, stopMix, stopStart;
  } cases[] = {
      {"finite", 10000, 7000, 9000, 2000, 9500, 8000},
      {"no limit", kMax, kMax, kMax, kMax, 500, kMax},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TSimpleFade f = stored;
    // With the marker as duration there is no end to count from, so the end-based marks become the
    // marker as well; the stop mix alone keeps its 500.
    f.ToAbsolute(c.duration);
    EXPECT_EQ(f.OutStart(), c.outStart);
    EXPECT_EQ(f.FValues[wmOutMix], c.outMix);
    EXPECT_EQ(f.FValues[wmAutoLength], c.autoLength);
    EXPECT_EQ(f.FValues[wmStopMix], c.stopMix);
    EXPECT_EQ(f.FValues[wmStopStart], c.stopStart);
  }
  TSimpleFade f = stored;
  f.ToAbsolute(10000);
  f.FromAbsolute(10000);
  // The round trip restores the stored distances, but the stop start worked out by ToAbsolute
  // stays behind as 8000.
  EXPECT_EQ(f, With([&](auto &g) {
              g = stored;
              g.FValues[wmStopStart] = 8000;
            }));
  // Distances from an unlimited end mean nothing, so they are reset to 0 rather than computed.
  f.FromAbsolute(kMax);
  for (TWaveMarkType t : {wmOutStart, wmOutMix, wmAutoLength, wmStopStart})
    EXPECT_EQ(f.FValues[t], 0) << ToString(t).toStdString();

  // A value holding the marker keeps it; extreme values saturate instead of overflowing.
  TSimpleFade m;
  // A slot already at kMax is kept as it is, whereas kMin is subtracted: 10000 - kMin exceeds the
  // range and stops at kMax.
  m.FValues[wmOutStart] = kMax;
  m.FValues[wmOutMix] = kMin;
  m.FValues[wmStopLength] = kMin;
  m.FValues[wmStopMix] = kMax;
  m.ToAbsolute(10000);
  EXPECT_EQ(m.OutStart(), kMax);
  EXPECT_EQ(m.FValues[wmOutMix], kMax);
  EXPECT_EQ(m.FValues[wmStopStart], kMax);
  EXPECT_EQ(m.FValues[wmStopMix], kMax);
  // The stop length is worked out again from the stop start, so 100 - kMin saturates in this
  // direction too.
  m.FValues[wmStopStart] = kMin;
  m.FromAbsolute(100);
  EXPECT_EQ(m.FValues[wmStopLength], kMax);
}

// Trimming 300 from the front moves the in marks to 1300. Trimming 700 from the end lengthens the
// stored distances, 2000 + 700 = 2700, but pulls absolute positions back, 2000 - 700 = 1300.
TEST(SimpleFade, TrimMarksMixAndStopDelay) {
  TExtraMarks marks;
  marks.SetValue(wmTrimStart, 300);
  marks.SetValue(wmTrimEnd, 700);
  struct Case {
    bool absolute;
    TDurationMs inStart, inMix, outStart, outMix;
  } cases[] = {{false, 1300, 1300, 2700, 2700}, {true, 1300, 1300, 1300, 1300}};
  for (const Case &c : cases) {
    TSimpleFade f;
    for (TWaveMarkType t : {wmInStart, wmInMix, wmOutStart, wmOutMix})
      f.FValues[t] = 1000;
    f.FValues[wmOutStart] = f.FValues[wmOutMix] = 2000;
    f.ApplyTrimMarks(marks, c.absolute);
    EXPECT_EQ(f.InStart(), c.inStart);
    EXPECT_EQ(f.FValues[wmInMix], c.inMix);
    EXPECT_EQ(f.OutStart(), c.outStart);
    EXPECT_EQ(f.FValues[wmOutMix], c.outMix);
  }
  TSimpleFade f;
  f.FValues[wmInMix] = 1000;
  f.FValues[wmOutMix] = 2000;
  // The time between the two mix points is 10000 - 1000 - 2000 = 7000, and it never drops below 0,
  // not even with the marker on both sides.
  EXPECT_EQ(f.GetMixDurationMs(10000), 7000);
  EXPECT_EQ(f.GetMixDurationMs(3000), 0);
  f.FValues[wmOutMix] = kMax;
  EXPECT_EQ(f.GetMixDurationMs(kMax), 0);
  f.FValues[wmStopLength] = 2000;
  f.FValues[wmStopMix] = 500;
  EXPECT_EQ(f.GetStopMixDelayMs(), 1500);
  // A mix point longer than the stop fade would give 2000 - 2500 = -500; the delay is held at 0.
  f.FValues[wmStopMix] = 2500;
  EXPECT_EQ(f.GetStopMixDelayMs(), 0);
}

// The envelope takes seven marks: silence, the start volume, the full volume, the same at the
// fade-out, the end volume, and two closing marks. With KeepEndVolume the end volume of 30000 is
// held up to 10000; otherwise the sound drops to 0 at 9000.
TEST(SimpleFade, FadeEnvelopeMarks) {
  TSimpleFade f;
  f.FValues[wmInStart] = 1000;
  f.FValues[wmInLength] = 1000;
  f.FValues[wmInVolume] = 20000;
  f.FValues[wmOutStart] = 8000;
  f.FValues[wmOutLength] = 1000;
  f.FValues[wmOutVolume] = 30000;
  f.FValues[wmVolume] = 150000;  // set directly, no clamp

  using Mark = std::tuple<TWaveMarkType, TDurationMs, TDurationMs>;
  auto marks = [](const TWaveMarkList &l) {
    std::vector<Mark> out;
    for (int i = 0; i < l.Count(); ++i)
      out.emplace_back(l.Items(i)->MarkType(), l.Items(i)->Position(), l.Items(i)->Value());
    return out;
  };
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    f.KeepEndVolume = keep;
    TWaveMarkList list;
    // Ten old marks go in to show that the first seven are overwritten in place, while those at
    // 70, 80 and 90 remain: the list is neither cleared nor shortened.
    for (int i = 0; i < 10; ++i)
      list.Add(i * 10, 5, wmVolume);
    f.FadeToMarkList(list, 10000);
    // clang-format off
    std::vector<Mark> expected = {{wmNone, 1000, 0},        {wmInStart, 1000, 20000}, {wmInEnd, 2000, 150000},
                                  {wmOutStart, 8000, 150000}, {wmOutEnd, 9000, 30000},
                                  {wmNone, keep ? 10000 : 9000, keep ? 30000 : 0}, {wmNone, keep ? 10000 : 9000, 0}};
    // clang-format on
    for (int i = 7; i < 10; ++i)
      expected.emplace_back(wmVolume, i * 10, 5);
    EXPECT_EQ(marks(list), expected);
    // Without a duration no envelope can be placed, so the marks in the list, the three extra ones
    // included, go to position and value 0. An empty list gets none added.
    f.FadeToMarkList(list, 0);
    for (const Mark &m : marks(list)) {
      EXPECT_EQ(std::get<1>(m), 0);
      EXPECT_EQ(std::get<2>(m), 0);
    }
  }
  TWaveMarkList empty;
  f.FadeToMarkList(empty, 0);
  EXPECT_EQ(empty.Count(), 0);
  f.FValues[wmStopStart] = 6000;
  f.FValues[wmStopLength] = 2000;
  f.FValues[wmStopVolume] = 10;
  // The stop envelope needs four marks and adds them to an empty list; its end is 6000 + 2000 =
  // 8000.
  f.StopFadeToMarkList(empty, 10000);
  EXPECT_EQ(
      marks(empty),
      (std::vector<Mark>{{wmNone, 6000, 0}, {wmStopStart, 6000, 150000}, {wmStopEnd, 8000, 10}, {wmNone, 8000, 0}}));
}

TEST(SimpleFade, ReportsAndCaptions) {
  TSimpleFade f;
  f.FValues[wmInStart] = 1234;
  f.DeviceIndex = 4;
  f.UseTagFade = true;
  QVariant v;
  // The prefix is matched without regard to case and removed before the name is looked up; a name
  // under another prefix is not found. Times are reported in seconds, 1234 as 1.234.
  EXPECT_TRUE(f.ReportValue("Fade.InStart", v, "fade"));
  EXPECT_EQ(v.toDouble(), 1.234);
  EXPECT_TRUE(f.ReportValue("DeviceIndex", v, ""));
  EXPECT_EQ(v.toInt(), 4);
  // Report names are not the text keys: this flag is written as UseFileSettings, and the text key
  // AutoFade finds nothing in a report.
  EXPECT_TRUE(f.ReportValue("F.usetagfade", v, "F"));
  EXPECT_EQ(v.toBool(), true);
  EXPECT_FALSE(f.ReportValue("Other.InStart", v, "F"));
  EXPECT_FALSE(f.ReportValue("TrimStart", v, ""));
  EXPECT_FALSE(f.ReportValue("AutoFade", v, ""));
  QStringList fields;
  TSimpleFade::ReportFields(fields, "P");
  EXPECT_EQ(fields.size(), 26);
  EXPECT_EQ(fields.first(), "P.DoNotUsePlugins");
  EXPECT_EQ(fields.last(), "P.AFadeVolume");

  EXPECT_EQ(ToString(wmOutMix), "Mix");
  EXPECT_EQ(ToString(wmNone), "");
  EXPECT_EQ(ToCaption(wmNone), "");
  EXPECT_EQ(ToCaption(wmInStart), "WaveMark_InStart");  // no language loaded: the key stands
  EXPECT_EQ(WaveMarkTypeFromString("afadestart"), wmAutoLength);
  // The lookup is the inverse of ToString, so the mix is found by Mix and not by the name of its
  // constant.
  EXPECT_EQ(WaveMarkTypeFromString("OutMix"), wmNone);
  EXPECT_THROW(ToString(TWaveMarkType(25)), Exception);
  try {
    ToCaption(TWaveMarkType(-1));
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "No ToCaption for TWaveMarkType = -1");
  }
}
