/*
 * Turns the fixed-width fields of an ID3v1 block into Unicode text and back, and supplies the
 * result texts and the genre names. Reading goes from a file name to an open device and then to
 * its last 128 bytes, where each field is cut out by position and decoded. Setters of the 30-byte
 * fields cut text by its encoded width, so a value is already shortened before it is written.
 * Writing and removing pass this object to RewriteID3Tags with the ID3v2 side set to Keep. The
 * code page has to be chosen before reading or setting text, since it is applied at that moment.
 */
#include "media/ID3Tags.h"

#include "foundation/Text_Functions.h"

#include <QFile>

namespace {

// A failed conversion in the chosen code page falls back to the system's.
QByteArray convertTo(const QString &AText, const QByteArray &ACodePage) {
  // The //TRANSLIT suffix is iconv's request for a near equivalent of a character the code page
  // lacks, so the result can be longer than the input. An empty result counts as a failure only
  // when the text was not empty.
  const QByteArray bytes = ConvertCodePage(AText.toUtf8(), (ACodePage + "//TRANSLIT").constData(), "UTF-8");
  return bytes.isEmpty() && !AText.isEmpty() ? StringToAnsi(AText) : bytes;
}

QString convertFrom(const QByteArray &ABytes, const QByteArray &ACodePage) {
  const QByteArray utf8 = ConvertCodePage(ABytes, "UTF-8", ACodePage.constData());
  return utf8.isEmpty() && !ABytes.isEmpty() ? AnsiToString(ABytes) : QString::fromUtf8(utf8);
}

}  // namespace

QString ID3ResultText(quint8 ACode) {
  switch (ACode) {
  case ID3_OK: return QStringLiteral("Success");
  case ID3_FileMissing: return QStringLiteral("The file does not exist");
  case ID3_TempFailed: return QStringLiteral("A temporary file could not be created");
  case ID3_OpenReadFailed: return QStringLiteral("The file could not be opened for reading");
  case ID3_OpenWriteFailed: return QStringLiteral("The file could not be opened for writing");
  case ID3_ReadError: return QStringLiteral("The file ends inside the tag");
  case ID3_WriteError: return QStringLiteral("Writing to the file failed");
  case ID3_CopyFailed: return QStringLiteral("The audio data could not be copied");
  case ID3_NoTag: return QStringLiteral("The file has no such tag");
  case ID3_BadVersion: return QStringLiteral("The ID3v2 tag has an unknown version");
  case ID3_Compressed: return QStringLiteral("The ID3v2.2 tag is compressed");
  // Covers ID3_OtherError and any number that is not in the enum.
  default: return QStringLiteral("The tag could not be read or written");
  }
}

// The position in this list is the number stored in the last byte of the block, so inserting,
// removing or reordering names would change the genre of existing files. The spellings are also
// what ID3GenreIndex compares with.
const QStringList &ID3Genres() {
  // clang-format off
  static const QStringList genres{
      "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
      "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
      "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
      "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
      "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
      "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
      "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
      "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
      "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
      "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
      "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progessive Rock",
      "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
      "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
      "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
      "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall"};
  // clang-format on
  return genres;
}

quint8 ID3GenreIndex(const QString &AName) {
  const QString name = AName.trimmed();
  const QStringList &genres = ID3Genres();
  for (int i = 0; i < genres.size(); ++i)
    if (genres[i].compare(name, Qt::CaseInsensitive) == 0)
      return quint8(i);
  // 255 lies beyond the list, so Genre() gives an empty name for it.
  return 255;
}

void TID3v1Tag::Clear() {
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FYear.clear();
  FComment.clear();
  FTrack = 0;
  FGenre = 0;
  FExists = false;
  FVersion = 0;
}

// Fit and Block both encode through here, so the width measured when a value is set is the width
// written later, as long as the code page settings stay the same.
QByteArray TID3v1Tag::Encode(const QString &AText) const {
  return fAutoCorrectCodepage && !FCharCode.CodePage.isEmpty() ? convertTo(AText, FCharCode.CodePage)
                                                               : StringToAnsi(AText);
}

// Text ends at the first zero byte, and whatever follows it in the field is dropped before
// conversion. A field without a zero uses its full width.
QString TID3v1Tag::Decode(const QByteArray &ABytes) const {
  QByteArray bytes = ABytes;
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0)
    bytes.truncate(zero);
  const QString text = fAutoCorrectCodepage && !FCharCode.CodePage.isEmpty() ? convertFrom(bytes, FCharCode.CodePage)
                                                                             : AnsiToString(bytes);
  return TrimTagText(text);
}

QString TID3v1Tag::Fit(const QString &AText, int ABytes) const {
  // What the block can hold: the text cut where its single-byte form reaches the width.
  QString text = AText.left(ABytes);
  // Cutting by characters is not enough when one character encodes to several bytes. If 30
  // characters give 32 bytes, characters are dropped from the end until the encoded form is 30
  // bytes or less.
  while (!text.isEmpty() && Encode(text).size() > ABytes)
    text.chop(1);
  return text;
}

QString TID3v1Tag::Genre() const { return FGenre < ID3Genres().size() ? ID3Genres()[FGenre] : QString(); }

void TID3v1Tag::SetTrack(const QString &A) {
  const QString text = A.trimmed();
  qsizetype digits = 0;
  // At most six digits are taken, so toInt cannot overflow: "3/12" stops at the slash and gives 3,
  // while "300" is parsed whole and then rejected as too large for the track byte.
  while (digits < text.size() && text[digits].isDigit() && digits < 6)
    ++digits;
  const int value = digits ? text.left(digits).toInt() : 0;
  FTrack = value >= 1 && value <= 255 ? quint8(value) : 0;
}

quint8 TID3v1Tag::ReadFromBytes(const QByteArray &ALast128) {
  Clear();
  if (ALast128.size() < 128)
    return ID3_ReadError;
  if (!ALast128.startsWith("TAG"))
    return ID3_NoTag;
  FExists = true;
  FTitle = Decode(ALast128.mid(3, 30));
  FArtist = Decode(ALast128.mid(33, 30));
  FAlbum = Decode(ALast128.mid(63, 30));
  FYear = Decode(ALast128.mid(93, 4));
  // Version 1.1 takes the last two comment bytes for the track. A zero at 125 and a 7 at 126 mean
  // track 7 and a 28-byte comment; if both are zero, the tag is 1.0 and the comment has all 30
  // bytes.
  FVersion = ALast128[125] == 0 && ALast128[126] != 0 ? 1 : 0;
  FComment = Decode(ALast128.mid(97, FVersion ? 28 : 30));
  FTrack = FVersion ? quint8(ALast128[126]) : 0;
  FGenre = quint8(ALast128[127]);
  return ID3_OK;
}

quint8 TID3v1Tag::ReadFromFile(const QString &AFileName) {
  LastError.clear();
  Clear();
  QFile file(AFileName);
  // Opened first: the existence test costs a call only when the open fails.
  if (!file.open(QIODevice::ReadOnly))
    return file.exists() ? ID3_OpenReadFailed : ID3_FileMissing;
  return ReadFromFile(file);
}

quint8 TID3v1Tag::ReadFromFile(QIODevice &AFile) {
  LastError.clear();
  Clear();
  const qint64 size = AFile.size();
  // A file too short for a block simply has no tag; a read that returns fewer than 128 bytes after
  // this point becomes ID3_ReadError in ReadFromBytes.
  if (size < 128 || !AFile.seek(size - 128))
    return ID3_NoTag;
  return ReadFromBytes(AFile.read(128));
}

QByteArray TID3v1Tag::Block() const {
  QByteArray block(128, '\0');
  const auto put = [&](int at, const QString &text, int width) {
    // The cut is still needed here: the year was limited by characters rather than bytes, and the
    // code page may have changed since a setter ran. Unused bytes keep the zero fill.
    const QByteArray bytes = Encode(text).left(width);
    block.replace(at, bytes.size(), bytes);
  };
  block.replace(0, 3, "TAG");
  put(3, FTitle, 30);
  put(33, FArtist, 30);
  put(63, FAlbum, 30);
  put(93, FYear, 4);
  put(97, FComment, 30);
  // This must follow the comment, which may have filled bytes 97 to 126. The track then overwrites
  // its last two bytes, leaving 28 for the comment.
  if (FTrack != 0) {
    block[125] = 0;
    block[126] = char(FTrack);
  }
  block[127] = char(FGenre);
  return block;
}

quint8 TID3v1Tag::WriteToFile(const QString &AFileName) {
  LastError.clear();
  return RewriteID3Tags(AFileName, nullptr, TID3Change::Keep, this, TID3Change::Write, LastError);
}

quint8 TID3v1Tag::RemoveFromFile(const QString &AFileName) {
  LastError.clear();
  return RewriteID3Tags(AFileName, nullptr, TID3Change::Keep, this, TID3Change::Remove, LastError);
}
