// The preview player: the time from Play to the first samples handed to the output, and the CPU
// time of playing a 10-minute 128 kbit/s MP3 (made here by sox and lame) for 30 s with the
// player's timers running, on the null output and, when a sound server answers, on its sink
// beside "mpg123 -q -o pulse" playing the same file to the same sink. The CPU is given for the
// whole process and for the threads other than the bench's main thread (the player's and the
// sound server connection's), with each thread's share and wake-ups (context switches) a second.
// While it measures, the main thread only waits in its event loop (it runs what the player hands
// to it), so the bench adds no wake-ups of its own.
//   bench_player [sink name, default the server's default] [seconds, default 30]
#include "audio/Audio_MixerDevice.h"
#include "audio/BassDll.h"
#include "audio/PulseAudio.h"
#include "audio/player/Audio_UniPlayer.h"
#include "foundation/ThreadTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

double cpuSeconds(int AWho) {
  rusage u{};
  getrusage(AWho, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// The main thread waits in its event loop: one timer ends the wait, nothing else wakes it.
void serve(int AMs) {
  QEventLoop loop;
  QTimer::singleShot(AMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

struct TThreadUse {
  QString Name;
  double Seconds = 0;
  int64_t Switches = 0;
};

/// CPU seconds and context switches of each thread of a process (this one by default), by id;
/// this process's main thread is left out.
std::map<QString, TThreadUse> threadUse(pid_t APid = 0) {
  std::map<QString, TThreadUse> result;
  const QString self = QString::number(getpid());
  const QString proc = APid ? QStringLiteral("/proc/%1/task/").arg(APid) : QStringLiteral("/proc/self/task/");
  for (const QString &tid : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!APid && tid == self)
      continue;
    const QString dir = proc + tid + QLatin1Char('/');
    auto read = [&](const char *AFile) {
      QFile f(dir + QLatin1String(AFile));
      return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    TThreadUse use;
    use.Name = read("comm").trimmed();
    // schedstat: nanoseconds on a CPU; else stat's user and system clock ticks.
    const QStringList sched = read("schedstat").split(QLatin1Char(' '));
    if (sched.size() >= 1 && !sched[0].isEmpty()) {
      use.Seconds = sched[0].toDouble() / 1e9;
    } else {
      const QString stat = read("stat");
      const QStringList f = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
      if (f.size() > 12)
        use.Seconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    for (const QString &line : read("status").split(QLatin1Char('\n')))
      if (line.contains(QLatin1String("ctxt_switches:")))
        use.Switches += line.section(QLatin1Char(':'), 1).trimmed().toLongLong();
    result[tid] = use;
  }
  return result;
}

/// Median ms from Play to the first decoded block handed to the output, and to the first played byte.
void startLatency(const QString &AFile, TMixerDevice *ADevice, const char *AName) {
  std::vector<double> toBlock, toPlayed;
  for (int run = 0; run < 10; ++run) {
    TUniPlayer player;
    player.SetDevice(ADevice);
    std::atomic<int64_t> firstNs{0};
    QElapsedTimer clock;
    player.OnAudioBuffer = [&](const void *, int32_t ASize, TWaveFormatEx) {
      int64_t zero = 0;
      firstNs.compare_exchange_strong(zero, clock.nsecsElapsed());
      return ASize;
    };
    clock.start();
    player.LoadMedia(AFile);
    clock.restart();
    firstNs = 0;
    player.Play();
    const double playReturned = double(clock.nsecsElapsed()) / 1e6;
    while (player.IMixer()->GetPositionMs() <= 0 && clock.elapsed() < 2000)
      QThread::usleep(200);
    toPlayed.push_back(double(clock.nsecsElapsed()) / 1e6);
    // The output is filled ahead at load: its first block then counts as handed at Play's return.
    toBlock.push_back(firstNs.load() > 0 ? double(firstNs.load()) / 1e6 : playReturned);
    player.Stop();
  }
  std::sort(toBlock.begin(), toBlock.end());
  std::sort(toPlayed.begin(), toPlayed.end());
  std::printf(
      "%-28s Play -> samples at the output: median %.2f ms (max %.2f); -> first played position: median %.1f ms\n",
      AName, toBlock[5], toBlock.back(), toPlayed[5]);
}

/// CPU of the process and of its threads but the main one while the main thread serves events
/// for ASeconds; the figures are printed under AName.
void measure(const char *AName, int ASeconds, const std::function<QString()> &ATail) {
  const std::map<QString, TThreadUse> threads0 = threadUse();
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  serve(ASeconds * 1000);
  const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
  const std::map<QString, TThreadUse> threads1 = threadUse();
  const double wall = double(t.elapsed()) / 1000.0;
  double threadsCpu = 0;
  QStringList parts;
  for (const auto &[tid, use] : threads1) {
    const auto before = threads0.find(tid);
    const double seconds = use.Seconds - (before != threads0.end() ? before->second.Seconds : 0);
    const int64_t switches = use.Switches - (before != threads0.end() ? before->second.Switches : 0);
    threadsCpu += seconds;
    if (seconds > 0.0005 || switches > 0)
      parts << QStringLiteral("%1 %2 %/%3/s")
                   .arg(use.Name)
                   .arg(100.0 * seconds / wall, 0, 'f', 2)
                   .arg(double(switches) / wall, 0, 'f', 0);
  }
  std::printf("%-28s %.0f s: CPU %.2f s = %.2f %% of one core (whole process), threads %.2f %%%s\n", AName, wall, cpu,
              100.0 * cpu / wall, 100.0 * threadsCpu / wall, qPrintable(ATail()));
  std::printf("%-28s   threads (CPU, wake-ups): %s\n", "", qPrintable(parts.join(QStringLiteral("; "))));
}

void playCpu(const QString &AFile, TMixerDevice *ADevice, const char *AName, int ASeconds) {
  TUniPlayer player;
  player.SetDevice(ADevice);
  player.LoadMedia(AFile);
  player.Play();
  serve(500);
  measure(AName, ASeconds, [&] { return QStringLiteral(" (played to %1 s)").arg(player.PositionSec(), 0, 'f', 1); });
  player.Stop();
}

/// What timers cost by themselves on this machine, with empty handlers: the player's one timer
/// thread (a tick every 20 ms), and for comparison three timers of 20, 20 and 500 ms, each on
/// its own thread.
void timersCpu(int ASeconds) {
  for (const QList<int> &intervals : {QList<int>{20}, QList<int>{20, 20, 500}}) {
    TThreadTimers timers;
    QStringList names;
    for (const int ms : intervals) {
      timers.NewTimer(
          QStringLiteral("empty %1 ms").arg(ms), false, ms, [](TThreadTimer *) {}, true);
      names << QString::number(ms);
    }
    timers.SetEnabled(true);
    serve(500);
    const QByteArray title = QStringLiteral("empty timers %1 ms").arg(names.join(QLatin1Char('+'))).toUtf8();
    measure(title.constData(), ASeconds, [] { return QString(); });
    timers.SetEnabled(false);
  }
}

void mpg123Cpu(const QString &AFile, const QString &ASink, int ASeconds) {
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  const pid_t pid = fork();
  if (pid == 0) {
    const QByteArray file = AFile.toLocal8Bit(), sink = ASink.toLocal8Bit();
    if (sink.isEmpty())
      execlp("mpg123", "mpg123", "-q", "-o", "pulse", file.constData(), nullptr);
    else
      execlp("mpg123", "mpg123", "-q", "-o", "pulse", "-a", sink.constData(), file.constData(), nullptr);
    _exit(127);
  }
  // As for the player: from 0.5 s on, once it plays.
  QThread::msleep(500);
  auto total = [pid] {
    TThreadUse sum;
    for (const auto &[tid, use] : threadUse(pid)) {
      sum.Seconds += use.Seconds;
      sum.Switches += use.Switches;
    }
    return sum;
  };
  const TThreadUse at0 = total();
  QThread::sleep(ASeconds);
  const TThreadUse at1 = total();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
  std::printf("%-28s %d s: CPU %.2f %% of one core while playing (%.0f wake-ups/s); %.2f %% with its start\n",
              "mpg123 -q -o pulse", ASeconds, 100.0 * (at1.Seconds - at0.Seconds) / ASeconds,
              double(at1.Switches - at0.Switches) / ASeconds, 100.0 * cpu / (ASeconds + 0.5));
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString sink = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  InitBass();
  QTemporaryDir dir;
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start("sox",
          {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "t.wav", "synth", "600", "sine", "440", "gain", "-6"});
  p.waitForFinished(-1);
  p.start("lame", {"--quiet", "-b", "128", "t.wav", "t.mp3"});
  p.waitForFinished(-1);
  const QString mp3 = dir.filePath("t.mp3");

  TMixerDevice *null = BassPlayDevices().DeviceByID(QLatin1String(NullOutputID));
  startLatency(mp3, null, "null output");
  const bool server = TPulseAudio::Instance().Connect();
  TMixerDevice *device = nullptr;
  if (server) {
    UpdateBassDevices();
    device = sink.isEmpty() ? BassPlayDevices().FindDefault(true, true) : BassPlayDevices().DeviceByID(sink);
    if (device)
      startLatency(mp3, device, qPrintable("sink " + device->ID));
  }
  null = BassPlayDevices().DeviceByID(QLatin1String(NullOutputID));  // the list was refilled
  playCpu(mp3, null, "null output", seconds);
  if (device) {
    playCpu(mp3, device, qPrintable("sink " + device->ID), seconds);
    mpg123Cpu(mp3, device->ID, seconds);
  }
  timersCpu(seconds);
  return 0;
}
