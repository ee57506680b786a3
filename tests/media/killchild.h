#pragma once

// The crash test of a file writer: this test program runs itself as a child that keeps saving a
// file, and is killed at a random moment.

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

namespace talvenor::test {

/// Starts the child test `childTest` with `file` in the environment variable `variable`, waits
/// until it says it is saving, lets it work for 5..400 ms and kills it with SIGKILL (no handler,
/// no clean-up runs).
inline ::testing::AssertionResult killSavingChild(const char *variable, const QString &file, const QString &childTest) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(variable), file);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
  if (!child.waitForStarted())
    return ::testing::AssertionFailure() << "the child did not start";
  if (!waitFor([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 60000))
    return ::testing::AssertionFailure() << "the child said nothing";
  if (child.state() != QProcess::Running)
    return ::testing::AssertionFailure() << "the child ended: " << child.readAllStandardError().constData();
  QThread::msleep(QRandomGenerator::global()->bounded(5, 400));
  child.kill();
  child.waitForFinished();
  return ::testing::AssertionSuccess();
}

}  // namespace talvenor::test
