#include "foundation/File_Rewrite.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

class Rewrite : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString &name) const { return dir_.filePath(name); }
  // Files in the folder other than the named ones: leftovers of a rewrite.
  QStringList others(const QStringList &expected) const {
    QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : expected)
      names.removeAll(e);
    return names;
  }
  QTemporaryDir dir_;
};

TEST_F(Rewrite, BuildsTheNewContentFromRangesAndBytesKeepingModeAndTime) {
  const QString file = path("song.ogg");
  ASSERT_TRUE(writeFile(file, "0123456789abcdef"));
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0), 0);

  TRewritePlan plan;
  plan.Copy(0, 4);
  plan.Write("XY");
  plan.Copy(4, 2);  // merged with nothing: a new piece follows the bytes
  plan.CopyToEnd(12);
  RewriteFile(file, plan, {.KeepModificationTime = true});

  EXPECT_EQ(readFile(file), QByteArray("0123XY45cdef"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  EXPECT_TRUE(others({"song.ogg"}).isEmpty()) << others({"song.ogg"}).join(",").toStdString();

  // Without the option the time is the time of the write.
  RewriteFile(file, plan);
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(Rewrite, FollowsSymbolicLinksToTheRealFile) {
  QDir(dir_.path()).mkdir("real");
  const QString real = path("real/a.mp3");
  ASSERT_TRUE(writeFile(real, "old content"));
  ASSERT_TRUE(QFile::link(real, path("link.mp3")));
  TRewritePlan plan;
  plan.Write("new");
  plan.Copy(3, 8);
  RewriteFile(path("link.mp3"), plan);
  EXPECT_TRUE(QFileInfo(path("link.mp3")).isSymLink());
  EXPECT_EQ(readFile(real), QByteArray("new content"));
  EXPECT_EQ(RewriteTarget(path("link.mp3")), QFileInfo(real).canonicalFilePath());
}

TEST_F(Rewrite, RefusesAndLeavesTheFileUntouched) {
  struct Case {
    const char *name;
    std::function<void(const QString &file)> prepare;
    std::function<void(TRewritePlan &)> plan;
    TRewriteOptions options;
    const char *reason;
  };
  const auto writeAll = [](TRewritePlan &p) { p.Write("replaced"); };
  const Case cases[] = {
      {"read-only", [](const QString &f) { ::chmod(QFile::encodeName(f).constData(), 0444); }, writeAll, {}, "read-only"},
      {"hard-linked", [this](const QString &f) { ASSERT_EQ(::link(QFile::encodeName(f).constData(), QFile::encodeName(path("other")).constData()), 0); },
       writeAll, {}, "hard links"},
      {"past the end", [](const QString &) {}, [](TRewritePlan &p) { p.Copy(4, 100); }, {}, "past the end"},
      {"size changed", [](const QString &) {}, writeAll, {.ExpectedSize = 3}, "changed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QStringLiteral("f-%1.wav").arg(QString::fromLatin1(c.name)));
    ASSERT_TRUE(writeFile(file, "original bytes"));
    c.prepare(file);
    TRewritePlan plan;
    c.plan(plan);
    try {
      RewriteFile(file, plan, c.options);
      ADD_FAILURE() << "not refused";
    } catch (const EFileRewriteError &e) {
      EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.reason))) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(file), QByteArray("original bytes"));
    QFile::remove(path("other"));
  }
  EXPECT_THROW(RewriteFile(path("missing.wav"), TRewritePlan()), EFileRewriteError);
  EXPECT_THROW(CheckRewritable(dir_.path()), EFileRewriteError);
  EXPECT_EQ(others({}).filter(".XXXXXX").size(), 0);
  for (const QString &name : others({}))
    EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
}

}  // namespace
