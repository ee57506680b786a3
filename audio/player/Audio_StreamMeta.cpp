/*
 * Splits stream metadata text into lines and stores a key and value from each line that has an
 * equals sign.
 */
#include "audio/player/Audio_StreamMeta.h"

#include <QRegularExpression>
#include <QStringList>

void ParseStreamMeta(const QString &AText, TMixerMeta &AMeta) {
  // CRLF comes first in the pattern, so it counts as one break.
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  for (const QString &line : AText.split(lineBreak)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;  // no key on the line
    const QString key = line.left(eq);
    const QString rest = line.mid(eq + 1);
    QString value;
    // Searching for quote plus semicolon keeps apostrophes and semicolons inside the value:
    // 'Don't'; gives Don't.
    const qsizetype closing = rest.startsWith(QLatin1Char('\'')) ? rest.indexOf(QLatin1String("';"), 1) : -1;
    if (closing > 0) {
      value = rest.mid(1, closing - 1);
    } else {
      const qsizetype semi = rest.indexOf(QLatin1Char(';'));
      if (semi >= 0)
        value = rest.left(semi);
      if (value.startsWith(QLatin1Char('\'')))
        value.remove(0, 1);
      if (value.endsWith(QLatin1Char('\'')))
        value.chop(1);
    }
    AMeta.SetParam(key, value);
  }
}
