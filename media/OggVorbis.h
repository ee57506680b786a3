#pragma once

#include "foundation/Exceptions.h"
#include "media/OggPage.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

/// A write the reader cannot make safely (the comment header spread over several pages, more
/// than 255 lacing values, no tag end) or a failed rewrite; the file is then untouched.
TALVENOR_DECLARE_EXCEPTION(EOggVorbisError, Exception);

/// Comment names compare in upper case: ASCII letters only, other bytes as they are.
inline QByteArray AsciiUpper(QByteArray AName) {
  for (char &c : AName)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return AName;
}

/// One comment of a Vorbis comment header as it stands in the file.
struct TOggComment {
  /// The bytes of the comment as stored.
  QByteArray Raw;
  /// The name before the first "=", ASCII letters in upper case; empty without "=".
  QByteArray Name;
  /// The value, trimmed of blanks and control characters; UTF-8, else the ANSI code page.
  QString Value;
  bool HasEquals = false;
};

/// What one read of an Ogg Vorbis file finds: pages, headers and the comment list.
struct TOggFileInfo {
  qint64 FileSize = 0;
  qint64 ID3v2Size = 0;
  ogg::PageHeader FirstPage;
  int Channels = 0;
  /// Hz, the header's whole 32 bits.
  quint32 SampleRate = 0;
  /// bit/s as stored (signed; 0 or less: not given).
  qint32 BitRateNominal = 0;
  qint64 SecondPagePos = 0;
  ogg::PageHeader SecondPage;
  /// The comment header was read (it begins with packet type 3 and "vorbis").
  bool HasCommentHeader = false;
  /// The whole comment packet, across pages where it continues.
  QByteArray CommentPacket;
  /// The packet begins the second page and ends on it: the only layout that may be rewritten.
  bool CommentInSecondPage = false;
  QByteArray VendorRaw;
  std::vector<TOggComment> Comments;
  /// Offset in the packet after the last comment; -1 when the comment list did not read whole.
  qint64 TagEnd = -1;
  /// Samples per channel from the stream's last page; 0 when none was found.
  qint64 Samples = 0;
};

/// The stream parameters and the Vorbis comments of an Ogg Vorbis file, and the writer of its
/// comments. One object is used by one thread at a time.
class TOggVorbis {
public:
  TOggVorbis();

  /// Reads the file; the seventeen comment fields only with `ReadTags`. False (values reset) when
  /// it does not begin, after an ID3v2 tag, with an Ogg page holding a Vorbis identification header.
  bool LoadOgg(const QString &FileName, bool ReadTags);
  /// The same over a device that holds the whole file (for bytes already in memory).
  bool LoadOgg(QIODevice &Device, bool ReadTags);
  /// Writes the seventeen comment fields into the file, through the rewrite routine: comments
  /// not edited (and repeated or other comments) go back byte for byte with their names in upper
  /// case. True when written; false when the file is no Ogg Vorbis file. Raises EOggVorbisError
  /// when the write is refused or fails; the file is then untouched.
  bool SaveTag(const QString &FileName, bool KeepFileTime = false);
  /// Empties the seventeen fields, then SaveTag.
  bool ClearTag(const QString &FileName, bool KeepFileTime = false);

  qint64 FileSize() const { return FFileSize; }
  int ChannelModeID() const { return FChannelModeID; }
  /// 0 "Unknown", 1 "Mono", 2 "Stereo", more: empty.
  QString ChannelMode() const;
  quint32 SampleRate() const { return FSampleRate; }
  /// kbit/s.
  int BitRateNominal() const { return FBitRateNominal; }
  qint64 Samples() const { return FSamples; }
  /// Seconds.
  double Duration() const;
  /// kbit/s over the whole file.
  int BitRate() const;
  bool ID3v2() const { return FID3v2Size > 0; }
  qint64 ID3v2Size() const { return FID3v2Size; }
  /// 1 to 255 channels, a sample rate, more than 0.1 s and a bit rate.
  bool Valid() const;
  const QString &Vendor() const { return FVendor; }
  /// The last read found at least one comment.
  bool isValidTag = false;

  QString Title, Artist, Performer, Album, Track, Year, Genre, Comment, Description, Fade, Composer, Encoder, Publisher,
      Lyricist, Language, Link, Copyright;

  /// The seventeen fields with their comment names, in the order they are read and written.
  struct FieldName {
    QString TOggVorbis::*Field;
    const char *Name;
  };
  static const std::vector<FieldName> &Fields();

  /// Reads the file info that every operation starts from. False when the file is no Ogg Vorbis
  /// file; never throws. Exposed for the writer and the tests.
  static bool ReadFileInfo(QIODevice &Device, TOggFileInfo &Info);
  /// The value of a comment name in the file's list: repeated names collapse into the last
  /// value, an empty value removes the name (the list rule of the reader).
  static QString LookupComment(const std::vector<TOggComment> &Comments, const QByteArray &Name);

private:
  void Reset();
  void TakeFileInfo(const TOggFileInfo &Info, bool ReadTags);

  qint64 FFileSize = 0;
  int FChannelModeID = 0;
  quint32 FSampleRate = 0;
  int FBitRateNominal = 0;
  qint64 FSamples = 0;
  qint64 FID3v2Size = 0;
  QString FVendor;
};
