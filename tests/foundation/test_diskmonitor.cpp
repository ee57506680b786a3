#include "foundation/Class_DiskMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Delivered {
  TChangeEventType type;
  QString path1, path2;
  qint64 at;  // ms since the test began
  int batch;  // the pass of the event loop that delivered it
};

/// A monitor on a fresh temporary folder that records what it delivers.
class DiskMonitor : public ::testing::Test {
protected:
  QTemporaryDir dir;
  TDiskMonitor monitor;
  QList<Delivered> got;
  QElapsedTimer clock;
  int batch = 0;

  QString root() const { return dir.path() + "/"; }
  void SetUp() override {
    clock.start();
    monitor.OnChange = [this](TDiskMonitor *, const TChangeEvent &e) {
      got.append({e.EventType, e.Path1, e.Path2, clock.elapsed(), batch});
    };
    monitor.IntervalAuto = 150;
  }
  void start(TChangeEventFilter filter, bool recursive = false) {
    monitor.Recursive = recursive;
    monitor.SetFilter(filter);
    monitor.SetFolder(dir.path());
    monitor.SetMonitorMode(mmAuto);
  }
  /// Serves events for `ms`, or until `count` changes arrived and nothing more came for 400 ms.
  /// A wait for changes has a deadline no busy machine reaches; one without a count serves the
  /// time in which a change that must not come would come.
  void serve(int ms, int count = -1) {
    QElapsedTimer t;
    t.start();
    qint64 quietSince = -1;
    while (t.elapsed() < ms) {
      ++batch;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
      if (count >= 0 && got.size() >= count) {
        if (quietSince < 0)
          quietSince = t.elapsed();
        if (t.elapsed() - quietSince > 400)
          break;
      }
    }
  }
  static void write(const QString &path, const QByteArray &bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

}  // namespace

TEST_F(DiskMonitor, FilesOfOneFolderCollapseIntoOneFolderChange) {
  start(cefPreferFolder);
  for (int i = 0; i < 10; ++i)
    write(root() + QString("f%1.mp3").arg(i));
  const qint64 lastWrite = clock.elapsed();
  serve(30000, 1);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].type, TChangeEventType::ctUpdateDir);
  EXPECT_EQ(got[0].path1, root());
  EXPECT_GE(got[0].at - lastWrite, 100);  // only after the quiet time
}

TEST_F(DiskMonitor, TwoFoldersInOneQuietTimeArriveTogetherInPathOrder) {
  QDir().mkpath(root() + "b");
  QDir().mkpath(root() + "a");
  start(cefPreferFolder, true);
  write(root() + "b/y.wav");
  write(root() + "a/x.wav");
  serve(30000, 2);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].path1, root() + "a/");
  EXPECT_EQ(got[1].path1, root() + "b/");
  EXPECT_EQ(got[1].batch, got[0].batch) << "delivered in one go";
}

TEST_F(DiskMonitor, KindsPathsAndRepeatedUpdates) {
  start(cefNone, true);
  write(root() + "one.txt");
  serve(30000, 1);
  ASSERT_FALSE(got.isEmpty());
  EXPECT_EQ(got[0].type, TChangeEventType::ctCreate);
  EXPECT_EQ(got[0].path1, root() + "one.txt");

  got.clear();
  const int fd = ::open(QFile::encodeName(root() + "one.txt").constData(), O_WRONLY);  // written: nothing
  ASSERT_GE(fd, 0);
  ::close(fd);
  serve(600);
  for (const Delivered &d : got)
    EXPECT_NE(d.type, TChangeEventType::ctUpdateFile);

  got.clear();
  QFile::rename(root() + "one.txt", root() + "two.txt");
  QDir().mkpath(root() + "sub");
  serve(30000, 2);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].type, TChangeEventType::ctRenameItem);
  EXPECT_EQ(got[0].path2, root() + "two.txt");
  EXPECT_EQ(got[1].type, TChangeEventType::ctMkDir);
  EXPECT_EQ(got[1].path1, root() + "sub/");

  got.clear();
  write(root() + "sub/deep.txt");  // the new subfolder is watched too
  QThread::msleep(20);
  write(root() + "two.txt", "changed");
  serve(30000, 2);
  QList<TChangeEventType> kinds;
  for (const Delivered &d : got)
    kinds << d.type;
  EXPECT_TRUE(kinds.contains(TChangeEventType::ctCreate));
  EXPECT_TRUE(kinds.contains(TChangeEventType::ctUpdateFile));
}

TEST_F(DiskMonitor, PausedNoticesAreLostAndMissingFoldersRegisterNothing) {
  start(cefNone);
  monitor.Pause();
  write(root() + "lost.txt");
  serve(500);
  monitor.Resume();
  serve(400);
  EXPECT_TRUE(got.isEmpty());
  EXPECT_EQ(monitor.QueueCount(), 0);

  EXPECT_NO_THROW(monitor.SetFolder(root() + "missing"));
  write(root() + "after.txt");
  serve(500);
  EXPECT_TRUE(got.isEmpty());

  TDiskMonitor silent;  // no handler: nothing is watched
  silent.SetFolder(dir.path());
  EXPECT_NO_THROW(silent.SetMonitorMode(mmAuto));
}

TEST_F(DiskMonitor, IntervalModeCallsWithAnEmptyChange) {
  monitor.Interval = 500;  // at least 1000 ms are used
  monitor.SetMonitorMode(mmInterval);
  const qint64 started = clock.elapsed();
  serve(30000, 1);
  ASSERT_GE(got.size(), 1);
  EXPECT_EQ(got[0].type, TChangeEventType::ctInterval);
  EXPECT_TRUE(got[0].path1.isEmpty());
  EXPECT_GE(got[0].at - started, 900);
  monitor.SetMonitorMode(mmNone);
}

TEST(DiskMonitorLifetime, AHandlerMayDestroyTheMonitor) {
  QTemporaryDir dir;
  auto serveUntil = [](int ms, const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);  // a further delivery would come now
  };
  int calls = 0;
  auto monitor = std::make_unique<TDiskMonitor>();

  // Automatic mode: the first of two queued changes ends the monitor; the second is not delivered.
  monitor->OnChange = [&](TDiskMonitor *, const TChangeEvent &) {
    ++calls;
    monitor.reset();
  };
  monitor->IntervalAuto = 100;
  monitor->SetFolder(dir.path());
  monitor->SetMonitorMode(mmAuto);
  for (const char *name : {"a.txt", "b.txt"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  serveUntil(30000, [&] { return !monitor; });
  EXPECT_FALSE(monitor);
  EXPECT_EQ(calls, 1);

  // Interval mode.
  monitor = std::make_unique<TDiskMonitor>();
  monitor->OnChange = [&](TDiskMonitor *, const TChangeEvent &e) {
    ++calls;
    monitor.reset();
    EXPECT_EQ(e.EventType, TChangeEventType::ctInterval);  // the event outlives the monitor
  };
  monitor->Interval = 1000;
  monitor->SetMonitorMode(mmInterval);
  serveUntil(30000, [&] { return !monitor; });
  EXPECT_EQ(calls, 2);

  // The end-of-session question.
  monitor = std::make_unique<TDiskMonitor>();
  monitor->OnEndSessionQuery = [&](TDiskMonitor *, bool &) { monitor.reset(); };
  EXPECT_TRUE(monitor->QueryEndSession());
  EXPECT_FALSE(monitor);
}
