/*
 * Finds a key's value in a desktop entry file and splits an Exec value into arguments. Exec text
 * carries two layers of escapes, undone in that order: four backslashes in the file become two in
 * the value, then one inside a quoted argument.
 */
#include "foundation/DesktopEntry.h"

#include <QFile>

namespace talvenor::detail {

QString desktopEntryValue(const QString &fileName, const QString &key) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Each group header decides anew, so the same key in another group is passed over.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inEntry || eq <= 0 || line.left(eq).trimmed() != key)
      continue;
    const QString raw = line.mid(eq + 1).trimmed();
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      // A backslash ending the value has nothing to escape and is kept.
      if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const QChar next = raw[++i];
      if (next == QLatin1Char('s'))
        value += QLatin1Char(' ');
      else if (next == QLatin1Char('n'))
        value += QLatin1Char('\n');
      else if (next == QLatin1Char('t'))
        value += QLatin1Char('\t');
      else if (next == QLatin1Char('r'))
        value += QLatin1Char('\r');
      else
        value += next;
    }
    return value;
  }
  return {};
}

QStringList desktopExecArguments(const QString &exec) {
  QStringList args;
  QString current;
  bool quoted = false, any = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"'))
        quoted = false;
      else if (c == QLatin1Char('\\') && i + 1 < exec.size())
        current += exec[++i];
      else
        current += c;
    } else if (c == QLatin1Char('"')) {
      // Setting any here makes "" an empty argument; a"b c"d still gives the single argument ab
      // cd.
      quoted = any = true;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (any)
        args << current;
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any)
    args << current;
  // Only doubled signs shrink; a field code such as %f stays in the list.
  for (QString &a : args)
    a.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return args;
}

}  // namespace talvenor::detail
