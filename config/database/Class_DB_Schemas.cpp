// Databases on the server: existence, creation, deletion, emptying, kind of one database.
#include "config/database/Class_DB_Types.h"
#include "config/database/Class_DB_Restore.h"

#include "config/database/Class_DB_Private.h"
#include "foundation/Language_Functions.h"

#include "foundation/Text_Functions.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isAccessDenied(const EMyError &e) {
  return e.message().contains(QLatin1String("Access denied for user"), Qt::CaseInsensitive);
}

const QString kSetting = QStringLiteral("Setting");

}  // namespace

bool TDBConnection::SchemaExists(const QString &BaseName) {
  // An exact look-up: a LIKE pattern would let "_" and "%" in the name match other databases.
  // The catalogue compares without letter case, so the exact comparison is made here.
  auto lock = Lock();
  if (!ExecuteQuery(QStringLiteral("SELECT `SCHEMA_NAME` FROM `information_schema`.`SCHEMATA` "
                                   "WHERE `SCHEMA_NAME` = :Base"),
                    QString(), {QStringLiteral("Base"), BaseName}))
    return false;
  for (; !query_->Eof(); query_->Next())
    if (query_->AsString(0) == BaseName)
      return true;
  return false;
}

namespace {

/// Makes the base Name (none there yet unless IfNotExists); a login that may not make bases is
/// told in the user's language.
void createUtfSchema(TDBConnection &Server, const QString &Name, bool IfNotExists = true) {
  try {
    Server.ExecuteRaw(
        ((IfNotExists ? QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") : QStringLiteral("CREATE SCHEMA ")) +
         QuoteIdentifier(Name) + QStringLiteral(" DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci"))
            .toUtf8());
  } catch (const EMyError &e) {
    if (isAccessDenied(e))
      throw EMyError(e.ErrorCode(), LangText(QStringLiteral("CannotCreateSchema")));
    throw;
  }
}

}  // namespace

void CreateBaseBeside(TDBConnection &Server, const QString &Name) { createUtfSchema(Server, Name, false); }

void TDBConnection::CreateSchemaUTF(const QString &ABaseName, bool ThrowIfExists) {
  auto lock = Lock();
  if (!SchemaExists(ABaseName))
    createUtfSchema(*this, ABaseName);
  Connect(ABaseName);
  if (ThrowIfExists && !IsEmpty())
    throw Exception(LangFormat(QStringLiteral("WarningDataBaseExists"), ABaseName));
}

void TDBConnection::DropSchema(const QString &ABaseName) {
  auto lock = Lock();
  if (!SchemaExists(ABaseName))
    return;
  TDBScript script(*this);
  script.SetText(QStringLiteral("DROP DATABASE ") + QuoteIdentifier(ABaseName) + QStringLiteral(";\n"));
  try {
    withoutForeignKeyChecks([&] { script.Execute(); });
  } catch (const EMyError &e) {
    if (isAccessDenied(e))
      throw EMyError(e.ErrorCode(), LangText(QStringLiteral("CannotDropSchema")));
    throw;
  }
}

void TDBConnection::withoutForeignKeyChecks(const std::function<void()> &work) {
  auto lock = Lock();
  const auto checks = [this](bool on) {
    ExecuteQuery(on ? QStringLiteral("SET FOREIGN_KEY_CHECKS = 1") : QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"),
                 QString());
  };
  checks(false);
  try {
    work();
  } catch (...) {
    // Left off, the session would let later deletes break references.
    try {
      checks(true);
    } catch (...) {  // the work's own error is the one to report
    }
    throw;
  }
  checks(true);
}

void TDBConnection::DropTables() {
  auto lock = Lock();
  ReadTables();
  QString text;
  for (const QString &table : baseTables_)
    text += (views_.contains(table) ? QStringLiteral("DROP VIEW ") : QStringLiteral("DROP TABLE ")) +
            QuoteIdentifier(table) + QStringLiteral(";\n");
  TDBScript script(*this);
  script.SetText(text);
  withoutForeignKeyChecks([&] { script.Execute(); });
}

void TDBConnection::CleanTables(int WaitSeconds) { ResetBaseTables(*this, WaitSeconds); }

void ResetBaseTables(TDBConnection &Connection, int WaitSeconds, const std::function<void(const QString &)> &AtSwap,
                     const std::function<void(const QString &)> &FirstRows) {
  auto lock = Connection.Lock();
  const QString live = Connection.Database();
  const QStringList tables = BaseTablesOf(Connection, live);  // views are left alone
  if (tables.isEmpty())
    return;
  // The tables are made again, empty, in a work base, and one RENAME TABLE swaps them in: it
  // happens whole or not at all (a TRUNCATE each would commit each alone, and one that waits for
  // another session's locks would leave half the base emptied). `Setting` keeps its rows and
  // takes the new generation before the swap, so a workstation logged in before writes nothing
  // into the emptied base.
  const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 16).left(12);
  const QString empty = RestoreScratchPrefix(live) + QStringLiteral("reset_") + suffix;
  const QString replaced = RestoreScratchPrefix(live) + QStringLiteral("reset_replaced_") + suffix;
  const auto in = [](const QString &Base, const QString &Table) {
    return QuoteIdentifier(Base) + u'.' + QuoteIdentifier(Table);
  };
  const auto dropWorkBases = [&] {
    for (const QString &base : {empty, replaced})
      try {
        Connection.ExecuteRaw("DROP DATABASE IF EXISTS " + QuoteIdentifier(base).toUtf8());
      } catch (...) {  // NOLINT(bugprone-empty-catch): the next restore drops what a reset left
      }
  };
  // One replacement of the base at a time; the work bases of its prefix were left by dead runs.
  // The lock's session stays on no base to the end, and makes the swap.
  const int wait = WaitSeconds > 0 ? WaitSeconds : 30;
  TReplacementLock replacing(Connection);
  replacing.DropDeadWorkBases(wait);
  try {
    replacing.CreateWorkBase(empty);
    QStringList definitions;
    for (const QString &table : tables) {
      Connection.ExecuteQuery(QStringLiteral("SHOW CREATE TABLE ") + in(live, table), QString());
      // Identifiers start at 1 again: the rows a workstation logged in before knows are gone.
      definitions << Connection.Query().AsString(1).remove(
          QRegularExpression(QStringLiteral(" AUTO_INCREMENT=[0-9]+")));
      Connection.Query().Close();
    }
    // The definitions name the tables they refer to without a base: they are made inside the
    // work base.
    Connection.ExecuteRaw("USE " + QuoteIdentifier(empty).toUtf8());
    try {
      Connection.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 0");
      for (const QString &definition : definitions)
        Connection.ExecuteRaw(definition.toUtf8());
      Connection.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 1");
    } catch (...) {
      Connection.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 1");
      Connection.ExecuteRaw("USE " + QuoteIdentifier(live).toUtf8());
      throw;
    }
    Connection.ExecuteRaw("USE " + QuoteIdentifier(live).toUtf8());
    for (const QString &table : tables)
      if (table.compare(kSetting, Qt::CaseInsensitive) == 0) {
        Connection.ExecuteRaw(("INSERT INTO " + in(empty, table) + " SELECT * FROM " + in(live, table)).toUtf8());
        NewBaseGeneration(Connection, empty);
      }
    if (FirstRows)
      FirstRows(empty);
    replacing.CheckHeld();
    SwapBaseTables(replacing.Session(), empty, live, tables, replaced, wait, AtSwap);
  } catch (...) {
    dropWorkBases();
    throw;
  }
  if (AfterResetSwap)
    AfterResetSwap();
  dropWorkBases();
}

TDBType TDBConnection::SchemaDBType(const QString &DatabaseName) {
  auto lock = Lock();
  Connect(DatabaseName);
  try {
    if (ExecuteQuery(QStringLiteral("SELECT `DB_Type` FROM `:Table`"), kSetting))
      return DBTypeFromString(FieldAsString(*query_, QStringLiteral("DB_Type")));
  } catch (const std::exception &) {  // no table `Setting`: not a database of ours
  }
  return dbUnknown;
}

void TDBConnection::ReadSchemas(TDBTypes ABaseTypes, TDBSchemas &BaseList, const QString &MinVersion,
                                const QString &MaxVersion) {
  auto lock = Lock();
  if (!handle_)
    Connect(QString());
  BaseList.Clear();
  QStringList names;
  if (ExecuteQuery(QStringLiteral("SHOW DATABASES"), QString())) {
    const int column = query_->FieldIndex(QStringLiteral("database"));
    for (; !query_->Eof(); query_->Next())
      names << query_->AsString(column);
  }
  names.sort(Qt::CaseInsensitive);
  for (const QString &name : names) {
    // A restore's work base holds a whole base's tables, but it is no base to log in to.
    if (IsRestoreWorkBase(name))
      continue;
    try {
      TDBConnection probe;
      probe.AssignConnection(*this, name);
      probe.Connect(name);
      if (!MinVersion.isEmpty() && CompareVersions(probe.DBVersion(), MinVersion) < 0)
        continue;
      if (!MaxVersion.isEmpty() && CompareVersions(probe.DBVersion(), MaxVersion) > 0)
        continue;
      if (!ABaseTypes.contains(probe.DBType()))
        continue;
      auto schema = std::make_unique<TDBSchema>();
      schema->SetID(name);
      schema->DBType = probe.DBType();
      schema->DBVersion = probe.DBVersion();
      BaseList.Add(std::move(schema));
    } catch (const std::exception &) {  // a database we cannot open or read is not offered
    }
  }
}
