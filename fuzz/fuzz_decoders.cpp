// Audio files from the user's folders, under every name the engine tells apart: opening,
// reading, seeking back and reading again must give errors, never crashes, whatever the bytes.
// The first byte picks the extension; the rest is the file.
#include "audio/AudioAnalyzer.h"
#include "audio/BassDll.h"
#include "audio/DirectShowFileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadSome(TBassStream &AStream) {
  std::vector<char> block(8192);
  for (int i = 0; i < 64 && AStream.GetData(block.data(), int(block.size())) > 0; ++i) {
  }
  const std::int64_t length = AStream.GetLength();
  if (length > 0 && AStream.SetPosition(length / 2))
    AStream.GetData(block.data(), int(block.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  static const char *const kExtensions[] = {"mp3", "wav", "flac", "ogg", "aac", "ac3", "wma", "m4a", "aiff", "ape"};
  static QTemporaryDir dir;
  static const bool init = InitBass();
  (void)init;
  if (ASize < 1)
    return 0;
  const QString path = dir.filePath(QStringLiteral("input.") + QLatin1String(kExtensions[AData[0] % 10]));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return 0;
    f.write(reinterpret_cast<const char *>(AData) + 1, qint64(ASize - 1));
  }
  if (TBassStreamPtr stream = CreateBassFileStream(path, BASS_UNICODE))
    ReadSome(*stream);
  {
    QFile held(path);
    if (held.open(QIODevice::ReadOnly))
      (void)GetBassFileSeconds(path, held.handle(), held.size());
  }
  try {
    TDirectShowFileReader reader;
    reader.SetFileName(path);
    std::vector<char> block(8192);
    while (reader.ReadBytes(block.data(), int(block.size())) > 0) {
    }
    reader.SetPositionMs(reader.DurationMs() / 2);
    reader.ReadBytes(block.data(), int(block.size()));
  } catch (const EAudioReadError &) {
  }
  TAudioAnalyzer analyzer;
  if (analyzer.LoadFromFile(path)) {
    TDurationMs start = 0, end = 0;
    try {
      TAudioAnalyzer trim;
      trim.FindTrimMarks(path, start, end, 15, 10000);
    } catch (const EAudioReadError &) {
    }
  }
  return 0;
}
