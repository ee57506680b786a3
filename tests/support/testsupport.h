#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

struct st_mysql;

namespace talvenor::test {

/// Address of the private MariaDB server that tools/run-tests.sh starts for the tests.
struct TestDatabase {
  QString host;
  int port = 0;
  QString socket;
  QString user;
  QString password;

  /// Read from TALVENOR_TEST_DB_*; empty when the tests run without the server.
  static std::optional<TestDatabase> fromEnvironment();

  /// Connects with Connector/C (utf8mb4, no database selected); nullptr and a message on failure.
  /// The caller closes the handle with mysql_close.
  st_mysql *connectRaw(std::string *error = nullptr) const;
};

/// True when running under CI, where tests that need the database must never skip.
bool runningInCi();

/// Serves the event loop (posted deletions included) until `done` holds; false after the timeout.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000);

/// Root reads and writes every file, so checks of a refused permission mean nothing under it.
/// True where those checks can run in this process (not root, or the child below); as root,
/// runs the current test again in a child of this program that lacks the rights to override
/// file modes (setpriv), expects it to pass, and returns false.
bool checksOfFileRightsRunHere();

/// Writes a test file, making its folders; false when it cannot be written.
bool writeFile(const QString &path, const QByteArray &content);
/// A test file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);

/// Where a screenshot named `name` (without ".png") goes: the "screenshots" folder beside the
/// test program, inside the build folder, made when missing.
QString screenshotPath(const QString &name);

/// Sets the C and Qt default locales for the lifetime of the object and restores them after.
class ScopedLocale {
public:
  explicit ScopedLocale(const char *name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;
  bool ok() const { return ok_; }

private:
  std::string saved_;
  bool ok_ = false;
};

/// Points the scheduler (TALVENOR_CRONTAB) at a crontab stand-in that keeps its table in the file
/// table(), so the real user's crontab is never touched. The script goes into a folder of the test;
/// the environment is cleared again when the object ends.
class FakeCrontab {
public:
  explicit FakeCrontab(const QString &folder);
  ~FakeCrontab();
  FakeCrontab(const FakeCrontab &) = delete;
  FakeCrontab &operator=(const FakeCrontab &) = delete;
  /// The script could be written.
  bool ok() const { return ok_; }
  const QString &table() const { return table_; }

private:
  QString table_;
  bool ok_ = false;
};

}  // namespace talvenor::test

/// Gives `var` the test database, skipping the test outside CI when none runs and failing it in CI.
#define TALVENOR_REQUIRE_DB(var)                                                  \
  auto var##_opt = ::talvenor::test::TestDatabase::fromEnvironment();             \
  if (!var##_opt) {                                                               \
    if (::talvenor::test::runningInCi())                                          \
      FAIL() << "no test database: run the tests through tools/run-tests.sh";     \
    GTEST_SKIP() << "no test database: run the tests through tools/run-tests.sh"; \
  }                                                                               \
  const ::talvenor::test::TestDatabase &var = *var##_opt

#include <QStringList>
#include <ostream>

/// Readable Qt texts in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) {
  *os << '{';
  for (qsizetype i = 0; i < l.size(); ++i)
    *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
  *os << '}';
}
