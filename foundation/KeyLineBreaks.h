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

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <algorithm>

/// Calls Part(First, Lead, Segment) for each line a key line's value takes: the first with the
/// lead "=" (it goes after the key), each further one with the continuation lead of the break
/// before it.
template <class TPart>
void ForEachKeyLinePart(QStringView Value, TPart &&Part) {
  const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
  qsizetype start = 0;
  QLatin1StringView lead("=");
  bool first = true;
  for (auto it = std::find_if(Value.begin(), Value.end(), isBreak); it != Value.end();
       it = std::find_if(Value.begin() + start, Value.end(), isBreak)) {
    const qsizetype at = it - Value.begin();
    Part(first, lead, Value.sliced(start, at - start));
    first = false;
    const bool crlf = *it == u'\r' && at + 1 < Value.size() && Value[at + 1] == u'\n';
    start = at + (crlf ? 2 : 1);
    if (!crlf)
      lead = QLatin1StringView(*it == u'\n' ? "=\x01n" : "=\x01r");
    else if (start < Value.size() && Value[start] == u'\x01')
      lead = QLatin1StringView("=\x01=");
    else
      lead = QLatin1StringView("=");
  }
  Part(first, lead, Value.sliced(start));
}

/// Appends to Value the break and the text of a continuation line (one that begins with "=").
void AppendContinuation(QString &Value, QStringView Line);
