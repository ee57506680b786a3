#pragma once

// ID3 tags built byte by byte for the tag tests, and the audio part of an MP3 file.

#include "audio/ID3v2Size.h"
#include "tests/media/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QFile>

namespace talvenor::test {

inline QByteArray syncsafe4(qint64 AValue) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = char((AValue >> (7 * (3 - i))) & 0x7F);
  return bytes;
}

/// One frame: identifier, body; 2.4 sizes syncsafe, 2.3 plain.
inline QByteArray id3Frame(const QByteArray &AID, const QByteArray &ABody, int AVersion = 3, quint8 AFormat = 0) {
  QByteArray bytes = AID;
  if (AVersion == 4) {
    bytes += syncsafe4(ABody.size());
  } else {
    for (int shift : {24, 16, 8, 0})
      bytes += char(ABody.size() >> shift);
  }
  bytes += '\0';
  bytes += char(AFormat);
  return bytes + ABody;
}

inline QByteArray textFrame(const QByteArray &AID, const QByteArray &AText, int AVersion = 3) {
  return id3Frame(AID, QByteArray(1, '\0') + AText, AVersion);
}

/// A whole tag: header, frames, zero padding.
inline QByteArray id3Tag(int AVersion, const QByteArray &AFrames, qint64 APadding = 0, quint8 AFlags = 0) {
  QByteArray tag("ID3");
  tag += char(AVersion);
  tag += '\0';
  tag += char(AFlags);
  tag += syncsafe4(AFrames.size() + APadding);
  return tag + AFrames + QByteArray(APadding, '\0');
}

/// Two seconds of MP3 from lame, without tags.
inline QString plainMp3() {
  return fixture(QStringLiteral("plain.mp3"), {soxSignal(44100, 2, 2), {"lame", "--quiet", "-b", "128", "%t", "%o"}});
}

/// A scratch copy of a file under a new name in the fixture folder.
inline QString scratchCopy(const QString &ASource, const QString &AName, const QByteArray &APrefix = {},
                           const QByteArray &ASuffix = {}) {
  const QString path = fixtureDir().filePath(AName);
  QFile::remove(path);
  writeFile(path, APrefix + readFile(ASource) + ASuffix);
  return path;
}

/// The bytes between the ID3v2 tag and an ID3v1 block: the audio, which no tag write may change.
inline QByteArray mp3Audio(const QString &AFile) {
  const QByteArray bytes = readFile(AFile);
  const qint64 start = ID3v2TagSize(bytes.constData(), bytes.size(), bytes.size());
  qint64 end = bytes.size();
  if (end - 128 >= start && bytes.mid(end - 128, 3) == "TAG")
    end -= 128;
  return bytes.mid(start, end - start);
}

/// Bytes this process has read so far (/proc/self/io "rchar": read calls and kernel copies alike).
inline qint64 bytesReadSoFar() { return processReadsSoFar("rchar"); }

}  // namespace talvenor::test
