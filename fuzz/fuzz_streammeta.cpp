// The meta text of an internet stream: outside bytes, decoded as the engine does (UTF-8, else
// the ANSI code page) and read into a meta dictionary.
#include "audio/player/Audio_StreamMeta.h"
#include "foundation/Text_Functions.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError())
    text = AnsiToString(bytes);
  TMixerMeta meta;
  ParseStreamMeta(text, meta);
  return 0;
}
