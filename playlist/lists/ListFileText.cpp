#include "playlist/lists/ListFileText.h"

#include "foundation/File_Functions.h"
#include "foundation/File_Rewrite.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <utility>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool isSectionLine(const char *p, qsizetype len) { return len > 0 && p[0] == '['; }

/// "[Files]" ignoring case, with or without a CR before the LF.
bool isFilesLine(const char *p, qsizetype len) {
  if (len > 0 && p[len - 1] == '\r')
    --len;
  return len == 7 && qstrnicmp(p, "[Files]", 7) == 0;
}

/// The bytes without the "[Files]" section (its header line up to the next section line).
QByteArray withoutFilesSection(const QByteArray &bytes) {
  const char *data = bytes.constData();
  const qsizetype size = bytes.size();
  QByteArray out;
  qsizetype pos = 0, keepFrom = 0;
  bool skipping = false;
  while (pos < size) {
    qsizetype end = bytes.indexOf('\n', pos);
    if (end < 0)
      end = size;
    const char *line = data + pos;
    const qsizetype len = end - pos;
    if (!skipping && isFilesLine(line, len)) {
      out.append(data + keepFrom, pos - keepFrom);
      skipping = true;
    } else if (skipping && isSectionLine(line, len)) {
      skipping = false;
      keepFrom = pos;
    }
    pos = end + 1;
  }
  if (!skipping)
    out.append(data + keepFrom, size - keepFrom);
  return out;
}

}  // namespace

TTextLines ReadListFileLines(const QString &FileName, bool WithoutFiles) {
  const QFileInfo info(FileName);
  if (FileName.isEmpty() || !info.isFile())
    return {};
  if (info.size() > MaxListFileBytes)
    throw EListFileTooLarge(QStringLiteral("The list file \"%1\" is too large (%2 bytes, at most %3)")
                                .arg(FileName)
                                .arg(info.size())
                                .arg(MaxListFileBytes));
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // At most one byte past the size seen (never a buffer of the bound): a file that grew past the
  // bound meanwhile is still refused.
  QByteArray bytes = file.read(info.size() + 1);
  while (!file.atEnd() && bytes.size() <= MaxListFileBytes) {
    const QByteArray more = file.read(qMin<qint64>(1 << 20, MaxListFileBytes + 1 - bytes.size()));
    if (more.isEmpty())
      break;
    bytes += more;
  }
  if (bytes.size() > MaxListFileBytes)
    throw EListFileTooLarge(QStringLiteral("The list file \"%1\" is too large").arg(FileName));
  if (WithoutFiles)
    bytes = withoutFilesSection(bytes);
  const bool bom = bytes.startsWith(kUtf8Bom);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes).sliced(bom ? kUtf8Bom.size() : 0));
  // Version-1 lists are in the ANSI code page; a file with the mark stays UTF-8 whatever it holds.
  if (utf8.hasError() && !bom)
    text = AnsiToString(bytes);
  return TTextLines::FromText(std::move(text));
}

void WriteListFile(const QString &FileName, const QByteArray &Bytes) {
  if (TFileUtil::FileExists(FileName)) {
    TRewritePlan plan;
    plan.Write(Bytes);
    RewriteFile(FileName, plan);
    return;
  }
  if (!TFileUtil::CreateFolder(TFileUtil::GetFolder(FileName)))
    throw EFileError(QStringLiteral("Cannot create the folder of \"%1\"").arg(FileName));
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
    throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

QByteArray ListTextUtf8(const QString &Text) { return kUtf8Bom + Text.toUtf8(); }

QByteArray ListLinesUtf8(const QStringList &Lines) {
  TListLinesUtf8 bytes;
  bytes.Add(Lines);
  return bytes.TakeBytes();
}

TListLinesUtf8::TListLinesUtf8()
    : FBytes(kUtf8Bom), FData(FBytes.data()), FSize(kUtf8Bom.size()), FRoom(FBytes.size()) {}

void TListLinesUtf8::Take(QStringList &Lines) {
  Add(Lines);
  Lines.clear();
}

void TListLinesUtf8::Add(const QStringList &Lines) {
  qsizetype chars = 0;
  for (const QString &line : Lines)
    chars += line.size() + 2;
  room(chars);
  for (const QString &line : Lines)
    PutLine(line);
}

void TListLinesUtf8::grow(qsizetype Units) {
  // A UTF-16 unit takes at most three bytes; the room grows by at least half (few copies for a
  // long list) and what is left unwritten is cut in TakeBytes.
  const qsizetype need = FSize + 3 * Units + 2;
  FBytes.resize(std::max(need, FBytes.size() + FBytes.size() / 2));
  FData = FBytes.data();
  FRoom = FBytes.size();
}

// Each line alone: a lone surrogate at a line's end is replaced as in the joined text, where the
// CR that follows it ends the pair just the same. The rest of a line from its first unit that is
// not ASCII goes through the same conversion as the joined text (which writes "?" for a lone
// surrogate).
void TListLinesUtf8::Put(QStringView Text) {
  if (FInTail) {
    FTail.append(Text);
    return;
  }
  const QChar *p = Text.data();
  const qsizetype n = Text.size();
  char *out = room(n);
  qsizetype i = 0;
  // Most of a list is ASCII: copied eight or four units at a time while they are, then unit by
  // unit.
#if defined(__SSE2__)
  const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
  for (; i + 8 <= n; i += 8, out += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128())) != 0xFFFF)
      break;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
  }
#endif
  for (; i + 4 <= n; i += 4, out += 4) {
    quint64 units;
    std::memcpy(&units, p + i, sizeof units);
    if (units & 0xFF80'FF80'FF80'FF80ULL)
      break;
    for (int k = 0; k < 4; ++k)
      out[k] = char(p[i + k].unicode());
  }
  while (i < n && p[i].unicode() < 0x80)
    *out++ = char(p[i++].unicode());
  FSize = out - FData;
  if (i < n) {
    FTail.append(Text.sliced(i));
    FInTail = true;
  }
}

void TListLinesUtf8::Put(QLatin1StringView Text) {
  if (FInTail) {
    FTail.append(Text);
    return;
  }
  const char *p = Text.data();
  const qsizetype n = Text.size();
  char *out = room(n);
  qsizetype i = 0;
  while (i < n && uchar(p[i]) < 0x80)
    *out++ = p[i++];
  FSize = out - FData;
  if (i < n) {
    FTail.append(Text.sliced(i));
    FInTail = true;
  }
}

void TListLinesUtf8::EndLine() {
  if (FInTail) {
    const QByteArray rest = FTail.toUtf8();
    char *out = room((rest.size() + 2) / 3);
    out = std::copy(rest.cbegin(), rest.cend(), out);
    FSize = out - FData;
    FTail.truncate(0);
    FInTail = false;
  }
  char *out = room(0);
  out[0] = '\r';
  out[1] = '\n';
  FSize += 2;
  ++FLines;
}

void TListLinesUtf8::PutLine(const QString &Line) {
  Put(QStringView(Line));
  EndLine();
}

QByteArray TListLinesUtf8::TakeBytes() {
  FBytes.truncate(FSize);
  FData = nullptr;
  FSize = FRoom = 0;
  FLines = 0;
  return std::exchange(FBytes, QByteArray());
}

bool AnsiCanHold(const QString &Text) { return AnsiToString(StringToAnsi(Text)) == Text; }
