#pragma once

#include <QString>
#include <QtGlobal>

class QByteArray;
class QIODevice;

/// The format and data chunks of a RIFF WAVE or RF64 file: what the technical file information
/// and the duration routines need. PCM, IEEE float, WAVE_FORMAT_EXTENSIBLE and other codecs with
/// a byte rate read as valid; MPEG audio in a RIFF file does not (its frames are the MPEG
/// reader's work: `IsMPEG`, `DataOffset` and `DataSize` say where they lie).
/// One object is used by one thread at a time.
class TWAVFile {
public:
  /// Resets, then reads the file's header; false (and `Valid` false) when it is not a WAVE file.
  /// Never throws.
  bool ReadFromFile(const QString &AFileName);
  /// The same over a device that holds the whole file.
  bool ReadFromDevice(QIODevice &ADevice);
  bool ReadFromBytes(const QByteArray &AData);

  bool Valid() const { return FValid; }
  /// The format chunk names MPEG audio (tags 0x50 and 0x55).
  bool IsMPEG() const { return FIsMPEG; }
  /// The effective format: the sub-format's tag for WAVE_FORMAT_EXTENSIBLE.
  quint16 FormatTag() const { return FFormatTag; }
  quint16 Channels() const { return FChannels; }
  quint32 SampleRate() const { return FSampleRate; }
  quint16 BitsPerSample() const { return FBitsPerSample; }
  quint32 BytesPerSecond() const { return FBytesPerSecond; }
  quint16 BlockAlign() const { return FBlockAlign; }
  /// Where the "data" chunk's bytes begin, and how many of them the file really holds (a size
  /// that claims more than the file holds counts what is there).
  qint64 DataOffset() const { return FDataOffset; }
  qint64 DataSize() const { return FDataSize; }
  /// Seconds of audio; 0 when not valid.
  double Duration() const;
  /// Sample rate x bits per sample x channels.
  qint64 BitsPerSecond() const { return qint64(FSampleRate) * FBitsPerSample * FChannels; }
  /// "Mono", "Stereo", else "Unknown".
  QString ChannelMode() const;

private:
  void Reset();

  bool FValid = false;
  bool FIsMPEG = false;
  quint16 FFormatTag = 0;
  quint16 FChannels = 0;
  quint32 FSampleRate = 0;
  quint16 FBitsPerSample = 0;
  quint32 FBytesPerSecond = 0;
  quint16 FBlockAlign = 0;
  qint64 FDataOffset = 0;
  qint64 FDataSize = 0;
};
