// Databases on the server: existence, creation, deletion, emptying, kind of one database.
#include "config/database/Class_DB_Types.h"
#include "config/database/Class_DB_Restore.h"

#include "config/database/Class_DB_Private.h"
#include "foundation/Language_Functions.h"

#include "foundation/Text_Functions.h"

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

void TDBConnection::CreateSchemaUTF(const QString &ABaseName, bool ThrowIfExists) {
  auto lock = Lock();
  if (!SchemaExists(ABaseName)) {
    try {
      ExecuteQuery(QStringLiteral("CREATE SCHEMA IF NOT EXISTS `:Table` DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_ci"), ABaseName);
    } catch (const EMyError &e) {
      if (isAccessDenied(e))
        throw EMyError(e.ErrorCode(), LangText(QStringLiteral("CannotCreateSchema")));
      throw;
    }
  }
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

void TDBConnection::CleanTables(int WaitSeconds) {
  auto lock = Lock();
  ReadTables();
  QStringList tables;
  for (const QString &table : baseTables_)
    if (!views_.contains(table))
      tables << QuoteIdentifier(table) + QStringLiteral(" WRITE");
  if (tables.isEmpty())
    return;
  // Every table is taken before any is emptied: one that another session holds makes the reset
  // wait and then refuse whole, never leave half a base emptied (each TRUNCATE commits alone).
  // The tables taken first stop the other sessions meanwhile: the wait is bounded.
  if (WaitSeconds > 0)
    ExecuteRaw("SET SESSION lock_wait_timeout = " + QByteArray::number(WaitSeconds));
  const auto waitAsBefore = [&] {
    if (WaitSeconds > 0)
      ExecuteRaw("SET SESSION lock_wait_timeout = DEFAULT");
  };
  try {
    ExecuteRaw((QStringLiteral("LOCK TABLES ") + tables.join(QStringLiteral(", "))).toUtf8());
  } catch (...) {
    try {
      waitAsBefore();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a lost session; the lock's error is the one to report
    }
    throw;
  }
  waitAsBefore();
  try {
    // Identifiers start at 1 again: the rows a workstation logged in before knows are gone. The
    // new generation comes first, so a write that still saw the old one is refused at its commit.
    if (std::any_of(baseTables_.cbegin(), baseTables_.cend(),
                    [](const QString &table) { return table.compare(kSetting, Qt::CaseInsensitive) == 0; }))
      NewBaseGeneration(*this, Database());
    QString text;
    for (const QString &table : baseTables_)
      if (table.compare(kSetting, Qt::CaseInsensitive) != 0 && !views_.contains(table))
        text += QStringLiteral("TRUNCATE TABLE ") + QuoteIdentifier(table) + QStringLiteral(";\n");
    withoutForeignKeyChecks([&] { ExecuteScriptText(text); });
  } catch (...) {
    try {
      ExecuteRaw("UNLOCK TABLES");
    } catch (...) {  // NOLINT(bugprone-empty-catch): a lost session gave its locks back; its error is the one to report
    }
    throw;
  }
  ExecuteRaw("UNLOCK TABLES");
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
