#include "audio/WAVMeta.h"

#include "audio/RiffChunks.h"
#include "foundation/Text_Functions.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

using riff::ChunkHeader;
using riff::IsId;
using riff::Padded;
using riff::ReadExact;

void TWAVMeta::ClearTexts() {
  for (QString *field :
       {&FTitle, &FArtist, &FAlbum, &FReleaseDate, &FGenre, &FMediaType, &FTrackLength, &FDiscNumber, &FComment})
    field->clear();
}

QString *TWAVMeta::FieldOf(const char *AId) {
  static constexpr struct {
    const char *id;
    QString TWAVMeta::*field;
  } kFields[] = {
      {"INAM", &TWAVMeta::FTitle},       {"IART", &TWAVMeta::FArtist},      {"IAML", &TWAVMeta::FAlbum},
      {"ICRD", &TWAVMeta::FReleaseDate}, {"TYER", &TWAVMeta::FReleaseDate}, {"IGNR", &TWAVMeta::FGenre},
      {"TMED", &TWAVMeta::FMediaType},   {"TLEN", &TWAVMeta::FTrackLength}, {"TPOS", &TWAVMeta::FDiscNumber},
      {"ICMT", &TWAVMeta::FComment},
  };
  for (const auto &entry : kFields)
    if (std::memcmp(entry.id, AId, 4) == 0)
      return &(this->*entry.field);
  return nullptr;
}

void TWAVMeta::Scan(QIODevice &device) {
  const qint64 fileSize = device.size();
  // The RIFF header itself is not read.
  riff::ForEachChunk(device, 12, fileSize, [&](const ChunkHeader &chunk, qint64 dataStart) {
    if (!IsId(chunk.id, "LIST") || chunk.size < 4)
      return true;
    std::array<char, 4> listType{};
    if (!ReadExact(device, dataStart, listType.data(), 4))
      return false;
    if (!IsId(listType, "INFO"))
      return true;
    // A chunk may claim more than the file holds: every size is checked against the real end
    // before anything is read, so a forged size never leads to a large allocation.
    const qint64 listEnd = std::min(dataStart + Padded(chunk.size), fileSize);
    riff::ForEachChunk(device, dataStart + 4, listEnd, [&](const ChunkHeader &text, qint64 textStart) {
      if (qint64(text.size) > listEnd - textStart)
        return false;
      QByteArray bytes(qsizetype(text.size), Qt::Uninitialized);
      if (text.size > 0 && !ReadExact(device, textStart, bytes.data(), text.size))
        return false;
      if (QString *field = FieldOf(text.id.data()))
        *field = StrTrim(AnsiToString(bytes));
      return true;
    });
    return true;
  });
}

void TWAVMeta::ReadFromFile(const QString &AFileName) {
  FFileName = AFileName;
  ClearTexts();
  // POSIX has no share modes: other writers cannot be locked out; a file cut short under us is
  // read as far as it goes.
  QFile file(AFileName);
  if (!file.exists() || !file.open(QIODevice::ReadOnly))
    return;
  try {
    Scan(file);
  } catch (...) {
    // An unreadable file ends the scan with what was read so far.
  }
}

void TWAVMeta::ReadFromBytes(const QByteArray &AData) {
  ClearTexts();
  QBuffer buffer;
  buffer.setData(AData);
  if (!buffer.open(QIODevice::ReadOnly))
    return;
  try {
    Scan(buffer);
  } catch (...) {
  }
}

bool TWAVMeta::Valid() const {
  for (const QString *field :
       {&FTitle, &FArtist, &FAlbum, &FReleaseDate, &FGenre, &FMediaType, &FTrackLength, &FDiscNumber, &FComment})
    if (!field->isEmpty())
      return true;
  return false;
}

QString TWAVMeta::Year() const {
  static const QRegularExpression kYear(QStringLiteral("[0-9]{4}"));
  const QRegularExpressionMatch match = kYear.match(FReleaseDate);
  return match.hasMatch() ? match.captured(0) : QString();
}
