// ID3v2 tags from the user's files: reading must never crash or allocate past the bytes given;
// a tag that reads is written again before a fixed audio tail, which stays intact, and reads
// back to the same frames.
#include "media/ID3Tags.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void touch(TID3v2Frame &AFrame) {
  QString a, b, c;
  quint8 byte = 0;
  qint64 counter = 0;
  QByteArray bytes;
  (void)AFrame.GetText();
  AFrame.GetCommentsLyrics(a, b, c);
  (void)AFrame.GetURL();
  AFrame.GetUserdefinedURL(a, b);
  AFrame.GetPicture(a, byte, bytes, b);
  AFrame.GetPersonalPlayCounter(a, counter);
  (void)AFrame.GetFrameTypeDescription();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize) {
  const QByteArray input(reinterpret_cast<const char *>(AData), qsizetype(ASize));
  TID3v2Tag tag;
  if (tag.ReadFromBytes(input, input.size()) != ID3_OK)
    return 0;
  for (const auto &frame : tag.Frames)
    touch(*frame);
  QStringList texts;
  for (const auto &frame : tag.Frames)
    texts << QString::fromLatin1(frame->IDString()) + frame->GetText();
  tag.SetTitle(tag.Title() + QStringLiteral("x"));
  texts.clear();
  for (const auto &frame : tag.Frames)
    texts << QString::fromLatin1(frame->IDString()) + frame->GetText();

  QByteArray data = tag.BuildData();
  const qint64 size = data.size() - 10;
  for (int i = 0; i < 4; ++i)
    data[6 + i] = char((size >> (7 * (3 - i))) & 0x7F);
  const QByteArray tail("\xFF\xFB\x90\x64"
                        "audio tail that must stay",
                        29);
  const QByteArray file = data + tail;
  if (!file.endsWith(tail))
    std::abort();
  TID3v2Tag again;
  if (again.ReadFromBytes(file, file.size()) != ID3_OK)
    std::abort();
  QStringList back;
  for (const auto &frame : again.Frames)
    back << QString::fromLatin1(frame->IDString()) + frame->GetText();
  if (back != texts)
    std::abort();
  return 0;
}
