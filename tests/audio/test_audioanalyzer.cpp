#include "audio/AudioAnalyzer.h"
#include "audio/BassDll.h"
#include "audiofixtures.h"
#include "tests/media/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>

namespace {

const char *const kFiles[] = {"w16.wav",  "w8.wav",  "w24.wav", "wf.wav",  "a.aiff",
                              "f.flac",   "v.ogg",   "cbr.mp3", "vbr.mp3", "mono.mp3",
                              "adts.aac", "aac.m4a", "a.ac3",   "w.wma",   "aacinside.mp3"};

bool Lossless(const QString &AFile) {
  return AFile.endsWith(".wav") || AFile.endsWith(".aiff") || AFile.endsWith(".flac");
}

// How far a codec may move the ends of the tone and the length (encoder delay, frame sizes).
qint64 Tolerance(const QString &AFile) { return Lossless(AFile) ? 0 : AFile.endsWith(".wma") ? 100 : 60; }

// The largest step peak between two times.
int Peak(const TAudioSamples &AS, qint64 AFromMs, qint64 AToMs) {
  int peak = 0;
  for (int i = 0; i < AS.Count(); ++i) {
    const qint64 t = qint64(std::nearbyint(i * 1000.0 / AS.SamplesPerSecond));
    if (t >= AFromMs && t <= AToMs)
      peak = std::max<int>(peak, AS.Samples[std::size_t(i)].Maximum());
  }
  return peak;
}

// The threads of this process in the idle scheduling class.
QSet<QString> IdleThreads() {
  QSet<QString> idle;
  for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
      continue;  // ended meanwhile
    // After the name in brackets, which may hold spaces: field 3 on; the policy is field 41.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 38 && fields[38].trimmed().toInt() == SCHED_IDLE)
      idle << tid;
  }
  return idle;
}

QByteArray Bytes(const QString &APath) {
  QFile f(APath);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The 3 s FLAC fixture with a header that claims ASamples samples: decoders believe the header
// for the length and deliver what is there.
QByteArray FlacClaiming(quint64 ASamples) {
  QByteArray flac = Bytes(fixtures::Path("f.flac"));
  // STREAMINFO follows "fLaC" and its block header; the total sample count is its last 36 bits
  // before the MD5 signature (bytes 13 to 17 of the block).
  char *total = flac.data() + 8 + 13;
  total[0] = char((total[0] & 0xF0) | ((ASamples >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i)
    total[1 + i] = char((ASamples >> (8 * (3 - i))) & 0xFF);
  return flac;
}

class Analyzer : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_AUDIO_FIXTURES();
    ASSERT_TRUE(InitBass());
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { SetBassEngineEnabled(true); }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(Analyzer, WaveformAndTrimMarksOfEveryFormatWithAndWithoutTheEngine) {
  for (const bool engine : {true, false}) {
    SetBassEngineEnabled(engine);
    for (const char *file : kFiles) {
      SCOPED_TRACE(std::string(file) + (engine ? " engine" : " fallback"));
      const QString path = fixtures::Path(QString::fromLatin1(file));
      TAudioAnalyzer a;
      int finished = 0;
      a.OnFinshed = [&](TAudioAnalyzer *ASender) {
        EXPECT_EQ(ASender, &a);
        ++finished;
      };
      ASSERT_TRUE(a.LoadFromFileAsyncWait(path)) << a.LastError().toStdString();
      EXPECT_TRUE(a.LastError().isEmpty());
      ASSERT_TRUE(talvenor::test::waitFor([&] { return finished == 1; }));
      const TAudioSamples &s = a.Samples();
      const qint64 tolerance = Tolerance(path);
      EXPECT_NEAR(double(s.DurationMs), 3000, double(tolerance));
      // 3 s at 20 steps per second is below 512 steps: the rate rises to round(512 / 3).
      EXPECT_EQ(a.SamplesPerSecond(), int(std::nearbyint(512 / s.DurationSec())));
      EXPECT_NEAR(s.Count(), 512, 12);
      EXPECT_EQ(s.LastSampleIndex, s.Count() - 1);
      EXPECT_LT(Peak(s, 0, 900), 1000);
      EXPECT_NEAR(Peak(s, 1100, 1900), 16422, Lossless(path) ? 300 : 1800);
      EXPECT_LT(Peak(s, 2150, 2900), 1000);

      // From the steps held, then reading the two ends of the file afresh.
      TDurationMs start = -5, end = -5;
      a.FindTrimMarks(path, start, end, 15, 10000);
      EXPECT_NEAR(double(start), 1000, tolerance + 40);
      EXPECT_NEAR(double(end), 1000, tolerance + 40);
      TAudioAnalyzer fresh;
      start = end = -5;
      fresh.FindTrimMarks(path, start, end, 0.15, 10000);
      EXPECT_NEAR(double(start), 1000, tolerance + 40);
      EXPECT_NEAR(double(end), 1000, tolerance + 40);
    }
  }
}

// The caller waits for this load, serving its events: the load runs at the caller's priority. In
// the idle class a busy machine starves it, and the waiting caller with it, for as long as the
// machine stays busy. Looked at from the waiting caller's events while the load runs.
TEST_F(Analyzer, AWaitedLoadDoesNotRunInTheIdleClass) {
  const QSet<QString> before = IdleThreads();
  QStringList seen;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (const QString &tid : IdleThreads())
      if (!before.contains(tid) && !seen.contains(tid))
        seen << tid;
  });
  look.start(0);
  TAudioAnalyzer a;
  ASSERT_TRUE(a.LoadFromFileAsyncWait(fixtures::Path(QStringLiteral("f.flac")))) << a.LastError().toStdString();
  look.stop();
  EXPECT_EQ(seen.join(u',').toStdString(), "") << "threads in the idle class while the caller waited";
}

TEST_F(Analyzer, PartsOfTheRules) {
  TAudioAnalyzer a;
  a.SetSamplesPerSecond(5);
  EXPECT_EQ(a.SamplesPerSecond(), 20);
  // 10 s of PCM at 20 steps per second is below 512 steps: 512 steps at round(512 / 10) = 51.
  TWaveFormatEx wf;
  wf.Init(2, 16, 44100);
  QByteArray pcm(int(wf.MsToBytes(10000)), '\0');
  for (qint64 i = wf.MsToBytes(9000); i < pcm.size(); i += 2)
    pcm[int(i) + 1] = 0x40;  // 16384 in the last second
  a.LoadFromBuffer(pcm.constData(), pcm.size(), wf);
  EXPECT_EQ(a.Samples().Count(), 512);
  EXPECT_EQ(a.SamplesPerSecond(), 51);
  EXPECT_EQ(a.Samples().Samples[0].Maximum(), 0);
  EXPECT_EQ(Peak(a.Samples(), 9020, 10000), 16384);
  EXPECT_EQ(Peak(a.Samples(), 0, 8950), 0) << "steps start on whole frames";

  EXPECT_THROW(a.SetupSamples(TAudioAnalyzer::MaxDurationMs + 1), EAudioReadError);

  // A file silent throughout is not trimmed, whether the ends read cover it or leave a middle.
  for (const qint64 length : {1000LL, 1200LL, 2000LL, 10000LL}) {
    SCOPED_TRACE(length);
    TAudioAnalyzer s;
    TDurationMs start = 5, end = 5;
    s.FindTrimMarks(fixtures::Path("silent.wav"), start, end, 15, length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
  }

  // A missing file: no load, no event; trim with a fresh analyzer keeps 0 and 0.
  TAudioAnalyzer m;
  bool raised = false;
  m.OnFinshed = [&](TAudioAnalyzer *) { raised = true; };
  EXPECT_FALSE(m.LoadFromFile(dir.filePath("missing.mp3")));
  EXPECT_FALSE(m.LastError().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_FALSE(raised);
  EXPECT_TRUE(m.Samples().IsEmpty());
  TDurationMs start = 0, end = 0;
  m.FindTrimMarks(dir.filePath("missing.mp3"), start, end, 15, 10000);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

// Quieter than the threshold is not silent: a file that nowhere rises above it keeps all its
// sound, read from the file (its ends alone, or its middle too) or from the steps held; quiet
// ends around a loud middle are still cut, by at most the analysed length.
TEST_F(Analyzer, AFileQuieterThanTheThresholdIsNotTakenForSilence) {
  const QStringList format{"-D", "-n", "-r", "44100", "-c", "2", "-b", "16"};
  const QStringList quiet{"sine", "440", "gain", "-18"};  // -18 dBFS peak, below 15 % of full scale
  struct Case {
    const char *name;
    QStringList synth;
    qint64 trim;  // at each end
  };
  const Case cases[] = {
      {"tone8", QStringList{"synth", "8"} + quiet, 0},
      {"tone30", QStringList{"synth", "30"} + quiet, 0},
      {"silent30", {"trim", "0", "30"}, 0},
      {"loud middle",
       {"synth", "12",   "sine", "440", "gain",  "-30", ":",    "synth", "6",    "sine",
        "440",   "gain", "-3",   ":",   "synth", "12",  "sine", "440",   "gain", "-30"},
       10000},
  };
  for (const Case &c : cases) {
    const QString wav = dir.filePath(QString::fromLatin1(c.name) + ".wav");
    const QString mp3 = dir.filePath(QString::fromLatin1(c.name) + ".mp3");
    ASSERT_TRUE(talvenor::test::runTool("sox", format + QStringList{wav} + c.synth)) << c.name;
    ASSERT_TRUE(talvenor::test::runTool("lame", {"--quiet", "-b", "128", wav, mp3})) << c.name;
    for (const QString &path : {wav, mp3}) {
      SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
      TAudioAnalyzer a;
      TDurationMs start = -5, end = -5;
      a.FindTrimMarks(path, start, end, 15, 10000);
      EXPECT_EQ(start, c.trim);
      EXPECT_EQ(end, c.trim);
      if (c.trim != 0)
        continue;  // held steps are searched whole, not by the analysed length
      TAudioAnalyzer held;
      ASSERT_TRUE(held.LoadFromFile(path));
      start = end = -5;
      held.FindTrimMarks(path, start, end, 15, 10000);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, 0);
    }
  }
}

TEST(AnalyzerPeaks, OnePassPeakEqualsTheFrameRule) {
  QByteArray pcm(4099, '\0');
  quint32 seed = 7;
  for (char &c : pcm)
    c = char((seed = seed * 1103515245u + 12345u) >> 24);
  pcm[0] = '\0';
  pcm[1] = '\x80';  // -32768 in 16 bits, counted as 32767
  for (const auto &[channels, bits] : {std::pair{1, 8}, {2, 8}, {1, 16}, {2, 16}, {6, 16}, {2, 24}, {2, 32}}) {
    SCOPED_TRACE(testing::Message() << channels << " x " << bits);
    TWaveFormatEx wf;
    wf.Init(channels, bits, 44100);
    TAudioFrame frame, reference;
    reference.FromBytes(pcm.constData(), std::size_t(pcm.size()), wf, 1.0);
    EXPECT_EQ(TAudioAnalyzer::PeakOf(frame, pcm.constData(), std::size_t(pcm.size()), wf), reference.MaxVolume);
  }
}

TEST_F(Analyzer, AStaleAbortDoesNotSpoilTheNextSearch) {
  TAudioAnalyzer a;
  a.Abort();
  EXPECT_TRUE(a.IsAborted());
  TDurationMs start = 0, end = 0;
  a.FindTrimMarks(fixtures::Path("cbr.mp3"), start, end, 15, 10000);
  EXPECT_NEAR(double(start), 1000, 60) << "not the whole analysed length as silence";
  EXPECT_NEAR(double(end), 1000, 60);
  a.Abort();
  EXPECT_TRUE(a.LoadFromFile(fixtures::Path("cbr.mp3")));
}

TEST_F(Analyzer, TrimWindowsStartFromClearedSteps) {
  // A FLAC whose header claims 5 s of samples in front of 3 s: the last windows read nothing,
  // and must not find the tone that the start windows left in the steps.
  const QString path = dir.filePath("short.flac");
  ASSERT_TRUE(talvenor::test::writeFile(path, FlacClaiming(5 * 44100)));
  SetBassEngineEnabled(false);  // FFmpeg believes the header
  TAudioAnalyzer a;
  TDurationMs start = 0, end = 0;
  a.FindTrimMarks(path, start, end, 15, 10000);
  const qint64 d = a.Samples().DurationMs;
  ASSERT_GT(d, 4500);
  EXPECT_NEAR(double(start), 1000, 60);
  EXPECT_NEAR(double(end), double(d - 2000), 60);
}

TEST_F(Analyzer, HostileFilesGiveAFalseLoadWithItsReason) {
  QByteArray random(8192, '\0');
  quint32 seed = 99;
  for (char &c : random)
    c = char((seed = seed * 1103515245u + 12345u) >> 24);
  QByteArray bigWav(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\xf0\xff\xff\xff",
      44);
  bigWav += QByteArray(176400, '\x10');
  // A VBR header claiming 1000 hours of frames in front of 3 s of them.
  QByteArray longMp3 = Bytes(fixtures::Path("vbr.mp3"));
  const int xing = longMp3.indexOf("Xing");
  ASSERT_GT(xing, 0);
  ASSERT_TRUE(longMp3[xing + 7] & 1);
  const quint32 frames = 137812500u;
  for (int i = 0; i < 4; ++i)
    longMp3[xing + 8 + i] = char((frames >> (8 * (3 - i))) & 0xff);
  QDir(dir.path()).mkdir("folder.mp3");
  const struct {
    const char *name;
    QByteArray bytes;
    int loads;  // 1 loads with the engine, 2 also without, 0 never
  } cases[] = {
      {"empty.mp3", {}, 0},
      {"empty.flac", {}, 0},
      {"trunc.mp3", Bytes(fixtures::Path("cbr.mp3")).left(20000), 2},
      {"trunc.flac", Bytes(fixtures::Path("f.flac")).left(100), 0},
      {"random.mp3", random, 0},
      {"random.wav", random, 0},
      {"random.ogg", random, 0},
      {"random.m4a", random, 0},
      {"random.wma", random, 0},
      {"big.wav", bigWav, 1},
      {"long.mp3", longMp3, 1},
      {"folder.mp3", {}, 0},
      {"concat:a.mp3|b.mp3", {}, 0},
      {"http:x.mp3", {}, 0},
  };
  for (const auto &c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    if (!c.bytes.isEmpty()) {
      ASSERT_TRUE(talvenor::test::writeFile(path, c.bytes));
    } else if (!QFileInfo(path).isDir() && !QString(c.name).contains(':')) {
      ASSERT_TRUE(talvenor::test::writeFile(path, {}));
    }
    for (const bool engine : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (engine ? " engine" : " fallback"));
      SetBassEngineEnabled(engine);
      TAudioAnalyzer a;
      const bool loaded = a.LoadFromFile(path);
      if (c.loads == 2 || (c.loads == 1 && engine)) {
        EXPECT_TRUE(loaded) << a.LastError().toStdString();
        EXPECT_LE(a.Samples().DurationMs, 4000);
      } else if (!loaded) {
        EXPECT_FALSE(a.LastError().isEmpty());
        EXPECT_TRUE(a.Samples().IsEmpty());
      }
      TDurationMs start = 0, end = 0;
      try {
        a.FindTrimMarks(path, start, end, 15, 10000);
      } catch (const EAudioReadError &e) {
        EXPECT_FALSE(e.message().isEmpty());
      }
    }
  }
  // Without the engine a 100-hour header is believed (an MP3's frames are counted), and refused
  // as too long.
  SetBassEngineEnabled(false);
  const QString longFlac = dir.filePath("long.flac");
  ASSERT_TRUE(talvenor::test::writeFile(longFlac, FlacClaiming(quint64(100) * 3600 * 44100)));
  TAudioAnalyzer a;
  EXPECT_FALSE(a.LoadFromFile(longFlac));
  EXPECT_TRUE(a.LastError().contains("too long")) << a.LastError().toStdString();
}

TEST_F(Analyzer, AbortDestroyAndTwoLoadsInARow) {
  const QString longFile = fixtures::Path("long.wav");
  {
    TAudioAnalyzer a;
    int finished = 0;
    a.OnFinshed = [&](TAudioAnalyzer *) { ++finished; };
    a.LoadFromFileAsync(longFile);
    ASSERT_TRUE(talvenor::test::waitFor([&] { return a.CopySamples().Count() > 100; }, 20000));
    EXPECT_TRUE(a.IsRunning());
    const TAudioSamples partial = a.CopySamples();
    EXPECT_GT(partial.Samples.back().Maximum(), 10000) << "the steps so far, as they come";
    a.Abort();
    ASSERT_TRUE(talvenor::test::waitFor([&] { return !a.IsRunning(); }, 20000));
    talvenor::test::waitFor([] { return false; }, 200);
    EXPECT_EQ(finished, 0) << "an aborted load raises no event";
    EXPECT_TRUE(a.Samples().IsEmpty()) << "and keeps nothing";
  }
  {
    int finished = 0;
    auto a = std::make_unique<TAudioAnalyzer>();
    a->OnFinshed = [&](TAudioAnalyzer *) { ++finished; };
    a->LoadFromFileAsync(longFile);
    ASSERT_TRUE(talvenor::test::waitFor([&] { return a->IsRunning(); }, 20000));
    a.reset();  // waits for the load to end
    talvenor::test::waitFor([] { return false; }, 200);
    EXPECT_EQ(finished, 0);
  }
  {
    TAudioAnalyzer a;
    std::vector<qint64> finishedDurations;
    a.OnFinshed = [&](TAudioAnalyzer *ASender) { finishedDurations.push_back(ASender->Samples().DurationMs); };
    a.LoadFromFileAsync(longFile);
    EXPECT_TRUE(a.LoadFromFileAsyncWait(fixtures::Path("w16.wav")));
    talvenor::test::waitFor([] { return false; }, 200);
    EXPECT_EQ(a.Samples().DurationMs, 3000);
    ASSERT_EQ(finishedDurations.size(), 1u) << "the first load was aborted by the second";
    EXPECT_EQ(finishedDurations[0], 3000);
  }
  {
    // An abort during a search leaves the caller's marks.
    TAudioAnalyzer a;
    std::atomic<bool> stop{false};
    std::thread aborter([&] {
      while (!stop)
        a.Abort();
    });
    TDurationMs start = 7, end = 9;
    a.FindTrimMarks(longFile, start, end, 15, 60000);
    stop = true;
    aborter.join();
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 9);
  }
}
