// The Ogg Vorbis reader on any bytes, and the comment writer's round trip: when a write is made,
// everything outside the second page is unchanged and the new comments read back.
#include "media/OggVorbis.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

// The process id in the name keeps fuzzer processes running side by side from writing over each
// other's file.
QString scratchFile() {
  const QString folder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  return QStringLiteral("%1/fuzz_oggvorbis-%2.ogg").arg(folder).arg(::getpid());
}

// Aborting turns a broken condition into a finding the fuzzer reports.
void check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  TOggFileInfo before;
  if (!TOggVorbis::ReadFileInfo(buffer, before))
    return 0;
  TOggVorbis ogg;
  // ReadFileInfo has read from this buffer, so LoadOgg needs it back at the start.
  buffer.seek(0);
  check(ogg.LoadOgg(buffer, true));
  (void)ogg.Valid();
  (void)ogg.BitRate();

  static const QString file = scratchFile();
  QFile out(file);
  // A scratch file that cannot be written in full is a trouble of the machine, not a finding, so
  // the input is skipped.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
    return 0;
  // Closing flushes the buffered bytes; SaveTag opens the file by name and must find all of them.
  out.close();
  ogg.Title = QStringLiteral("fuzz title");
  ogg.Fade.clear();
  bool written = false;
  try {
    written = ogg.SaveTag(file);
  } catch (const EOggVorbisError &) {
    check(QFile(file).size() == bytes.size());  // refused: untouched
  }
  if (written) {
    QFile in(file);
    check(in.open(QIODevice::ReadOnly));
    const QByteArray after = in.readAll();
    const qint64 oldEnd = before.SecondPagePos + before.SecondPage.PageSize();
    // The new page may differ in length, so the tail is compared from the end: with a second page
    // at 58 of 100 bytes in a file of 1000, the last 842 bytes must match.
    const qint64 tail = bytes.size() - oldEnd;
    check(after.left(before.SecondPagePos) == bytes.left(before.SecondPagePos));
    check(after.right(tail) == bytes.right(tail));
    TOggVorbis back;
    QBuffer again;
    again.setData(after);
    again.open(QIODevice::ReadOnly);
    check(back.LoadOgg(again, true) && back.Title == QStringLiteral("fuzz title") && back.Fade.isEmpty());
  }
  QFile::remove(file);
  return 0;
}
