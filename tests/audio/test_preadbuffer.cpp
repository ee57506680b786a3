// The pread buffer a thread's readers share blocks of: buffers alive at once (a playing stream
// beside a length probe) each keep their own bytes, and a buffer taking a block a former one
// left reads its own file, not what that one held.

#include "audio/PreadBuffer.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// A file of Size bytes, each the low byte of its offset plus Seed.
QString patternFile(const QTemporaryDir &Dir, const char *Name, int Size, int Seed) {
  QByteArray bytes(Size, '\0');
  for (int i = 0; i < Size; ++i)
    bytes[i] = char((i + Seed) & 0xff);
  const QString path = Dir.filePath(QString::fromLatin1(Name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != Size)
    return {};
  return path;
}

struct TOpenFile {
  explicit TOpenFile(const QString &Path) : Fd(::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpenFile() {
    if (Fd >= 0)
      ::close(Fd);
  }
  int Fd;
};

/// The byte at Pos through the buffer; -1 when none came.
int byteAt(TPreadBuffer &Buffer, int Fd, off_t Pos) {
  unsigned char byte = 0;
  return Buffer.ReadAt(Fd, Pos, &byte, 1) == 1 ? byte : -1;
}

}  // namespace

TEST(PreadBuffer, BuffersAliveAtOnceAndOneAfterAnotherReadTheirOwnFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr int kSize = 200000;  // more than a block: reads refill it
  const QString firstPath = patternFile(dir, "first", kSize, 0);
  const QString secondPath = patternFile(dir, "second", kSize, 7);
  ASSERT_FALSE(firstPath.isEmpty());
  ASSERT_FALSE(secondPath.isEmpty());
  const TOpenFile first(firstPath);
  const TOpenFile second(secondPath);
  ASSERT_GE(first.Fd, 0);
  ASSERT_GE(second.Fd, 0);
  const off_t offsets[] = {0, 1, 65535, 65536, 70000, 3, 199999, 131072};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TPreadBuffer outer;
    EXPECT_EQ(byteAt(outer, first.Fd, 10), 10);
    {
      // Interleaved with the outer one: neither sees the other's bytes.
      TPreadBuffer inner;
      for (const off_t pos : offsets) {
        EXPECT_EQ(byteAt(inner, second.Fd, pos), int((pos + 7) & 0xff)) << pos;
        EXPECT_EQ(byteAt(outer, first.Fd, pos), int(pos & 0xff)) << pos;
      }
    }
    // A buffer made now takes the block the inner one left, and reads its own file from its start.
    TPreadBuffer next;
    EXPECT_EQ(byteAt(next, first.Fd, 0), 0);
    EXPECT_EQ(byteAt(next, first.Fd, 65537), 1);
    EXPECT_EQ(byteAt(outer, first.Fd, 199998), int(199998 & 0xff));
    // Past the end: nothing.
    EXPECT_EQ(byteAt(next, first.Fd, kSize), -1);
  }
}
