#include "tests/player/playertest.h"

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
