#include "data/Class_DB_Dump.h"

#include "config/database/Class_DB_ScriptReader.h"
#include "config/database/Sql_Literals.h"
#include "data/Dump_StatementQueue.h"

#include "foundation/Exception_Functions.h"
#include "foundation/Exceptions.h"
#include "foundation/Text_Functions.h"
#include "foundation/Thread_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

/// Largest INSERT the dump writes (bytes); a row longer than that stands alone.
constexpr qsizetype kInsertLimit = 2 * 1024 * 1024;
/// Bytes kept before they go to the file.
constexpr qsizetype kBufferSize = 4 * 1024 * 1024;

QByteArray quoteName(const QString &name) { return QuoteIdentifier(name).toUtf8(); }

/// The definer of a view is an account of the server it came from: the view is made for the
/// restoring account instead.
QString withoutDefiner(const QString &createView) {
  static const QRegularExpression definer(
      QStringLiteral("\\sDEFINER=(`[^`]*`|'[^']*'|[^@\\s]*)@(`[^`]*`|'[^']*'|\\S*)"));
  QString text = createView;
  text.replace(definer, QString());
  return text;
}

class Writer {
public:
  explicit Writer(QFile &file) : file_(file) { buffer_.reserve(kBufferSize + kInsertLimit); }
  QByteArray &buffer() { return buffer_; }
  void maybeFlush() {
    if (buffer_.size() >= kBufferSize)
      flush();
  }
  void flush() {
    if (buffer_.isEmpty())
      return;
    if (file_.write(buffer_) != buffer_.size())
      throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(file_.fileName(), file_.errorString()));
    buffer_.truncate(0);  // keeps the memory for the next piece
  }

private:
  QFile &file_;
  QByteArray buffer_;
};

/// Rows of one table as multi-row INSERTs, each at most Limit bytes (a longer row stands alone).
class InsertWriter {
public:
  InsertWriter(Writer &out, const QByteArray &name, qsizetype limit)
      : out_(out), head_("INSERT INTO " + name + " VALUES "), limit_(limit) {}
  void add(const QByteArray &row) {
    QByteArray &buf = out_.buffer();
    if (statementStart_ >= 0 && buf.size() - statementStart_ + row.size() + 2 > limit_) {
      buf += ";\n";
      statementStart_ = -1;
      out_.maybeFlush();
    }
    if (statementStart_ < 0) {
      statementStart_ = buf.size();
      buf += head_;
    } else {
      buf += ',';
    }
    buf += row;
  }
  /// Ends the open INSERT, if any.
  void finish() {
    if (statementStart_ >= 0)
      out_.buffer() += ";\n";
    statementStart_ = -1;
  }

private:
  Writer &out_;
  const QByteArray head_;
  const qsizetype limit_;
  qsizetype statementStart_ = -1;  // position of the open INSERT in the buffer, -1 when none
};

/// Starts the one consistent snapshot (InnoDB) the whole dump reads, TIMESTAMP values in UTC
/// whatever the zones of the two sessions; gives the largest INSERT the server takes.
qsizetype startSnapshot(TDBConnection &db) {
  db.ExecuteRaw("SET SESSION TIME_ZONE = '+00:00'");
  db.ExecuteRaw("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  db.ExecuteRaw("START TRANSACTION WITH CONSISTENT SNAPSHOT");
  qsizetype limit = kInsertLimit;
  auto lock = db.Lock();
  if (db.ExecuteQuery(QStringLiteral("SELECT @@max_allowed_packet"), QString()) && !db.Query().Eof())
    limit = std::min(limit, std::max<qsizetype>(db.Query().AsString(0).toLongLong() / 2, 16 * 1024));
  return limit;
}

/// The base's tables and views, by name.
void listTables(TDBConnection &db, QStringList &tables, QStringList &views) {
  db.StreamQuery(
      "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME",
      {}, [&](const char *const *v, const unsigned long *len) {
        const QString name = QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
        (qstrcmp(v[1], "VIEW") == 0 ? views : tables) << name;
      });
}

QString showCreate(TDBConnection &db, const QString &kind, const QString &name) {
  QString text;
  db.StreamQuery("SHOW CREATE " + kind.toUtf8() + ' ' + quoteName(name), {},
                 [&](const char *const *v, const unsigned long *len) {
                   text = QString::fromUtf8(v[1], static_cast<qsizetype>(len[1]));
                 });
  return text;
}

void writeHeader(Writer &out) {
  out.buffer() += "/*!40101 SET NAMES utf8mb4 */;\n"
                  "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE, TIME_ZONE='+00:00' */;\n"
                  "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
                  "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
                  "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n\n";
}

void writeView(TDBConnection &db, Writer &out, const QString &view) {
  const QByteArray name = quoteName(view);
  out.buffer() += "DROP TABLE IF EXISTS " + name + ";\nDROP VIEW IF EXISTS " + name + ";\n" +
                  withoutDefiner(showCreate(db, QStringLiteral("VIEW"), view)).toUtf8() + ";\n\n";
}

void writeFooter(Writer &out) {
  out.buffer() += "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
                  "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
                  "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n"
                  "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n";
}

/// A table's definition and rows (cancel: the dump was cancelled meanwhile).
void writeTable(TDBConnection &db, Writer &out, const QString &table, qsizetype limit,
                const std::atomic<bool> &cancel) {
  const QByteArray name = quoteName(table);
  out.buffer() +=
      "DROP TABLE IF EXISTS " + name + ";\n" + showCreate(db, QStringLiteral("TABLE"), table).toUtf8() + ";\n\n";
  out.buffer() += "LOCK TABLES " + name + " WRITE;\n/*!40000 ALTER TABLE " + name + " DISABLE KEYS */;\n";
  std::vector<TDBConnection::TRawField> fields;
  InsertWriter inserts(out, name, limit);
  QByteArray row;
  try {
    db.StreamQuery(
        "SELECT * FROM " + name, [&](const std::vector<TDBConnection::TRawField> &f) { fields = f; },
        [&](const char *const *v, const unsigned long *len) {
          if (cancel)
            throw Exception(QStringLiteral("Dump cancelled"));
          AppendSqlRow(row, fields, v, len);
          inserts.add(row);
        });
  } catch (const EMyError &e) {
    // An account that may not read a table would leave a dump that is not whole.
    throw Exception(QStringLiteral("Cannot read the table %1: %2").arg(table, QString::fromUtf8(e.what())));
  }
  inserts.finish();
  out.buffer() += "/*!40000 ALTER TABLE " + name + " ENABLE KEYS */;\nUNLOCK TABLES;\n\n";
  out.maybeFlush();
}

/// Makes the written file the target: synced, then renamed over it.
void putInPlace(QTemporaryFile &file, const QFileInfo &target, const QString &FileName) {
  if (!file.flush() || ::fsync(file.handle()) != 0)
    throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(file.fileName(), file.errorString()));
  // Renamed over the target: the old dump stands there until the new one does.
  if (std::rename(QFile::encodeName(file.fileName()).constData(),
                  QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    throw EFileError(
        QStringLiteral("Cannot write \"%1\". %2").arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
  file.setAutoRemove(false);
}

}  // namespace

TDBDump::TDBDump(const TDBConnection &AConnection) : FConnection(std::make_unique<TDBConnection>()) {
  FConnection->AssignConnection(AConnection, QString());
  FConnection->Connect(FConnection->Database());
}

TDBDump::~TDBDump() = default;

void TDBDump::selectOwnTables(QStringList &Tables, QStringList &Views) {
  FLeftOut.clear();
  QStringList missing;
  for (const QString &table : std::as_const(FOwnTables))
    if (!Tables.contains(table))
      missing << table;
  // information_schema shows only what the account may see: a table it lacks is not "empty".
  if (!missing.isEmpty())
    throw Exception(QStringLiteral("The backup is not whole: the table(s) %1 cannot be seen by the account \"%2\"")
                        .arg(missing.join(QStringLiteral(", ")), FConnection->DBLogin().User));
  for (const QString &name : std::as_const(Tables))
    if (!FOwnTables.contains(name))
      FLeftOut << name;
  FLeftOut << Views;
  Tables = FOwnTables;
  Tables.sort();
  Views.clear();
}

void TDBDump::Dump(const QString &FileName) {
  TDBConnection &db = *FConnection;
  if (db.Database().isEmpty())
    throw Exception(QStringLiteral("No database to dump"));

  // Beside the target, mode 0600 (QTemporaryFile's own), renamed over it only when complete.
  const QFileInfo target(FileName);
  QDir().mkpath(target.absolutePath());
  QTemporaryFile file(target.absoluteFilePath() + QStringLiteral(".part-XXXXXX"));
  if (!file.open())
    throw EFileError(QStringLiteral("Cannot create \"%1\". %2").arg(file.fileTemplate(), file.errorString()));
  Writer out(file);

  const qsizetype limit = startSnapshot(db);
  QStringList tables, views;
  listTables(db, tables, views);
  if (!FOwnTables.isEmpty())
    selectOwnTables(tables, views);

  writeHeader(out);
  for (const QString &table : tables) {
    if (FCancel)
      throw Exception(QStringLiteral("Dump cancelled"));
    writeTable(db, out, table, limit, FCancel);
  }
  for (const QString &view : views)
    writeView(db, out, view);
  writeFooter(out);
  db.ExecuteRaw("COMMIT");
  out.flush();
  putInPlace(file, target, FileName);
}

void TDBDump::Restore(const QString &FileName) {
  TDBConnection &db = *FConnection;
  // As a dump's own first lines would; a dump of another program may lack them.
  db.ExecuteRaw("SET FOREIGN_KEY_CHECKS=0");
  RunDumpStatements(
      FileName, [](const TDBScriptStatement &statement) { return statement.Text.toByteArray(); },
      [&](const QByteArray &text) {
        if (FCancel)
          throw Exception(QStringLiteral("Restore cancelled"));
        db.ExecuteRaw(text);
      });
  db.ExecuteRaw("SET FOREIGN_KEY_CHECKS=1");
}

bool TDBDump::RunReported(const std::function<void()> &AWork) {
  FLastError.clear();
  std::exception_ptr error;
  ThreadUtil.RunWait([&] {
    try {
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (!error)
    return true;
  FLastError = TExceptionInfo::Describe(error).ExceptionMessage;
  ExceptionUtil.Log(error);
  return false;
}

bool TDBDump::BackupToFile(const QString &FileName) {
  return RunReported([&] { Dump(FileName); });
}

bool TDBDump::RestoreFromFile(const QString &FileName) {
  return RunReported([&] { Restore(FileName); });
}

void AppendSqlRow(QByteArray &Row, const std::vector<TDBConnection::TRawField> &Fields, const char *const *Values,
                  const unsigned long *Lengths) {
  Row.truncate(0);
  Row += '(';
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (i)
      Row += ',';
    if (!Values[i])
      Row += "NULL";
    else if (Fields[i].Numeric)
      Row.append(Values[i], static_cast<qsizetype>(Lengths[i]));
    else if (Fields[i].Binary)
      AppendSqlHex(Row, QByteArrayView(Values[i], static_cast<qsizetype>(Lengths[i])));
    else
      AppendSqlString(Row, QByteArrayView(Values[i], static_cast<qsizetype>(Lengths[i])));
  }
  Row += ')';
}
