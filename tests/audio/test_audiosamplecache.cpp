/*
 * Exercises an on-disk waveform cache that names each file after a key derived from its content.
 * Put stores a waveform and returns the key; TryGet and Contains look it up again, and the cleanup
 * calls and Shutdown remove files. The fixture gives each of its tests a fresh temporary folder,
 * and the tests compare the cache's answers with what is really on disk, including damaged files,
 * unrelated files and two threads writing at once.
 */
#include "audio/AudioSampleCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Steps last 50 ms, matching 20 per second. Left values are multiples of 128 so they survive
// storage as one peak byte: step 1 with seed 0 is 128. Each seed shifts the wave by 256, giving
// different content and so a different key. The modulo keeps values within int16_t.
TAudioSamples Wave(int steps, int seed = 0) {
  TAudioSamples s;
  s.SamplesPerSecond = 20;
  s.DurationMs = steps * 50;
  s.LastSampleIndex = steps - 1;
  for (int i = 0; i < steps; ++i) {
    TAudioSample a;
    a.Channel[0] = int16_t((i * 128 + seed * 256) % 32768);
    a.Channel[1] = int16_t(32767 - a.Channel[0]);
    s.Samples.push_back(a);
  }
  return s;
}

// Hidden files are included so that leftovers cannot go unnoticed. QDir sorts by name by default,
// which the comparisons with fixed lists rely on.
QStringList Files(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

// Members are destroyed in reverse order, so the cache goes before the temporary directory that
// holds its files.
class AudioSampleCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    folder = tmp.filePath("Temp/WaveFormCache");
    cache.Initialize(folder);
    ASSERT_TRUE(cache.Enabled());
  }
  QTemporaryDir tmp;
  QString folder;
  TAudioSampleCache cache;
};

}  // namespace

TEST_F(AudioSampleCacheTest, PutAndTryGet) {
  EXPECT_EQ(cache.Folder(), folder + "/");
  // Waveforms of zero or one step are not stored; the empty key reports that.
  EXPECT_EQ(cache.Put(Wave(0)), "");
  EXPECT_EQ(cache.Put(Wave(1)), "");
  EXPECT_TRUE(Files(folder).isEmpty());

  const TAudioSamples wave = Wave(300);
  const QString key = cache.Put(wave);
  EXPECT_TRUE(TAudioSampleCache::IsValidKey(key)) << key.toStdString();
  // Storing equal content again returns the same key and adds no second file.
  EXPECT_EQ(cache.Put(wave), key);
  EXPECT_EQ(Files(folder), QStringList{key + ".wfc"});
  QFile file(folder + "/" + key + ".wfc");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_EQ(content.left(4), "WFC1");
  // 4 bytes of magic, a 20-byte header and two peak bytes for each of the 300 steps make 624.
  EXPECT_EQ(content.size(), 4 + 20 + 600);
  EXPECT_EQ(cache.TotalBytes(), 624);
  EXPECT_TRUE(cache.Contains(key));

  TAudioSamples back;
  ASSERT_TRUE(cache.TryGet(key, back));
  EXPECT_EQ(back.Count(), 300);
  EXPECT_EQ(back.DurationMs, wave.DurationMs);
  EXPECT_EQ(back.LastSampleIndex, 299);
  EXPECT_EQ(back.Samples[1].Left(), 128);
  EXPECT_NE(cache.Put(Wave(300, 1)), key);

  // A fresh cache on the same folder still finds the file (not in its index).
  TAudioSampleCache other;
  other.Initialize(folder);
  EXPECT_TRUE(other.Contains(key));
  // Contains finds the file but does not count it. Only the successful TryGet below adds its 624
  // bytes to the total.
  EXPECT_EQ(other.TotalBytes(), 0);
  EXPECT_TRUE(other.TryGet(key, back));
  EXPECT_EQ(other.TotalBytes(), 624);
}

TEST_F(AudioSampleCacheTest, DamagedOrForeignFiles) {
  const QString key = cache.Put(Wave(10));
  const QString name = folder + "/" + key + ".wfc";
  // Each case overwrites the file behind a valid key. The short record keeps the 20-byte header
  // but only 10 of the 20 step bytes it announces.
  struct Case {
    const char *name;
    QByteArray content;
  } cases[] = {
      {"wrong magic", QByteArray("WFC2") + Wave(10).ToBytes()},
      {"short record", QByteArray("WFC1") + Wave(10).ToBytes().left(30)},
      {"empty", QByteArray()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    TAudioSamples s;
    EXPECT_FALSE(cache.TryGet(key, s));
    EXPECT_FALSE(QFile::exists(name));  // deleted, so the next Put writes it again
    // Besides checking the key, this Put restores the file for the next case.
    EXPECT_EQ(cache.Put(Wave(10)), key);
  }
  TAudioSamples s;
  EXPECT_FALSE(cache.TryGet("0123456789ABCDEF0123456789ABCDEF", s));
  EXPECT_FALSE(cache.Contains(""));
  // Only keys name files: a path in a key reaches nothing outside the folder.
  QFile outside(tmp.filePath("Temp/victim.wfc"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("x");
  outside.close();
  // With the extension added, the first key would lead to the victim file above. The others fail
  // on lower-case digits and on having 31 characters instead of 32.
  for (const char *bad : {"../victim", "0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDE"}) {
    EXPECT_FALSE(cache.TryGet(bad, s)) << bad;
    EXPECT_FALSE(cache.Contains(bad)) << bad;
  }
  EXPECT_TRUE(outside.exists());
}

TEST_F(AudioSampleCacheTest, ShutdownDeletesOnlyOwnFiles) {
  const QString key = cache.Put(Wave(5));
  // The name starts with a key and ends in .tmp, so the cache counts it as its own; otherwise the
  // folder could not be removed below.
  QFile(folder + "/" + key + ".wfc.ABC.tmp").open(QIODevice::WriteOnly);  // an interrupted writer's file
  cache.Shutdown();
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_FALSE(cache.Enabled());
  EXPECT_EQ(cache.Put(Wave(5)), "");
  TAudioSamples s;
  EXPECT_FALSE(cache.TryGet(key, s));

  // Initialize brings the cache back into use after Shutdown.
  cache.Initialize(folder);
  cache.Put(Wave(5));
  QFile foreign(folder + "/notes.txt");
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.close();
  // The extension alone does not make a file the cache's own: "readme" is not a key, so Clear
  // leaves it.
  QFile odd(folder + "/readme.wfc");
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  odd.close();
  cache.Clear();
  EXPECT_EQ(Files(folder), (QStringList{"notes.txt", "readme.wfc"}));
}

TEST(AudioSampleCache, InitializeAcceptsOnlyCreatableAbsoluteFolders) {
  QTemporaryDir tmp;
  QFile blocker(tmp.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The last path cannot be created because its parent is a regular file.
  for (const QString &bad : {QString(), QString("relative/cache"), tmp.filePath("file/sub")}) {
    TAudioSampleCache cache;
    cache.Initialize(bad);
    EXPECT_FALSE(cache.Enabled()) << bad.toStdString();
    EXPECT_EQ(cache.Folder(), "");
    EXPECT_EQ(cache.Put(Wave(5)), "");
    cache.Shutdown();  // deletes nothing
  }
  EXPECT_TRUE(blocker.exists());
  EXPECT_FALSE(AudioSampleCache().Enabled());
}

TEST_F(AudioSampleCacheTest, CleanupsBySizeAndAge) {
  const QString a = cache.Put(Wave(10, 1));
  const QString b = cache.Put(Wave(10, 2));
  // Each file takes 4 + 20 + 20 = 44 bytes, so the total is 88. A limit of exactly 88 deletes
  // nothing, while 87 forces one file out.
  const int64_t total = cache.TotalBytes();
  cache.Cleanup(total);
  cache.CleanupByAge(std::chrono::hours(1));
  // Limits of zero would remove both files if the daily pass ran.
  cache.DailyCleanup(0, std::chrono::milliseconds(0));  // not a day since Initialize
  EXPECT_EQ(Files(folder).size(), 2);
  cache.Cleanup(total - 1);  // the older one goes
  EXPECT_EQ(Files(folder).size(), 1);
  cache.Cleanup(0);
  EXPECT_TRUE(Files(folder).isEmpty());
  EXPECT_EQ(cache.TotalBytes(), 0);
  EXPECT_FALSE(cache.Contains(a));
  EXPECT_FALSE(cache.Contains(b));
}

TEST_F(AudioSampleCacheTest, TwoThreadsPutAndGetTheSameContent) {
  // Both threads store the same new waveforms in the same order, so most stores race.
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  QStringList keys[2];
  auto worker = [&](int n) {
    for (int i = 0; i < kRounds; ++i) {
      const QString key = cache.Put(Wave(1000, i));
      TAudioSamples got;
      // Step 1 of Wave(1000, i) identifies the round, so a result belonging to another waveform
      // counts as a failure.
      if (key.isEmpty() || !cache.TryGet(key, got) || got.Count() != 1000 ||
          got.Samples[1].Left() != (128 + i * 256) % 32768)
        ++failures;
      keys[n].append(key);
    }
  };
  // Each thread appends to its own key list and the failure counter is atomic. The lists are read
  // only after both joins.
  std::thread t1(worker, 0), t2(worker, 1);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(Files(folder).size(), kRounds);  // one file per waveform, no temporary files left
}
