// TOggVorbis: reading pages, headers, comments and the stream length. Every length and count
// comes from the file and is checked against the bytes really there before it is used.
#include "media/OggVorbis.h"

#include "audio/ID3v2Size.h"
#include "foundation/Text_Functions.h"

#include <QBuffer>
#include <QFile>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using ogg::Le32;

bool readAt(QIODevice &device, qint64 pos, qint64 count, QByteArray &out) {
  out.resize(qsizetype(count));
  return device.seek(pos) && device.read(out.data(), count) == count;
}

// The page header at `pos`, with its segment table.
bool readPageHeader(QIODevice &device, qint64 pos, ogg::PageHeader &page) {
  QByteArray head;
  if (!readAt(device, pos, 27, head) || std::memcmp(head.constData(), "OggS", 4) != 0 || head[4] != 0)
    return false;
  QByteArray whole;
  const int segments = static_cast<unsigned char>(head[26]);
  return readAt(device, pos, 27 + segments, whole) && ogg::ParsePageHeader(whole.constData(), whole.size(), page);
}

// UTF-8 as the standard has it (one to four bytes), plus the surrogate halves in three bytes each
// that the program's earlier writer produced; nullopt for anything else.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = p[i];
    int extra;
    char32_t cp;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else
      return std::nullopt;
    if (i + extra >= n)
      return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return std::nullopt;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF)
      return std::nullopt;
    if (cp >= 0x10000) {
      out += QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out += QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out += QChar(char16_t(cp));  // a lone surrogate half here pairs with its neighbour in UTF-16
    }
    i += extra + 1;
  }
  return out;
}

QByteArray trimmedBytes(const QByteArray &raw) {
  qsizetype begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
    --end;
  return raw.mid(begin, end - begin);
}

QString decodeText(const QByteArray &bytes) {
  if (auto text = decodeUtf8(bytes))
    return *text;
  return AnsiToString(bytes);
}

TOggComment parseComment(const QByteArray &raw) {
  TOggComment c;
  c.Raw = raw;
  const QByteArray text = trimmedBytes(raw);
  const qsizetype eq = text.indexOf('=');
  c.HasEquals = eq >= 0;
  if (c.HasEquals) {
    c.Name = AsciiUpper(text.left(eq));
    c.Value = decodeText(text.mid(eq + 1));
  } else {
    c.Value = decodeText(text);
  }
  return c;
}

// The comment list of a whole comment packet; TagEnd stays -1 when it does not read to its end.
void parseComments(TOggFileInfo &info) {
  const QByteArray &p = info.CommentPacket;
  const qint64 size = p.size();
  qint64 pos = 7;
  auto take32 = [&](quint32 &v) {
    if (size - pos < 4)
      return false;
    v = Le32(p.constData() + pos);
    pos += 4;
    return true;
  };
  quint32 vendorLength = 0, count = 0;
  if (!take32(vendorLength) || vendorLength > size - pos)
    return;
  info.VendorRaw = p.mid(pos, vendorLength);
  pos += vendorLength;
  if (!take32(count))
    return;
  // Each comment takes at least its 4-byte length: a larger count cannot be true.
  if (count > (size - pos) / 4)
    return;
  info.Comments.reserve(count);
  for (quint32 i = 0; i < count; ++i) {
    quint32 length = 0;
    if (!take32(length) || length > size - pos)
      return;
    info.Comments.push_back(parseComment(p.mid(pos, length)));
    pos += length;
  }
  info.TagEnd = pos;
}

// Collects the packet that begins the page at `pos`, across continued pages of the same stream.
void readCommentPacket(QIODevice &device, TOggFileInfo &info) {
  const ogg::PageHeader &second = info.SecondPage;
  if (second.serial != info.FirstPage.serial || (second.type & ogg::kContinued))
    return;
  QByteArray packet;
  qint64 pagePos = info.SecondPagePos;
  ogg::PageHeader page = second;
  bool firstPage = true;
  for (;;) {
    qint64 bodyPos = pagePos + page.HeaderSize();
    qint64 taken = 0;
    bool complete = false;
    for (char v : page.lacing) {
      taken += static_cast<unsigned char>(v);
      if (static_cast<unsigned char>(v) < 255) {
        complete = true;
        break;
      }
    }
    if (taken > info.FileSize - bodyPos)
      return;
    QByteArray part;
    if (!readAt(device, bodyPos, taken, part))
      return;
    packet += part;
    if (complete) {
      info.CommentInSecondPage = firstPage;
      break;
    }
    // The packet goes on in the next page of this stream, which must say it continues one.
    qint64 next = pagePos + page.PageSize();
    ogg::PageHeader following;
    for (;;) {
      if (next >= info.FileSize || !readPageHeader(device, next, following))
        return;
      if (following.serial == info.FirstPage.serial)
        break;
      next += following.PageSize();
    }
    if (!(following.type & ogg::kContinued))
      return;
    pagePos = next;
    page = following;
    firstPage = false;
  }
  if (packet.size() < 7 || packet[0] != 3 || std::memcmp(packet.constData() + 1, "vorbis", 6) != 0)
    return;
  info.HasCommentHeader = true;
  info.CommentPacket = packet;
  parseComments(info);
}

// The granule of the stream's last page: the last whole page with the stream's serial, a right
// checksum and a granule other than -1 within the file's tail (a few of the largest pages).
qint64 findSamples(QIODevice &device, const TOggFileInfo &info) {
  const qint64 start = std::max(info.ID3v2Size, info.FileSize - 4 * ogg::kMaxPageSize);
  QByteArray tail;
  if (!readAt(device, start, info.FileSize - start, tail))
    return 0;
  for (qint64 pos = tail.size() - 27; pos >= 0; --pos) {
    if (tail[pos] != 'O' || std::memcmp(tail.constData() + pos, "OggS", 4) != 0)
      continue;
    ogg::PageHeader page;
    if (ogg::CheckedPageAt(tail.constData() + pos, tail.size() - pos, page) == 0)
      continue;
    if (page.serial == info.FirstPage.serial && page.granule != -1)
      return page.granule > 0 ? page.granule : 0;
  }
  return 0;
}

}  // namespace

bool TOggVorbis::ReadFileInfo(QIODevice &device, TOggFileInfo &info) {
  info = TOggFileInfo();
  info.FileSize = device.size();
  QByteArray head;
  const qint64 headSize = std::min<qint64>(10, info.FileSize);
  if (!readAt(device, 0, headSize, head))
    return false;
  info.ID3v2Size = ID3v2TagSize(head.constData(), head.size(), info.FileSize);

  if (!readPageHeader(device, info.ID3v2Size, info.FirstPage))
    return false;
  // The identification header is the first packet and is 30 bytes long.
  const qint64 idPos = info.ID3v2Size + info.FirstPage.HeaderSize();
  QByteArray id;
  if (!readAt(device, idPos, 30, id) || id[0] != 1 || std::memcmp(id.constData() + 1, "vorbis", 6) != 0)
    return false;
  info.Channels = static_cast<unsigned char>(id[11]);
  info.SampleRate = Le32(id.constData() + 12);
  info.BitRateNominal = qint32(Le32(id.constData() + 20));

  // The first page holds only the identification header; the second follows it.
  info.SecondPagePos = info.ID3v2Size + info.FirstPage.PageSize();
  if (readPageHeader(device, info.SecondPagePos, info.SecondPage))
    readCommentPacket(device, info);
  info.Samples = findSamples(device, info);
  return true;
}

QString TOggVorbis::LookupComment(const std::vector<TOggComment> &Comments, const QByteArray &Name) {
  QString value;
  for (const TOggComment &c : Comments)
    if (c.HasEquals && c.Name == Name)
      value = c.Value;  // an empty value removes the name, a later one sets it again
  return value;
}

void TOggVorbis::TakeFileInfo(const TOggFileInfo &info, bool ReadTags) {
  FFileSize = info.FileSize;
  FChannelModeID = info.Channels;
  FSampleRate = info.SampleRate;
  FBitRateNominal = info.BitRateNominal > 0 ? int(std::lround(info.BitRateNominal / 1000.0)) : 0;
  FSamples = info.Samples;
  FID3v2Size = info.ID3v2Size;
  FVendor = decodeText(info.VendorRaw);
  for (const TOggComment &c : info.Comments)
    if (!c.HasEquals && FVendor.isEmpty())
      FVendor = c.Value;
  if (!ReadTags)
    return;
  for (const TOggComment &c : info.Comments)
    if (c.HasEquals && !c.Value.isEmpty())
      isValidTag = true;
  for (const FieldName &f : Fields())
    this->*f.Field = LookupComment(info.Comments, QByteArray(f.Name));
}

bool TOggVorbis::LoadOgg(QIODevice &Device, bool ReadTags) {
  Reset();
  TOggFileInfo info;
  if (!ReadFileInfo(Device, info))
    return false;
  TakeFileInfo(info, ReadTags);
  return true;
}

bool TOggVorbis::LoadOgg(const QString &FileName, bool ReadTags) {
  Reset();
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return LoadOgg(file, ReadTags);
}
