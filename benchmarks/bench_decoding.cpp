// Decoding and waveform analysis of a 10-minute 128 kbit/s MP3 (made here by sox and lame)
// beside the libraries' own command-line decoders, each case in a child process of its own so
// that its wall time, CPU time (user + system) and peak memory are its alone. Best of 5 runs;
// the ratios compare CPU times, which a busy machine disturbs less than wall times.
//   bench_decoding [folder for the test file, default a temporary one]
#include "audio/AudioAnalyzer.h"
#include "audio/BassDll.h"
#include "audio/BassFileReader.h"
#include "audio/DirectShowFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Result {
  double wall = 0, cpu = 0;
  long peakKb = 0;
  bool ok = true;
};

// Runs AWork in a forked child (or execs AArgs) and measures it.
Result Measure(const std::function<bool()> &AWork, const std::vector<std::string> &AArgs = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!AArgs.empty()) {
      std::vector<char *> argv;
      for (const std::string &a : AArgs)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    _exit(AWork() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Result r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu =
      double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.peakKb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

Result Best(const std::function<bool()> &AWork, const std::vector<std::string> &AArgs = {}) {
  Result best;
  bool ok = true;
  for (int i = 0; i < 5; ++i) {
    const Result r = Measure(AWork, AArgs);
    if (i == 0 || r.cpu < best.cpu)
      best = r;
    ok = ok && r.ok;
  }
  best.ok = ok;
  return best;
}

bool ReadToEnd(TAudioReader &AReader, const QString &AFile) {
  AReader.SetFileName(AFile);
  std::vector<char> block(65536);
  std::int64_t total = 0;
  for (int got; (got = AReader.ReadBytes(block.data(), int(block.size()))) > 0;)
    total += got;
  return total > 0;
}

void Print(const char *AName, const Result &AResult, const Result *ABase = nullptr) {
  std::printf("%-44s %8.3f s %8.3f s %8ld KB", AName, AResult.wall, AResult.cpu, AResult.peakKb);
  if (ABase)
    std::printf("   %5.2fx", AResult.cpu / ABase->cpu);
  std::printf("%s\n", AResult.ok ? "" : "   FAILED");
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
  const QString wav = QDir(folder).filePath("bench.wav");
  const QString mp3 = QDir(folder).filePath("bench.mp3");
  if (!QFile::exists(mp3)) {
    // 10 minutes: 5 s of silence, a tone sweep with noise, 5 s of silence.
    if (QProcess::execute("sox", {"-D",  "-n",   "-r",       "44100",     "-c",  "2",    "-b", "16",  wav, "synth",
                                  "590", "sine", "200-4000", "pinknoise", "mix", "gain", "-8", "pad", "5", "5"}) != 0 ||
        QProcess::execute("lame", {"--quiet", "-b", "128", wav, mp3}) != 0) {
      std::fprintf(stderr, "bench_decoding: sox or lame failed\n");
      return 2;
    }
    QFile::remove(wav);
  }
  InitBass();
  const std::string file = mp3.toStdString();
  std::printf("%-44s %10s %10s %11s\n", "10-minute MP3, 128 kbit/s (best of 5)", "wall", "CPU", "peak RSS");
  const Result mpg123 = Best({}, {"mpg123", "-q", "-t", file});
  const Result ffmpeg = Best({}, {"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
  const Result &faster = mpg123.cpu < ffmpeg.cpu ? mpg123 : ffmpeg;
  Print("mpg123 -q -t", mpg123);
  Print("ffmpeg -v error -i ... -f null -", ffmpeg);
  for (const int rate : {100, 2205}) {
    const Result r = Best([&] {
      TAudioAnalyzer a;
      a.SetSamplesPerSecond(rate);
      return a.LoadFromFile(mp3) && a.Samples().Count() > 0;
    });
    Print(rate == 100 ? "analysis, 100 steps/s (vs the faster)" : "analysis, 2205 steps/s (vs the faster)", r, &faster);
  }
  Print("engine reader to the end (vs mpg123)", Best([&] {
          TBassFileReader r;
          return ReadToEnd(r, mp3);
        }),
        &mpg123);
  Print("fallback reader to the end (vs ffmpeg)", Best([&] {
          TDirectShowFileReader r;
          return ReadToEnd(r, mp3);
        }),
        &ffmpeg);
  Print("trim detection, 15 %, 10 s of each end", Best([&] {
          TAudioAnalyzer a;
          TDurationMs start = 0, end = 0;
          a.FindTrimMarks(mp3, start, end, 15, 10000);
          return start > 4000 && start < 6000 && end > 4000 && end < 6000;
        }));
  return 0;
}
