#pragma once

// The lines of a text as views, handed through the section/ID readers without a string per line.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

/// Lines to read: views either of one text this object holds (FromText) or of a list of strings
/// it borrows. Not copyable: the views belong to the text held here.
class TTextLines {
public:
  TTextLines() = default;
  /// Views of Lines, which the caller keeps alive and unchanged while these are read: said where
  /// it is done, and never of a temporary list (whose views would dangle at once).
  explicit TTextLines(const QStringList &Lines);
  TTextLines(const QStringList &&Lines) = delete;
  TTextLines(TTextLines &&) = default;
  TTextLines &operator=(TTextLines &&) = default;
  TTextLines(const TTextLines &) = delete;
  TTextLines &operator=(const TTextLines &) = delete;

  /// The lines of Text split as StringsFromText splits them (ForEachTextLine, LineEnds.h).
  static TTextLines FromText(QString Text);

  qsizetype size() const { return qsizetype(FLines.size()); }
  bool isEmpty() const { return FLines.empty(); }
  QStringView operator[](qsizetype Index) const { return FLines[size_t(Index)]; }
  QStringView at(qsizetype Index) const { return FLines[size_t(Index)]; }
  /// A string of its own per line.
  QStringList ToStringList() const;

private:
  QString FText;
  std::vector<QStringView> FLines;
};

/// Lines of encoded text, a range of bytes in UTF-8 or (Ansi) the ANSI code page, split as
/// TTextLines::FromText splits text and decoded one at a time as a reader reaches them: the
/// items of a long list are read without their whole text decoded at once, which would take
/// twice the file's bytes beside them.
class TEncodedLines {
public:
  TEncodedLines() = default;
  /// Bytes [From, To) of Bytes, which this object shares.
  TEncodedLines(QByteArray Bytes, qsizetype From, qsizetype To, bool Ansi)
      : FBytes(std::move(Bytes)), FFrom(From), FTo(To), FAnsi(Ansi) {}

  /// Reads the lines in order.
  class Reader {
  public:
    explicit Reader(const TEncodedLines &Lines);
    /// The next line, decoded (valid until the next call); false after the last.
    bool Next(QStringView &Line);
    /// The line Next gives next begins with Ch (an ASCII character).
    bool NextStartsWith(char Ch) const { return FPos < FEnd && *FPos == Ch; }

  private:
    const char *FPos, *FEnd;
    bool FAnsi;
    QString FLine;
  };

private:
  QByteArray FBytes;
  qsizetype FFrom = 0, FTo = 0;
  bool FAnsi = false;
};
