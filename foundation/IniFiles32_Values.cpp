// The typed values of ini files: each read gives the default for a missing key or an empty value,
// each write goes through StringWrite in the fixed stored forms.
#include "foundation/IniFiles32.h"

// Converts typed values to ini text and back on top of StringRead and StringWrite, which carry no
// type, so a key has to be read with the counterpart of the method that wrote it. Numbers, colors
// and alignments test for empty text before parsing, while dates and times hand the text and the
// default straight to their parser. A font is spread over four keys, and a string list is packed
// into one value with backslash escapes.
bool TIniFile32Common::BooleanRead(const QString &section, const QString &ident, bool defaultValue) const {
  const QString text = StringRead(section, ident);
  // BoolFromString is given no default, so the default can only come from this test.
  return text.isEmpty() ? defaultValue : BoolFromString(text);
}

void TIniFile32Common::BooleanWrite(const QString &section, const QString &ident, bool value) {
  StringWrite(section, ident, BoolToString(value));
}

// Goes through IntegerRead, so any nonzero number counts as true: "2" gives true, and "0" gives
// false even when the default is true.
bool TIniFile32Common::BoolRead(const QString &section, const QString &ident, bool defaultValue) const {
  return IntegerRead(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile32Common::BoolWrite(const QString &section, const QString &ident, bool value) {
  StringWrite(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TIniFile32Common::IntegerRead(const QString &section, const QString &ident, int defaultValue) const {
  QString text = StringRead(section, ident);
  if (text.isEmpty())
    return defaultValue;
  // A C-style hex prefix is exchanged for "$" before parsing: "0x1F" becomes "$1F". The size test
  // leaves a bare "0x" as it is, and a sign in front keeps the prefix from being recognised.
  if (text.size() > 2 && text.at(0) == QLatin1Char('0') &&
      (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')))
    text.replace(0, 2, QStringLiteral("$"));
  return IntFromString(text, defaultValue);
}

void TIniFile32Common::IntegerWrite(const QString &section, const QString &ident, int value) {
  StringWrite(section, ident, IntToString(value));
}

double TIniFile32Common::DoubleRead(const QString &section, const QString &ident, double defaultValue) const {
  const QString text = StringRead(section, ident);
  return text.isEmpty() ? defaultValue : FloatFromString(text, defaultValue);
}

void TIniFile32Common::DoubleWrite(const QString &section, const QString &ident, double value) {
  StringWrite(section, ident, FloatToString(value));
}

// The text is not tested here: DateFromString receives an empty text too, together with the
// default.
TDateTime TIniFile32Common::DateRead(const QString &section, const QString &ident, TDateTime defaultValue) const {
  return DateFromString(StringRead(section, ident), defaultValue);
}

void TIniFile32Common::DateWrite(const QString &section, const QString &ident, TDateTime value) {
  StringWrite(section, ident, DateToString(value));
}

TDateTime TIniFile32Common::DateTimeRead(const QString &section, const QString &ident, TDateTime defaultValue) const {
  return DateTimeFromString(StringRead(section, ident), defaultValue);
}

void TIniFile32Common::DateTimeWrite(const QString &section, const QString &ident, TDateTime value) {
  StringWrite(section, ident, DateTimeToString(value));
}

TDateTime TIniFile32Common::TimeRead(const QString &section, const QString &ident, TDateTime defaultValue) const {
  return TimeFromString(StringRead(section, ident), defaultValue);
}

void TIniFile32Common::TimeWrite(const QString &section, const QString &ident, TDateTime value) {
  StringWrite(section, ident, TimeToString(value));
}

TColor TIniFile32Common::ColorRead(const QString &section, const QString &ident, TColor defaultValue) const {
  const QString text = StringRead(section, ident);
  return text.isEmpty() ? defaultValue : ColorFromString(text, defaultValue);
}

void TIniFile32Common::ColorWrite(const QString &section, const QString &ident, TColor value) {
  StringWrite(section, ident, ColorToString(value));
}

TAlign TIniFile32Common::AlignRead(const QString &section, const QString &ident, TAlign defaultValue) const {
  const QString text = StringRead(section, ident);
  return text.isEmpty() ? defaultValue : AlignFromString(text, defaultValue);
}

void TIniFile32Common::AlignWrite(const QString &section, const QString &ident, TAlign value) {
  StringWrite(section, ident, AlignToString(value));
}

// The font is both input and result: each field's present value serves as its default, so the
// caller fills it before the call. With ident "Title" the keys are "TitleName", "TitleSize",
// "TitleStyle" and "TitleColor", the same suffixes FontWrite uses.
void TIniFile32Common::FontRead(const QString &section, const QString &ident, TFontData &font) const {
  font.Name = StringRead(section, ident + QStringLiteral("Name"), font.Name);
  font.Size = IntegerRead(section, ident + QStringLiteral("Size"), font.Size);
  // FontStylesFromString takes no default, so an empty text has to be skipped to keep the present
  // style.
  if (const QString style = StringRead(section, ident + QStringLiteral("Style")); !style.isEmpty())
    font.Style = FontStylesFromString(style);
  font.Color = ColorRead(section, ident + QStringLiteral("Color"), font.Color);
}

void TIniFile32Common::FontWrite(const QString &section, const QString &ident, const TFontData &font) {
  StringWrite(section, ident + QStringLiteral("Name"), font.Name);
  IntegerWrite(section, ident + QStringLiteral("Size"), font.Size);
  StringWrite(section, ident + QStringLiteral("Style"), FontStylesToString(font.Style));
  ColorWrite(section, ident + QStringLiteral("Color"), font.Color);
}

// A list is one value: each line is followed by "\n". A backslash of the text is written doubled,
// so a line holding "\n" itself comes back unchanged; any other backslash pair reads as written.
void TIniFile32Common::StringsWrite(const QString &section, const QString &ident, const QStringList &lines) {
  QString text;
  for (QString line : lines) {
    // Doubling comes before the separator is added; done afterwards, it would double the
    // separator's own backslash too. The lines "a\b" and "c" are stored as "a\\b\nc\n", with each
    // "\n" being two characters.
    line.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text += line + QLatin1String("\\n");
  }
  StringWrite(section, ident, text);
}

void TIniFile32Common::StringsRead(const QString &section, const QString &ident, QStringList &lines) const {
  // A missing key leaves the caller's lines untouched, whereas a key with an empty value goes on
  // and empties them.
  if (!HasKey(section, ident))
    return;
  const QString text = StringRead(section, ident);
  lines.clear();
  QString line;
  // True while text has been gathered since the last separator.
  bool open = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // Pairs are consumed from left to right, so in "\\n" the two backslashes give one and the "n"
    // stays a plain letter. A backslash at the very end has no partner and is kept.
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      const QChar next = text.at(i + 1);
      if (next == QLatin1Char('n')) {
        lines << line;
        line.clear();
        open = false;
        ++i;
        continue;
      }
      if (next == QLatin1Char('\\')) {
        line += QLatin1Char('\\');
        open = true;
        ++i;
        continue;
      }
    }
    line += c;
    open = true;
  }
  // Keeps a last line that lacks its separator: "a\nb" gives "a" and "b", while "a\n" gives just
  // "a", with no empty line after it.
  if (open)
    lines << line;
}
