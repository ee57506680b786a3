#include "audio/Audio_Clock.h"
#include "audio/Audio_NullOutput.h"
#include "tests/support/testsupport.h"

TEST(NullOutput, ConsumesAtRealTimeAndWaitsAfterAnUnderrun) {
  // On the manual audio clock, which only moves when stepped: the counts are exact.
  SetAudioManualClock(true);
  struct ClockOff {
    ~ClockOff() { SetAudioManualClock(false); }
  } clockOff;
  TWaveFormatEx f;
  f.Init(2, 16, 44100);
  TNullOutput out;
  EXPECT_EQ(out.Write(nullptr, 4000), 0);  // not started
  out.Start(f, 2000);
  EXPECT_EQ(out.WritableBytes(), f.MsToBytes(2000));
  EXPECT_EQ(out.Write(nullptr, f.MsToBytes(1000) + 3), f.MsToBytes(1000));  // whole blocks only
  StepAudioClock(400);
  EXPECT_EQ(out.PlayedMs(), 400);
  EXPECT_EQ(out.PlayedBytes() % 4, 0);

  out.Pause();
  const int64_t paused = out.PlayedBytes();
  StepAudioClock(200);
  EXPECT_EQ(out.PlayedBytes(), paused);
  out.Resume();

  // The second of data runs out; the clock does not bank the time without data.
  StepAudioClock(900);
  EXPECT_EQ(out.PlayedMs(), 1000);
  EXPECT_EQ(out.QueuedBytes(), 0);
  out.Write(nullptr, f.MsToBytes(300));
  EXPECT_EQ(out.QueuedBytes(), f.MsToBytes(300));
  StepAudioClock(150);
  EXPECT_EQ(out.PlayedMs(), 1150);

  out.Stop();
  EXPECT_EQ(out.WritableBytes(), 0);
  EXPECT_FALSE(out.Running());
}
