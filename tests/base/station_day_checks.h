/*
 * Copies the judged tables out of the station's base in one read transaction, then tests the
 * copied rows in memory, so workstations may go on writing meanwhile. checkSnapshot first reports
 * what must hold at any moment: partitions, duplicates, personal fades. It then asks the ledger
 * about each edited field, but only if no restore or change of epoch came in between. The column
 * tables drive both the SELECT lists and the ledger lookups, so their order and the offsets used
 * on the rows belong together. Findings leave through TReport as a rule's text and the rows that
 * break it.
 */
#pragma once

// The rules a station's day checks the base against, read from one consistent snapshot of the
// station's own base.

#include "config/database/Class_DB_Types.h"
#include "tests/base/station_day_ledger.h"

#include <QMap>

#include <functional>

namespace talvenor::test::station {

// These texts are the names under which findings are reported. checkSnapshot appends a detail
// after a colon to some of them, so code that recognises a rule should expect more text after it.
inline const QString kRowPerFile = QStringLiteral("one row per file under any spelling of its folder");
inline const QString kPartitionExists = QStringLiteral("every file's partition exists or the file is archived");
inline const QString kParentExists = QStringLiteral("no partition whose parent is gone");
inline const QString kNoCycle = QStringLiteral("no partition is its own ancestor");
inline const QString kRowPerReference = QStringLiteral("one row per reference name");
inline const QString kFadeOfOneFile = QStringLiteral("every personal fade row is named by exactly one file");
// checkSnapshot recognises a lost password by comparing the verdict's rule with this text, so it
// must stay equal, word for word, to what the ledger's verdict carries.
inline const QString kSavedStored = QStringLiteral("every edit told saved is stored");
inline const QString kRefusedNotStored = QStringLiteral("nothing told refused is stored");
inline const QString kPasswordLogsIn = QStringLiteral("the password an administrator set is the one that logs in");
inline const QString kArchiveAfterRestore =
    QStringLiteral("after a restore the base is the archive's until a workstation that logged in again writes");
inline const QString kNoStaleWriteAfterReplace =
    QStringLiteral("after the base was replaced whole (a reset, an import, deleted and made again) no workstation "
                   "logged in before writes until it logged in again");
inline const QString kLoginDuringRestore = QStringLiteral(
    "a login while a restore runs writes only into the base it logged in to, as the user that base holds");
inline const QString kNewGeneration = QStringLiteral("every replacement of the base gives it a new generation");
inline const QString kNoWriteAfterTold =
    QStringLiteral("no workstation writes after it was told the base was restored");
inline const QString kNoQuestionAfterReplace =
    QStringLiteral("a workstation logged in before the base was replaced is told so before any question");
inline const QString kNoWriteWithoutRight =
    QStringLiteral("no write by a user without the right at the moment of the write");
inline const QString kTagsAsStored =
    QStringLiteral("the tags a write pass puts into a file are what the base holds for its row");
inline const QString kUserLanguage = QStringLiteral("every refusal is in the user's language, not the server's");
inline const QString kNoLockHeld = QStringLiteral("no named lock is held once every workstation has ended");
inline const QString kTreeFreeAfterRun = QStringLiteral("the tree is free the moment an add or a sync has returned");
inline const QString kNoneStops = QStringLiteral("no workstation and no administrator stops for an error");
inline const QString kRestoreReturns = QStringLiteral("a restore says what failed and returns, whatever is killed");
inline const QString kNoRestoreBaseLeft =
    QStringLiteral("no restore's scratch base is left once the restore has ended");
inline const QString kProgress = QStringLiteral("every kind of step succeeds a fair share of its tries");
inline const QString kEveryKind = QStringLiteral("the day tries every kind of step");
inline const QString kDayEnds = QStringLiteral("a day bounded by its steps makes them");

using TReport = std::function<void(const QString &Rule, const QString &Rows)>;

/// Rows of a statement with Columns columns, NULL as kNull.
inline QList<QStringList> readRows(TDBConnection &Connection, const QString &SQL, int Columns) {
  QList<QStringList> rows;
  // Columns must not exceed what the statement selects, since the callback reads that many
  // pointers. The given length is used rather than a terminating zero, so a value with a zero byte
  // inside is not cut short.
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
  // The list of names is read to its end before the first CHECKSUM TABLE, so the two statements
  // never overlap on the one connection. The server answers with the name qualified by its base,
  // hence the key is the plain name t[0]; this lets sums of bases with different names be
  // compared.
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
  // A table new in Is has no value in Was and so counts as different; the second loop adds those
  // that vanished. With Was {A: 1, B: 2} and Is {A: 1, C: 3} the result is "C, B".
  QStringList tables;
  for (auto it = Is.begin(); it != Is.end(); ++it)
    if (Was.value(it.key()) != it.value())
      tables << it.key();
  for (auto it = Was.begin(); it != Was.end(); ++it)
    if (!Is.contains(it.key()))
      tables << it.key();
  return tables.join(QStringLiteral(", "));
}

/// A judged field of a file: the ledger's field (the column of table File a window edits, or the
/// fade's value column) and the expression that reads it from the snapshot's join.
struct TFieldColumn {
  const char *Field;
  const char *Expression;
  bool CaseBlind;  ///< a reference typed by name may be found under another case
};
// The position matters: checkSnapshot finds entry c in column 4 + c of a file's row. The ledger
// must hold values in the form these expressions give: style 3 named Rock reads "#3|Rock", a file
// without a style "#|", a waveform its MD5. A file without a fade row reads as volume 100000 and
// zeros, the same as a fade row whose columns are NULL.
inline constexpr TFieldColumn kFieldColumns[] = {
    {"File_Title", "f.`File_Title`", false},
    {"Album_Id", "a.`Album_Name`", true},
    {"File_Year", "f.`File_Year`", false},
    {"Artist_Id", "ar.`Artist_Name`", true},
    {"Style_Id", "CONCAT('#', IFNULL(f.`Style_Id`, ''), '|', IFNULL(s.`Style_Name`, ''))", true},
    {"Mood_Id", "CONCAT('#', IFNULL(f.`Mood_Id`, ''), '|', IFNULL(m.`Mood_Name`, ''))", true},
    {"File_CD", "f.`File_CD`", false},
    {"File_Track", "f.`File_Track`", false},
    {"File_Song", "f.`File_Song`", false},
    {"Wave_Form", "MD5(f.`Wave_Form`)", false},
    {"Fade_Volume", "IFNULL(d.`Fade_Volume`, 100000)", false},
    {"Fade_InStart", "IFNULL(d.`Fade_InStart`, 0)", false},
    {"Fade_InLength", "IFNULL(d.`Fade_InLength`, 0)", false},
    {"Fade_InVolume", "IFNULL(d.`Fade_InVolume`, 0)", false},
    {"Fade_InMix", "IFNULL(d.`Fade_InMix`, 0)", false},
    {"Fade_OutStart", "IFNULL(d.`Fade_OutStart`, 0)", false},
    {"Fade_OutLength", "IFNULL(d.`Fade_OutLength`, 0)", false},
    {"Fade_OutVolume", "IFNULL(d.`Fade_OutVolume`, 0)", false},
    {"Fade_OutMix", "IFNULL(d.`Fade_OutMix`, 0)", false},
    {"Fade_StopLength", "IFNULL(d.`Fade_StopLength`, 0)", false},
    {"Fade_StopVolume", "IFNULL(d.`Fade_StopVolume`, 0)", false},
    {"Fade_StopMix", "IFNULL(d.`Fade_StopMix`, 0)", false},
    {"Fade_AFSTart", "IFNULL(d.`Fade_AFSTart`, 0)", false},
    {"Fade_AFVolume", "IFNULL(d.`Fade_AFVolume`, 0)", false},
    {"Fade_AFLength", "IFNULL(d.`Fade_AFLength`, 0)", false},
};

/// The judged columns of the other rows a workstation edits: the users page, the reference pages,
/// the fade presets and the partition dialog. The ledger's entity is the table and the identifier.
struct TRowColumns {
  const char *Table;
  // Appended directly after the quoted table name, so a condition has to begin with a space.
  const char *Where;
  // Leave the identifier out: checkSnapshot selects it first by itself, as the table's name plus
  // "_Id", and therefore finds Columns[c] at r[1 + c].
  QList<const char *> Columns;
};
// Personal fades are left out here because their values are judged as fields of the file that
// names them.
inline const QList<TRowColumns> &rowColumns() {
  static const QList<TRowColumns> rows{
      {"User",
       "",
       {"User_Name", "Password", "Admin", "Allow_Add_Files", "Allow_Delete_Files", "Allow_Edit_Files",
        "Allow_Add_Objects", "Allow_Delete_Objects", "Allow_Edit_Objects", "Allow_Add_Partitions",
        "Allow_Delete_Partitions", "Allow_Edit_Partitions", "Allow_Settings"}},
      {"Artist", "", {"Artist_Name", "Artist_Comment"}},
      {"Style", "", {"Style_Name"}},
      {"Mood", "", {"Mood_Name"}},
      {"Fade", " WHERE IFNULL(`Fade_Personal`, 0) = 0", {"Fade_Name", "Fade_Color", "Fade_InLength", "Fade_OutLength"}},
      {"Partition", "", {"Partition_Name", "Partition_Folder", "Partition_FId"}},
  };
  return rows;
}
/// The ledger's entity of a row of another table.
inline QString rowEntity(const QString &Table, int Id) { return Table + QString::number(Id); }

/// The tables whose rows are found by name: one row per name (in the column's collation).
inline constexpr const char *kNamedTables[] = {"Album", "Style", "Artist", "Mood", "Temp", "Rate"};

/// Every rule that holds at any moment, and the ledger's fields unless a restore is under way
/// (Judge false).
inline void checkSnapshot(TDBConnection &Checker, TTicks &Ticks, const TLedger &Ledger,
                          const std::function<bool()> &Judge, const TReport &Report) {
  // The snapshot's exact moment is unknown, so it is enclosed between two ticks, and the ledger is
  // given both. This one has to be taken before the transaction starts.
  const qint64 from = Ticks.Next();
  const int epoch = Ledger.Epoch();
  // Asked now and again after the reads, because a restore may begin while they run.
  const bool judgeBefore = Judge();
  QStringList fields;
  for (const TFieldColumn &c : kFieldColumns)
    fields << QLatin1String(c.Expression);
  // At InnoDB's default isolation level all the SELECTs up to the COMMIT see this one state;
  // otherwise a file could be read before, and its partition after, the same delete. A plain START
  // TRANSACTION would open the view only at the first read, which is after the second tick.
  Checker.ExecuteRaw("START TRANSACTION WITH CONSISTENT SNAPSHOT");
  // Taken as soon as the view is open, not after the reads: later commits are invisible to them,
  // and a later tick would only widen the range.
  const qint64 to = Ticks.Next();
  // The LEFT JOINs keep files whose album, partition or fade is missing. The partition is read
  // twice, as the file names it and as the join finds it, so a dangling reference shows as a value
  // beside a NULL.
  const auto files = readRows(Checker,
                              QStringLiteral("SELECT f.`File_Id`, CONCAT(IFNULL(f.`File_Path`, ''), '\\n', "
                                             "IFNULL(f.`File_Name`, '')), f.`Partition_Id`, p.`Partition_Id`, %1 "
                                             "FROM `File` f LEFT JOIN `Album` a ON a.`Album_Id` = f.`Album_Id` "
                                             "LEFT JOIN `Artist` ar ON ar.`Artist_Id` = f.`Artist_Id` "
                                             "LEFT JOIN `Style` s ON s.`Style_Id` = f.`Style_Id` "
                                             "LEFT JOIN `Mood` m ON m.`Mood_Id` = f.`Mood_Id` "
                                             "LEFT JOIN `Fade` d ON d.`Fade_Id` = f.`Fade_Id` LEFT JOIN `Partition` p "
                                             "ON p.`Partition_Id` = f.`Partition_Id`")
                                  .arg(fields.join(QStringLiteral(", "))),
                              4 + int(fields.size()));
  const auto partitions = readRows(Checker,
                                   QStringLiteral("SELECT `Partition_Id`, IFNULL(`Partition_FId`, 0), `Partition_Name` "
                                                  "FROM `Partition`"),
                                   3);
  // GROUP BY puts NULL names into one group, so two rows without a name are reported as duplicates
  // too.
  QList<QStringList> duplicates;
  for (const char *table : kNamedTables)
    duplicates += readRows(Checker,
                           QStringLiteral("SELECT '%1', `%1_Name`, GROUP_CONCAT(`%1_Id`) FROM `%1` GROUP BY `%1_Name` "
                                          "HAVING COUNT(*) > 1")
                               .arg(QLatin1String(table)),
                           3);
  // Only presets need a unique name. A NULL Fade_Personal counts as a preset here and fails the <>
  // 0 test below, so a fade row falls under exactly one of the two checks.
  duplicates += readRows(Checker,
                         QStringLiteral("SELECT 'Fade', `Fade_Name`, GROUP_CONCAT(`Fade_Id`) FROM `Fade` WHERE "
                                        "IFNULL(`Fade_Personal`, 0) = 0 GROUP BY `Fade_Name` HAVING COUNT(*) > 1"),
                         3);
  // A personal fade belongs to one file: none that no file names, none that two name.
  const auto fades =
      readRows(Checker,
               QStringLiteral("SELECT d.`Fade_Id`, COUNT(f.`File_Id`), IFNULL(GROUP_CONCAT(f.`File_Id`), '') "
                              "FROM `Fade` d LEFT JOIN `File` f ON f.`Fade_Id` = d.`Fade_Id` WHERE "
                              "d.`Fade_Personal` <> 0 GROUP BY d.`Fade_Id` HAVING COUNT(f.`File_Id`) <> 1"),
               3);
  QHash<QString, QList<QStringList>> rows;
  for (const TRowColumns &t : rowColumns()) {
    QStringList columns{QStringLiteral("`%1_Id`").arg(QLatin1String(t.Table))};
    for (const char *c : t.Columns)
      columns << QStringLiteral("`%1`").arg(QLatin1String(c));
    rows[QLatin1String(t.Table)] = readRows(
        Checker,
        QStringLiteral("SELECT %1 FROM `%2`%3").arg(columns.join(u','), QLatin1String(t.Table), QLatin1String(t.Where)),
        int(columns.size()));
  }
  // Nothing was written; this just releases the read view. The rules below use only the copied
  // rows, so the server need not keep old row versions while they are worked out.
  Checker.ExecuteRaw("COMMIT");

  QHash<QString, QStringList> byFile;
  for (const QStringList &f : files) {
    // The folder ends at the first line break and everything after it is the name, so a name that
    // itself contains a line break stays whole.
    const QString path = f[1].section(u'\n', 0, 0), name = f[1].section(u'\n', 1);
    // Only the folder goes through folderKey. The name is compared exactly, so two names differing
    // in case count as two files.
    byFile[folderKey(path) + name] << f[0];
    // A file that names no partition is the archived case and passes. One naming partition 12 when
    // no such row exists has "12" in f[2] and NULL in f[3], and is reported.
    if (f[2] != kNull && f[3] == kNull)
      Report(kPartitionExists, QStringLiteral("file %1 (%2%3) in partition %4").arg(f[0], path, name, f[2]));
  }
  for (auto it = byFile.begin(); it != byFile.end(); ++it)
    if (it->size() > 1)
      Report(kRowPerFile, QStringLiteral("%1: rows %2").arg(it.key(), it->join(u',')));
  QHash<int, int> parentOf;
  QHash<int, QString> nameOf;
  for (const QStringList &p : partitions) {
    parentOf.insert(p[0].toInt(), p[1].toInt());
    nameOf.insert(p[0].toInt(), p[2]);
  }
  for (auto it = parentOf.begin(); it != parentOf.end(); ++it) {
    const int parent = it.value();
    // Parent 0 is the top level and needs no row.
    if (parent != 0 && !parentOf.contains(parent))
      Report(
          Ledger.WasDeletedAlone(parent) ? kParentExists + QStringLiteral(": left by a delete without its subtree")
                                         : kParentExists,
          QStringLiteral("partition %1 \"%2\" names parent %3").arg(it.key()).arg(nameOf.value(it.key())).arg(parent));
    // Up the parents: a walk longer than the rows has met a partition again.
    QList<int> path{it.key()};
    // The length limit ends walks that enter a loop without being part of it. With 5 and 7 as each
    // other's parents and 9 below 5, the walk from 9 stops at four entries for three rows and
    // reports nothing; the loop is reported from 5 and from 7.
    for (int up = parent; up != 0 && parentOf.contains(up) && path.size() <= parentOf.size(); up = parentOf.value(up)) {
      // Starting at 5, whose parent 7 names 5 again, the path is {5, 7} and the report reads "5 ->
      // 7 lead back to 5". A partition that is its own parent is caught in the first round.
      if (up == it.key()) {
        QStringList ids;
        for (int id : path)
          ids << QString::number(id);
        Report(kNoCycle, QStringLiteral("partitions %1 lead back to %2").arg(ids.join(QStringLiteral(" -> "))).arg(up));
        break;
      }
      path << up;
    }
  }
  for (const QStringList &d : duplicates)
    Report(kRowPerReference, QStringLiteral("%1 \"%2\": rows %3").arg(d[0], d[1], d[2]));
  // The query returned only counts other than 1. COUNT skips the NULL of an unmatched join, so an
  // orphan shows as named by 0 files with an empty list.
  for (const QStringList &f : fades)
    Report(kFadeOfOneFile, QStringLiteral("personal fade %1 named by %2 files {%3}").arg(f[0], f[1], f[2]));

  // Judge must agree both before the snapshot and now, and the epoch must be the one read at the
  // start. Otherwise the fields go unjudged this time, while the findings above stand.
  if (!judgeBefore || !Judge() || epoch != Ledger.Epoch())
    return;
  // Only files the ledger knows are judged, and only those the snapshot holds: a watched file
  // whose row is gone is not reported by this loop.
  const QList<int> watched = Ledger.Files();
  for (const QStringList &f : files) {
    const int id = f[0].toInt();
    if (!watched.contains(id))
      continue;
    const QString folder = f[1].section(u'\n', 0, 0);
    for (int c = 0; c < int(std::size(kFieldColumns)); ++c) {
      // The first four columns are the identifier, the path with the name, and the two partition
      // numbers, so File_Title, entry 0, is f[4].
      const TFieldVerdict v = Ledger.Check(id, QLatin1String(kFieldColumns[c].Field), folder, f[4 + c], from, to,
                                           kFieldColumns[c].CaseBlind);
      if (!v.Rule.isEmpty())
        Report(v.Rule, v.Rows);
    }
  }
  for (const TRowColumns &t : rowColumns())
    for (const QStringList &r : rows.value(QLatin1String(t.Table))) {
      // The entity combines table and identifier, for example "Artist12", which keeps equal
      // identifiers of different tables apart.
      const QString entity = rowEntity(QLatin1String(t.Table), r[0].toInt());
      for (int c = 0; c < int(t.Columns.size()); ++c) {
        const QString column = QLatin1String(t.Columns[c]);
        // These columns are compared with their case, unlike the references of a file, and belong
        // to no folder.
        TFieldVerdict v = Ledger.Check(entity, column, QString(), r[1 + c], from, to, false);
        if (v.Rule.isEmpty())
          continue;
        // A password lost is a password that no longer logs in; the rows of the pages are told
        // apart from the files' fields.
        if (column == QStringLiteral("Password") && v.Rule == kSavedStored)
          v.Rule = kPasswordLogsIn;
        else
          v.Rule += QStringLiteral(": a row of ") + QLatin1String(t.Table);
        Report(v.Rule, v.Rows);
      }
    }
}

}  // namespace talvenor::test::station
