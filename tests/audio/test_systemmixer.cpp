/*
 * Checks the mixer's volume scales, line part ids and type guesses, its source lookups, and how
 * device lists, capture and the server connection behave when no sound server answers. Volumes run
 * from 0 to 100000 on one side and are decibels or ALSA raw steps on the other. The model test
 * fills the source list by hand, so it depends on no sound card. The last two tests point
 * PULSE_SERVER into a temporary directory and leave it set, which is why they must not share a
 * process with tests that want a real server.
 */
#include "audio/Audio_DSCapture.h"
#include "audio/Audio_SystemMixer.h"
#include "audio/Audio_SystemMixerReaders.h"
#include "audio/PulseAudio.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

// The level counts from the part's maximum and becomes a linear amplitude: -6.0206 dB is
// 10^(-6.0206/20) = 0.5, so 50000, and 12 dB of at most 12 is full volume. At -120 dB the result
// is 0.1 of a step, which ends as 0.
TEST(SystemMixerScales, DecibelLevelsOfLineParts) {
  struct Case {
    double level, maxDb;
    int volume;
  } cases[] = {{0, 0, 100000}, {-6.0206, 0, 50000}, {12, 12, 100000}, {-20, 0, 10000}, {-120, 0, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(LevelDbToVolume(c.level, c.maxDb), c.volume) << c.level;
  EXPECT_DOUBLE_EQ(VolumeToLevelDb(100000, -60, 6), 6);
  // Zero has no finite logarithm, so the floor stands for silence.
  EXPECT_DOUBLE_EQ(VolumeToLevelDb(0, -60, 6), -60);
  EXPECT_NEAR(VolumeToLevelDb(50000, -60, 0), -6.0206, 1e-4);
  // One step of 100000 is -100 dB, so the result is raised to -60.
  EXPECT_DOUBLE_EQ(VolumeToLevelDb(1, -60, 0), -60);  // never below the part's floor
  // A quarter is about -12.04 dB, well above the floor of -96, so the way there and back must not
  // lose a step.
  EXPECT_EQ(LevelDbToVolume(VolumeToLevelDb(25000, -96, 0), 0), 25000);
}

// Both directions cut the fraction off instead of rounding: 32768 of 65535 is 50000.76 and gives
// 50000, and half of 65535 is 32767.5 and gives 32767. The range 5..5 has no width and must yield
// 0 rather than a division by zero.
TEST(SystemMixerScales, RawRangesAsWinmm) {
  struct Case {
    long raw, lo, hi;
    int volume;
  } cases[] = {{32768, 0, 65535, 50000}, {65535, 0, 65535, 100000}, {0, 0, 65535, 0},
               {32768, 0, 65536, 50000}, {0, -10, 10, 50000},       {5, 5, 5, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(AlsaRawToVolume(c.raw, c.lo, c.hi), c.volume) << c.raw << " of " << c.lo << ".." << c.hi;
  EXPECT_EQ(VolumeToAlsaRaw(50000, 0, 65535), 32767);
  EXPECT_EQ(VolumeToAlsaRaw(50000, 0, 65536), 32768);
  // Volumes outside 0 to 100000 are held at the ends of the raw range, here the top and below the
  // bottom one, which may be negative.
  EXPECT_EQ(VolumeToAlsaRaw(250000, 0, 31), 31);
  EXPECT_EQ(VolumeToAlsaRaw(-5, -10, 10), -10);
}

TEST(SystemMixerScales, LinePartIdsAndTypes) {
  // The id is the device name, a dot and eight upper-case hex digits in braces. It must come out
  // the same for equal arguments, and the last argument tells apart two parts of the same name on
  // one device.
  const QString id = LinePartID("alsa_output.pci-0000_00_1b.0.analog-stereo", "Master", 0);
  EXPECT_TRUE(id.startsWith("alsa_output.pci-0000_00_1b.0.analog-stereo.{"));
  EXPECT_TRUE(QRegularExpression("\\.\\{[0-9A-F]{8}\\}$").match(id).hasMatch()) << id.toStdString();
  EXPECT_NE(id, LinePartID("alsa_output.pci-0000_00_1b.0.analog-stereo", "Master", 1));
  EXPECT_EQ(id, LinePartID("alsa_output.pci-0000_00_1b.0.analog-stereo", "Master", 0));

  // Unknown and undefined are different answers: beepers give the first, the capture control the
  // second.
  EXPECT_EQ(AlsaSourceType("Beep"), xpstUnknown);
  EXPECT_EQ(AlsaSourceType("PC Speaker"), xpstUnknown);
  EXPECT_EQ(AlsaSourceType("Front Mic Boost"), xpstMicrophone);
  EXPECT_EQ(AlsaSourceType("Line"), xpstLine);
  EXPECT_EQ(AlsaSourceType("Headphone"), xpstWaveOut);
  EXPECT_EQ(AlsaSourceType("Capture"), xpstUndefined);
  EXPECT_EQ(EndpointFactorOf("Headphone"), w7etHeadphones);
  EXPECT_EQ(EndpointFactorOf(""), w7etUnknown);
}

TEST(SystemMixerModel, FindsSourcesByIdNameAndType) {
  TAudioMixer mixer(nullptr, "Card");
  TAudioDestination rec(&mixer, "[Record]", adtInput), play(&mixer, "[Playback]", adtOutput);
  struct Src {
    const char *id, *name;
    TAudioDestination *dest;
    TAudioSourceType type;
  } srcs[] = {{"a", "Aux", &rec, astLine}, {"b", "Line In", &rec, astLine}, {"", "Line Out", &play, astLine}};
  TSystemMixers model;
  // Drops whatever the constructor may have listed, so that only the three sources below can be
  // found.
  model.AllSources.Clear();
  TAudioSources owned;
  for (const Src &s : srcs) {
    auto src = std::make_unique<TAudioSource>();
    src->ID = s.id;
    src->Name = s.name;
    src->FullName = "Card\\" + s.dest->Name + "\\" + s.name;
    src->Destination = s.dest;
    src->SourceType = s.type;
    // The ownership goes to owned; the model's list only gets what Add returns for the source.
    model.AllSources.Add(owned.Add(std::move(src)));
  }
  // Aux wins although "line" is the first name asked for and would fit Line In: Aux stands earlier
  // in the source list.
  EXPECT_EQ(model.FindSourceByType(adtInput, astLine, {"line", "aux"})->Name, "Aux");
  EXPECT_EQ(model.FindSourceByType(adtInput, astLine, {"LINE"})->Name, "Line In");
  // When no name fits, a source of the right direction and type is still returned; without one of
  // that type the answer is null, as the next line shows.
  EXPECT_EQ(model.FindSourceByType(adtOutput, astLine, {"nothing"})->Name, "Line Out");
  EXPECT_EQ(model.FindSourceByType(adtOutput, astMicrophone, {}), nullptr);
  // A blank id is passed over and the full name decides, without regard to case. An id that
  // matches nothing falls back to the full name in the same way, as "zzz" does below.
  EXPECT_EQ(model.FindSource("  ", "card\\[playback]\\line out")->Name, "Line Out");
  EXPECT_EQ(model.FindSource("B", "")->Name, "Line In");
  EXPECT_EQ(model.FindSource("zzz", "CARD\\[RECORD]\\AUX")->Name, "Aux");
  EXPECT_EQ(model.FindSourceByID(""), nullptr);  // ALSA sources have no ID
  // Since owned is declared after model, it is destroyed first; the list is emptied so that it
  // does not outlive its sources.
  model.AllSources.Clear();

  // Sources sort by name ordinally: upper case first.
  TAudioSources sorted;
  for (const char *n : {"beta", "Zulu", "alpha"}) {
    auto s = std::make_unique<TAudioSource>();
    s->Name = n;
    sorted.Add(std::move(s));
  }
  sorted.Sort();
  EXPECT_EQ(sorted[0]->Name, "Zulu");
  EXPECT_EQ(sorted[2]->Name, "beta");
}

// ---------------------------------------------------------------------------------------------
// Without a sound server (each case runs in a process of its own under ctest)

TEST(WithoutSoundServer, PlayListFallsBackToTheNullOutput) {
  QTemporaryDir dir;
  // Nothing is ever created at this path, so the connection is refused.
  qputenv("PULSE_SERVER", ("unix:" + dir.filePath("none")).toUtf8());
  QElapsedTimer clock;
  clock.start();
  TMixerDevices play(eRender), capture(eCapture);
  FillMixerDevices(play);
  FillMixerDevices(capture);
  // A refused connection is told at once: a wait would last the connect time-out.
  EXPECT_LT(clock.elapsed(), TPulseAudio::ConnectTimeoutMs);
  ASSERT_EQ(play.Count(), 2);
  EXPECT_TRUE(play[1]->IsNullOutput());
  EXPECT_EQ(play.FindDevice("/Default", true, false), play[1]);
  EXPECT_EQ(capture.Count(), 1);
  EXPECT_FALSE(capture.HasReal());

  TDSCapture cap(2, 16, 44100);
  EXPECT_FALSE(cap.Start(true));
  EXPECT_TRUE(cap.LastError().startsWith("(-2005401480) No sound driver is available for use\r\nDevice: "))
      << cap.LastError().toStdString();
  EXPECT_FALSE(cap.Active());
  EXPECT_EQ(cap.CanReadBytes(), 0);

  TSystemMixers model;
  EXPECT_EQ(model.Mixer7(), nullptr);
  ASSERT_NE(model.MixerXP(), nullptr);  // the ALSA reader stands in
}

namespace {

/// Takes (and closes) the connections waiting on a listening socket; their count.
int pendingConnections(int AListening) {
  int count = 0;
  // The listening socket must be non-blocking, or accept4 would wait for ever once the queue is
  // empty; the flags passed here apply to the accepted connections only.
  for (int c; (c = accept4(AListening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; ++count)
    close(c);
  return count;
}

}  // namespace

TEST(WithoutSoundServer, HungServerGivesUpAfterTheTimeOut) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("hung").toUtf8();
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The structure is zeroed and one byte is held back, so the path keeps its terminating zero.
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  // The kernel completes connections into the backlog by itself, so the client gets through and
  // then waits for a reply.
  ASSERT_EQ(listen(fd, 4), 0);  // accepts connections, never answers
  ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
  qputenv("PULSE_SERVER", "unix:" + path);

  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(TPulseAudio::Instance().Connect(700));
  // The time-out is a lower bound on the steady clock. Above it, a busy machine may wake the
  // waiting thread late and tear the connection down slowly; 5 s tell a time-out that holds from
  // a wait for a server that never answers.
  EXPECT_GE(clock.elapsed(), 600);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(TPulseAudio::Instance().LastErrorCode(), PA_ERR_TIMEOUT);
  // This also empties the queue, so the count after the second call shows new connections only.
  EXPECT_GE(pendingConnections(fd), 1);
  // A second call inside the retry pause does not try again: no new connection arrives.
  EXPECT_FALSE(TPulseAudio::Instance().Connect(700));
  EXPECT_EQ(TPulseAudio::Instance().LastErrorCode(), PA_ERR_TIMEOUT);
  EXPECT_EQ(pendingConnections(fd), 0);
  close(fd);
}
