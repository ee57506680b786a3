// ID3v2 frames: the frame table, text encodings, flags as read and written, typed contents.
#include "media/ID3v2Frames.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

/// A frame of a version from its identifier, flags and body, read back through the reader.
std::unique_ptr<TID3v2Frame> frameOf(const QByteArray &AID, int AVersion, const QByteArray &ABody, quint8 AStatus = 0,
                                     quint8 AFormat = 0) {
  QByteArray bytes = AID;
  const qint64 size = ABody.size();
  // A 2.2 header is six bytes: three for the identifier and three for the size, with no flags. The
  // other two versions have ten.
  if (AVersion == 2) {
    bytes += char(size >> 16);
    bytes += char(size >> 8);
    bytes += char(size);
  } else if (AVersion == 3) {
    // 2.3 stores a plain 32-bit size, high byte first: a body of 200 bytes gives 00 00 00 C8.
    for (int shift : {24, 16, 8, 0})
      bytes += char(size >> shift);
  } else {
    // 2.4 uses seven bits of each byte, so the same 200 bytes give 00 00 01 48. Mixing up the two
    // forms goes unnoticed below 128, where they are equal.
    for (int shift : {21, 14, 7, 0})
      bytes += char((size >> shift) & 0x7F);
  }
  if (AVersion != 2) {
    bytes += char(AStatus);
    bytes += char(AFormat);
  }
  bytes += ABody;
  TByteReader reader(bytes);
  // The identifier is taken off the reader first, so ReadFromStream starts at the size field.
  auto frame = std::make_unique<TID3v2Frame>(reader.Read(AVersion == 2 ? 3 : 4), AVersion);
  frame->ReadFromStream(reader);
  return frame;
}

// Gives the whole frame with its header. In 2.3 and 2.4 the size is at bytes 4 to 7, the flags at
// 8 and 9 and the body from 10 on, which is what the offsets in the tests refer to.
QByteArray written(TID3v2Frame &AFrame) {
  QByteArray out;
  AFrame.WriteToStream(out);
  return out;
}

}  // namespace

TEST(ID3v2Frames, TableHasTheRowsOfTheThreeVersions) {
  EXPECT_EQ(kFrameIDCount, 92);
  struct Row {
    TFrameIDs id;
    const char *v2, *v3, *v4, *description;
  };
  // Dashes mark a version that lacks the frame. In 2.4 the year and the recording time share TDRC,
  // so an identifier alone does not always name one row.
  const Row rows[] = {
      {IDv2_UNKNOWN, "XXX", "XXXX", "XXXX", "Unknown/experimental Frame"},
      {IDv2_Experimental, "XMP", "XMP3", "XMP3", "Experimental frame"},
      {IDv2_YEAR, "TYE", "TYER", "TDRC", "Year"},
      {IDv2_ORIGINALRELEASEYEAR, "TOR", "TORY", "TDOR", "Original release year"},
      {IDv2_ENCODINGTIME, "---", "----", "TDEN", "Encoding time"},
      {IDv2_RECORDINGTIME, "---", "----", "TDRC", "Recording time"},
      {IDv2_EQUALIZATION, "EQU", "EQUA", "EQU2", "Equalization"},
      {IDv2_VOLUMEADJUSTMENT, "RVA", "RVAD", "RVA2", "Relative volume adjustment"},
      {IDv2_INVOLVEDPEOPLE, "IPL", "IPLS", "TIPL", "Involved people list"},
      {IDv2_ENCRYPTEDMETAFRAME, "CRM", "----", "----", "Encrypted meta frame"},
      {IDv2_SIZE, "TSI", "TSIZ", "----", "Size"},
      {IDv2_FADE, "FAD", "FADE", "----", "Fade"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(FrameIDString(row.id, 2), row.v2);
    EXPECT_EQ(FrameIDString(row.id, 3), row.v3);
    EXPECT_EQ(FrameIDString(row.id, 4), row.v4);
    EXPECT_STREQ(FrameIDRow(row.id).Description, row.description);
  }
  // Text frames are rows 2 to 46, URL frames 48 to 55.
  for (int row = IDv2_ARTIST; row <= IDv2_SETSUBTITLE; ++row)
    EXPECT_TRUE(FrameIDString(TFrameIDs(row), 4).startsWith('T')) << row;
  // The loops cast row numbers to TFrameIDs, so the enumerators must stay in table order and each
  // group must stay unbroken.
  for (int row = IDv2_AUDIOFILEURL; row <= IDv2_PAYMENTURL; ++row)
    EXPECT_EQ(FrameTypeOf(FrameIDString(TFrameIDs(row), 3), 3), FT_URLFrame) << row;
  // TXXX begins with T but is not classed as a text frame. Lower-case letters, or three characters
  // where 2.3 wants four, make an identifier invalid rather than unknown.
  EXPECT_EQ(FrameTypeOf("TXXX", 3), FT_UNKNOWN);
  EXPECT_EQ(FrameTypeOf("TIT2", 3), FT_TextFrame);
  EXPECT_EQ(FrameTypeOf("tit2", 3), FT_INVALID);
  EXPECT_EQ(FrameTypeOf("TT2", 3), FT_INVALID);
  TID3v2Frame unknown("ZZZZ", 3);
  EXPECT_EQ(unknown.GetFrameTypeDescription(), "Unknown Frame (ZZZZ)");
}

TEST(ID3v2Frames, EncodingsReadAsTheSameText) {
  const QString text = QStringLiteral("Привет é");
  struct Case {
    const char *name;
    QByteArray body;
    QString expected;
  };
  // utf16() gives the characters in the machine's own byte order, which is little-endian on the
  // machines this expectation holds for.
  const QByteArray le =
      QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  QByteArray be("\xFE\xFF", 2);
  // The high byte goes first here: the first letter, U+041F, becomes 04 1F.
  for (QChar c : text) {
    be += char(c.unicode() >> 8);
    be += char(c.unicode() & 0xFF);
  }
  const Case cases[] = {
      {"0 in Windows-1251", QByteArray(1, '\0') + QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет")},
      {"1 little-endian mark", QByteArray(1, '\1') + le, text},
      {"1 big-endian mark", QByteArray(1, '\1') + be, text},
      // Without a mark the first character is text, not a mark to skip.
      {"1 without mark", QByteArray(1, '\1') + le.mid(2), text},
      {"1 without mark, one character", QByteArray(1, '\1') + le.mid(2, 2), text.left(1)},
      {"2 big-endian without mark", QByteArray(1, '\2') + be.mid(2), text},
      {"3 UTF-8", QByteArray(1, '\3') + text.toUtf8() + QByteArray(1, '\0'), text},
      {"9 read as 0", QByteArray(1, '\x09') + QByteArray("abc"), QStringLiteral("abc")},
      {"odd UTF-16 length", QByteArray(1, '\1') + le + QByteArray(1, 'x'), text},
      {"trimmed controls", QByteArray(1, '\0') + QByteArray("\x01 abc \x02"), QStringLiteral("abc")},
  };
  // All bodies go through a 2.4 frame because encodings 2 and 3 belong to that version. The
  // comparison covers as many characters as the expected text has.
  for (const Case &c : cases)
    EXPECT_EQ(frameOf("TIT2", 4, c.body)->GetText().left(c.expected.size()), c.expected) << c.name;
}

TEST(ID3v2Frames, WritesSingleBytesOnlyForAscii) {
  TID3v2Frame frame("TIT2", 3);
  frame.SetText(QStringLiteral("abc"));
  // The leading zero is the encoding byte, so three letters take four bytes.
  EXPECT_EQ(frame.GetData(), QByteArray("\0abc", 4));
  frame.SetText(QStringLiteral("Юя"));
  // Encoding 1, the mark FF FE, then each letter low byte first: U+042E as 2E 04 and U+044F as 4F
  // 04.
  EXPECT_EQ(frame.GetData(), QByteArray("\x01\xFF\xFE\x2E\x04\x4F\x04", 7));
  // A Latin-1 letter that Windows-1251 lacks never becomes "?".
  frame.SetText(QStringLiteral("Café"));
  // Encoding 0 is read as Windows-1251, where the Latin-1 byte E9 is a Cyrillic letter. Only the
  // 16-bit form brings the é back.
  EXPECT_EQ(frame.GetData().at(0), 1);
  EXPECT_EQ(frame.GetText(), QStringLiteral("Café"));
}

TEST(ID3v2Frames, FlagsAsReadAndWritten) {
  // 2.4 data length indicator: read, then dropped on writing; the size is the body's.
  auto dli = frameOf("TIT2", 4, QByteArray("\0\0\0\x04\0abc", 8), 0, 0x01);
  EXPECT_TRUE(dli->GetFlagDataLengthIndicator());
  EXPECT_EQ(dli->GetText(), "abc");
  // The new body is one encoding byte and four letters, so the size written must be 5, without the
  // four indicator bytes that were read.
  dli->SetText(QStringLiteral("abcd"));
  const QByteArray out = written(*dli);
  EXPECT_EQ(quint8(out[9]) & 0x01, 0);
  EXPECT_EQ(out.mid(4, 4), QByteArray("\0\0\0\x05", 4));
  // 2.3 compressed frame: not parsable, kept byte for byte with its flags.
  const QByteArray packed("\0\0\0\x10xyzcompressed", 18);
  // The meaning of a flag bit depends on the version: 0x80 is compression in 2.3 but unknown in
  // 2.4, where compression is 0x08.
  auto compressed = frameOf("TIT2", 3, packed, 0, 0x80);
  EXPECT_FALSE(compressed->Parsable());
  EXPECT_TRUE(compressed->GetFlagCompression());
  EXPECT_EQ(compressed->GetText(), QString());
  EXPECT_EQ(written(*compressed).mid(10), packed);
  EXPECT_EQ(quint8(written(*compressed)[9]), 0x80);
  // Grouping: the group byte is kept apart from the body and written back.
  auto grouped = frameOf("TIT2", 3, QByteArray("\x07\0abc", 5), 0, 0x20);
  EXPECT_TRUE(grouped->GetFlagGroupingIndentity());
  EXPECT_EQ(grouped->GetText(), "abc");
  // Only the text after the group byte is replaced. The 07 has to come back in front of the new
  // body, or the first text byte would be read as the group.
  grouped->SetText(QStringLiteral("xy"));
  EXPECT_EQ(written(*grouped).mid(10), QByteArray("\x07\0xy", 4));
  // 2.4 frame unsynchronisation: undone on reading.
  auto unsynced = frameOf("TIT2", 4, QByteArray("\0a\xFF\0b", 5), 0, 0x02);
  // 00 61 FF 00 62 loses the zero after FF. The expected literal is split because b is a hex digit
  // and would otherwise extend \xFF.
  EXPECT_EQ(unsynced->GetData(), QByteArray("\0a\xFF"
                                            "b",
                                            4));
  // Preservation answers true when the discard bit is clear; 2.2 has no flags.
  auto discard = frameOf("TIT2", 3, QByteArray("\0a", 2), 0x80, 0);
  // Status bit 0x80 concerns changes to the tag and has a separate neighbour for changes to the
  // file, so setting one must leave the other answer alone.
  EXPECT_FALSE(discard->GetFlagTagAlterPreservation());
  EXPECT_TRUE(discard->GetFlagFileAlterPreservation());
  EXPECT_FALSE(frameOf("TT2", 2, QByteArray("\0a", 2))->GetFlagCompression());
  // Unknown flag bits make a 2.4 frame unparsable.
  EXPECT_FALSE(frameOf("TIT2", 4, QByteArray("\0a", 2), 0, 0x80)->Parsable());
}

TEST(ID3v2Frames, UnsynchronisationRoundTrip) {
  const QByteArray data("\xFF\x00\xFF\xE0\xFF\x12\xFF", 7);
  // A zero goes in after an FF that is followed by 00 or by E0 and above, or that ends the data.
  // FF 12 stays as it is, so seven bytes become ten. Without the zero added before an existing 00,
  // Resync would drop a byte of the data itself.
  const QByteArray synced = TID3v2Frame::Unsync(data);
  EXPECT_EQ(synced, QByteArray("\xFF\0\0\xFF\0\xE0\xFF\x12\xFF\0", 10));
  EXPECT_EQ(TID3v2Frame::Resync(synced), data);
  TID3v2Frame frame("TIT2", 4);
  frame.SetData(QByteArray("\0a\xFF", 3));
  QByteArray out;
  // The closing FF gets a zero so that it cannot form a sync pattern with whatever follows the
  // frame, and format bit 0x02 tells the reader to undo this.
  frame.WriteUnsyncedToStream(out);
  EXPECT_EQ(quint8(out[9]) & 0x02, 0x02);
  EXPECT_EQ(out.mid(10), QByteArray("\0a\xFF\0", 4));
}

TEST(ID3v2Frames, ContentsRoundTrip) {
  TID3v2Frame comment("COMM", 3);
  // "x" is not a three-letter language code, so "eng" is stored; the field has a fixed width, and
  // a shorter code would shift the description.
  comment.SetCommentsLyrics(QStringLiteral("x"), QStringLiteral("d"), QStringLiteral("Текст"));
  QString language, description, text;
  ASSERT_TRUE(comment.GetCommentsLyrics(language, description, text));
  EXPECT_EQ(language, "eng");
  EXPECT_EQ(description, "d");
  EXPECT_EQ(text, QStringLiteral("Текст"));

  TID3v2Frame url("WOAR", 3);
  // An empty address is kept as one space, so the frame's body is never empty after this call.
  url.SetURL(QString());
  EXPECT_EQ(url.GetData(), " ");

  TID3v2Frame picture("PIC", 2);
  picture.SetPicture(QStringLiteral("image/png"), 30, QByteArray("PNGDATA"), QStringLiteral("cover"));
  QString mime;
  // Starts at a value that is not expected, so the 0 below must come from the frame. The type 30
  // passed above is outside the defined picture types and is stored as 0.
  quint8 type = 9;
  QByteArray bytes;
  // A 2.2 picture frame has room for a three-letter format only, so "image/png" comes back as
  // "PNG".
  ASSERT_TRUE(picture.GetPicture(mime, type, bytes, description));
  EXPECT_EQ(mime, "PNG");
  EXPECT_EQ(type, 0);
  EXPECT_EQ(bytes, "PNGDATA");

  // A rating without counter keeps having none; a counter keeps the rating.
  auto popm = frameOf("POPM", 3, QByteArray("a@b\0\x80", 5));
  // The body is the address, a zero and the rating byte, 200 being C8. The counter is optional and
  // is added behind the rating as four bytes.
  popm->SetRating(QStringLiteral("a@b"), 200);
  EXPECT_EQ(popm->GetData(), QByteArray("a@b\0\xC8", 5));
  popm->SetPersonalPlayCounter(QStringLiteral("a@b"), 5);
  EXPECT_EQ(popm->GetData(), QByteArray("a@b\0\xC8\0\0\0\x05", 9));
  qint64 counter = 0;
  QString email;
  popm->GetPersonalPlayCounter(email, counter);
  EXPECT_EQ(counter, 5);
  // The counter here is five bytes wide. The call still succeeds, but the counter is given as -1
  // even though its value, 9, is small.
  EXPECT_EQ(frameOf("POPM", 3, QByteArray("a\0\x01\0\0\0\0\x09", 8))->GetPersonalPlayCounter(email, counter), true);
  EXPECT_EQ(counter, -1);
}

TEST(ID3v2Frames, SizesPastTheBytesAreReadErrors) {
  // A 4 GB frame size in a few bytes: refused before anything is allocated.
  QByteArray bytes("TIT2\xFF\xFF\xFF\xF0\0\0abc", 13);
  // The size field claims 4,294,967,280 bytes where three follow. In a signed 32-bit integer it
  // would be -16 and could slip past a simple "larger than the rest" check.
  TByteReader reader(bytes);
  TID3v2Frame frame(reader.Read(4), 3);
  EXPECT_THROW(frame.ReadFromStream(reader), EID3ReadError);
}
