// Mail through the real xdg-email, with MAILER a script that records the mailto: link it is given.
#include "tests/support/testsupport.h"

#include "ui/Mapi_Functions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <sys/types.h>

using namespace talvenor::test;

namespace {

class MailTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString record() const { return dir.filePath(QStringLiteral("mailto.txt")); }

  // A mail program that writes its argument and exits with `code`, after `sleepS` seconds.
  void setMailer(int code, int sleepS = 0) {
    const QString script = dir.filePath(QStringLiteral("mailer.sh"));
    writeFile(script, QStringLiteral("#!/bin/sh\necho $$ > '%1.pid'\nsleep %2\nprintf '%s' \"$1\" > '%1'\nexit %3\n")
                          .arg(record())
                          .arg(sleepS)
                          .arg(code)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("MAILER", script.toUtf8());
  }
  void TearDown() override {
    qunsetenv("MAILER");
    mapi_detail::SetWaitMs(10000);
  }
};

}  // namespace

TEST(MapiErrorTextTest, EveryFailureHasAText) {
  EXPECT_EQ(MapiErrorText(0), "");
  EXPECT_EQ(MapiErrorText(1), "");
  const std::pair<int, QString> named[] = {{2, "MAPI_E_FAILURE"},         {11, "MAPI_E_ATTACHMENT_NOT_FOUND"},
                                           {25, "MAPI_E_INVALID_RECIPS"}, {26, "MAPI_E_NOT_SUPPORTED"},
                                           {-1, "MAPI_NOT_FOUND"},        {7, "MAPI_E_FAILURE 7"},
                                           {27, "MAPI_E_FAILURE 27"},     {-5, "MAPI_E_FAILURE -5"}};
  for (const auto &[code, text] : named)
    EXPECT_EQ(MapiErrorText(code), text) << code;
}

TEST_F(MailTest, TheMailProgramGetsRecipientSubjectBodyAndAttachment) {
  setMailer(0);
  const QString log = dir.filePath(QStringLiteral("error log.txt"));
  writeFile(log, "boom\n");
  EXPECT_EQ(SendMapiMail("User", "maker@example.org", "Debug: Talvenor 3 [ver. 3.1.0.7] & Ünïcode", "", log), "");
  const QUrl url(QString::fromUtf8(readFile(record())));
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "maker@example.org");
  const QUrlQuery q(url);
  EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "Debug: Talvenor 3 [ver. 3.1.0.7] & Ünïcode");
  // The body names the file so that a mail program without attachments still tells the user.
  EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), log);
  EXPECT_EQ(q.queryItemValue("attach", QUrl::FullyDecoded), log);
}

TEST_F(MailTest, NoAttachmentSendsBodyOnly) {
  setMailer(0);
  EXPECT_EQ(SendMapiMail("User", "a@b.c", "S", "line one", ""), "");
  const QUrlQuery q{QUrl(QString::fromUtf8(readFile(record())))};
  EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "line one");
  EXPECT_FALSE(q.hasQueryItem("attach"));
}

TEST_F(MailTest, FailuresComeBackAsTexts) {
  setMailer(5);
  EXPECT_EQ(SendMapiMail("User", "a@b.c", "S", "", ""), "MAPI_E_FAILURE 4");  // xdg-email: operation failed
  QFile::remove(record());
  setMailer(0);
  EXPECT_EQ(SendMapiMail("User", "a@b.c", "S", "", dir.filePath("missing.log")), "MAPI_E_ATTACHMENT_NOT_FOUND");
  EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(MailTest, NoXdgEmailIsMapiNotFound) {
  setMailer(0);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toUtf8());
  const QString result = SendMapiMail("User", "a@b.c", "S", "", "");
  qputenv("PATH", path);
  EXPECT_EQ(result, "MAPI not found!");
}

TEST_F(MailTest, HostileAddressesStartNothing) {
  setMailer(0);
  // clang-format off
  const char *const addresses[] = {"",  "-x",         "--attach=/etc/passwd",      "a@b.c other@d.e",
                                   "mailto:a@b.c?attach=/etc/passwd", "a@b.c?attach=/etc/shadow",
                                   "a@b.c&to=c@d.e", "a@b.c\n", "a\tb@c.d", "nobody"};
  // clang-format on
  for (const char *a : addresses) {
    EXPECT_EQ(SendMapiMail("User", QString::fromUtf8(a), "S", "", ""), "MAPI_E_INVALID_RECIPS") << a;
  }
  EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(MailTest, ASlowMailProgramIsLeftRunningAfterTheWait) {
  setMailer(0, 60);
  mapi_detail::SetWaitMs(1500);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(SendMapiMail("User", "a@b.c", "S", "", ""), "");
  // The wait of 1.5 s, not the mail program's minute: half a minute leaves a busy machine room.
  EXPECT_LT(t.elapsed(), 30000);
  // The shell makes the file before it writes the number into it: wait for the number.
  pid_t pid = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        pid = readFile(record() + ".pid").trimmed().toInt();
        return pid > 0;
      },
      600000));
  EXPECT_EQ(::kill(pid, 0), 0) << "the mail program was stopped";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(waitFor([] { return mapi_detail::PendingProcesses() == 0; }, 600000));
}
