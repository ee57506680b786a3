// A process saving the tags of a 10 MB MP3, killed at random moments, leaves the old or the new
// file whole. The test program runs itself as the saving child.
#include "media/ID3Tags.h"

#include "tests/media/id3fixtures.h"
#include "tests/media/killchild.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace talvenor::test;

namespace {

const char *const kChildVariable = "TALVENOR_ID3_KILL_CHILD";
const QString kShort = QStringLiteral("short");
// Every save writes a new 10 MB file; the long title outgrows the first tag's padding.
const QString kLong = QString(QStringLiteral("a much longer title")).repeated(400);

QByteArray digest(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

void save(const QString &AFile, const QString &ATitle) {
  TID3v2Tag v2;
  v2.ReadFromFile(AFile);
  v2.SetTitle(ATitle);
  TID3v1Tag v1;
  v1.ReadFromFile(AFile);
  v1.SetTitle(ATitle);
  QString error;
  RewriteID3Tags(AFile, &v2, TID3Change::Write, &v1, TID3Change::Write, error);
}

}  // namespace

TEST(ID3Kill, Child) {
  const QString file = qEnvironmentVariable(kChildVariable);
  if (file.isEmpty())
    GTEST_SKIP() << "runs only as the child of ID3Kill.KilledSavesLeaveAWholeFile";
  std::printf("ready\n");
  std::fflush(stdout);
  for (unsigned i = 0;; ++i)
    save(file, i % 2 ? kShort : kLong);
}

TEST(ID3Kill, KilledSavesLeaveAWholeFile) {
  const QString source = fixture("10mb.mp3", {soxSignal(44100, 2, 330), {"lame", "--quiet", "-b", "256", "%t", "%o"}});
  ASSERT_FALSE(source.isEmpty());
  ASSERT_GT(QFile(source).size(), 9'500'000);
  const QString file = scratchCopy(source, "killed.mp3");
  const QByteArray audio = readFile(source);
  // After the first long title both titles fit the same tag: the two versions a save can leave.
  save(file, kShort);
  save(file, kLong);
  save(file, kShort);
  const QByteArray shortVersion = digest(readFile(file));
  save(file, kLong);
  const QByteArray longVersion = digest(readFile(file));
  ASSERT_NE(shortVersion, longVersion);

  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(killSavingChild(kChildVariable, file, QStringLiteral("ID3Kill.Child")));
    const QByteArray now = digest(readFile(file));
    EXPECT_TRUE(now == shortVersion || now == longVersion) << "round " << round;
    EXPECT_EQ(mp3Audio(file), audio);
  }
}
