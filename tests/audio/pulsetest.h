#pragma once

// Helpers of the tests that play and capture through the private sound server that
// tools/run-tests.sh starts (sinks "out" and "feed", source "line" hearing "feed").

#include "tests/support/testsupport.h"

#include <QProcess>
#include <QTemporaryFile>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace talvenor::test {

/// Only the private server: never the user's own (its volumes would change).
inline bool privatePulse() { return qEnvironmentVariableIsSet("TALVENOR_TEST_PULSE"); }

/// The standard output of pactl with the arguments (trimmed).
inline QString pactl(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("pactl"), args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// Puts the test devices back to full volume, unmuted.
inline void resetTestVolumes() {
  if (!privatePulse())
    return;
  for (const char *kind : {"sink", "source"}) {
    const QString device = QLatin1String(kind) == QLatin1String("sink") ? "out" : "line";
    pactl({QStringLiteral("set-%1-volume").arg(kind), device, "100%"});
    pactl({QStringLiteral("set-%1-mute").arg(kind), device, "0"});
  }
}

/// A test on the sound server: the test devices start and end at full volume, unmuted.
class PulseFixture : public ::testing::Test {
protected:
  void SetUp() override { resetTestVolumes(); }
  void TearDown() override { resetTestVolumes(); }
};

/// 16-bit stereo PCM at 44100 Hz: silence, then a 440 Hz tone at half scale, then silence.
/// AChannels picks the channels that carry the tone: 1 left, 2 right, 3 both.
inline QByteArray tonePcm(int silenceMs, int toneMs, int afterMs, int AChannels = 3) {
  const int rate = 44100;
  // In 64 bits: a minute of samples in milliseconds passes what an int holds.
  const qsizetype silence = qsizetype(rate) * silenceMs / 1000, tone = qsizetype(rate) * toneMs / 1000,
                  after = qsizetype(rate) * afterMs / 1000;
  QByteArray pcm(qsizetype(silence + tone + after) * 4, '\0');
  auto *s = reinterpret_cast<int16_t *>(pcm.data());
  for (int i = 0; i < tone; ++i) {
    const auto v = int16_t(16384 * std::sin(2 * M_PI * 440.0 * i / rate));
    s[2 * (silence + i)] = (AChannels & 1) ? v : 0;
    s[2 * (silence + i) + 1] = (AChannels & 2) ? v : 0;
  }
  return pcm;
}

/// Plays PCM into the sink "feed" in real time through pacat (which the source "line" hears).
class ToneFeeder {
public:
  /// pacat reads the PCM from a file of its own, so a test that blocks (a capture starting on a
  /// busy machine) never lets the feed run dry. `latencyMs` is what the server holds of it: a feed
  /// that must not fall silent on a busy machine asks for more than a scheduler's delay.
  explicit ToneFeeder(const QByteArray &pcm, int latencyMs = 20) {
    if (pcm_.open()) {
      pcm_.write(pcm);
      pcm_.flush();
    }
    process_.start(QStringLiteral("pacat"),
                   {QStringLiteral("-d"), QStringLiteral("feed"), QStringLiteral("--latency-msec=%1").arg(latencyMs),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                    pcm_.fileName()});
    process_.waitForStarted(5000);
  }
  ~ToneFeeder() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool started() const { return process_.state() != QProcess::NotRunning; }
  /// Waits until the feeder has played everything.
  bool finish(int timeoutMs) {
    return waitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
  }

private:
  QTemporaryFile pcm_;
  QProcess process_;
};

}  // namespace talvenor::test

/// Skips outside the private sound server, fails in CI without it.
#define TALVENOR_REQUIRE_PULSE()                                                        \
  do {                                                                                  \
    if (!::talvenor::test::privatePulse()) {                                            \
      if (::talvenor::test::runningInCi())                                              \
        FAIL() << "no test sound server: run the tests through tools/run-tests.sh";     \
      GTEST_SKIP() << "no test sound server: run the tests through tools/run-tests.sh"; \
    }                                                                                   \
  } while (0)
