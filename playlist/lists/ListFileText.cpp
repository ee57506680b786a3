#include "playlist/lists/ListFileText.h"

#include "foundation/File_Functions.h"
#include "foundation/File_Rewrite.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

/// A line of the file's bytes as text, decoded as the whole file is.
QString lineText(const char *p, qsizetype len, bool ansi) {
  return ansi ? AnsiToString(QByteArray(p, len)) : QString::fromUtf8(p, len);
}

/// The bytes without the "[Files]" section (its header line up to the next section line), both
/// found by the one section rule (IsSectionLine, Text_Functions.h) on the lines the text is split
/// into (CR LF, CR or LF end a line). Only a line holding "[" can be a section line: the others
/// are never decoded.
QByteArray withoutFilesSection(const QByteArray &bytes, bool ansi) {
  const char *data = bytes.constData();
  const qsizetype size = bytes.size();
  QByteArray out;
  qsizetype pos = 0, keepFrom = 0;
  bool skipping = false;
  while (pos < size) {
    qsizetype end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n')
      ++end;
    const char *line = data + pos;
    const qsizetype len = end - pos;
    if (std::memchr(line, '[', size_t(len))) {
      const QString text = lineText(line, len, ansi);
      if (!skipping && IsSectionLineOf(text, u"Files")) {
        out.append(data + keepFrom, pos - keepFrom);
        skipping = true;
      } else if (skipping && IsSectionLine(text)) {
        skipping = false;
        keepFrom = pos;
      }
    }
    pos = end + (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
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
  // Version-1 lists are in the ANSI code page; a file with the mark stays UTF-8 whatever it holds.
  const bool bom = bytes.startsWith(kUtf8Bom);
  if (bom)
    bytes.remove(0, kUtf8Bom.size());
  const bool ansi = !bom && !QByteArrayView(bytes).isValidUtf8();
  if (WithoutFiles)
    bytes = withoutFilesSection(bytes, ansi);
  QString text = ansi ? AnsiToString(bytes) : QString::fromUtf8(bytes);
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

TListLinesUtf8::TListLinesUtf8() : FBytes(kUtf8Bom) {}

void TListLinesUtf8::Take(QStringList &Lines) {
  Add(Lines);
  Lines.clear();
}

void TListLinesUtf8::Add(const QStringList &Lines) {
  for (const QString &line : Lines)
    PutLine(line);
}

void TListLinesUtf8::Put(QStringView Text) { FLine.append(Text); }

void TListLinesUtf8::Put(QLatin1StringView Text) { FLine.append(Text); }

// Each line alone, as in the joined text: a lone surrogate at a line's end is replaced there too,
// where the CR that follows it ends the pair just the same.
void TListLinesUtf8::EndLine() {
  FBytes.append(FLine.toUtf8()).append("\r\n", 2);
  FLine.truncate(0);
  ++FLines;
}

void TListLinesUtf8::PutLine(const QString &Line) {
  FBytes.append(Line.toUtf8()).append("\r\n", 2);
  ++FLines;
}

QByteArray TListLinesUtf8::TakeBytes() {
  FLines = 0;
  return std::exchange(FBytes, QByteArray());
}

bool AnsiCanHold(const QString &Text) { return AnsiToString(StringToAnsi(Text)) == Text; }
