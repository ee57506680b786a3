// List files at the size of a day: one list of 10,000 items (paths, titles, times, fades, tag
// keys) loaded whole and header-only and saved, beside a plain read and a plain write (fsync,
// rename) of the same bytes; a folder of 200 such lists loaded header-only; RestoreAll of 1,000
// undo steps, each replacing a list (and the time until the copies it dropped are deleted),
// beside 1,000 direct renames and unlinks; peak memory.
// A timed command of our own, one run:
//   bench_playlist                      (Release build: -DTALVENOR_BENCHMARKS=ON)
#include "foundation/System_Functions.h"
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_Undo.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kItems = 10'000;
constexpr int kRepeat = 5;

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

/// The CPU time of the last timed() call's median run: on a loaded machine wall times move by
/// 2x between runs, the CPU time much less.
double lastCpu = 0;

/// The median of kRepeat runs, in milliseconds.
double timed(const std::function<void()> &run) {
  std::vector<std::pair<double, double>> ms;
  for (int i = 0; i < kRepeat; ++i) {
    QElapsedTimer t;
    const double cpu = cpuMs();
    t.start();
    run();
    ms.emplace_back(double(t.nsecsElapsed()) / 1e6, cpuMs() - cpu);
  }
  std::sort(ms.begin(), ms.end());
  lastCpu = ms[ms.size() / 2].second;
  return ms[ms.size() / 2].first;
}

void plainWrite(const QString &name, const QByteArray &bytes) {
  const QByteArray temp = QFile::encodeName(name + QStringLiteral(".tmp"));
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(temp.constData(), QFile::encodeName(name).constData()) != 0)
    std::abort();
}

QStringList plainRead(const QString &name) {
  QFile f(name);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

void fill(TPlayList &list, const QString &folder, int items) {
  list.Header.PlayType = TPlayType::ptMusic;
  list.Header.Title = QStringLiteral("Day");
  for (int i = 0; i < items; ++i) {
    auto m = list.Medias.NewTypedItem();
    m->SetFileName(folder + QStringLiteral("music/%1/Artist %2 - Song %3.mp3").arg(i % 50).arg(i % 977).arg(i));
    m->SetTitle(QStringLiteral("Artist %1 - Song %2").arg(i % 977).arg(i));
    m->SetDuration((120 + i % 240) / 86400.0);
    m->Info.Artist = QStringLiteral("Artist %1").arg(i % 977);
    m->Info.Song = QStringLiteral("Song %1").arg(i);
    m->Info.Year = QString::number(1960 + i % 60);
    m->Fade.Simple.SetValue(wmInLength, 500 + i % 700);
    m->Fade.ExtraMarks.SetValue(wmIntro, 3000 + i % 5000);
    m->TagData.CreateTags(m->FileName());
    m->TagData.SetStrValue(tvTitle, QStringLiteral("Song %1").arg(i));
    m->TagData.SetStrValue(tvArtist, QStringLiteral("Artist %1").arg(i % 977));
    list.Medias.Add(std::move(m));
  }
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv) {
  // The heap set up as the program sets it (TALVENOR_BENCH_DEFAULT_HEAP=1: glibc's own settings).
  if (qEnvironmentVariableIntValue("TALVENOR_BENCH_DEFAULT_HEAP") != 1)
    KeepFreedHeapForReuse();
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  PlayListEnvironment().Folder_Temp = folder + QStringLiteral("Temp/");
  const QString name = folder + QStringLiteral("lists/day.mpl");

  TPlayList list;
  fill(list, folder, kItems);
  list.SaveToFile(name);
  const QByteArray bytes = [&] {
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();

  // "bench_playlist save|resave|load": that step alone, 20 times, for a profiler, with the least
  // and the median CPU time of a run (the least moves little on a loaded machine); "resave" saves
  // the list as read from its file (its items' tags not made yet). "bench_playlist fill": none of
  // them (what a profile of the others costs besides them).
  if (argc > 1 && qstrcmp(argv[1], "fill") == 0)
    return 0;
  if (argc > 1) {
    TPlayList read;
    if (qstrcmp(argv[1], "resave") == 0)
      read.LoadFromFile(name);
    std::vector<double> cpu;
    for (int i = 0; i < 20; ++i) {
      const double start = cpuMs();
      if (qstrcmp(argv[1], "save") == 0) {
        list.SaveToFile(name);
      } else if (qstrcmp(argv[1], "resave") == 0) {
        read.SaveToFile(name);
      } else {
        TPlayList l;
        l.LoadFromFile(name);
      }
      cpu.push_back(cpuMs() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    std::fprintf(stderr, "%s CPU ms: least %.2f, median %.2f\n", argv[1], cpu.front(), cpu[cpu.size() / 2]);
    return 0;
  }

  const double save = timed([&] { list.SaveToFile(name); });
  const double saveCpu = lastCpu;
  const double write = timed([&] { plainWrite(folder + QStringLiteral("plain.mpl"), bytes); });
  const double writeCpu = lastCpu;
  const double load = timed([&] {
    TPlayList l;
    l.LoadFromFile(name);
  });
  const double loadCpu = lastCpu;
  const double header = timed([&] {
    TPlayList l;
    l.LoadHeader(name);
  });
  const double read = timed([&] { plainRead(name); });
  const double readCpu = lastCpu;
  // The media list alone on the same file: what the items' own text form costs.
  const double mediaLoad = timed([&] {
    TMediaList l;
    l.LoadFromFile(name);
  });
  const double mediaSave = timed([&] { list.Medias.SaveToFile(folder + QStringLiteral("lists/items.lst")); });
  std::printf("list of %d items, %lld bytes\n", kItems, qint64(bytes.size()));
  std::printf("  SaveToFile   %8.1f ms   plain write+fsync+rename %7.1f ms   ratio %.2f\n", save, write, save / write);
  std::printf("  LoadFromFile %8.1f ms   plain read+decode+split  %7.1f ms   ratio %.2f\n", load, read, load / read);
  std::printf("  LoadHeader   %8.1f ms\n", header);
  std::printf("  CPU ms: SaveToFile %.1f, plain write %.1f; LoadFromFile %.1f, plain read %.1f\n", saveCpu, writeCpu,
              loadCpu, readCpu);
  std::printf("  the items alone (TMediaList): load %.1f ms, save %.1f ms\n", mediaLoad, mediaSave);

  const QString many = folder + QStringLiteral("many/");
  QDir().mkpath(many);
  for (int i = 0; i < 200; ++i)
    QFile::copy(name, many + QStringLiteral("%1_08-00-00.mpl").arg(i, 3, 10, QLatin1Char('0')));
  QElapsedTimer t;
  t.start();
  TPlayLists lists;
  lists.LoadFromFolder(many, false);
  std::printf("  200 lists header-only: %.1f ms (%d lists)\n", double(t.nsecsElapsed()) / 1e6, lists.Count());

  // 1,000 steps, each replacing a small list (the steps' copies are real files).
  TPlayList small;
  fill(small, folder, 20);
  const QString smallName = folder + QStringLiteral("small/s.mpl");
  small.SaveToFile(smallName);
  TUndo undo(1000);
  for (int i = 0; i < 1000; ++i)
    undo.NewOperations().Save(smallName, smallName, [&] { small.SaveToFile(smallName); });
  t.restart();
  undo.RestoreAll();
  const double restore = double(t.nsecsElapsed()) / 1e6;
  // The newer copies are deleted behind RestoreAll: how long until they are gone too.
  undo.FinishRemovals();
  const double removed = double(t.nsecsElapsed()) / 1e6;
  const QString direct = folder + QStringLiteral("direct/");
  QDir().mkpath(direct);
  for (int i = 0; i < 1000; ++i) {
    QFile::copy(smallName, direct + QString::number(i) + QStringLiteral(".tmp"));
    QFile::copy(smallName, direct + QString::number(i) + QStringLiteral(".new"));
  }
  t.restart();
  for (int i = 0; i < 1000; ++i) {
    const QByteArray n = QFile::encodeName(direct + QString::number(i));
    ::unlink((n + ".new").constData());
    ::rename((n + ".tmp").constData(), (n + ".mpl").constData());
  }
  const double renames = double(t.nsecsElapsed()) / 1e6;
  std::printf("  RestoreAll of 1,000 steps %.1f ms (its dropped copies deleted behind it after %.1f ms)   "
              "1,000 direct unlinks+renames %.1f ms\n",
              restore, removed, renames);
  std::printf("  peak memory %ld MB\n", peakKb() / 1024);
  return 0;
}
