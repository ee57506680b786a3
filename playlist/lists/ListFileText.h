#pragma once

// Reading and writing the bytes of list files: one size bound, one decoding rule, one writer.

#include "foundation/Exceptions.h"
#include "foundation/LineSink.h"
#include "foundation/TextLines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

/// A list file larger than this is no list: reading it would hold it whole in memory.
inline constexpr qint64 MaxListFileBytes = 64LL * 1024 * 1024;

/// A list file is larger than MaxListFileBytes.
TALVENOR_DECLARE_EXCEPTION(EListFileTooLarge, EFileError);

/// The lines of a list file: UTF-8 (with or without its mark), else the ANSI code page of the
/// version-1 form. Empty for a missing file or one that is not a regular file. With
/// WithoutFiles the "[Files]" section is left out before decoding (header-only reads).
/// Raises EListFileTooLarge.
TTextLines ReadListFileLines(const QString &FileName, bool WithoutFiles = false);

/// A list file's lines with the lines of its "[Files]" section apart.
struct TListFileText {
  /// The lines ReadListFileLines gives, but for those of the "[Files]" section (its own line
  /// stays): all of them when the file has no such section.
  TTextLines Lines;
  /// The lines of the "[Files]" section, still encoded: a list of many items is read one line at
  /// a time (TIniParser::ListLoadFromSection) instead of from its whole text decoded.
  TEncodedLines Items;
  bool HasItemsSection = false;
};

/// The file read as ReadListFileLines reads it (the same bound, the same decoding rule), its
/// "[Files]" section (the first, found by the one section rule) apart. Raises EListFileTooLarge.
TListFileText ReadListFile(const QString &FileName);

/// Writes the bytes as the whole new content of the file: an existing file through the rewrite
/// routine (beside, then renamed over it), a new one through a temporary file renamed into place;
/// the folder is made when missing. Raises EFileError; the old file is then untouched.
void WriteListFile(const QString &FileName, const QByteArray &Bytes);

/// The text as UTF-8 with its byte-order mark.
QByteArray ListTextUtf8(const QString &Text);
/// The lines, each ended by CR LF, as UTF-8 with its byte-order mark: the bytes ListTextUtf8
/// gives for the joined text, encoded into one buffer without the joined text.
QByteArray ListLinesUtf8(const QStringList &Lines);

/// The bytes ListLinesUtf8 gives, made from lines taken a few at a time or written into it piece
/// by piece: a long list is encoded while it is written instead of holding every line first.
class TListLinesUtf8 final : public TLineSink {
public:
  TListLinesUtf8();
  /// Room for this many bytes at once: a list saved again is about as long as before, and a
  /// buffer grown step by step to a long list's size is copied and faulted in afresh each time.
  void Reserve(qsizetype Bytes) { FBytes.reserve(Bytes); }
  /// Encodes the lines and empties the list (which keeps its room for the next lines).
  void Take(QStringList &Lines);
  void Add(const QStringList &Lines);
  /// The bytes so far (the encoder is empty afterwards).
  QByteArray TakeBytes();

  void Put(QStringView Text) override;
  void Put(QLatin1StringView Text) override;
  void EndLine() override;
  void PutLine(const QString &Line) override;
  bool IsEmpty() const override { return !FLines; }

private:
  QByteArray FBytes;
  /// The line being written (it keeps its room from line to line).
  QString FLine;
  qsizetype FLines = 0;
};

/// The text a string becomes in the ANSI code page and back; differs when the code page cannot
/// hold it.
bool AnsiCanHold(const QString &Text);
