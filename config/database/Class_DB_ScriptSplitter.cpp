// The statement splitter: fed in pieces, it reads each byte once, so that a statement of hundreds
// of megabytes costs time in proportion to its bytes.
#include "config/database/Class_DB_ScriptReader.h"

#include "config/database/Sql_Lexing.h"

#include <algorithm>

using namespace sqllex;

namespace {

constexpr QByteArrayView kDelimiterCommand("DELIMITER");

QByteArrayView trimmed(QByteArrayView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin]))
    ++begin;
  while (end > begin && IsSpace(text[end - 1]))
    --end;
  return text.sliced(begin, end - begin);
}

}  // namespace

TScriptSplitter::TScriptSplitter(TDBScriptStatementSink OnStatement, QByteArray Delimiter)
    : onStatement_(std::move(OnStatement)), delimiter_(std::move(Delimiter)) {}

void TScriptSplitter::Feed(QByteArrayView Bytes) {
  text_ += Bytes;
  scan(false);
  compact();
}

void TScriptSplitter::Finish() {
  scan(true);
  flush(text_.size(), false);
  consumed_ = text_.size();
  compact();
}

qsizetype TScriptSplitter::Unfinished() const { return hasContent_ ? copied_.size() + text_.size() - pieceStart_ : 0; }

void TScriptSplitter::scan(bool final) {
  const qsizetype n = text_.size();
  while (true) {
    if (inside_ != Inside::Nothing) {
      if (!readInside(final))
        return;
      continue;
    }
    if (i_ >= n)
      return;
    const char c = text_[i_];
    if (!hasContent_ && IsSpace(c)) {
      ++i_;
      continue;
    }
    if (!hasContent_ && (c == 'D' || c == 'd')) {
      if (!final && n - i_ <= kDelimiterCommand.size())
        return;  // the next piece decides
      const Command command = delimiterCommand(final);
      if (command == Command::NeedsLine)
        return;
      if (command == Command::Taken)
        continue;
    }
    if (!final && needsNextByte(c))
      return;
    if (openQuotedOrComment())
      continue;
    if (QByteArrayView(text_).sliced(i_).startsWith(delimiter_)) {
      flush(i_, true);
      i_ += delimiter_.size();
      consumed_ = i_;
      continue;
    }
    if (!final && QByteArrayView(delimiter_).startsWith(QByteArrayView(text_).sliced(i_)))
      return;
    readPlain();
  }
}

/// "/" and "-" near the end of the text: a comment or not, and which ("/*M!"), by what follows.
bool TScriptSplitter::needsNextByte(char c) const {
  const qsizetype left = text_.size() - i_;
  return (c == '/' && left < 4) || (c == '-' && left < 3);
}

/// A quote or comment beginning at i_ opens; false when there is none.
bool TScriptSplitter::openQuotedOrComment() {
  const QByteArrayView t(text_);
  const char c = t[i_];
  if (c == '\'' || c == '"' || c == '`') {
    begin();
    inside_ = Inside::Quoted;
    quote_ = c;
    from_ = i_ + 1;
    return true;
  }
  if (c == '/' && i_ + 1 < t.size() && t[i_ + 1] == '*') {
    // Code in a comment is statement text (its reader decides whether it runs); other comments go.
    if (CodeCommentMark(t, i_) > 0) {
      begin();
      inside_ = Inside::CodeComment;
    } else {
      inside_ = Inside::Comment;
    }
    commentStart_ = i_;
    from_ = i_ + 2;
    return true;
  }
  if (LineCommentAt(t, i_)) {
    inside_ = Inside::LineComment;
    commentStart_ = i_;
    from_ = i_ + 1;
    return true;
  }
  return false;
}

/// Goes on inside a quote or comment; false when the text ends first and more may follow.
bool TScriptSplitter::readInside(bool final) {
  const QByteArrayView t(text_);
  const qsizetype n = t.size();
  qsizetype end = -1;
  if (inside_ == Inside::Quoted) {
    qsizetype resume = n;
    end = QuotedEnd(t, from_, quote_, final, resume);
    if (end < 0)
      from_ = resume;
  } else if (inside_ == Inside::LineComment) {
    end = LineEnd(t, from_);
    if (end == n && !final) {
      from_ = n;
      end = -1;
    }
  } else {
    const qsizetype close = t.indexOf(QByteArrayView("*/"), from_);
    end = close < 0 ? -1 : close + 2;
    if (end < 0)
      from_ = std::max(from_, n - 1);
  }
  if (end < 0) {
    if (!final)
      return false;
    end = n;  // open to the end: the statement is incomplete
  }
  if (inside_ == Inside::Comment || inside_ == Inside::LineComment)
    dropComment(end);
  i_ = end;
  inside_ = Inside::Nothing;
  return true;
}

/// A comment inside a statement becomes a space; only then are the statement's pieces copied.
void TScriptSplitter::dropComment(qsizetype end) {
  if (!hasContent_)
    return;
  copied_ += QByteArrayView(text_).sliced(pieceStart_, commentStart_ - pieceStart_);
  copied_ += ' ';
  pieceStart_ = end;
}

/// "DELIMITER xx" is a client command; it may stand only where a statement begins.
TScriptSplitter::Command TScriptSplitter::delimiterCommand(bool final) {
  const qsizetype n = text_.size(), after = i_ + kDelimiterCommand.size();
  if (after >= n || (text_[after] != ' ' && text_[after] != '\t') ||
      qstrnicmp(text_.constData() + i_, kDelimiterCommand.data(), size_t(kDelimiterCommand.size())) != 0)
    return Command::None;
  qsizetype end = text_.indexOf('\n', after);
  if (end < 0) {
    if (!final)
      return Command::NeedsLine;
    end = n;
  }
  const QByteArrayView rest = trimmed(QByteArrayView(text_).sliced(after, end - after));
  const qsizetype word = std::find_if(rest.begin(), rest.end(), IsSpace) - rest.begin();
  if (word > 0)
    delimiter_ = rest.first(word).toByteArray();
  i_ = consumed_ = end;
  return Command::Taken;
}

/// A run of plain bytes at once (the text may be a large dump).
void TScriptSplitter::readPlain() {
  begin();
  const char first = delimiter_.isEmpty() ? ';' : delimiter_[0];
  const qsizetype n = text_.size();
  qsizetype j = i_ + 1;
  while (j < n) {
    const char c = text_[j];
    if (c == '\'' || c == '"' || c == '`' || c == '-' || c == '#' || c == '/' || c == first)
      break;
    ++j;
  }
  i_ = j;
}

void TScriptSplitter::begin() {
  if (hasContent_)
    return;
  hasContent_ = true;
  pieceStart_ = i_;
  countLinesTo(i_);
  statementLine_ = line_;
}

void TScriptSplitter::countLinesTo(qsizetype position) {
  if (position <= linesCounted_)
    return;
  line_ += std::count(text_.cbegin() + linesCounted_, text_.cbegin() + position, '\n');
  linesCounted_ = position;
}

void TScriptSplitter::flush(qsizetype end, bool complete) {
  if (hasContent_) {
    QByteArrayView statement = QByteArrayView(text_).sliced(pieceStart_, end - pieceStart_);
    if (!copied_.isEmpty()) {
      copied_ += statement;
      statement = copied_;
    }
    onStatement_({trimmed(statement), delimiter_, complete, statementLine_});
  }
  copied_.clear();
  hasContent_ = false;
}

/// Drops the text before the unfinished statement; the positions move along.
void TScriptSplitter::compact() {
  const qsizetype cut = consumed_;
  if (cut == 0)
    return;
  countLinesTo(cut);
  text_.remove(0, cut);
  total_ += cut;
  for (qsizetype *p : {&i_, &from_, &pieceStart_, &commentStart_, &linesCounted_, &consumed_})
    *p = std::max<qsizetype>(0, *p - cut);
}

qsizetype SplitScriptUtf8(QByteArrayView Text, QByteArray &Delimiter, bool Final,
                          const TDBScriptStatementSink &OnStatement) {
  TScriptSplitter splitter(OnStatement, Delimiter);
  splitter.Feed(Text);
  if (Final)
    splitter.Finish();
  Delimiter = splitter.Delimiter();
  return splitter.Consumed();
}
