#pragma once

// How often a file was closed, as the kernel reports it (inotify; tag readers open for writing too): a test waits
// until a reader is done with a file before it changes it, without guessing how long that takes.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace talvenor::test {

class TReadCloses {
public:
  explicit TReadCloses(const QString &Path) : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0)
      ::inotify_add_watch(FFd, QFile::encodeName(Path).constData(), IN_CLOSE);
  }
  ~TReadCloses() {
    if (FFd >= 0)
      ::close(FFd);
  }
  TReadCloses(const TReadCloses &) = delete;
  TReadCloses &operator=(const TReadCloses &) = delete;

  /// The closes reported so far.
  int Count() {
    drain();
    return FCount;
  }
  /// Waits until Closes closes were reported in all; false when that does not happen within a
  /// generous deadline.
  bool WaitFor(int Closes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count() < Closes) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      pollfd watch{FFd, POLLIN, 0};
      ::poll(&watch, 1, int(left.count()));
    }
    return true;
  }

private:
  void drain() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; FFd >= 0 && (got = ::read(FFd, buffer, sizeof buffer)) > 0;)
      for (char *at = buffer; at < buffer + got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(at);
        if (event->mask & IN_CLOSE)
          ++FCount;
        at += sizeof(inotify_event) + event->len;
      }
  }

  int FFd;
  int FCount = 0;
};

/// What another program does to a file after the add or sync read it, and the reason (a language
/// key) the file is then refused with.
struct TFileChange {
  const char *what;
  std::function<void(const QString &)> change;
  const char *reason;
};

inline std::vector<TFileChange> fileChangesAfterReading() {
  return {
      {"removed", [](const QString &path) { QFile::remove(path); }, "Error.AddFile.Gone"},
      {"emptied",
       [](const QString &path) {
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
       },
       "Error.AddFile.Empty"},
  };
}

}  // namespace talvenor::test
