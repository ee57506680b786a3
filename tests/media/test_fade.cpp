/*
 * Checks how a single fade is written to and read from text lines, tag strings and waveform data,
 * and how it takes values from presets. Fades reach the fixture's two presets through the global
 * FadeEnvironment(), so the expected values depend on what SetUp put there. Table rows build a
 * fade and compare the exact text it writes, and the tag rows also read that text back. Tests may
 * change the environment and start the sample cache, because TearDown restores the first and shuts
 * down the second.
 */
#include "audio/AudioSampleCache.h"
#include "media/Fade.h"
#include "media/FadeIDList.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Installs a preset list ("Default" with InStart 3 s, "Jingle" with InLength 0,5 s and yellow)
/// as the program's presets and restores the environment afterwards.
class FadeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The copy must come before any change: tests also switch ReadWaveForm, WaveFormCache and
    // PersonalColor in this shared object, and TearDown writes the whole copy back.
    saved = FadeEnvironment();
    presets.DefaultFade()->Simple.FValues[wmInStart] = 3000;
    auto jingle = std::make_unique<TFade>();
    jingle->SetID("Jingle");
    jingle->Color = clYellow;
    jingle->Simple.FValues[wmInLength] = 500;
    presets.Add(std::move(jingle));
    // The environment keeps a bare pointer to a member of the fixture, so it has to be replaced
    // before the fixture is destroyed, which TearDown does.
    FadeEnvironment().Presets = &presets;
  }
  void TearDown() override {
    FadeEnvironment() = saved;
    // The waveform test points the cache at a temporary directory that is already deleted when
    // this runs, so the cache must not stay open for the next test.
    AudioSampleCache().Shutdown();
  }
  static QStringList Lines(TFade &fade, int version = 0) {
    QStringList sl;
    fade.WriteVersion(sl, false, version);
    return sl;
  }
  // Splits each line at its first "=" only, so a value may itself contain "=", as the padding of a
  // waveform does. The result of Read is dropped, so lines with unknown keys pass silently.
  static std::unique_ptr<TFade> ReadLines(const QStringList &lines) {
    auto fade = std::make_unique<TFade>();
    for (const QString &line : lines)
      fade->Read(line.section('=', 0, 0), line.section('=', 1));
    return fade;
  }
  TFadeEnvironment saved;
  TFadeIDList presets;
};

// Gives sample i the value i * 128 on channel 0, so Peaks(3) holds 0, 128 and 256. At most 256
// samples fit: index 255 gives 32640, while 256 would give 32768, beyond int16_t.
TAudioSamples Peaks(int n) {
  TAudioSamples s;
  s.SamplesPerSecond = 20;
  s.SetCount(n);
  for (int i = 0; i < n; ++i)
    s.Samples[i].Channel[0] = int16_t(i * 128);
  return s;
}

}  // namespace

// Version 1 writes a personal fade with a name of its own as "*", so the name is lost, and it
// leaves out TrimStart. Version 0 keeps the name, a separate Personal line and the trim mark.
TEST_F(FadeTest, VersionZeroAndOneTexts) {
  // clang-format off
  struct Case {
    const char *name;
    QString id;
    bool personal;
    QStringList v0, v1;
  } cases[] = {
      {"new fade", "Default", false, {"FadeID=Default"}, {"FilePropType="}},
      {"personal default", "Default", true, {"FadeID=Default", "Personal=True", "InLength=2"}, {"FilePropType=", "InLength=2"}},
      {"preset follower", "Jingle", false, {"FadeID=Jingle", "TrimStart=0,35"}, {"FilePropType=Jingle"}},
      {"personal other", "Jingle", true, {"FadeID=Jingle", "Personal=True", "InLength=2", "TrimStart=0,35"},
       {"FilePropType=*", "InLength=2"}},
      {"empty identifier", "", false, {"FadeID=Default"}, {"FilePropType="}},
      // An identifier read from a continued value: no line of it starts a key.
      {"line break", "A\r\nInLength=9", false, {"FadeID=A", "=InLength=9"}, {"FilePropType=A", "=InLength=9"}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFade fade;
    fade.SetID(c.id);
    fade.IsPersonal = c.personal;
    // Set in every row, yet "InLength=2" is expected only in the personal ones: a fade that
    // follows a preset writes no values of its own.
    fade.Simple.FValues[wmInLength] = 2000;
    if (c.id == "Jingle")
      fade.ExtraMarks.SetValue(wmTrimStart, 350);
    EXPECT_EQ(Lines(fade, 1), c.v1);
    EXPECT_EQ(Lines(fade, 0), c.v0);
    // Version 2 is expected to give the same text as version 0; only version 1 differs.
    EXPECT_EQ(Lines(fade, 2), c.v0);
  }
  TFade colored;
  colored.Color = clRed;
  EXPECT_EQ(Lines(colored), (QStringList{"FadeID=Default", "FadeColor=clRed"}));
  EXPECT_EQ(Lines(colored, 1), (QStringList{"FilePropType=", "FilePropColor=clRed"}));
  QStringList withSection;
  colored.Write(withSection, true);
  EXPECT_EQ(withSection.first(), "[Fades]");
}

TEST_F(FadeTest, ReadingIdentifiersAndKeys) {
  auto star = ReadLines({"FadeID=*"});
  EXPECT_EQ(star->ID(), "Default");
  EXPECT_TRUE(star->IsPersonal);
  EXPECT_EQ(star->Simple.InStart(), 3000);  // the Default preset's values as the starting point

  auto empty = ReadLines({"FilePropType="});
  EXPECT_EQ(empty->ID(), "Default");
  EXPECT_FALSE(empty->IsPersonal);

  // Keys and the value TRUE are read in any letter case, "mix" is taken as the out mix, and
  // numbers are seconds with a decimal comma: "2,5" becomes 2500 ms.
  auto named = ReadLines({"fadeid=Jingle", "personal=TRUE", "FADECOLOR=clLime", "mix=2,5", "Outro=1", "Other=1"});
  EXPECT_EQ(named->ID(), "Jingle");
  EXPECT_EQ(named->Simple.InLength(), 0);  // a plain identifier does not consult the presets
  EXPECT_TRUE(named->IsPersonal);
  EXPECT_EQ(named->Color, clLime);
  EXPECT_EQ(named->Simple.GetValue(wmOutMix), 2500);
  EXPECT_EQ(named->ExtraMarks.GetValue(wmOutro), 1000);
  TFade f;
  EXPECT_FALSE(f.Read("Other", "1"));
  // Read reports whether it knows the key, not whether the value was good: an unreadable colour
  // still returns true and leaves clWindow.
  EXPECT_TRUE(f.Read("FilePropColor", "nonsense"));
  EXPECT_EQ(f.Color, clWindow);

  // Round trip of a personal fade with every part.
  TFade full;
  full.SetID("Jingle");
  full.IsPersonal = true;
  full.Color = TColor(0x123456);
  full.Simple.FValues[wmOutStart] = 1500;
  full.Simple.KeepEndVolume = true;
  full.ExtraMarks.SetValue(wmIntro, 12345);
  full.StoreWaveFormData(Peaks(3));
  // The waveform comes last, as sample count, samples per second and data: "3,20" stands for
  // Peaks(3) at 20 per second.
  const QStringList text = Lines(full);
  EXPECT_EQ(text.last(), "WaveForm=3,20,AAABAAIA");
  auto back = ReadLines(text);
  EXPECT_EQ(Lines(*back), text);
}

TEST_F(FadeTest, WaveFormInlineCachedAndLinked) {
  TFade fade;
  // A leading "Z" field moves the count and rate one place on: here 2 samples at 20 per second.
  EXPECT_TRUE(fade.Read("WaveForm", "Z,2,20,eJz7z8DIBAAEBAED"));
  EXPECT_TRUE(fade.HasWaveForm);
  EXPECT_EQ(fade.AudioSamples.Count(), 2);
  EXPECT_FALSE(fade.Read("waveform", "2,20,/wABAg=="));  // exact case only

  // With reading switched off the fade still notes that a waveform exists, but keeps none of its
  // data.
  FadeEnvironment().ReadWaveForm = false;
  TFade announced;
  announced.Read("WaveForm", "2,20,/wABAg==");
  EXPECT_TRUE(announced.HasWaveForm);
  EXPECT_FALSE(announced.HasWaveFormData());

  QTemporaryDir dir;
  AudioSampleCache().Initialize(dir.filePath("WaveFormCache"));
  FadeEnvironment().WaveFormCache = true;
  TFade cached;
  // With the cache on, the samples go to the cache and the fade keeps only a "CACHE=" link, so
  // AudioSamples stays empty while HasWaveFormData is still true.
  cached.StoreWaveFormData(Peaks(4));
  EXPECT_TRUE(cached.AudioSamples.IsEmpty());
  EXPECT_TRUE(cached.WaveFormLink.startsWith("CACHE="));
  EXPECT_TRUE(cached.IsCacheLink());
  EXPECT_TRUE(cached.HasWaveFormData());
  EXPECT_EQ(Lines(cached).last(), "WaveForm=4,20,AAABAAIAAwA=");  // written inline all the same
  TAudioSamples loaded;
  EXPECT_TRUE(cached.LoadWaveFormData(loaded));
  EXPECT_EQ(loaded.Count(), 4);
  AudioSampleCache().Clear();
  EXPECT_FALSE(cached.LoadWaveFormData(loaded));
  EXPECT_EQ(Lines(cached), QStringList{"FadeID=Default"});  // the cache lost it: no waveform

  TFade linked;
  // A link of another kind cannot be loaded here, so no WaveForm line is written even though
  // HasWaveForm is set.
  linked.WaveFormLink = "DB=42";
  linked.HasWaveForm = true;
  EXPECT_EQ(Lines(linked), QStringList{"FadeID=Default"});
  EXPECT_FALSE(linked.LoadWaveFormData(loaded));
  // Storing empty samples is the way to remove a waveform: it clears both the flag and the link.
  linked.StoreWaveFormData(TAudioSamples());
  EXPECT_FALSE(linked.HasWaveForm);
  EXPECT_TRUE(linked.WaveFormLink.isEmpty());
}

TEST_F(FadeTest, TagStrings) {
  struct Case {
    const char *name;
    QString id;
    TDurationMs inStart, trimStart;
    QString tag;
  } cases[] = {
      {"default values", "Default", 0, 0, ""},
      {"preset follower", "Jingle", 1200, 350, "FadeID=Jingle;TrimStart=0,35;InStart=1,2"},
      // The identifier's ";" is escaped: it can neither split the text nor add keys.
      {"hostile name", "A;InStart=99", 0, 0, "FadeID=A\\;InStart=99"},
      {"equals in name", "X=Y", 0, 0, "FadeID=X=Y"},
      // A backslash is escaped too, so a name ending in one cannot swallow the next key.
      {"name ending in a backslash", "Live\\", 0, 350, "FadeID=Live\\\\;TrimStart=0,35"},
      {"backslash before a semicolon", "A\\;B", 0, 0, "FadeID=A\\\\\\;B"},
      {"backslash inside", "C:\\x", 0, 350, "FadeID=C:\\\\x;TrimStart=0,35"},
  };
  // Each row is checked both ways. The name A\;B, for example, is written as A\\\;B: the backslash
  // is doubled first, then the semicolon gets its own backslash.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TFade fade;
    fade.SetID(c.id);
    fade.Simple.FValues[wmInStart] = c.inStart;
    fade.ExtraMarks.SetValue(wmTrimStart, c.trimStart);
    EXPECT_EQ(fade.ToTagString(), c.tag);
    TFade back;
    back.FromTagString(c.tag);
    EXPECT_EQ(back.ID(), c.id);
    EXPECT_TRUE(back.IsPersonal);
    // The Default preset starts at 3000, so 0 shows that neither an unknown name nor an empty tag
    // falls back to it, and that the escaped "InStart=99" was not read as a key.
    EXPECT_EQ(back.Simple.InStart(), c.id == "Jingle" ? 1200 : 0);
    EXPECT_EQ(back.ExtraMarks.GetValue(wmTrimStart), c.trimStart);
  }
  // Tags written before backslashes were escaped read as they always did.
  const struct {
    const char *tag;
    QString id;
    TDurationMs trimStart;
  } old[] = {
      {"FadeID=C:\\x;TrimStart=0,35", "C:\\x", 350},
      {"FadeID=A\\;B;TrimStart=0,35", "A;B", 350},
      {"FadeID=end\\", "end\\", 0},
  };
  // A lone backslash counts as an escape only before a semicolon; before another character or at
  // the end of the text it stays part of the name.
  for (const auto &c : old) {
    TFade back;
    back.FromTagString(c.tag);
    EXPECT_EQ(back.ID(), c.id) << c.tag;
    EXPECT_EQ(back.ExtraMarks.GetValue(wmTrimStart), c.trimStart) << c.tag;
  }

  // A FadeID part first takes the preset; later keys go on top of it.
  TFade fade;
  fade.Simple.FValues[wmOutLength] = 700;
  fade.FromTagString("FadeID=Jingle;InStart=1,2");
  EXPECT_EQ(fade.Simple.InLength(), 500);
  EXPECT_EQ(fade.Simple.InStart(), 1200);
  EXPECT_EQ(fade.Simple.OutLength(), 0);  // the preset's values replaced the old ones
  EXPECT_EQ(fade.Color, clYellow);
  EXPECT_TRUE(fade.IsPersonal);
  TFade untouched;
  untouched.Simple.FValues[wmOutLength] = 700;
  // Without a FadeID part no preset is applied, so the 700 survives; the fade becomes personal all
  // the same.
  untouched.FromTagString("");
  EXPECT_TRUE(untouched.IsPersonal);
  EXPECT_EQ(untouched.Simple.OutLength(), 700);
}

TEST_F(FadeTest, PresetsTrimMarksCaptionsAndReports) {
  TFade fade;
  fade.AssignFadeID("Jingle");
  EXPECT_TRUE(fade.IsValidFade());
  EXPECT_EQ(fade.Simple.InLength(), 500);
  EXPECT_EQ(fade.Color, clYellow);
  EXPECT_EQ(fade.GetCaption(), "Jingle");
  fade.ExtraMarks.SetValue(wmTrimStart, 350);
  fade.Simple.FValues[wmInMix] = 100;
  fade.Simple.FValues[wmOutMix] = 200;
  EXPECT_EQ(fade.GetTrimValue(wmInStart), 350);
  // The start loses the trim of 350 plus the in mix of 100, the end loses the out mix of 200,
  // which leaves 9350 ms.
  EXPECT_EQ(fade.GetMixDurationMs(10000), 10000 - 450 - 200);
  // Moves the trim into InStart, 0 + 350. The mark itself stays at 350, so GetTrimValue must not
  // add it again and return 700.
  fade.MakePersonal();
  EXPECT_TRUE(fade.IsPersonal);
  EXPECT_EQ(fade.Simple.InStart(), 350);
  EXPECT_EQ(fade.GetTrimValue(wmInStart), 350);  // applied once only
  EXPECT_EQ(fade.GetCaption(), "Jingle*");
  fade.Color = clRed;
  fade.ValidateFade();  // personal: only the preset's colours
  EXPECT_EQ(fade.Color, clYellow);
  EXPECT_EQ(fade.Simple.InStart(), 350);

  EXPECT_EQ(fade.GetColor(), clYellow);
  FadeEnvironment().PersonalColor = clAqua;
  EXPECT_EQ(fade.GetColor(), clAqua);
  EXPECT_EQ(fade.GetFontColor(), clBlue);

  QVariant v;
  // The last argument is a prefix expected before the field name, and times are reported in
  // seconds, so 350 ms gives 0.35.
  EXPECT_TRUE(fade.ReportValue("F.TrimStart", v, "F"));
  EXPECT_DOUBLE_EQ(v.toDouble(), 0.35);
  EXPECT_TRUE(fade.ReportValue("Name", v, ""));
  EXPECT_EQ(v.toString(), "Jingle");
  EXPECT_TRUE(fade.ReportValue("ColorWWW", v, ""));
  EXPECT_EQ(v.toString(), "#FFFF00");
  EXPECT_TRUE(fade.ReportValue("InStart", v, ""));
  EXPECT_DOUBLE_EQ(v.toDouble(), 0.35);
  EXPECT_FALSE(fade.ReportValue("Nothing", v, ""));
  QStringList fields;
  TFade::ReportFields(fields, "Fade");
  EXPECT_EQ(fields.size(), 5 + 26 + 4);

  TFade copy;
  copy.Assign(fade);
  EXPECT_EQ(Lines(copy), Lines(fade));
  EXPECT_EQ(copy.ExtraMarks.GetValue(wmTrimStart), 350);

  TFade def;
  EXPECT_EQ(def.GetCaption(), "Fade_Default");
  def.Color = TColor(0);
  def.Simple.FValues[wmInStart] = 99999;
  // Check takes the length of the audio in days, here 5 s: the start of 99999 is cut to 5000, and
  // colour 0 is replaced by clWindow.
  def.Check(5000.0 / MSecsPerDay);
  EXPECT_EQ(def.Color, clWindow);
  EXPECT_EQ(def.Simple.InStart(), 5000);
  EXPECT_DOUBLE_EQ(def.GetMixDuration(1.0), 1.0);
}
