// List files at the size of a day: one list of 10,000 items (paths, titles, times, fades, tag
// keys) loaded whole and header-only and saved, beside a plain read and a plain write (fsync,
// rename) of the same bytes; a list of 100,000 such items, and one of 100,000 items of a path, a
// title and a duration alone, each saved and read in a child process of its own (time, the
// child's peak memory beside the file's size); a folder of 200 lists of 10,000
// items loaded header-only; RestoreAll of 1,000 undo steps, each replacing one list, and of
// 1,000 steps over 1,000 different lists: the time until the disk work is done (the dropped
// copies deleted too) and the time the call returns, beside 1,000 direct renames and unlinks.
// The budgets a user feels: a 10,000-item list loads and saves in under 100 ms each, the
// 100,000-item list reads in under 2 s.
// A timed command of our own, one run:
//   bench_playlist                      (Release build: -DTALVENOR_BENCHMARKS=ON)
#include "bench_child.h"
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_Undo.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
constexpr int kManyItems = 100'000;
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

/// Items as most player and folder lists hold them: a path, a title and a duration.
void fillPlain(TPlayList &list, const QString &folder, int items) {
  list.Header.PlayType = TPlayType::ptMusic;
  list.Header.Title = QStringLiteral("Day");
  for (int i = 0; i < items; ++i) {
    auto m = list.Medias.NewTypedItem();
    m->SetFileName(folder + QStringLiteral("music/%1/Artist %2 - Song %3.mp3").arg(i % 50).arg(i % 977).arg(i));
    m->SetTitle(QStringLiteral("Artist %1 - Song %2").arg(i % 977).arg(i));
    m->SetDuration((120 + i % 240) / 86400.0);
    list.Medias.Add(std::move(m));
  }
}

/// The same items with descriptive texts, a fade and tags as well.
void fill(TPlayList &list, const QString &folder, int items) {
  fillPlain(list, folder, items);
  for (int i = 0; i < items; ++i) {
    TMedia *m = list.Medias[i];
    TMediaInfo &info = m->EditInfo();
    info.Artist = QStringLiteral("Artist %1").arg(i % 977);
    info.Song = QStringLiteral("Song %1").arg(i);
    info.Year = QString::number(1960 + i % 60);
    m->EditFade().Simple.SetValue(wmInLength, 500 + i % 700);
    m->EditFade().ExtraMarks.SetValue(wmIntro, 3000 + i % 5000);
    TTagData &tags = m->EditTagData();
    tags.CreateTags(m->FileName());
    tags.SetStrValue(tvTitle, QStringLiteral("Song %1").arg(i));
    tags.SetStrValue(tvArtist, QStringLiteral("Artist %1").arg(i % 977));
  }
}

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

/// This process's own peak resident memory in KiB (VmHWM: a child's rusage would also count the
/// parent it was forked from).
long ownPeakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

/// "bench_playlist read <file>": the file read whole in this process; prints the milliseconds,
/// the items read and the process's peak memory. "bench_playlist idle": the peak memory of a
/// process that reads nothing.
int childRun(const char *what, const char *file) {
  if (qstrcmp(what, "idle") == 0) {
    std::printf("0 0 %ld\n", ownPeakKiB());
    return 0;
  }
  QElapsedTimer t;
  t.start();
  TPlayList l;
  l.LoadFromFile(QString::fromLocal8Bit(file));
  std::printf("%.1f %d %ld\n", double(t.nsecsElapsed()) / 1e6, l.Medias.Count(), ownPeakKiB());
  return 0;
}

/// The 100,000-item list: saved here, read in a child of its own so that the peak memory is the
/// read's.
void manyItems(const QString &folder, const char *what, void (*fillList)(TPlayList &, const QString &, int)) {
  const QString name = folder + QStringLiteral("lists/many.mpl");
  double save = 0;
  {
    TPlayList list;
    fillList(list, folder, kManyItems);
    QElapsedTimer t;
    t.start();
    list.SaveToFile(name);
    save = double(t.nsecsElapsed()) / 1e6;
  }
  const QString self = QCoreApplication::applicationFilePath();
  const auto figuresOf = [&](const QStringList &arguments) {
    const QString out = folder + QStringLiteral("child.txt");
    runChild(arguments, QString(), out);
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed().split(' ');
  };
  const QList<QByteArray> idle = figuresOf({self, QStringLiteral("idle")});
  const QList<QByteArray> figures = figuresOf({self, QStringLiteral("read"), name});
  const double readMs = figures.value(0).toDouble();
  const qint64 bytes = QFileInfo(name).size();
  const long readPeakKiB = figures.value(2).toLong(), idlePeakKiB = idle.value(2).toLong();
  const long grownKiB = readPeakKiB - idlePeakKiB;
  std::printf("list of %d items (%s), %.1f MB of file\n", kManyItems, what, double(bytes) / 1048576);
  std::printf("  SaveToFile %8.1f ms; LoadFromFile %8.1f ms (%s items read)\n", save, readMs,
              figures.value(1).constData());
  std::printf("  peak memory of the reading process %.1f MB (one that reads nothing: %.1f MB); %.1f MB for the "
              "read, %.1f times the file, %.0f bytes an item\n",
              readPeakKiB / 1024.0, idlePeakKiB / 1024.0, grownKiB / 1024.0, grownKiB * 1024.0 / double(bytes),
              grownKiB * 1024.0 / kManyItems);
}

/// Restores the steps and reports when the call returned and when the disk work was done.
void restoreAll(TUndo &undo, const char *what) {
  QElapsedTimer t;
  t.start();
  undo.RestoreAll();
  const double returned = double(t.nsecsElapsed()) / 1e6;
  undo.FinishRemovals();
  const double done = double(t.nsecsElapsed()) / 1e6;
  std::printf("  RestoreAll of 1,000 steps %s: disk work done after %.1f ms (the call returned after %.1f ms)\n", what,
              done, returned);
}

/// 1,000 steps over one list, and 1,000 steps over 1,000 different lists (nothing to group).
void undoSteps(const QString &folder) {
  TPlayList small;
  fill(small, folder, 20);
  const QString smallName = folder + QStringLiteral("small/s.mpl");
  small.SaveToFile(smallName);
  {
    TUndo undo(1000);
    for (int i = 0; i < 1000; ++i)
      undo.NewOperations().Save(smallName, smallName, [&] { small.SaveToFile(smallName); });
    restoreAll(undo, "over one list");
  }
  {
    std::vector<QString> names;
    for (int i = 0; i < 1000; ++i) {
      names.push_back(folder + QStringLiteral("different/%1.mpl").arg(i));
      small.SaveToFile(names.back());
    }
    TUndo undo(1000);
    for (const QString &n : names)
      undo.NewOperations().Save(n, n, [&] { small.SaveToFile(n); });
    restoreAll(undo, "over 1,000 lists");
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && (qstrcmp(argv[1], "read") == 0 || qstrcmp(argv[1], "idle") == 0))
    return childRun(argv[1], argc > 2 ? argv[2] : "");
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

  manyItems(folder, "paths, titles, info, fades, tags", fill);
  manyItems(folder, "paths, titles, durations", fillPlain);
  undoSteps(folder);
  QElapsedTimer t2;
  const QString direct = folder + QStringLiteral("direct/");
  QDir().mkpath(direct);
  for (int i = 0; i < 1000; ++i) {
    QFile::copy(folder + QStringLiteral("small/s.mpl"), direct + QString::number(i) + QStringLiteral(".tmp"));
    QFile::copy(folder + QStringLiteral("small/s.mpl"), direct + QString::number(i) + QStringLiteral(".new"));
  }
  t2.start();
  for (int i = 0; i < 1000; ++i) {
    const QByteArray n = QFile::encodeName(direct + QString::number(i));
    ::unlink((n + ".new").constData());
    ::rename((n + ".tmp").constData(), (n + ".mpl").constData());
  }
  std::printf("  1,000 direct unlinks+renames %.1f ms\n", double(t2.nsecsElapsed()) / 1e6);
  std::printf("  peak memory of this process %ld MB\n", peakKb() / 1024);
  return 0;
}
