#pragma once

#include <QString>

class QByteArray;
class QIODevice;

/// The descriptive texts of a RIFF WAVE file's "LIST"/"INFO" chunks. Read only.
/// One object is used by one thread at a time.
class TWAVMeta {
public:
  /// Remembers the name, empties the texts and reads them from the file when it exists.
  /// Never throws: a damaged file leaves whatever was read before the damage.
  void ReadFromFile(const QString &AFileName);
  /// The same scan over bytes already in memory (the whole file).
  void ReadFromBytes(const QByteArray &AData);

  const QString &FileName() const { return FFileName; }
  const QString &Title() const { return FTitle; }
  const QString &Artist() const { return FArtist; }
  const QString &Album() const { return FAlbum; }
  const QString &ReleaseDate() const { return FReleaseDate; }
  const QString &Genre() const { return FGenre; }
  const QString &MediaType() const { return FMediaType; }
  const QString &TrackLength() const { return FTrackLength; }
  const QString &DiscNumber() const { return FDiscNumber; }
  const QString &Comment() const { return FComment; }

  /// Any of the texts (the file name aside) is not empty.
  bool Valid() const;
  /// The first run of four digits in ReleaseDate, else empty.
  QString Year() const;

private:
  void ClearTexts();
  void Scan(QIODevice &ADevice);
  QString *FieldOf(const char *AId);

  QString FFileName;
  QString FTitle;
  QString FArtist;
  QString FAlbum;
  QString FReleaseDate;
  QString FGenre;
  QString FMediaType;
  QString FTrackLength;
  QString FDiscNumber;
  QString FComment;
};
