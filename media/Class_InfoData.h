#pragma once

// The technical data of an audio file (size, format, duration, channels, rates, MP3 and Ogg
// particulars), its "Info_" keys in media text, and the duration routines.
//
// Where each format's data comes from: WAV our fmt/data reader (TWAVFile); MP3 (also MPEG audio
// in a RIFF file) libmpg123 plus our look at the first frame (TMPEGAudioInfo); Ogg Vorbis
// TOggVorbis; WMA TagLib's ASF properties; FLAC the stream the decoding engine opens for the
// length (its STREAMINFO); M4A the audio stream of FFmpeg's container probe. The last two state
// no bit rate of their own (FLAC) or may not: then it is the file's size over its length.

#include "foundation/Values.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QFile;
class QIODevice;
struct TMPEGAudioInfo;

enum TInfoType : int { infoUnknown, infoWav, infoMP3, infoOGG, infoWMA, infoFlac, infoM4A };
enum class TChannelType : int { ctStereo, ctJointStereo, ctDualChannel, ctMono, ctUnknown };

/// "", "wav", "mp3", "ogg", "wma", "flac", "m4a"; raises "No ToString for TInfoType = ..." outside the members.
QString InfoTypeToString(TInfoType AValue);
/// Case-insensitive; infoUnknown for any other text.
TInfoType InfoTypeFromString(const QString &AText);
/// The type the lower-case extension of a file name gives; AOther for any other extension.
TInfoType InfoTypeOfName(const QString &AFileName, TInfoType AOther);
/// "Stereo", "Joint Stereo", "Dual Channel", "Mono", ""; raises outside the members.
QString ChannelTypeToString(TChannelType AValue);
/// Case-insensitive; TChannelType::ctUnknown for any other text.
TChannelType ChannelTypeFromString(const QString &AText);
/// The language text of "Channel_Stereo", ... ; empty for TChannelType::ctUnknown.
QString GetChannelTypeCaption(TChannelType AValue);

struct TInfoCommon {
  /// kbit/s.
  int BitRate = 0;
  double DurationSec = 0;
  TChannelType ChannelType = TChannelType::ctUnknown;
  /// Hz.
  int SampleRate = 0;

  void Clear() { *this = TInfoCommon(); }
  /// DurationSec as a day fraction.
  double GetTime() const { return DurationSec / 86400; }
};

struct TInfoMP3 {
  bool Exists = false;
  QString Version;
  QString Layer;
  bool VBR = false;
  QString Encoder;

  void Clear() { *this = TInfoMP3(); }
};

struct TInfoOgg {
  bool Exists = false;
  QString Vendor;

  void Clear() { *this = TInfoOgg(); }
};

/// The technical data of one audio file. A value type; one thread at a time.
struct TInfoData {
  TInfoCommon Common;
  QString FFileName;
  /// Bytes.
  qint64 FileSize = 0;
  TInfoType InfoType = infoUnknown;
  bool IsLoaded = false;
  QString LastError;
  TInfoMP3 MP3;
  TInfoOgg OGG;

  void Clear();
  void Assign(const TInfoData &AValue) { *this = AValue; }
  /// Sets the name and, by the lower-case extension, the type (other extensions keep it).
  void SetFileName(const QString &AFileName);
  /// Reads the file's header (see the readers above); nothing when already loaded from the same
  /// name and not forced. Never throws: a reader's failure leaves the record cleared and its
  /// message in LastError.
  void LoadFromFile(const QString &AFileName, bool ForseReload = false);
  /// The same from a file open for reading (always read); with AMediaSeconds, also what
  /// GetMediaFileSeconds(name, true) gives, MPEG audio from this open file.
  void LoadFromFile(QFile &AFile, double *AMediaSeconds = nullptr);

  double GetTime() const { return Common.GetTime(); }
  /// "VBR 192 Kbit/s", "1411 Kbit/s", or empty.
  QString GetBitRate() const;
  /// "44100 Hz", or empty.
  QString GetSampleRate() const;
  QString GetChannelsCaption() const { return GetChannelTypeCaption(Common.ChannelType); }
  QString GetChannelsString() const { return ChannelTypeToString(Common.ChannelType); }
  QString GetHint() const;

  /// One "Info_" key; true when taken.
  bool Read(const QString &Param, const QString &Value);
  /// The "Info_" keys, type first.
  void Write(TKeyLines SL) const;
  void ReportFields(QStringList &Fields, const QString &Prefix) const;
  bool ReportValue(const QString &VarName, QVariant &Value, const QString &Prefix) const;

private:
  /// Runs ALoad; on an exception clears the values read so far and keeps its message in LastError.
  template <typename Load>
  void loadKeepingTheError(Load &&ALoad);
  bool LoadWav(const QString &AFileName);
  bool LoadMP3(const QString &AFileName, qint64 AStart, qint64 ALength);
  bool LoadOgg(const QString &AFileName);
  bool LoadOgg(QIODevice &AFile);
  bool takeMP3(const TMPEGAudioInfo &AInfo);
  bool LoadWMA(const QString &AFileName);
  /// FLAC and M4A: from the decoder that gives their length (GetMediaFileSeconds' choice).
  bool LoadFromDecoder(const QString &AFileName, TInfoType AType);
};

/// A time written in brackets in a file name ("Jingle [0.15].mp3": 15 s) as a day fraction; 0
/// when there is none.
double DurationFromFileName(const QString &FileName);
/// The audio length of a file in seconds; 0 when it cannot be found. Any thread: objects per call.
double GetMediaFileSeconds(const QString &FileName, bool UseMediaDetector);
/// The same with the file's size known and, when Fd >= 0, the file held open there (MPEG audio
/// is decoded from it); MPEG: what ReadMPEGAudio already found of it, if anything.
double GetMediaFileSeconds(const QString &FileName, qint64 FileSize, int Fd, const TMPEGAudioInfo *MPEG,
                           bool UseMediaDetector);
/// The same as a day fraction.
double GetMediaFileDuration(const QString &FileName, bool UseMediaDetector);
