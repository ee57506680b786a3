/*
 * Composes whole lines and key lines from a sink's Put and EndLine, and collects finished lines
 * into a list.
 */
#include "foundation/LineSink.h"

void TLineSink::PutLine(const QString &Line) {
  Put(QStringView(Line));
  EndLine();
}

void TLineSink::Lines(const QStringList &ALines) {
  for (const QString &line : ALines)
    PutLine(line);
}

template <class TName>
void TLineSink::keyLine(TName Name, QStringView Value) {
  ForEachKeyLinePart(Value, [&](bool First, QLatin1StringView Lead, QStringView Segment) {
    if (First)
      Put(Name);
    Put(Lead);
    Put(Segment);
    EndLine();
  });
}

void TLineSink::KeyLine(QLatin1StringView Name, QStringView Value) { keyLine(Name, Value); }

void TLineSink::KeyLine(QStringView Name, QStringView Value) { keyLine(Name, Value); }

void TStringListSink::EndLine() {
  // Appending FLine itself would share its buffer with the list, and the next change to FLine
  // would have to detach.
  FLines.append(QString(FLine.constData(), FLine.size()));
  FLine.truncate(0);
}
