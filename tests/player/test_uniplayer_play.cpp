#include "tests/player/playertest.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace talvenor::test;

TEST(UniPlayerPlay, AFilePlaysOnTheNullOutputInRealTime) {
  REQUIRE_AUDIO_FIXTURES();
  TUniPlayer player;
  player.SetDevice(nullOutputDevice());
  std::atomic<int64_t> bytes{0};
  player.OnAudioBuffer = [&](const void *, int32_t ASize, TWaveFormatEx) {
    bytes += ASize;
    return ASize;
  };
  player.LoadMedia(fixtures::Path("w16.wav"));
  ASSERT_TRUE(player.IsLoaded());
  EXPECT_EQ(player.MixerVersion(), uniBass);
  EXPECT_EQ(player.DurationMs(), 3000);
  player.Play();
  EXPECT_EQ(player.Status(), psPlay);
  ASSERT_TRUE(waitFor([&] { return player.PositionMs() >= 400; }, 3000));
  EXPECT_GT(bytes.load(), 0);
  EXPECT_LT(player.PositionMs(), 1500);  // real time, not as fast as it decodes
  player.Stop();
  EXPECT_EQ(player.Status(), psStop);
  EXPECT_TRUE(player.IsLoaded());
}

TEST(UniPlayerPlay, TheTimedJobsRaiseTheEndOfPlayEventsOnTimeInRealTime) {
  // The mix and position jobs share one timer thread: the mix job's events wait for the main
  // thread, and the position still comes on time around them.
  REQUIRE_AUDIO_FIXTURES();
  TUniPlayer player;
  player.SetDevice(nullOutputDevice());
  QStringList events;
  QList<qint64> positions;
  bool onMainThread = true;
  auto record = [&](const char *AName) {
    return [&, AName](TUniPlayer *) {
      events << QLatin1String(AName);
      positions << qint64(player.PositionMs());
      onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
  };
  player.OnPreloadNext = record("preload");
  player.OnMix = record("mix");
  player.OnStop = record("stop");
  player.LoadMedia(fixtures::Path("w16.wav"));  // 3 s
  TSimpleFade fade;
  fade.SetValue(wmOutMix, 1000);  // OutMix at 2000 ms: the mix 80 ms before, the preload 500 ms before that
  player.SetSimpleFade(fade);
  player.SetPreloadMs(500);
  player.Play();
  ASSERT_TRUE(waitFor([&] { return player.Status() == psStop; }, 10000));
  ASSERT_EQ(events, QStringList({"preload", "mix", "stop"}));
  EXPECT_TRUE(onMainThread);
  // A loaded machine may wake the thread late; the events still come in a few steps.
  EXPECT_GE(positions[0], 1420);
  EXPECT_LT(positions[0], positions[1]);
  EXPECT_GE(positions[1], 1920);
  EXPECT_LT(positions[1], 2500);
}
