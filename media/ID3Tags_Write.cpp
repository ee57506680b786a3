/*
 * Replaces, removes or keeps the ID3v2 tag at the front of an audio file and the ID3v1 block in
 * its last 128 bytes. The file is first checked and measured, then a plan of old byte ranges and
 * new bytes is put together, and RewriteFile carries it out in one go. Every offset in the plan
 * rests on the size measured at the start.
 */
#include "media/ID3Tags.h"

#include "audio/ID3v2Size.h"
#include "foundation/File_Rewrite.h"

#include <QFile>
#include <QStorageInfo>

namespace {

/// Formats that must never get an ID3 block, even under an ".mp3" name.
bool isOtherContainer(const QByteArray &AHead) {
  // An MP4 file starts with a four-byte box length, so its mark is looked for at offset 4.
  return AHead.startsWith("RIFF") || AHead.startsWith("OggS") || AHead.startsWith("fLaC") || AHead.mid(4, 4) == "ftyp";
}

qint64 clusterSize(const QString &AFileName) {
  const qint64 size = QStorageInfo(AFileName).blockSize();
  return size > 0 ? size : 2048;
}

// Seven bits go into each byte, highest first: 257 becomes 00 00 02 01.
QByteArray syncsafeBytes(qint64 AValue) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = char((AValue >> (7 * (3 - i))) & 0x7F);
  return bytes;
}

}  // namespace

// A tag whose change is Write must not be null; for Keep and Remove it may be.
quint8 RewriteID3Tags(const QString &AFileName, TID3v2Tag *AV2, TID3Change AV2Change, TID3v1Tag *AV1,
                      TID3Change AV1Change, QString &AError) {
  AError.clear();
  QFile file(AFileName);
  if (!file.exists())
    return ID3_FileMissing;
  try {
    CheckRewritable(AFileName);
  } catch (const std::exception &e) {
    AError = QString::fromUtf8(e.what());
    return ID3_OpenWriteFailed;
  }
  if (!file.open(QIODevice::ReadOnly))
    return ID3_OpenReadFailed;
  const qint64 size = file.size();
  const QByteArray first10 = file.read(10);
  qint64 v2Size = 0;
  if (first10.startsWith("ID3")) {
    // Rewriting or removing needs a tag that reads whole; keeping it only copies its bytes.
    if (AV2Change != TID3Change::Keep) {
      // Only the bytes the header declares (with a footer): the audio after it is not read.
      TID3v2Tag probe;
      const quint8 code = probe.ReadFromFile(file, AFileName);
      if (code != ID3_OK) {
        AError = QStringLiteral("The ID3v2 tag of \"%1\" could not be read (%2); the file is left unchanged")
                     .arg(AFileName, ID3ResultText(code));
        return ID3_OtherError;
      }
    }
    v2Size = ID3v2TagSize(first10.constData(), first10.size(), size);
  }
  // The check looks behind the ID3v2 tag, so a tag in front of another container does not hide it.
  file.seek(v2Size);
  const QByteArray head = file.read(12);
  if (isOtherContainer(head)) {
    AError = QStringLiteral("\"%1\" is no MPEG audio file; no ID3 tag is written into it").arg(AFileName);
    return ID3_OtherError;
  }
  bool hasV1 = false;
  // The bound keeps the offset from going negative and the block from overlapping the ID3v2 tag.
  if (size - 128 >= v2Size) {
    file.seek(size - 128);
    hasV1 = file.read(3) == "TAG";
  }
  file.close();

  const bool removeNothingV2 = AV2Change == TID3Change::Remove && v2Size == 0;
  const bool removeNothingV1 = AV1Change == TID3Change::Remove && !hasV1;
  // This needs at least one removal that finds nothing and no other work; Keep for both goes on to
  // the rewrite.
  if ((removeNothingV2 || AV2Change == TID3Change::Keep) && (removeNothingV1 || AV1Change == TID3Change::Keep) &&
      (removeNothingV2 || removeNothingV1))
    return ID3_NoTag;

  const qint64 audioEnd = hasV1 ? size - 128 : size;
  const bool v1After = AV1Change == TID3Change::Write || (AV1Change == TID3Change::Keep && hasV1);
  TRewritePlan plan;
  if (AV2Change == TID3Change::Keep) {
    plan.Copy(0, v2Size);
  } else if (AV2Change == TID3Change::Write) {
    QByteArray data = AV2->BuildData();
    const qint64 cluster = AV2->ClusterSizeOverride > 0 ? AV2->ClusterSizeOverride : clusterSize(AFileName);
    qint64 padding = AV2->PaddingFor(data.size(), v2Size, (audioEnd - v2Size) + (v1After ? 128 : 0), v1After, cluster);
    // A negative answer means filling the old tag's space: 3000 bytes of data in a 4096-byte tag
    // get 1096 zeros, and the audio keeps its offset.
    if (padding < 0)
      padding = v2Size - data.size();
    // Four bytes of seven bits hold no more than this; the ten header bytes do not count.
    if (data.size() + padding - 10 > 0x0FFFFFFF) {
      AError = QStringLiteral("The ID3v2 tag is too large");
      return ID3_OtherError;
    }
    // The size field must cover the padding too, which BuildData could not know.
    data.replace(6, 4, syncsafeBytes(data.size() + padding - 10));
    data += QByteArray(padding, '\0');
    plan.Write(data);
  }
  plan.Copy(v2Size, audioEnd - v2Size);
  if (AV1Change == TID3Change::Write)
    plan.Write(AV1->Block());
  else if (AV1Change == TID3Change::Keep && hasV1)
    plan.Copy(size - 128, 128);

  try {
    TRewriteOptions options;
    options.ExpectedSize = size;
    RewriteFile(AFileName, plan, options);
  } catch (const std::exception &e) {
    AError = QString::fromUtf8(e.what());
    return ID3_WriteError;
  }
  if (AV2 && AV2Change == TID3Change::Write)
    AV2->ReadFromFile(AFileName);
  if (AV1 && AV1Change != TID3Change::Keep)
    AV1->ReadFromFile(AFileName);
  return ID3_OK;
}
