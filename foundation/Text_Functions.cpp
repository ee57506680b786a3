// Text and string-list helpers.
#include "foundation/Text_Functions.h"

#include "foundation/LineEnds.h"
#include "foundation/TextLines.h"

#include "foundation/Exceptions.h"
#include "foundation/Values.h"

#include <QCollator>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {

/// Stands in for an escaped delimiter while a text is split.
constexpr QChar kPlaceholder(29);

// Limits a zero-based position or a count to 0..size, so that out-of-range arguments shorten the
// result instead of failing.
qsizetype clampPos(qsizetype pos, qsizetype size) { return std::clamp<qsizetype>(pos, 0, size); }

}  // namespace

qsizetype StrLength(const QString &s) { return s.size(); }

// The clamp matters for a negative N: QString::left would return the whole text for it, here it
// gives an empty one.
QString StrLeft(const QString &s, qsizetype N) { return s.left(clampPos(N, s.size())); }

QString StrRight(const QString &s, qsizetype N) { return s.right(clampPos(N, s.size())); }

QString StrFrom(const QString &s, qsizetype Pos) { return s.mid(clampPos(Pos, s.size())); }

QString StrCopy(const QString &s, qsizetype Pos, qsizetype Count) {
  const qsizetype from = clampPos(Pos, s.size());
  // Count is limited to what follows from: with 5 characters, Pos 3 and Count 10 it becomes 2. A
  // negative Count gives an empty text, where mid would take it as "up to the end".
  return s.mid(from, clampPos(Count, s.size() - from));
}

QString StrCopyRange(const QString &s, qsizetype From, qsizetype To) {
  // From and To are one-based and both included: 2 and 4 on "abcdef" become StrCopy(s, 1, 3),
  // which is "bcd". A To before From gives an empty text.
  const qsizetype from = qMax<qsizetype>(From, 1);
  return StrCopy(s, from - 1, To - from + 1);
}

qsizetype StrIndexOf(const QString &s, const QString &Sub) { return s.indexOf(Sub); }

bool StrContains(const QString &s, const QString &Sub, bool CaseSensitive) {
  return CaseSensitive ? s.contains(Sub) : s.toLower().contains(Sub.toLower());
}

bool StrStartsWith(const QString &s, const QString &Prefix, bool IgnoreCase) {
  // An empty prefix matches nothing here, although QString::startsWith would accept it.
  if (s.isEmpty() || Prefix.isEmpty())
    return false;
  return s.startsWith(Prefix, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool StrEndsWith(const QString &s, const QString &Suffix, bool IgnoreCase) {
  if (Suffix.isEmpty() || Suffix.size() > s.size())
    return false;
  return s.endsWith(Suffix, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool StrSameText(const QString &a, const QString &b) { return SameKey(a, b); }

bool StrSameTextAny(const QString &a, const QStringList &Texts) {
  return std::any_of(Texts.begin(), Texts.end(), [&](const QString &t) { return SameKey(a, t); });
}

// Compares only as many characters as the shorter text has: "abc" and "abcdef" are equal. An empty
// text is the exception and comes before any other. Equality is therefore not transitive, which
// makes this unfit as the order of a sort.
int StrComparePrefix(const QString &a, const QString &b, bool IgnoreCase) {
  if (a.isEmpty() || b.isEmpty())
    return a.isEmpty() ? (b.isEmpty() ? 0 : -1) : 1;
  const qsizetype n = qMin(a.size(), b.size());
  QString x = a.left(n), y = b.left(n);
  if (IgnoreCase) {
    x = x.toLower();
    y = y.toLower();
  }
  const int c = QString::localeAwareCompare(x, y);
  // localeAwareCompare promises only a sign, so the result is brought to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString StrLower(const QString &s) { return s.toLower(); }

QString StrUpper(const QString &s) { return s.toUpper(); }

QString StrTrim(const QString &s) {
  qsizetype b = 0, e = s.size();
  // Everything up to code 32 is cut, control characters included; a no-break space (160) stays.
  while (b < e && s[b].unicode() <= 32)
    ++b;
  while (e > b && s[e - 1].unicode() <= 32)
    --e;
  return s.mid(b, e - b);
}

QString StrReplace(const QString &s, const QString &Old, const QString &New) {
  // QString::replace would insert New around every character for an empty Old.
  if (Old.isEmpty())
    return s;
  QString r = s;
  return r.replace(Old, New, Qt::CaseSensitive);
}

QString StrRegexReplace(const QString &s, const QString &Pattern, const QString &Replacement) {
  // Pattern is compiled on each call. Replacement may refer to captured groups as \1, \2 and so
  // on.
  const QRegularExpression re(Pattern);
  if (!re.isValid())
    throw Exception(QStringLiteral("Invalid regular expression \"%1\": %2").arg(Pattern, re.errorString()));
  QString r = s;
  return r.replace(re, Replacement);
}

QString StrUnquote(const QString &s, QChar Ch) {
  // Takes at most one Ch from each end, and each end by itself, so a text quoted on one side only
  // loses that one. A text that is just Ch becomes empty at the first step.
  QString r = s;
  if (r.startsWith(Ch))
    r.remove(0, 1);
  if (r.endsWith(Ch))
    r.chop(1);
  return r;
}

// Unquoting first keeps a text that is already quoted from getting a second pair. Ch inside the
// text is left as it is.
QString StrQuote(const QString &s, QChar Ch) { return Ch + StrUnquote(s, Ch) + Ch; }

QString StrShorten(const QString &s, qsizetype Max) {
  if (s.size() <= Max)
    return s;
  // Max counts the characters kept, not the dots: 20 characters with Max 10 give 5 + "..." + 5, 13
  // in all.
  const qsizetype half = qMax<qsizetype>(Max / 2, 0);
  return s.left(half) + QStringLiteral("...") + s.right(half);
}

QString StripEnumPrefix(const QString &s) { return s.size() < 3 ? QString() : s.mid(3); }

QString StrJoin(const QStringList &Texts, const QString &Delimiter, bool Escape) {
  return StringsJoin(Texts, Delimiter, Escape);
}

bool SplitNameValue(const QString &Line, const QString &Delimiter, QString &Name, QString &Value, bool Trim,
                    bool Escape) {
  QString line = Line;
  // Hides escaped delimiters so that the search finds only real ones. With "=", the line "a\=b=c"
  // splits into the name "a=b" and the value "c".
  if (Escape && !Delimiter.isEmpty())
    line.replace(u'\\' + Delimiter, QString(kPlaceholder));
  // Only the first delimiter splits, later ones stay in Value. Without one, or with an empty
  // Delimiter, the whole line is the name.
  const qsizetype at = Delimiter.isEmpty() ? -1 : line.indexOf(Delimiter);
  if (at >= 0) {
    Name = line.left(at);
    Value = line.mid(at + Delimiter.size());
  } else {
    Name = line;
    Value.clear();
  }
  // Judged before trimming, so a name made only of blanks still counts as present.
  const bool result = !Name.isEmpty();
  // Has to come before the trimming: the placeholder has code 29, and StrTrim would cut it off the
  // ends as a control character.
  if (Escape) {
    Name.replace(kPlaceholder, Delimiter);
    Value.replace(kPlaceholder, Delimiter);
  }
  if (Trim) {
    Name = StrTrim(Name);
    Value = StrTrim(Value);
  }
  return result;
}

QString DottedPrefix(const QString &a) {
  // An empty text stays empty, so an absent prefix adds no lone dot; "a" and "a." both give "a.".
  if (a.isEmpty() || a.endsWith(u'.'))
    return a;
  return a + u'.';
}

QString DottedPrefix(const QString &a, const QString &b) { return DottedPrefix(a) + DottedPrefix(b); }

bool StripDottedPrefix(QString &Name, const QString &Prefix) {
  if (Prefix.isEmpty())
    return true;
  if (Name == Prefix) {
    Name.clear();
    return true;
  }
  // Comparing with the dot included keeps the match to whole name parts: "ab.c" does not begin
  // with the prefix "a".
  const QString dotted = DottedPrefix(Prefix);
  if (Name.startsWith(dotted, Qt::CaseInsensitive)) {
    Name.remove(0, dotted.size());
    return true;
  }
  return false;
}

// Compares part by part as numbers, so "1.10" is above "1.9". Only the parts both texts have are
// compared: "1.2" and "1.2.5" count as equal.
int CompareVersions(const QString &a, const QString &b) {
  if (SameKey(a, b))
    return 0;
  const QStringList pa = a.split(u'.', Qt::SkipEmptyParts);
  const QStringList pb = b.split(u'.', Qt::SkipEmptyParts);
  const qsizetype n = qMin(pa.size(), pb.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int x = IntFromString(pa[i], 0), y = IntFromString(pb[i], 0);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return 0;
}

QString RandomText(int Length, bool AllowLower) {
  QRandomGenerator *rng = QRandomGenerator::global();
  QString s;
  s.reserve(qMax(Length, 0));
  for (int i = 0; i < Length; ++i) {
    // The first character is a letter in every case, so the text never begins with a digit; after
    // it letters and digits are equally likely.
    const bool letter = i == 0 || rng->bounded(2) == 0;
    if (letter) {
      // 24 letters, A to X.
      char16_t c = char16_t(u'A' + rng->bounded(24));
      // In ASCII the small letters lie 32 above the capitals.
      if (AllowLower && rng->bounded(2) == 0)
        c = char16_t(c + 32);
      s += QChar(c);
    } else {
      s += QChar(char16_t(u'0' + rng->bounded(10)));
    }
  }
  return s;
}

void DebugOutput(const QString &text) { qDebug().noquote() << text; }

// ---------------------------------------------------------------------------------------------
// String lists

void SplitToStrings(QStringList &List, const QString &Text, const QString &Delimiter, bool Trim, bool KeepEmpty,
                    bool Escape) {
  List.clear();
  QString rest = Text;
  if (Escape && !Delimiter.isEmpty())
    rest.replace(u'\\' + Delimiter, QString(kPlaceholder));
  // Finishes one part and appends it; an empty part, including one emptied by trimming, is dropped
  // unless KeepEmpty is set.
  auto add = [&](QString part) {
    if (Trim)
      part = StrTrim(part);
    if (Escape)
      part.replace(kPlaceholder, Delimiter);
    if (!part.isEmpty() || KeepEmpty)
      List.append(part);
  };
  qsizetype from = 0;
  if (!Delimiter.isEmpty()) {
    // from ends up just past the last delimiter found, so neighbouring delimiters yield empty
    // parts: "a,,b" gives "a", "" and "b".
    for (qsizetype at = rest.indexOf(Delimiter); at >= 0; at = rest.indexOf(Delimiter, from)) {
      add(rest.mid(from, at - from));
      from = at + Delimiter.size();
    }
  }
  // Adds what follows the last delimiter, or the whole text when there was none. With KeepEmpty,
  // "a," therefore ends in an empty item and an empty text gives one empty item.
  add(rest.mid(from));
}

QString StringsJoin(const QStringList &List, const QString &Delimiter, bool Escape) {
  if (!Escape || Delimiter.isEmpty())
    return List.join(Delimiter);
  QStringList escaped;
  escaped.reserve(List.size());
  // line is a copy because replace changes it in place; List keeps its unescaped items.
  for (QString line : List)
    escaped << line.replace(Delimiter, u'\\' + Delimiter);
  return escaped.join(Delimiter);
}

// Puts breaks only between the lines, whereas StringsToText also ends the last line with one.
QString StringsGetText(const QStringList &List) { return List.join(sLineBreak); }

QString StringsToText(const QStringList &List) {
  QString text;
  for (const QString &line : List)
    text += line + sLineBreak;
  return text;
}

bool IsSectionLine(QStringView Line) {
  // The minimum of two characters is what SectionNameOf relies on when it cuts off both brackets.
  // "[]" passes, with an empty name.
  const QStringView t = Line.trimmed();
  return t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']');
}

// Only for lines that IsSectionLine accepts: on a shorter text sliced would get a negative length.
// " [ Main ] " gives "Main", as a view into the caller's text.
QStringView SectionNameOf(QStringView Line) {
  const QStringView t = Line.trimmed();
  return t.sliced(1, t.size() - 2).trimmed();
}

bool IsSectionLineOf(QStringView Line, QStringView Name) {
  // The test for a section line must stand first, as it guards the call of SectionNameOf.
  return IsSectionLine(Line) && SectionNameOf(Line).compare(Name.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList StringsFromText(const QString &Text) {
  QStringList lines;
  ForEachTextLine(Text, [&lines](QStringView line) { lines.append(line.toString()); });
  return lines;
}

TTextLines::TTextLines(const QStringList &Lines) {
  FLines.reserve(size_t(Lines.size()));
  for (const QString &line : Lines)
    FLines.emplace_back(line);
}

TTextLines TTextLines::FromText(QString Text) {
  TTextLines lines;
  // The text is moved in before any view is taken, so that the views point into the buffer this
  // object owns.
  lines.FText = std::move(Text);
  const QChar *p = lines.FText.constData();
  const qsizetype n = lines.FText.size();
  // Room for every line at once (a CR LF pair is counted twice, which costs address space, not
  // memory): a long list's index grown step by step is copied over and over.
  lines.FLines.reserve(size_t(std::count(p, p + n, u'\n') + std::count(p, p + n, u'\r') + 1));
  ForEachTextLine(lines.FText, [&lines](QStringView line) { lines.FLines.push_back(line); });
  // The views survive a move of the object, because moving a QString hands over its buffer without
  // relocating the characters.
  return lines;
}

// Keeps bare pointers into the bytes of Lines, so Lines must outlive the reader.
TEncodedLines::Reader::Reader(const TEncodedLines &Lines)
    : FPos(Lines.FBytes.constData() + Lines.FFrom), FEnd(Lines.FBytes.constData() + Lines.FTo), FAnsi(Lines.FAnsi) {}

bool TEncodedLines::Reader::Next(QStringView &Line) {
  // After a final line break the position equals the end, so no extra empty line is reported.
  if (FPos >= FEnd)
    return false;
  const TLineEnd<char> end = FindLineEnd(FPos, FEnd);
  // The decoded line is kept in the reader because Line is only a view of it; the next call
  // overwrites it.
  FLine = EncodedLineToString(QByteArrayView(FPos, end.End), FAnsi);
  FPos = end.Next;
  Line = FLine;
  return true;
}

QStringList TTextLines::ToStringList() const {
  QStringList out;
  out.reserve(size());
  for (const QStringView line : FLines)
    out.append(line.toString());
  return out;
}

bool StringsIsEmpty(const QStringList &List) { return List.isEmpty(); }

bool StringsReplace(QStringList &List, const QString &Old, const QString &New) {
  bool changed = false;
  for (QString &line : List) {
    const QString replaced = StrReplace(line, Old, New);
    // Compares the results, so a replacement that leaves a line the same is not reported as a
    // change.
    if (replaced != line) {
      line = replaced;
      changed = true;
    }
  }
  return changed;
}

void StringsSortReverse(QStringList &List) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  // Sorts descending by the collator's rules; items it holds equal keep their order. The
  // comparison has to stay strict, since std::stable_sort requires that equal items answer false.
  std::stable_sort(List.begin(), List.end(),
                   [&](const QString &a, const QString &b) { return collator.compare(a, b) > 0; });
}

void AddDottedName(QStringList &List, const QString &Name, const QString &Prefix) {
  // DottedPrefix supplies the dot: "x" with the prefix "a.b" is added as "a.b.x", and with an
  // empty prefix as "x".
  List.append(DottedPrefix(Prefix) + Name);
}

void AddDottedNames(QStringList &List, const QStringList &Names, const QString &Prefix) {
  for (const QString &name : Names)
    AddDottedName(List, name, Prefix);
}
