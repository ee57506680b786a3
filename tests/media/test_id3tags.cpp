// ID3v1 and ID3v2 tags on real MP3 files: layout of writes, property rules, hostile tags.
#include "media/ID3Tags.h"

#include "tests/media/id3fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace talvenor::test;

namespace {

// The fields sit at fixed offsets: title at 3, comment at 97, genre in the last byte. Each replace
// swaps equal lengths, so the block stays at 128 bytes, provided that the title is no longer than
// its 30-byte field.
QByteArray v1Block(const QByteArray &ATitle, char AByte125, char AByte126, quint8 AGenre) {
  QByteArray block(128, '\0');
  block.replace(0, 3, "TAG");
  block.replace(3, ATitle.size(), ATitle);
  block.replace(97, 3, "com");
  // These two bytes decide the version. A zero at 125 followed by a non-zero byte makes 126 a
  // track number (1.1); 'x' and 'y' leave both as the end of a 30-byte comment (1.0).
  block[125] = AByte125;
  block[126] = AByte126;
  block[127] = char(AGenre);
  return block;
}

}  // namespace

TEST(ID3v1Tag, VersionsTrackAndGenre) {
  const QString mp3 = plainMp3();
  ASSERT_FALSE(mp3.isEmpty());
  // 1.0: byte 125 is comment text; no track.
  const QString v10 = scratchCopy(mp3, "v10.mp3", {}, v1Block("Title", 'x', 'y', 17));
  TID3v1Tag tag;
  // Genre byte 17 is "Rock" in the ID3v1 list, and the two comment letters must not be taken for
  // track 121, the code of 'y'.
  ASSERT_EQ(tag.ReadFromFile(v10), ID3_OK);
  EXPECT_EQ(tag.Version(), 0);
  EXPECT_EQ(tag.Track(), "");
  EXPECT_EQ(tag.Genre(), "Rock");
  // Track 7 makes a 1.1 block whose comment is cut to 28 bytes.
  tag.SetComment(QString(30, QLatin1Char('c')));
  tag.SetTrack(QStringLiteral("7"));
  // A name outside the genre list is stored as 255, which reads back as an empty string rather
  // than as some other genre.
  tag.SetGenre(QStringLiteral("No Such Genre"));
  ASSERT_EQ(tag.WriteToFile(v10), ID3_OK);
  const QByteArray block = readFile(v10).right(128);
  EXPECT_EQ(block[125], 0);
  EXPECT_EQ(block[126], 7);
  EXPECT_EQ(quint8(block[127]), 255);
  TID3v1Tag back;
  ASSERT_EQ(back.ReadFromFile(v10), ID3_OK);
  EXPECT_EQ(back.Version(), 1);
  EXPECT_EQ(back.Comment(), QString(28, QLatin1Char('c')));
  EXPECT_EQ(back.Genre(), QString());
  // The source carries no tag, so the audio part of the tagged copy must equal the whole source
  // file.
  EXPECT_EQ(mp3Audio(v10), readFile(mp3));

  // The leading integer is the track; outside 1..255 none.
  const std::pair<const char *, int> tracks[] = {{"3/12", 3}, {"255", 255}, {"256", 0}, {"0", 0}, {"x", 0}};
  // "3/12" is track 3 of 12, so reading stops at the slash. 256 would wrap to 0 in the single
  // track byte and is therefore refused, and a TrackNumber of 0 stands for no track.
  for (const auto &[text, number] : tracks) {
    tag.SetTrack(QString::fromLatin1(text));
    EXPECT_EQ(tag.TrackNumber(), number) << text;
  }
}

// Follows one file through its whole life: no tag, appended, replaced, removed, nothing left to
// remove. The steps depend on each other, since the size taken before the first write is the base
// of both later size checks.
TEST(ID3v1Tag, AppendedOnceThenReplacedAndRemoved) {
  const QString mp3 = plainMp3();
  const QString file = scratchCopy(mp3, "v1append.mp3");
  const qint64 size = QFile(file).size();
  TID3v1Tag tag;
  EXPECT_EQ(tag.ReadFromFile(file), ID3_NoTag);
  tag.SetTitle(QStringLiteral("Песня"));
  ASSERT_EQ(tag.WriteToFile(file), ID3_OK);
  EXPECT_EQ(QFile(file).size(), size + 128);
  tag.SetTitle(QStringLiteral("Other"));
  // The second write has to find the block at the end and overwrite it. Appending again would give
  // size + 256.
  ASSERT_EQ(tag.WriteToFile(file), ID3_OK);
  EXPECT_EQ(QFile(file).size(), size + 128);
  TID3v1Tag back;
  back.ReadFromFile(file);
  EXPECT_EQ(back.Title(), "Other");
  ASSERT_EQ(back.RemoveFromFile(file), ID3_OK);
  // Removal cuts off exactly the 128 bytes that were added, so the file is again identical to its
  // source, and a second removal reports ID3_NoTag instead of cutting audio.
  EXPECT_EQ(readFile(file), readFile(mp3));
  EXPECT_EQ(back.RemoveFromFile(file), ID3_NoTag);
}

TEST(ID3v2Tag, InPlaceWithinPaddingElseClusterPadding) {
  const QString mp3 = plainMp3();
  const QByteArray audio = readFile(mp3);
  // A 4096-byte tag: one title frame and padding.
  const QByteArray frames = textFrame("TIT2", "old");
  // The padding is whatever is left of 4096 after the 10-byte tag header and the title frame.
  const QByteArray old = id3Tag(3, frames, 4096 - 10 - frames.size());
  ASSERT_EQ(old.size(), 4096);
  struct Case {
    int data;  // new header and frames
    bool inPlace;
  };
  // Both sizes are below 4096, but only the first stays in place: 4000 leaves 96 bytes of padding,
  // while 4070 would leave just 26 and the tag is laid out anew. The new layout rounds tag, audio
  // and 128 bytes of room for an ID3v1 block up to whole clusters.
  for (const Case c : {Case{4000, true}, Case{4070, false}}) {
    const QString file = scratchCopy(mp3, QStringLiteral("layout%1.mp3").arg(c.data), old);
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(file), ID3_OK);
    EXPECT_TRUE(tag.UsePadding());
    // The layout check below divides by 4096, so the cluster size is fixed here instead of
    // depending on the disk the test runs on.
    tag.ClusterSizeOverride = 4096;
    // A comment whose frame brings header and frames to the wanted size.
    const int textBytes = c.data - 10 - (10 + 4) - (10 + 1 + 3 + 1);
    tag.SetTitle(QStringLiteral("new"));
    // Tag header 10, title frame 10 + 1 encoding byte + 3 letters, comment frame 10 + 1 encoding +
    // 3 language + 1 for the empty description's end: 39 bytes in all. For 4000 that leaves 3961
    // letters, one byte each because the text is ASCII.
    tag.SetComment(QString(textBytes, QLatin1Char('x')));
    ASSERT_EQ(tag.BuildData().size(), c.data);
    ASSERT_EQ(tag.WriteToFile(file), ID3_OK) << tag.LastError.toStdString();
    const QByteArray bytes = readFile(file);
    const qint64 tagSize = ID3v2TagSize(bytes.constData(), bytes.size(), bytes.size());
    if (c.inPlace)
      EXPECT_EQ(tagSize, 4096);
    else
      EXPECT_EQ((tagSize + audio.size() + 128) % 4096, 0) << tagSize;
    EXPECT_EQ(mp3Audio(file), audio);
    TID3v2Tag back;
    ASSERT_EQ(back.ReadFromFile(file), ID3_OK);
    EXPECT_EQ(back.Title(), "new");
    // BuildData gives header and frames without padding, so the rest of the tag is padding: 96
    // bytes in the first case.
    EXPECT_EQ(back.PaddingSize(), tagSize - c.data);
  }
  // A tag read without padding is written without padding.
  const QString tight = scratchCopy(mp3, "tight.mp3", id3Tag(3, frames));
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromFile(tight), ID3_OK);
  EXPECT_FALSE(tag.UsePadding());
  tag.SetArtist(QStringLiteral("a"));
  ASSERT_EQ(tag.WriteToFile(tight), ID3_OK);
  // Ten bytes are enough to compute the tag's size, as it stands in the header. The temporary
  // array lives until the end of the full expression, so the pointer into it stays valid during
  // the call.
  EXPECT_EQ(ID3v2TagSize(readFile(tight).constData(), 10, QFile(tight).size()), tag.BuildData().size());
}

TEST(ID3v2Tag, PropertyRules) {
  TID3v2Tag tag;
  struct YearCase {
    const char *text;
    const char *stored;
  };
  // One tag takes all the years in turn, so the empty result of "12.03.2001" also shows that the
  // "2001" set before it is removed and not left standing.
  for (const YearCase c :
       {YearCase{"95", "0095"}, YearCase{"2001", "2001"}, YearCase{"12.03.2001", ""}, YearCase{"0", ""}}) {
    tag.SetYear(QString::fromLatin1(c.text));
    EXPECT_EQ(tag.Year(), c.stored) << c.text;
  }
  // The name is matched without regard to case and stored with its number; reading gives back the
  // listed spelling only.
  tag.SetGenre(QStringLiteral("rock"));
  EXPECT_EQ(tag.GetText(IDv2_GENRE), "(17)Rock");
  EXPECT_EQ(tag.Genre(), "Rock");
  // A number without a name in the genre list is shown as it is stored, and a name without a
  // number, as below, is stored as plain text.
  tag.SetText(IDv2_GENRE, QStringLiteral("(200)"));
  EXPECT_EQ(tag.Genre(), "(200)");
  tag.SetGenre(QStringLiteral("Chiptune"));
  EXPECT_EQ(tag.GetText(IDv2_GENRE), "Chiptune");

  // A full 2.4 date stays while the year matches it.
  TID3v2Tag v24;
  ASSERT_EQ(v24.ReadFromBytes(id3Tag(4, textFrame("TDRC", "1995-03-12", 4)), 1 << 20), ID3_OK);
  EXPECT_EQ(v24.Year(), "1995-03-12");
  v24.SetYear(QStringLiteral("1995"));
  EXPECT_EQ(v24.Year(), "1995-03-12");
  v24.SetYear(QStringLiteral("1996"));
  EXPECT_EQ(v24.Year(), "1996");
  // 2.4 multi-values read joined by "/".
  ASSERT_EQ(v24.ReadFromBytes(id3Tag(4, textFrame("TPE1", QByteArray("A\0B", 3), 4)), 1 << 20), ID3_OK);
  // The stored value is the three bytes A, 0, B. Its length is passed explicitly because a plain C
  // string would end at the zero.
  EXPECT_EQ(v24.Artist(), "A/B");

  // The fade takes the original-artist frame; the artist that was there moves to a TXXX frame.
  TID3v2Tag fade;
  // The original artist must be set before the fade; otherwise there would be nothing to move
  // aside.
  fade.SetOriginalArtist(QStringLiteral("The Originals"));
  fade.SetFade(QStringLiteral("InMix=500"));
  EXPECT_EQ(fade.OriginalArtist(), "InMix=500");
  EXPECT_EQ(fade.GetUserText(QStringLiteral("ORIGINALARTIST")), "The Originals");

  // A 2.3 extended header of six bytes after its size field: all frames read.
  QByteArray ext("\0\0\0\x06\0\0\0\0\0\0", 10);
  TID3v2Tag extended;
  // Flag 0x40 announces the extended header. Its size field says 6 and does not count its own four
  // bytes, so the frames begin after 10. Skipping only 6 would start reading in the middle of the
  // header.
  ASSERT_EQ(extended.ReadFromBytes(id3Tag(3, ext + textFrame("TIT2", "t") + textFrame("TPE1", "a"), 0, 0x40), 1 << 20),
            ID3_OK);
  EXPECT_EQ(extended.Title(), "t");
  EXPECT_EQ(extended.Artist(), "a");

  // 2.3 tag-wide unsynchronisation is undone before the frames are read.
  TID3v2Tag unsynced;
  // The frame's size field still says 4, the length before the extra zero went in. A reader that
  // took the frame first would get 00 61 FF 00 and leave E0 behind as junk.
  const QByteArray frame = TID3v2Frame::Unsync(id3Frame("TIT2", QByteArray("\0a\xFF\xE0", 4)));
  ASSERT_EQ(unsynced.ReadFromBytes(id3Tag(3, frame, 0, 0x80), 1 << 20), ID3_OK);
  EXPECT_EQ(unsynced.GetAllFrames().front()->GetData(), QByteArray("\0a\xFF\xE0", 4));
}

TEST(ID3v2Tag, UnchangedFramesStayByteForByte) {
  const QString mp3 = plainMp3();
  // A compressed frame, a frame with a data length indicator and a title.
  const QByteArray compressed = id3Frame("TXXX", QByteArray("\0\0\0\x10zz", 6), 4, 0x08);
  // Flag 0x01 puts four length bytes before the body. They must be skipped to read the album, yet
  // kept on writing.
  const QByteArray dli = id3Frame("TALB", QByteArray("\0\0\0\x04\0alb", 8), 4, 0x01);
  const QByteArray frames = compressed + dli + textFrame("TIT2", "old", 4);
  const QString file = scratchCopy(mp3, "keep.mp3", id3Tag(4, frames, 200));
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromFile(file), ID3_OK);
  EXPECT_EQ(tag.Album(), "alb");
  tag.SetTitle(QStringLiteral("new"));
  ASSERT_EQ(tag.WriteToFile(file), ID3_OK);
  const QByteArray bytes = readFile(file);
  // Both frames precede the title, so they start right after the 10-byte tag header. An edited
  // frame loses its data length indicator, as ID3v2Frames.FlagsAsReadAndWritten shows; an
  // untouched one may not lose a byte.
  EXPECT_EQ(bytes.mid(10, compressed.size() + dli.size()), compressed + dli);
  EXPECT_EQ(mp3Audio(file), readFile(mp3));
}

TEST(ID3v2Tag, HostileTagsReadSafelyAndAreNeverWritten) {
  const QString mp3 = plainMp3();
  const qint64 audio = QFile(mp3).size();
  struct Case {
    const char *name;
    QByteArray tag;
    quint8 code;
  };
  // Four size bytes of 7F carry seven bits each and claim 268,435,455 bytes. Flag 0x40 means
  // compression in 2.2 but an extended header in 2.3, so the same bit gives different codes here.
  const Case cases[] = {
      {"tag larger than the file", QByteArray("ID3\3\0\0\x7F\x7F\x7F\x7F", 10) + textFrame("TIT2", "x"), ID3_ReadError},
      {"frame past the tag's end", id3Tag(3, QByteArray("TIT2\0\0\x10\0\0\0\0abc", 13)), ID3_ReadError},
      {"4 GB frame", id3Tag(3, QByteArray("TIT2\xFF\xFF\xFF\xFF\0\0\0abc", 14)), ID3_ReadError},
      {"version 5", id3Tag(5, textFrame("TIT2", "x")), ID3_BadVersion},
      {"compressed 2.2", id3Tag(2, QByteArray("TT2\0\0\2\0x", 8), 0, 0x40), ID3_Compressed},
      {"junk after the frames", id3Tag(3, textFrame("TIT2", "x") + QByteArray("tit2junk", 8)), ID3_OtherError},
      {"extended header past the end", id3Tag(3, QByteArray("\x7F\0\0\0\0\0", 6), 0, 0x40), ID3_ReadError},
  };
  for (const Case &c : cases) {
    const QString file = scratchCopy(mp3, "hostile.mp3", c.tag);
    const QByteArray before = readFile(file);
    TID3v2Tag tag;
    EXPECT_EQ(tag.ReadFromFile(file), c.code) << c.name;
    // Setting a title after a failed read must not make the tag writable: the object does not know
    // what the file really holds, and writing could overwrite data that it never understood.
    tag.SetTitle(QStringLiteral("new"));
    EXPECT_NE(tag.WriteToFile(file), ID3_OK) << c.name;
    EXPECT_NE(tag.RemoveFromFile(file), ID3_OK) << c.name;
    EXPECT_EQ(readFile(file), before) << c.name;
    EXPECT_EQ(QFile(file).size(), audio + c.tag.size());
  }
  // Unsynchronisation ending on 0xFF and odd UTF-16 read without harm.
  TID3v2Tag tag;
  // The body holds a byte order mark and half a character, and the tag ends on an FF with no byte
  // after it. That last byte is neither frame nor padding, hence the same code as for junk after
  // the frames.
  EXPECT_EQ(tag.ReadFromBytes(
                id3Tag(3, id3Frame("TIT2", QByteArray("\1\xFF\xFEx", 4)) + QByteArray("\xFF", 1), 0, 0x80), 1 << 20),
            ID3_OtherError);
}

TEST(ID3v2Tag, NoID3BlockGoesIntoOtherContainers) {
  // The content decides, not the .mp3 name given to each file. The last literal is split because
  // the f of ftyp is a hex digit and would otherwise be read as part of \x20.
  for (const QByteArray &head :
       {QByteArray("RIFF\0\0\0\0WAVE", 12), QByteArray("OggS\0\2", 6), QByteArray("fLaC\0\0", 6),
        QByteArray("\0\0\0\x20"
                   "ftypM4A ",
                   12)}) {
    const QString file = fixtureDir().filePath("container.mp3");
    writeFile(file, head + QByteArray(4000, 'a'));
    TID3v2Tag v2;
    v2.SetTitle(QStringLiteral("x"));
    EXPECT_EQ(v2.WriteToFile(file), ID3_OtherError) << head.left(4).constData();
    TID3v1Tag v1;
    v1.SetTitle(QStringLiteral("x"));
    EXPECT_EQ(v1.WriteToFile(file), ID3_OtherError);
    EXPECT_EQ(readFile(file), head + QByteArray(4000, 'a'));
  }
}

TEST(ID3v2Tag, HardLinkedFilesAreRefused) {
  const QString file = scratchCopy(plainMp3(), "linked.mp3");
  const QString other = fixtureDir().filePath("linked2.mp3");
  // link() fails if the new name exists, so a leftover of an interrupted run has to go first.
  QFile::remove(other);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
  const QByteArray before = readFile(file);
  TID3v2Tag tag;
  tag.SetTitle(QStringLiteral("x"));
  // Replacing a hard-linked file by a new one would leave its other name on the old content, so
  // the save is refused with a message and both names keep their bytes.
  EXPECT_EQ(tag.WriteToFile(file), ID3_OpenWriteFailed);
  EXPECT_FALSE(tag.LastError.isEmpty());
  EXPECT_EQ(readFile(other), before);
  QFile::remove(other);
}

TEST(ID3v2Tag, ASaveReadsTheOldTagNotTheAudioBehindIt) {
  // 16 MB behind a small tag: reading "the tag" up to its largest possible size would take all.
  const QString file = scratchCopy(plainMp3(), "large-audio.mp3", id3Tag(3, textFrame("TIT2", "old"), 100),
                                   QByteArray(16 << 20, '\x55'));
  const qint64 size = QFile(file).size();
  // This reads the file itself, so it has to come before the counter's first value is taken.
  const QByteArray audio = mp3Audio(file);
  TID3v2Tag v2;
  ASSERT_EQ(v2.ReadFromFile(file), ID3_OK);
  v2.SetTitle(QStringLiteral("new"));
  // Taken after the tag was read, so the difference covers the save alone. With a file of about 16
  // MB one copy plus a quarter passes, while a second pass over the audio would not.
  const qint64 before = bytesReadSoFar();
  ASSERT_GE(before, 0);
  QString error;
  ASSERT_EQ(RewriteID3Tags(file, &v2, TID3Change::Write, nullptr, TID3Change::Keep, error), ID3_OK)
      << error.toStdString();
  // The audio is copied into the new file once (the kernel's copy counts as reading); nothing
  // else of it is read.
  EXPECT_LT(bytesReadSoFar() - before, size + size / 4);
  TID3v2Tag back;
  ASSERT_EQ(back.ReadFromFile(file), ID3_OK);
  EXPECT_EQ(back.Title(), "new");
  EXPECT_EQ(mp3Audio(file), audio);
}
