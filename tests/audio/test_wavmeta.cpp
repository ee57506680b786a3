/*
 * Builds small RIFF files in memory and checks which texts TWAVMeta takes from their INFO lists.
 * The helpers nest: Chunk writes one id, size and data, List wraps chunks, and Wave adds the file
 * header. A size can be declared falsely, which yields the damaged files. Reading must stop at a
 * wrong size or a cut and keep the texts found before it.
 */
#include "audio/WAVMeta.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Lowest byte first, whatever the machine's own order: 1000 is 0x3E8 and becomes E8 03 00 00.
QByteArray Le32(quint32 v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i)
    b[i] = char((v >> (8 * i)) & 0xFF);
  return b;
}

/// A sub-chunk or chunk: id, size, data and the pad byte of an odd size.
QByteArray Chunk(const char *id, const QByteArray &data, qint64 declared = -1) {
  QByteArray b(id, 4);
  // A negative value stands for the real size. The parameter has 64 bits so that 0xFFFFFFFF can be
  // declared and still differ from -1. The pad byte is not counted: "odd" declares 3 and takes 4
  // bytes.
  b += Le32(declared < 0 ? quint32(data.size()) : quint32(declared));
  b += data;
  if (data.size() % 2)
    b += '\0';
  return b;
}

QByteArray List(const char *type, const QByteArray &body, qint64 declared = -1) {
  // The type's four bytes belong to the data and count in the list's size.
  return Chunk("LIST", QByteArray(type, 4) + body, declared < 0 ? -1 : declared);
}

QByteArray Wave(const QByteArray &chunks) {
  // The 4 added are those of "WAVE", so a file without chunks declares 4.
  return QByteArray("RIFF") + Le32(quint32(chunks.size() + 4)) + QByteArray("WAVE") + chunks;
}

// Filler of the usual length; no test here looks at the format.
const QByteArray kFmt = Chunk("fmt ", QByteArray(16, '\x01'));

struct Case {
  const char *name;
  QByteArray file;
  QString title, artist, album, date, year, comment;
  bool valid;
};

}  // namespace

TEST(WAVMeta, ReadsInfoTextsFromByteArrays) {
  const QByteArray cyrillic("\xcf\xf0\xe8\xe2\xe5\xf2");  // "Привет" in Windows-1251
  // The length 7 is given so that the zero at the end becomes part of the data. The expected title
  // is "Song": trailing blanks and the zero are cut off. The odd length also makes the reader step
  // over a pad byte to reach the artist.
  const QByteArray goodInfo = Chunk("INAM", QByteArray("Song  \0", 7)) + Chunk("IART", cyrillic) +
                              Chunk("IAML", "Album") + Chunk("ICRD", "2019-05-01") + Chunk("ICMT", "odd");
  // Both ids fill the release date, and the later one replaces the former. No year comes of it, as
  // "12 345" has no four digits in a row.
  const QByteArray lastWins = Chunk("ICRD", "1999") + Chunk("TYER", "abc 12 345");
  const Case cases[] = {
      {"good", Wave(kFmt + List("INFO", goodInfo) + Chunk("data", QByteArray(10, '\0'))), "Song",
       QString::fromUtf8("Привет"), "Album", "2019-05-01", "2019", "odd", true},
      {"last id wins, no year", Wave(List("INFO", lastWins)), "", "", "", "abc 12 345", "", "", true},
      {"other list type skipped", Wave(List("adtl", Chunk("INAM", "x")) + List("INFO", Chunk("IART", "A"))), "", "A",
       "", "", "", "", true},
      // 0x98 is undefined in Windows-1251: that byte is replaced, the rest of the text kept.
      {"undefined byte", Wave(List("INFO", Chunk("INAM", "\xcf\x98\xf0 1") + Chunk("IART", "A"))),
       QString::fromUtf8("П\xEF\xBF\xBDр 1"), "A", "", "", "", "", true},
      {"no info", Wave(kFmt + Chunk("data", QByteArray(4, '\0'))), "", "", "", "", "", "", false},
      {"empty", QByteArray(), "", "", "", "", "", "", false},
      {"header only", Wave(QByteArray()), "", "", "", "", "", "", false},
      // A text claims more than its list: the list ends there, later chunks are still read.
      {"sub-chunk past its list",
       Wave(List("INFO", Chunk("IART", "A") + Chunk("INAM", "xy", 1000)) + List("INFO", Chunk("ICMT", "later"))), "",
       "A", "", "", "", "later", true},
      // Sizes far beyond the file: nothing is allocated for them and nothing is read.
      {"oversized list and text", Wave(List("INFO", Chunk("IART", "A") + Chunk("INAM", "x", 0xFFFFFFF0u), 0xFFFFFFF0u)),
       "", "A", "", "", "", "", true},
      {"oversized first chunk", Wave(Chunk("junk", "x", 0xFFFFFFFFu) + List("INFO", Chunk("IART", "A"))), "", "", "",
       "", "", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no text can be left from the one before.
    TWAVMeta meta;
    meta.ReadFromBytes(c.file);
    EXPECT_EQ(meta.Title(), c.title);
    EXPECT_EQ(meta.Artist(), c.artist);
    EXPECT_EQ(meta.Album(), c.album);
    EXPECT_EQ(meta.ReleaseDate(), c.date);
    EXPECT_EQ(meta.Year(), c.year);
    EXPECT_EQ(meta.Comment(), c.comment);
    // Valid needs a text that was read: a file with only a format and a data chunk is not valid
    // here.
    EXPECT_EQ(meta.Valid(), c.valid);
  }
}

TEST(WAVMeta, TruncatedFileKeepsWhatWasRead) {
  const QByteArray full = Wave(List("INFO", Chunk("IART", "Artist") + Chunk("INAM", "Title")));
  // Cut inside the second text: the first stays, the second is not read.
  TWAVMeta meta;
  // "Title" takes five bytes and a pad byte, so the cut leaves "Tit" while the sizes still promise
  // the whole. Half a text must not be handed out.
  meta.ReadFromBytes(full.left(full.size() - 3));
  EXPECT_EQ(meta.Artist(), "Artist");
  EXPECT_EQ(meta.Title(), "");
  // Every shorter prefix is read without harm.
  for (qsizetype n = 0; n <= full.size(); ++n)
    meta.ReadFromBytes(full.left(n));
}

TEST(WAVMeta, ReadFromFileRemembersNameAndClearsOldTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath("a.wav");
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      Wave(List("INFO", Chunk("IGNR", "Rock") + Chunk("TMED", "CD") + Chunk("TLEN", "1000") + Chunk("TPOS", "1/2"))));
  // Closing writes out what the file object still buffers, before the file is read by name.
  f.close();
  TWAVMeta meta;
  meta.ReadFromFile(name);
  EXPECT_EQ(meta.FileName(), name);
  EXPECT_EQ(meta.Genre(), "Rock");
  EXPECT_EQ(meta.MediaType(), "CD");
  EXPECT_EQ(meta.TrackLength(), "1000");
  EXPECT_EQ(meta.DiscNumber(), "1/2");
  // The same object is used again: a file that cannot be opened still replaces the name, and the
  // texts of the former file must not keep the object valid.
  meta.ReadFromFile(dir.filePath("missing.wav"));
  EXPECT_EQ(meta.FileName(), dir.filePath("missing.wav"));
  EXPECT_FALSE(meta.Valid());
}
