#pragma once

// The rules a station's day checks the base against, read from one consistent snapshot of the
// station's own base.

#include "config/database/Class_DB_Types.h"
#include "tests/base/station_day_ledger.h"

#include <QMap>

#include <functional>

namespace talvenor::test::station {

inline const QString kRowPerFile = QStringLiteral("one row per file under any spelling of its folder");
inline const QString kPartitionExists = QStringLiteral("every file's partition exists or the file is archived");
inline const QString kParentExists = QStringLiteral("no partition whose parent is gone");
inline const QString kRowPerReference = QStringLiteral("one row per reference name");
inline const QString kSavedStored = QStringLiteral("every edit told saved is stored");
inline const QString kRefusedNotStored = QStringLiteral("nothing told refused is stored");
inline const QString kArchiveAfterRestore =
    QStringLiteral("after a restore the base is the archive's until a workstation that logged in again writes");
inline const QString kNoWriteAfterTold = QStringLiteral("no workstation writes after it was told the base was restored");
inline const QString kNoLockHeld = QStringLiteral("no named lock is held once every workstation has ended");

using TReport = std::function<void(const QString &Rule, const QString &Rows)>;

/// Rows of a statement with Columns columns, NULL as kNull.
inline QList<QStringList> readRows(TDBConnection &Connection, const QString &SQL, int Columns) {
  QList<QStringList> rows;
  Connection.StreamQuery(SQL.toUtf8(), {}, [&](const char *const *v, const unsigned long *len) {
    QStringList row;
    for (int i = 0; i < Columns; ++i)
      row << (v[i] ? QString::fromUtf8(v[i], qsizetype(len[i])) : kNull);
    rows << row;
  });
  return rows;
}

/// CHECKSUM TABLE of every table of the connected base.
inline QMap<QString, QString> checksums(TDBConnection &Connection) {
  QMap<QString, QString> sums;
  for (const QStringList &t : readRows(Connection,
                                       QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                      "TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME"),
                                       1))
    for (const QStringList &sum : readRows(Connection, QStringLiteral("CHECKSUM TABLE `%1`").arg(t[0]), 2))
      sums.insert(t[0], sum[1]);
  return sums;
}

/// The tables whose checksums differ, for a report.
inline QString checksumDifference(const QMap<QString, QString> &Was, const QMap<QString, QString> &Is) {
  QStringList tables;
  for (auto it = Is.begin(); it != Is.end(); ++it)
    if (Was.value(it.key()) != it.value())
      tables << it.key();
  for (auto it = Was.begin(); it != Was.end(); ++it)
    if (!Is.contains(it.key()))
      tables << it.key();
  return tables.join(QStringLiteral(", "));
}

/// The ledger's fields and the columns they are read from.
struct TFieldColumn {
  const char *Field;
  int Column;
  bool CaseBlind;  ///< a reference typed by name may be found under another case
};
inline constexpr TFieldColumn kFieldColumns[] = {
    {"title", 2, false}, {"album", 3, true}, {"year", 4, false}, {"fadein", 5, false}, {"fadeout", 6, false}};

/// Every rule that holds at any moment, and the ledger's fields unless a restore is under way
/// (Judge false).
inline void checkSnapshot(TDBConnection &Checker, TTicks &Ticks, const TLedger &Ledger,
                          const std::function<bool()> &Judge, const TReport &Report) {
  const qint64 from = Ticks.Next();
  const int epoch = Ledger.Epoch();
  const bool judgeBefore = Judge();
  Checker.ExecuteRaw("START TRANSACTION WITH CONSISTENT SNAPSHOT");
  const qint64 to = Ticks.Next();
  const auto files = readRows(Checker,
                              QStringLiteral("SELECT f.`File_Id`, CONCAT(IFNULL(f.`File_Path`, ''), '\\n', "
                                             "IFNULL(f.`File_Name`, '')), f.`File_Title`, a.`Album_Name`, f.`File_Year`, "
                                             "d.`Fade_InLength`, d.`Fade_OutLength`, f.`Partition_Id`, "
                                             "p.`Partition_Id` FROM `File` f LEFT JOIN `Album` a USING (`Album_Id`) "
                                             "LEFT JOIN `Fade` d ON d.`Fade_Id` = f.`Fade_Id` LEFT JOIN `Partition` p "
                                             "ON p.`Partition_Id` = f.`Partition_Id`"),
                              9);
  const auto orphans = readRows(Checker,
                                QStringLiteral("SELECT c.`Partition_Id`, c.`Partition_FId`, c.`Partition_Name` FROM "
                                               "`Partition` c LEFT JOIN `Partition` p ON p.`Partition_Id` = "
                                               "c.`Partition_FId` WHERE c.`Partition_FId` IS NOT NULL AND "
                                               "c.`Partition_FId` <> 0 AND p.`Partition_Id` IS NULL"),
                                3);
  QList<QStringList> duplicates;
  for (const char *table : {"Album", "Style", "Artist"})
    duplicates += readRows(Checker,
                           QStringLiteral("SELECT '%1', `%1_Name`, GROUP_CONCAT(`%1_Id`) FROM `%1` GROUP BY `%1_Name` "
                                          "HAVING COUNT(*) > 1")
                               .arg(QLatin1String(table)),
                           3);
  Checker.ExecuteRaw("COMMIT");

  QHash<QString, QStringList> byFile;
  for (const QStringList &f : files) {
    const QString path = f[1].section(u'\n', 0, 0), name = f[1].section(u'\n', 1);
    byFile[folderKey(path) + name] << f[0];
    if (f[7] != kNull && f[8] == kNull)
      Report(kPartitionExists, QStringLiteral("file %1 (%2%3) in partition %4").arg(f[0], path, name, f[7]));
  }
  for (auto it = byFile.begin(); it != byFile.end(); ++it)
    if (it->size() > 1)
      Report(kRowPerFile, QStringLiteral("%1: rows %2").arg(it.key(), it->join(u',')));
  for (const QStringList &o : orphans)
    Report(Ledger.WasDeletedAlone(o[1].toInt()) ? kParentExists + QStringLiteral(": left by a delete without its subtree")
                                                : kParentExists,
           QStringLiteral("partition %1 \"%2\" names parent %3").arg(o[0], o[2], o[1]));
  for (const QStringList &d : duplicates)
    Report(kRowPerReference, QStringLiteral("%1 \"%2\": rows %3").arg(d[0], d[1], d[2]));

  if (!judgeBefore || !Judge() || epoch != Ledger.Epoch())
    return;
  const QList<int> watched = Ledger.Files();
  for (const QStringList &f : files) {
    const int id = f[0].toInt();
    if (!watched.contains(id))
      continue;
    const QString folder = f[1].section(u'\n', 0, 0);
    for (const TFieldColumn &c : kFieldColumns) {
      const TFieldVerdict v = Ledger.Check(id, QLatin1String(c.Field), folder, f[c.Column], from, to, c.CaseBlind);
      if (!v.Rule.isEmpty())
        Report(v.Rule, v.Rows);
    }
  }
}

}  // namespace talvenor::test::station
