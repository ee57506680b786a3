// The player on the private sound server: files and relay lines heard on out.monitor.

#include "audio/BassDll.h"
#include "tests/audio/pulsetest.h"
#include "tests/player/playertest.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

using namespace talvenor::test;

namespace {

/// Records out.monitor into a raw file while alive.
class MonitorRecorder {
public:
  explicit MonitorRecorder(const QString &AFile) : file_(AFile) {
    process_.setStandardOutputFile(AFile);
    process_.start(
        "parec", {"-d", "out.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw", "--latency-msec=20"});
    process_.waitForStarted(5000);
  }
  /// Waits until the recording runs: the sink never sleeps, so its monitor delivers (silence)
  /// as soon as parec is connected. A loaded machine may take a while to get there.
  bool waitRecording(int AMs = 10000) {
    return waitFor([&] { return QFileInfo(file_).size() > 0; }, AMs);
  }
  /// True once a sample louder than ALevel (of 32768) has been recorded.
  bool heardLouderThan(int ALevel) {
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(scanned_))
      return false;
    const QByteArray raw = f.readAll();
    const qsizetype samples = raw.size() / 2;
    scanned_ += samples * 2;
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    return std::any_of(s, s + samples, [&](int16_t v) { return std::abs(int(v)) > ALevel; });
  }
  ~MonitorRecorder() { stop(); }
  void stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      process_.waitForFinished(5000);
    }
  }
  /// The peak level in dB of what was recorded ("sox … stats"); -200 when nothing.
  double peakDb() {
    stop();
    QProcess sox;
    sox.start("sox", {"-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", file_, "-n", "stats"});
    sox.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(sox.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(R"(Pk lev dB\s+(-?[\d.]+|-inf))").match(out);
    return m.hasMatch() && m.captured(1) != "-inf" ? m.captured(1).toDouble() : -200;
  }

private:
  QString file_;
  QProcess process_;
  qint64 scanned_ = 0;  ///< bytes of the file heardLouderThan has looked at
};

}  // namespace

class PulsePlayer : public PulseFixture {};

TEST_F(PulsePlayer, AFileIsHeardOnTheChosenSink) {
  TALVENOR_REQUIRE_PULSE();
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  UpdateBassDevices();
  QTemporaryDir dir;
  TUniPlayer player;
  player.SetDevice(BassPlayDevices().DeviceByID("out"));
  player.LoadMedia(fixtures::Path("w16.wav"));  // silence, tone, silence
  MonitorRecorder recorder(dir.filePath("out.raw"));
  ASSERT_TRUE(recorder.waitRecording());
  player.Play();
  // The player's own position runs with the clock from Play on; what was heard is the back end's
  // (the sound server's) position, which lags when a loaded machine starts the stream late. The
  // tone (1 s to 2 s) has been played once that passes 2.2 s. The player's position is the one
  // its 20 ms tick last took, so it follows within a tick or two.
  ASSERT_TRUE(waitFor([&] { return player.IMixer()->GetPositionMs() >= 2200; }, 15000));
  EXPECT_TRUE(waitFor([&] { return player.PositionMs() >= 2200; }, 2000)) << player.PositionMs();
  EXPECT_GT(player.GetMaxMeter(0, false), 8000) << "the meters read what was played";
  player.Stop();
  EXPECT_GT(recorder.peakDb(), -12);
}

TEST_F(PulsePlayer, ARelayLineCarriesTheFeedToTheOutput) {
  TALVENOR_REQUIRE_PULSE();
  ASSERT_TRUE(InitBass());
  UpdateBassDevices();
  struct {
    bool bassRelay;
    TUniMixerVersion version;
  } cases[] = {{true, uniBassRelay}, {false, uniDirectShow}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bassRelay ? "relay back end" : "fallback back end");
    QTemporaryDir dir;
    TUniPlayer player;
    player.BassRelay = c.bassRelay;
    player.SetDevice(BassPlayDevices().DeviceByID("out"));
    player.LoadMedia("relay://line/TestLine/100");
    ASSERT_EQ(player.MixerVersion(), c.version);
    MonitorRecorder recorder(dir.filePath("out.raw"));
    ASSERT_TRUE(recorder.waitRecording());
    // A tone longer than any start-up of a busy machine; what counts is that it is heard.
    ToneFeeder feeder(tonePcm(0, 60000, 0));
    ASSERT_TRUE(feeder.started());
    player.Play();
    EXPECT_EQ(player.DurationMs(), TDurationMs::Max());
    // -12 dB: 8231 of 32768.
    EXPECT_TRUE(waitFor([&] { return recorder.heardLouderThan(8231); }, 30000)) << "the output played the line";
    player.Stop();
    EXPECT_GT(recorder.peakDb(), -12) << "the tone of the feed arrives on the output";
  }
}

TEST_F(PulsePlayer, ThePositionStandsWhilePausedAndFollowsASeekAfterAReload) {
  TALVENOR_REQUIRE_PULSE();
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  UpdateBassDevices();
  const QString file = fixtures::Path("long.wav");
  TUniPlayer player;
  player.SetDevice(BassPlayDevices().DeviceByID("out"));
  const auto mixerMs = [&] { return qint64(player.IMixer()->GetPositionMs()); };
  player.LoadMedia(file);
  player.Play();
  ASSERT_TRUE(waitFor([&] { return mixerMs() >= 300; }, 10000));
  player.Stop();
  player.LoadMedia(file);  // the same file again: the back end opens a new output stream
  player.Play();
  ASSERT_TRUE(waitFor([&] { return mixerMs() >= 500; }, 10000));
  player.Pause();
  waitFor([] { return false; }, 100);  // the sound server takes the cork
  const qint64 pausedMixer = mixerMs();
  const qint64 pausedPlayer = qint64(player.PositionMs());
  waitFor([] { return false; }, 700);
  EXPECT_LE(std::abs(mixerMs() - pausedMixer), 20) << "the back end's position stands while paused";
  EXPECT_LE(std::abs(qint64(player.PositionMs()) - pausedPlayer), 20) << "the player's position stands while paused";
  player.UnPause();
  // Timed from the asking: on a loaded machine the seek call itself may take a while, and what it
  // starts may be heard before it returns.
  const qint64 seekAt = AudioClockMs();
  player.SetPositionMs(3000);
  waitFor([] { return false; }, 300);
  // What has been heard since the seek is at most the time gone by (a loaded machine may start it
  // late, never early).
  const qint64 since = AudioClockMs() - seekAt;
  EXPECT_GE(mixerMs(), 3000);
  EXPECT_LE(mixerMs(), 3000 + since + 20);
  EXPECT_LE(qint64(player.PositionMs()), 3000 + since + 40);
  player.Stop();
}
