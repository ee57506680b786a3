/*
 * Shared helpers behind the tests: finding and reaching the test database, waiting on events,
 * reading and writing files, and standing in for the locale and the crontab. What the tests get
 * from outside comes through environment variables, and FakeCrontab passes its script and table on
 * the same way, so processes started afterwards inherit them. ScopedLocale and FakeCrontab change
 * the state of the whole process in their constructors and undo it in their destructors, so two of
 * a kind may only be nested, not interleaved.
 */
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <mysql.h>

#include <clocale>
#include <cstdlib>

#include <unistd.h>

namespace talvenor::test {

std::optional<TestDatabase> TestDatabase::fromEnvironment() {
  const QByteArray port = qgetenv("TALVENOR_TEST_DB_PORT");
  // The port alone decides whether there is a database: unset and empty count the same, and the
  // other variables are not looked at without it.
  if (port.isEmpty())
    return std::nullopt;
  TestDatabase db;
  db.host = QString::fromUtf8(qgetenv("TALVENOR_TEST_DB_HOST"));
  if (db.host.isEmpty())
    db.host = QStringLiteral("127.0.0.1");
  db.port = port.toInt();
  db.socket = QString::fromUtf8(qgetenv("TALVENOR_TEST_DB_SOCKET"));
  db.user = QString::fromUtf8(qgetenv("TALVENOR_TEST_DB_USER"));
  db.password = QString::fromUtf8(qgetenv("TALVENOR_TEST_DB_PASSWORD"));
  return db;
}

st_mysql *TestDatabase::connectRaw(std::string *error) const {
  MYSQL *handle = mysql_init(nullptr);
  if (!handle) {
    if (error)
      *error = "mysql_init failed";
    return nullptr;
  }
  // Options take effect only when set between mysql_init and mysql_real_connect.
  mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int timeout = 10;
  mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  const QByteArray h = host.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
  if (!mysql_real_connect(handle, h.constData(), u.constData(), p.constData(), nullptr, static_cast<unsigned>(port),
                          nullptr, 0)) {
    // The message lives inside the handle, so it is copied before mysql_close frees it.
    if (error)
      *error = mysql_error(handle);
    mysql_close(handle);
    return nullptr;
  }
  return handle;
}

bool checksOfFileRightsRunHere() {
  // The mark tells the child that it is the child. It still runs as root, so without the mark it
  // would start a child of its own, and so on.
  static const char kChild[] = "TALVENOR_NO_FILE_RIGHTS_CHILD";
  if (qEnvironmentVariableIsSet(kChild) || ::geteuid() != 0)
    return true;
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // Root gets its capabilities anew at each exec, limited by the bounding set; dropping the two
  // there makes file modes count for the program setpriv starts. The filter names just the current
  // test, as in "Suite.Name".
  child.start(QStringLiteral("setpriv"),
              {QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
  EXPECT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  // The child's result has been recorded in this test by the expectations above; the caller leaves
  // its own checks out.
  return false;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is asked before the clock: one that already holds succeeds even with a timeout
  // of 0, and one met by the last round of events still counts.
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents alone can leave objects given to deleteLater alive, so their deletions are
    // sent by hand, for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

bool writeFile(const QString &path, const QByteArray &content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool runningInCi() {
  const char *ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

ScopedLocale::ScopedLocale(const char *name) {
  // With nullptr setlocale only asks. The text it returns may be overwritten by the next call,
  // hence the copy.
  const char *current = std::setlocale(LC_ALL, nullptr);
  saved_ = current ? current : "C";
  ok_ = std::setlocale(LC_ALL, name) != nullptr;
  if (ok_)
    QLocale::setDefault(QLocale::system());
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, saved_.c_str());
  QLocale::setDefault(QLocale::system());
}

QString screenshotPath(const QString &name) {
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

FakeCrontab::FakeCrontab(const QString &folder) : table_(QDir(folder).filePath(QStringLiteral("crontab"))) {
  // "crontab -l" prints the table (or fails as the real one does without one); "crontab FILE"
  // installs FILE.
  const QString script = QDir(folder).filePath(QStringLiteral("fake-crontab"));
  // The script reads the table's path from the environment when it runs. No table is made here, so
  // "-l" fails until something has been installed.
  ok_ = writeFile(script, "#!/bin/sh\n"
                          "if [ \"$1\" = -l ]; then\n"
                          "  [ -f \"$FAKE_CRONTAB_TABLE\" ] || { echo \"no crontab for tester\" >&2; exit 1; }\n"
                          "  cat \"$FAKE_CRONTAB_TABLE\"\n"
                          "else\n"
                          "  cat \"$1\" > \"$FAKE_CRONTAB_TABLE\"\n"
                          "fi\n") &&
        QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("TALVENOR_CRONTAB", QFile::encodeName(script));
  qputenv("FAKE_CRONTAB_TABLE", QFile::encodeName(table_));
}

FakeCrontab::~FakeCrontab() {
  qunsetenv("TALVENOR_CRONTAB");
  qunsetenv("FAKE_CRONTAB_TABLE");
}

}  // namespace talvenor::test
