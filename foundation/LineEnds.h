#pragma once

// The one rule for where a line of text ends: CR LF, CR or LF each end a line. Every reader that
// splits text or bytes into lines goes through here, so that no two of them split one text apart.

#include <QStringView>

/// A line that begins at some From: its text is [From, End), the next line begins at Next.
template <typename TChar>
struct TLineEnd {
  /// At the line's break, or at the limit for a last line without one.
  const TChar *End;
  /// Past the break (two characters for CR LF, else one); the limit after the last line.
  const TChar *Next;
  bool Crlf() const { return Next - End == 2; }
};

/// The end of the line that begins at From, in text that ends at Limit. TChar is char for bytes
/// (a break is one byte in UTF-8 and in the ANSI code pages alike, never part of a character) or
/// char16_t for UTF-16.
template <typename TChar>
constexpr TLineEnd<TChar> FindLineEnd(const TChar *From, const TChar *Limit) {
  const TChar *end = From;
  while (end < Limit && *end != TChar('\r') && *end != TChar('\n'))
    ++end;
  if (end == Limit)
    return {end, end};
  return {end, end + (*end == TChar('\r') && end + 1 < Limit && end[1] == TChar('\n') ? 2 : 1)};
}

/// Calls Take(QStringView Line) for each line of Text in order; a final break adds no empty line.
template <class TTake>
void ForEachTextLine(QStringView Text, TTake &&Take) {
  const char16_t *const limit = Text.utf16() + Text.size();
  for (const char16_t *line = Text.utf16(); line < limit;) {
    const TLineEnd<char16_t> end = FindLineEnd(line, limit);
    Take(QStringView(line, end.End));
    line = end.Next;
  }
}
