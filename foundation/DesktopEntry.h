#pragma once

// Writing the values of freedesktop desktop entries (links and file associations).
#include <QString>
#include <QStringList>

namespace talvenor::detail {

/// A value with the general escapes of desktop entries.
inline QString desktopEscapeValue(const QString &value) {
  QString r;
  for (QChar c : value) {
    if (c == QLatin1Char('\\'))
      r += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      r += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r'))
      r += QStringLiteral("\\r");
    else if (c == QLatin1Char('\t'))
      r += QStringLiteral("\\t");
    else
      r += c;
  }
  return r;
}

/// An Exec value that runs exactly these arguments: each quoted, its reserved characters escaped,
/// "%" doubled so that no field code is taken from it. Field codes (such as "%f") follow in `codes`.
inline QString desktopExecValue(const QStringList &arguments, const QString &codes = {}) {
  QStringList quoted;
  for (QString arg : arguments) {
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString q = QStringLiteral("\"");
    for (QChar c : std::as_const(arg)) {
      if (QStringLiteral("\"`$\\").contains(c))
        q += QLatin1Char('\\');
      q += c;
    }
    quoted << q + QLatin1Char('"');
  }
  if (!codes.isEmpty())
    quoted << codes;
  return desktopEscapeValue(quoted.join(QLatin1Char(' ')));
}

/// The value of Key in the "[Desktop Entry]" group of a desktop entry file, general escapes undone;
/// empty when the file or the key is missing.
QString desktopEntryValue(const QString &fileName, const QString &key);

/// The arguments of an Exec value (general escapes already undone): blank-separated, double
/// quotes enclose blanks, a backslash inside quotes takes the next character literally, "%%"
/// stands for "%".
QStringList desktopExecArguments(const QString &exec);

}  // namespace talvenor::detail
