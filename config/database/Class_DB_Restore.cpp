// The work bases and the lock of a replacement of a base, its swap, and the generation of a base.

#include "config/database/Class_DB_Restore.h"

#include "config/database/Class_DB_Types.h"
#include "config/database/Sql_Literals.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <mysqld_error.h>

namespace {

const QString kScratchPrefix = QStringLiteral("talvenor_restore_");
const QString kReplacedPrefix = QStringLiteral("talvenor_replaced_");
const QString kGenerationPrefix = QStringLiteral("talvenor generation ");

}  // namespace

QString RestoreScratchPrefix(const QString &BaseName) {
  return kScratchPrefix +
         QString::fromLatin1(QCryptographicHash::hash(BaseName.toUtf8(), QCryptographicHash::Sha1).toHex().left(8)) +
         u'_';
}

bool IsRestoreWorkBase(const QString &Name) {
  return Name.startsWith(kScratchPrefix, Qt::CaseInsensitive) || Name.startsWith(kReplacedPrefix, Qt::CaseInsensitive);
}

QString ReadBaseGeneration(TDBConnection &Connection, bool HoldSetting) {
  auto lock = Connection.Lock();
  QString text;
  if (HoldSetting) {
    TDBQuery &query = Connection.Query();
    // The derived table opens `Setting`: its metadata lock stays with the running transaction.
    query.SetSQL(QStringLiteral("SELECT (SELECT `TABLE_COMMENT` FROM `information_schema`.`TABLES` WHERE "
                                "`TABLE_SCHEMA` = DATABASE() AND `TABLE_NAME` = 'Setting') FROM (SELECT COUNT(*) "
                                "FROM `Setting`) AS `Held`"));
    query.Execute();
    text = query.Eof() ? QString() : query.AsString(0);
    query.Close();
  } else {
    // Every write asks: the table's own definition is read, not the server's catalogue.
    QString definition;
    try {
      Connection.StreamQuery("SHOW CREATE TABLE `Setting`", {}, [&](const char *const *v, const unsigned long *len) {
        definition = QString::fromUtf8(v[1], static_cast<qsizetype>(len[1]));
      });
    } catch (const EMyError &e) {
      // No base, or a base without the table: no generation, as the catalogue would answer.
      if (e.ErrorCode() != ER_NO_SUCH_TABLE && e.ErrorCode() != ER_NO_DB_ERROR && e.ErrorCode() != ER_BAD_DB_ERROR)
        throw;
    }
    const QString marker = QStringLiteral(" COMMENT='") + kGenerationPrefix;
    if (const qsizetype at = definition.lastIndexOf(marker); at >= 0) {
      const qsizetype from = at + marker.size() - kGenerationPrefix.size();
      text = definition.mid(from, definition.indexOf(u'\'', from) - from);
    }
  }
  return text.startsWith(kGenerationPrefix) ? text.mid(kGenerationPrefix.size()) : QString();
}

void NewBaseGeneration(TDBConnection &Server, const QString &Database) {
  const QString generation = QString::number(QRandomGenerator::system()->generate64(), 16);
  Server.ExecuteRaw((QStringLiteral("ALTER TABLE %1.`Setting` COMMENT = ").arg(QuoteIdentifier(Database)) +
                     TDBQuery::SQLLiteral(kGenerationPrefix + generation))
                        .toUtf8());
}

QStringList BaseTablesOf(TDBConnection &Server, const QString &Base) {
  QStringList tables;
  Server.StreamQuery("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Base).toUtf8() + " AND TABLE_TYPE = 'BASE TABLE'",
                     {}, [&](const char *const *v, const unsigned long *len) {
                       tables << QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
                     });
  return tables;
}

TReplacementLock::TReplacementLock(const TDBConnection &Connection)
    : FSession(std::make_unique<TDBConnection>()), FPrefix(RestoreScratchPrefix(Connection.Database())) {
  FSession->AssignConnection(Connection, QString());
  FSession->Connect(QString());
  TDBQuery &query = FSession->Query();
  query.SetSQL(QStringLiteral("SELECT GET_LOCK(:Name, 0)"));
  query.ParamByName(QStringLiteral("Name")).SetAsString(FPrefix);
  query.Execute();
  const bool taken = !query.Eof() && query.Value(0).toInt() == 1;
  query.Close();
  if (!taken)
    throw Exception(LangText(QStringLiteral("Restore.Busy")));
}

// The session's end frees the lock.
TReplacementLock::~TReplacementLock() = default;

void TReplacementLock::DropDeadWorkBases(const std::function<void(const QString &, const QString &)> &Failed) {
  QStringList dead;
  FSession->StreamQuery("SHOW DATABASES", {}, [&](const char *const *v, const unsigned long *len) {
    const QString name = QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
    if (name.startsWith(FPrefix))
      dead << name;
  });
  for (const QString &name : std::as_const(dead))
    try {
      FSession->DropSchema(name);
    } catch (const std::exception &e) {
      if (Failed)
        Failed(name, QString::fromUtf8(e.what()));
    }
}

namespace {

/// The server's error for a lock that was not granted in time.
constexpr int kLockWaitTimeout = 1205;

}  // namespace

QString SwapLockedMessage(TDBConnection &Server, const QString &Base) {
  // The sessions in a transaction whose base is ours: a workstation's session opens the base, and
  // a transaction that read its tables holds them until it ends. An account without the PROCESS
  // privilege sees only its own sessions: then the server does not say who.
  QStringList holders;
  try {
    Server.StreamQuery(
        "SELECT p.ID, p.USER, p.HOST FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p "
        "ON p.ID = t.trx_mysql_thread_id WHERE p.DB = " +
            SqlStringLiteral(Base).toUtf8() + " AND p.ID <> CONNECTION_ID() ORDER BY p.ID",
        {}, [&](const char *const *v, const unsigned long *) {
          holders << QStringLiteral("%1@%2 (%3)")
                         .arg(QString::fromUtf8(v[1]), QString::fromUtf8(v[2]).section(u':', 0, 0),
                              QString::fromUtf8(v[0]));
        });
  } catch (const std::exception &) {
    holders.clear();
  }
  if (holders.isEmpty())
    return LangText(QStringLiteral("Restore.SwapLockedUnknown"));
  return LangFormat(QStringLiteral("Restore.SwapLocked"), holders.join(QStringLiteral(", ")));
}

void SwapBaseTables(TDBConnection &Server, const QString &Work, const QString &Live, const QStringList &Moved,
                    const QString &Replaced, int WaitSeconds) {
  const QStringList tables = BaseTablesOf(Server, Work);
  Server.CreateSchemaUTF(Replaced, true);
  QStringList moves;
  const auto q = [](const QString &base, const QString &table) {
    return QuoteIdentifier(base) + u'.' + QuoteIdentifier(table);
  };
  for (const QString &t : Moved)
    moves << q(Live, t) + QStringLiteral(" TO ") + q(Replaced, t);
  for (const QString &t : tables)
    moves << q(Work, t) + QStringLiteral(" TO ") + q(Live, t);
  Server.ExecuteRaw("SET SESSION lock_wait_timeout = " + QByteArray::number(std::max(1, WaitSeconds)));
  Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=0");
  try {
    Server.ExecuteRaw((QStringLiteral("RENAME TABLE ") + moves.join(QStringLiteral(", "))).toUtf8());
  } catch (const EMyError &e) {
    Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=1");
    Server.ExecuteRaw("SET SESSION lock_wait_timeout = DEFAULT");
    if (e.ErrorCode() == kLockWaitTimeout)
      throw Exception(SwapLockedMessage(Server, Live));
    throw;
  }
  Server.ExecuteRaw("SET FOREIGN_KEY_CHECKS=1");
  Server.ExecuteRaw("SET SESSION lock_wait_timeout = DEFAULT");
}
