#pragma once

// Where data objects write their text form: lines handed over piece by piece, so that a writer
// that goes straight into a file's bytes makes no string per line. TStringListSink gives the
// lines as a QStringList (the form every Write(QStringList &) hands out); a list file has its
// own sink that encodes as the pieces come (playlist/lists/ListFileText.h).

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstring>

/// Whether a unit below 14 (CR and LF among them) is in the text: looked for four units at a
/// time, as nearly no value holds one.
inline bool HasControlBelow14(QStringView Text) {
  const char16_t *p = Text.utf16();
  const qsizetype n = Text.size();
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    quint64 units;
    std::memcpy(&units, p + i, sizeof units);
    // A lane below 14 borrows into its top bit, which it does not have set itself.
    if ((units - 0x000E'000E'000E'000EULL) & ~units & 0x8000'8000'8000'8000ULL)
      return true;
  }
  for (; i < n; ++i)
    if (p[i] < 14)
      return true;
  return false;
}

/// Calls Part(First, Segment) for each line a key line's value takes: its line breaks (CR LF,
/// CR or LF) split it, the first segment goes after "Name=", each further one after a lone "="
/// (AppendKeyLine, Values.h).
template <class TPart>
void ForEachKeyLinePart(QStringView Value, TPart &&Part) {
  if (!HasControlBelow14(Value)) {
    Part(true, Value);
    return;
  }
  qsizetype start = 0;
  bool first = true;
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (c != u'\r' && c != u'\n')
      continue;
    Part(first, Value.sliced(start, i - start));
    first = false;
    if (c == u'\r' && i + 1 < Value.size() && Value[i + 1] == u'\n')
      ++i;
    start = i + 1;
  }
  Part(first, Value.sliced(start));
}

class TLineSink {
public:
  virtual ~TLineSink() = default;

  /// Appends text to the line being written.
  virtual void Put(QStringView Text) = 0;
  virtual void Put(QLatin1StringView Text) = 0;
  /// Ends the line being written (an empty one when nothing was put).
  virtual void EndLine() = 0;
  /// A whole line; only between lines (nothing put since the last EndLine).
  virtual void PutLine(const QString &Line);
  /// True until a line has been ended.
  virtual bool IsEmpty() const = 0;

  void Line(QLatin1StringView Head, QStringView Value) {
    Put(Head);
    Put(Value);
    EndLine();
  }
  void Lines(const QStringList &ALines);

  /// The key line "Name=Value", continued on "=" lines at the value's line breaks.
  void KeyLine(QLatin1StringView Name, QStringView Value);
  void KeyLine(QStringView Name, QStringView Value);

private:
  template <class TName>
  void keyLine(TName Name, QStringView Value);
};

/// Appends each line to a list as one string.
class TStringListSink final : public TLineSink {
public:
  explicit TStringListSink(QStringList &ALines) : FLines(ALines) {}

  void Put(QStringView Text) override { FLine.append(Text); }
  void Put(QLatin1StringView Text) override { FLine.append(Text); }
  void EndLine() override;
  void PutLine(const QString &Line) override { FLines.append(Line); }
  bool IsEmpty() const override { return FLines.isEmpty(); }

private:
  QStringList &FLines;
  /// The line being written; it keeps its room from line to line, and each line handed out is a
  /// copy of just its size.
  QString FLine;
};
