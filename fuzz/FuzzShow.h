#pragma once

// Lines as a fuzz finding's log shows them: joined by " | ", control characters as \xNN, so a
// NUL or a line break in a name is seen rather than cutting the line short.
#include <QString>
#include <QStringList>

inline QString shown(const QStringList &ALines) {
  QString out;
  for (qsizetype i = 0; i < ALines.size(); ++i) {
    if (i > 0)
      out += QStringLiteral(" | ");
    for (QChar c : ALines[i])
      out += c.unicode() < 0x20 || c.unicode() == 0x7F
                 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                 : QString(c);
  }
  return out;
}
