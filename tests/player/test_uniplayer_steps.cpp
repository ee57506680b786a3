// The player on the null output with the manual clock: each step moves the clock by 20 ms and
// runs the position and mix handlers once, so positions and events land exactly.

#include "audio/BassDll.h"
#include "tests/player/playertest.h"

#include <algorithm>
#include <atomic>

using namespace talvenor::test;

namespace {

class SteppedPlayer : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_AUDIO_FIXTURES();
    ASSERT_TRUE(InitBass());
    player.SetDevice(nullOutputDevice());
    player.OnPreloadNext = [this](TUniPlayer *) { events << QStringLiteral("preload@%1").arg(player.PositionMs()); };
    player.OnMix = [this](TUniPlayer *) { events << QStringLiteral("mix@%1").arg(player.PositionMs()); };
    player.OnStop = [this](TUniPlayer *) { events << QStringLiteral("stop@%1").arg(player.PositionMs()); };
    player.OnPauseOnEnd = [this](TUniPlayer *) { events << QStringLiteral("pauseonend@%1").arg(player.PositionMs()); };
    player.OnSilenceDetector = [this](TUniPlayer *) {
      events << QStringLiteral("silence=%1@%2").arg(player.IsSilenceDetected()).arg(player.PositionMs());
    };
    player.OnStatusChanged = [this](TUniPlayer *) { ++statusChanges; };
    player.OnAudioBuffer = [this](const void *, int32_t ASize, TWaveFormatEx AFormat) {
      decodedMs = AFormat.BytesToMs(decodedBytes += ASize);
      return ASize;
    };
  }

  void play(const QString &AFile) {
    player.LoadMedia(AFile);
    ASSERT_TRUE(player.IsLoaded());
    player.Play();
    // The feeder fills the output before the clock moves (the null output stands still meanwhile).
    waitDecoded(std::min<qint64>(qint64(player.DurationMs()), 1000));
  }

  /// Waits until the feeder has decoded AMs since the load. A chunk is handed to the output
  /// after all of its blocks were decoded, so the output may hold up to a chunk (500 ms) less.
  void waitDecoded(qint64 AMs) {
    EXPECT_TRUE(waitFor([&] { return decodedMs.load() >= AMs; }, 30000)) << decodedMs.load() << " ms decoded";
  }

  /// Waits until the output holds the samples of the next step, so that it plays them all and
  /// what the meters read follows the stepped clock however slowly the feeder runs. The feeder
  /// decodes a chunk (half the buffer, at most 500 ms) before it hands it to the output: what it
  /// has decoded, less a chunk, is in the output. Counted from the load: for a test that does not
  /// seek, on a file that runs on past its last step.
  void waitHeld() {
    const qint64 chunk = std::clamp<qint64>(player.IMixer()->GetBufferMs() / 2, 20, 500);
    const qint64 played = qint64(player.IMixer()->GetPositionMs());
    const qint64 wanted = std::min<qint64>(played + 20 + chunk, qint64(player.DurationMs()));
    EXPECT_TRUE(waitFor([&] { return decodedMs.load() >= wanted; }, 30000))
        << decodedMs.load() << " ms decoded, " << played << " ms played";
  }

  /// Moves the clock in 20 ms steps up to the position, running the handlers after each.
  void stepTo(qint64 APosition) {
    while (clockMs < APosition) {
      if (held)  // tests that read the meters or the back end's position
        waitHeld();
      StepAudioClock(20);
      clockMs += 20;
      player.DoPositionTimer();
      player.DoMixTimer();
    }
  }

  ManualClock clock;
  qint64 clockMs = 0;
  /// Each step plays whole: the output holds its samples before the clock moves.
  bool held = false;
  int64_t decodedBytes = 0;  // the feeder's thread only
  std::atomic<int64_t> decodedMs{0};
  QStringList events;
  int statusChanges = 0;
  TUniPlayer player;  // last: its destruction still raises events
};

}  // namespace

TEST_F(SteppedPlayer, PreloadMixAndStopFireOnceEachInOrder) {
  play(fixtures::Path("w16.wav"));  // 3 s
  TSimpleFade fade;
  fade.SetValue(wmOutMix, 1000);  // 1 s before the end: OutMix at 2000 ms
  player.SetSimpleFade(fade);
  player.SetPreloadMs(500);
  stepTo(3500);
  // The mix fires 80 ms before OutMix; the preload 500 ms before that.
  EXPECT_EQ(events, QStringList({"preload@1420", "mix@1920", "stop@0"}));
  EXPECT_EQ(player.Status(), psStop);
  EXPECT_TRUE(player.IsLoaded());
}

TEST_F(SteppedPlayer, StopBeforeTheEndStillRaisesPreloadAndMixOnce) {
  play(fixtures::Path("w16.wav"));
  stepTo(600);
  player.Stop();
  player.Stop();
  EXPECT_EQ(events, QStringList({"preload@600", "mix@600", "stop@0"}));
}

TEST_F(SteppedPlayer, PauseOnEndPausesTheBackEndOnceAndNeverMixes) {
  play(fixtures::Path("w16.wav"));
  TSimpleFade fade;
  fade.SetValue(wmOutMix, 1000);
  fade.SetValue(wmOutVolume, 50000);
  fade.KeepEndVolume = true;  // the end volume must not sound on while paused
  player.SetSimpleFade(fade);
  player.PauseOnEnd = true;
  const int changesBefore = statusChanges;
  stepTo(4000);
  EXPECT_EQ(events, QStringList({"preload@1920", "pauseonend@3000"}));
  EXPECT_EQ(player.Status(), psPause);
  EXPECT_EQ(statusChanges, changesBefore + 1) << "the pause at the end is reported";
  EXPECT_FALSE(player.PauseOnEnd.load());
  EXPECT_NE(player.IMixer()->GetStatus(), psPlay) << "the back end is paused too";
}

TEST_F(SteppedPlayer, PositionNeverRunsBackAndIsPulledForwardAtMost250AfterAStall) {
  play(fixtures::Path("long.wav"));
  // Each step plays whole, so the output has played exactly the first second.
  held = true;
  stepTo(1000);
  held = false;
  EXPECT_EQ(player.PositionMs(), 1000);
  // A stall of 1.5 s of the clock: the clock is re-anchored and the back end pulls it forward
  // by at most 250 ms per update.
  const TDurationMs before = player.PositionMs();
  // The back end plays on while the clock stands: it needs 500 ms queued. The feeder refills the
  // 1 s output whenever it has room for most of a chunk, so it holds more than half of it; how
  // much more depends on when the feeder woke, so only the half is waited for.
  waitDecoded(1500);
  StepAudioClock(1500);
  clockMs += 1500;
  player.DoPositionTimer();
  EXPECT_EQ(player.PositionMs(), before + 250);
  TDurationMs previous = player.PositionMs();
  bool caughtUp = false;
  held = true;
  for (int i = 0; i < 100; ++i) {
    stepTo(clockMs + 20);
    const TDurationMs delta = player.PositionMs() - previous;
    EXPECT_GE(delta, 0);
    EXPECT_LE(delta, 270);
    caughtUp = caughtUp || delta == 20;
    previous = player.PositionMs();
  }
  EXPECT_TRUE(caughtUp);
}

TEST_F(SteppedPlayer, SeeksOutsideTheMediaAreIgnoredAndAPausedSeekHolds) {
  play(fixtures::Path("w16.wav"));
  stepTo(400);
  struct {
    TDurationMs target;
    TDurationMs expected;
  } seeks[] = {{-1, 400}, {3001, 400}, {3000, 3000}, {1000, 1000}};
  player.Pause();
  const qint64 decodedBefore = decodedMs.load();
  for (const auto &s : seeks) {
    player.SetPositionMs(s.target);
    EXPECT_EQ(player.PositionMs(), s.expected) << qint64(s.target);
    EXPECT_EQ(player.Status(), psPause);
  }
  stepTo(clockMs + 200);
  EXPECT_EQ(player.PositionMs(), 1000) << "a paused player stands still";
  player.UnPause();
  waitDecoded(decodedBefore + 1000);  // the output refills after the seek
  stepTo(clockMs + 200);
  EXPECT_EQ(player.PositionMs(), 1200);
}

TEST_F(SteppedPlayer, SilenceDetectorFlipsOnToneSilenceTone) {
  QTemporaryDir dir;
  ASSERT_EQ(runTool("sox",
                    {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "a.wav", "synth", "1", "sine", "1000", "gain",
                     "-6", "pad", "0", "1.5"},
                    dir.path()),
            "");
  ASSERT_EQ(
      runTool("sox",
              {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "b.wav", "synth", "1.5", "sine", "1000", "gain", "-6"},
              dir.path()),
      "");
  ASSERT_EQ(runTool("sox", {"a.wav", "b.wav", "tst.wav"}, dir.path()), "");
  play(dir.filePath("tst.wav"));
  TSimpleFade fade;
  fade.SetValue(wmAutoDelay, 300);
  player.SetSimpleFade(fade);
  held = true;
  stepTo(900);
  EXPECT_FALSE(player.IsSilenceDetected());
  stepTo(2400);
  EXPECT_TRUE(player.IsSilenceDetected());
  stepTo(3400);
  EXPECT_FALSE(player.IsSilenceDetected());
  ASSERT_EQ(events.size(), 2) << events.join(' ').toStdString();
  EXPECT_TRUE(events[0].startsWith("silence=1@13")) << events[0].toStdString();
  EXPECT_TRUE(events[1].startsWith("silence=0@28")) << events[1].toStdString();
}
