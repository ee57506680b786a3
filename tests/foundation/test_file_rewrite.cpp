/*
 * Rewrites files from plans of copied ranges and literal bytes and checks the result from outside,
 * with stat, a directory listing and a plain read. A test fills a TRewritePlan, hands it to
 * RewriteFile and then looks at content, mode, time, links and leftovers in the fixture's
 * temporary folder. Refusals are provoked case by case and their messages compared in English and
 * Russian. Those tests load the source tree's language files into the global language manager, so
 * they end by setting RUS again and clearing the cache for whatever runs next in the process.
 */
#include "foundation/File_Rewrite.h"

#include "foundation/Language_Functions.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <cerrno>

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
    // Hidden is needed because names with a leading dot are otherwise left out of the list, and a
    // leftover temporary file may have one.
    QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // An expected name that is absent goes unnoticed here; the result holds surplus names only.
    for (const QString &e : expected)
      names.removeAll(e);
    return names;
  }
  QTemporaryDir dir_;
};

TEST_F(Rewrite, BuildsTheNewContentFromRangesAndBytesKeepingModeAndTime) {
  const QString file = path("song.ogg");
  ASSERT_TRUE(writeFile(file, "0123456789abcdef"));
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a mode that was not
  // carried over shows up.
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
  // utimensat takes the access time first and the modification time second. The 500 nanoseconds in
  // the second entry catch a copy of whole seconds alone.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0), 0);

  TRewritePlan plan;
  // Of the 16 bytes, 0 to 3 give "0123", then comes "XY", bytes 4 and 5 give "45", and 12 to the
  // end gives "cdef". Bytes 6 to 11 are dropped.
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
  // The plan ran again on the 12 bytes of the first result, so CopyToEnd(12) began exactly at the
  // end and had nothing to add.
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
  // The 8 bytes from offset 3 are the blank and "content", so just the word "old" is replaced.
  plan.Copy(3, 8);
  RewriteFile(path("link.mp3"), plan);
  // Renaming a new file over the link would turn the link into a plain file and leave the real one
  // old.
  EXPECT_TRUE(QFileInfo(path("link.mp3")).isSymLink());
  EXPECT_EQ(readFile(real), QByteArray("new content"));
  EXPECT_EQ(RewriteTarget(path("link.mp3")), QFileInfo(real).canonicalFilePath());
}

TEST_F(Rewrite, RefusesInTheProgramsLanguageAndLeavesTheFileUntouched) {
  struct Case {
    const char *name;
    std::function<void(const QString &file)> prepare;
    std::function<void(TRewritePlan &)> plan;
    TRewriteOptions options;
    QString reason;  ///< in the language of the run; empty: a programming error, in English
  };
  const auto writeAll = [](TRewritePlan &p) { p.Write("replaced"); };
  const QString other = path("other");
  QTemporaryDir data;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      data.path());
  for (const char *code : {"ENG", "RUS"}) {
    // The locale must be set before the table is built, because LangText and LangFormat give their
    // texts at once, in the current language.
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    // clang-format off
    const Case cases[] = {
        {"read-only", [](const QString &f) { ::chmod(QFile::encodeName(f).constData(), 0444); }, writeAll, {},
         LangText("Rewrite.ReadOnly")},
        {"hard-linked", [&](const QString &f) { ASSERT_EQ(::link(QFile::encodeName(f).constData(), QFile::encodeName(other).constData()), 0); },
         writeAll, {}, LangFormat("Rewrite.HardLinks", 2)},
        {"not regular", [](const QString &f) { QFile::remove(f), QDir().mkdir(f); }, writeAll, {}, LangText("Rewrite.NotRegular")},
        {"size changed", [](const QString &) {}, writeAll, {.ExpectedSize = 3}, LangFormat("Rewrite.ChangedSinceRead", 14, 3)},
        {"past the end", [](const QString &) {}, [](TRewritePlan &p) { p.Copy(4, 100); }, {}, {}},
    };
    // clang-format on
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(code) + " " + c.name);
      const QString file = path(QStringLiteral("f-%1.wav").arg(QString::fromLatin1(c.name)));
      // These 14 bytes are the size named in the "size changed" reason, against the expected 3.
      ASSERT_TRUE(writeFile(file, "original bytes"));
      c.prepare(file);
      TRewritePlan plan;
      c.plan(plan);
      try {
        RewriteFile(file, plan, c.options);
        ADD_FAILURE() << "not refused";
      } catch (const EFileRewriteError &e) {
        if (c.reason.isEmpty()) {
          EXPECT_TRUE(e.message().contains("past the end")) << e.message().toStdString();
        } else {
          EXPECT_EQ(e.message(), LangFormat("Rewrite.Failed", file, c.reason));
          // A missing key comes back as itself, so the comparison above would hold without any
          // text. The first 8 characters are exactly "Rewrite.".
          EXPECT_NE(c.reason.left(8), QStringLiteral("Rewrite.")) << "no text in the language file";
          // Russian words only, apart from the file's name.
          if (QLatin1String(code) == QLatin1String("RUS"))
            EXPECT_FALSE(QString(e.message()).remove(file).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                << e.message().toStdString();
        }
      }
      // In the "not regular" case a folder now has this name, and there is no content to compare.
      if (QFileInfo(file).isFile())
        EXPECT_EQ(readFile(file), QByteArray("original bytes"));
      // link() fails if its new name exists, so the second name must go before the same case runs
      // under RUS.
      QFile::remove(other);
      QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
      QFile::remove(file);
      QDir().rmdir(file);
    }
  }
  EXPECT_THROW(RewriteFile(path("missing.wav"), TRewritePlan()), EFileRewriteError);
  EXPECT_THROW(CheckRewritable(dir_.path()), EFileRewriteError);
  EXPECT_EQ(others({}).filter(".XXXXXX").size(), 0);
  for (const QString &name : others({}))
    EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  LanguageCache().Clear();
}

TEST_F(Rewrite, SystemErrorsInTheProgramsLanguage) {
  QTemporaryDir data;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      data.path());
  for (const char *code : {"ENG", "RUS"}) {
    LanguageManager().ChangeLocale(QString::fromLatin1(code));
    const std::pair<int, const char *> known[] = {{ENOSPC, "SystemError.ENOSPC"},
                                                  {EACCES, "SystemError.EACCES"},
                                                  {EROFS, "SystemError.EROFS"},
                                                  {EDQUOT, "SystemError.EDQUOT"}};
    for (const auto &[error, key] : known) {
      EXPECT_EQ(SystemErrorText(error), LangText(QLatin1String(key))) << code;
      EXPECT_NE(SystemErrorText(error), QLatin1String(key)) << code << ": no text in the language file";
    }
    // Any other error by its number.
    EXPECT_TRUE(SystemErrorText(ENOTSOCK).startsWith(LangFormat("SystemError.Other", ENOTSOCK, QString()))) << code;
  }
  // The loop ended with RUS active. A fixed Russian phrase ties the error number to its meaning,
  // which the comparison by key cannot do.
  EXPECT_TRUE(SystemErrorText(ENOSPC).contains(QStringLiteral("нет места")));
  LanguageManager().ChangeLocale(QStringLiteral("RUS"));
  LanguageCache().Clear();
}

}  // namespace
