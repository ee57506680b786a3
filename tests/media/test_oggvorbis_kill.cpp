// A process saving the comments of a 10 MB Ogg file, killed at random moments, leaves the old or
// the new file whole. The test program runs itself as the saving child.
#include "media/OggVorbis.h"

#include "tests/media/audiofixtures.h"
#include "tests/media/killchild.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace talvenor::test;

namespace {

const char *const kChildVariable = "TALVENOR_OGG_KILL_CHILD";
const QString kShort = QStringLiteral("short");
const QString kLong = QString(QStringLiteral("a much longer title")).repeated(20);

QByteArray digest(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

}  // namespace

// The child: saves the two titles in turn until it is killed.
TEST(OggKill, Child) {
  const QString file = qEnvironmentVariable(kChildVariable);
  if (file.isEmpty())
    GTEST_SKIP() << "runs only as the child of OggKill.KilledSavesLeaveAWholeFile";
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  std::printf("ready\n");
  std::fflush(stdout);
  for (unsigned i = 0;; ++i) {
    ogg.Title = i % 2 ? kShort : kLong;
    ogg.SaveTag(file);
  }
}

TEST(OggKill, KilledSavesLeaveAWholeFile) {
  const QString source =
      fixture("10mb.ogg", {soxSignal(44100, 2, 330, {"-b", "16"}).replaceInStrings("pinknoise", "whitenoise"),
                           {"oggenc", "-Q", "-q", "9", "-o", "%o", "%t"}});
  ASSERT_FALSE(source.isEmpty());
  ASSERT_GT(QFile(source).size(), 9'500'000);
  const QString file = fixtureDir().filePath("killed.ogg");
  QFile::remove(file);
  ASSERT_TRUE(QFile::copy(source, file));
  QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

  // The two whole versions a save can leave.
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  ogg.Title = kShort;
  ASSERT_TRUE(ogg.SaveTag(file));
  const QByteArray shortVersion = digest(readFile(file));
  ogg.Title = kLong;
  ASSERT_TRUE(ogg.SaveTag(file));
  const QByteArray longVersion = digest(readFile(file));
  ASSERT_NE(shortVersion, longVersion);

  int kills = 0;
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(killSavingChild(kChildVariable, file, QStringLiteral("OggKill.Child")));
    ++kills;
    const QByteArray now = digest(readFile(file));
    EXPECT_TRUE(now == shortVersion || now == longVersion) << "round " << round;
    ASSERT_TRUE(ogg.LoadOgg(file, true));
    EXPECT_TRUE(ogg.Title == kShort || ogg.Title == kLong);
  }
  EXPECT_EQ(kills, 8);
}
