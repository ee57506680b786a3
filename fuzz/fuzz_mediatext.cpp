// Media text arrives by clipboard, drag and drop and list files: reading must never crash, and
// what the writer makes of any input must read back to the same text.
#include "FuzzShow.h"
#include "media/Class_Media.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QStringList readWrite(const QStringList &SL) {
  TMediaList list;
  list.DataFile.SetFileName(QStringLiteral("/srv/lists/day.lst"));
  list.LoadFromStrings(SL);
  QStringList out;
  list.Write(out, true);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  const QStringList first = readWrite(text.split(u'\n'));
  const QStringList again = readWrite(first);
  if (first != again) {
    // Both sides on the log, so that a finding on a CI machine can be read there.
    std::fprintf(stderr, "write, read, write differs:\n first %s\n again %s\n", qPrintable(shown(first)),
                 qPrintable(shown(again)));
    std::abort();
  }
  return 0;
}
