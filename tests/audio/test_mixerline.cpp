#include "audio/Audio_MixerLine.h"
#include "tests/support/testsupport.h"

namespace {
// Leaves LineType alone, so the type given to the constructor still decides what the line writes.
void fill(TMixerLine &line, const QString &captureId, const QString &captureName, const QString &mixerId,
          const QString &mixerName, int volume, bool mute) {
  line.Capture().ID = captureId;
  line.Capture().Name = captureName;
  line.Mixer().ID = mixerId;
  line.Mixer().Name = mixerName;
  line.MixerVolumePercent = volume;
  line.Mute = mute;
}
}  // namespace

TEST(MixerLine, MediaNames) {
  TMixerLine mixer(mltMixer);
  fill(mixer, "{A}", "Line 1", "3", "Line In", 80, true);
  EXPECT_EQ(mixer.FullID(), "mixer://{A}/Line 1/3/Line In/80/True");
  TMixerLine relay(mltRelay);
  fill(relay, "{A}", "Mic/Aux", "x", "y", 100, false);
  // A relay name carries the capture device and the volume; the mixer device and mute are left
  // out.
  EXPECT_EQ(relay.FullID(), "relay://{A}/Mic\\/Aux/100");
  TMixerLine none(mltNone);
  fill(none, "{A}", "Mic", "x", "y", 100, false);
  EXPECT_EQ(none.FullID(), "");

  // Read back whole, "/" in a name included.
  TMixerLine back(mltRelay);
  back.SetFullID(relay.FullID());
  EXPECT_EQ(back.Capture().Name, "Mic/Aux");
  TMixerLine server(mltMixer);
  // Scheme and mute value are read in any letter case, and a backslash not followed by a slash
  // stays in the name.
  server.SetFullID("MIXER://line/TestLine/line/TestLine\\[Record]\\TestLine/55/true");
  EXPECT_EQ(server.Capture().ID, "line");
  EXPECT_EQ(server.Mixer().Name, "TestLine\\[Record]\\TestLine");
  EXPECT_EQ(server.MixerVolumePercent, 55);
  EXPECT_TRUE(server.Mute);
}

TEST(MixerLine, PartialAndForeignMediaNames) {
  struct Case {
    const char *what;
    TMixerLineType type;
    QString name;
    QString captureId, mixerId;
    int volume;
    bool mute;
  } cases[] = {
      {"relay with two parts changes nothing", mltRelay, "relay://{A}/Mic", "old", "oldm", 7, false},
      {"relay with three parts", mltRelay, "relay://{A}/Mic/100", "{A}", "oldm", 7, false},
      {"relay name on a mixer line", mltMixer, "relay://{A}/Mic/100", "old", "oldm", 7, false},
      {"mixer with four parts", mltMixer, "mixer://{A}/Mic/m/Master", "{A}", "m", 7, false},
      {"volume that is no number", mltMixer, "mixer://{A}/Mic/m/Master/loud/True", "{A}", "m", 100, true},
      {"empty parts are kept", mltMixer, "mixer:////m//50", "", "m", 50, false},
      {"nothing for a line without type", mltNone, "mixer://{A}/Mic/m/M/1/True", "old", "oldm", 7, false},
  };
  for (const Case &c : cases) {
    TMixerLine line(c.type);
    fill(line, "old", "oldname", "oldm", "oldmname", 7, false);
    line.SetFullID(c.name);
    EXPECT_EQ(line.Capture().ID, c.captureId) << c.what;
    EXPECT_EQ(line.Mixer().ID, c.mixerId) << c.what;
    EXPECT_EQ(line.MixerVolumePercent, c.volume) << c.what;
    EXPECT_EQ(line.Mute, c.mute) << c.what;
    EXPECT_EQ(line.LineType, c.type) << c.what;
  }
}

TEST(MixerLine, SettingsForm) {
  TMixerLine line(mltMixer);
  line.Clear();
  fill(line, "{A}", "Line 1", "3", "Line In", 100, false);
  QStringList lines;
  line.Write(lines);
  // At volume 100 and unmuted, neither value is written.
  EXPECT_EQ(lines, (QStringList{"MixerType=Mixer", "CaptureID={A}/Line 1", "MixerID=3/Line In"}));

  line.MixerVolumePercent = 80;
  line.Mute = true;
  lines.clear();
  line.Write(lines);
  EXPECT_EQ(lines, (QStringList{"MixerType=Mixer", "CaptureID={A}/Line 1", "MixerID=3/Line In", "MixerMute=True",
                                "MixerVolume=80"}));

  TMixerLine empty(mltRelay);
  lines.clear();
  empty.Write(lines);
  EXPECT_EQ(lines, (QStringList{"MixerType=Relay", "CaptureID=/"}));

  TMixerLine read(mltNone);
  EXPECT_TRUE(read.Read("mixertype", "relay"));
  EXPECT_EQ(read.LineType, mltRelay);
  // An unknown type is still accepted as a setting, but resets the line to mltNone.
  EXPECT_TRUE(read.Read("MixerType", "Other"));
  EXPECT_EQ(read.LineType, mltNone);
  // mid(1) skips the MixerType line, so these keys are read by a line without type. MixerVolume=x
  // gives 0, whereas an unreadable volume in a media name gives 100.
  for (const QString &l : lines.mid(1) + QStringList{"MixerID=3/Line In", "MixerMute=TRUE", "MixerVolume=x"}) {
    const qsizetype eq = l.indexOf('=');
    EXPECT_TRUE(read.Read(l.left(eq), l.mid(eq + 1))) << l.toStdString();
  }
  EXPECT_FALSE(read.Read("Other", "1"));
  EXPECT_EQ(read.Mixer().Name, "Line In");
  EXPECT_TRUE(read.Mute);
  EXPECT_EQ(read.MixerVolumePercent, 0);

  TMixerLine copy(mltRelay);
  // Assign copies devices and volume but keeps the target's own type, here relay although the
  // source is a mixer line.
  copy.Assign(line);
  EXPECT_EQ(copy.LineType, mltRelay);
  EXPECT_EQ(copy.Mixer().FullID(), "3/Line In");
  EXPECT_EQ(copy.MixerVolumePercent, 80);
}
