// List files come from other players, old versions and editors: reading one must never crash,
// its items read line by line from the file must be those its whole text gives, and a written
// list must read back and write to the same bytes.
#include "foundation/IniParser.h"
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/ListFileText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray bytesOf(const QString &name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly))
    std::abort();
  return f.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  static const QString folder = [] {
    // Memory-backed where there is such a folder: every save syncs its file and folder.
    const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString p = base + QStringLiteral("/talvenor-fuzz-listfile-%1/").arg(QCoreApplication::applicationPid());
    QDir().mkpath(p);
    return p;
  }();
  // The second write goes to the same name: a list drops items naming its own file, so another
  // name would be another list.
  const QString in = folder + QStringLiteral("in.mpl"), out = folder + QStringLiteral("out.mpl");
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    f.write(reinterpret_cast<const char *>(AData), qint64(ASize));
  }
  {
    TPlayList lines, whole;
    lines.LoadFromFile(in);
    whole.SetDataFileName(in);
    whole.Ini().DataLoadFromStrings(ReadListFileLines(in));
    if (lines.Ini().DataToString() != whole.Ini().DataToString())
      std::abort();
  }
  // The first write may still normalise what the media items make of odd keys (an "Info_Type"
  // they do not know gives way to the type of the file's extension on the next read); from the
  // second write on, reading and writing must give the same bytes.
  {
    TPlayList raw;
    raw.LoadFromFile(in);
    raw.SaveToFile(in);
  }
  TPlayList read;
  read.LoadFromFile(in);
  read.SaveToFile(out);
  const QByteArray first = bytesOf(out);
  TPlayList again;
  again.LoadFromFile(out);
  again.SaveToFile(out);
  if (bytesOf(out) != first) {
    // Beside the second write, for the one who looks into the finding.
    QFile keep(folder + QStringLiteral("first.mpl"));
    if (keep.open(QIODevice::WriteOnly | QIODevice::Truncate))
      keep.write(first), keep.close();
    std::abort();
  }
  return 0;
}
