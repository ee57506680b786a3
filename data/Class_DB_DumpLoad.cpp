#include "data/Class_DB_DumpLoad.h"

#include "base/BaseSchema.h"
#include "base/BaseSession.h"
#include "config/database/Class_DB_ScriptReader.h"
#include "data/Class_DB_DumpReader.h"
#include "data/Class_DataUpgrade.h"
#include "data/Dump_StatementQueue.h"
#include "foundation/Exceptions.h"

#include <QMap>
#include <QSet>

#include <optional>

namespace {

[[noreturn]] void refuse(const QString &why) { RefuseDump(why); }

void refuseWithoutDefinitions() {
  refuse(
      QStringLiteral("it holds no table definitions (a dump of the rows alone, as --no-create-info makes it, is not a "
                     "backup of the base)"));
}

class TDumpLoad {
public:
  TDumpLoad(const TDBConnection &connection, std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {
    db_.AssignConnection(connection, connection.Database());
    db_.Connect(connection.Database());
  }

  void run(const QString &fileName) {
    readServer();
    makeSchema();
    fixSession();
    TDBScriptReadOptions options;
    options.Raw = true;  // each part is read in the character set the dump declares for it
    options.MaxStatement = maxPacket_;
    try {
      RunDumpStatements(
          fileName, [this](const TDBScriptStatement &statement) { return translate(statement); },
          [this](const QByteArray &sql) {
            stopWhenCancelled();
            db_.ExecuteRaw(sql);
          },
          options);
    } catch (const EStatementTooLong &) {
      refuse(tooLong());
    }
    reader_->Finish();
    stopWhenCancelled();
    finish();
  }

private:
  void stopWhenCancelled() const {
    if (cancelled_ && cancelled_())
      throw Exception(QStringLiteral("Restore cancelled"));
  }

  /// The version decides which executable comments of the dump run; no statement longer than the
  /// server takes is read to its end.
  void readServer() {
    QByteArray version;
    db_.StreamQuery("SELECT @@version, @@max_allowed_packet", {}, [&](const char *const *v, const unsigned long *) {
      version = v[0];
      maxPacket_ = QByteArray(v[1]).toLongLong();
    });
    reader_.emplace(ServerVersionNumber(version));
  }

  QString tooLong() const {
    return QStringLiteral(
               "after the table \"%1\" a statement is longer than the server's max_allowed_packet (%2 bytes)")
        .arg(reader_->LastTable())
        .arg(maxPacket_);
  }

  /// The program's own tables, emptied of the rows a new base gets.
  void makeSchema() {
    ExecuteBaseScript(db_, SQL_CREATE_DB);
    db_.StreamQuery("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "ORDER BY TABLE_NAME, ORDINAL_POSITION",
                    {}, [&](const char *const *v, const unsigned long *len) {
                      schema_[QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]))]
                          << QString::fromUtf8(v[1], static_cast<qsizetype>(len[1]));
                    });
    db_.ExecuteRaw("SET SESSION FOREIGN_KEY_CHECKS = 0");
    // DELETE: instant on the tables a new base leaves empty, where TRUNCATE would rebuild each.
    for (auto it = schema_.cbegin(); it != schema_.cend(); ++it)
      db_.ExecuteRaw("DELETE FROM " + QuoteIdentifier(it.key()).toUtf8());
  }

  /// The session the rows are read in, set by the program alone (the dump's own settings never
  /// run): the connection's utf8mb4 and sql_mode, zero kept in AUTO_INCREMENT columns, times in
  /// UTC as dumps write them.
  void fixSession() {
    db_.ExecuteRaw("SET NAMES utf8mb4");
    db_.ExecuteRaw("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
    db_.ExecuteRaw("SET SESSION UNIQUE_CHECKS = 0, SESSION FOREIGN_KEY_CHECKS = 0, SESSION TIME_ZONE = '+00:00'");
  }

  QByteArray translate(const TDBScriptStatement &statement) {
    // A dump never changes the delimiter: that is how routines and triggers are written.
    if (statement.Delimiter != ";")
      refuse(QStringLiteral("it changes the delimiter"));
    // A last statement without its delimiter is what a cut dump ends with.
    if (!statement.Complete)
      refuse(QStringLiteral("it is cut short at line %1 (table \"%2\")").arg(statement.Line).arg(reader_->LastTable()));
    if (statement.Text.size() > maxPacket_)
      refuse(tooLong());
    const TDumpStatement read = reader_->Read(statement.Text, statement.Line);
    switch (read.Kind) {
    case TDumpStatementKind::Ignored: return {};
    case TDumpStatementKind::CreateTable: takeDefinition(read); return {};
    case TDumpStatementKind::Insert: return insertStatement(read);
    }
    return {};
  }

  const QStringList &schemaColumns(const QString &table) const {
    const auto it = schema_.constFind(table);
    if (it == schema_.cend())
      refuse(QStringLiteral("the table \"%1\" is not one of this program's").arg(table));
    return *it;
  }

  void checkColumns(const QString &table, const QStringList &columns) const {
    const QStringList &known = schemaColumns(table);
    for (const QString &column : columns)
      if (!known.contains(column))
        refuse(QStringLiteral("the table \"%1\" has no column \"%2\"").arg(table, column));
  }

  void takeDefinition(const TDumpStatement &read) {
    checkColumns(read.Table, read.Columns);
    if (dumpColumns_.contains(read.Table))
      refuse(QStringLiteral("the table \"%1\" is defined twice").arg(read.Table));
    dumpColumns_.insert(read.Table, read.Columns);
    if (read.AutoIncrement)
      autoIncrement_.insert(read.Table, *read.AutoIncrement);
  }

  /// The rows under the names of their columns: the insert's own list, else the dump's definition
  /// of the table, else the schema's order.
  QByteArray insertStatement(const TDumpStatement &read) const {
    QStringList columns = read.Columns;
    if (columns.isEmpty())
      columns = dumpColumns_.value(read.Table, schemaColumns(read.Table));
    checkColumns(read.Table, columns);
    if (read.ValuesPerRow != columns.size())
      refuse(QStringLiteral("the rows of \"%1\" have %2 values for %3 columns")
                 .arg(read.Table)
                 .arg(read.ValuesPerRow)
                 .arg(columns.size()));
    QByteArray sql;
    sql.reserve(read.Rows.size() + 64 + columns.size() * 24);
    sql += read.Verb + " INTO " + QuoteIdentifier(read.Table).toUtf8() + " (";
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (i)
        sql += ',';
      sql += QuoteIdentifier(columns[i]).toUtf8();
    }
    sql += ") VALUES ";
    sql += read.Rows;
    if (sql.size() > maxPacket_)
      refuse(tooLong());
    return sql;
  }

  /// A dump that lacks a table of the base is not a backup of it; then the counters, and the
  /// loaded data brought up to the current version.
  void finish() {
    if (dumpColumns_.isEmpty())
      refuseWithoutDefinitions();
    QStringList missing;
    for (auto it = schema_.cbegin(); it != schema_.cend(); ++it)
      if (!dumpColumns_.contains(it.key()))
        missing << it.key();
    if (!missing.isEmpty())
      refuse(QStringLiteral("it lacks the table(s) %1").arg(missing.join(QStringLiteral(", "))));
    for (auto it = autoIncrement_.cbegin(); it != autoIncrement_.cend(); ++it)
      db_.ExecuteRaw("ALTER TABLE " + QuoteIdentifier(it.key()).toUtf8() +
                     " AUTO_INCREMENT = " + QByteArray::number(it.value()));
    db_.ExecuteRaw("SET SESSION UNIQUE_CHECKS = 1, SESSION FOREIGN_KEY_CHECKS = 1");
    upgrade();
  }

  void upgrade() {
    TBaseSession base;
    base.AssignConnection(db_, db_.Database());
    base.Connect(db_.Database());
    TBaseDataUpgrade steps(&base);
    steps.InitUpgrades();
    steps.LoadDataVersion();
    steps.Upgrades.Upgrade(steps.Version_Data_Saved);
  }

  TDBConnection db_;
  std::function<bool()> cancelled_;
  std::optional<TDumpReader> reader_;
  qint64 maxPacket_ = 0;
  QMap<QString, QStringList> schema_;
  QMap<QString, QStringList> dumpColumns_;
  QMap<QString, quint64> autoIncrement_;
};

}  // namespace

unsigned long ServerVersionNumber(const QByteArray &Version) {
  const QList<QByteArray> parts = Version.split('-').value(0).split('.');
  return parts.value(0).toULong() * 10000 + parts.value(1).toULong() * 100 + parts.value(2).toULong();
}

void LoadDumpIntoNewBase(const TDBConnection &Connection, const QString &FileName,
                         const std::function<bool()> &Cancelled) {
  TDumpLoad(Connection, Cancelled).run(FileName);
}

void CheckDumpRestorable(const TDBConnection &Connection, const QString &FileName) {
  TDBConnection db;
  db.AssignConnection(Connection, QString());
  db.Connect(QString());
  QByteArray version;
  db.StreamQuery("SELECT @@version", {}, [&](const char *const *v, const unsigned long *) { version = v[0]; });
  TDumpReader reader(ServerVersionNumber(version));
  bool definitions = false;
  TDBScriptReadOptions options;
  options.Raw = true;
  ReadScriptStatements(
      FileName,
      [&](const TDBScriptStatement &statement) {
        if (statement.Delimiter != ";" || !statement.Complete)
          refuse(QStringLiteral("it is cut short at line %1").arg(statement.Line));
        definitions =
            reader.Read(statement.Text, statement.Line).Kind == TDumpStatementKind::CreateTable || definitions;
      },
      options);
  reader.Finish();
  if (!definitions)
    refuseWithoutDefinitions();
}
