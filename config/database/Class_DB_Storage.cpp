// The mirror of a folder in table `Storage` (whole file texts by alias and relative name).
#include "config/database/Class_DB_Types.h"

#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kStorage = QStringLiteral("Storage");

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
  // Checked before anything is made: creating the folders first would create them wherever a
  // linked sub-folder points.
  QString step = root;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    step += u'/' + parts[i];
    const QFileInfo info(step);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
      return QString();
    if (!info.exists())
      break;  // what follows is made here, below a real folder
  }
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
  if (SaveTextToFile(path, text))
    TFileUtil::SetLastWriteTime(path, DateTimeToQDateTime(modified));
}

}  // namespace

void TDBConnection::FolderToStorage(const QString &Alias, const QString &Folder, bool Recurse, const QString &FileMask,
                                    bool OverriteAll, const TStorageFilter &Accept) {
  auto lock = Lock();
  if (!TableExists(kStorage))
    return;
  // Readers of the base never see the alias half replaced.
  std::shared_ptr<IDBTransaction> transaction;
  if (OverriteAll && !InTransaction())
    transaction = CreateTransaction();
  if (OverriteAll)
    ExecuteQuery(QStringLiteral("DELETE FROM `:Table` WHERE `Alias` = :Alias"), kStorage,
                 {QStringLiteral("Alias"), Alias});
  const QDir root(Folder);
  TFileFind search;
  search.FindFiles(Folder, FileMask, Recurse, false);
  for (const QString &path : search.FoundFiles) {
    TDBFile file;
    file.Alias = Alias;
    file.Name = root.relativeFilePath(path);
    if (Accept && !Accept(file.Name, path))
      continue;
    file.Modified = QDateTimeToDateTime(TFileUtil::GetLastWriteTime(path));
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
  if (transaction)
    transaction->Commit();
}

void TDBConnection::StorageToFolder(const QString &Alias, const QString &Folder, bool OverriteAll,
                                    const TStorageFilter &Accept) {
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
  for (TDBFile &row : rows) {
    if (row.Data.isEmpty())
      continue;
    row.Name.replace(u'\\', u'/');
    if (Accept && !Accept(row.Name, QString()))
      continue;
    const QString target = targetInside(Folder, row.Name);
    if (target.isEmpty())
      continue;
    if (!OverriteAll) {
      const TDateTime local = QDateTimeToDateTime(TFileUtil::GetLastWriteTime(target));  // missing: 0
      if (!(row.Modified > local))
        continue;
    }
    try {
      saveText(target, row.Data, row.Modified);
    } catch (const std::exception &) {  // a file that cannot be written is left as it is
    }
  }
}
