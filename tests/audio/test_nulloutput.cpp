#include "audio/Audio_NullOutput.h"
#include "tests/support/testsupport.h"

#include <thread>

using namespace std::chrono_literals;

TEST(NullOutput, ConsumesAtRealTimeAndWaitsAfterAnUnderrun) {
  TWaveFormatEx f;
  f.Init(2, 16, 44100);
  TNullOutput out;
  EXPECT_EQ(out.Write(nullptr, 4000), 0);  // not started
  out.Start(f, 2000);
  EXPECT_EQ(out.WritableBytes(), f.MsToBytes(2000));
  EXPECT_EQ(out.Write(nullptr, f.MsToBytes(1000) + 3), f.MsToBytes(1000));  // whole blocks only
  std::this_thread::sleep_for(400ms);
  EXPECT_GE(out.PlayedMs(), 350);
  EXPECT_LE(out.PlayedMs(), 700);  // a busy machine may oversleep
  EXPECT_EQ(out.PlayedBytes() % 4, 0);

  out.Pause();
  const int64_t paused = out.PlayedBytes();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(out.PlayedBytes(), paused);
  out.Resume();

  // The second of data runs out; the clock does not bank the time without data.
  std::this_thread::sleep_for(900ms);
  EXPECT_EQ(out.PlayedMs(), 1000);
  EXPECT_EQ(out.QueuedBytes(), 0);
  out.Write(nullptr, f.MsToBytes(300));
  EXPECT_NEAR(double(out.QueuedBytes()), double(f.MsToBytes(300)), double(f.MsToBytes(30)));
  std::this_thread::sleep_for(150ms);
  EXPECT_GE(out.PlayedMs(), 1120);
  EXPECT_LE(out.PlayedMs(), 1300);

  out.Stop();
  EXPECT_EQ(out.WritableBytes(), 0);
  EXPECT_FALSE(out.Running());
}
