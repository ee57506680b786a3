#include "playlist/lists/ListFileText.h"

#include "foundation/File_Functions.h"
#include "foundation/File_Rewrite.h"
#include "foundation/LineEnds.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>
#include <utility>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

/// Where the "[Files]" section is: its own line begins at head, its lines are [from, to) up to
/// the next section line or the end. Both are found by the one section rule (IsSectionLine,
/// Text_Functions.h) on the lines the text is split into (FindLineEnd, LineEnds.h); only a
/// line holding "[" can be a section line, so only those lines are looked at and decoded.
struct TFilesSection {
  qsizetype head = -1, from = 0, to = 0;
  bool found() const { return head >= 0; }
};

TFilesSection findFilesSection(const QByteArray &bytes, bool ansi) {
  const char *const data = bytes.constData(), *const limit = data + bytes.size();
  TFilesSection section;
  for (const char *line = data; line < limit;) {
    const TLineEnd<char> end = FindLineEnd(line, limit);
    if (std::memchr(line, '[', size_t(end.End - line))) {
      const QString text = EncodedLineToString(QByteArrayView(line, end.End), ansi);
      if (!section.found() && IsSectionLineOf(text, u"Files")) {
        section.head = line - data;
        section.from = end.Next - data;
      } else if (section.found() && IsSectionLine(text)) {
        section.to = line - data;
        return section;
      }
    }
    line = end.Next;
  }
  if (section.found())
    section.to = bytes.size();
  return section;
}

/// The bytes of a list file (without the mark of UTF-8) and whether they are in the ANSI code
/// page; none for a missing file or one that is not a regular file. Raises EListFileTooLarge.
QByteArray readListFileBytes(const QString &FileName, bool &ansi) {
  ansi = false;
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
  ansi = !bom && !QByteArrayView(bytes).isValidUtf8();
  return bytes;
}

TTextLines decodeLines(const QByteArray &bytes, bool ansi) {
  return TTextLines::FromText(ansi ? AnsiToString(bytes) : QString::fromUtf8(bytes));
}

}  // namespace

TTextLines ReadListFileLines(const QString &FileName, bool WithoutFiles) {
  bool ansi = false;
  QByteArray bytes = readListFileBytes(FileName, ansi);
  if (WithoutFiles) {
    const TFilesSection files = findFilesSection(bytes, ansi);
    if (files.found())
      bytes = bytes.left(files.head) + bytes.mid(files.to);
  }
  return decodeLines(bytes, ansi);
}

TListFileText ReadListFile(const QString &FileName) {
  bool ansi = false;
  const QByteArray bytes = readListFileBytes(FileName, ansi);
  const TFilesSection files = findFilesSection(bytes, ansi);
  TListFileText text;
  if (!files.found()) {
    text.Lines = decodeLines(bytes, ansi);
    return text;
  }
  text.Lines = decodeLines(bytes.left(files.from) + bytes.mid(files.to), ansi);
  text.Items = TEncodedLines(bytes, files.from, files.to, ansi);
  text.HasItemsSection = true;
  return text;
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
