// TOggVorbis::SaveTag: a new comment header in the second page, the rest of the file unchanged.
#include "media/OggVorbis.h"

#include "foundation/File_Rewrite.h"

#include <QFile>

#include <cstring>

namespace {

using ogg::Le32Bytes;

[[noreturn]] void refuse(const QString &file, const QString &why) {
  throw EOggVorbisError(QStringLiteral("The Vorbis comments of \"%1\" cannot be written: %2").arg(file, why));
}

// The stored comment with its name in upper case and every other byte as it was.
QByteArray upperCasedRaw(const TOggComment &c) {
  QByteArray raw = c.Raw;
  const qsizetype eq = raw.indexOf('=');
  // Without '=' or with '=' as the first byte there is no name to change, and the bytes stay as
  // they are.
  if (eq > 0)
    raw.replace(0, eq, AsciiUpper(raw.left(eq)));
  return raw;
}

}  // namespace

// Returns false when the file cannot be opened or ReadFileInfo fails; later failures throw
// EOggVorbisError, and nothing is written before RewriteFile at the end.
bool TOggVorbis::SaveTag(const QString &FileName, bool KeepFileTime) {
  TOggFileInfo info;
  {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || !ReadFileInfo(file, info))
      return false;
  }
  if (!info.HasCommentHeader)
    refuse(FileName, QStringLiteral("the second page does not begin with a comment header"));
  if (!info.CommentInSecondPage)
    refuse(FileName, QStringLiteral("the comment header goes on over several pages"));
  if (info.TagEnd < 0)
    refuse(FileName, QStringLiteral("the comment header is damaged"));
  try {
    CheckRewritable(FileName);
  } catch (const EFileRewriteError &e) {
    throw EOggVorbisError(e.message());
  }

  // Edited fields replace every comment of their name at the place of the first one (new names
  // go to the end); all other comments stay as they are.
  std::vector<QByteArray> entries;
  std::vector<QByteArray> entryNames;
  // The two lists share one index, so an entry added to or erased from one must be treated alike
  // in the other. A comment without '=' gets an empty name, which keeps it out of the matching.
  for (const TOggComment &c : info.Comments) {
    entries.push_back(upperCasedRaw(c));
    entryNames.push_back(c.HasEquals ? c.Name : QByteArray());
  }
  for (const FieldName &f : Fields()) {
    const QByteArray name(f.Name);
    const QString &value = this->*f.Field;
    // A field equal to its stored value is skipped, so repeated comments of that name survive. An
    // emptied field gives an empty fresh, and the loop then erases every entry of its name.
    if (value == LookupComment(info.Comments, name))
      continue;
    const QByteArray fresh = value.isEmpty() ? QByteArray() : name + '=' + value.toUtf8();
    bool placed = false;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entryNames[i] != name)
        continue;
      if (!placed && !fresh.isEmpty()) {
        entries[i] = fresh;
        placed = true;
      } else {
        entries.erase(entries.begin() + qsizetype(i));
        entryNames.erase(entryNames.begin() + qsizetype(i));
        // The next entry has moved into slot i. At i = 0 the index wraps, and the loop's increment
        // brings it back to 0.
        --i;
      }
    }
    if (!placed && !fresh.isEmpty()) {
      entries.push_back(fresh);
      entryNames.push_back(name);
    }
  }

  QByteArray packet = info.CommentPacket.left(7);
  packet += Le32Bytes(quint32(info.VendorRaw.size())) + info.VendorRaw + Le32Bytes(quint32(entries.size()));
  for (const QByteArray &e : entries)
    packet += Le32Bytes(quint32(e.size())) + e;
  packet += info.CommentPacket.mid(info.TagEnd);  // the framing bit and whatever followed

  // The second page: the new packet's lacing, then the page's other lacing values as they were.
  const ogg::PageHeader &old = info.SecondPage;
  qsizetype firstPacketValues = 0;
  // A lacing value below 255 ends a packet: 600 bytes are stored as 255, 255, 90, so the scan
  // stops at index 2 and the packet owns 3 values. This relies on the packet ending in this page,
  // as required above.
  while (static_cast<unsigned char>(old.lacing[firstPacketValues]) == 255)
    ++firstPacketValues;
  ++firstPacketValues;
  const QByteArray restLacing = old.lacing.mid(firstPacketValues);
  // A multiple of 255 still needs a closing 0: 510 bytes give 255, 255, 0. Hence the + 1 in the
  // test against 255, the most lacing values a page can hold.
  const qint64 fullSegments = packet.size() / 255;
  if (fullSegments + 1 + restLacing.size() > 255)
    refuse(FileName, QStringLiteral("the new comment header (%1 bytes) does not fit in one page").arg(packet.size()));
  ogg::PageHeader page = old;
  page.lacing = QByteArray(qsizetype(fullSegments), char(255)) + char(packet.size() % 255) + restLacing;

  const qint64 bodyPos = info.SecondPagePos + old.HeaderSize();
  const qint64 oldPacketSize = info.CommentPacket.size();
  const qint64 restSize = old.BodySize() - oldPacketSize;
  QByteArray rest;
  {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(bodyPos + oldPacketSize))
      refuse(FileName, file.errorString());
    rest = file.read(restSize);
    if (rest.size() != restSize)
      refuse(FileName, QStringLiteral("the second page is cut short"));
  }
  QByteArray newPage = ogg::BuildPageHeader(page) + packet + rest;
  // The checksum covers the whole page, so it is computed after the join and then stored at byte
  // 22 of the header.
  const quint32 crc = ogg::PageCrc(newPage.constData(), newPage.size());
  std::memcpy(newPage.data() + 22, Le32Bytes(crc).constData(), 4);

  // The new packet stays within one page, so later pages keep their sequence numbers and checksums
  // and can be copied as they are.
  TRewritePlan plan;
  plan.Copy(0, info.SecondPagePos);
  plan.Write(newPage);
  const qint64 pageEnd = info.SecondPagePos + old.PageSize();
  plan.Copy(pageEnd, info.FileSize - pageEnd);
  TRewriteOptions options;
  options.KeepModificationTime = KeepFileTime;
  options.ExpectedSize = info.FileSize;
  try {
    RewriteFile(FileName, plan, options);
  } catch (const EFileRewriteError &e) {
    throw EOggVorbisError(e.message());
  }
  return true;
}
