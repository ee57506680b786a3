#pragma once

// Where data objects write their text form: lines handed over piece by piece, so that a writer
// that goes straight into a file's bytes makes no string per line. TStringListSink gives the
// lines as a QStringList (the form every Write(QStringList &) hands out); a list file has its
// own sink that encodes as the pieces come (playlist/lists/ListFileText.h).

#include "foundation/KeyLineBreaks.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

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

  /// The key line "Name=Value", continued on "=" lines at the value's line breaks
  /// (KeyLineBreaks.h).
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
