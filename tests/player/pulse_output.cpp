// The output's played count on the private sound server, polled against the steady clock: what
// was heard can never be more than the time that went by since Play or a seek, and never less
// than what was told before.

#include "audio/BassDll.h"
#include "audio/player/Audio_Output.h"
#include "tests/audio/pulsetest.h"
#include "tests/player/playertest.h"

#include <chrono>
#include <thread>

using namespace talvenor::test;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point AFrom) {
  return std::chrono::duration<double, std::milli>(Clock::now() - AFrom).count();
}

/// Keeps the output filled with a tone and polls its count every few milliseconds until it has
/// counted AUntilMs more than AFromMs. Each poll's count is checked against the time since
/// AStart (taken before the Resume or Flush that began the run).
class PlayedWatch {
public:
  PlayedWatch(TAudioOutput &AOutput, const QByteArray &APcm) : output_(AOutput), pcm_(APcm) {
    format_ = AOutput.Format();
  }

  void fill() {
    for (int64_t room = output_.WritableBytes(); room > 0; room = output_.WritableBytes()) {
      const int64_t n = std::min<int64_t>(room, pcm_.size() - at_);
      output_.Write(pcm_.constData() + at_, n);
      at_ = (at_ + n) % pcm_.size();
    }
  }

  double playedMs() { return double(output_.PlayedBytes()) * 1000.0 / format_.nAvgBytesPerSec; }

  /// The whole run; false when the count did not get there within a generous deadline.
  bool run(Clock::time_point AStart, double AFromMs, double AUntilMs) {
    double last = AFromMs;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      fill();
      const double played = playedMs();
      const double since = msSince(AStart);
      // One sample of rounding at most: the count is whole blocks of the stream.
      EXPECT_LE(played, AFromMs + since + 0.05) << "ahead of the time since the start, " << since << " ms in";
      EXPECT_GE(played, last) << "ran back, " << since << " ms in";
      if (::testing::Test::HasFailure())
        return true;
      last = played;
      if (played >= AFromMs + AUntilMs)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
  }

private:
  TAudioOutput &output_;
  QByteArray pcm_;
  TWaveFormatEx format_;
  int64_t at_ = 0;
};

}  // namespace

class PulseOutput : public PulseFixture {};

// After a corked wait the sink takes a whole buffer at once when the stream starts, and after a
// flush it still plays what it held: neither counts as heard before it is.
TEST_F(PulseOutput, ThePlayedCountNeverRunsAheadOfTheClockNorBack) {
  TALVENOR_REQUIRE_PULSE();
  ASSERT_TRUE(InitBass());
  UpdateBassDevices();
  TWaveFormatEx format;
  format.Init(2, 16, 44100);
  TAudioOutput output;
  output.Open(BassPlayDevices().DeviceByID("out"), format, 1000);
  PlayedWatch watch(output, tonePcm(0, 1000, 0));
  watch.fill();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the corked wait of a loaded file

  SCOPED_TRACE("Play after the corked wait");
  auto start = Clock::now();
  output.Resume();
  ASSERT_TRUE(watch.run(start, 0, 1200));
  if (HasFailure())
    return;

  SCOPED_TRACE("a seek while playing");
  start = Clock::now();
  output.Flush();
  ASSERT_TRUE(watch.run(start, 0, 1200));
  if (HasFailure())
    return;

  SCOPED_TRACE("a seek while paused");
  output.Pause();
  const double paused = watch.playedMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(watch.playedMs(), paused) << "the count stands while paused";
  output.Flush();
  EXPECT_EQ(watch.playedMs(), 0);
  watch.fill();
  start = Clock::now();
  output.Resume();
  ASSERT_TRUE(watch.run(start, 0, 1200));
  output.Close();
}
