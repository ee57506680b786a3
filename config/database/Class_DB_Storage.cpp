// The mirror of a folder in table `Storage` (whole file texts by alias and relative name).
#include "config/database/Class_DB_Types.h"

#include "foundation/Text_Functions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kStorage = QStringLiteral("Storage");

QStringList findFiles(const QString &folder, const QString &mask, bool recurse) {
  QList<QRegularExpression> patterns;
  bool all = false;
  for (const QString &part : mask.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("*.*") || part == QLatin1String("*"))
      all = true;
    patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(part),
                                   QRegularExpression::CaseInsensitiveOption);
  }
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = it.fileName();
    if (all || std::any_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression &re) { return re.match(name).hasMatch(); }))
      found << path;
  }
  found.sort();
  return found;
}

/// The full path of `name` inside `folder`, or empty when the name could lead elsewhere: absolute,
/// with "." or ".." parts, empty parts, backslashes or NUL, or through a symbolic link.
QString targetInside(const QString &folder, const QString &name) {
  if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
    return QString();
  const QStringList parts = name.split(u'/');
  for (const QString &part : parts)
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      return QString();
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty())
    return QString();
  const QString target = root + u'/' + name;
  const QString parent = QFileInfo(target).path();
  if (!QDir().mkpath(parent))
    return QString();
  const QString realParent = QFileInfo(parent).canonicalFilePath();
  if (realParent != root && !realParent.startsWith(root + u'/'))
    return QString();
  if (QFileInfo(target).isSymLink())
    return QString();
  return target;
}

/// Writes the text as the program writes its text files and gives the file the stored time.
void saveText(const QString &path, const QString &text, TDateTime modified) {
  if (!SaveTextToFile(path, text))
    return;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    file.setFileTime(DateTimeToQDateTime(modified), QFileDevice::FileModificationTime);
}

}  // namespace

void TDBConnection::FolderToStorage(const QString &Alias, const QString &Folder, bool Recurse,
                                    const QString &FileMask, bool OverriteAll) {
  auto lock = Lock();
  if (!TableExists(kStorage))
    return;
  if (OverriteAll)
    ExecuteQuery(QStringLiteral("DELETE FROM `:Table` WHERE `Alias` = :Alias"), kStorage,
                 {QStringLiteral("Alias"), Alias});
  const QDir root(Folder);
  for (const QString &path : findFiles(Folder, FileMask, Recurse)) {
    TDBFile file;
    file.Alias = Alias;
    file.Name = root.relativeFilePath(path);
    file.Modified = QDateTimeToDateTime(QFileInfo(path).lastModified());
    if (!OverriteAll) {
      TDBFile stored;
      if (ExecuteQuery(QStringLiteral("SELECT * FROM `:Table` WHERE `Alias` = :Alias AND `Name` = :Name"), kStorage,
                       {QStringLiteral("Alias"), Alias, QStringLiteral("Name"), file.Name}))
        stored.Parse(*query_);
      if (!stored.Name.isEmpty()) {
        if (file.Modified < stored.Modified)
          continue;
        ExecuteQuery(QStringLiteral("DELETE FROM `:Table` WHERE `Alias` = :Alias AND `Name` = :Name"), kStorage,
                     {QStringLiteral("Alias"), Alias, QStringLiteral("Name"), file.Name});
      }
    }
    file.Data = LoadTextFromFile(path);
    query_->SetSQL(QStringLiteral("INSERT INTO `Storage` (`Alias`, `Name`, `Data`, `Modified`) "
                                  "VALUES (:Alias, :Name, :Data, :Modified)"));
    file.Fill(*query_);
    query_->Execute();
  }
}

void TDBConnection::StorageToFolder(const QString &Alias, const QString &Folder, bool OverriteAll) {
  auto lock = Lock();
  if (!TableExists(kStorage))
    return;
  if (!ExecuteQuery(QStringLiteral("SELECT * FROM `:Table` WHERE `Alias` = :Alias"), kStorage,
                    {QStringLiteral("Alias"), Alias}))
    return;
  std::vector<TDBFile> rows;
  for (; !query_->Eof(); query_->Next()) {
    rows.emplace_back();
    rows.back().Parse(*query_);
  }
  QDir().mkpath(Folder);
  for (const TDBFile &row : rows) {
    if (row.Data.isEmpty())
      continue;
    const QString target = targetInside(Folder, row.Name);
    if (target.isEmpty())
      continue;
    if (!OverriteAll) {
      const QFileInfo info(target);
      const TDateTime local = info.exists() ? QDateTimeToDateTime(info.lastModified()) : 0;
      if (!(row.Modified > local))
        continue;
    }
    try {
      saveText(target, row.Data, row.Modified);
    } catch (const std::exception &) {  // a file that cannot be written is left as it is
    }
  }
}
