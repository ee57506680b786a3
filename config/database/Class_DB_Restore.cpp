// The work bases of a restore and the generation of a base.

#include "config/database/Class_DB_Restore.h"

#include "config/database/Class_DB_Types.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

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
  TDBQuery &query = Connection.Query();
  const QString comment = QStringLiteral("SELECT `TABLE_COMMENT` FROM `information_schema`.`TABLES` WHERE "
                                         "`TABLE_SCHEMA` = DATABASE() AND `TABLE_NAME` = 'Setting'");
  // The derived table opens `Setting`: its metadata lock stays with the running transaction.
  query.SetSQL(HoldSetting ? QStringLiteral("SELECT (%1) FROM (SELECT COUNT(*) FROM `Setting`) AS `Held`").arg(comment)
                           : comment);
  query.Execute();
  const QString text = query.Eof() ? QString() : query.AsString(0);
  query.Close();
  return text.startsWith(kGenerationPrefix) ? text.mid(kGenerationPrefix.size()) : QString();
}

void NewBaseGeneration(TDBConnection &Server, const QString &Database) {
  const QString generation = QString::number(QRandomGenerator::system()->generate64(), 16);
  Server.ExecuteRaw((QStringLiteral("ALTER TABLE %1.`Setting` COMMENT = ").arg(QuoteIdentifier(Database)) +
                     TDBQuery::SQLLiteral(kGenerationPrefix + generation))
                        .toUtf8());
}
