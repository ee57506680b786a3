/*
 * Encodes short Ogg Vorbis files, reads and edits their comments through TOggVorbis, and checks
 * the outcome with separate command line tools. The usual path is LoadOgg, a changed field,
 * SaveTag, then a second reading by the class or by vorbiscomment. Where the encoder can't make
 * the wanted bytes, ReadFileInfo gives the page positions and the test patches them. Fixtures such
 * as plain.ogg serve several tests, so changes go to files of other names. A refused save must
 * leave the file byte for byte as it was.
 */
#include "media/OggVorbis.h"

#include "foundation/Text_Functions.h"

#include "tests/media/audiofixtures.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace talvenor::test;

namespace {

// A 3-second stereo Ogg Vorbis file with the given comments (vorbiscomment's "NAME=value" lines).
QString oggWith(const QString &name, const QStringList &comments) {
  QStringList encode{"oggenc", "-Q", "-q", "1", "-o", "%o"};
  // Each comment is a pair of its own, so a name may be given twice and the order is kept.
  for (const QString &c : comments)
    encode << "-c" << c;
  encode << "%t";
  return fixture(name, {soxSignal(44100, 2, 3), encode});
}

// A copy of a fixture to change.
QString copyOf(const QString &source, const QString &name) {
  const QString target = fixtureDir().filePath(name);
  QFile::remove(target);
  // EXPECT, not ASSERT: ASSERT returns without a value and does not compile in a function that
  // returns one.
  EXPECT_TRUE(QFile::copy(source, target));
  // QFile::copy takes over the permissions of the source, so a copy of a read-only fixture could
  // not be written by SaveTag.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

// What vorbiscomment lists, one "NAME=value" per line.
QStringList listed(const QString &file) {
  QByteArray out;
  EXPECT_TRUE(runTool("vorbiscomment", {"-l", file}, &out));
  return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

// ogginfo finds no fault in the file.
void expectSound(const QString &file) {
  QByteArray out, err;
  EXPECT_TRUE(runTool("ogginfo", {file}, &out, &err)) << out.constData() << err.constData();
  // The text is searched as well as the exit result, so a warning fails the test even if the tool
  // reports success.
  EXPECT_FALSE(out.contains("WARNING") || out.contains("ERROR") || err.contains("ERROR")) << out.constData();
}

// Builds an ID3v2 tag with a body of zeros: 10 bytes of header, the body and, if asked for, 10
// bytes of footer. A body of 300 gives 310 or 320 bytes.
QByteArray id3v2(int bodySize, bool footer) {
  QByteArray tag("ID3");
  // Footers exist only from version 2.4 on, so the version goes with the flag 0x10 below.
  tag += char(footer ? 4 : 3);
  tag += char(0);
  tag += char(footer ? 0x10 : 0);
  // The size counts the body alone and keeps 7 bits in each byte, highest first: 300 = 2 * 128 +
  // 44 becomes 00 00 02 2C.
  tag += char((bodySize >> 21) & 0x7F);
  tag += char((bodySize >> 14) & 0x7F);
  tag += char((bodySize >> 7) & 0x7F);
  tag += char(bodySize & 0x7F);
  tag += QByteArray(bodySize, '\0');
  if (footer)
    tag += QByteArray("3DI") + tag.mid(3, 7);
  return tag;
}

}  // namespace

TEST(OggVorbis, ReadsStreamAndComments) {
  const QString longValue = QString("x").repeated(2000);
  const QString file = oggWith("tags.ogg", {"title=Lower Title", "ARTIST=First", "ARTIST=Second",
                                            "COMMENT=" + longValue, "REPLAYGAIN_TRACK_GAIN=-3.1 dB",
                                            QString::fromUtf8("ALBUM=Альбом 🎵"), "FADE=  spaced  ", "GENRE="});
  ASSERT_FALSE(file.isEmpty());
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  EXPECT_TRUE(ogg.Valid());
  EXPECT_TRUE(ogg.isValidTag);
  EXPECT_EQ(ogg.ChannelModeID(), 2);
  EXPECT_EQ(ogg.ChannelMode(), "Stereo");
  EXPECT_EQ(ogg.SampleRate(), 44100u);
  // Samples are counted per channel: 132300 for 3 s, not twice that for stereo.
  EXPECT_EQ(ogg.Samples(), 3 * 44100);
  EXPECT_NEAR(ogg.Duration(), 3.0, 1e-9);
  EXPECT_GT(ogg.BitRateNominal(), 0);
  EXPECT_FALSE(ogg.ID3v2());
  EXPECT_TRUE(ogg.Vendor().startsWith("Xiph.Org")) << ogg.Vendor().toStdString();
  EXPECT_EQ(ogg.Title, "Lower Title");
  // Of a repeated name the last value is the one shown.
  EXPECT_EQ(ogg.Artist, "Second");
  EXPECT_EQ(ogg.Comment, longValue);  // whole, not cut at 500 bytes
  EXPECT_EQ(ogg.Album, QString::fromUtf8("Альбом 🎵"));
  EXPECT_EQ(ogg.Fade, "  spaced");  // the whole comment is trimmed, not its value
  EXPECT_EQ(ogg.Genre, "");

  TOggVorbis plain;
  // With false the comments are skipped, but the vendor text, which stands in the same packet, is
  // still read.
  ASSERT_TRUE(plain.LoadOgg(file, false));
  EXPECT_EQ(plain.Title, "");
  EXPECT_FALSE(plain.isValidTag);
  EXPECT_EQ(plain.Vendor(), ogg.Vendor());
}

TEST(OggVorbis, ID3v2InFrontWithAndWithoutFooter) {
  const QString source = oggWith("plain.ogg", {"TITLE=T"});
  for (bool footer : {false, true}) {
    SCOPED_TRACE(footer);
    const QByteArray tag = id3v2(300, footer);
    const QString file = fixtureDir().filePath(footer ? "id3footer.ogg" : "id3.ogg");
    ASSERT_TRUE(writeFile(file, tag + readFile(source)));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadOgg(file, true));
    EXPECT_EQ(ogg.ID3v2Size(), tag.size());
    EXPECT_EQ(ogg.Title, "T");
    EXPECT_NEAR(ogg.Duration(), 3.0, 1e-9);
    ogg.Title = "Changed";
    ASSERT_TRUE(ogg.SaveTag(file));
    // The pages start behind the tag, so a save has to count its positions from there and leave
    // the tag untouched.
    EXPECT_EQ(readFile(file).left(tag.size()), tag);
    ASSERT_TRUE(ogg.LoadOgg(file, true));
    EXPECT_EQ(ogg.Title, "Changed");
  }
}

TEST(OggVorbis, SaveTagRewritesOnlyEditedFields) {
  const QString longValue = QString("L").repeated(1500);
  const QString source =
      oggWith("edit.ogg", {"title=lower", "ARTIST=One", "ARTIST=Two", "replaygain_track_gain=-3.1 dB",
                           "COMMENT=" + longValue, "FADE=fade text", "Composer=Bach"});
  const QString file = copyOf(source, "edit-copy.ogg");
  const QByteArray audio = audioMd5(source);
  ASSERT_FALSE(audio.isEmpty());

  TOggVorbis ogg;
  // Artist now holds "Two", the last of both. As it is not edited, the save below must keep the
  // two comments and not write "Two" over them.
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  ogg.Fade.clear();                          // removed
  ogg.Album = QString::fromUtf8("Новый 🎶");  // new, four-byte UTF-8 included
  ogg.Composer = "Bach";                     // unchanged
  ASSERT_TRUE(ogg.SaveTag(file));

  expectSound(file);
  EXPECT_EQ(audioMd5(file), audio);
  // Kept comments stay in their order with names in capitals, the cleared FADE is gone and the new
  // ALBUM goes to the end.
  EXPECT_EQ(listed(file), QStringList({"TITLE=lower", "ARTIST=One", "ARTIST=Two", "REPLAYGAIN_TRACK_GAIN=-3.1 dB",
                                       "COMMENT=" + longValue, "COMPOSER=Bach", QString::fromUtf8("ALBUM=Новый 🎶")}));
  TOggVorbis back;
  ASSERT_TRUE(back.LoadOgg(file, true));
  EXPECT_EQ(back.Album, QString::fromUtf8("Новый 🎶"));
  EXPECT_EQ(back.Fade, "");

  // An edited repeated name collapses into one comment at its first place.
  back.Artist = "Three";
  ASSERT_TRUE(back.SaveTag(file));
  EXPECT_EQ(listed(file).mid(0, 3), QStringList({"TITLE=lower", "ARTIST=Three", "REPLAYGAIN_TRACK_GAIN=-3.1 dB"}));

  ASSERT_TRUE(back.ClearTag(file));
  // The gain has no part in the cleared fields, so it stays.
  EXPECT_EQ(listed(file), QStringList({"REPLAYGAIN_TRACK_GAIN=-3.1 dB"}));
  expectSound(file);
  EXPECT_EQ(audioMd5(file), audio);
}

TEST(OggVorbis, CommentPacketOf510BytesIsLaced255_255_0) {
  const QString file = copyOf(oggWith("lacing.ogg", {}), "lacing-copy.ogg");
  TOggFileInfo info;
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(TOggVorbis::ReadFileInfo(f, info));
  }
  // The packet: 7 + 4 + vendor + 4 + (4 + "TITLE=" + value) + the framing byte.
  const int valueLength = 510 - (7 + 4 + int(info.VendorRaw.size()) + 4 + 4 + 6 + 1);
  // The vendor text varies with the encoder library, so the length is worked out from the file. A
  // vendor of 50 bytes leaves 510 - 76 = 434 for the value.
  ASSERT_GT(valueLength, 0);
  TOggVorbis ogg;
  ogg.Title = QString("v").repeated(valueLength);
  // Nothing was loaded into this object before: SaveTag works from the file and the fields that
  // are set.
  ASSERT_TRUE(ogg.SaveTag(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(TOggVorbis::ReadFileInfo(f, info));
  EXPECT_EQ(info.CommentPacket.size(), 510);
  // A lacing value below 255 ends a packet. As 510 is exactly 2 * 255, a closing 0 is needed, or
  // the next packet would be joined to this one. The table can go on with that packet, hence
  // left(3).
  EXPECT_EQ(info.SecondPage.lacing.left(3), QByteArray::fromHex("ffff00"));
  expectSound(file);
}

TEST(OggVorbis, ValuesInTheAnsiCodePageRead) {
  // The encoders refuse such bytes: a placeholder of the same length is patched, checksum and all.
  const QString file = copyOf(oggWith("ansi.ogg", {"TITLE=XXXXXX"}), "ansi-copy.ogg");
  QByteArray bytes = readFile(file);
  const qsizetype at = bytes.indexOf("TITLE=XXXXXX");
  ASSERT_GT(at, 0);
  // The 6 skips "TITLE=". Equal length keeps the comment length, the lacing and all later
  // positions valid.
  bytes.replace(at + 6, 6, QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"));  // Windows-1251
  TOggFileInfo info;
  {
    QBuffer b(&bytes);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    ASSERT_TRUE(TOggVorbis::ReadFileInfo(b, info));
  }
  // An Ogg checksum covers the whole page with its own field counted as zero; the field still
  // holds the old value here.
  const quint32 crc = ogg::PageCrc(bytes.constData() + info.SecondPagePos, info.SecondPage.PageSize());
  // The checksum stands at offset 22 of the page, lowest byte first: 0x12345678 is stored as 78 56
  // 34 12.
  for (int i = 0; i < 4; ++i)
    bytes[info.SecondPagePos + 22 + i] = char(crc >> (8 * i));
  ASSERT_TRUE(writeFile(file, bytes));
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  // These bytes are not valid UTF-8. Comparing with AnsiToString keeps the check independent of
  // the code page in use.
  EXPECT_EQ(ogg.Title, AnsiToString(QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")));
  // Unedited, the bytes go back as they were.
  ogg.Artist = "A";
  ASSERT_TRUE(ogg.SaveTag(file));
  QByteArray out;
  // -R lists the raw bytes, without converting them to the character set of the terminal.
  ASSERT_TRUE(runTool("vorbiscomment", {"-R", "-l", file}, &out));
  EXPECT_TRUE(out.contains("TITLE=\xcf\xf0\xe8\xe2\xe5\xf2\n")) << out.constData();
}

TEST(OggVorbis, LargeCommentHeadersReadButAreNotRewritten) {
  const QString file = copyOf(oggWith("picture.ogg", {"TITLE=Pic"}), "picture-copy.ogg");
  const QString tags = fixtureDir().filePath("picture-tags.txt");
  // One page holds at most 255 * 255 = 65025 bytes, so 102400 need a second one.
  const QString picture = QString("A").repeated(100 * 1024);
  ASSERT_TRUE(writeFile(tags, ("TITLE=Pic\nMETADATA_BLOCK_PICTURE=" + picture + "\n").toUtf8()));
  ASSERT_TRUE(runTool("vorbiscomment", {"-w", "-c", tags, file}));
  const QByteArray before = readFile(file);

  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, true));
  EXPECT_EQ(ogg.Title, "Pic");
  EXPECT_NEAR(ogg.Duration(), 3.0, 1e-9);
  ogg.Title = "New";
  // Written out instead of EXPECT_THROW because the message is checked too; ADD_FAILURE catches a
  // save that goes through.
  try {
    ogg.SaveTag(file);
    ADD_FAILURE() << "written";
  } catch (const EOggVorbisError &e) {
    EXPECT_TRUE(e.message().contains("several pages")) << e.message().toStdString();
  }
  EXPECT_EQ(readFile(file), before);

  // A new header that outgrows one page is refused the same way.
  const QString small = copyOf(oggWith("plain.ogg", {"TITLE=T"}), "grow.ogg");
  const QByteArray smallBefore = readFile(small);
  ASSERT_TRUE(ogg.LoadOgg(small, true));
  // 70000 is above the 65025 bytes of one page, though the header in the file is still small.
  ogg.Comment = QString("c").repeated(70000);
  EXPECT_THROW(ogg.SaveTag(small), EOggVorbisError);
  EXPECT_EQ(readFile(small), smallBefore);
}

TEST(OggVorbis, LengthSurvivesJunkAtTheEndAndFallsBackToTheBitRate) {
  const QString source = oggWith("plain.ogg", {"TITLE=T"});
  // A forged page header (capture pattern, bad checksum) after the last page is no length.
  QByteArray forged =
      QByteArray("OggS") + QByteArray(1, '\0') + QByteArray(1, '\4') + QByteArray::fromHex("ffffff7f00000000");
  // The filler runs over the serial number, page number and checksum fields. Taken as real, the
  // position 0x7FFFFFFF would mean over 13 hours.
  forged += QByteArray(200, '\x11');
  const QString junk = fixtureDir().filePath("junk.ogg");
  ASSERT_TRUE(writeFile(junk, readFile(source) + forged));
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(junk, false));
  EXPECT_EQ(ogg.Samples(), 3 * 44100);

  // No page in the tail at all: the nominal bit rate gives the length.
  const QString noPages = fixtureDir().filePath("nopages.ogg");
  // The largest possible page takes 27 + 255 + 65025 = 65307 bytes; the zeros are more than four
  // times that.
  ASSERT_TRUE(writeFile(noPages, readFile(source) + QByteArray(300000, '\0')));
  ASSERT_TRUE(ogg.LoadOgg(noPages, false));
  EXPECT_EQ(ogg.Samples(), 0);
  // The zeros count as part of the size. One kbit/s is 125 bytes per second, and / 2 and * 2
  // cancel out: at 80 kbit/s, 300000 bytes would give 30 s.
  EXPECT_DOUBLE_EQ(ogg.Duration(), double(ogg.FileSize()) / ogg.BitRateNominal() / 2 / 125 * 2);
}

TEST(OggVorbis, SixChannelsAreValidWithoutAChannelText) {
  const QString file = fixture("6ch.ogg", {soxSignal(48000, 6, 3), {"oggenc", "-Q", "-q", "2", "-o", "%o", "%t"}});
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadOgg(file, false));
  EXPECT_EQ(ogg.ChannelModeID(), 6);
  EXPECT_EQ(ogg.ChannelMode(), "");
  EXPECT_TRUE(ogg.Valid());
}

TEST(OggVorbis, HostileInputs) {
  const QByteArray good = readFile(oggWith("plain.ogg", {"TITLE=T"}));
  TOggFileInfo info;
  {
    QBuffer b;
    b.setData(good);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    ASSERT_TRUE(TOggVorbis::ReadFileInfo(b, info));
  }
  const qint64 packetPos = info.SecondPagePos + info.SecondPage.HeaderSize();
  // The packet starts with a type byte and "vorbis", 7 bytes in all.
  const qint64 vendorLengthPos = packetPos + 7;
  const qint64 countPos = vendorLengthPos + 4 + info.VendorRaw.size();
  // Overwrites bytes of a copy in place, so later positions hold; the page checksum is not
  // renewed.
  auto patched = [&](qint64 pos, const QByteArray &bytes) {
    QByteArray b = good;
    b.replace(pos, bytes.size(), bytes);
    return b;
  };
  const QByteArray ff = QByteArray::fromHex("ffffffff");
  // "opens" is what LoadOgg returns. An intact first page is enough for true, even with the
  // comments damaged or cut off; damage in front of or inside that page gives false.
  const struct {
    const char *name;
    QByteArray bytes;
    bool opens;
  } cases[] = {
      {"vendor length 2^32-1", patched(vendorLengthPos, ff), true},
      {"comment count 2^32-1", patched(countPos, ff), true},
      {"comment length 2^32-1", patched(countPos + 4, ff), true},
      {"second page cut", good.left(info.SecondPagePos + 30), true},
      {"first page only", good.left(info.SecondPagePos), true},
      {"segment table past the end", good.left(info.ID3v2Size + 26) + char(255), false},
      {"ID3v2 larger than the file", id3v2(0, false).left(6) + QByteArray::fromHex("7f7f7f7f") + good, false},
      {"not Ogg", QByteArray("OggX") + good.mid(4), false},
      {"empty", QByteArray(), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = fixtureDir().filePath("hostile.ogg");
    ASSERT_TRUE(writeFile(file, c.bytes));
    TOggVorbis ogg;
    EXPECT_EQ(ogg.LoadOgg(file, true), c.opens);
    // This holds for the patched count too, where the title itself is intact: no comment is taken
    // from a damaged list.
    EXPECT_EQ(ogg.Title, "");
    ogg.Title = "X";
    // A file that opens but has no usable comment header makes the save throw; one that does not
    // open makes it return false.
    if (c.opens)
      EXPECT_THROW(ogg.SaveTag(file), EOggVorbisError);
    else
      EXPECT_FALSE(ogg.SaveTag(file));
    EXPECT_EQ(readFile(file), c.bytes);
  }
}
