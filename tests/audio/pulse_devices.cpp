// Device lists and system mixer volumes on the private sound server.

#include "audio/Audio_MixerDevice.h"
#include "audio/Audio_SystemMixer.h"
#include "audio/Audio_SystemMixerReaders.h"
#include "audio/PulseAudio.h"
#include "tests/audio/pulsetest.h"

#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>

using namespace talvenor::test;

namespace {
// Device names in list order, with a star after the one marked as system default, so one
// comparison checks order and mark together.
QStringList names(const TMixerDevices &list) {
  QStringList result;
  for (TMixerDevice *d : list)
    result << d->Name + (d->SystemDefault() ? "*" : "");
  return result;
}

/// The first volume percentage pactl prints for a sink or source ("... 50% ...").
QStringList percents(const QString &pactlOutput) {
  // Each match is collected in text order, so a stereo sink at 80% and 40% gives {"80", "40"}.
  QStringList result;
  auto it = QRegularExpression("(\\d+)%").globalMatch(pactlOutput);
  while (it.hasNext())
    result << it.next().captured(1);
  return result;
}

class SoundServer : public PulseFixture {};
}  // namespace

TEST_F(SoundServer, ListsAndDefaultMarks) {
  TALVENOR_REQUIRE_PULSE();
  TMixerDevices play(eRender), capture(eCapture);
  FillMixerDevices(play);
  FillMixerDevices(capture);
  // "Default" and "Null Output" are entries of the list itself, around the server's two sinks.
  EXPECT_EQ(names(play), (QStringList{"Default", "TestFeed", "TestOut*", "Null Output"}));
  EXPECT_EQ(names(capture), (QStringList{"Default", "TestLine*"}));  // no monitors
  EXPECT_EQ(play[2]->ID, "out");
  // The section is cut from the whole output, so this is the index on its first line: the check
  // relies on "out" being the first sink listed.
  EXPECT_EQ(QString::number(play[2]->Tag), pactl({"list", "short", "sinks"}).section('\t', 0, 0));
  // The name "/Default" resolves to the real device behind it, not to the placeholder entry.
  EXPECT_EQ(play.FindDevice("/Default", true, false)->ID, "out");

  pactl({"set-default-sink", "feed"});
  play.UpdateDefaultDevice();
  EXPECT_EQ(names(play), (QStringList{"Default", "TestFeed*", "TestOut", "Null Output"}));
  EXPECT_EQ(play.FindDevice("/Default", true, false)->ID, "feed");
  // This ID comes back in upper case, unlike the ID of the list entry above.
  EXPECT_EQ(GetDefaultDeviceID(eRender), "FEED");
  // The fixture resets only volumes and mutes, so the test puts the default sink back itself.
  pactl({"set-default-sink", "out"});
  play.UpdateDefaultDevice();
  EXPECT_EQ(play.FindDefault(true, false)->ID, "out");

  // Addresses are compared: both names must give the same list object, not equal copies.
  EXPECT_EQ(&BassPlayDevices(), &DirectShowRenderDevices());
  EXPECT_EQ(&BassRecordDevices(), &DSCaptureDevices());
  EXPECT_EQ(names(DSCaptureDevices()), names(capture));
}

TEST_F(SoundServer, SystemMixerVolumesRoundTripThroughPactl) {
  TALVENOR_REQUIRE_PULSE();
  TSystemMixers model;
  ASSERT_NE(model.Mixer7(), nullptr);
  ASSERT_TRUE(model.Ready());
  TAudioSource *out = model.FindSource("out", "");
  // Without an ID the source is found by its full name, whatever the letter case.
  TAudioSource *line = model.FindSource("", "testline\\[record]\\TESTLINE");
  ASSERT_TRUE(out && line);
  EXPECT_EQ(out->FullName, "TestOut\\[Playback]\\TestOut");
  EXPECT_EQ(line->Destination->DestType, adtInput);
  EXPECT_EQ(out->FStoredVolume, 100000);
  for (TAudioSource *s : model.AllSources)
    EXPECT_FALSE(s->Name.contains("Monitor")) << s->FullName.toStdString();

  // Volumes run from 0 to 100000, so 1000 units are one percent.
  out->SetVolume(50000);
  EXPECT_EQ(percents(pactl({"get-sink-volume", "out"})), (QStringList{"50", "50"}));
  pactl({"set-sink-volume", "out", "25%"});
  EXPECT_EQ(out->Volume(), 25000);
  // The balance stays when the volume is written.
  pactl({"set-sink-volume", "out", "80%", "40%"});
  // The value applies to the louder channel: 80% becomes 40%, and the other is halved with it,
  // from 40% to 20%.
  out->SetVolume(40000);
  EXPECT_EQ(percents(pactl({"get-sink-volume", "out"})), (QStringList{"40", "20"}));
  out->SetVolume(250000);  // clamped
  EXPECT_EQ(out->Volume(), 100000);

  line->SetMute(true);
  EXPECT_EQ(pactl({"get-source-mute", "line"}), "Mute: yes");
  // Changed behind the model's back: Mute() has to see the server's state, not the value set
  // above.
  pactl({"set-source-mute", "line", "0"});
  EXPECT_FALSE(line->Mute());

  // Stored state: saved, changed, restored.
  QTemporaryDir dir;
  const QString file = dir.filePath("Mixers.ini");
  out->SetVolume(60000);
  model.SaveToFile(file, true);
  EXPECT_TRUE(readFile(file).contains("[Mixers]\r\nID="));
  // Moves the channels away from the saved state, so the 60% seen after the load can only come
  // from the file.
  out->SetVolume(10000);
  model.LoadFromFile(file, true);
  EXPECT_EQ(percents(pactl({"get-sink-volume", "out"})), (QStringList{"60", "30"}));  // balance kept
  // An ID without a name is enough to match the source, and a stored volume beyond the range is
  // clamped to 100000 like a set one.
  writeFile(file, "[Mixers]\r\nID=out\r\nVolume=900000\r\nMute=False\r\n");
  model.LoadFromFile(file, true);
  EXPECT_EQ(out->Volume(), 100000);
}

TEST_F(SoundServer, AlsaReaderAgainstAmixer) {
  TALVENOR_REQUIRE_PULSE();
  TSystemMixers model;
  // ALSA's "pulse" device leads to the same private server, so changes can be checked with pactl
  // as well as amixer. It is named before the update that reads it.
  model.AlsaDevices = QStringList{"pulse"};
  model.UpdateFromAlsa();
  ASSERT_NE(model.MixerXP(), nullptr);
  ASSERT_EQ(model.AllSources.Count(), 2);
  // The order of the two elements is not assumed: one is picked by name, the other is whichever
  // remains.
  TAudioSource *master = model.AllSources[0]->Name == "Master" ? model.AllSources[0] : model.AllSources[1];
  TAudioSource *capture = model.AllSources[0] == master ? model.AllSources[1] : model.AllSources[0];
  ASSERT_EQ(capture->Name, "Capture");
  const QString card = model.Mixers.front()->Name;
  EXPECT_EQ(master->FullName, card + "\\[Playback]\\Master");
  EXPECT_EQ(capture->Destination->DestType, adtInput);
  EXPECT_EQ(master->ID, "");
  EXPECT_EQ(master->SourceType, astSpeakers);
  EXPECT_EQ(master->FStoredVolume, 100000);

  master->SetVolume(50000);
  QProcess amixer;
  amixer.start("amixer", {"-D", "pulse", "sget", "Master"});
  amixer.waitForFinished(10000);
  // The raw scale has 65536 as 100%, so 32768 is 50% and the 16384 set next reads back as 25000.
  EXPECT_TRUE(amixer.readAllStandardOutput().contains("Playback 32768 [50%]"));
  QProcess::execute("amixer", {"-q", "-D", "pulse", "sset", "Master", "16384"});
  EXPECT_EQ(master->Volume(), 25000);
  master->SetMute(true);
  EXPECT_TRUE(master->Mute());
  EXPECT_EQ(pactl({"get-sink-mute", "out"}), "Mute: yes");
  QProcess::execute("amixer", {"-q", "-D", "pulse", "sset", "Master", "unmute"});
  EXPECT_TRUE(master->Mute());  // the cached value until the next read
  // Called for its side effect: reading the volume also refreshes the cached mute.
  master->Volume();
  EXPECT_FALSE(master->Mute());
}

TEST_F(SoundServer, ServerThatStopsAnsweringIsDroppedAndFoundAgain) {
  TALVENOR_REQUIRE_PULSE();
  const pid_t server = pid_t(qEnvironmentVariableIntValue("TALVENOR_TEST_PULSE_PID"));
  // An unset variable reads as 0, and kill() with 0 would stop the test's own process group.
  ASSERT_GT(server, 0);
  TPulseAudio &pulse = TPulseAudio::Instance();
  // Connected before the stop, so the request below waits on a live connection that no longer
  // answers.
  ASSERT_TRUE(pulse.Connect());
  struct Resume {
    pid_t pid;
    // Runs on every way out, also when a failed ASSERT returns early; a server left stopped would
    // block the tests after this one.
    ~Resume() { kill(pid, SIGCONT); }
  } resume{server};
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(pulse.Devices(TPulseDirection::pdSink).empty());
  // The time-out is a lower bound; above it a busy machine may wake the waiting thread late, and
  // twice the time-out still tells it from a wait for the stopped server.
  EXPECT_GE(clock.elapsed(), TPulseAudio::RequestTimeoutMs - 100);
  EXPECT_LT(clock.elapsed(), TPulseAudio::RequestTimeoutMs * 3);
  EXPECT_EQ(pulse.LastErrorCode(), PA_ERR_TIMEOUT);
  clock.restart();
  EXPECT_FALSE(pulse.ServerInfo());  // dropped: no second wait
  // A second wait on the stopped server would last the whole time-out.
  EXPECT_LT(clock.elapsed(), TPulseAudio::RequestTimeoutMs);
  kill(server, SIGCONT);
  // The resumed server may need a moment, so connecting is retried for up to 5 s.
  EXPECT_TRUE(waitFor([&] { return pulse.Connect(); }, 5000));
  EXPECT_EQ(pulse.Devices(TPulseDirection::pdSink).size(), 2u);
}
