/*
 * Reads, decodes, changes and writes single ID3v2 frames for tag versions 2.2, 2.3 and 2.4. A
 * frame is constructed with its ID, then ReadFromStream takes the rest of the header and the body,
 * keeping both the raw bytes and the unpacked data. The getters decode that data on demand, and
 * the content setters build a complete new body and hand it to SetBody, which also cleans the
 * flags. Writing returns the raw bytes as long as nothing was modified. Version differences sit
 * mostly in the ID table, the size helpers and the flag masks.
 */
#include "media/ID3v2Frames.h"

#include "foundation/Text_Functions.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <iconv.h>

namespace {

constexpr std::array<TFrameIDRow, kFrameIDCount> kRows{{
    {"XXX", "XXXX", "XXXX", "Unknown/experimental Frame"},
    {"XMP", "XMP3", "XMP3", "Experimental frame"},
    {"TP1", "TPE1", "TPE1", "Lead performer(s)/Soloist(s)"},
    {"TT2", "TIT2", "TIT2", "Title/songname/content description"},
    {"TAL", "TALB", "TALB", "Album/Movie/Show title"},
    {"TYE", "TYER", "TDRC", "Year"},
    {"TCO", "TCON", "TCON", "Content type"},
    {"TRK", "TRCK", "TRCK", "Track number/Position in set"},
    {"TCM", "TCOM", "TCOM", "Composer"},
    {"TOA", "TOPE", "TOPE", "Original artist(s)/performer(s)"},
    {"TCR", "TCOP", "TCOP", "Copyright message"},
    {"TEN", "TENC", "TENC", "Encoded by"},
    {"TLA", "TLAN", "TLAN", "Language(s)"},
    {"TSS", "TSSE", "TSSE", "Software/Hardware and settings used for encoding"},
    {"TMT", "TMED", "TMED", "Media type"},
    {"TLE", "TLEN", "TLEN", "Length"},
    {"TPB", "TPUB", "TPUB", "Publisher"},
    {"TOF", "TOFN", "TOFN", "Original filename"},
    {"TOL", "TOLY", "TOLY", "Original lyricist(s)/text writer(s)"},
    {"TOR", "TORY", "TDOR", "Original release year"},
    {"TOT", "TOAL", "TOAL", "Original album/movie/show title"},
    {"TBP", "TBPM", "TBPM", "BPM (beats per minute)"},
    {"TDY", "TDLY", "TDLY", "Playlist delay"},
    {"TFT", "TFLT", "TFLT", "File type"},
    {"TKE", "TKEY", "TKEY", "Initial key"},
    {"TP2", "TPE2", "TPE2", "Band/orchestra/accompaniment"},
    {"TP3", "TPE3", "TPE3", "Conductor/performer refinement"},
    {"TP4", "TPE4", "TPE4", "Interpreted, remixed, or otherwise modified by"},
    {"TPA", "TPOS", "TPOS", "Part of a set"},
    {"TRC", "TSRC", "TSRC", "ISRC (international standard recording code)"},
    {"TT1", "TIT1", "TIT1", "Content group description"},
    {"TT3", "TIT3", "TIT3", "Subtitle/Description refinement"},
    {"TXT", "TEXT", "TEXT", "Lyricist/Text writer"},
    {"---", "TOWN", "TOWN", "File owner/licensee"},
    {"---", "TRSN", "TRSN", "Internet radio station name"},
    {"---", "TRSO", "TRSO", "Internet radio station owner"},
    {"---", "----", "TDEN", "Encoding time"},
    {"---", "----", "TDRC", "Recording time"},
    {"---", "----", "TDRL", "Release time"},
    {"---", "----", "TDTG", "Tagging time"},
    {"---", "----", "TMCL", "Musician credits list"},
    {"---", "----", "TMOO", "Mood"},
    {"---", "----", "TPRO", "Produced notice"},
    {"---", "----", "TSOA", "Album sort order"},
    {"---", "----", "TSOP", "Performer sort order"},
    {"---", "----", "TSOT", "Title sort order"},
    {"---", "----", "TSST", "Set subtitle"},
    {"TXX", "TXXX", "TXXX", "User defined text information"},
    {"WAF", "WOAF", "WOAF", "Official audio file webpage"},
    {"WAR", "WOAR", "WOAR", "Official artist/performer webpage"},
    {"WAS", "WOAS", "WOAS", "Official audio source webpage"},
    {"WCM", "WCOM", "WCOM", "Commercial information"},
    {"WCP", "WCOP", "WCOP", "Copyright/Legal information"},
    {"WPB", "WPUB", "WPUB", "Publishers official webpage"},
    {"---", "WORS", "WORS", "Official Internet radio station homepage"},
    {"---", "WPAY", "WPAY", "Payment"},
    {"PIC", "APIC", "APIC", "Attached picture"},
    {"ULT", "USLT", "USLT", "Unsychronized lyric/text transcription"},
    {"COM", "COMM", "COMM", "Comments"},
    {"POP", "POPM", "POPM", "Popularimeter"},
    {"WXX", "WXXX", "WXXX", "User defined URL link"},
    {"BUF", "RBUF", "RBUF", "Recommended buffer size"},
    {"CNT", "PCNT", "PCNT", "Play counter"},
    {"CRA", "AENC", "AENC", "Audio encryption"},
    {"ETC", "ETCO", "ETCO", "Event timing codes"},
    {"EQU", "EQUA", "EQU2", "Equalization"},
    {"GEO", "GEOB", "GEOB", "General encapsulated object"},
    {"LNK", "LINK", "LINK", "Linked information"},
    {"MCI", "MCDI", "MCDI", "Music CD identifier"},
    {"MLL", "MLLT", "MLLT", "MPEG location lookup table"},
    {"REV", "RVRB", "RVRB", "Reverb"},
    {"RVA", "RVAD", "RVA2", "Relative volume adjustment"},
    {"SLT", "SYLT", "SYLT", "Synchronized lyric/text"},
    {"STC", "SYTC", "SYTC", "Synchronized tempo codes"},
    {"UFI", "UFID", "UFID", "Unique file identifier"},
    {"---", "COMR", "COMR", "Commercial frame"},
    {"---", "ENCR", "ENCR", "Encryption method registration"},
    {"---", "GRID", "GRID", "Group identification registration"},
    {"---", "OWNE", "OWNE", "Ownership frame"},
    {"---", "PRIV", "PRIV", "Private frame"},
    {"---", "POSS", "POSS", "Position synchronisation frame"},
    {"---", "USER", "USER", "Terms of use"},
    {"---", "----", "ASPI", "Audio seek point index"},
    {"---", "----", "SEEK", "Seek frame"},
    {"---", "----", "SIGN", "Signature frame"},
    {"IPL", "IPLS", "TIPL", "Involved people list"},
    {"CRM", "----", "----", "Encrypted meta frame"},
    {"TRD", "TRDA", "----", "Recording dates"},
    {"TDA", "TDAT", "----", "Date"},
    {"TIM", "TIME", "----", "Time"},
    {"TSI", "TSIZ", "----", "Size"},
    {"FAD", "FADE", "----", "Fade"},
}};

// Reads big-endian, with eight or seven bits per byte. The bytes 00 00 02 01 give 513 plain and
// 257 sync-safe.
quint32 readSize(const QByteArray &ABytes, bool ASyncSafe) {
  quint32 size = 0;
  for (char c : ABytes)
    size = ASyncSafe ? (size << 7) | (quint8(c) & 0x7F) : (size << 8) | quint8(c);
  return size;
}

// Counterpart of readSize: 2.2 has three bytes of eight bits, 2.3 four of eight and 2.4 four of
// seven. A size of 300 becomes 00 01 2C in 2.2 and 00 00 02 2C in 2.4. Bits beyond the field are
// dropped without notice.
QByteArray sizeBytes(qint64 ASize, int AVersion) {
  const int count = AVersion == 2 ? 3 : 4;
  const int bits = AVersion == 4 ? 7 : 8;
  const qint64 mask = AVersion == 4 ? 0x7F : 0xFF;
  QByteArray bytes(count, '\0');
  for (int i = 0; i < count; ++i)
    bytes[i] = char((ASize >> (bits * (count - 1 - i))) & mask);
  return bytes;
}

// Masks per version: 2.3 first, 2.4 second.
struct Masks {
  // The first four masks belong to the status byte, the rest to the format byte. A zero mask means
  // that the version has no such flag.
  quint8 tagAlter, fileAlter, readOnly, unknownStatus, compression, encryption, grouping, unsync, dli, unknownFormat;
};
constexpr Masks kV3{0x80, 0x40, 0x20, 0x1F, 0x80, 0x40, 0x20, 0x00, 0x00, 0x1F};
constexpr Masks kV4{0x40, 0x20, 0x10, 0x8F, 0x08, 0x04, 0x40, 0x02, 0x01, 0xB0};

// Null for 2.2, whose frame headers have no flag bytes; the flag getters then answer false.
const Masks *masksOf(int AVersion) { return AVersion == 3 ? &kV3 : AVersion == 4 ? &kV4 : nullptr; }

// The byte-order mark is part of the result, so each string in a frame carries its own.
QByteArray utf16Le(const QString &AText) {
  return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE)(AText);
}

}  // namespace

// An empty result means either empty input or a failed conversion, so callers must look at the
// input to tell them apart.
QByteArray ConvertCodePage(const QByteArray &AInput, const char *ATo, const char *AFrom) {
  const TTransliterationScope transliteration;
  iconv_t cd = iconv_open(ATo, AFrom);
  if (cd == iconv_t(-1))
    return {};
  // iconv wants a writable input pointer, and data() on this copy detaches it from the caller's
  // bytes.
  QByteArray input = AInput;
  // Four output bytes per input byte leave room for growth such as one code page byte turning into
  // several UTF-8 bytes. If the room still ran out, iconv would report an error and the result
  // would be empty.
  QByteArray out(input.size() * 4 + 16, Qt::Uninitialized);
  char *in = input.data();
  size_t inLeft = size_t(input.size());
  char *o = out.data();
  size_t outLeft = size_t(out.size());
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == size_t(-1))
    return {};
  // outLeft counts the unused bytes, so the difference is what iconv wrote.
  out.truncate(out.size() - qsizetype(outLeft));
  return out;
}

const TFrameIDRow &FrameIDRow(TFrameIDs AID) { return kRows.at(size_t(AID)); }

// The result can be dashes when the version lacks the frame. A frame constructed with them gets
// the experimental ID instead.
QByteArray FrameIDString(TFrameIDs AID, int AVersion) {
  const TFrameIDRow &row = FrameIDRow(AID);
  return AVersion == 2 ? row.V2 : AVersion == 3 ? row.V3 : row.V4;
}

// The length depends on the version, so a three-letter ID is refused in a 2.3 tag and a
// four-letter one in a 2.2 tag.
bool ValidFrameID(const QByteArray &AID, int AVersion) {
  if (AID.size() != (AVersion == 2 ? 3 : 4))
    return false;
  for (char c : AID)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
      return false;
  return true;
}

TID3v2FrameTypes FrameTypeOf(const QByteArray &AID, int AVersion) {
  if (!ValidFrameID(AID, AVersion))
    return FT_INVALID;
  // This has to come before the test for a leading T, which would otherwise class the user-defined
  // text frame as a plain text frame, although its body also holds a description.
  if (AID == "TXXX" || AID == "TXX")
    return FT_UNKNOWN;
  if (AID.startsWith('T'))
    return FT_TextFrame;
  if (AID == "COMM" || AID == "COM")
    return FT_CommentFrame;
  if (AID == "USLT" || AID == "ULT")
    return FT_LyricFrame;
  if (AID == "WXXX" || AID == "WXX")
    return FT_UserDefinedURLFrame;
  if (AID == "APIC" || AID == "PIC")
    return FT_PictureFrame;
  if (AID == "POPM" || AID == "POP")
    return FT_PopularimeterFrame;
  static const QList<QByteArray> urls{"WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY",
                                      "WPUB", "WCM",  "WCP",  "WAF",  "WAR",  "WAS",  "WPB"};
  if (urls.contains(AID))
    return FT_URLFrame;
  return FT_UNKNOWN;
}

// Cuts everything up to U+0020 at both ends, which takes in zeros, tabs and line breaks as well as
// blanks. Text of nothing else becomes empty.
QStringView TrimTagText(QStringView AText) {
  qsizetype from = 0, to = AText.size();
  while (from < to && AText[from].unicode() <= 0x20)
    ++from;
  while (to > from && AText[to - 1].unicode() <= 0x20)
    --to;
  return AText.sliced(from, to - from);
}

QString TrimTagText(const QString &AText) {
  const QStringView trimmed = TrimTagText(QStringView(AText));
  // The text itself (shared, no copy) when there was nothing to trim.
  return trimmed.size() == AText.size() ? AText : trimmed.toString();
}

bool IsAsciiText(const QString &AText) {
  for (QChar c : AText)
    if (c.unicode() > 0x7F)
      return false;
  return true;
}

// The count is tested before anything is copied or moved, so a damaged size throws and leaves the
// position where it was.
QByteArray TByteReader::Read(qint64 ACount) {
  if (ACount < 0 || ACount > Left())
    throw EID3ReadError(QStringLiteral("The tag ends inside a frame"));
  QByteArray bytes(FData + FPos, qsizetype(ACount));
  FPos += ACount;
  return bytes;
}

void TByteReader::Skip(qint64 ACount) {
  if (ACount < 0 || ACount > Left())
    throw EID3ReadError(QStringLiteral("The tag ends inside a frame"));
  FPos += ACount;
}

// ---------------------------------------------------------------------------------------------

TID3v2Frame::TID3v2Frame(const QByteArray &AID, int AVersion) : fVersion(AVersion), fIDString(AID) {
  // An ID of the wrong length would shift every later header offset, so an invalid one is replaced
  // by the experimental ID of the right length.
  if (!ValidFrameID(fIDString, fVersion))
    fIDString = fVersion == 2 ? "XXX" : "XXXX";
  // The header is six bytes long in 2.2 and ten in the other versions; size and flags start as
  // zeros.
  fHeader = fIDString + QByteArray(fVersion == 2 ? 3 : 6, '\0');
}

// The stream must stand just behind the frame ID, which the constructor already received. The size
// and, from 2.3 on, the two flag bytes follow.
void TID3v2Frame::ReadFromStream(TByteReader &AStream) {
  const QByteArray rest = AStream.Read(fVersion == 2 ? 3 : 6);
  fHeader = fIDString + rest;
  const qint64 size = readSize(rest.left(fVersion == 2 ? 3 : 4), fVersion == 4);
  // The size is checked against the bytes the tag really holds before anything is copied.
  if (size > AStream.Left())
    throw EID3ReadError(QStringLiteral("The frame %1 is larger than its tag").arg(QString::fromLatin1(fIDString)));
  const quint8 format = FormatByte();
  // In 2.3 only the grouping bit 0x20 may be set; in 2.4 grouping 0x40, unsynchronisation 0x02 and
  // data length 0x01 may be. Any other format bit, such as compression or encryption, leaves a
  // body this class cannot take apart.
  fParsable = fVersion == 2 || (fVersion == 3 ? (format & 0xDF) == 0 : (format & 0xBC) == 0);
  const QByteArray stored = AStream.Read(size);
  // An unchanged frame goes back exactly as it stood.
  fRaw = fHeader + stored;
  fModified = false;
  fGroupID.clear();
  // The stored bytes are kept as they are, and the content getters report nothing for such a
  // frame.
  if (!fParsable) {
    fData = stored;
    return;
  }
  // Unsynchronisation was applied last when writing, so it is undone first. Only then do the group
  // byte and the length field stand at their real places.
  const QByteArray body = fVersion == 4 && (format & 0x02) ? Resync(stored) : stored;
  TByteReader inner(body);
  if (GetFlagGroupingIndentity())
    fGroupID = inner.Read(1);
  // The four-byte length is skipped and not kept; WriteToStream clears its flag when it builds the
  // frame anew. A body too short for these fields throws.
  if (GetFlagDataLengthIndicator())
    inner.Skip(4);
  fData = inner.Read(inner.Left());
}

// A frame that was read and not modified goes out from its raw bytes. Otherwise the header is
// brought in line with the body first, so the call can change fHeader.
void TID3v2Frame::WriteToStream(QByteArray &AOut) {
  if (!fModified && !fRaw.isEmpty()) {
    AOut += fRaw;
    return;
  }
  if (fParsable && fVersion != 2) {
    // The body goes out plain and without a length field, so both flags must be cleared or a
    // reader would strip bytes that are real data.
    SetFormatByte(FormatByte() & quint8(~(masksOf(fVersion)->unsync | masksOf(fVersion)->dli)));
    // The size counts the group byte: 20 bytes of data in a grouped frame give 21.
    SetHeaderSize(fData.size() + fGroupID.size());
    AOut += fHeader + fGroupID + fData;
  } else {
    SetHeaderSize(fData.size());
    AOut += fHeader + fData;
  }
}

// Applies unsynchronisation frame by frame, which only 2.4 provides for. Other versions,
// unparsable frames and untouched raw frames take the ordinary way.
void TID3v2Frame::WriteUnsyncedToStream(QByteArray &AOut) {
  if (!fParsable || fVersion != 4 || (!fModified && !fRaw.isEmpty())) {
    WriteToStream(AOut);
    return;
  }
  const QByteArray plain = fGroupID + fData;
  const QByteArray synced = Unsync(plain);
  quint8 format = FormatByte() & quint8(~0x03);
  // The flag is set only when zeros were really inserted; equal sizes prove that nothing changed.
  if (synced.size() != plain.size())
    format |= 0x02;
  SetFormatByte(format);
  // The size has to count the inserted zeros, since a reader takes that many bytes before it
  // removes them.
  SetHeaderSize(synced.size());
  AOut += fHeader + synced;
}

// Puts a zero behind each FF that could look like an MPEG sync or be mistaken for an earlier
// insertion. FF E0 becomes FF 00 E0, FF 00 becomes FF 00 00, and FF 41 stays. An FF at the end
// gets a zero as well, because the next frame's first byte is not known here.
QByteArray TID3v2Frame::Unsync(const QByteArray &AData) {
  QByteArray out;
  out.reserve(AData.size() + AData.size() / 8 + 1);
  for (qsizetype i = 0; i < AData.size(); ++i) {
    out += AData[i];
    if (quint8(AData[i]) == 0xFF && (i + 1 == AData.size() || AData[i + 1] == 0 || quint8(AData[i + 1]) >= 0xE0))
      out += '\0';
  }
  return out;
}

// Reverses Unsync by dropping one zero after each FF. FF 00 00 gives FF 00: the second zero is
// data and stays, because the index has already moved past the first.
QByteArray TID3v2Frame::Resync(const QByteArray &AData) {
  QByteArray out;
  out.reserve(AData.size());
  for (qsizetype i = 0; i < AData.size(); ++i) {
    out += AData[i];
    if (quint8(AData[i]) == 0xFF && i + 1 < AData.size() && AData[i + 1] == 0)
      ++i;
  }
  return out;
}

// Searches the table once and remembers the answer, even when nothing was found. Code that changes
// fIDString later has to reset fIDLooked too. The first matching row wins, so TDRC in 2.4 gives
// the "Year" entry.
TFrameIDs TID3v2Frame::GetFrameID() {
  if (!fIDLooked) {
    fIDLooked = true;
    fID = IDv2_UNKNOWN;
    for (int i = 0; i < kFrameIDCount; ++i)
      if (FrameIDString(TFrameIDs(i), fVersion) == fIDString) {
        fID = TFrameIDs(i);
        break;
      }
  }
  return fID;
}

QString TID3v2Frame::GetFrameTypeDescription() {
  const TFrameIDs id = GetFrameID();
  // The experimental ID itself has a row with a description; only IDs missing from the table are
  // shown by their letters.
  if (id == IDv2_UNKNOWN && fIDString != FrameIDString(IDv2_UNKNOWN, fVersion))
    return QStringLiteral("Unknown Frame (") + QString::fromLatin1(fIDString) + QLatin1Char(')');
  return QString::fromLatin1(FrameIDRow(id).Description);
}

bool TID3v2Frame::GetFlagTagAlterPreservation() const {
  const Masks *m = masksOf(fVersion);
  // The stored bit means "discard", so preservation is the bit being clear.
  return m && !(StatusByte() & m->tagAlter);
}
bool TID3v2Frame::GetFlagFileAlterPreservation() const {
  const Masks *m = masksOf(fVersion);
  return m && !(StatusByte() & m->fileAlter);
}
bool TID3v2Frame::GetFlagReadOnly() const {
  const Masks *m = masksOf(fVersion);
  return m && (StatusByte() & m->readOnly);
}
bool TID3v2Frame::GetFlagCompression() const {
  const Masks *m = masksOf(fVersion);
  return m && (FormatByte() & m->compression);
}
bool TID3v2Frame::GetFlagEncryption() const {
  const Masks *m = masksOf(fVersion);
  return m && (FormatByte() & m->encryption);
}
bool TID3v2Frame::GetFlagGroupingIndentity() const {
  const Masks *m = masksOf(fVersion);
  return m && (FormatByte() & m->grouping);
}
bool TID3v2Frame::GetFlagUnsynchronisation() const {
  const Masks *m = masksOf(fVersion);
  return m && m->unsync && (FormatByte() & m->unsync);
}
bool TID3v2Frame::GetFlagDataLengthIndicator() const {
  const Masks *m = masksOf(fVersion);
  return m && m->dli && (FormatByte() & m->dli);
}
bool TID3v2Frame::GetFlagUnknownStatus() const {
  const Masks *m = masksOf(fVersion);
  return m && (StatusByte() & m->unknownStatus);
}
bool TID3v2Frame::GetFlagUnknownEncoding() const {
  const Masks *m = masksOf(fVersion);
  return m && (FormatByte() & m->unknownFormat);
}

// The flag and fGroupID must change together, since the writer appends fGroupID and counts its
// length. Switching the flag on supplies a zero byte if none was read. In 2.2 the call has no
// effect.
void TID3v2Frame::SetFlagGroupingIndentity(bool AValue) {
  const Masks *m = masksOf(fVersion);
  if (!m)
    return;
  SetFormatByte(AValue ? FormatByte() | m->grouping : FormatByte() & quint8(~m->grouping));
  if (AValue && fGroupID.isEmpty())
    fGroupID = QByteArray(1, '\0');
  if (!AValue)
    fGroupID.clear();
  fModified = true;
}

void TID3v2Frame::SetFormatByte(quint8 AValue) {
  // The format byte is the last of the ten header bytes. The test keeps the six-byte 2.2 header
  // from being written past its end.
  if (fHeader.size() >= 10)
    fHeader[9] = char(AValue);
}
void TID3v2Frame::SetStatusByte(quint8 AValue) {
  if (fHeader.size() >= 10)
    fHeader[8] = char(AValue);
}

// The size follows the ID directly: offset 3 and three bytes in 2.2, offset 4 and four bytes
// otherwise.
void TID3v2Frame::SetHeaderSize(qint64 ASize) {
  const int at = fVersion == 2 ? 3 : 4;
  fHeader.replace(at, fVersion == 2 ? 3 : 4, sizeBytes(ASize, fVersion));
}

// The content setters end here. The new body is plain, so flags that say it is compressed,
// encrypted, unsynchronised or preceded by a length are cleared, along with read-only and unknown
// bits. The two alter-preservation bits and the grouping bit stay as they were.
void TID3v2Frame::SetBody(const QByteArray &AData) {
  if (const Masks *m = masksOf(fVersion)) {
    SetStatusByte(StatusByte() & quint8(~(m->readOnly | m->unknownStatus)));
    SetFormatByte(FormatByte() & quint8(~(m->compression | m->encryption | m->unsync | m->dli | m->unknownFormat)));
  }
  fParsable = true;
  // A frame that was not parsable kept no group byte apart; a grouped frame needs one.
  if (GetFlagGroupingIndentity() && fGroupID.isEmpty())
    fGroupID = QByteArray(1, '\0');
  fData = AData;
  // From here on fRaw no longer counts, and the writers build the frame from the header and data.
  fModified = true;
  SetHeaderSize(fData.size() + (GetFlagGroupingIndentity() ? fGroupID.size() : 0));
}

void TID3v2Frame::SetData(const QByteArray &AData) { SetBody(AData); }

// AEncoding is the frame's encoding byte: 1 is UTF-16 with a mark, 2 big-endian UTF-16, 3 UTF-8,
// and anything else a single-byte text. The result is trimmed, so leftover terminators at the end
// disappear.
QString TID3v2Frame::DecodeText(quint8 AEncoding, const QByteArray &ABytes) const {
  QString text;
  switch (AEncoding) {
  case 1:
    // Writers that leave the byte-order mark out write little-endian, as the mark-less
    // Windows texts they come from: only a mark is skipped, never a character.
    if (ABytes.startsWith("\xFE\xFF"))
      text = QStringDecoder(QStringDecoder::Utf16BE)(ABytes.mid(2));
    else if (ABytes.startsWith("\xFF\xFE"))
      text = QStringDecoder(QStringDecoder::Utf16LE)(ABytes.mid(2));
    else
      text = QStringDecoder(QStringDecoder::Utf16LE)(ABytes);
    break;
  case 2: text = QStringDecoder(QStringDecoder::Utf16BE)(ABytes); break;
  case 3: text = QString::fromUtf8(ABytes); break;
  default: {
    if (fAutoCorrectCodepage && !fCharCode.CodePage.isEmpty()) {
      const QByteArray utf8 = ConvertCodePage(ABytes, "UTF-8", fCharCode.CodePage.constData());
      // An empty result for bytes that are not empty is a failed conversion; the text then goes
      // the way of the system's ANSI decoding, with Latin-1 as the last resort.
      if (!utf8.isEmpty() || ABytes.isEmpty()) {
        text = QString::fromUtf8(utf8);
        break;
      }
    }
    text = AnsiToString(ABytes);
    if (text.isEmpty() && !ABytes.isEmpty())
      text = QString::fromLatin1(ABytes);
  }
  }
  return TrimTagText(text);
}

// ASCII text needs no code page. For other text iconv may replace characters the code page lacks,
// as the TRANSLIT suffix asks.
QByteArray TID3v2Frame::EncodeSingle(const QString &AText) const {
  if (IsAsciiText(AText))
    return AText.toLatin1();
  if (fAutoCorrectCodepage && !fCharCode.CodePage.isEmpty())
    return ConvertCodePage(AText.toUtf8(), (fCharCode.CodePage + "//TRANSLIT").constData(), "UTF-8");
  return StringToAnsi(AText);
}

// Returns the offset of the terminator, or -1. UTF-16 is searched in steps of two from AFrom,
// which must be the start of a character. In 41 00 00 01 the two zeros in the middle belong to
// different characters, and the steps pass over them.
qsizetype TID3v2Frame::TerminatorAt(quint8 AEncoding, const QByteArray &AData, qsizetype AFrom) {
  if (AEncoding == 1 || AEncoding == 2) {
    for (qsizetype i = AFrom; i + 1 < AData.size(); i += 2)
      if (AData[i] == 0 && AData[i + 1] == 0)
        return i;
    return -1;
  }
  return AData.indexOf('\0', AFrom);
}

QString TID3v2Frame::GetText() const {
  if (!fParsable || fData.isEmpty())
    return {};
  // An encoding byte above 3 is no known encoding and is read as single-byte text.
  const quint8 encoding = quint8(fData[0]) <= 3 ? quint8(fData[0]) : 0;
  QByteArray body = fData.mid(1);
  if (fVersion < 4) {
    // Before 2.4 the first terminator ends the text, and whatever follows it is ignored.
    const qsizetype end = TerminatorAt(encoding, body, 0);
    if (end >= 0)
      body.truncate(end);
    return DecodeText(encoding, body);
  }
  // Version 2.4 keeps several values apart by terminators: they read joined by "/".
  QStringList parts;
  qsizetype from = 0;
  while (from < body.size()) {
    qsizetype end = TerminatorAt(encoding, body, from);
    if (end < 0)
      end = body.size();
    QByteArray part = body.mid(from, end - from);
    // Only the first value may carry the byte-order mark. The later ones borrow it, as DecodeText
    // would take them for little-endian: FE FF 00 41 00 00 00 42 reads as "A/B" this way. The
    // marks are stated in full because they have to match what DecodeText looks for.
    if (encoding == 1 && !parts.isEmpty() && !part.startsWith("\xFF\xFE") && !part.startsWith("\xFE\xFF"))
      part.prepend(body.startsWith("\xFE\xFF") ? "\xFE\xFF" : "\xFF\xFE");
    const QString text = DecodeText(encoding, part);
    // Empty values are left out, so a closing terminator adds no trailing slash.
    if (!text.isEmpty())
      parts << text;
    from = end + (encoding == 1 || encoding == 2 ? 2 : 1);
  }
  return parts.join(QLatin1Char('/'));
}

// Text beyond ASCII goes out as UTF-16 with encoding byte 1, which all three versions know. "Hi"
// becomes 00 48 69, and "é" becomes 01 FF FE E9 00.
void TID3v2Frame::SetText(const QString &AText) {
  const bool unicode = fAlwaysWriteUnicode || !IsAsciiText(AText);
  SetBody(unicode ? QByteArray(1, '\1') + utf16Le(AText) : QByteArray(1, '\0') + EncodeSingle(AText));
}

// The body is the encoding byte, three language letters, the description, a terminator and the
// text. Comments and lyrics share this layout. The outputs are cleared first, so they are empty
// when the answer is false.
bool TID3v2Frame::GetCommentsLyrics(QString &ALanguage, QString &ADescription, QString &AText) const {
  ALanguage.clear();
  ADescription.clear();
  AText.clear();
  if (!fParsable || fData.size() <= 4)
    return false;
  const quint8 encoding = quint8(fData[0]) <= 3 ? quint8(fData[0]) : 0;
  ALanguage = QString::fromLatin1(fData.mid(1, 3));
  const qsizetype end = TerminatorAt(encoding, fData, 4);
  // Without a terminator the whole rest counts as the description; the text stays empty and the
  // answer is still true.
  if (end < 0) {
    ADescription = DecodeText(encoding, fData.mid(4));
    return true;
  }
  ADescription = DecodeText(encoding, fData.mid(4, end - 4));
  QByteArray text = fData.mid(end + (encoding == 1 || encoding == 2 ? 2 : 1));
  // A text without its own mark takes the byte order of the description, which starts at offset 4.
  if (encoding == 1 && !text.startsWith("\xFF\xFE") && !text.startsWith("\xFE\xFF"))
    text.prepend(fData.mid(4, 2) == "\xFE\xFF" ? "\xFE\xFF" : "\xFF\xFE");
  AText = DecodeText(encoding, text);
  return true;
}

void TID3v2Frame::SetCommentsLyrics(const QString &ALanguage, const QString &ADescription, const QString &AText) {
  // One encoding byte covers both strings, so a single character beyond ASCII in either turns both
  // into UTF-16.
  const bool unicode = fAlwaysWriteUnicode || !IsAsciiText(AText) || !IsAsciiText(ADescription);
  // The field is exactly three bytes wide; a code of another length would shift the description,
  // so "eng" takes its place.
  const QByteArray language = ALanguage.size() == 3 ? ALanguage.toLatin1() : QByteArray("eng");
  QByteArray body(1, unicode ? '\1' : '\0');
  body += language;
  if (unicode)
    body += utf16Le(ADescription) + QByteArray(2, '\0') + utf16Le(AText);
  else
    body += EncodeSingle(ADescription) + QByteArray(1, '\0') + EncodeSingle(AText);
  SetBody(body);
}

QString TID3v2Frame::GetURL() const {
  if (!fParsable)
    return {};
  const qsizetype end = fData.indexOf('\0');
  return TrimTagText(QString::fromLatin1(end < 0 ? fData : fData.left(end)));
}

// An empty address is stored as one blank, so the body never has zero length. GetURL trims the
// blank away again.
void TID3v2Frame::SetURL(const QString &AURL) { SetBody(AURL.isEmpty() ? QByteArray(" ") : AURL.toLatin1()); }

bool TID3v2Frame::GetUserdefinedURL(QString &ADescription, QString &AURL) const {
  ADescription.clear();
  AURL.clear();
  if (!fParsable || fData.size() < 2)
    return false;
  const quint8 encoding = quint8(fData[0]) <= 3 ? quint8(fData[0]) : 0;
  const qsizetype end = TerminatorAt(encoding, fData, 1);
  if (end < 0) {
    ADescription = DecodeText(encoding, fData.mid(1));
    return true;
  }
  ADescription = DecodeText(encoding, fData.mid(1, end - 1));
  // The encoding byte applies to the description alone. The URL is Latin-1 and ends at a single
  // zero, even after a UTF-16 description.
  QByteArray url = fData.mid(end + (encoding == 1 || encoding == 2 ? 2 : 1));
  const qsizetype zero = url.indexOf('\0');
  AURL = TrimTagText(QString::fromLatin1(zero < 0 ? url : url.left(zero)));
  return true;
}

void TID3v2Frame::SetUserdefinedURL(const QString &ADescription, const QString &AURL) {
  const bool unicode = !IsAsciiText(ADescription);
  QByteArray body(1, unicode ? '\1' : '\0');
  body += unicode ? utf16Le(ADescription) + QByteArray(2, '\0') : EncodeSingle(ADescription) + QByteArray(1, '\0');
  body += AURL.toLatin1();
  SetBody(body);
}

// Returns true only when picture bytes are present. On false, some outputs may already be filled,
// for example the MIME type of a frame with an empty picture.
bool TID3v2Frame::GetPicture(QString &AMime, quint8 &APicType, QByteArray &APicture, QString &ADescription) const {
  AMime.clear();
  APicType = 0;
  APicture.clear();
  ADescription.clear();
  if (!fParsable || fData.size() <= (fVersion == 2 ? 6 : 4))
    return false;
  const quint8 encoding = quint8(fData[0]) <= 3 ? quint8(fData[0]) : 0;
  qsizetype pos = 1;
  // In 2.2 a fixed three-letter format stands here, so the picture type is at offset 4. Later
  // versions store a zero-terminated MIME type: "image/png" fills offsets 1 to 9, its zero is at
  // 10 and the type at 11.
  if (fVersion == 2) {
    AMime = QString::fromLatin1(fData.mid(1, 3));
    pos = 4;
  } else {
    const qsizetype zero = fData.indexOf('\0', 1);
    if (zero < 0)
      return false;
    AMime = QString::fromLatin1(fData.mid(1, zero - 1));
    pos = zero + 1;
  }
  if (pos >= fData.size())
    return false;
  APicType = quint8(fData[pos++]);
  const qsizetype end = TerminatorAt(encoding, fData, pos);
  if (end < 0)
    return false;
  ADescription = DecodeText(encoding, fData.mid(pos, end - pos));
  APicture = fData.mid(end + (encoding == 1 || encoding == 2 ? 2 : 1));
  return !APicture.isEmpty();
}

void TID3v2Frame::SetPicture(const QString &AMime, quint8 APicType, const QByteArray &APicture,
                             const QString &ADescription) {
  const bool unicode = fAlwaysWriteUnicode || !IsAsciiText(ADescription);
  QByteArray body(1, unicode ? '\1' : '\0');
  if (fVersion == 2) {
    // Three letters are taken as a finished 2.2 format code. Of the MIME types, image/png becomes
    // PNG and everything else JPG.
    if (AMime.size() == 3)
      body += AMime.toLatin1();
    else
      body += AMime.compare(QStringLiteral("image/png"), Qt::CaseInsensitive) == 0 ? "PNG" : "JPG";
  } else {
    body += AMime.toLatin1() + QByteArray(1, '\0');
  }
  // Picture types run from 0 to 20; a larger value is stored as 0, "other".
  body += char(APicType > 20 ? 0 : APicType);
  body += unicode ? utf16Le(ADescription) + QByteArray(2, '\0') : EncodeSingle(ADescription) + QByteArray(1, '\0');
  body += APicture;
  SetBody(body);
}

// The body is an email text, a zero, the rating byte and an optional counter. A missing rating
// byte still counts as success, with a rating of 0.
bool TID3v2Frame::GetRating(QString &AEmail, quint8 &ARating) const {
  AEmail.clear();
  ARating = 0;
  if (!fParsable)
    return false;
  const qsizetype zero = fData.indexOf('\0');
  if (zero < 0)
    return false;
  AEmail = QString::fromLatin1(fData.left(zero));
  if (zero + 1 < fData.size())
    ARating = quint8(fData[zero + 1]);
  return true;
}

bool TID3v2Frame::GetPersonalPlayCounter(QString &AEmail, qint64 &ACounter) const {
  quint8 rating = 0;
  ACounter = 0;
  if (!GetRating(AEmail, rating))
    return false;
  // The counter starts two bytes after the first zero, behind the rating. With a two-letter email
  // the zero is at 2 and the counter at 4.
  const qsizetype counterAt = fData.indexOf('\0') + 2;
  const qsizetype left = fData.size() - counterAt;
  // Four bytes are read as a plain number. A longer counter is reported as -1, and a shorter or
  // missing one as 0.
  if (left == 4)
    ACounter = qint64(readSize(fData.mid(counterAt, 4), false));
  else if (left > 4)
    ACounter = -1;
  return true;
}

namespace {
QByteArray popularimeter(const QString &AEmail, quint8 ARating, qint64 ACounter) {
  QByteArray body = AEmail.toLatin1() + QByteArray(1, '\0');
  body += char(ARating);
  // Zero and the -1 of a longer counter write no counter field. The 3 selects four bytes of eight
  // bits, the form GetPersonalPlayCounter reads, whatever the frame's version is.
  if (ACounter > 0)
    body += sizeBytes(ACounter, 3);
  return body;
}
}  // namespace

void TID3v2Frame::SetRating(const QString &AEmail, quint8 ARating) {
  QString email;
  qint64 counter = 0;
  // The old counter must be fetched before SetBody replaces the data it is read from. The old
  // email is read along with it and not used.
  GetPersonalPlayCounter(email, counter);
  SetBody(popularimeter(AEmail, ARating, counter));
}

void TID3v2Frame::SetPersonalPlayCounter(const QString &AEmail, quint32 ACounter) {
  QString email;
  quint8 rating = 0;
  // The stored rating is carried over in the same way; a frame without a readable one gets 0.
  GetRating(email, rating);
  SetBody(popularimeter(AEmail, rating, ACounter));
}
