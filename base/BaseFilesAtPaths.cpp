#include "base/BaseFilesAtPaths.h"

#include "base/BaseAddingPrivate.h"
#include "base/BaseSession.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

namespace talvenor::base {

namespace {

/// Paths looked for by one statement.
constexpr qsizetype kPathsPerLook = 200;
/// Files named in the refusal; the rest are counted.
constexpr qsizetype kFilesNamed = 5;

}  // namespace

QStringList FolderLocksOf(const TBaseSession &Session, const QList<TFilePath> &Paths) {
  QStringList locks;
  for (const auto &path : Paths)
    if (const QString lock = add::folderLockName(Session.Database(), path.second); !locks.contains(lock))
      locks << lock;
  return locks;
}

void RequirePathsFree(TBaseSession &Session, const QList<TFilePath> &Paths, const QSet<int> &Except) {
  // A plain read: every road that gives a row a path (an add, a sync, a path edit, a folder moved)
  // holds the folder's lock to its commit, and the caller took these folders' locks before its
  // transaction began. A locking read would lock, and wait for, rows of other paths it passes
  // (another workstation's insert into a partition this write holds).
  QStringList taken;
  const QSet<TFilePath> wanted(Paths.cbegin(), Paths.cend());
  TDBQuery query(Session);
  for (qsizetype from = 0; from < Paths.size(); from += kPathsPerLook) {
    QStringList pairs;
    for (qsizetype i = from; i < std::min(Paths.size(), from + kPathsPerLook); ++i)
      pairs << QStringLiteral("(`f`.`File_Name` = %1 AND `f`.`File_Path` = %2)")
                   .arg(TDBQuery::SQLLiteral(Paths[i].first), TDBQuery::SQLLiteral(Paths[i].second));
    query.SetSQL(QStringLiteral("SELECT `f`.`File_Id`, `f`.`File_Name`, `f`.`File_Path`, `p`.`Partition_Name`, "
                                "`f`.`Partition_Id` IS NULL FROM `File` AS `f` LEFT JOIN `Partition` AS `p` ON "
                                "`p`.`Partition_Id` = `f`.`Partition_Id` WHERE %1 ORDER BY `f`.`File_Id`")
                     .arg(pairs.join(QStringLiteral(" OR "))));
    query.Execute();
    // The collation ignores case, accents and trailing blanks: it only narrows the rows.
    for (; !query.Eof(); query.Next()) {
      if (Except.contains(query.Value(0).toInt()) || !wanted.contains({query.AsString(1), query.AsString(2)}))
        continue;
      const QString partition = query.Value(4).toInt() == 1 ? LangText(QStringLiteral("Archive")) : query.AsString(3);
      taken << LangFormat(QStringLiteral("Error.File.PathTaken.Item"), query.AsString(2) + query.AsString(1),
                          partition);
    }
    query.Close();
  }
  if (taken.isEmpty())
    return;
  QStringList named = taken.mid(0, kFilesNamed);
  if (taken.size() > kFilesNamed)
    named << LangFormat(QStringLiteral("CutTexts.More"), QString::number(taken.size() - kFilesNamed));
  throw Exception(LangFormat(QStringLiteral("Error.File.PathTaken"), QString::number(taken.size()),
                             named.join(QStringLiteral("; "))));
}

}  // namespace talvenor::base
