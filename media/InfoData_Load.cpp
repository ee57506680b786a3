// TInfoData::LoadFromFile: the header readers of each format.
#include "media/Class_InfoData.h"

#include "audio/AudioLengthProbe.h"
#include "audio/MPEGAudio.h"
#include "audio/WAVFile.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "media/MediaContent.h"
#include "media/OggVorbis.h"

#include <QFile>

#include <taglib/asffile.h>

#include <cmath>
#include <exception>

namespace {

/// The formats whose data comes from the decoder that gives their length, by lower-case extension.
TInfoType decoderInfoType(const QString &AExt) {
  return AExt == QLatin1String(".flac") ? infoFlac : AExt == QLatin1String(".m4a") ? infoM4A : infoUnknown;
}

}  // namespace

bool TInfoData::LoadWav(const QString &AFileName) {
  TWAVFile wav;
  if (!wav.ReadFromFile(AFileName)) {
    // MPEG audio in a RIFF file is the MPEG reader's.
    return wav.IsMPEG() && LoadMP3(AFileName, wav.DataOffset(), wav.DataSize());
  }
  InfoType = infoWav;
  Common.DurationSec = wav.Duration();
  Common.ChannelType = ChannelTypeFromString(wav.ChannelMode());
  Common.SampleRate = int(wav.SampleRate());
  Common.BitRate = int(wav.BitsPerSecond() / 1000);
  return true;
}

bool TInfoData::LoadMP3(const QString &AFileName, qint64 AStart, qint64 ALength) {
  return takeMP3(ReadMPEGAudio(AFileName, AStart, ALength));
}

bool TInfoData::takeMP3(const TMPEGAudioInfo &mpeg) {
  if (!mpeg.Valid)
    return false;
  InfoType = infoMP3;
  Common.DurationSec = mpeg.Duration;
  Common.ChannelType = ChannelTypeFromString(mpeg.ChannelMode);
  Common.SampleRate = mpeg.SampleRate;
  Common.BitRate = mpeg.BitRate;
  MP3.Exists = true;
  MP3.Version = mpeg.Version;
  MP3.Layer = mpeg.Layer;
  MP3.VBR = mpeg.VBR;
  MP3.Encoder = mpeg.Encoder;
  return true;
}

bool TInfoData::LoadOgg(const QString &AFileName) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && LoadOgg(file);
}

bool TInfoData::LoadOgg(QIODevice &AFile) {
  TOggVorbis ogg;
  if (!AFile.seek(0) || !ogg.LoadOgg(AFile, false) || !ogg.Valid())
    return false;
  InfoType = infoOGG;
  Common.DurationSec = ogg.Duration();
  Common.ChannelType = ChannelTypeFromString(ogg.ChannelMode());
  Common.SampleRate = int(ogg.SampleRate());
  // Encoders leave the nominal rate out at some settings (96 kHz): the average stands in.
  Common.BitRate = ogg.BitRateNominal() > 0 ? ogg.BitRateNominal() : ogg.BitRate();
  OGG.Exists = true;
  OGG.Vendor = ogg.Vendor();
  return true;
}

bool TInfoData::LoadWMA(const QString &AFileName) {
  TagLib::ASF::File file(QFile::encodeName(AFileName).constData(), true, TagLib::AudioProperties::Accurate);
  const TagLib::ASF::Properties *properties = file.isValid() ? file.audioProperties() : nullptr;
  if (!properties || properties->sampleRate() <= 0)
    return false;
  InfoType = infoWMA;
  Common.DurationSec = properties->lengthInMilliseconds() / 1000.0;
  Common.ChannelType = properties->channels() == 1   ? TChannelType::ctMono
                       : properties->channels() == 2 ? TChannelType::ctStereo
                                                     : TChannelType::ctUnknown;
  Common.SampleRate = properties->sampleRate();
  Common.BitRate = properties->bitrate();
  return true;
}

bool TInfoData::LoadFromDecoder(const QString &AFileName, TInfoType AType) {
  // The engine first, then the container probe: the order in which GetMediaFileSeconds takes
  // the length, so that both give the same one.
  TAudioFacts facts;
  if (TAudioLengthProbe::IsEngineFile(AFileName))
    facts = TAudioLengthProbe::EngineFacts(AFileName);
  if (facts.Seconds <= 0)
    facts = TAudioLengthProbe::DetectorFacts(AFileName);
  if (facts.Seconds <= 0 || facts.SampleRate <= 0)
    return false;
  InfoType = AType;
  Common.DurationSec = facts.Seconds;
  Common.ChannelType = facts.Channels == 1   ? TChannelType::ctMono
                       : facts.Channels == 2 ? TChannelType::ctStereo
                                             : TChannelType::ctUnknown;
  Common.SampleRate = facts.SampleRate;
  // A stream that states no bit rate (FLAC never does) has the file's size over its length.
  const double bitsPerSecond = facts.BitRate > 0 ? double(facts.BitRate) : double(FileSize) * 8 / facts.Seconds;
  Common.BitRate = int(std::nearbyint(bitsPerSecond / 1000));
  return true;
}

// A reader that fails leaves no half-read values behind, only its message.
template <typename Load>
void TInfoData::loadKeepingTheError(Load &&ALoad) {
  try {
    ALoad();
  } catch (const Exception &e) {
    Clear();
    LastError = e.message();
  } catch (const std::exception &e) {
    Clear();
    LastError = QString::fromLocal8Bit(e.what());
  }
}

void TInfoData::LoadFromFile(QFile &AFile, double *AMediaSeconds) {
  const QString fileName = AFile.fileName();
  Clear();
  FFileName = fileName;
  FileSize = AFile.size();
  IsLoaded = true;
  // Both MPEG readers take the file as this one holds it; the decoders of other kinds open it
  // by name (as GetMediaFileSeconds does).
  TMPEGAudioInfo mpeg;
  bool mpegRead = false;
  loadKeepingTheError([&] {
    // By content, as the decoder opens it: an Ogg stream named ".mp3" is read as Ogg.
    const QString ext = ContentFileExt(fileName, AFile.handle(), FileSize);
    const bool wav = ext == QLatin1String(".wav");
    bool found = wav && LoadWav(fileName);
    if (!found && ext == QLatin1String(".mp3")) {
      mpeg = ReadMPEGAudio(AFile.handle(), FileSize);
      mpegRead = true;
      found = takeMP3(mpeg);
    } else if (!found && wav) {
      found = LoadMP3(fileName, 0, -1);
    }
    if (!found && ext == QLatin1String(".ogg"))
      found = LoadOgg(AFile);
    if (!found && ext == QLatin1String(".wma"))
      found = LoadWMA(fileName);
    if (!found && decoderInfoType(ext) != infoUnknown)
      LoadFromDecoder(fileName, decoderInfoType(ext));
  });
  if (!AMediaSeconds)
    return;
  // FLAC and M4A took their data from the decoder that gives the length: it is not opened twice.
  if (InfoType == infoFlac || InfoType == infoM4A)
    *AMediaSeconds = Common.DurationSec;
  else
    *AMediaSeconds = GetMediaFileSeconds(fileName, FileSize, AFile.handle(), mpegRead ? &mpeg : nullptr, true);
}

void TInfoData::LoadFromFile(const QString &AFileName, bool ForseReload) {
  if (IsLoaded && !ForseReload && AFileName == FFileName)
    return;
  Clear();
  FFileName = AFileName;
  FileSize = TFileUtil::GetSize(AFileName);
  IsLoaded = true;
  loadKeepingTheError([&] {
    const QString ext = ContentFileExt(AFileName);
    const bool wav = ext == QLatin1String(".wav");
    bool found = wav && LoadWav(AFileName);
    if (!found && (ext == QLatin1String(".mp3") || wav))
      found = LoadMP3(AFileName, 0, -1);
    if (!found && ext == QLatin1String(".ogg"))
      found = LoadOgg(AFileName);
    if (!found && ext == QLatin1String(".wma"))
      found = LoadWMA(AFileName);
    if (!found && decoderInfoType(ext) != infoUnknown)
      LoadFromDecoder(AFileName, decoderInfoType(ext));
  });
}
