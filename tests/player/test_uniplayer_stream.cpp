// Internet streams from a loopback radio (tests/player/icyserver.h), played on the null output.

#include "audio/BassDll.h"
#include "audio/player/Audio_BassMixer.h"
#include "foundation/Text_Functions.h"
#include "tests/player/icyserver.h"
#include "tests/player/playertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace talvenor::test;

namespace {

class StreamPlayer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(InitBass());
    ASSERT_TRUE(dir.isValid());
    // 20 s of tone at 128 kbit/s: about 40 blocks of 8192 bytes.
    ASSERT_EQ(
        runTool("sox",
                {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "t.wav", "synth", "20", "sine", "440", "gain", "-6"},
                dir.path()),
        "");
    ASSERT_EQ(runTool("lame", {"--quiet", "-b", "128", "t.wav", "t.mp3"}, dir.path()), "");
    QFile f(dir.filePath("t.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    mp3 = f.readAll();
    player.SetDevice(nullOutputDevice());
    player.OnAudioBuffer = [this](const void *, int32_t ASize, TWaveFormatEx) {
      bytes += ASize;
      return ASize;
    };
  }

  /// Serves events until the decoded count grows by ABytes.
  bool decodes(int64_t ABytes, int ATimeoutMs) {
    const int64_t start = bytes.load();
    return waitFor([&] { return bytes.load() - start >= ABytes; }, ATimeoutMs);
  }

  QTemporaryDir dir;
  QByteArray mp3;
  std::atomic<int64_t> bytes{0};
  TUniPlayer player;  // last: its threads use the fields above
};

}  // namespace

TEST_F(StreamPlayer, TitlesKeepTheirSemicolonsAndComeInTheAnsiCodePage) {
  const QByteArray cyrillic = StringToAnsi(QStringLiteral("StreamTitle='Кино - Группа крови';"));
  IcyServer server(mp3, {"StreamTitle='AC;DC - Back in Black';StreamUrl='';", "", cyrillic},
                   [](int) { return IcyServer::Plan(); });
  player.LoadMedia(server.Url());
  EXPECT_EQ(player.MixerVersion(), uniStream);
  EXPECT_TRUE(player.IsMaxDuration());
  player.Play();
  EXPECT_TRUE(waitFor([&] { return player.Meta().Info_StreamTitle() == "AC;DC - Back in Black"; }, 5000))
      << player.Meta().Info_StreamTitle().toStdString();
  EXPECT_TRUE(waitFor([&] { return player.Meta().Info_StreamTitle() == QStringLiteral("Кино - Группа крови"); }, 5000))
      << player.Meta().Info_StreamTitle().toStdString();
  EXPECT_TRUE(player.Meta().Info_Codec().startsWith("MP3"));
  EXPECT_EQ(player.DurationMs(), TDurationMs::Max());
}

TEST_F(StreamPlayer, AStallOfFourSecondsIsSatOut) {
  // Four blocks, about 2 s of sound, before the stall: the second of them decoded is then no
  // race against the decoder holding back its last frames.
  IcyServer server(mp3, {}, [](int) {
    IcyServer::Plan plan;
    plan.stallAfterBlock = 4;
    plan.stallMs = 4000;
    return plan;
  });
  player.LoadMedia(server.Url());
  player.Play();
  ASSERT_TRUE(decodes(176400, 5000));
  // The server sends the next block 4 s after the last one by the steady clock, a second within
  // the player's 5 s limit: that second is the margin a busy machine has to deliver it.
  waitFor([] { return false; }, 4000);  // the stall
  EXPECT_TRUE(decodes(176400, 15000)) << "plays on after the stall";
  EXPECT_EQ(server.Connections(), 1) << "no reconnect within 5 s";
}

TEST_F(StreamPlayer, AStallOfSixSecondsReconnectsAndPlaysAgain) {
  IcyServer server(mp3, {}, [](int AConnection) {
    IcyServer::Plan plan;
    if (AConnection == 1) {
      // About 2 s of sound, as above, then a silence of six seconds as heard: the stall is only
      // noticed once the sound before it has played.
      plan.stallAfterBlock = 4;
      plan.stallMs = 8000;
      plan.closeAfterStall = true;
    }
    return plan;
  });
  player.LoadMedia(server.Url());
  player.Play();
  ASSERT_TRUE(decodes(176400, 5000));
  EXPECT_TRUE(waitFor([&] { return server.Connections() == 2; }, 12000));
  // A loaded machine takes a while to open the stream again and buffer it: the point is that
  // it plays again, not how fast.
  EXPECT_TRUE(decodes(176400, 15000)) << "plays again after the reconnect";
  EXPECT_EQ(player.Status(), psPlay);
}

TEST_F(StreamPlayer, StopDuringAReconnectIsSilentAndFinal) {
  IcyServer server(mp3, {}, [](int AConnection) {
    IcyServer::Plan plan;
    if (AConnection == 1) {
      plan.stallAfterBlock = 1;
      plan.stallMs = 60000;
    } else {
      plan.neverAnswer = true;  // the reconnect hangs
    }
    return plan;
  });
  player.LoadMedia(server.Url());
  player.Play();
  ASSERT_TRUE(waitFor([&] { return server.Connections() == 2; }, 12000));
  QElapsedTimer timer;
  timer.start();
  player.Stop();
  // A Stop that waited for the hanging reconnect would take its connection's 15 s time limit.
  EXPECT_LT(timer.elapsed(), 10000) << "Stop does not wait for the hanging reconnect";
  const int64_t after = bytes.load();
  waitFor([] { return false; }, 2500);
  EXPECT_EQ(bytes.load(), after) << "nothing plays after Stop";
  EXPECT_EQ(player.IMixer()->GetStatus(), psStop);
  EXPECT_EQ(server.Connections(), 2) << "no further reconnect";
}

TEST_F(StreamPlayer, OpeningHasATimeLimitAndStopAbandonsIt) {
  IcyServer server(mp3, {}, [](int) {
    IcyServer::Plan plan;
    plan.neverAnswer = true;
    return plan;
  });
  TBassMixer::StreamOpenTimeoutMs = 1500;
  QElapsedTimer timer;
  timer.start();
  player.LoadMedia(server.Url());
  // The limit, not the connection's own 15 s: 10 s leave a busy machine room above the 1.5 s.
  EXPECT_GE(timer.elapsed(), 1400);
  EXPECT_LT(timer.elapsed(), 10000);
  EXPECT_FALSE(player.Meta().Info_Error().isEmpty());

  // Stop while the stream opens (the event loop runs meanwhile): the opening is abandoned at once,
  // not when a limit of a minute ends it.
  TBassMixer::StreamOpenTimeoutMs = 60000;
  player.CloseMedia();
  QTimer::singleShot(300, [&] { player.Stop(); });
  timer.restart();
  player.LoadMedia(server.Url() + "?second");
  TBassMixer::StreamOpenTimeoutMs = 10000;
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(player.Status(), psStop);
  EXPECT_EQ(bytes.load(), 0);
}

TEST_F(StreamPlayer, AnOpeningGivenUpEndsItsConnectionAndNothingOutlivesTheBackEnd) {
  IcyServer server(mp3, {}, [](int) {
    IcyServer::Plan plan;
    plan.neverAnswer = true;
    return plan;
  });
  TBassMixer::StreamOpenTimeoutMs = 300;
  {
    const auto mixer = std::make_shared<TBassMixer>();
    mixer->LoadMedia(server.Url());
    EXPECT_FALSE(mixer->Meta().Info_Error().isEmpty());
    mixer->LoadMedia(server.Url() + "?again");
  }
  TBassMixer::StreamOpenTimeoutMs = 10000;
  // Both connections end within moments, not after the connection's own 15 s time limit.
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_TRUE(waitFor([&] { return server.ClosedByClient() == 2; }, 3000)) << server.ClosedByClient();
}

TEST_F(StreamPlayer, ARedirectToAFileIsRefused) {
  IcyServer server(mp3, {}, [](int) {
    IcyServer::Plan plan;
    plan.redirect = "file:///etc/hostname";
    return plan;
  });
  player.LoadMedia(server.Url());
  EXPECT_FALSE(player.Meta().Info_Error().isEmpty());
  player.Play();
  EXPECT_EQ(player.Status(), psPlay) << "the reconnect keeps trying";
  waitFor([] { return false; }, 1000);
  EXPECT_EQ(bytes.load(), 0);
}
