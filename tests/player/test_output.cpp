// The output's refill timing and the feeder's sleep: a playing file wakes its feeder a few times
// a second, while a wake or a stop still reaches it at once.

#include "audio/BassDll.h"
#include "audio/player/Audio_Output.h"
#include "tests/player/playertest.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

using namespace talvenor::test;

TEST(AudioFeeder, SleepsAsLongAsItsStepAsksUntilWokenOrStopped) {
  TAudioFeeder feeder;
  std::atomic<int> steps{0};
  std::atomic<int> answer{-1};
  feeder.StartTimed(
      [&] {
        ++steps;
        return answer.load();
      },
      QStringLiteral("test feeder"));
  ASSERT_TRUE(waitFor([&] { return steps.load() >= 1; }, 30000));
  QThread::msleep(200);
  EXPECT_EQ(steps.load(), 1) << "-1 sleeps until woken";
  answer = 60000;
  feeder.Wake();
  ASSERT_TRUE(waitFor([&] { return steps.load() >= 2; }, 30000));
  QThread::msleep(200);
  EXPECT_EQ(steps.load(), 2) << "a long sleep runs its course unless woken";
  QElapsedTimer t;
  t.start();
  feeder.Stop();
  // The feeder sleeps a minute: half of it leaves a busy machine all the room it needs.
  EXPECT_LT(t.elapsed(), 30000) << "Stop ends a sleeping feeder at once";
  EXPECT_FALSE(feeder.Running());
}

TEST(AudioOutput, TellsWhenTheNullOutputHasRoomForAChunk) {
  ASSERT_TRUE(InitBass());
  ManualClock clock;  // the null output plays only when the test steps the clock
  TAudioOutput out;
  TWaveFormatEx f;
  f.Init(2, 16, 44100);
  const int64_t chunk = f.MsToBytes(250);
  EXPECT_EQ(out.MsUntilWritable(chunk), -1) << "closed";
  out.Open(nullOutputDevice(), f, 1000);
  EXPECT_EQ(out.MsUntilWritable(chunk), 0) << "empty";
  std::vector<char> data(size_t(f.MsToBytes(1000)), 0);
  ASSERT_EQ(out.Write(data.data(), int64_t(data.size())), int64_t(data.size()));
  EXPECT_EQ(out.MsUntilWritable(chunk), -1) << "paused: nothing makes room by itself";
  out.Resume();
  const int64_t ms = out.MsUntilWritable(chunk);
  EXPECT_GE(ms, 250);
  EXPECT_LE(ms, 252);
  EXPECT_LE(out.MsUntilWritable(f.MsToBytes(5000)), 1001) << "at most the whole buffer";
  StepAudioClock(ms);
  EXPECT_GE(out.WritableBytes(), chunk) << "the room is there when the wait ends";
  EXPECT_EQ(out.MsUntilWritable(chunk), 0);
}

TEST(AudioFeeder, APlayingFileWakesItAChunkAtATimeAndASeekAtOnce) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  TUniPlayer player;
  player.SetDevice(nullOutputDevice());
  std::mutex lock;
  std::vector<qint64> blocks;  // ms of each decoded block
  QElapsedTimer clock;
  clock.start();
  player.OnAudioBuffer = [&](const void *, int32_t ASize, TWaveFormatEx) {
    std::lock_guard guard(lock);
    blocks.push_back(clock.elapsed());
    return ASize;
  };
  auto count = [&] {
    std::lock_guard guard(lock);
    return blocks.size();
  };
  player.LoadMedia(fixtures::Path("long.wav"));
  player.Play();
  // A second of blocks fills the buffer; then 1.5 s of sound more are decoded as it plays.
  ASSERT_TRUE(waitFor([&] { return count() >= 20; }, 30000));
  const size_t from = count();
  ASSERT_TRUE(waitFor([&] { return count() >= from + 30; }, 30000));
  size_t refills = 0, n;
  {
    std::lock_guard guard(lock);
    n = blocks.size() - from;
    for (size_t i = from + 1; i < blocks.size(); ++i)
      refills += blocks[i] - blocks[i - 1] > 10 ? 1 : 0;  // a pause between blocks: a new wake-up
  }
  EXPECT_GE(n, 20u) << "1.5 s of sound in blocks of 50 ms";
  EXPECT_LE(refills, 12u) << "refills come a chunk of blocks at a time, not a block per poll";

  // Paused, the feeder sleeps until something needs it: a seek does.
  player.Pause();
  const size_t beforeSeek = count();
  player.SetPositionMs(60000);
  // Nothing else wakes a paused feeder: the refill comes from the seek however late it runs.
  EXPECT_TRUE(waitFor([&] { return count() > beforeSeek; }, 30000)) << "a seek refills the output at once";
  QElapsedTimer t;
  t.start();
  player.UnPause();
  EXPECT_TRUE(waitFor([&] { return player.PositionMs() >= 60100; }, 30000));
  EXPECT_LE(qint64(player.PositionMs()), 60000 + t.elapsed() + 100) << "played on from the seek";
  // Paused with a full output, the feeder sleeps until woken: a close that waited for the end of
  // its sleep would never end.
  player.Pause();
  t.restart();
  player.CloseMedia();
  EXPECT_LT(t.elapsed(), 30000) << "closing does not wait out the feeder's sleep";
}
