#pragma once

// A restore of a test base as the program makes one, at the moment a test chooses: the base is
// copied into a scratch base, where the test changes the rows to those the backup held; Swap then
// gives the scratch base a new generation and swaps its tables in with one RENAME TABLE.

#include "base/BaseSession.h"
#include "base/BaseSchema.h"
#include "config/database/Class_DB_Restore.h"
#include "foundation/Language_Functions.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

namespace talvenor::test {

class TScratchRestore {
public:
  TScratchRestore(const TDBLogin &Login, const QString &Live)
      : FLive(Live), FScratch(Live + QStringLiteral("_scr")), FReplaced(Live + QStringLiteral("_old")) {
    FBackup.SetDBLogin(Login);
    FBackup.Connect(QString());
    TBaseSchema(FBackup).CreateSchema(nullptr, FScratch);
    FBackup.Connect(FScratch);
    FServer.SetDBLogin(Login);
    // On the live base: the swap's wait shows among the base's sessions.
    FServer.Connect(Live);
    FTables = tablesOf(FScratch);
    run(QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
    for (const QString &t : FTables) {
      run(QStringLiteral("DELETE FROM %1").arg(name(FScratch, t)));
      run(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(name(FScratch, t), name(FLive, t)));
    }
    run(QStringLiteral("SET FOREIGN_KEY_CHECKS=1"));
    run(QStringLiteral("CREATE DATABASE %1").arg(QuoteIdentifier(FReplaced)));
  }
  ~TScratchRestore() {
    for (const QString &base : {FScratch, FReplaced})
      try {
        run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteIdentifier(base)));
      } catch (...) {  // NOLINT(bugprone-empty-catch): the test server is dropped with its folder
      }
  }
  TScratchRestore(const TScratchRestore &) = delete;
  TScratchRestore &operator=(const TScratchRestore &) = delete;

  /// A statement on the backup's rows, before the swap.
  void Backup(const QString &Sql) {
    auto lock = FBackup.Lock();
    FBackup.ExecuteRaw(Sql.toUtf8());
  }
  /// A session on the backup's base, before the swap.
  TDBConnection &BackupBase() { return FBackup; }
  /// The restore's last step: a new generation, and one RENAME TABLE.
  void Swap() {
    NewBaseGeneration(FServer, FScratch);
    QStringList moves;
    for (const QString &t : FTables)
      moves << name(FLive, t) + QStringLiteral(" TO ") + name(FReplaced, t);
    for (const QString &t : FTables)
      moves << name(FScratch, t) + QStringLiteral(" TO ") + name(FLive, t);
    run(QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
    run(QStringLiteral("RENAME TABLE ") + moves.join(QStringLiteral(", ")));
    run(QStringLiteral("SET FOREIGN_KEY_CHECKS=1"));
    FSwapped = true;
  }
  bool Swapped() const { return FSwapped; }

private:
  static QString name(const QString &Base, const QString &Table) {
    return QuoteIdentifier(Base) + u'.' + QuoteIdentifier(Table);
  }
  void run(const QString &Sql) {
    auto lock = FServer.Lock();
    FServer.ExecuteRaw(Sql.toUtf8());
  }
  QStringList tablesOf(const QString &Base) {
    QStringList tables;
    auto lock = FServer.Lock();
    FServer.ExecuteQuery(QStringLiteral("SELECT `TABLE_NAME` FROM information_schema.TABLES WHERE `TABLE_SCHEMA` = :B "
                                        "AND `TABLE_TYPE` = 'BASE TABLE' ORDER BY 1"),
                         QString(), {QStringLiteral("B"), Base});
    for (TDBQuery &q = FServer.Query(); !q.Eof(); q.Next())
      tables << q.AsString(0);
    return tables;
  }

  const QString FLive, FScratch, FReplaced;
  TBaseSession FBackup;
  TDBConnection FServer;
  QStringList FTables;
  bool FSwapped = false;
};

/// Waits until the swap's RENAME TABLE waits for a metadata lock on the base, and Count sessions
/// of the base in all (the swap and the writes it holds up); false when that does not happen
/// within a generous deadline. Only the rename counts as the swap: the new generation written
/// into the scratch base just before it may wait a moment too (the server's purge opens the
/// scratch tables after the copy), and a write let go then would pass ahead of the swap.
inline bool waitForMetadataWaits(const TDBLogin &Login, const QString &Base, int Count) {
  TDBConnection watcher;
  watcher.SetDBLogin(Login);
  watcher.Connect(Base);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      auto lock = watcher.Lock();
      watcher.ExecuteQuery(QStringLiteral("SELECT COUNT(*), IFNULL(SUM(`INFO` LIKE 'RENAME TABLE%'), 0) FROM "
                                          "information_schema.PROCESSLIST WHERE `DB` = :Db AND "
                                          "`STATE` = 'Waiting for table metadata lock'"),
                           QString(), {QStringLiteral("Db"), Base});
      if (watcher.Query().Value(1).toInt() > 0 && watcher.Query().Value(0).toInt() >= Count)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pace of the polls only
  }
  return false;
}

/// The text a write refused after a restore raises.
inline QString restoredText() { return LangText(QStringLiteral("BaseRestored")); }

}  // namespace talvenor::test
