/*
 * Checks the two stored forms of a waveform, a comma-separated text and a binary record, along
 * with resampling and the helpers for single steps. Both forms keep one byte per channel and step,
 * the value shifted right by 7, so a round trip returns values rounded down to a multiple of 128.
 * The reading tests start from objects that already hold data, which shows that a failed read
 * clears them.
 */
#include "audio/AudioSamples.h"
#include "foundation/Values.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Steps = std::vector<std::pair<int, int>>;

// LastSampleIndex is not set here; tests that need it assign it themselves.
TAudioSamples Make(const Steps &steps, int rate, TDurationMs duration = 0) {
  TAudioSamples s;
  for (auto [l, r] : steps) {
    TAudioSample a;
    a.Channel[0] = int16_t(l);
    a.Channel[1] = int16_t(r);
    s.Samples.push_back(a);
  }
  s.SamplesPerSecond = rate;
  s.DurationMs = duration;
  return s;
}

Steps StepsOf(const TAudioSamples &s) {
  Steps out;
  for (const TAudioSample &a : s.Samples)
    out.emplace_back(a.Left(), a.Right());
  return out;
}

}  // namespace

// The values 32767, 0, 128 and 256 shift down to the bytes ff 00 01 02, which are "/wABAg==" in
// Base64. ToString also changes its object: a rate below 20 is raised to 20, and a missing rate is
// worked out from the duration, as 100 steps in 2000 ms give 50.
TEST(AudioSamples, WritesGoldenTexts) {
  struct Case {
    const char *name;
    TAudioSamples samples;
    bool zip;
    QString text;
    int rateAfter;
  } cases[] = {
      {"plain", Make({{32767, 0}, {128, 256}}, 20), false, "2,20,/wABAg==", 20},
      {"zipped", Make({{32767, 0}, {128, 256}}, 20), true, "Z,2,20,eJz7z8DIBAAEBAED", 20},
      {"low rate raised", Make({{0, 0}}, 5), false, "1,20,AAA=", 20},
      {"rate from duration", Make(Steps(100, {0, 0}), 0, 2000), false, "", 50},
      {"no steps still raises rate", Make({}, 0), false, "", 20},
  };
  // 100 steps with two channels make 200 zero bytes.
  cases[3].text = QString("100,50,") + QByteArray(200, '\0').toBase64();
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.samples.ToString(c.zip), c.text);
    EXPECT_EQ(c.samples.SamplesPerSecond, c.rateAfter);
  }
}

// A peak byte of 255 reads back as 255 << 7 = 32640, not 32767. Missing data is padded with silent
// steps up to the declared count, and surplus plain data is cut. Packed data that exceeds the
// declared count is refused instead, as the cases declaring 1000 and 999 steps for the same data
// show.
TEST(AudioSamples, ReadsTextsIncludingHostileOnes) {
  struct Case {
    const char *text;
    int count;  // -1: empty array expected
    int rate;
    Steps first;
  } cases[] = {
      {"3,5,AAAAAAAA", 3, 20, {{0, 0}, {0, 0}, {0, 0}}},
      {"Z,2,20,eJz7z8DIBAAEBAED", 2, 20, {{32640, 0}, {128, 256}}},
      {" 2 , 40 ,\t/wABAg==\n", 2, 40, {{32640, 0}, {128, 256}}},
      {"2,,20,/wABAg==", 2, 20, {{32640, 0}, {128, 256}}},                 // empty fields are dropped
      {"4,20,/wABAg==", 4, 20, {{32640, 0}, {128, 256}, {0, 0}, {0, 0}}},  // the declared count wins
      {"1,20,/wABAg==", 1, 20, {{32640, 0}}},
      {"2,20,/wABAg==,extra", 2, 20, {{32640, 0}, {128, 256}}},  // four fields, not "Z": the first three
      {"z,2,20,/wABAg==", -1, 0, {}},                            // "z" is read as the count
      {"0,20,/wABAg==", -1, 0, {}},
      {"", -1, 0, {}},
      {"2,20", -1, 0, {}},
      {"1,2,3,4,5", -1, 0, {}},
      {"2,20,not*base64", -1, 0, {}},
      {"Z,2,20,AAAAAAAA", -1, 0, {}},  // not a zlib stream
      {"-5,20,/wABAg==", -1, 0, {}},
      {"2147483647,20,/wABAg==", -1, 0, {}},  // absurd counts allocate nothing
      {"1048577,20,AAAA", -1, 0, {}},
      {"Z,2000000000,20,eJxjYBgFo2AUjIJRMApGwVAHAAfQAAE=", -1, 0, {}},
      {"Z,1000,20,eJxjYBgFo2AUjIJRMApGwVAHAAfQAAE=", 1000, 20, {{0, 0}}},
      {"Z,999,20,eJxjYBgFo2AUjIJRMApGwVAHAAfQAAE=", -1, 0, {}},      // packed data beyond the count
      {"Z,8640001,20,eJxjYBgFo2AUjIJRMApGwVAHAAfQAAE=", -1, 0, {}},  // more than a day at 100 steps/s
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The leftover step must be gone after a failed read.
    TAudioSamples s = Make({{1, 1}}, 7);
    s.FromString(c.text);
    if (c.count < 0) {
      EXPECT_TRUE(s.IsEmpty());
      continue;
    }
    ASSERT_EQ(s.Count(), c.count);
    EXPECT_EQ(s.SamplesPerSecond, c.rate);
    Steps got = StepsOf(s);
    // Cutting to the length of the expected list lets a long case state only its leading steps.
    got.resize(c.first.size());
    EXPECT_EQ(got, c.first);
  }
}

TEST(AudioSamples, PackedDataIsInflatedNoFurtherThanTheDeclaredSteps) {
  // A short text whose data would inflate to 32 MiB of steps but declares 1,000 of them.
  const QString text = "Z,1000,20," + BytesToPackedText(QByteArray(32 << 20, '\0'));
  ASSERT_LT(text.size(), 50000);
  TAudioSamples s = Make({{1, 1}}, 7);
  s.FromString(text);
  EXPECT_TRUE(s.IsEmpty());
  // The longest text the form allows still reads.
  TAudioSamples day;
  // 100 * 24 * 60 * 60 is 8,640,000 steps, one fewer than the count refused in the table above.
  day.SetCount(100 * 24 * 60 * 60);
  day.SamplesPerSecond = 100;
  TAudioSamples back;
  back.FromString(day.ToString(true));
  EXPECT_EQ(back.Count(), day.Count());
}

TEST(AudioSamples, TextRoundTripKeepsPeakBytes) {
  // Worked through: 255 >> 7 is 1 and returns as 128, 127 becomes 0, 1000 becomes 7 and returns as
  // 896, and 20000 becomes 156 and returns as 19968.
  TAudioSamples s = Make({{32767, 0}, {255, 127}, {1000, 20000}, {0, 32767}}, 25, 160);
  for (bool zip : {false, true}) {
    TAudioSamples back;
    back.FromString(s.ToString(zip));
    EXPECT_EQ(StepsOf(back), (Steps{{32640, 0}, {128, 0}, {896, 19968}, {0, 32640}}));
    EXPECT_EQ(back.SamplesPerSecond, 25);
  }
  QStringList sl;
  s.Write(sl, "WaveForm", false);
  EXPECT_EQ(sl, QStringList{"WaveForm=4,25,/wABAAecAP8="});
  TAudioSamples read;
  EXPECT_FALSE(read.Read("WaveForm", "Other", "4,25,/wABAAeCnAP8="));
  // The result tells whether the name matched, ignoring case, not whether the text could be read:
  // a bad text still returns true and leaves the object empty.
  EXPECT_TRUE(read.Read("WaveForm", "waveform", "bad"));
  EXPECT_TRUE(read.IsEmpty());
}

TEST(AudioSamples, BinaryFormRoundTripAndDamage) {
  TAudioSamples s = Make({{32767, 0}, {128, 256}}, 7, 123456789012LL);
  s.LastSampleIndex = 1;
  QByteArray bytes = s.ToBytes();
  // Little-endian layout: rate (4 bytes), duration (8), last sample index (4) and step count (4),
  // then a left and a right peak byte for each step.
  const QByteArray golden = QByteArray::fromHex("07000000"
                                                "141a99be1c000000"
                                                "01000000"
                                                "02000000"
                                                "ff000102");
  EXPECT_EQ(bytes, golden);
  {
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TAudioSamples back;
    ASSERT_TRUE(back.LoadFromStream(buf));
    EXPECT_EQ(back.SamplesPerSecond, 7);  // no minimum on load
    EXPECT_EQ(back.DurationMs, 123456789012LL);
    EXPECT_EQ(back.LastSampleIndex, 1);
    EXPECT_EQ(StepsOf(back), (Steps{{32640, 0}, {128, 256}}));
  }
  // Offset 16 holds the step count, replaced here by -1 and below by 2147483647. Neither may lead
  // to a read or an allocation of that size.
  QByteArray negative = golden;
  negative.replace(16, 4, QByteArray::fromHex("ffffffff"));
  QByteArray huge = golden;
  huge.replace(16, 4, QByteArray::fromHex("ffffff7f"));
  // The first input lacks the last peak byte, and the second ends one byte inside the header.
  for (const QByteArray &bad : {golden.left(golden.size() - 1), golden.left(19), negative, huge, QByteArray()}) {
    QByteArray copy = bad;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    // Starting from a filled copy shows that failure resets the duration and the last index as
    // well as the steps.
    TAudioSamples back = s;
    EXPECT_FALSE(back.LoadFromStream(buf));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.DurationMs, 0);
    EXPECT_EQ(back.LastSampleIndex, 0);
  }
}

TEST(AudioSamples, ResampleAndResizeMergeByAvg) {
  Steps src;
  for (int i = 0; i < 40; ++i)
    src.emplace_back(i * 100, 0);
  // 40 steps at 20 per second last 2000 ms, so 10 per second needs 20 steps and 40 per second
  // needs 80.
  const TAudioSamples s = Make(src, 20, 2000);

  TAudioSamples coarse;
  s.ResampleTo(coarse, 10);
  ASSERT_EQ(coarse.Count(), 20);
  EXPECT_EQ(coarse.SamplesPerSecond, 10);
  // Step i lands on round(i / 2), ties to even, merged one after another by Avg.
  EXPECT_EQ(coarse.Samples[0].Left(), 100);    // 0, 100: a zero takes the other's value
  EXPECT_EQ(coarse.Samples[1].Left(), 200);    // 200 alone
  // (300 + 400) / 2 = 350, then (350 + 500) / 2 = 425. A plain mean would be 400, so the order of
  // merging matters.
  EXPECT_EQ(coarse.Samples[2].Left(), 425);    // 300, 400, 500: a running pairwise mean
  EXPECT_EQ(coarse.Samples[19].Left(), 3850);  // 3800, 3900 (capped at the last step)

  TAudioSamples fine;
  s.ResampleTo(fine, 40);
  // Each source step lands on an even position; the odd ones between stay zero and are not
  // interpolated.
  ASSERT_EQ(fine.Count(), 80);
  for (int i = 0; i < 80; ++i)
    EXPECT_EQ(fine.Samples[i].Left(), i % 2 ? 0 : i / 2 * 100) << i;

  TAudioSamples resized;
  // The rate follows from the new count: 20 steps over 2000 ms make 10 per second.
  s.ResizeTo(resized, 20);
  EXPECT_EQ(resized.Count(), 20);
  EXPECT_EQ(resized.SamplesPerSecond, 10);
  EXPECT_EQ(StepsOf(resized), StepsOf(coarse));

  TAudioSamples untouched = Make({{1, 1}}, 3);
  // An empty source returns without touching the target's steps.
  TAudioSamples{}.ResampleTo(untouched, 10);
  EXPECT_EQ(untouched.Count(), 1);
}

TEST(AudioSamples, StepHelpers) {
  // Zero has no logarithm, so silence maps to a fixed floor of -91 dB.
  EXPECT_EQ(TAudioSample::TodB(0), -91.0);
  EXPECT_EQ(TAudioSample::FromdB(0.0), 32767);
  EXPECT_EQ(TAudioSample::FromdB(-6.0), 16422);
  // 16384 / 32768 is one half, or -6.0206 dB. The tolerance is tight enough to tell a reference of
  // 32768 from 32767.
  EXPECT_NEAR(TAudioSample::TodB(16384), -6.0206, 1e-4);
  TAudioSample a;
  a.Channel[0] = 3;
  a.Channel[1] = 0;
  TAudioSample b;
  b.Channel[0] = 4;
  b.Channel[1] = 9;
  // Each channel is merged separately: 3 and 4 give 3 by integer division, while a zero yields to
  // the other value, 9.
  a.Avg(b);
  EXPECT_EQ(a.Left(), 3);
  EXPECT_EQ(a.Right(), 9);
  EXPECT_EQ(a.Maximum(), 9);

  TAudioSamples s = Make({{5, 5}, {6, 6}}, 20, 100);
  s.LastSampleIndex = 1;
  // Empty silences the steps but keeps their number. Clear drops the steps and the rate, yet
  // leaves the duration as it was.
  s.Empty();
  EXPECT_EQ(StepsOf(s), (Steps{{0, 0}, {0, 0}}));
  EXPECT_EQ(s.LastSampleIndex, 0);
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.SamplesPerSecond, 0);
  EXPECT_EQ(s.DurationMs, 100);
}
