/*
 * Adds, finds and removes the program's .desktop files in the user's autostart folder. Nothing is
 * cached: a search lists the folder and reads the Exec lines again, so changes made between calls
 * are seen. FindValueName does the matching for IsAutoStart and for the add and single-delete
 * paths of AutoStart, while DeleteAll walks the files itself.
 */
#include "config/AutoStart_Functions.h"

#include "foundation/DesktopEntry.h"
#include "foundation/File_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TAutoStartUtil AutoStartUtil;

namespace {

const QString kDelay = QStringLiteral("/Delay=");

// Sorted by name, so when several entries match, FindValueName returns the first in that order.
QStringList entryFiles() {
  const QDir dir(TAutoStartUtil::AutoStartFolder());
  QStringList files;
  for (const QString &name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
    files << dir.filePath(name);
  return files;
}

/// The arguments of an entry without a last "/Delay=" argument.
QStringList withoutDelay(QStringList args) {
  // The size test keeps the program itself: a list of one argument comes back as it is.
  if (args.size() > 1 && args.last().startsWith(kDelay))
    args.removeLast();
  return args;
}

}  // namespace

QString TAutoStartUtil::AutoStartFolder() {
  return TFileUtil::AddSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
         QStringLiteral("autostart/");
}

QStringList TAutoStartUtil::EntryArguments(const QString &FileName) {
  return talvenor::detail::desktopExecArguments(talvenor::detail::desktopEntryValue(FileName, QStringLiteral("Exec")));
}

QString TAutoStartUtil::EntryFileName(const QString &Title, int N) {
  QString name = TFileUtil::ValidateFileName(Title);
  if (N > 0)
    name += QStringLiteral(" [%1]").arg(N);
  return AutoStartFolder() + name + QStringLiteral(".desktop");
}

QString TAutoStartUtil::FindValueName(const QString &Exe, const QStringList &Parameters) const {
  const QStringList wanted = QStringList{Exe} + Parameters;
  for (const QString &file : entryFiles()) {
    const QStringList args = EntryArguments(file);
    // Without parameters only the bare program matches; with them a delay may follow.
    if ((Parameters.isEmpty() ? args : withoutDelay(args)) == wanted)
      return file;
  }
  return {};
}

bool TAutoStartUtil::IsAutoStart(const QString &, const QString &Exe, const QStringList &Parameters) const {
  return !FindValueName(Exe, Parameters).isEmpty();
}

void TAutoStartUtil::AutoStart(const QString &Title, const QString &Exe, const QStringList &Parameters, bool Delete,
                               bool DeleteAll) {
  // Compares the program alone and does not look at Delete; an entry whose Exec line gives no
  // arguments stays.
  if (DeleteAll) {
    for (const QString &file : entryFiles()) {
      const QStringList args = EntryArguments(file);
      if (!args.isEmpty() && args.first() == Exe)
        QFile::remove(file);
    }
    return;
  }
  const QString found = FindValueName(Exe, Parameters);
  if (Delete) {
    if (!found.isEmpty())
      QFile::remove(found);
    return;
  }
  if (!found.isEmpty())
    return;
  // A file named ".desktop" would be hidden from the list: an empty title takes the program's name.
  const QString title = Title.isEmpty() ? QFileInfo(Exe).fileName() : Title;
  int n = 0;
  // With "Player.desktop" and "Player [1].desktop" present, n stops at 2 and the new entry gets
  // "/Delay=2000".
  while (QFile::exists(EntryFileName(title, n)))
    ++n;
  QStringList args = Parameters;
  if (n > 0)
    args << kDelay + QString::number(n * 1000);
  // completeBaseName cuts the last suffix only, so dots in a title survive: "Player 2.1.desktop"
  // gives "Player 2.1".
  const QString name = QFileInfo(EntryFileName(title, n)).completeBaseName();
  TFileUtil::CreateLink(Exe, args, name, AutoStartFolder());
}
