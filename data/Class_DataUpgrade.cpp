#include "data/Class_DataUpgrade.h"

#include "base/BaseSchema.h"
#include "base/BaseRecords.h"
#include "base/BaseSession.h"
#include "base/BaseUser.h"
#include "base/BaseUserStore.h"
#include "config/Class_CommonDataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "config/database/Sql_Literals.h"
#include "data/Class_DB_Dump.h"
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
                                  QStringList *ALeftOut, QString *AAdministrator) {
  TBaseSession &Upgraded = Session();
  try {
    QString administrator;
    const QStringList leftOut = importInWorkBase(Upgraded, ASourceBase, ADisplay, administrator);
    if (ALeftOut)
      *ALeftOut = leftOut;
    if (AAdministrator)
      *AAdministrator = administrator;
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

/// The first column of every row of Sql's result, as text (NULL as an empty string).
QStringList firstColumn(TDBConnection &Server, const QByteArray &Sql) {
  QStringList values;
  Server.StreamQuery(Sql, {}, [&](const char *const *v, const unsigned long *len) {
    values << (v[0] ? QString::fromUtf8(v[0], static_cast<qsizetype>(len[0])) : QString());
  });
  return values;
}

/// The rows of Select (on From, in its snapshot) into the table Target as multi-row INSERTs on
/// Into: a session reading a snapshot cannot write while it reads, and an INSERT…SELECT of its own
/// would read the rows as they are now, not as the snapshot holds them.
void copyRows(TDBConnection &From, TDBConnection &Into, const QByteArray &Select, const QByteArray &Target) {
  constexpr qsizetype kStatementBytes = 1 << 20;
  const QByteArray head = "INSERT INTO " + Target + " VALUES ";
  QByteArray statement = head, row;
  std::vector<TDBConnection::TRawField> fields;
  const auto flush = [&] {
    if (statement.size() > head.size())
      Into.ExecuteRaw(statement);
    statement = head;
  };
  From.StreamQuery(
      Select, [&](const std::vector<TDBConnection::TRawField> &f) { fields = f; },
      [&](const char *const *v, const unsigned long *len) {
        AppendSqlRow(row, fields, v, len);
        if (statement.size() > head.size() && statement.size() + row.size() > kStatementBytes)
          flush();
        if (statement.size() > head.size())
          statement += ',';
        statement += row;
      });
  flush();
}

/// The column a row fault of the server names ("column 'X'", "column `base`.`table`.`X`").
QString faultColumn(const QString &Message) {
  static const QRegularExpression column(QStringLiteral("column (?:`[^`]*`\\.`[^`]*`\\.)?[`']([^`']+)[`']"),
                                         QRegularExpression::CaseInsensitiveOption);
  return column.match(Message).captured(1);
}

/// Where an import meets a row the program's tables refuse.
struct TRowFaultPlace {
  QString SourceBase, SourceTable, Work, Earlier, Table, Key;
  QMap<QString, QString> EarlierName;  ///< "Table.Column" -> the earlier base's name
};

/// The row of Place's table that the program's table refuses, found by copying again in chunks
/// and then row by row (the work table is emptied first; rows before it stay, so a duplicate finds
/// the row it equals): the earlier table, the row's identifier, the column and what is wrong, in
/// the user's language. First is the error of the whole copy, told when no single row repeats it.
QString describeRowFault(TDBConnection &Target, const TRowFaultPlace &Place, const QByteArray &Columns,
                         const EMyError &First) {
  const QByteArray work = in(Place.Work, Place.Table), earlier = in(Place.Earlier, Place.Table);
  const QByteArray key = QuoteIdentifier(Place.Key).toUtf8();
  const QByteArray insert = "INSERT INTO " + work + " (" + Columns + ") SELECT " + Columns + " FROM " + earlier;
  const QString earlierKey = Place.EarlierName.value(Place.Table + u'.' + Place.Key, Place.Key);
  const auto told = [&](const QString &Id, const EMyError &e) {
    const QString message = QString::fromUtf8(e.what());
    const QString column = faultColumn(message);
    QString what;
    switch (e.ErrorCode()) {
    case 1048:  // NULL where the program needs a value
      what = LangText(QStringLiteral("Import.Fault.Null"));
      break;
    case 1406:  // longer than the program's column
      what = LangText(QStringLiteral("Import.Fault.TooLong"));
      break;
    case 1062: {  // a name the program's key counts as one already taken
      static const QRegularExpression keyName(QStringLiteral("for key '(?:[^'.]*\\.)?([^']+)'"));
      const QString index = keyName.match(message).captured(1);
      const QStringList keyColumns =
          firstColumn(Target, "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                                  SqlStringLiteral(Place.Work).toUtf8() +
                                  " AND TABLE_NAME = " + SqlStringLiteral(Place.Table).toUtf8() +
                                  " AND INDEX_NAME = " + SqlStringLiteral(index).toUtf8() + " ORDER BY SEQ_IN_INDEX");
      QStringList same;
      for (const QString &c : keyColumns)
        same << QStringLiteral("w.%1 = e.%1").arg(QuoteIdentifier(c));
      const QStringList other =
          same.isEmpty() ? QStringList()
                         : firstColumn(Target, "SELECT w." + key + " FROM " + work + " w JOIN " + earlier + " e ON " +
                                                   same.join(QStringLiteral(" AND ")).toUtf8() + " WHERE e." + key +
                                                   " = " + SqlStringLiteral(Id).toUtf8() + " LIMIT 1");
      const QStringList values =
          keyColumns.isEmpty()
              ? QStringList()
              : firstColumn(Target, "SELECT " + QuoteIdentifier(keyColumns.first()).toUtf8() + " FROM " + earlier +
                                        " WHERE " + key + " = " + SqlStringLiteral(Id).toUtf8());
      what = LangFormat(QStringLiteral("Import.Fault.Duplicate"), values.value(0), other.value(0));
      if (!keyColumns.isEmpty())
        return LangFormat(QStringLiteral("Import.RowFault"), Place.SourceBase, Place.SourceTable, earlierKey, Id,
                          Place.EarlierName.value(Place.Table + u'.' + keyColumns.first(), keyColumns.first()), what);
      break;
    }
    case 1264:  // out of range
    case 1265:  // truncated
    case 1292:  // a date or number that is none
    case 1366:  // a value of another type
      what = LangText(QStringLiteral("Import.Fault.Type"));
      break;
    default: what = message;
    }
    return LangFormat(QStringLiteral("Import.RowFault"), Place.SourceBase, Place.SourceTable, earlierKey, Id,
                      Place.EarlierName.value(Place.Table + u'.' + column, column), what);
  };
  Target.ExecuteRaw("DELETE FROM " + work);
  // Rows without an identifier first, one statement for them all.
  const QStringList ids =
      firstColumn(Target, "SELECT " + key + " FROM " + earlier + " WHERE " + key + " IS NOT NULL ORDER BY " + key);
  try {
    Target.ExecuteRaw(insert + " WHERE " + key + " IS NULL");
  } catch (const EMyError &e) {
    return told(QStringLiteral("NULL"), e);
  }
  constexpr int kChunk = 500;
  for (qsizetype from = 0; from < ids.size(); from += kChunk) {
    const QStringList chunk = ids.mid(from, kChunk);
    QStringList literals;
    for (const QString &id : chunk)
      literals << SqlStringLiteral(id);
    const QByteArray inChunk = " WHERE " + key + " IN (" + literals.join(u',').toUtf8() + ")";
    try {
      Target.ExecuteRaw(insert + inChunk);
      continue;
    } catch (const EMyError &) {  // NOLINT(bugprone-empty-catch): the chunk's rows one by one
    }
    for (const QString &id : chunk)
      try {
        Target.ExecuteRaw(insert + " WHERE " + key + " = " + SqlStringLiteral(id).toUtf8());
      } catch (const EMyError &e) {
        return told(id, e);
      }
  }
  return LangFormat(QStringLiteral("Import.RowFault"), Place.SourceBase, Place.SourceTable, earlierKey, QString(),
                    QString(), QString::fromUtf8(First.what()));
}

/// The references of the work base Work that name no row (its rows went in with the foreign keys
/// off), as "Table.Column → Referred: identifiers (count)" under the earlier base's names.
QStringList danglingReferences(TDBConnection &Server, const QString &Work, const QMap<QString, QString> &EarlierName) {
  struct TReference {
    QString Table, Column, Referred, ReferredColumn;
  };
  std::vector<TReference> references;
  Server.StreamQuery("SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
                     "information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Work).toUtf8() +
                         " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, COLUMN_NAME",
                     {}, [&](const char *const *v, const unsigned long *) {
                       references.push_back({QString::fromUtf8(v[0]), QString::fromUtf8(v[1]), QString::fromUtf8(v[2]),
                                             QString::fromUtf8(v[3])});
                     });
  const auto earlierName = [&](const QString &Table, const QString &Column) {
    return EarlierName.value(Table + u'.' + Column, Column);
  };
  QStringList dangling;
  constexpr int kNamed = 5;
  for (const TReference &r : references) {
    const QStringList keys = firstColumn(
        Server, "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                    SqlStringLiteral(Work).toUtf8() + " AND TABLE_NAME = " + SqlStringLiteral(r.Table).toUtf8() +
                    " AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX");
    const QString key = keys.value(0, r.Column);
    const QByteArray where = " FROM " + in(Work, r.Table) + " c WHERE c." + QuoteIdentifier(r.Column).toUtf8() +
                             " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + in(Work, r.Referred) + " p WHERE p." +
                             QuoteIdentifier(r.ReferredColumn).toUtf8() + " = c." + QuoteIdentifier(r.Column).toUtf8() +
                             ")";
    const int count = firstColumn(Server, "SELECT COUNT(*)" + where).value(0).toInt();
    if (count == 0)
      continue;
    const QStringList ids =
        firstColumn(Server, "SELECT c." + QuoteIdentifier(key).toUtf8() + where + " ORDER BY c." +
                                QuoteIdentifier(key).toUtf8() + " LIMIT " + QByteArray::number(kNamed));
    dangling << LangFormat(QStringLiteral("Import.DanglingItem"), r.Table + u'.' + earlierName(r.Table, r.Column),
                           r.Referred, earlierName(r.Table, key),
                           ids.join(QStringLiteral(", ")) + (count > kNamed ? QStringLiteral(", …") : QString()),
                           QString::number(count));
  }
  return dangling;
}

/// The administrator as the base holds him now; nobody logged in imports nothing.
void checkImportingAdministrator(TBaseSession &Session) {
  if (!Session.UserLoggedIn())
    throw Exception(LangText(QStringLiteral("Config_Base_AdminOnly")));
  Session.CheckUserRights({}, true);
}

/// The tables of the earlier base an import copies: their columns, and the names it stores them by.
struct TEarlierTables {
  TColumnsOf Source;                  ///< the earlier base's tables, under its own names
  QMap<QString, QString> StoredName;  ///< lower-case name -> the earlier base's own
  QMap<QString, QStringList> Copied;  ///< table -> the earlier columns to copy
  QStringList LeftOut;                ///< its tables and views the import leaves out, sorted
};

/// The earlier base's own name of a column of its table Table, found in any case; empty for none.
QString storedColumn(const TColumnsOf &Source, const QString &Table, const QString &Column) {
  for (const QString &c : Source[Table])
    if (c.compare(Column, Qt::CaseInsensitive) == 0)
      return c;
  return QString();
}

/// What the earlier base must hold: every table and column of the schema that the upgrade does
/// not make, under its earlier name. Missing ones are named, and nothing is changed. A server
/// on Windows stores table names in lower case: a table is found in any case, as there.
TEarlierTables earlierTables(TDBConnection &Server, const QString &SourceBase, const TColumnsOf &Schema,
                             const TUpgradeMap &Upgrade) {
  TEarlierTables tables;
  QStringList views;
  tables.Source = columnsOf(Server, SourceBase, &views);
  for (auto it = tables.Source.cbegin(); it != tables.Source.cend(); ++it)
    tables.StoredName.insert(it.key().toLower(), it.key());
  QStringList missing;
  QSet<QString> copiedStored;
  for (auto it = Schema.cbegin(); it != Schema.cend(); ++it) {
    const QString &table = it.key();
    if (Upgrade.Added.contains(table))
      continue;
    const QString stored = tables.StoredName.value(table.toLower());
    if (stored.isEmpty()) {
      missing << table;
      continue;
    }
    copiedStored.insert(stored);
    QStringList &columns = tables.Copied[table];
    for (const QString &column : it.value()) {
      if (Upgrade.Added.contains(table + u'.' + column))
        continue;
      const QString earlierName = Upgrade.EarlierName.value(table + u'.' + column, column);
      if (storedColumn(tables.Source, stored, earlierName).isEmpty())
        missing << table + u'.' + earlierName;
      else
        columns << earlierName;
    }
  }
  if (!missing.isEmpty())
    throw Exception(LangFormat(QStringLiteral("Import.Missing"), SourceBase, missing.join(QStringLiteral(", "))));
  for (auto it = tables.Source.cbegin(); it != tables.Source.cend(); ++it)
    if (!copiedStored.contains(it.key()))
      tables.LeftOut << it.key();
  tables.LeftOut << views;
  tables.LeftOut.sort(Qt::CaseInsensitive);
  return tables;
}

/// The rows go through the upgrade in a base of their own (Earlier), in InnoDB tables holding the
/// columns the upgrade reads and nothing else (a column it drops and the base lacks is made empty).
/// Every table is read in one snapshot: a workstation still writing to the earlier base meanwhile
/// gives rows of one moment, not a file naming an artist copied before he was added (tables of
/// engines without snapshots are read as they are; the references are checked after).
void copyEarlierRows(TBaseSession &Session, TDBConnection &Server, const QString &SourceBase, const QString &Earlier,
                     const TEarlierTables &Tables, const TUpgradeMap &Upgrade) {
  CreateBaseBeside(Server, Earlier);
  // The reading session works in the earlier base from its first look at a table: a workstation
  // of the earlier program holding one is waited for there, where the import's progress shows it.
  TDBConnection from, into;
  from.AssignConnection(Session, SourceBase);
  from.Connect(SourceBase);
  QMap<QString, QByteArray> selects;
  for (auto it = Tables.Copied.cbegin(); it != Tables.Copied.cend(); ++it) {
    const QString stored = Tables.StoredName.value(it.key().toLower());
    QStringList select;
    for (const QString &c : it.value())
      select << QuoteIdentifier(storedColumn(Tables.Source, stored, c)) + QStringLiteral(" AS ") + QuoteIdentifier(c);
    for (const QString &c : Upgrade.Dropped.value(it.key())) {
      const QString has = storedColumn(Tables.Source, stored, c);
      select << (has.isEmpty() ? QStringLiteral("NULL") : QuoteIdentifier(has)) + QStringLiteral(" AS ") +
                    QuoteIdentifier(c);
    }
    selects[it.key()] = "SELECT " + select.join(QStringLiteral(", ")).toUtf8() + " FROM " + in(SourceBase, stored);
    from.ExecuteRaw("CREATE TABLE " + in(Earlier, it.key()) + " ENGINE=InnoDB AS " + selects[it.key()] + " LIMIT 0");
  }
  into.AssignConnection(Session, Earlier);
  into.Connect(Earlier);
  for (TDBConnection *c : {&from, &into})
    c->ExecuteRaw("SET SESSION TIME_ZONE = '+00:00'");
  into.ExecuteRaw("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
  from.ExecuteRaw("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  from.ExecuteRaw("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
  for (auto it = selects.cbegin(); it != selects.cend(); ++it) {
    copyRows(from, into, it.value(), in(Earlier, it.key()));
    if (TBaseDataUpgrade::BetweenImportTables)
      TBaseDataUpgrade::BetweenImportTables(it.key());
  }
  from.ExecuteRaw("COMMIT");
}

/// The earlier rows, in their base Earlier, upgraded by the program's own upgrade.
void upgradeEarlierRows(TBaseSession &Session, const QString &Earlier) {
  TBaseSession older;
  older.AssignConnection(Session, Earlier);
  older.Connect(Earlier);
  older.ReadSetting();
  TBaseDataUpgrade steps(&older);
  steps.Upgrade_3_0();
  older.SetDBVersion(QStringLiteral("3.0.0"));
  steps.Patch_3_1();
}

/// Into the program's tables of the work base Work (Target is on it) by name, every column of them
/// asked of the upgraded rows. A row they refuse is named by its earlier table, identifier and
/// column. The rows go in without their references checked: one that names no row is refused
/// after.
void fillWorkBase(TBaseSession &Target, TDBConnection &Server, const QString &SourceBase, const QString &Work,
                  const QString &Earlier, const TColumnsOf &Schema, const TEarlierTables &Tables,
                  const TUpgradeMap &Upgrade) {
  const TColumnsOf upgraded = columnsOf(Server, Earlier);
  Target.ExecuteRaw("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
  Target.ExecuteRaw("SET SESSION FOREIGN_KEY_CHECKS = 0");
  for (auto it = Schema.cbegin(); it != Schema.cend(); ++it) {
    Target.ExecuteRaw("DELETE FROM " + in(Work, it.key()));
    QStringList lacking;
    for (const QString &c : it.value())
      if (!upgraded.value(it.key()).contains(c))
        lacking << it.key() + u'.' + c;
    if (!lacking.isEmpty())
      throw Exception(LangFormat(QStringLiteral("Import.Missing"), SourceBase, lacking.join(QStringLiteral(", "))));
    const QByteArray columns = identifiers(it.value());
    try {
      Target.ExecuteRaw("INSERT INTO " + in(Work, it.key()) + " (" + columns + ") SELECT " + columns + " FROM " +
                        in(Earlier, it.key()));
    } catch (const EMyError &e) {
      TRowFaultPlace place;
      place.SourceBase = SourceBase;
      place.SourceTable = Tables.StoredName.value(it.key().toLower(), it.key());
      place.Work = Work;
      place.Earlier = Earlier;
      place.Table = it.key();
      place.Key = firstColumn(Server, "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                                          SqlStringLiteral(Work).toUtf8() +
                                          " AND TABLE_NAME = " + SqlStringLiteral(it.key()).toUtf8() +
                                          " AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX")
                      .value(0, it.value().first());
      place.EarlierName = Upgrade.EarlierName;
      throw Exception(describeRowFault(Target, place, columns, e));
    }
  }
  Target.ExecuteRaw("SET SESSION FOREIGN_KEY_CHECKS = 1");
  if (const QStringList dangling = danglingReferences(Server, Work, Upgrade.EarlierName); !dangling.isEmpty())
    throw Exception(LangFormat(QStringLiteral("Import.Dangling"), SourceBase, dangling.join(QStringLiteral("; "))));
}

/// The work base's tables of the schema swapped with the live base's (those it holds), the live
/// ones kept in Replaced. At the swap, as the base holds him then: a demotion meanwhile refuses
/// the import. Checked once more in the live tables as the swap took them, once every transaction
/// on them ended.
void swapIntoLive(TBaseSession &Session, TReplacementLock &Replacing, const QString &Work, const QString &Live,
                  const QString &Replaced, const TColumnsOf &Schema, int Wait) {
  checkImportingAdministrator(Session);
  Replacing.CheckHeld();
  TDBConnection &server = Replacing.Session();
  const QStringList liveTables = BaseTablesOf(server, Live);
  QStringList moved;
  for (auto it = Schema.cbegin(); it != Schema.cend(); ++it)
    if (liveTables.contains(it.key()))
      moved << it.key();
  SwapBaseTables(server, Work, Live, moved, Replaced, Wait, [&](const QString &ReplacedBase) {
    TDBConnection reader;
    reader.AssignConnection(Session, QString());
    reader.Connect(QString());
    CheckAdministratorIn(Session, reader, ReplacedBase);
  });
}

}  // namespace

QStringList TBaseDataUpgrade::importInWorkBase(TBaseSession &Session, const QString &ASourceBase,
                                               IProcessDisplay *Display, QString &Administrator) {
  // Each step is named; a cancel is taken up to the swap, and then nothing was changed.
  const auto step = [Display](const char *Name) {
    if (!Display)
      return;
    if (Display->ProcessIsCanceled())
      throw Exception(LangText(QStringLiteral("Import.Cancelled")));
    Display->ProcessName(LangText(QString::fromLatin1(Name)));
  };
  checkImportingAdministrator(Session);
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
    const TUpgradeMap upgrade = upgradeMap();
    const TEarlierTables tables = earlierTables(server, ASourceBase, schema, upgrade);
    leftOut = tables.LeftOut;
    copyEarlierRows(Session, server, ASourceBase, earlier, tables, upgrade);
    step("Import.Step.Upgrade");
    upgradeEarlierRows(Session, earlier);
    fillWorkBase(target, server, ASourceBase, work, earlier, schema, tables, upgrade);
    Administrator = keepImporterAdministrator(Session, target, live);
    if (schemaShape(server, work) != shape)
      throw Exception(LangFormat(QStringLiteral("Import.Missing"), ASourceBase, work));
    // Every row is another now: workstations logged in before write nothing into them.
    NewBaseGeneration(server, work);
    target.Disconnect();
    server.DropSchema(earlier);
    step("Import.Step.Swap");
    if (BeforeImportSwap)
      BeforeImportSwap();
    swapIntoLive(Session, replacing, work, live, replaced, schema, wait);
  } catch (const EMyError &e) {
    dropWorkBases();
    // The server's own words stopped it (a lost session, a full disk): before the swap, or at a
    // swap that is whole or nothing.
    throw Exception(LangFormat(QStringLiteral("Import.Failed"), QString::fromUtf8(e.what())));
  } catch (...) {
    dropWorkBases();
    throw;
  }
  // The new base is live: nothing from here makes the import a failure. A session the server lost
  // meanwhile reads the base at the program's restart.
  try {
    if (Display)
      Display->ProcessName(LangText(QStringLiteral("Restore.DropReplaced")));
    dropWorkBases();
    Session.ReadSetting();
  } catch (const std::exception &e) {
    qWarning("The import of \"%s\" is done; reading the base after it failed: %s", qUtf8Printable(ASourceBase),
             e.what());
  }
  return leftOut;
}

QString TBaseDataUpgrade::keepImporterAdministrator(TBaseSession &Session, TBaseSession &Work, const QString &Live) {
  // The administrator who imports stays one: his row of the imported base by name as the login
  // matches names (with the password it stores), else a row of his own with his password of the
  // live base (the stand-in of a base that stored none has none: the empty one it logged in with).
  const QString name = Session.BaseUser().Name.AsString();
  const auto count = [&Work](const QString &Sql, const QStringList &Params = {}) {
    Work.ExecuteQuery(Sql, QString(), Params);
    const int n = Work.Query().Value(0).toInt();
    Work.Query().Close();
    return n;
  };
  auto lock = Work.Lock();
  QString said;
  TBaseUserList users;
  TBaseRecords(Work).LoadBaseDataList(users);
  if (const TBaseUser *row = users.FindByName(name); row && !row->DBID.IsNull()) {
    Work.ExecuteQuery(QStringLiteral("UPDATE `User` SET `Admin` = 1 WHERE `User_Id` = :Id"), QString(),
                      {QStringLiteral("Id"), QString::number(row->DBID.AsInteger())});
    said = LangFormat(QStringLiteral("Import.AdministratorKept"), row->Name.AsString(), name);
  } else {
    // A row the base's key counts as his name that a login does not take for it ("Chief " or
    // "Алена" for "Алёна") is another person's: neither is given the other's rights or name.
    Work.ExecuteQuery(QStringLiteral("SELECT `User_Name` FROM `User` WHERE `User_Name` = :Name"), QString(),
                      {QStringLiteral("Name"), name});
    const bool isTaken = !Work.Query().Eof();
    const QString taken = isTaken ? Work.Query().AsString(0) : QString();
    Work.Query().Close();
    if (isTaken)
      throw Exception(LangFormat(QStringLiteral("Import.NameTaken"), taken, name));
    // A plain read: another workstation's open change of the row is not waited for.
    QString password;
    Work.ExecuteQuery(QStringLiteral("SELECT `Password` FROM ") + QString::fromUtf8(in(Live, QStringLiteral("User"))) +
                          QStringLiteral(" WHERE `User_Id` = :Id"),
                      QString(),
                      {QStringLiteral("Id"),
                       QString::number(Session.BaseUser().DBID.IsNull() ? 0 : Session.BaseUser().DBID.AsInteger())});
    if (!Work.Query().Eof())
      password = Work.Query().AsString(0);
    Work.Query().Close();
    Work.ExecuteQuery(
        QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES (:Name, :Password, 1)"), QString(),
        {QStringLiteral("Name"), name, QStringLiteral("Password"), password});
    said = LangFormat(QStringLiteral("Import.AdministratorAdded"), name);
  }
  if (count(QStringLiteral("SELECT COUNT(*) FROM `User` WHERE `Admin` <> 0")) == 0)
    throw Exception(LangText(QStringLiteral("Import.NoAdministrator")));
  return said;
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
  // Any object named so, a view too, in any case: what it holds decides, and a base whose users
  // cannot be read asks for an administrator all the same.
  QStringList named;
  Server.StreamQuery("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                         SqlStringLiteral(Base).toUtf8() + " AND LOWER(TABLE_NAME) = 'user'",
                     {}, [&](const char *const *v, const unsigned long *len) {
                       named << QString::fromUtf8(v[0], static_cast<qsizetype>(len[0]));
                     });
  for (const QString &table : named) {
    bool any = true;
    try {
      Server.StreamQuery("SELECT EXISTS (SELECT 1 FROM " + in(Base, table) + ")", {},
                         [&](const char *const *v, const unsigned long *) { any = QByteArray(v[0]) == "1"; });
    } catch (const EMyError &) {
      any = true;
    }
    if (any)
      return true;
  }
  return false;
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
    // As a login to the base now would decide; users that cannot be read let nobody delete it.
    bool administrator = false;
    try {
      TBaseSession probe;
      probe.AssignConnection(Login, Base);
      probe.Connect(Base);
      administrator = !User.isEmpty() && TBaseUserStore(probe).UserLogin(User, Password) && probe.BaseUser().IsAdmin;
    } catch (const EMyError &e) {
      qWarning("The users of the base \"%s\" cannot be read: %s", qUtf8Printable(Base), e.what());
    }
    if (!administrator)
      throw Exception(LangFormat(QStringLiteral("DeleteDB.NotAdministrator"), User, Base));
  }
  // A workstation that holds a table of the base is waited for as long as a swap waits, then named.
  TDBConnection &server = replacing.Session();
  server.ExecuteRaw("SET SESSION lock_wait_timeout = " +
                    QByteArray::number(std::max(1, TConfigDataBase::SwapLockWaitSeconds)));
  try {
    server.DropSchema(Base);
  } catch (const EMyError &e) {
    if (e.ErrorCode() == 1205)  // the lock wait ran out
      throw Exception(LangFormat(QStringLiteral("DeleteDB.Busy"), Base, BaseHoldersText(server, Base)));
    throw;
  }
}
