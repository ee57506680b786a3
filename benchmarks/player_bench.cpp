// The preview player: the time from Play to the first samples handed to the output, and the CPU
// time of playing a 10-minute 128 kbit/s MP3 (made here by sox and lame) for 30 s with the
// player's timers running, on the null output and, when a sound server answers, on its sink
// beside "mpg123 -q -o pulse" playing the same file to the same sink.
//   bench_player [sink name, default the server's default] [seconds, default 30]
#include "audio/Audio_MixerDevice.h"
#include "audio/BassDll.h"
#include "audio/PulseAudio.h"
#include "audio/player/Audio_UniPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

double cpuSeconds(int AWho) {
  rusage u{};
  getrusage(AWho, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void serve(int AMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < AMs) {
    QCoreApplication::processEvents();
    QThread::msleep(20);  // the bench's own waiting stays out of the figures
  }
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
  std::printf("%-28s Play -> samples at the output: median %.2f ms (max %.2f); -> first played position: median %.1f ms\n",
              AName, toBlock[5], toBlock.back(), toPlayed[5]);
}

void playCpu(const QString &AFile, TMixerDevice *ADevice, const char *AName, int ASeconds) {
  TUniPlayer player;
  player.SetDevice(ADevice);
  player.LoadMedia(AFile);
  player.Play();
  serve(500);
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  QElapsedTimer t;
  t.start();
  serve(ASeconds * 1000);
  const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
  const double wall = double(t.elapsed()) / 1000.0;
  std::printf("%-28s %.0f s played: CPU %.2f s = %.2f %% of one core (position %.1f s)\n", AName, wall, cpu,
              100.0 * cpu / wall, player.PositionSec());
  player.Stop();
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
  QThread::sleep(ASeconds);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
  std::printf("%-28s %d s played: CPU %.2f s = %.2f %% of one core\n", "mpg123 -q -o pulse", ASeconds, cpu,
              100.0 * cpu / ASeconds);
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
  p.start("sox", {"-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "t.wav", "synth", "600", "sine", "440", "gain", "-6"});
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
  return 0;
}
