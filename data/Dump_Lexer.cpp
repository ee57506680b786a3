/*
 * Splits one dump statement into tokens on demand. peek() reads a single token ahead and take()
 * hands it out; read() passes blanks and comments, tells the kind by the first byte and sets Text
 * last, once i_ is past the token. The helpers share i_ and the count of open executable comments,
 * so tokens come in order with no way back. Malformed input goes to refuse(), which throws. Text
 * views the statement's bytes, which must outlive the lexer and its tokens.
 */
#include "data/Dump_Lexer.h"

#include "config/database/Sql_Lexing.h"

#include <QString>

#include <algorithm>

using namespace sqllex;

namespace {

bool isHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
/// Letters, digits, "_", "$" and every byte of a multi-byte character, as the server reads names.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Undoes one backslash escape: \n gives a line feed, \% stays \%, and an unlisted one such as \x
// gives a plain x.
void appendEscape(QByteArray &value, char c) {
  switch (c) {
  case '0': value += '\0'; break;
  case 'b': value += '\b'; break;
  case 'n': value += '\n'; break;
  case 'r': value += '\r'; break;
  case 't': value += '\t'; break;
  case 'Z': value += '\032'; break;
  case '%':  // kept with their backslash: patterns of LIKE
  case '_':
    value += '\\';
    value += c;
    break;
  default: value += c;
  }
}

}  // namespace

void TDumpLexer::refuse(const QString &why) const {
  // Cut to 200 bytes before decoding, so that a huge statement is not converted whole.
  QString shown = QString::fromUtf8(s_.first(std::min<qsizetype>(s_.size(), 200))).simplified();
  if (shown.size() > 120)
    shown = shown.left(117) + QStringLiteral("...");
  throw EDumpRefused(QStringLiteral("a statement a restore does not take (%1): %2").arg(why, shown));
}

const TToken &TDumpLexer::peek() {
  if (!peeked_) {
    read(next_);
    peeked_ = true;
  }
  return next_;
}

TToken TDumpLexer::take() {
  // Fills next_ when no peek() came before. The token is then moved out, so a reference got from
  // peek() must not be used after this.
  peek();
  peeked_ = false;
  return std::move(next_);
}

void TDumpLexer::expectWord(const char *upper) {
  if (!take().isWord(upper))
    refuse(QString::fromLatin1(upper) + QStringLiteral(" expected"));
}

void TDumpLexer::expect(char c) {
  if (!take().is(c))
    refuse(QStringLiteral("\"%1\" expected").arg(QLatin1Char(c)));
}

void TDumpLexer::skipSpaceAndComments() {
  const qsizetype n = s_.size();
  while (i_ < n) {
    const char c = s_[i_];
    if (IsSpace(c)) {
      ++i_;
    } else if (c == '/' && i_ + 1 < n && s_[i_ + 1] == '*') {
      openComment();
    } else if (c == '*' && codeComments_ > 0 && i_ + 1 < n && s_[i_ + 1] == '/') {
      // The mark closes something only while an executable comment is open; otherwise the star is
      // left to read() as punctuation. One inside a string does not get here, as readQuoted() has
      // passed it.
      --codeComments_;
      i_ += 2;
    } else if (LineCommentAt(s_, i_)) {
      i_ = LineEnd(s_, i_);
    } else {
      return;
    }
  }
}

/// Code the target server would run is read as text; other comments are skipped.
void TDumpLexer::openComment() {
  const TBlockComment comment = BlockCommentAt(s_, i_, version_);
  if (comment.Code) {
    ++codeComments_;
    // Only the opening is passed, so the body comes out as ordinary tokens; skipSpaceAndComments()
    // lowers the count at the closing mark.
    i_ = comment.BodyStart;
    return;
  }
  // Searching from i_ + 2 keeps the opening's own star from serving as half of the closing mark.
  const qsizetype end = s_.indexOf(QByteArrayView("*/"), i_ + 2);
  if (end < 0)
    refuse(QStringLiteral("open comment"));
  i_ = end + 2;
}

void TDumpLexer::read(TToken &t) {
  skipSpaceAndComments();
  t.Value.clear();
  const qsizetype n = s_.size(), start = i_;
  if (i_ >= n) {
    if (codeComments_ > 0)
      refuse(QStringLiteral("open comment"));
    t.Kind = tkEnd;
    t.Text = {};
    return;
  }
  const char c = s_[i_];
  if (c == '\'' || c == '"') {
    t.Kind = tkString;
    readQuoted(t.Value, c);
  } else if (c == '`') {
    t.Kind = tkIdent;
    readQuoted(t.Value, c);
  } else if (IsDigit(c) || (c == '.' && i_ + 1 < n && IsDigit(s_[i_ + 1]))) {
    readNumber(t);
  } else if (c == '@') {
    ++i_;
    if (i_ < n && s_[i_] == '@')
      ++i_;
    while (i_ < n && (isWordChar(s_[i_]) || s_[i_] == '.'))
      ++i_;
    t.Kind = tkVariable;
    t.Value = s_.sliced(start, i_ - start).toByteArray().toUpper();
  } else if (isWordChar(c)) {
    readWord(t, start);
  } else {
    t.Kind = tkPunct;
    ++i_;
  }
  t.Text = s_.sliced(start, i_ - start);
}

void TDumpLexer::readWord(TToken &t, qsizetype start) {
  const qsizetype n = s_.size();
  while (i_ < n && isWordChar(s_[i_]))
    ++i_;
  const QByteArrayView word = s_.sliced(start, i_ - start);
  // The quote must follow the single letter directly: x'0A' is one literal, while x '0A' gives a
  // word and a string.
  if (word.size() == 1 && i_ < n && s_[i_] == '\'') {
    readPrefixedString(t, word[0]);
  } else {
    t.Kind = tkWord;
    t.Value = word.toByteArray().toUpper();
  }
}

/// The text between quotes from i_ (at the opening quote), as the server takes it apart.
void TDumpLexer::readQuoted(QByteArray &value, char quote) {
  qsizetype resume = 0;
  const qsizetype end = QuotedEnd(s_, i_ + 1, quote, true, resume);
  if (end < 0)
    refuse(QStringLiteral("open quote"));
  // end is just past the closing quote: for 'ab' at i_ = 0 it is 4, and the body is the 2 bytes
  // from 1.
  const QByteArrayView body = s_.sliced(i_ + 1, end - i_ - 2);
  i_ = end;
  value.reserve(body.size());
  qsizetype j = 0;
  while (j < body.size()) {
    const char c = body[j];
    if (c == '\\' && quote != '`') {
      appendEscape(value, body[j + 1]);
      j += 2;
    } else {
      value += c;
      j += c == quote ? 2 : 1;  // a doubled quote stands for one
    }
  }
}

/// X'0A', B'01' and N'text' (the letter read already, i_ at the quote).
void TDumpLexer::readPrefixedString(TToken &t, char letter) {
  // Clearing bit 0x20 turns an ASCII letter into upper case: x (0x78) becomes X (0x58).
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper == 'N') {
    t.Kind = tkString;
    readQuoted(t.Value, '\'');
    return;
  }
  if (upper != 'X' && upper != 'B')
    refuse(QStringLiteral("unknown literal"));
  const qsizetype end = s_.indexOf('\'', i_ + 1);
  if (end < 0)
    refuse(QStringLiteral("open quote"));
  const QByteArrayView digits = s_.sliced(i_ + 1, end - i_ - 1);
  i_ = end + 1;
  if (upper == 'X')
    setHex(t, digits);
  else
    setBits(t, digits);
}

void TDumpLexer::setHex(TToken &t, QByteArrayView digits) {
  // fromHex() skips characters it does not know, so they are refused before it. X'' passes with an
  // empty value; X'ABC' is refused for its odd length, whereas readNumber() pads 0xABC to the
  // bytes 0A BC.
  if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
    refuse(QStringLiteral("bad hexadecimal"));
  t.Kind = tkHex;
  t.Value = QByteArray::fromHex(digits.toByteArray());
}

void TDumpLexer::setBits(TToken &t, QByteArrayView digits) {
  // Value keeps the digits as text, so 0b101 and b'101' both give 101.
  if (digits.isEmpty() || digits.size() > 64 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '1'; }))
    refuse(QStringLiteral("bad bit value"));
  t.Kind = tkBits;
  t.Value = digits.toByteArray();
}

void TDumpLexer::readNumber(TToken &t) {
  const qsizetype n = s_.size();
  // Only lower case opens these forms: 0X1F goes on as the number 0 and is refused at the X.
  if (s_[i_] == '0' && i_ + 1 < n && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'b')) {
    const bool hex = s_[i_ + 1] == 'x';
    const qsizetype start = i_ + 2;
    i_ = start;
    // Takes word characters, not digits alone, so 0b12 is refused whole instead of falling apart
    // into 0b1 and 2.
    while (i_ < n && isWordChar(s_[i_]))
      ++i_;
    const QByteArrayView digits = s_.sliced(start, i_ - start);
    if (!hex) {
      setBits(t, digits);
    } else {
      // "0x" alone is a name to the server, not an empty value. 0xABC: a leading zero is read.
      if (digits.isEmpty())
        refuse(QStringLiteral("bad hexadecimal"));
      setHex(t, digits.size() % 2 ? '0' + digits.toByteArray() : digits.toByteArray());
    }
    return;
  }
  while (i_ < n && IsDigit(s_[i_]))
    ++i_;
  if (i_ < n && s_[i_] == '.') {
    ++i_;
    while (i_ < n && IsDigit(s_[i_]))
      ++i_;
  }
  // An exponent needs a digit: 1e-3 moves i_ past the 3, while for 1e it stays at the e, which the
  // check below refuses.
  if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
    qsizetype j = i_ + 1;
    if (j < n && (s_[j] == '+' || s_[j] == '-'))
      ++j;
    if (j < n && IsDigit(s_[j])) {
      while (j < n && IsDigit(s_[j]))
        ++j;
      i_ = j;
    }
  }
  if (i_ < n && isWordChar(s_[i_]))
    refuse(QStringLiteral("bad number"));
  t.Kind = tkNumber;
}
