// Line capture and the system mixer volume back end on the private sound server: a tone played
// into the sink "feed" is heard on the source "line".

#include "audio/Audio_DSCapture.h"
#include "audio/Audio_VolumeMixer.h"
#include "tests/audio/pulsetest.h"

#include <mutex>

using namespace talvenor::test;

namespace {

void serve(int ms) {
  waitFor([] { return false; }, ms);
}

/// Milliseconds of a half-scale 440 Hz tone in 16-bit stereo PCM on one channel: a sine is above a
/// fifth of its peak in 87.2 % of its samples. Gaps (a late feeder) only make it shorter.
double toneMs(const QByteArray &pcm, int channel) {
  const auto *s = reinterpret_cast<const int16_t *>(pcm.constData());
  qsizetype loud = 0;
  for (qsizetype i = 0; i < pcm.size() / 4; ++i)
    if (std::abs(int(s[2 * i + channel])) > 16384 / 5)
      ++loud;
  return loud / 44.1 / (1.0 - 2.0 / M_PI * std::asin(0.2));
}

class LineCapture : public PulseFixture {};

}  // namespace

TEST_F(LineCapture, ToneOfThreeSecondsIsCapturedOnce) {
  TALVENOR_REQUIRE_PULSE();
  TDSCapture capture(2, 16, 44100);
  capture.SetDevice("line/TestLine", "line", "TestLine");
  ASSERT_NE(capture.Device(), nullptr);
  std::mutex lock;
  QByteArray got;
  int calls = 0;
  capture.OnBufferFilled = [&](const void *b, int32_t n) {
    std::lock_guard g(lock);
    got.append(static_cast<const char *>(b), n);
    ++calls;
  };
  // Silence wakes the feed first (an idle null sink's monitor is slow to begin); the tone is only
  // played once the capture delivers.
  ToneFeeder silence(tonePcm(60000, 0, 0));
  ASSERT_TRUE(silence.started());
  ASSERT_TRUE(capture.Start(true)) << capture.LastError().toStdString();
  EXPECT_TRUE(capture.Active());
  EXPECT_TRUE(capture.LastError().isEmpty());
  const auto captured = [&] {
    std::lock_guard g(lock);
    return got;
  };
  ASSERT_TRUE(waitFor([&] { return captured().size() >= 44100 * 4 / 5; }, 30000)) << "the capture delivers";
  ToneFeeder feeder(tonePcm(500, 3000, 1500));
  ASSERT_TRUE(feeder.started());
  EXPECT_TRUE(feeder.finish(60000));
  EXPECT_TRUE(waitFor([&] { return toneMs(captured(), 0) > 2700; }, 30000)) << "the tone arrives";
  serve(500);  // what stale data handed out again would add
  capture.Stop();
  std::lock_guard g(lock);
  EXPECT_GT(calls, 10);
  const double ms = toneMs(got, 0);
  EXPECT_GT(ms, 2700);
  EXPECT_LT(ms, 3050);  // stale data handed out again would make it longer
  EXPECT_EQ(got.size() % 4, 0);
}

TEST_F(LineCapture, OneChannelAsMonoAndTheRingKeepsTheNewest) {
  TALVENOR_REQUIRE_PULSE();
  TDSCapture left(2, 16, 44100), right(2, 16, 44100);
  left.Channels = ccLeft;
  right.Channels = ccRight;
  left.SetBufferMs(200);
  for (TDSCapture *c : {&left, &right})
    c->SetDevice("line/TestLine", "line", "TestLine");
  // The tone on the left channel only, for a minute; the server holds a second of it, so a
  // feeder a busy machine schedules late does not leave the sink silent.
  ToneFeeder feeder(tonePcm(0, 60000, 0, 1), 1000);
  ASSERT_TRUE(feeder.started());
  ASSERT_TRUE(left.Start(false)) << left.LastError().toStdString();
  ASSERT_TRUE(right.Start(false)) << right.LastError().toStdString();
  auto peak = [](const QByteArray &b) {
    int p = 0;
    for (int i = 0; i < 1000; ++i)
      p = std::max(p, std::abs(int(reinterpret_cast<const int16_t *>(b.constData())[i])));
    return p;
  };
  // Nobody pulls: the 200 ms ring fills and then holds only its newest bytes. The idle monitor
  // hands its first blocks late, silence before the tone: a ring read before the tone reached
  // it is read again once it has filled anew (each read takes what it handed out).
  QByteArray l(4000, '\0'), r(4000, '\0');
  int reads = 0;
  do {
    ASSERT_TRUE(waitFor([&] { return left.CanReadBytes() == left.BufferSizeBytes(); }, 30000));
    ASSERT_EQ(left.ReadBuffer(l.data(), 4000), 2000);
  } while (peak(l) <= 10000 && ++reads < 500);
  EXPECT_GT(peak(l), 10000) << reads << " reads";
  EXPECT_TRUE(waitFor([&] { return right.CanReadBytes() >= 4000; }, 30000));
  ASSERT_EQ(right.ReadBuffer(r.data(), 4000), 2000);
  EXPECT_LT(peak(r), 100);
  ASSERT_TRUE(waitFor([&] { return left.CanReadBytes() == left.BufferSizeBytes(); }, 30000));
  serve(500);
  EXPECT_EQ(left.CanReadBytes(), left.BufferSizeBytes());
  ASSERT_EQ(left.ReadBuffer(l.data(), 4000), 2000);
  // What was handed out is gone.
  EXPECT_LT(left.CanReadBytes(), left.BufferSizeBytes() - 4000 + 2 * 4410);
}

TEST_F(LineCapture, FormatsTheServerConverts) {
  TALVENOR_REQUIRE_PULSE();
  TDSCapture capture(1, 8, 8000);
  EXPECT_TRUE(capture.CheckFormat()) << capture.LastError().toStdString();
  QStringList rates;
  capture.FillSampleRates(rates, 2, 24);
  EXPECT_EQ(rates.size(), 9);
  EXPECT_EQ(rates.first(), "192000");
  EXPECT_EQ(capture.SamplesPerSec(), 8000);
  capture.WaveFormat.Init(2, 12, 44100);
  EXPECT_FALSE(capture.CheckFormat());
  EXPECT_TRUE(capture.LastError().startsWith("(")) << capture.LastError().toStdString();
}

TEST_F(LineCapture, VolumeMixerControlsTheSourceAndMeters) {
  TALVENOR_REQUIRE_PULSE();
  TAudioVolumeMixer mixer(2, 16, 44100);
  EXPECT_EQ(mixer.GetDurationMs(), EndlessDurationMs);
  EXPECT_EQ(mixer.GetBufferPercent(), 100);
  EXPECT_EQ(mixer.GetPositionMs(), 0);

  const QString unknown = "mixer://line/TestLine/nothing/No\\Such\\Source/100/True";
  try {
    mixer.LoadMedia(unknown);
    ADD_FAILURE() << "an unknown source must raise";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "Error.MixerNotFound\r\n" + unknown);
  }
  EXPECT_EQ(mixer.GetMediaName(), "");

  TAudioSource *source = mixer.Mixers().FindSource("line", "");
  ASSERT_NE(source, nullptr);
  // The line names its source by full name only: a short or unusual form still counts as loaded.
  const QString name = "MIXER://line/TestLine//" + source->FullName + "/100/True";
  mixer.LoadMedia(name);
  EXPECT_EQ(mixer.GetMediaName(), name);
  EXPECT_EQ(mixer.Source(), source);

  std::atomic<int> blocks{0};
  mixer.SetOnAudioBuffer([&](const void *, int32_t, TWaveFormatEx f) {
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    ++blocks;
    return 0;
  });
  // A tone long enough for a busy machine's start: the meters wait for it, not a fixed time.
  ToneFeeder feeder(tonePcm(0, 12000, 3000));
  serve(2000);
  mixer.Play();
  mixer.SetVolume(100000);
  EXPECT_EQ(mixer.GetStatus(), psPlay);
  int32_t l = 0, r = 0;
  EXPECT_TRUE(waitFor([&] { return mixer.GetMeter(l, r), l > 10000 && r > 10000; }, 10000)) << l << " " << r;
  EXPECT_GT(mixer.GetPositionMs(), 0);
  EXPECT_TRUE(waitFor([&] { return blocks.load() > 0; }, 10000));  // called just after the meter is set

  mixer.SetVolume(0);  // the line asks for a mute at 0
  EXPECT_EQ(pactl({"get-source-mute", "line"}), "Mute: yes");
  mixer.SetVolume(1);
  EXPECT_EQ(pactl({"get-source-mute", "line"}), "Mute: no");
  mixer.SetVolume(100000);

  // The tone ends: the meters follow it down.
  EXPECT_TRUE(waitFor([&] { return mixer.GetMeter(l, r), l < 100 && r < 100; }, 30000)) << l << " " << r;

  mixer.Stop();
  EXPECT_EQ(mixer.GetStatus(), psStop);
  EXPECT_TRUE(pactl({"get-source-volume", "line"}).contains(" 0%"))
      << pactl({"get-source-volume", "line"}).toStdString();
  EXPECT_EQ(mixer.GetVolume(), 0);
  mixer.GetMeter(l, r);
  EXPECT_EQ(l + r, 0);
}
