// Loading media items from real files made by sox and lame: read modes, durations (fixed, from
// the file name), the fade kept in a tag, trims of silence-tone-silence and the stored waveform.
#include "media/Class_Media.h"

#include "tests/media/audiofixtures.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace talvenor::test;

namespace {

// 1 s silence, 1 s tone, 1 s silence.
QStringList silenceToneSilence() {
  // The tone goes to %t, the file between two steps, not to the result %o.
  return {"sox",   "-n", "-r",   "44100", "-c",   "2",  "-b",  "16", "%t",
          "synth", "1",  "sine", "1000",  "gain", "-6", "pad", "1",  "1"};
}

QString toneMp3() {
  return fixture(QStringLiteral("tone.mp3"),
                 {silenceToneSilence(),
                  {"lame", "--quiet", "-b", "128", "--tt", "Song", "--ta", "Band", "--add-id3v2", "%t", "%o"}});
}

// There is no second step here, so sox has to write the result itself and its %t becomes %o. With
// "4" the file lasts 1 + 4 + 1 = 6 s.
QString toneWav(const QString &name, const QString &toneSeconds = QStringLiteral("1")) {
  QStringList step = silenceToneSilence();
  // Index 10 is the length after "synth"; an argument added before it in silenceToneSilence()
  // would shift it.
  step[10] = toneSeconds;
  step.replaceInStrings(QStringLiteral("%t"), QStringLiteral("%o"));
  return fixture(name, {step});
}

// Copies the shared settings and puts them back on leaving the scope, also when an ASSERT returns
// early, so a changed setting does not reach later tests.
struct EnvironmentGuard {
  TMediaEnvironment saved = MediaEnvironment();
  ~EnvironmentGuard() { MediaEnvironment() = saved; }
};

}  // namespace

TEST(MediaLoad, ReadModesDurationsAndTitles) {
  const QString mp3 = toneMp3();
  ASSERT_FALSE(mp3.isEmpty());
  TMediaReadMode all;  // tag, file information and title
  TMediaReadMode nothing;
  nothing.Info_ReadInfo = nothing.Info_ReadTag = nothing.Tag_Title = false;

  TMedia m;
  m.SetFileName(mp3);
  m.LoadMediaInfo(all, false, true, false);
  EXPECT_FALSE(m.Flag.IsDead);
  // MP3 frames hold 1152 samples, about 26 ms at 44100 Hz, and encoding adds padding, so the
  // length may be off by some two frames.
  EXPECT_NEAR(double(m.DurationMs()), 3000, 60);
  EXPECT_TRUE(m.InfoData().IsLoaded);
  EXPECT_EQ(m.Info().Song, "Song");
  EXPECT_EQ(m.Title(), "Band - Song");

  TMedia bare;
  bare.SetFileName(mp3);
  bare.LoadMediaInfo(nothing, false, true, false);
  EXPECT_EQ(bare.DurationMs(), 0);
  EXPECT_EQ(bare.Info().Song, "");
  EXPECT_EQ(bare.Title(), "tone");

  TMedia fixed;
  fixed.SetFileName(mp3);
  fixed.SetDurationMs(1234);
  // The file lasts about 3000 ms and the mode asks for its information, so 1234 survives only
  // through this flag.
  fixed.FixedDuration = true;
  fixed.LoadMediaInfo(all, false, true, false);
  EXPECT_EQ(fixed.DurationMs(), 1234);

  TMedia missing;
  missing.SetFileName(mp3 + QStringLiteral(".gone.mp3"));
  // A duration set beforehand shows that loading a missing file resets it to 0.
  missing.SetDurationMs(5000);
  missing.LoadMediaInfo(all, false, true, false);
  EXPECT_TRUE(missing.Flag.IsDead);
  EXPECT_EQ(missing.DurationMs(), 0);
  EXPECT_TRUE(missing.HasError());
}

TEST(MediaLoad, DurationFromTheFileNameWhenTheSettingsSaySo) {
  EnvironmentGuard guard;
  const QString wav = toneWav(QStringLiteral("Jingle [0.15].wav"));
  ASSERT_FALSE(wav.isEmpty());
  TMedia m;
  m.SetFileName(wav);
  m.UpdateDuration(true);
  EXPECT_NEAR(double(m.DurationMs()), 3000, 5);
  // With this on, the bracketed 0.15 is read as minutes and seconds: 15 s, or 15000 ms, in place
  // of the measured 3000.
  MediaEnvironment().Mode_MediaPlay.Info_FileNameTime = true;
  m.UpdateDuration(true);
  EXPECT_EQ(m.DurationMs(), 15000);
}

TEST(MediaLoad, FadeKeptInTheTagIsTakenOver) {
  const QString source = toneMp3();
  ASSERT_FALSE(source.isEmpty());
  const QString mp3 = fixtureDir().filePath(QStringLiteral("faded.mp3"));
  // QFile::copy does not overwrite, so a file left by an earlier run would make it fail. The tag
  // is changed in a copy because another test reads tone.mp3 too.
  QFile::remove(mp3);
  ASSERT_TRUE(QFile::copy(source, mp3));
  {
    TTagData tags;
    tags.LoadFromFile(mp3);
    tags.Fade().Simple.SetValue(wmInLength, 700);
    tags.Fade().ExtraMarks.SetValue(wmIntro, 1500);
    tags.ApplyFade();
    tags.SaveToFile(mp3);
  }
  TMediaReadMode mode;
  mode.Tag_Fade = true;
  TMedia m;
  m.SetFileName(mp3);
  m.LoadMediaInfo(mode, false, true, false);
  EXPECT_TRUE(m.TagData().HasFade);
  EXPECT_TRUE(m.Fade().IsPersonal);
  EXPECT_EQ(qint64(m.Fade().Simple.GetValue(wmInLength)), 700);
  EXPECT_EQ(qint64(m.Fade().ExtraMarks.GetValue(wmIntro)), 1500);

  // Without the mode (and without UseTagFade) the item keeps its own fade.
  TMedia own;
  own.SetFileName(mp3);
  own.LoadMediaInfo(TMediaReadMode(), false, true, false);
  EXPECT_FALSE(own.Fade().IsPersonal);
}

TEST(MediaLoad, TrimsFromTheFileAndFromStoredPeaksAndTheWaveformAt100PerSecond) {
  // 6 s: long enough for the waveform to keep its 100 steps per second (it takes at least 512).
  const QString wav = toneWav(QStringLiteral("trim.wav"), QStringLiteral("4"));
  ASSERT_FALSE(wav.isEmpty());
  TMedia m;
  m.SetFileName(wav);
  m.UpdateDuration(true);
  m.DetectTrimStartEnd(true);
  // Both marks are lengths counted from their own end of the file: 1000 for the end means the last
  // second, not the position 5000.
  EXPECT_NEAR(double(m.Fade().ExtraMarks.GetValue(wmTrimStart)), 1000, 40);
  EXPECT_NEAR(double(m.Fade().ExtraMarks.GetValue(wmTrimEnd)), 1000, 40);

  // Cleared before the fade is handed to another item below, so the marks checked there have to
  // come from detection.
  m.ClearTrimMarks();
  EXPECT_EQ(qint64(m.Fade().ExtraMarks.GetValue(wmTrimStart)), 0);
  m.LoadWaveForm(false);
  TAudioSamples peaks;
  ASSERT_TRUE(m.Fade().LoadWaveFormData(peaks));
  EXPECT_EQ(peaks.SamplesPerSecond, 100);
  EXPECT_NEAR(peaks.Count(), 600, 3);

  // From the stored peaks, the file gone.
  TMedia stored;
  stored.AssignFade(m.Fade());
  stored.SetFileName(wav + QStringLiteral(".gone.wav"));
  // With no file to measure, the duration has to be given by hand.
  stored.SetDurationMs(m.DurationMs());
  stored.DetectTrimStartEnd(false);
  EXPECT_NEAR(double(stored.Fade().ExtraMarks.GetValue(wmTrimStart)), 1000, 40);
  EXPECT_NEAR(double(stored.Fade().ExtraMarks.GetValue(wmTrimEnd)), 1000, 40);

  // No peaks and no file: nothing to find.
  TMedia none;
  none.SetFileName(wav + QStringLiteral(".gone.wav"));
  none.DetectTrimStartEnd(true);
  EXPECT_EQ(qint64(none.Fade().ExtraMarks.GetValue(wmTrimStart)), 0);
}
