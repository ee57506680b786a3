/*
 * Strips relative paths from the process's XDG_ variables. The loop walks a snapshot of the
 * environment, so unsetting a variable does not disturb it.
 */
#include "foundation/Xdg_Folders.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace {

bool isAbsolute(const QString &AFolder) { return AFolder.startsWith(QLatin1Char('/')); }

}  // namespace

void DropRelativeXdgFolders() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString &name : environment.keys()) {
    if (!name.startsWith(QLatin1String("XDG_")))
      continue;
    const QByteArray variable = name.toLocal8Bit();
    const QString value = environment.value(name);
    if (name.endsWith(QLatin1String("_HOME"))) {
      // One folder, ":" and all.
      if (!isAbsolute(value))
        qunsetenv(variable.constData());
    } else if (name.endsWith(QLatin1String("_DIRS"))) {
      // "/a:b:/c" becomes "/a:/c". An empty entry counts as relative, so an empty list is unset
      // too.
      const QStringList entries = value.split(QLatin1Char(':'));
      QStringList kept;
      for (const QString &entry : entries)
        if (isAbsolute(entry))
          kept << entry;
      if (kept.size() == entries.size())
        continue;
      // A list with nothing left is removed rather than set to an empty string.
      if (kept.isEmpty())
        qunsetenv(variable.constData());
      else
        qputenv(variable.constData(), kept.join(QLatin1Char(':')).toLocal8Bit());
    }
  }
}
