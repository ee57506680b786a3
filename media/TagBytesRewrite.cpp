#include "media/TagBytesRewrite.h"

#include "foundation/File_Rewrite.h"

#include <QFile>

#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>

namespace {

// Zero bytes stand for the audio: no reader takes them for "TAG", "APETAGEX" or "ID3", and 128 of
// them cover the ID3v1 block that readers look for at a file's end.
constexpr qsizetype kFillerSize = 128;
// TagLib counts bytes in 32-bit sizes; tag bytes beyond this are damage, not tags.
constexpr qint64 kMaxTagBytes = qint64(1) << 30;

/// The file's tag bytes on the given side of AAudioBound; ASize: the file's size as read.
QByteArray readTagBytes(const QString &AFileName, TTagBytesPlace APlace, qint64 AAudioBound, qint64 &ASize) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw ETagError(QStringLiteral("The tags of \"%1\" cannot be read: %2").arg(AFileName, file.errorString()));
  ASize = file.size();
  if (AAudioBound < 0 || AAudioBound > ASize)
    throw ETagError(QStringLiteral("The audio of \"%1\" was not found where its tags end").arg(AFileName));
  const bool before = APlace == TTagBytesPlace::BeforeAudio;
  const qint64 length = before ? AAudioBound : ASize - AAudioBound;
  if (length > kMaxTagBytes)
    throw ETagError(QStringLiteral("The tags of \"%1\" take more than 1 GB; nothing is written").arg(AFileName));
  QByteArray bytes;
  if (file.seek(before ? 0 : AAudioBound))
    bytes = file.read(length);
  if (bytes.size() != length)
    throw ETagError(QStringLiteral("The tags of \"%1\" cannot be read: %2").arg(AFileName, file.errorString()));
  return bytes;
}

}  // namespace

void RewriteTagBytes(const QString &AFileName, TTagBytesPlace APlace, qint64 AAudioBound, const TTagBytesEdit &AEdit) {
  // Refused files (read-only, hard-linked) are refused before any work.
  CheckRewritable(AFileName);
  qint64 oldSize = 0;
  const QByteArray tags = readTagBytes(AFileName, APlace, AAudioBound, oldSize);
  const bool before = APlace == TTagBytesPlace::BeforeAudio;
  const QByteArray filler(kFillerSize, '\0');
  const QByteArray given = before ? tags + filler : filler + tags;
  TagLib::ByteVectorStream stream(TagLib::ByteVector(given.constData(), uint(given.size())));
  AEdit(stream);
  const TagLib::ByteVector &edited = *stream.data();
  const QByteArray out(edited.data(), qsizetype(edited.size()));
  // The filler is where the audio goes: an edit that moved or changed it would misplace the audio.
  if (!(before ? out.endsWith(filler) : out.startsWith(filler)))
    throw ETagError(
        QStringLiteral("The tag library wrote outside the tags of \"%1\"; the file is left unchanged").arg(AFileName));
  TRewritePlan plan;
  if (before) {
    plan.Write(out.chopped(kFillerSize));
    plan.Copy(AAudioBound, oldSize - AAudioBound);
  } else {
    plan.Copy(0, AAudioBound);
    plan.Write(out.sliced(kFillerSize));
  }
  TRewriteOptions options;
  options.ExpectedSize = oldSize;
  RewriteFile(AFileName, plan, options);
}
