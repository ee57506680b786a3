#include "data/Class_DataUpgrade.h"

#include "base/BaseSchema.h"
#include "base/BaseSession.h"
#include "base/BaseUserStore.h"
#include "config/Class_CommonDataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "config/database/Sql_Literals.h"
#include "data/Class_Data.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "foundation/Text_Functions.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace {

/// Name of the server lock that keeps a second workstation out while one upgrades the base.
QString upgradeLockName(const QString &Database) { return QStringLiteral("talvenor.upgrade.") + Database; }

/// Holds the server's named lock for the scope (waits up to a minute for another upgrade), noted
/// on the session by its rank: it comes before any other lock the upgrade's writes take.
class TUpgradeLock {
public:
  explicit TUpgradeLock(TBaseSession &ASession) : FSession(ASession), FName(upgradeLockName(ASession.Database())) {
    QString holder;
    if (!FSession.TakeNamedLock(TLockRank::Replacement, FName, 60, holder))
      throw Exception(QStringLiteral("The base is being upgraded by another workstation"));
  }
  ~TUpgradeLock() { FSession.ReleaseNamedLocks({FName}); }
  TUpgradeLock(const TUpgradeLock &) = delete;
  TUpgradeLock &operator=(const TUpgradeLock &) = delete;

private:
  TBaseSession &FSession;
  const QString FName;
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
    // On the write road as every write of the base: its rows' lock noted by rank, the run once
    // more when the server gives it up.
    RunBaseWrite(Session, [&] {
      std::vector<std::pair<int, QString>> fixes;
      TDBQuery query(Session);
      Session.NoteLock(RowLockRank(QLatin1String(c.Table)));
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
    });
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
    RunBaseWrite(Upgraded, [&] { Upgraded.SetDBVersion(QStringLiteral("3.1.0")); });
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

bool TBaseDataUpgrade::ImportFrom(const QString &ASourceBase, QString &AError, IProcessDisplay *ADisplay,
                                  QStringList *ALeftOut) {
  TBaseSession &Upgraded = Session();
  try {
    const QStringList leftOut = importInWorkBase(Upgraded, ASourceBase, ADisplay);
    if (ALeftOut)
      *ALeftOut = leftOut;
    return true;
  } catch (const std::exception &e) {
    AError = QString::fromUtf8(e.what());
    return false;
  }
}

namespace {

/// Columns of each table of a base, in their order.
using TColumnsOf = QMap<QString, QStringList>;

/// The columns of every table (views apart) of Base, and its views and tables of other engines
/// than InnoDB as "Kind" per table.
TColumnsOf columnsOf(TDBConnection &Server, const QString &Base, QStringList *Views = nullptr) {
  TColumnsOf columns;
  QSet<QString> tables;
  Server.StreamQuery("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Base).toUtf8(),
                     {}, [&](const char *const *v, const unsigned long *len) {
                       const QString name = QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
                       if (QByteArray(v[1]) == "BASE TABLE")
                         tables.insert(name);
                       else if (Views)
                         *Views << name;
                     });
  Server.StreamQuery("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Base).toUtf8() + " ORDER BY TABLE_NAME, ORDINAL_POSITION",
                     {}, [&](const char *const *v, const unsigned long *len) {
                       const QString table = QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
                       if (tables.contains(table))
                         columns[table] << QString::fromUtf8(v[1], static_cast<qsizetype>(len[1]));
                     });
  return columns;
}

/// What the upgrade scripts make of a base of the earlier generation, read from the scripts
/// themselves: the columns and tables they add (not asked of the earlier base), the columns they
/// rename (new name -> earlier name), and the columns they drop (the earlier base may lack them).
struct TUpgradeMap {
  QSet<QString> Added;                 ///< "Table.Column" and "Table" the scripts make
  QMap<QString, QString> EarlierName;  ///< "Table.NewName" -> earlier column name
  QMap<QString, QStringList> Dropped;  ///< table -> the columns the scripts drop
};

TUpgradeMap upgradeMap() {
  static const QRegularExpression alter(
      QStringLiteral("^ALTER\\s+TABLE\\s+`([^`]+)`\\s+(ADD\\s+COLUMN|CHANGE\\s+COLUMN|DROP\\s+COLUMN)\\s+`([^`]+)`"
                     "(?:\\s+`([^`]+)`)?"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression create(QStringLiteral("^CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?`([^`]+)`"),
                                         QRegularExpression::CaseInsensitiveOption);
  TUpgradeMap map;
  for (const QString &script : {SQL_UPGRADE_3_0, SQL_PATCH_3_1})
    for (const QString &statement : TDBScript::SplitStatements(resourceText(script))) {
      const QString text = statement.trimmed();
      if (const QRegularExpressionMatch m = create.match(text); m.hasMatch()) {
        map.Added.insert(m.captured(1));
        continue;
      }
      const QRegularExpressionMatch m = alter.match(text);
      if (!m.hasMatch())
        continue;
      const QString table = m.captured(1), verb = m.captured(2).left(1).toUpper();
      if (verb == u'A')
        map.Added.insert(table + u'.' + m.captured(3));
      else if (verb == u'C')
        map.EarlierName.insert(table + u'.' + m.captured(4), m.captured(3));
      else
        map.Dropped[table] << m.captured(3);
    }
  return map;
}

QByteArray identifiers(const QStringList &Names) {
  QStringList quoted;
  for (const QString &n : Names)
    quoted << QuoteIdentifier(n);
  return quoted.join(QStringLiteral(", ")).toUtf8();
}

QByteArray in(const QString &Base, const QString &Table) {
  return (QuoteIdentifier(Base) + u'.' + QuoteIdentifier(Table)).toUtf8();
}

/// The tables and columns of the program's schema, with each table's engine, as the base Base holds them.
QString schemaShape(TDBConnection &Server, const QString &Base) {
  QString shape;
  Server.StreamQuery(
      "SELECT CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME, ' ', c.COLUMN_TYPE, ' ', c.IS_NULLABLE, ' ', t.ENGINE) "
      "FROM information_schema.COLUMNS c JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA AND "
      "t.TABLE_NAME = c.TABLE_NAME WHERE c.TABLE_SCHEMA = " +
          SqlStringLiteral(Base).toUtf8() + " ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION",
      {}, [&](const char *const *v, const unsigned long *len) {
        shape += QString::fromUtf8(v[0], static_cast<qsizetype>(len[0])) + u'\n';
      });
  return shape;
}

}  // namespace

QStringList TBaseDataUpgrade::importInWorkBase(TBaseSession &Session, const QString &ASourceBase,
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
  const int wait = TConfigDataBase::SwapLockWaitSeconds;
  // One replacement of the base at a time: the work bases under its prefix are dead runs'. The
  // lock's session stays on no base from here to after the swap, which it makes.
  TReplacementLock replacing(Session);
  replacing.DropDeadWorkBases(wait);
  const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 16).left(12);
  const QString work = replacing.Prefix() + QStringLiteral("import_") + suffix;
  const QString replaced = replacing.Prefix() + QStringLiteral("import_replaced_") + suffix;
  const QString earlier = replacing.Prefix() + QStringLiteral("import_earlier_") + suffix;
  TDBConnection &server = replacing.Session();
  const auto dropWorkBases = [&] {
    for (const QString &base : {work, replaced, earlier})
      try {
        server.DropSchema(base);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the next replacement drops what is left
      }
  };
  QStringList leftOut;
  try {
    step("Import.Step.Copy");
    // The work base gets the program's own schema, as a restore's does: the earlier base's
    // definitions (engines, extra columns, views) never come along, only its rows.
    replacing.CreateWorkBase(work);
    TBaseSession target;
    target.AssignConnection(Session, work);
    target.Connect(work);
    ExecuteBaseScript(target, SQL_CREATE_DB);
    const TColumnsOf schema = columnsOf(server, work);
    const QString shape = schemaShape(server, work);

    // What the earlier base must hold: every table and column of the schema that the upgrade does
    // not make, under its earlier name. Missing ones are named, and nothing is changed.
    const TUpgradeMap upgrade = upgradeMap();
    QStringList views;
    const TColumnsOf source = columnsOf(server, ASourceBase, &views);
    QMap<QString, QStringList> copied;  // table -> the earlier columns to copy
    QStringList missing;
    for (auto it = schema.cbegin(); it != schema.cend(); ++it) {
      const QString &table = it.key();
      if (upgrade.Added.contains(table))
        continue;
      if (!source.contains(table)) {
        missing << table;
        continue;
      }
      QStringList &columns = copied[table];
      for (const QString &column : it.value()) {
        if (upgrade.Added.contains(table + u'.' + column))
          continue;
        const QString earlierName = upgrade.EarlierName.value(table + u'.' + column, column);
        if (!source[table].contains(earlierName))
          missing << table + u'.' + earlierName;
        else
          columns << earlierName;
      }
    }
    if (!missing.isEmpty())
      throw Exception(LangFormat(QStringLiteral("Import.Missing"), ASourceBase, missing.join(QStringLiteral(", "))));
    for (auto it = source.cbegin(); it != source.cend(); ++it)
      if (!copied.contains(it.key()))
        leftOut << it.key();
    leftOut << views;
    leftOut.sort(Qt::CaseInsensitive);

    // The rows go through the upgrade in a base of their own, in InnoDB tables holding the columns
    // the upgrade reads and nothing else (a column it drops and the base lacks is made empty).
    CreateBaseBeside(server, earlier);
    TDBConnection from;
    from.AssignConnection(Session, ASourceBase);
    from.Connect(ASourceBase);
    for (auto it = copied.cbegin(); it != copied.cend(); ++it) {
      QStringList select;
      for (const QString &c : it.value())
        select << QuoteIdentifier(c);
      for (const QString &c : upgrade.Dropped.value(it.key()))
        select << (source[it.key()].contains(c) ? QuoteIdentifier(c) : QStringLiteral("NULL AS ") + QuoteIdentifier(c));
      from.ExecuteRaw("CREATE TABLE " + in(earlier, it.key()) + " ENGINE=InnoDB AS SELECT " +
                      select.join(QStringLiteral(", ")).toUtf8() + " FROM " + in(ASourceBase, it.key()));
    }
    from.Disconnect();
    step("Import.Step.Upgrade");
    {
      TBaseSession older;
      older.AssignConnection(Session, earlier);
      older.Connect(earlier);
      older.ReadSetting();
      TBaseDataUpgrade steps(&older);
      steps.Upgrade_3_0();
      older.SetDBVersion(QStringLiteral("3.0.0"));
      steps.Patch_3_1();
    }
    // Into the program's tables by name, every column of them asked of the upgraded rows.
    const TColumnsOf upgraded = columnsOf(server, earlier);
    target.ExecuteRaw("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
    target.ExecuteRaw("SET SESSION FOREIGN_KEY_CHECKS = 0");
    for (auto it = schema.cbegin(); it != schema.cend(); ++it) {
      target.ExecuteRaw("DELETE FROM " + in(work, it.key()));
      QStringList lacking;
      for (const QString &c : it.value())
        if (!upgraded.value(it.key()).contains(c))
          lacking << it.key() + u'.' + c;
      if (!lacking.isEmpty())
        throw Exception(LangFormat(QStringLiteral("Import.Missing"), ASourceBase, lacking.join(QStringLiteral(", "))));
      const QByteArray columns = identifiers(it.value());
      target.ExecuteRaw("INSERT INTO " + in(work, it.key()) + " (" + columns + ") SELECT " + columns + " FROM " +
                        in(earlier, it.key()));
    }
    target.ExecuteRaw("SET SESSION FOREIGN_KEY_CHECKS = 1");
    keepImporterAdministrator(Session, target, live);
    if (schemaShape(server, work) != shape)
      throw Exception(LangFormat(QStringLiteral("Import.Missing"), ASourceBase, work));
    // Every row is another now: workstations logged in before write nothing into them.
    NewBaseGeneration(server, work);
    target.Disconnect();
    server.DropSchema(earlier);
    step("Import.Step.Swap");
    if (BeforeImportSwap)
      BeforeImportSwap();
    // At the swap, as the base holds him then: a demotion meanwhile refuses the import. Checked
    // once more in the live tables as the swap took them, once every transaction on them ended.
    checkAdministrator();
    replacing.CheckHeld();
    const QStringList liveTables = BaseTablesOf(server, live);
    QStringList moved;
    for (auto it = schema.cbegin(); it != schema.cend(); ++it)
      if (liveTables.contains(it.key()))
        moved << it.key();
    SwapBaseTables(server, work, live, moved, replaced, wait, [&](const QString &Replaced) {
      TDBConnection reader;
      reader.AssignConnection(Session, QString());
      reader.Connect(QString());
      CheckAdministratorIn(Session, reader, Replaced);
    });
  } catch (...) {
    dropWorkBases();
    throw;
  }
  if (Display)
    Display->ProcessName(LangText(QStringLiteral("Restore.DropReplaced")));
  dropWorkBases();
  Session.ReadSetting();
  return leftOut;
}

void TBaseDataUpgrade::keepImporterAdministrator(TBaseSession &Session, TDBConnection &Work, const QString &Live) {
  // The administrator who imports stays one: his row of the imported base by name (with the
  // password it stores), else a row of his own with his password of the live base (the stand-in
  // of a base that stored none has none: the empty one it logged in with).
  const QString name = Session.BaseUser().Name.AsString();
  const auto count = [&Work](const QString &Sql, const QStringList &Params = {}) {
    Work.ExecuteQuery(Sql, QString(), Params);
    const int n = Work.Query().Value(0).toInt();
    Work.Query().Close();
    return n;
  };
  auto lock = Work.Lock();
  Work.ExecuteQuery(QStringLiteral("UPDATE `User` SET `Admin` = 1 WHERE `User_Name` = :Name"), QString(),
                    {QStringLiteral("Name"), name});
  if (count(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `User_Name` = :Name"), {QStringLiteral("Name"), name}) ==
      0) {
    // A plain read: another workstation's open change of the row is not waited for.
    QString password;
    Work.ExecuteQuery(QStringLiteral("SELECT `Password` FROM ") + QString::fromUtf8(in(Live, QStringLiteral("User"))) +
                          QStringLiteral(" WHERE `User_Name` = :Name"),
                      QString(), {QStringLiteral("Name"), name});
    if (!Work.Query().Eof())
      password = Work.Query().AsString(0);
    Work.Query().Close();
    Work.ExecuteQuery(
        QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES (:Name, :Password, 1)"), QString(),
        {QStringLiteral("Name"), name, QStringLiteral("Password"), password});
  }
  if (count(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `Admin` <> 0")) == 0)
    throw Exception(LangText(QStringLiteral("Import.NoAdministrator")));
}

void CheckAdministratorIn(TBaseSession &Session, TDBConnection &Server, const QString &Base) {
  if (!Session.UserLoggedIn())
    throw Exception(LangText(QStringLiteral("Config_Base_AdminOnly")));
  TBaseUser &user = Session.BaseUser();
  const QString name = user.Name.AsString();
  const QString table = QuoteIdentifier(Base) + QStringLiteral(".`User`");
  // The stand-in administrator of a base that stored none at his login has no row to read, as
  // CheckUserRights decides for him.
  if (user.DBID.IsNull() || user.DBID.AsInteger() <= 0)
    return;
  auto lock = Server.Lock();
  bool admin = false;
  // By number and name, as the login took him.
  {
    Server.ExecuteQuery(QStringLiteral("SELECT `Admin` FROM ") + table +
                            QStringLiteral(" WHERE `User_Id` = :Id AND `User_Name` = :Name"),
                        QString(),
                        {QStringLiteral("Id"), QString::number(user.DBID.AsInteger()), QStringLiteral("Name"), name});
    admin = !Server.Query().Eof() && Server.Query().Value(0).toInt() != 0;
    Server.Query().Close();
  }
  // As a login would decide: "Admin" is one while the base stores no administrator.
  if (!admin && name.compare(Session.DefaultAdmin().Name.AsString(), Qt::CaseInsensitive) == 0) {
    Server.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE `Admin` <> 0"),
                        QString());
    admin = Server.Query().Value(0).toInt() == 0;
    Server.Query().Close();
  }
  if (!admin)
    throw Exception(LangFormat(QStringLiteral("UserNotAdmin"), user.GetCaption()));
}

bool BaseHasUsers(TDBConnection &Server, const QString &Base) {
  if (!BaseTablesOf(Server, Base).contains(QStringLiteral("User")))
    return false;
  bool any = false;
  Server.StreamQuery("SELECT EXISTS (SELECT 1 FROM " + in(Base, QStringLiteral("User")) + ")", {},
                     [&](const char *const *v, const unsigned long *) { any = QByteArray(v[0]) == "1"; });
  return any;
}

void DropBaseAsAdministrator(const TDBConnection &Login, const QString &Base, const QString &User,
                             const QString &Password) {
  TDBConnection target;
  target.AssignConnection(Login, Base);
  target.Connect(Base);
  // No restore, reset or import of the base runs meanwhile, and none starts until it is gone.
  TReplacementLock replacing(target);
  target.Disconnect();
  if (BaseHasUsers(replacing.Session(), Base)) {
    // As a login to the base now would decide.
    TBaseSession probe;
    probe.AssignConnection(Login, Base);
    probe.Connect(Base);
    if (User.isEmpty() || !TBaseUserStore(probe).UserLogin(User, Password) || !probe.BaseUser().IsAdmin)
      throw Exception(LangFormat(QStringLiteral("DeleteDB.NotAdministrator"), User, Base));
  }
  replacing.Session().DropSchema(Base);
}
