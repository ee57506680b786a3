#include "audio/WAVMeta.h"

#include "foundation/Text_Functions.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct ChunkHeader {
  std::array<char, 4> id{};
  quint32 size = 0;
};

bool ReadExact(QIODevice &ADevice, qint64 APos, char *ABuffer, qint64 ACount) {
  return ADevice.seek(APos) && ADevice.read(ABuffer, ACount) == ACount;
}

bool ReadHeader(QIODevice &ADevice, qint64 APos, ChunkHeader &AHeader) {
  unsigned char raw[8];
  if (!ReadExact(ADevice, APos, reinterpret_cast<char *>(raw), 8))
    return false;
  std::memcpy(AHeader.id.data(), raw, 4);
  AHeader.size = quint32(raw[4]) | quint32(raw[5]) << 8 | quint32(raw[6]) << 16 | quint32(raw[7]) << 24;
  return true;
}

bool IsId(const std::array<char, 4> &AId, const char *AName) { return std::memcmp(AId.data(), AName, 4) == 0; }

// Chunks are padded to an even length.
qint64 Padded(quint32 ASize) { return qint64(ASize) + (ASize & 1u); }

}  // namespace

void TWAVMeta::ClearTexts() {
  for (QString *field : {&FTitle, &FArtist, &FAlbum, &FReleaseDate, &FGenre, &FMediaType, &FTrackLength,
                         &FDiscNumber, &FComment})
    field->clear();
}

QString *TWAVMeta::FieldOf(const char *AId) {
  static constexpr struct {
    const char *id;
    QString TWAVMeta::*field;
  } kFields[] = {
      {"INAM", &TWAVMeta::FTitle},       {"IART", &TWAVMeta::FArtist},     {"IAML", &TWAVMeta::FAlbum},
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
  qint64 pos = 12;  // the RIFF header is not read
  while (fileSize - pos >= 8) {
    ChunkHeader chunk;
    if (!ReadHeader(device, pos, chunk))
      return;
    const qint64 dataStart = pos + 8;
    const qint64 chunkEnd = dataStart + Padded(chunk.size);
    if (IsId(chunk.id, "LIST") && chunk.size >= 4) {
      std::array<char, 4> listType{};
      if (!ReadExact(device, dataStart, listType.data(), 4))
        return;
      if (IsId(listType, "INFO")) {
        // A chunk may claim more than the file holds: every size is checked against the real end
        // before anything is read, so a forged size never leads to a large allocation.
        const qint64 listEnd = std::min(chunkEnd, fileSize);
        qint64 sub = dataStart + 4;
        while (listEnd - sub >= 8) {
          ChunkHeader text;
          if (!ReadHeader(device, sub, text))
            break;
          const qint64 textStart = sub + 8;
          if (qint64(text.size) > listEnd - textStart)
            break;
          QByteArray bytes(qsizetype(text.size), Qt::Uninitialized);
          if (text.size > 0 && !ReadExact(device, textStart, bytes.data(), text.size))
            break;
          if (QString *field = FieldOf(text.id.data()))
            *field = StrTrim(AnsiToString(bytes));
          sub = textStart + Padded(text.size);
        }
      }
    }
    pos = chunkEnd;
  }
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
  for (const QString *field : {&FTitle, &FArtist, &FAlbum, &FReleaseDate, &FGenre, &FMediaType, &FTrackLength,
                               &FDiscNumber, &FComment})
    if (!field->isEmpty())
      return true;
  return false;
}

QString TWAVMeta::Year() const {
  static const QRegularExpression kYear(QStringLiteral("[0-9]{4}"));
  const QRegularExpressionMatch match = kYear.match(FReleaseDate);
  return match.hasMatch() ? match.captured(0) : QString();
}
