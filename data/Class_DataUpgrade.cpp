#include "data/Class_DataUpgrade.h"

#include "base/BaseSchema.h"
#include "base/BaseSession.h"
#include "config/Class_CommonDataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DB_Dump.h"
#include "data/Class_Data.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/File_Functions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <vector>

namespace {

/// Name of the server lock that keeps a second workstation out while one upgrades the base.
QString upgradeLockName(const QString &Database) { return QStringLiteral("talvenor.upgrade.") + Database; }

/// Holds the server's named lock for the scope (waits up to a minute for another upgrade).
class TUpgradeLock {
public:
  explicit TUpgradeLock(TDBConnection &AConnection) : FConnection(AConnection) {
    auto lock = FConnection.Lock();
    FConnection.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 60)"), QString(),
                             {QStringLiteral("Name"), upgradeLockName(FConnection.Database())});
    if (FConnection.Query().Eof() || FConnection.Query().AsString(0) != QLatin1String("1"))
      throw Exception(QStringLiteral("The base is being upgraded by another workstation"));
  }
  ~TUpgradeLock() {
    try {
      FConnection.ExecuteQuery(QStringLiteral("SELECT RELEASE_LOCK(:Name)"), QString(),
                               {QStringLiteral("Name"), upgradeLockName(FConnection.Database())});
    } catch (...) {  // a lost session has dropped the lock already
    }
  }

private:
  TDBConnection &FConnection;
};

/// Every column and key of the base, as "COLUMN.Table.Name" and "KEY.Table.Name", in one read
/// of the catalogue.
QSet<QString> schemaNames(TDBConnection &Connection) {
  auto lock = Connection.Lock();
  Connection.ExecuteQuery(
      QStringLiteral("SELECT CONCAT('COLUMN.', `TABLE_NAME`, '.', `COLUMN_NAME`) FROM information_schema.COLUMNS "
                     "WHERE `TABLE_SCHEMA` = DATABASE() UNION SELECT CONCAT('KEY.', `TABLE_NAME`, '.', `INDEX_NAME`) "
                     "FROM information_schema.STATISTICS WHERE `TABLE_SCHEMA` = DATABASE()"),
      QString());
  QSet<QString> names;
  for (TDBQuery &query = Connection.Query(); !query.Eof(); query.Next())
    names.insert(query.AsString(0));
  return names;
}

/// Every table's character set and collation: four-byte characters (emoji, rarer scripts) are
/// stored and told apart, while letter case and accents still do not count.
const QString kCharset = QStringLiteral("utf8mb4");
const QString kCollation = QStringLiteral("utf8mb4_unicode_520_ci");

/// The tables that have a text column or a default outside kCollation.
QStringList tablesToConvert(TDBConnection &Connection) {
  auto lock = Connection.Lock();
  Connection.ExecuteQuery(
      QStringLiteral("SELECT `TABLE_NAME` FROM information_schema.TABLES WHERE `TABLE_SCHEMA` = DATABASE() AND "
                     "`TABLE_TYPE` = 'BASE TABLE' AND (`TABLE_COLLATION` IS NULL OR `TABLE_COLLATION` <> :ForTables) "
                     "UNION SELECT `TABLE_NAME` FROM information_schema.COLUMNS WHERE `TABLE_SCHEMA` = DATABASE() "
                     "AND `COLLATION_NAME` IS NOT NULL AND `COLLATION_NAME` <> :ForColumns ORDER BY 1"),
      QString(), {QStringLiteral("ForTables"), kCollation, QStringLiteral("ForColumns"), kCollation});
  QStringList tables;
  for (TDBQuery &query = Connection.Query(); !query.Eof(); query.Next())
    tables << query.AsString(0);
  return tables;
}

/// Bases of the earlier generation hold three-byte utf8, which refuses four-byte characters. Each
/// table converts in one statement of its own, so a step cut short converts the rest when it runs
/// again; the base's default follows, for tables made later.
void convertToFullUnicode(TDBConnection &Connection) {
  for (const QString &table : tablesToConvert(Connection))
    Connection.ExecuteRaw((QStringLiteral("ALTER TABLE ") + QuoteIdentifier(table) +
                           QStringLiteral(" CONVERT TO CHARACTER SET ") + kCharset + QStringLiteral(" COLLATE ") +
                           kCollation)
                              .toUtf8());
  Connection.ExecuteRaw((QStringLiteral("ALTER DATABASE ") + QuoteIdentifier(Connection.Database()) +
                         QStringLiteral(" CHARACTER SET ") + kCharset + QStringLiteral(" COLLATE ") + kCollation)
                            .toUtf8());
}

QString resourceText(const QString &Name) {
  QFile file(QStringLiteral(":/sql/") + Name);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Script not found: ") + Name);
  return QString::fromUtf8(file.readAll());
}

/// Rows whose folder is stored in another spelling of it ("//", "./", "dir/..", no final "/")
/// get its clean one: adding, the lookups and the sync compare folders as stored, so one folder
/// has one spelling. Rows an earlier add made twice stay (lists may name either); they now name
/// the same file, and the sync keeps both in their partition.
void cleanStoredFolders(TBaseSession &Session) {
  struct TColumnOf {
    const char *Table, *Id, *Folder;
  };
  for (const TColumnOf &c :
       {TColumnOf{"File", "File_Id", "File_Path"}, TColumnOf{"Partition", "Partition_Id", "Partition_Folder"}}) {
    const QString folder = QStringLiteral("`%1`").arg(QLatin1String(c.Folder));
    std::vector<std::pair<int, QString>> fixes;
    auto lock = Session.Lock();
    const std::shared_ptr<IDBTransaction> transaction = Session.CreateTransaction();
    TDBQuery query(Session);
    query.SetSQL(
        QStringLiteral("SELECT `%1`, %2 FROM `%3` WHERE %2 LIKE '/%' AND (%2 LIKE '%//%' OR %2 LIKE '%/./%' "
                       "OR %2 LIKE '%/../%' OR %2 LIKE '%/.' OR %2 LIKE '%/..' OR %2 NOT LIKE '%/') FOR UPDATE")
            .arg(QLatin1String(c.Id), folder, QLatin1String(c.Table)));
    query.Execute();
    for (; !query.Eof(); query.Next())
      if (const QString stored = query.AsString(1); BaseFolderPath(stored) != stored)
        fixes.emplace_back(query.Value(0).toInt(), BaseFolderPath(stored));
    query.SetSQL(QStringLiteral("UPDATE `%1` SET %2 = :Folder WHERE `%3` = :Id")
                     .arg(QLatin1String(c.Table), folder, QLatin1String(c.Id)));
    for (const auto &[id, clean] : fixes) {
      query.ParamByName(QStringLiteral("Folder")).SetAsString(clean);
      query.ParamByName(QStringLiteral("Id")).SetAsInteger(id);
      query.Execute();
    }
    transaction->Commit();
  }
}

/// The columns and keys of the 3.1 patch that the base lacks, or its keys alone (KeysOnly); the
/// caller holds the upgrade lock. DDL commits at once: each column and key is added in one
/// statement of its own, only when missing, so a step cut short adds the rest when it runs again.
void addMissingColumnsAndKeys(TBaseSession &Session, bool KeysOnly) {
  static const QRegularExpression addColumn(
      QStringLiteral("^ALTER\\s+TABLE\\s+`([^`]+)`\\s+ADD\\s+(COLUMN|KEY)\\s+`([^`]+)`"),
      QRegularExpression::CaseInsensitiveOption);
  const QSet<QString> present = schemaNames(Session);
  for (const QString &statement : TDBScript::SplitStatements(resourceText(SQL_PATCH_3_1))) {
    const QRegularExpressionMatch m = addColumn.match(statement);
    const QString kind = m.captured(2).toUpper();
    if (KeysOnly && kind != QLatin1String("KEY"))
      continue;
    if (m.hasMatch() && present.contains(kind + u'.' + m.captured(1) + u'.' + m.captured(3)))
      continue;
    Session.ExecuteRaw(statement.toUtf8());
  }
}

}  // namespace

TBaseDataUpgrade::TBaseDataUpgrade(TBaseSession *ASession) : FSession(ASession) {}

TBaseSession &TBaseDataUpgrade::Session() const { return FSession ? *FSession : *Data().BaseSession; }

void TBaseDataUpgrade::InitUpgrades() {
  Upgrades.Add(QStringLiteral("3.1.0"), true, [this] { Patch_3_1(); });
}

void TBaseDataUpgrade::LoadDataVersion() {
  Version_Data_Saved = Session().DBVersion();
  Version_Data_Current = BaseVersionMax;
}

bool TBaseDataUpgrade::Upgrade(bool SkipBackup, TDataConfig *DataConfig) {
  const bool ran = TCommonDataUpgrade::Upgrade(SkipBackup, DataConfig);
  // The patch that ran added every key; a base that was at the version already may lack some.
  if (!ran && CompareVersions(Session().DBVersion(), BaseVersionMax) == 0)
    AddMissingKeys();
  return ran;
}

void TBaseDataUpgrade::Patch_3_1() {
  TBaseSession &Upgraded = Session();
  TUpgradeLock serverLock(Upgraded);
  addMissingColumnsAndKeys(Upgraded, false);
  convertToFullUnicode(Upgraded);
  cleanStoredFolders(Upgraded);
  Upgraded.ReadSetting();
  if (CompareVersions(Upgraded.DBVersion(), QStringLiteral("3.1.0")) < 0)
    Upgraded.SetDBVersion(QStringLiteral("3.1.0"));
}

void TBaseDataUpgrade::AddMissingKeys() {
  TBaseSession &Upgraded = Session();
  try {
    TUpgradeLock serverLock(Upgraded);
    addMissingColumnsAndKeys(Upgraded, true);
  } catch (const Exception &e) {
    // Keys only speed up look-ups: a login that may not alter tables works as before without them.
    qWarning("The keys the base \"%s\" lacks were not added: %s", qUtf8Printable(Upgraded.Database()),
             qUtf8Printable(e.message()));
  }
}

void TBaseDataUpgrade::Upgrade_3_0() { ExecuteBaseScript(Session(), SQL_UPGRADE_3_0); }

bool TBaseDataUpgrade::ImportFrom(const QString &ASourceBase, const QString &ATempFolder, QString &AError,
                                  IProcessDisplay *ADisplay) {
  TBaseSession &Upgraded = Session();
  try {
    importInWorkBase(Upgraded, ASourceBase, ATempFolder, ADisplay);
    return true;
  } catch (const std::exception &e) {
    AError = QString::fromUtf8(e.what());
    return false;
  }
}

void TBaseDataUpgrade::importInWorkBase(TBaseSession &Session, const QString &ASourceBase, const QString &ATempFolder,
                                        IProcessDisplay *Display) {
  // Each step is named; a cancel is taken up to the swap, and then nothing was changed.
  const auto step = [Display](const char *Name) {
    if (!Display)
      return;
    if (Display->ProcessIsCanceled())
      throw Exception(LangText(QStringLiteral("Import.Cancelled")));
    Display->ProcessName(LangText(QString::fromLatin1(Name)));
  };
  // The administrator as the base holds him now; nobody logged in imports nothing.
  const auto checkAdministrator = [&Session] {
    if (!Session.UserLoggedIn())
      throw Exception(LangText(QStringLiteral("Config_Base_AdminOnly")));
    Session.CheckUserRights({}, true);
  };
  checkAdministrator();
  const QString live = Session.Database();
  // One replacement of the base at a time: the work bases under its prefix are dead runs'.
  TReplacementLock replacing(Session);
  replacing.DropDeadWorkBases(TConfigDataBase::SwapLockWaitSeconds);
  const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 16).left(12);
  const QString work = replacing.Prefix() + QStringLiteral("import_") + suffix;
  const QString replaced = replacing.Prefix() + QStringLiteral("import_replaced_") + suffix;
  TDBConnection &server = replacing.Session();
  const auto dropWorkBases = [&] {
    for (const QString &base : {work, replaced})
      try {
        server.DropSchema(base);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the next replacement drops what is left
      }
  };
  try {
    // The earlier base is loaded and upgraded beside the live one; a kill up to the swap leaves
    // the live base as it was, and the work base to the next replacement.
    QDir().mkpath(ATempFolder);
    QTemporaryDir folder(ATempFolder + QStringLiteral("import-XXXXXX"));
    if (!folder.isValid())
      throw EFileError(LangFormat(QStringLiteral("CantCreateFolder"), ATempFolder));
    const QString source = TFileUtil::AddSlash(folder.path()) + QStringLiteral("DBBackup.sql");
    step("Import.Step.Copy");
    {
      TDBConnection from;
      from.AssignConnection(Session, ASourceBase);
      TDBDump dump(from);
      if (!dump.BackupToFile(source))
        throw Exception(dump.LastError());
    }
    TBaseSession target;
    target.AssignConnection(Session, QString());
    target.Connect(QString());
    target.CreateSchemaUTF(work, true);
    {
      TDBDump load(target);
      if (!load.RestoreFromFile(source))
        throw Exception(load.LastError());
    }
    QFile::remove(source);
    step("Import.Step.Upgrade");
    target.ReadSetting();
    TBaseDataUpgrade upgrade(&target);
    upgrade.Upgrade_3_0();
    target.SetDBVersion(QStringLiteral("3.0.0"));
    upgrade.Patch_3_1();
    // Every row is another now: workstations logged in before write nothing into them.
    NewBaseGeneration(target, work);
    target.Disconnect();
    step("Import.Step.Swap");
    if (BeforeImportSwap)
      BeforeImportSwap();
    // At the swap, as the base holds him then: a demotion meanwhile refuses the import.
    checkAdministrator();
    SwapBaseTables(server, work, live, BaseTablesOf(server, live), replaced, TConfigDataBase::SwapLockWaitSeconds);
  } catch (...) {
    dropWorkBases();
    throw;
  }
  if (Display)
    Display->ProcessName(LangText(QStringLiteral("Restore.DropReplaced")));
  dropWorkBases();
  Session.ReadSetting();
}
