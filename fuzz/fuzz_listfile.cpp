// List files come from other players, old versions and editors: reading one must never crash,
// and what is written of anything read must read back and write to the same bytes.
#include "playlist/lists/Class_PlayLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    const QString p = QDir::tempPath() + QStringLiteral("/talvenor-fuzz-listfile-%1/").arg(QCoreApplication::applicationPid());
    QDir().mkpath(p);
    return p;
  }();
  const QString in = folder + QStringLiteral("in.mpl"), first = folder + QStringLiteral("first.mpl"),
                second = folder + QStringLiteral("second.mpl");
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    f.write(reinterpret_cast<const char *>(AData), qint64(ASize));
  }
  TPlayList read;
  read.LoadFromFile(in);
  read.SaveToFile(first);
  TPlayList again;
  again.LoadFromFile(first);
  again.SaveToFile(second);
  if (bytesOf(first) != bytesOf(second))
    std::abort();
  return 0;
}
