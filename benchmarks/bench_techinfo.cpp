// Technical file info and durations beside ffprobe, and the Ogg comment writer beside a plain
// copy. The files are made at start (lame, sox, oggenc); the decoded length of each MP3 is
// printed beside ours.
#include "benchmarks/bench_files.h"
#include "media/Class_InfoData.h"
#include "media/OggVorbis.h"
#include "tests/media/audiofixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

// Lives until the process ends and then removes its files. makeFiles() and the benchmarks find
// each other's files through it.
QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}

using talvenor::test::decodedSeconds;
using talvenor::test::runTool;

QString path(const char *name) { return folder().filePath(QString::fromLatin1(name)); }

// Builds the inputs and prints the accuracy table before any timing. The benchmarks rely on the
// names used here.
void makeFiles() {
  const QString wav = path("ten-minutes.wav");
  runTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "600", "pinknoise", "vol", "0.5"});
  runTool("lame", {"--quiet", "-V", "2", wav, path("vbr.mp3")});
  // With -t lame leaves out its info frame, so the length of this variable-bitrate file cannot be
  // taken from a header.
  runTool("lame", {"--quiet", "-V", "2", "-t", wav, path("vbr-noheader.mp3")});
  const QString noise = path("noise.wav");
  runTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "330", "whitenoise", "vol", "0.5"});
  runTool("oggenc", {"-Q", "-q", "9", "-c", "TITLE=Bench", "-o", path("ten-mb.ogg"), noise});
  // The ten-minute WAV alone is over 100 MB (600 s at 176,400 bytes per second).
  QFile::remove(wav);
  QFile::remove(noise);
  for (const char *name : {"vbr.mp3", "vbr-noheader.mp3"}) {
    TInfoData info;
    info.LoadFromFile(path(name));
    // Sets two durations of ours against the decoded one, for the same file with and without the
    // info frame.
    std::printf("%-18s ours %.3f s (%s), GetMediaFileSeconds %.3f s, decoded %.3f s\n", name, info.Common.DurationSec,
                qPrintable(info.GetBitRate()), GetMediaFileSeconds(path(name), false), decodedSeconds(path(name)));
  }
  std::printf("ten-mb.ogg %lld bytes\n", static_cast<long long>(QFile(path("ten-mb.ogg")).size()));
}

// Measures both ways to a duration in one iteration. Adding the two results makes both count as
// used, so neither call can be dropped.
void BM_InfoAndSeconds(benchmark::State &state, const char *name) {
  const QString file = path(name);
  for (auto _ : state) {
    TInfoData info;
    info.LoadFromFile(file, true);
    benchmark::DoNotOptimize(info.Common.DurationSec + GetMediaFileSeconds(file, false));
  }
}

// Each iteration starts a new ffprobe process, so its start-up is part of the figure.
void BM_Ffprobe(benchmark::State &state, const char *name) {
  const QString file = path(name);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=bit_rate,sample_rate,channels",
                            "-of", "default=nw=1", file}));
}

// The comments are loaded once outside the timing; an iteration only sets a title and saves. The
// counter makes each title differ from the one in the file.
void BM_OggSaveTag(benchmark::State &state) {
  const QString file = path("ten-mb.ogg");
  TOggVorbis ogg;
  ogg.LoadOgg(file, true);
  unsigned i = 0;
  for (auto _ : state) {
    ogg.Title = QStringLiteral("Title %1").arg(++i);
    benchmark::DoNotOptimize(ogg.SaveTag(file));
  }
}

void BM_PlainCopy(benchmark::State &state) {
  // Built outside the loop, so that only the copy itself is timed.
  const std::filesystem::path from = path("ten-mb.ogg").toStdString(), to = path("copy.ogg").toStdString();
  // From the second iteration on the target exists, and without this option copy_file() would
  // throw.
  for (auto _ : state)
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The same copy made durable, as a save must be.
void BM_PlainCopySynced(benchmark::State &state) {
  // Source and size are those of the plain copy above, so the difference between the two is what
  // syncing costs.
  const QString from = path("ten-mb.ogg"), to = path("copy.ogg");
  for (auto _ : state)
    benchmark::DoNotOptimize(bench::copySynced(from, to));
}

}  // namespace

// Only the bare name is registered; path() adds the temporary folder when the benchmark runs. Each
// file is measured by our reader and then by ffprobe.
BENCHMARK_CAPTURE(BM_InfoAndSeconds, vbr_xing, "vbr.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffprobe, vbr_xing, "vbr.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InfoAndSeconds, vbr_noheader, "vbr-noheader.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffprobe, vbr_noheader, "vbr-noheader.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggSaveTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Comes first, since the benchmarks open these files without checking for them.
  makeFiles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
