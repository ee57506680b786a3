/*
 * Decides from a file's bytes, rather than its name alone, which extension its readers should
 * take, whether it holds audio and whether it may be tagged. Overloads given just a name open the
 * file and hand its descriptor and size to those that do the work. Signatures answer the first
 * question, MPEG frames or a length from the decoders the second, and tagging accepts either kind
 * of evidence.
 */
#include "media/MediaContent.h"

#include "audio/AudioContent.h"
#include "foundation/File_Functions.h"
#include "media/Class_InfoData.h"

#include <QFile>

namespace {

/// The extension by which the readers know a container; empty for one they do not read by name.
QString readerExt(TAudioContent AContent) {
  switch (AContent) {
  case TAudioContent::Ogg: return QStringLiteral(".ogg");
  case TAudioContent::Flac: return QStringLiteral(".flac");
  case TAudioContent::Wav:
  case TAudioContent::WavMpeg: return QStringLiteral(".wav");
  case TAudioContent::Asf: return QStringLiteral(".wma");
  case TAudioContent::Mp4: return QStringLiteral(".m4a");
  case TAudioContent::Ape: return QStringLiteral(".ape");
  default: return {};
  }
}

/// Names the readers act on; any other name (".opus", ".oga", ...) is left to what it says.
bool readersKnow(const QString &AExt) {
  static const QStringList known{QStringLiteral(".mp3"), QStringLiteral(".mp2"), QStringLiteral(".mp1"),
                                 QStringLiteral(".wav"), QStringLiteral(".ogg"), QStringLiteral(".flac"),
                                 QStringLiteral(".wma"), QStringLiteral(".m4a"), QStringLiteral(".ape")};
  return known.contains(AExt);
}

}  // namespace

QString ContentFileExt(const QString &AFileName, int AFd, qint64 ASize) {
  const QString named = TFileUtil::GetFileExt(AFileName).toLower();
  // Names outside the list skip the signature look: an Ogg stream called ".opus" stays ".opus",
  // while one called ".mp3" goes on and comes back as ".ogg".
  if (AFd < 0 || !readersKnow(named))
    return named;
  const QString found = readerExt(ReadAudioContent(AFd, ASize));
  return found.isEmpty() ? named : found;
}

QString ContentFileExt(const QString &AFileName) {
  QFile file(AFileName);
  // A file that cannot be opened still gets an answer, from its name.
  if (!file.open(QIODevice::ReadOnly))
    return TFileUtil::GetFileExt(AFileName).toLower();
  return ContentFileExt(AFileName, file.handle(), file.size());
}

bool ContentHoldsAudio(const QString &AFileName) {
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) && ContentHoldsAudio(AFileName, file.handle(), file.size());
}

bool ContentHoldsAudio(const QString &AFileName, int AFd, qint64 ASize) {
  if (ASize <= 0)
    return false;
  // Frame headers alone settle a clean MPEG file without decoding it.
  if (MpegFramesCoverFile(AFd, ASize))
    return true;
  return GetMediaFileSeconds(AFileName, ASize, AFd, nullptr, true) > 0;
}

bool ContentHoldsAudioMeasured(int AFd, qint64 ASize, double AMediaSeconds) {
  // The length is tested first, so frames are walked only when the decoders found none.
  return ASize > 0 && (AMediaSeconds > 0 || MpegFramesCoverFile(AFd, ASize));
}

bool ContentTakesTags(const QString &AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
    return false;
  // A known signature is enough even if no length can be found; only Unknown content goes through
  // the costlier audio check.
  return ReadAudioContent(file.handle(), file.size()) != TAudioContent::Unknown ||
         ContentHoldsAudio(AFileName, file.handle(), file.size());
}
