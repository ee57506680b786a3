#pragma once

// Tests that run one of our programs as a child on a home of their own.

#include "tests/support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvenor::test {

/// HOME and the XDG folders in a temporary folder (root()), offscreen, and none of the user's own
/// folder overrides: a child started with env sees no profile but the test's.
class PrivateHomeTest : public ::testing::Test {
protected:
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  QString root() const { return tmp.path() + '/'; }

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir().mkpath(root() + "home");
    env.insert("HOME", root() + "home");
    env.insert("XDG_CONFIG_HOME", root() + "config");
    env.insert("XDG_DATA_HOME", root() + "data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char *name : {"QUARVELIX_APP_DATA", "QUARVELIX_DOCUMENTS", "QUARVELIX_PROGRAM_DATA"})
      env.remove(name);
  }

  struct Ended {
    int code = -1;  // -1: a crash, or not ended within the minute
    QString errors;
  };

  /// Runs program to its end (a minute at most); its exit code and standard error.
  Ended runChild(const QString &program, const QStringList &args, const QProcessEnvironment &environment) {
    QProcess p;
    p.setProcessEnvironment(environment);
    // Files, not pipes: a restarted run outlives the child and must not write into a closed pipe.
    const QString errorFile = root() + QStringLiteral("stderr-%1.txt").arg(++runs_);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(errorFile);
    p.start(program, args);
    Ended r;
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.errors = QString::fromLocal8Bit(readFile(errorFile));
    if (p.exitStatus() == QProcess::NormalExit)
      r.code = p.exitCode();
    return r;
  }

private:
  int runs_ = 0;
};

}  // namespace talvenor::test
