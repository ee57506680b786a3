#pragma once

// How a key line keeps the line breaks of its value. A value is written on as many lines as it
// has: "Key=" and its first segment, then one continuation line beginning with "=" per break, so
// that no value can start a key, an item or a section. The continuation line says which break
// it stands for, so every value reads back unit for unit:
//   "=" text             after CR LF (the only form files written before hold)
//   "=" SOH "n" text     after LF alone
//   "=" SOH "r" text     after CR alone
//   "=" SOH "=" text     after CR LF, when the text itself begins with SOH (U+0001)
// A continuation line of any other form is read as CR LF and its text as it stands, as before.

#include "foundation/LineEnds.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

/// Calls Part(First, Lead, Segment) for each line a key line's value takes: the first with the
/// lead "=" (it goes after the key), each further one with the continuation lead of the break
/// before it.
template <class TPart>
void ForEachKeyLinePart(QStringView Value, TPart &&Part) {
  const char16_t *const limit = Value.utf16() + Value.size();
  const char16_t *line = Value.utf16();
  QLatin1StringView lead("=");
  for (bool first = true;; first = false) {
    const TLineEnd<char16_t> end = FindLineEnd(line, limit);
    Part(first, lead, QStringView(line, end.End));
    if (end.End == limit)
      return;
    line = end.Next;
    if (!end.Crlf())
      lead = QLatin1StringView(*end.End == u'\n' ? "=\x01n" : "=\x01r");
    else if (line < limit && *line == u'\x01')
      lead = QLatin1StringView("=\x01=");
    else
      lead = QLatin1StringView("=");
  }
}

/// Appends to Value the break and the text of a continuation line (one that begins with "=").
void AppendContinuation(QString &Value, QStringView Line);
