#include "audio/player/Audio_BassRelayMixer.h"
#include "audio/player/Audio_DirectShowMixer.h"
#include "tests/player/playertest.h"

#include <QElapsedTimer>

using namespace talvenor::test;

TEST(Relay, OutputStartsABufferLess50MsQueuedAndPausesBelowLess200Ms) {
  TWaveFormatEx f;
  f.Init(2, 16, 44100);
  const int64_t buffer = f.MsToBytes(1000);
  struct {
    bool playing;
    int queuedMs;
    TRelayAction expected;
  } cases[] = {
      {false, 949, TRelayAction::raKeep}, {false, 950, TRelayAction::raPlay}, {false, 1500, TRelayAction::raPlay},
      {true, 800, TRelayAction::raKeep},  {true, 799, TRelayAction::raPause}, {true, 0, TRelayAction::raPause},
      {false, 0, TRelayAction::raKeep},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RelayOutputAction(c.playing, f.MsToBytes(c.queuedMs), buffer, f), c.expected)
        << (c.playing ? "playing, " : "waiting, ") << c.queuedMs << " ms queued";
}

TEST(Relay, ALineThatDeliversNothingFailsAfterABoundedWait) {
  TUniPlayer player;
  player.SetDevice(nullOutputDevice());
  player.BassRelay = false;  // the fallback back end waits for the line's first buffer
  player.BufferMs = 100000;  // a buffer no line fills within the wait
  player.LoadMedia("relay://line/TestLine/100");
  ASSERT_EQ(player.MixerVersion(), uniDirectShow);
  QElapsedTimer timer;
  timer.start();
  EXPECT_THROW(player.Play(), Exception);
  // The wait is the product's own, on the steady clock: never shorter. The upper bound only tells
  // a bounded wait from an endless one: opening the line's capture under the sanitizers and a
  // busy machine's scheduling come on top, so it is six times the wait.
  EXPECT_GE(timer.elapsed(), TDirectShowChannel::RelayWaitMs - 100);
  EXPECT_LT(timer.elapsed(), TDirectShowChannel::RelayWaitMs * 6);
  EXPECT_EQ(player.Status(), psStop);
}
