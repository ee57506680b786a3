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
