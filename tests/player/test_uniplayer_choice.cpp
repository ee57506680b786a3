/*
 * Checks how TUniPlayer picks a back end from the media name and its settings, what a refused or
 * failed load leaves behind, and the helpers that convert units and classify names. The choice is
 * made in LoadMedia, so the tests set the engine switch, the fallback types and the relay flag
 * first and read MixerVersion afterwards. The engine switch is not part of a player, so its value
 * would carry over into the next test.
 */
#include "audio/BassDll.h"
#include "tests/player/playertest.h"

#include <QFile>

using namespace talvenor::test;

namespace {

/// Turns the engine back on at the end of a test.
struct EngineOn {
  // A destructor also runs when an ASSERT returns early or an exception leaves the test, so the
  // engine is not left off.
  ~EngineOn() { SetBassEngineEnabled(true); }
};

}  // namespace

TEST(UniPlayerChoice, BackEndFollowsTheMediaName) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  EngineOn restore;
  const QString wav = fixtures::Path("w16.wav");
  struct Case {
    const char *name;
    QString media;
    // Masks separated by semicolons and matched without regard to case: *.WAV sends w16.wav to the
    // fallback.
    const char *directShowTypes;
    bool bassRelay;
    bool engine;
    TUniMixerVersion expected;
  } cases[] = {
      {"a file the engine plays", wav, "", true, true, uniBass},
      {"a file of the fallback types", wav, "*.mp3;*.WAV", true, true, uniDirectShow},
      {"any file while the engine is off", wav, "", true, false, uniDirectShow},
      {"a file the engine does not take", fixtures::Path("wf.wav") + ".xyz", "", true, true, uniDirectShow},
      {"a stream in capitals", "HTTP://127.0.0.1:9/x.mp3", "", true, true, uniStream},
      {"a stream without the engine has no back end", "http://127.0.0.1:9/x.mp3", "", true, false, uniNone},
      {"a relay line through the engine", "relay://line/TestLine/100", "", true, true, uniBassRelay},
      {"a relay line with the relay switched off", "Relay://line/TestLine/100", "", false, true, uniDirectShow},
      {"a relay line without the engine", "relay://line/TestLine/100", "", true, false, uniDirectShow},
      {"a mixer line in capitals", "MIXER://line/TestLine/line/TestLine/55/true", "", true, true, uniVolumeMixer},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetBassEngineEnabled(c.engine);
    TUniPlayer player;
    player.SetDevice(nullOutputDevice());
    player.SetDirectShowTypes(QString::fromLatin1(c.directShowTypes));
    player.BassRelay = c.bassRelay;
    try {
      player.LoadMedia(c.media);  // only the choice counts here; lines may lack their devices
    } catch (const Exception &) {
    }
    // The back end stays chosen, and the name stays set, even when the load threw.
    EXPECT_EQ(player.MixerVersion(), c.expected);
    EXPECT_EQ(player.MediaName(), c.media);
  }
}

TEST(UniPlayerChoice, PlayWithoutASoundPathIsRefused) {
  ASSERT_TRUE(InitBass());
  EngineOn restore;
  SetBassEngineEnabled(false);
  TUniPlayer player;
  // With the engine off a stream has no back end, yet the load itself does not throw; the refusal
  // comes from Play.
  player.LoadMedia("http://127.0.0.1:9/x.mp3");
  EXPECT_FALSE(player.IsLoaded());
  try {
    player.Play();
    FAIL() << "Play without a back end must raise";
  } catch (const Exception &E) {
    EXPECT_TRUE(E.message().contains("StreamIsNotSupported") || E.message().contains("127.0.0.1"))
        << E.message().toStdString();
  }
  EXPECT_EQ(player.Status(), psStop);
}

TEST(UniPlayerChoice, LoadFailuresRaiseTheirTexts) {
  REQUIRE_AUDIO_FIXTURES();
  ASSERT_TRUE(InitBass());
  QTemporaryDir dir;
  ASSERT_TRUE(writeFile(dir.filePath("empty.wav"), {}));
  ASSERT_TRUE(writeFile(dir.filePath("text.mp3"), "not audio at all, only text"));
  ASSERT_TRUE(writeFile(dir.filePath("text.xyz"), "not audio at all, only text"));
  struct Case {
    QString file;
    const char *key;  // the language key, or empty for the fallback decoder's own error
  } cases[] = {
      {dir.filePath("missing.wav"), "Error.FileNotFound"},
      {dir.filePath("empty.wav"), "Error.ZeroFileSize"},
      {dir.filePath("text.mp3"), "Error.FileIsNotSupported"},
      {dir.filePath("text.xyz"), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    TUniPlayer player;
    player.SetDevice(nullOutputDevice());
    player.UseDebugLog = true;
    try {
      player.LoadMedia(c.file);
      FAIL() << "loaded";
    } catch (const Exception &E) {
      // The fallback decoder's wording is not fixed here, so an empty key only asks for some
      // message.
      if (*c.key)
        EXPECT_TRUE(E.message().contains(QLatin1String(c.key))) << E.message().toStdString();
      else
        EXPECT_FALSE(E.message().isEmpty());
    }
    EXPECT_FALSE(player.IsLoaded());
    EXPECT_EQ(player.MediaName(), c.file) << "a failed load keeps the name for a later Play";
  }
}

TEST(UniPlayerChoice, VolumeAndMeterUnits) {
  // The result is in hundredths of a decibel: 2000 * log10(0.5) is about -602, and 10 of 100000
  // gives -8000. Zero has no logarithm and takes the floor of -10000, which 1 reaches by
  // calculation.
  struct {
    int32_t volume, directShow;
  } volumes[] = {{0, -10000}, {100000, 0}, {50000, -602}, {10, -8000}, {1, -10000}};
  for (const auto &v : volumes)
    EXPECT_EQ(TUniPlayer::VolumeToDirectShow(v.volume), v.directShow) << v.volume;
  EXPECT_EQ(TUniPlayer::LevelToDb(0), -91);
  // Levels below 10 give the floor of -91, although 9 would compute to about -71; from 10 up the
  // value follows 20 * log10(level / 32768).
  EXPECT_EQ(TUniPlayer::LevelToDb(9), -91);
  EXPECT_NEAR(TUniPlayer::LevelToDb(10), -70.3, 0.1);
  EXPECT_EQ(TUniPlayer::LevelToDb(32768), 0);
}

TEST(UniPlayerChoice, MediaTypePrefixesIgnoreCase) {
  EXPECT_EQ(MediaTypeOf("C.mp3"), dsmFile);
  EXPECT_EQ(MediaTypeOf("HTTPS://x"), dsmURL);
  EXPECT_EQ(MediaTypeOf("Mixer://x"), dsmMixer);
  EXPECT_EQ(MediaTypeOf("RELAY://x"), dsmRelay);
  // The prefix has to open the name: http further along a path leaves it a file.
  EXPECT_EQ(MediaTypeOf("/music/http.mp3"), dsmFile);
}
