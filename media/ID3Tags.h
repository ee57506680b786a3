#pragma once

// The two ID3 tags of MP3 files: the 128-byte ID3v1 block at the end and the ID3v2 tag at the
// start. Every write replaces the file through the rewrite routine: one new file holding the new
// ID3v2 tag, the audio bytes unchanged, and the ID3v1 block, then one rename. A tag that did not
// read whole is never written or removed.

#include "media/ID3v2Frames.h"

#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

/// Result codes of the read, write and remove operations.
enum TID3Result : quint8 {
  ID3_OK = 0,
  ID3_FileMissing = 1,
  ID3_TempFailed = 2,
  ID3_OpenReadFailed = 3,
  ID3_OpenWriteFailed = 4,
  ID3_ReadError = 6,
  ID3_WriteError = 7,
  ID3_CopyFailed = 8,
  ID3_NoTag = 9,
  ID3_BadVersion = 10,
  ID3_Compressed = 11,
  ID3_OtherError = 12,
};
/// The English text of a result code.
QString ID3ResultText(quint8 ACode);

/// The 126 genre names, index 0 to 125.
const QStringList &ID3Genres();
/// The index of a name (case-insensitive); 255 when absent.
quint8 ID3GenreIndex(const QString &AName);

/// The ID3v1 block. Used by one thread at a time.
class TID3v1Tag {
public:
  TID3v1Tag() { Clear(); }
  void Clear();
  /// From the last 128 bytes of a file.
  quint8 ReadFromBytes(const QByteArray &ALast128);
  quint8 ReadFromFile(const QString &AFileName);
  /// The same from a file already open for reading.
  quint8 ReadFromFile(QIODevice &AFile);
  quint8 WriteToFile(const QString &AFileName);
  quint8 RemoveFromFile(const QString &AFileName);
  /// The 128 bytes this tag writes.
  QByteArray Block() const;

  bool Exists() const { return FExists; }
  /// 0 for 1.0, 1 for 1.1.
  int Version() const { return FVersion; }
  QString Title() const { return FTitle; }
  QString Artist() const { return FArtist; }
  QString Album() const { return FAlbum; }
  QString Year() const { return FYear; }
  QString Comment() const { return FComment; }
  /// Decimal text of the track; empty when none (a track byte of 0 is no track, so it never
  /// hides a track another tag block holds).
  QString Track() const { return FTrack ? QString::number(FTrack) : QString(); }
  /// The name of the stored index; empty above 125.
  QString Genre() const;
  void SetTitle(const QString &A) { FTitle = Fit(A, 30); }
  void SetArtist(const QString &A) { FArtist = Fit(A, 30); }
  void SetAlbum(const QString &A) { FAlbum = Fit(A, 30); }
  void SetYear(const QString &A) { FYear = A.left(4); }
  void SetComment(const QString &A) { FComment = Fit(A, 30); }
  /// The leading integer ("3/12" is 3); outside 1..255 no track.
  void SetTrack(const QString &A);
  void SetGenre(const QString &A) { FGenre = ID3GenreIndex(A); }
  quint8 GenreIndex() const { return FGenre; }
  quint8 TrackNumber() const { return FTrack; }

  bool fAutoCorrectCodepage = false;
  TCodePage FCharCode;
  /// The message of the last failure; each object keeps its own.
  QString LastError;

private:
  QString Fit(const QString &AText, int ABytes) const;
  QByteArray Encode(const QString &AText) const;
  QString Decode(const QByteArray &ABytes) const;

  QString FTitle, FArtist, FAlbum, FYear, FComment;
  quint8 FTrack = 0;
  quint8 FGenre = 255;
  bool FExists = false;
  int FVersion = 0;
};

/// The ID3v2 tag. Used by one thread at a time.
class TID3v2Tag {
public:
  TID3v2Tag();
  ~TID3v2Tag();

  void Clear();
  /// The whole tag's bytes from the start of a file (more may follow; `AFileSize` bounds it).
  quint8 ReadFromBytes(const QByteArray &AData, qint64 AFileSize);
  quint8 ReadFromFile(const QString &AFileName);
  /// The same from a file already open for reading, known by that name.
  quint8 ReadFromFile(QIODevice &AFile, const QString &AFileName);
  quint8 WriteToFile(const QString &AFileName);
  quint8 RemoveFromFile(const QString &AFileName);

  /// The new tag's header and frames (without padding), the size field still 0.
  QByteArray BuildData();
  /// The padding a new tag of `ADataSize` gets in place of an old tag of `AOldSize` before
  /// `ARestSize` bytes (ending in an ID3v1 block or not); -1 when it fits into the old tag.
  qint64 PaddingFor(qint64 ADataSize, qint64 AOldSize, qint64 ARestSize, bool ARestEndsWithID3v1,
                    qint64 AClusterSize) const;

  bool Exists() const { return fExists; }
  int MajorVersion() const { return fMajor; }
  int MinorVersion() const { return fMinor; }
  qint64 TagSize() const { return fTagSize; }
  qint64 PaddingSize() const { return fPaddingSize; }
  bool UsePadding() const { return fUsePadding; }
  bool fUseClusteredPadding = true;
  bool fAlwaysWriteUnicode = false;
  bool fAutoCorrectCodepage = false;
  TCodePage fCharCode;
  /// The message of the last failure; each object keeps its own.
  QString LastError;
  /// The file last read or written.
  QString fFilename;
  /// Tests: the cluster size that padding rounds to (0: the file system's block size).
  qint64 ClusterSizeOverride = 0;

  /// The frames in file order (owned).
  std::vector<std::unique_ptr<TID3v2Frame>> Frames;

  QString GetText(TFrameIDs AID) const;
  void SetText(TFrameIDs AID, const QString &AText);
  QString GetURL(TFrameIDs AID) const;
  void SetURL(TFrameIDs AID, const QString &AURL);
  QString GetExtendedComment(const QString &ALanguage, const QString &ADescription) const;
  void SetExtendedComment(const QString &ALanguage, const QString &ADescription, const QString &AText);
  QString GetLyrics(const QString &ALanguage, const QString &ADescription) const;
  void SetLyrics(const QString &ALanguage, const QString &ADescription, const QString &AText);
  bool GetPicture(const QString &ADescription, QString &AMime, quint8 &APicType, QByteArray &APicture) const;
  void SetPicture(const QString &ADescription, const QString &AMime, quint8 APicType, const QByteArray &APicture);
  QString GetUserDefinedURL(const QString &ADescription) const;
  void SetUserDefinedURL(const QString &ADescription, const QString &AURL);
  quint8 GetRating(const QString &AEmail) const;
  void SetRating(const QString &AEmail, quint8 ARating);
  qint64 GetPersonalPlayCounter(const QString &AEmail) const;
  void SetPersonalPlayCounter(const QString &AEmail, quint32 ACounter);

  std::vector<TID3v2Frame *> GetAllFrames() const;
  std::vector<TID3v2Frame *> GetAllFramesOfType(TID3v2FrameTypes AType) const;
  bool ValidNewCommentFrame(const QString &ALanguage, const QString &ADescription) const;
  bool ValidNewLyricFrame(const QString &ALanguage, const QString &ADescription) const;
  bool ValidNewPictureFrame(const QString &ADescription) const;
  bool ValidNewUserDefUrlFrame(const QString &ADescription) const;
  bool ValidNewPopularimeterFrame(const QString &AEmail) const;
  std::vector<TFrameIDs> GetAllowedTextFrames() const;
  std::vector<TFrameIDs> GetAllowedURLFrames() const;
  TID3v2Frame *AddFrame(TFrameIDs AID);
  void DeleteFrame(TID3v2Frame *AFrame);

  QString Title() const { return GetText(IDv2_TITEL); }
  void SetTitle(const QString &A) { SetText(IDv2_TITEL, A); }
  QString Artist() const { return GetText(IDv2_ARTIST); }
  void SetArtist(const QString &A) { SetText(IDv2_ARTIST, A); }
  QString Album() const { return GetText(IDv2_ALBUM); }
  void SetAlbum(const QString &A) { SetText(IDv2_ALBUM, A); }
  QString Year() const { return GetText(IDv2_YEAR); }
  /// 1..9999 as four digits; a full date stays while its year is the one given.
  void SetYear(const QString &A);
  QString Genre() const;
  void SetGenre(const QString &A);
  QString Track() const { return GetText(IDv2_TRACK); }
  void SetTrack(const QString &A) { SetText(IDv2_TRACK, A); }
  QString Comment() const { return GetExtendedComment(QStringLiteral("*"), QString()); }
  void SetComment(const QString &A) { SetExtendedComment(QStringLiteral("*"), QString(), A); }
  QString Lyrics() const { return GetLyrics(QStringLiteral("*"), QString()); }
  void SetLyricsText(const QString &A) { SetLyrics(QStringLiteral("*"), QString(), A); }
  QString Composer() const { return GetText(IDv2_COMPOSER); }
  void SetComposer(const QString &A) { SetText(IDv2_COMPOSER, A); }
  QString OriginalArtist() const { return GetText(IDv2_ORIGINALARTIST); }
  void SetOriginalArtist(const QString &A) { SetText(IDv2_ORIGINALARTIST, A); }
  QString Copyright() const { return GetText(IDv2_COPYRIGHT); }
  void SetCopyright(const QString &A) { SetText(IDv2_COPYRIGHT, A); }
  QString Encoder() const { return GetText(IDv2_ENCODEDBY); }
  void SetEncoder(const QString &A) { SetText(IDv2_ENCODEDBY, A); }
  QString Language() const { return GetText(IDv2_LANGUAGES); }
  void SetLanguage(const QString &A) { SetText(IDv2_LANGUAGES, A); }
  QString Publisher() const { return GetText(IDv2_PUBLISHER); }
  void SetPublisher(const QString &A) { SetText(IDv2_PUBLISHER, A); }
  QString OriginalLyricist() const { return GetText(IDv2_ORIGINALLYRICIST); }
  QString Lyricist() const { return GetText(IDv2_LYRICIST); }
  void SetLyricist(const QString &A) { SetText(IDv2_LYRICIST, A); }
  QString Link() const { return GetUserDefinedURL(QString()); }
  void SetLink(const QString &A) { SetUserDefinedURL(QString(), A); }
  /// The fade string lives in the original-artist frame. A fade written over an original artist
  /// that is no fade keeps that artist in a TXXX frame "ORIGINALARTIST".
  QString Fade() const { return OriginalArtist(); }
  void SetFade(const QString &A);
  /// The user-defined text of a description (TXXX), empty when none.
  QString GetUserText(const QString &ADescription) const;
  void SetUserText(const QString &ADescription, const QString &AText);

private:
  TID3v2Frame *FindText(TFrameIDs AID) const;
  TID3v2Frame *FindCommentLike(TID3v2FrameTypes AType, const QString &ALanguage, const QString &ADescription) const;
  void SetCommentLike(TID3v2FrameTypes AType, TFrameIDs AID, const QString &ALanguage, const QString &ADescription,
                      const QString &AText);
  TID3v2Frame *NewFrame(const QByteArray &AID);
  /// The first user text (TXXX) or user URL frame of a description.
  TID3v2Frame *FindDescribed(bool AUserText, const QString &ADescription) const;

  bool fExists = false;
  int fMajor = 3;
  int fMinor = 0;
  bool fFlgUnsynch = false, fFlgCompression = false, fFlgExtended = false, fFlgExperimental = false,
       fFlgFooterPresent = false, fFlgUnknown = false;
  qint64 fPaddingSize = 0;
  qint64 fTagSize = 0;
  qint64 fDataSize = 0;
  bool fUsePadding = true;
};

/// What one rewrite of an MP3 file does with each tag.
enum class TID3Change { Keep, Write, Remove };

/// Replaces an MP3 file by one holding the new ID3v2 tag, the audio bytes unchanged and the
/// ID3v1 block, as asked; one rename. A tag that does not read whole (codes 6, 10, 11, 12) is
/// neither written nor removed, and a file that is RIFF, Ogg, FLAC or MP4 under an ".mp3" name
/// gets no ID3 block: the result is 12 and the file is untouched. Removing a tag that is not
/// there (and changing nothing else) gives 9.
quint8 RewriteID3Tags(const QString &AFileName, TID3v2Tag *AV2, TID3Change AV2Change, TID3v1Tag *AV1,
                      TID3Change AV1Change, QString &AError);
