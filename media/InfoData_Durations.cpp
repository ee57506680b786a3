// Durations of audio files: from the name, the headers, the decoding engine, the media probe.
#include "media/Class_InfoData.h"

#include "audio/AudioLengthProbe.h"
#include "audio/MPEGAudio.h"
#include "audio/WAVFile.h"
#include "foundation/File_Functions.h"
#include "foundation/Values.h"

#include <QRegularExpression>

#include <exception>

double DurationFromFileName(const QString &FileName) {
  if (!FileName.contains(QLatin1Char('[')) || !FileName.contains(QLatin1Char(']')))
    return 0;
  // The bracket ends at the first "]": "Song [1.30] [v2]" is 90 seconds.
  static const QRegularExpression kPattern(QStringLiteral(R"( *\[(\d+\.[^\]]*\d+)\])"));
  // A name such as "Song [12]" has no point after its digits, so it does not match and gives 0,
  // like a name without brackets.
  const QRegularExpressionMatch match = kPattern.match(FileName);
  if (!match.hasMatch())
    return 0;
  QString text = match.captured(1);
  // "2.05.10" becomes "2:05:10", the form handed to TimeFromString.
  text.replace(QLatin1Char('.'), QLatin1Char(':'));
  return TimeFromString(text, 0);
}

double GetMediaFileSeconds(const QString &FileName, bool UseMediaDetector) {
  return GetMediaFileSeconds(FileName, TFileUtil::GetSize(FileName), -1, nullptr, UseMediaDetector);
}

double GetMediaFileSeconds(const QString &FileName, qint64 FileSize, int Fd, const TMPEGAudioInfo *MPEG,
                           bool UseMediaDetector) {
  if (FileSize <= 0)
    return 0;
  try {
    const QString ext = TFileUtil::GetFileExt(FileName).toLower();
    // 0 means not known yet: each later source runs only while this is still 0, so the first one
    // that gives a length wins.
    double seconds = 0;
    if (ext == QLatin1String(".wav")) {
      TWAVFile wav;
      if (wav.ReadFromFile(FileName))
        seconds = wav.Duration();
    }
    if (seconds == 0 && TAudioLengthProbe::IsEngineFile(FileName))
      seconds = Fd >= 0 ? TAudioLengthProbe::EngineSeconds(FileName, Fd, FileSize)
                        : TAudioLengthProbe::EngineSeconds(FileName);
    if (seconds == 0 && (ext == QLatin1String(".wav") || ext == QLatin1String(".mp3"))) {
      // A result handed in is taken even when it is not valid, so the file is not parsed twice.
      // Without one, an open descriptor goes before the name.
      const TMPEGAudioInfo mpeg = MPEG ? *MPEG : Fd >= 0 ? ReadMPEGAudio(Fd, FileSize) : ReadMPEGAudio(FileName);
      if (mpeg.Valid)
        seconds = mpeg.Duration;
    }
    if (seconds == 0 && UseMediaDetector)
      seconds = TAudioLengthProbe::DetectorSeconds(FileName);
    return seconds;
  } catch (const std::exception &) {
    // A reader that throws ends the search: the sources after it are not tried, and the caller
    // sees the same 0 as for an unknown length.
    return 0;
  }
}

// The result is a fraction of a day: 90 seconds give about 0.00104.
double GetMediaFileDuration(const QString &FileName, bool UseMediaDetector) {
  return GetMediaFileSeconds(FileName, UseMediaDetector) / 86400;
}
