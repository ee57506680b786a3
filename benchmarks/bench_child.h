#pragma once

// A benchmark side run as a child process, so that its peak memory is its own.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  double cpuSeconds = 0;
  int status = -1;
};

/// Runs a program with stdin/stdout redirected to files (empty: inherited); wall time and the
/// child's own peak resident memory.
inline Run runChild(const QStringList &arguments, const QString &input, const QString &output) {
  QElapsedTimer timer;
  timer.start();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!input.isEmpty())
      dup2(open(QFile::encodeName(input).constData(), O_RDONLY), 0);
    if (!output.isEmpty())
      dup2(open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    std::vector<QByteArray> bytes;
    for (const QString &a : arguments)
      bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (auto &b : bytes)
      argv.push_back(b.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  run.seconds = timer.nsecsElapsed() / 1e9;
  run.peakKiB = usage.ru_maxrss;
  run.cpuSeconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace bench

using bench::Run;
using bench::runChild;
