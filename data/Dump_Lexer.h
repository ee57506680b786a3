#pragma once

// The tokens of one dump statement, on its bytes as the file holds them, read by the server's
// rules for quotes and comments (config/database/Sql_Lexing.h) with backslash escapes on: the
// rules of the session the program opens, whatever the dump set. String values keep the bytes of
// the statement's character set; the reader turns them into UTF-8.

#include "data/Class_DB_DumpReader.h"

#include <QByteArray>
#include <QByteArrayView>

enum TTokenKind { tkEnd, tkWord, tkIdent, tkString, tkNumber, tkHex, tkBits, tkVariable, tkPunct };

/// One token. Text: where it stands in the statement. Value: a word in upper case, the name of a
/// back-quoted identifier, the bytes of a string or of a hexadecimal literal, the digits of bits.
struct TToken {
  TTokenKind Kind = tkEnd;
  QByteArrayView Text;
  QByteArray Value;
  bool is(char c) const { return Kind == tkPunct && Text.size() == 1 && Text[0] == c; }
  bool isWord(const char *upper) const { return Kind == tkWord && Value == upper; }
};

class TDumpLexer {
public:
  /// ServerVersion: decides which executable comments are statement text.
  TDumpLexer(QByteArrayView Statement, unsigned long ServerVersion) : s_(Statement), version_(ServerVersion) {}

  [[noreturn]] void refuse(const QString &why) const;
  const TToken &peek();
  TToken take();
  bool atEnd() { return peek().Kind == tkEnd; }
  void expectWord(const char *upper);
  void expect(char c);

private:
  void skipSpaceAndComments();
  void openComment();
  void read(TToken &t);
  void readQuoted(QByteArray &value, char quote);
  void readPrefixedString(TToken &t, char letter);
  void setHex(TToken &t, QByteArrayView digits);
  void setBits(TToken &t, QByteArrayView digits);
  void readNumber(TToken &t);
  void readWord(TToken &t, qsizetype start);

  QByteArrayView s_;
  unsigned long version_;
  qsizetype i_ = 0;
  int codeComments_ = 0;  ///< open executable comments
  TToken next_;
  bool peeked_ = false;
};
