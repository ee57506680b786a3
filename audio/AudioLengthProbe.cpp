/*
 * Answers questions about a file's length and format by passing them to the BASS helpers or to
 * TDirectShowFileReader. Only EngineFacts assembles a result itself, from a stream it opens for
 * the call.
 */
#include "audio/AudioLengthProbe.h"

#include "audio/BassDll.h"
#include "audio/DirectShowFileReader.h"

bool TAudioLengthProbe::IsEngineFile(const QString &AFileName) { return IsBassFile(AFileName); }

double TAudioLengthProbe::EngineSeconds(const QString &AFileName) { return GetBassFileSeconds(AFileName); }

double TAudioLengthProbe::EngineSeconds(const QString &AFileName, int AFd, qint64 ASize) {
  return GetBassFileSeconds(AFileName, AFd, ASize);
}

double TAudioLengthProbe::DetectorSeconds(const QString &AFileName) {
  return TDirectShowFileReader::MediaSeconds(AFileName);
}

TAudioFacts TAudioLengthProbe::EngineFacts(const QString &AFileName) {
  TAudioFacts facts;
  const TBassStreamPtr stream = CreateBassFileStream(AFileName, BASS_UNICODE);
  if (!stream)
    return facts;
  const std::int64_t length = stream->GetLength();
  // A length of zero or less is reported as 0 seconds, while the channels and rate are still
  // filled in.
  facts.Seconds = length > 0 ? stream->Bytes2Seconds(length) : 0.0;
  facts.Channels = int(stream->Info().chans);
  facts.SampleRate = int(stream->Info().freq);
  return facts;
}

TAudioFacts TAudioLengthProbe::DetectorFacts(const QString &AFileName) {
  return TDirectShowFileReader::MediaFacts(AFileName);
}
