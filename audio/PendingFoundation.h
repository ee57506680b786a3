#pragma once
// PRIVATE STAND-INS for foundation routines that have not landed on main yet.
// Each one goes away (callers switch to the foundation's routine) as soon as it lands;
// nothing outside audio/ and media/ may include this header.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cmath>
#include <cstdint>
#include <limits>

/// Blanks and control characters cut at both ends.
inline QString StrTrim(const QString &AText) {
  qsizetype b = 0, e = AText.size();
  while (b < e && AText.at(b).unicode() <= 32)
    ++b;
  while (e > b && AText.at(e - 1).unicode() <= 32)
    --e;
  return AText.mid(b, e - b);
}

/// Bytes in the ANSI code page (Windows-1251) as text.
inline QString AnsiToString(const QByteArray &ABytes) {
  QStringDecoder decoder("windows-1251");
  return decoder.isValid() ? QString(decoder(ABytes)) : QString::fromLatin1(ABytes);
}

inline bool StrSameText(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }
