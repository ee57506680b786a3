#pragma once

// One frame of an ID3v2 tag (versions 2.2, 2.3, 2.4) and the frame table. The frame keeps its
// header and body as bytes and reads them from a bounded byte buffer (the tag's own bytes): a
// size past the buffer's end is a read error, never an allocation.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QString>

/// A frame or tag that ends past the bytes that hold it.
TALVENOR_DECLARE_EXCEPTION(EID3ReadError, Exception);

enum TFrameIDs {
  IDv2_UNKNOWN,
  IDv2_Experimental,
  IDv2_ARTIST,
  IDv2_TITEL,
  IDv2_ALBUM,
  IDv2_YEAR,
  IDv2_GENRE,
  IDv2_TRACK,
  IDv2_COMPOSER,
  IDv2_ORIGINALARTIST,
  IDv2_COPYRIGHT,
  IDv2_ENCODEDBY,
  IDv2_LANGUAGES,
  IDv2_SOFTWARESETTINGS,
  IDv2_MEDIATYPE,
  IDv2_LENGTH,
  IDv2_PUBLISHER,
  IDv2_ORIGINALFILENAME,
  IDv2_ORIGINALLYRICIST,
  IDv2_ORIGINALRELEASEYEAR,
  IDv2_ORIGINALALBUMTITEL,
  IDv2_BPM,
  IDv2_PLAYLISTDELAY,
  IDv2_FILETYPE,
  IDv2_INITIALKEY,
  IDv2_BANDACCOMPANIMENT,
  IDv2_CONDUCTORREFINEMENT,
  IDv2_INTERPRETEDBY,
  IDv2_PARTOFASET,
  IDv2_ISRC,
  IDv2_CONTENTGROUPDESCRIPTION,
  IDv2_SUBTITLEREFINEMENT,
  IDv2_LYRICIST,
  IDv2_FILEOWNER,
  IDv2_INTERNETRADIONAME,
  IDv2_INTERNETRADIOOWNER,
  IDv2_ENCODINGTIME,
  IDv2_RECORDINGTIME,
  IDv2_RELEASETIME,
  IDv2_TAGGINGTIME,
  IDv2_MUSICIANCREDITLIST,
  IDv2_MOOD,
  IDv2_PRODUCEDNOTICE,
  IDv2_ALBUMSORTORDER,
  IDv2_PERFORMERSORTORDER,
  IDv2_TITLESORTORDER,
  IDv2_SETSUBTITLE,
  IDv2_USERDEFINEDTEXT,
  IDv2_AUDIOFILEURL,
  IDv2_ARTISTURL,
  IDv2_AUDIOSOURCEURL,
  IDv2_COMMERCIALURL,
  IDv2_COPYRIGHTURL,
  IDv2_PUBLISHERSURL,
  IDv2_RADIOSTATIONURL,
  IDv2_PAYMENTURL,
  IDv2_PICTURE,
  IDv2_LYRICS,
  IDv2_COMMENT,
  IDv2_RATING,
  IDv2_USERDEFINEDURL,
  IDv2_RECOMMENDEDBUFFERSIZE,
  IDv2_PLAYCOUNTER,
  IDv2_AUDIOENCRYPTION,
  IDv2_EVENTTIMINGCODES,
  IDv2_EQUALIZATION,
  IDv2_GENERALOBJECT,
  IDv2_LINKEDINFORMATION,
  IDv2_MUSICCDID,
  IDv2_MPEGLOOKUPTABLE,
  IDv2_REVERB,
  IDv2_VOLUMEADJUSTMENT,
  IDv2_SYNCHRONIZEDLYRICS,
  IDv2_SYNCEDTEMPOCODES,
  IDv2_UNIQUEFILEID,
  IDv2_COMMERCIALFRAME,
  IDv2_ENCRYPTIONMETHODREGISTRATION,
  IDv2_GROUPIDREGISTRATION,
  IDv2_OWNERSHIP,
  IDv2_PRIVATE,
  IDv2_POSITIONSYNCHRONISATION,
  IDv2_TERMSOFUSE,
  IDv2_SEEKPOINTINDEX,
  IDv2_SEEKFRAME,
  IDv2_SIGNATURE,
  IDv2_INVOLVEDPEOPLE,
  IDv2_ENCRYPTEDMETAFRAME,
  IDv2_RECORDINGDATES,
  IDv2_DATE,
  IDv2_TIME,
  IDv2_SIZE,
  IDv2_FADE
};
constexpr int kFrameIDCount = IDv2_FADE + 1;

struct TFrameIDRow {
  const char *V2, *V3, *V4, *Description;
};
/// The frame table, one row per `TFrameIDs` member in its order.
const TFrameIDRow &FrameIDRow(TFrameIDs AID);
/// The row's identifier in a version (2, 3 or 4); "---"/"----" where the version has none.
QByteArray FrameIDString(TFrameIDs AID, int AVersion);

enum TID3v2FrameTypes {
  FT_INVALID,
  FT_UNKNOWN,
  FT_TextFrame,
  FT_CommentFrame,
  FT_LyricFrame,
  FT_UserDefinedURLFrame,
  FT_PictureFrame,
  FT_PopularimeterFrame,
  FT_URLFrame
};

/// Three (2.2) or four characters, each a digit or a capital A to Z.
bool ValidFrameID(const QByteArray &AID, int AVersion);
TID3v2FrameTypes FrameTypeOf(const QByteArray &AID, int AVersion);

/// A code page for single-byte texts: an iconv name; empty stands for the system's.
struct TCodePage {
  QString Description = QStringLiteral("System default");
  QByteArray CodePage;
  int Index = 0;
};

/// Reads forward through bytes it does not own; every read past the end raises EID3ReadError.
class TByteReader {
public:
  TByteReader(const char *AData, qint64 ASize) : FData(AData), FSize(ASize) {}
  explicit TByteReader(const QByteArray &ABytes) : TByteReader(ABytes.constData(), ABytes.size()) {}
  qint64 Pos() const { return FPos; }
  qint64 Left() const { return FSize - FPos; }
  QByteArray Read(qint64 ACount);
  void Skip(qint64 ACount);

private:
  const char *FData;
  qint64 FSize;
  qint64 FPos = 0;
};

/// One frame. Used by one thread at a time.
class TID3v2Frame {
public:
  TID3v2Frame(const QByteArray &AID, int AVersion);

  /// Reads the rest of the header and the body; the identifier was read already.
  void ReadFromStream(TByteReader &AStream);
  /// A frame that no setter changed is written as it was read, byte for byte.
  void WriteToStream(QByteArray &AOut);
  void WriteUnsyncedToStream(QByteArray &AOut);

  int Version() const { return fVersion; }
  const QByteArray &IDString() const { return fIDString; }
  TID3v2FrameTypes GetFrameType() const { return FrameTypeOf(fIDString, fVersion); }
  TFrameIDs GetFrameID();
  QString GetFrameTypeDescription();
  qint64 GetDataSize() const { return fData.size(); }
  bool Parsable() const { return fParsable; }
  /// A setter changed the frame since it was read.
  bool Modified() const { return fModified; }

  bool GetFlagTagAlterPreservation() const;
  bool GetFlagFileAlterPreservation() const;
  bool GetFlagReadOnly() const;
  bool GetFlagCompression() const;
  bool GetFlagEncryption() const;
  bool GetFlagGroupingIndentity() const;
  bool GetFlagUnsynchronisation() const;
  bool GetFlagDataLengthIndicator() const;
  bool GetFlagUnknownStatus() const;
  bool GetFlagUnknownEncoding() const;
  void SetFlagGroupingIndentity(bool AValue);

  QString GetText() const;
  void SetText(const QString &AText);
  bool GetCommentsLyrics(QString &ALanguage, QString &ADescription, QString &AText) const;
  void SetCommentsLyrics(const QString &ALanguage, const QString &ADescription, const QString &AText);
  QString GetURL() const;
  void SetURL(const QString &AURL);
  bool GetUserdefinedURL(QString &ADescription, QString &AURL) const;
  void SetUserdefinedURL(const QString &ADescription, const QString &AURL);
  bool GetPicture(QString &AMime, quint8 &APicType, QByteArray &APicture, QString &ADescription) const;
  void SetPicture(const QString &AMime, quint8 APicType, const QByteArray &APicture, const QString &ADescription);
  bool GetRating(QString &AEmail, quint8 &ARating) const;
  void SetRating(const QString &AEmail, quint8 ARating);
  /// 0 without counter bytes, -1 for more than four.
  bool GetPersonalPlayCounter(QString &AEmail, qint64 &ACounter) const;
  void SetPersonalPlayCounter(const QString &AEmail, quint32 ACounter);
  const QByteArray &GetData() const { return fData; }
  void SetData(const QByteArray &AData);

  bool fAlwaysWriteUnicode = false;
  bool fAutoCorrectCodepage = false;
  TCodePage fCharCode;

  /// Unsynchronisation: 0x00 after every 0xFF followed by 0x00 or a byte of 0xE0 or above, and
  /// after a final 0xFF.
  static QByteArray Unsync(const QByteArray &AData);
  static QByteArray Resync(const QByteArray &AData);

private:
  quint8 StatusByte() const { return fHeader.size() >= 10 ? quint8(fHeader[8]) : 0; }
  quint8 FormatByte() const { return fHeader.size() >= 10 ? quint8(fHeader[9]) : 0; }
  void SetFormatByte(quint8 AValue);
  void SetStatusByte(quint8 AValue);
  void SetHeaderSize(qint64 ASize);
  /// A content setter's body: flags cleared as for a fresh frame, the size set.
  void SetBody(const QByteArray &AData);
  QString DecodeText(quint8 AEncoding, const QByteArray &ABytes) const;
  QByteArray EncodeSingle(const QString &AText) const;
  /// Splits at the first terminator of the encoding (1 zero byte; 2 aligned for UTF-16).
  static qsizetype TerminatorAt(quint8 AEncoding, const QByteArray &AData, qsizetype AFrom);

  int fVersion;
  QByteArray fIDString;
  TFrameIDs fID = IDv2_UNKNOWN;
  bool fIDLooked = false;
  QByteArray fHeader;
  QByteArray fData;
  QByteArray fGroupID;
  bool fParsable = true;
  /// The frame's bytes as read (before a tag-wide unsynchronisation was undone).
  QByteArray fRaw;
  bool fModified = true;
};

/// Bytes converted between iconv code pages; empty when the conversion fails.
QByteArray ConvertCodePage(const QByteArray &AInput, const char *ATo, const char *AFrom);

/// Text trimmed of blanks and control characters at both ends.
QString TrimTagText(const QString &AText);
QStringView TrimTagText(QStringView AText);
/// A text all of whose characters fit in seven bits.
bool IsAsciiText(const QString &AText);
