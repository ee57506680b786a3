#pragma once

// What the benchmarks that need a MariaDB server share: its address from the environment that
// tools/test-db.sh writes (TALVENOR_TEST_DB_*), the command-line client run beside our own layer,
// and the main() that refuses to run without a server.

#include "config/database/Class_DB_Types.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace bench {

inline TDBLogin serverLogin() {
  const auto env = [](const char *name) { return QString::fromUtf8(qgetenv(name)); };
  TDBLogin login;
  login.Host = env("TALVENOR_TEST_DB_HOST");
  login.Port = env("TALVENOR_TEST_DB_PORT").toInt();
  login.User = env("TALVENOR_TEST_DB_USER");
  login.Password = env("TALVENOR_TEST_DB_PASSWORD");
  return login;
}

/// Runs the `mariadb` client on the database with its output to /dev/null (`input` fed as a file
/// when given); the client's error text, empty when it succeeded.
inline QByteArray runClient(const QString &database, const QStringList &arguments, const QString &input = QString()) {
  const TDBLogin login = serverLogin();
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MYSQL_PWD"), login.Password);  // not on the command line
  client.setProcessEnvironment(environment);
  client.setStandardOutputFile(QProcess::nullDevice());
  if (!input.isEmpty())
    client.setStandardInputFile(input);
  client.start(QStandardPaths::findExecutable(QStringLiteral("mariadb")),
               QStringList{QStringLiteral("--no-defaults"), QStringLiteral("-h"), login.Host, QStringLiteral("-P"),
                           QString::number(login.Port), QStringLiteral("-u"), login.User, database} +
                   arguments);
  client.waitForFinished(-1);
  return client.exitCode() == 0 ? QByteArray() : client.readAllStandardError() + "(mariadb failed)";
}

/// The start of a timed command over generated files: output a line at a time, the file count
/// from the first argument (at least 300) into `files`; false, having said why, without a server.
inline bool startTimedCommand(int argc, char **argv, int &files) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 1)
    files = std::max(300, atoi(argv[1]));
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return false;
  }
  return true;
}

/// The benchmarks between setUp and tearDown; exit code 2 without a server. Gui: a QApplication
/// (for benchmarks that paint widgets; run them with QT_QPA_PLATFORM=offscreen).
inline int runWithServer(int argc, char **argv, const std::function<void()> &setUp,
                         const std::function<void()> &tearDown, bool Gui = false) {
  std::unique_ptr<QCoreApplication> app =
      Gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_DB_PORT")) {
    std::fprintf(stderr, "start a server with tools/test-db.sh and source its env file first\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  setUp();
  benchmark::RunSpecifiedBenchmarks();
  tearDown();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
