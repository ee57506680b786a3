// The mirror of a folder in table `Storage` (whole file texts by alias and relative name).
#include "config/database/Class_DB_Types.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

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

/// The file's text with every line ended by CR LF; the byte-order mark decides the encoding, else UTF-8.
QString loadText(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
  const QString text = decoder.decode(bytes);
  QString result;
  result.reserve(text.size() + text.size() / 16);
  for (const QStringView line : QStringView(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    result += line;
    result += QStringLiteral("\r\n");
  }
  // A final line break does not open another line.
  if (text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r'))
    result.chop(2);
  return result;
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

bool saveText(const QString &path, const QString &text, const QDateTime &modified) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush())
    return false;
  return file.setFileTime(modified, QFileDevice::FileModificationTime);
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
    file.Modified = QFileInfo(path).lastModified();
    if (!OverriteAll) {
      TDBFile stored;
      if (ExecuteQuery(QStringLiteral("SELECT * FROM `:Table` WHERE `Alias` = :Alias AND `Name` = :Name"), kStorage,
                       {QStringLiteral("Alias"), Alias, QStringLiteral("Name"), file.Name}))
        stored.Parse(*query_);
      if (!stored.Name.isEmpty()) {
        if (DateTimeToDays(file.Modified) < DateTimeToDays(stored.Modified))
          continue;
        ExecuteQuery(QStringLiteral("DELETE FROM `:Table` WHERE `Alias` = :Alias AND `Name` = :Name"), kStorage,
                     {QStringLiteral("Alias"), Alias, QStringLiteral("Name"), file.Name});
      }
    }
    file.Data = loadText(path);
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
      const double local = info.exists() ? DateTimeToDays(info.lastModified()) : 0;
      if (!(DateTimeToDays(row.Modified) > local))
        continue;
    }
    saveText(target, row.Data, row.Modified);  // a file that cannot be written is left as it is
  }
}
