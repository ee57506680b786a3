#pragma once

// An SQL dump of a whole database and its restore, on a connection of its own, each on a worker
// thread while the calling thread waits serving its events.
//
// The dump: FOREIGN_KEY_CHECKS=0 and NO_AUTO_VALUE_ON_ZERO around everything; per table DROP TABLE
// IF EXISTS, its SHOW CREATE TABLE, its rows as multi-row INSERTs (each within the server's
// max_allowed_packet) between LOCK TABLES and DISABLE KEYS; views last. Rows come from one
// consistent snapshot and are streamed to a temporary file beside the target, which is renamed
// into place only when complete (mode 0600: the base holds password hashes).
// The restore reads this program's dumps, mariadb-dump output and the dumps of the program's
// other generation (a file that is not UTF-8 is read as Windows-1251), statement by statement.

#include "config/database/Class_DB_ScriptReader.h"
#include "config/database/Class_DB_Types.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/// A row's values as the text of an INSERT, "(v1,v2,...)", into Row (emptied first): numbers as
/// the server sent them, bytes of no character set in hex, text quoted. Fields, Values and Lengths
/// as TDBConnection::StreamQuery gives them.
void AppendSqlRow(QByteArray &Row, const std::vector<TDBConnection::TRawField> &Fields, const char *const *Values,
                  const unsigned long *Lengths);

class TDBDump {
public:
  /// A connection of its own with AConnection's server, login and database, connected at once
  /// (raises when that fails).
  explicit TDBDump(const TDBConnection &AConnection);
  ~TDBDump();

  /// True when the whole dump reached FileName; false (no file left behind, the error reported and
  /// kept in LastError) otherwise.
  bool BackupToFile(const QString &FileName);
  /// True when every statement of the file ran; false with the error reported and in LastError.
  /// Runs the file's text as it stands: only for a dump this program has just written of a base
  /// of the same server (an archive's dump is loaded by LoadDumpIntoNewBase instead).
  bool RestoreFromFile(const QString &FileName);

  QString LastError() const { return FLastError; }
  /// The tables a whole dump holds (the program's own base): each must be seen and read, else the
  /// dump fails naming it; anything else of the base (views, tables of others) is left out and
  /// named in LeftOut, since a restore takes the program's own tables only. Empty: everything.
  void SetOwnTables(const QStringList &ATables) { FOwnTables = ATables; }
  QStringList LeftOut() const { return FLeftOut; }
  /// Any thread: makes a running dump or restore stop with failure.
  void Cancel() { FCancel = true; }

  /// The worker's parts, callable on the calling thread (tests, benchmarks). Raise on failure.
  void Dump(const QString &FileName);
  void Restore(const QString &FileName);

private:
  /// Runs the work on a worker thread; false with LastError and a log entry when it raised.
  bool RunReported(const std::function<void()> &AWork);
  void selectOwnTables(QStringList &Tables, QStringList &Views);
  std::unique_ptr<TDBConnection> FConnection;
  QString FLastError;
  QStringList FOwnTables, FLeftOut;
  std::atomic<bool> FCancel{false};
};
