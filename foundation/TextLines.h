#pragma once

// The lines of a text as views, handed through the section/ID readers without a string per line.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

/// Lines to read: views either of one text this object holds (FromText) or of a list of strings
/// the caller keeps alive while the lines are read (the implicit conversion, for every caller that
/// has its lines as a QStringList already). Not copyable: the views belong to the text held here.
class TTextLines {
public:
  TTextLines() = default;
  TTextLines(const QStringList &Lines);  // NOLINT(google-explicit-constructor): lists read as they are
  TTextLines(TTextLines &&) = default;
  TTextLines &operator=(TTextLines &&) = default;
  TTextLines(const TTextLines &) = delete;
  TTextLines &operator=(const TTextLines &) = delete;

  /// The lines of Text split as StringsFromText splits them (CR LF, CR or LF each end a line).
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
