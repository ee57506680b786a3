// The stored scripts of the base and the session state they must leave as they found it.
#include "base/BaseSchema.h"
#include "base/BaseSchemaTables.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariant>

// Q_INIT_RESOURCE must stand outside any namespace; a static library's resources are registered
// only when asked for.
static void initBaseResources() { Q_INIT_RESOURCE(base_sql); }

void ExecuteBaseScript(TDBConnection &Connection, const QString &ResourceName) {
  initBaseResources();
  auto lock = Connection.Lock();
  Connection.ExecuteQuery(QStringLiteral("SELECT @@SESSION.foreign_key_checks"), QString());
  const qint64 checks = Connection.Query().Value(0).toLongLong();
  // The script switches the checks off while it creates tables that refer to each other; one
  // failing half-way would leave them off for every later statement of the session.
  const auto restore = [&] {
    Connection.ExecuteQuery(QStringLiteral("SET SESSION foreign_key_checks = ") + QString::number(checks ? 1 : 0),
                            QString());
  };
  try {
    Connection.ExecuteScriptResource(ResourceName);
  } catch (...) {
    try {
      restore();
    } catch (...) {  // the script's own error is the one to report
    }
    throw;
  }
  restore();
}

QStringList BaseSchemaTables() {
  initBaseResources();
  QFile script(QStringLiteral(":/sql/") + SQL_CREATE_DB);
  if (!script.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Script not found: ") + SQL_CREATE_DB);
  static const QRegularExpression create(QStringLiteral("^CREATE TABLE `([^`]+)`"),
                                         QRegularExpression::MultilineOption);
  QStringList tables;
  for (const QRegularExpressionMatch &m : create.globalMatch(QString::fromUtf8(script.readAll())))
    tables << m.captured(1);
  tables.sort();
  return tables;
}
