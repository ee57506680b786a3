// The music base upgrade: the backup and unsupported-version questions, the 3.1 patch (also cut
// half-way and from two workstations at once), and the import of a base of the earlier
// generation (data version 1.8).
#include "tests/data/datafixture.h"
#include "base/BaseFile.h"
#include "base/BaseFileStore.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseUserStore.h"

#include "config/Class_CommonDataConfig.h"
#include "config/database/Class_DB_Restore.h"
#include "data/Class_DataUpgrade.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <thread>

using talvenor::test::DataTest;
using talvenor::test::waitFor;

namespace {

const QStringList kPatchColumns{"Time_Create", "Time_Change", "File_Time_Change", "File_Time_Create"};
/// The keys the patch adds: the partitions' parents and each reference table's name.
const QStringList kPatchKeys{"Partition.PartitionParent",
                             "Composer.ComposerName",
                             "Country.CountryName",
                             "Fade.FadeName",
                             "Info.InfoName",
                             "Mood.MoodName",
                             "Producer.ProducerName",
                             "Rate.RateName",
                             "Sex.SexName",
                             "Style.StyleName",
                             "Temp.TempName",
                             "TextAuthor.TextAuthorName",
                             "Type.TypeName"};

/// Thrown by the test's terminate hook in place of ending the process.
struct Terminated {
  int code;
};

class UpgradeTest : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    TDataUpgradeUi ui;
    ui.Ask = [this](const QString &text, const std::vector<std::pair<QString, int>> &buttons) {
      asked_ << text;
      for (const auto &b : buttons)
        captions_ << b.first;
      return answer_;
    };
    ui.Terminate = [](int code) { throw Terminated{code}; };
    TDataUpgradeUi::Set(ui);
  }

  /// The base as a 3.0.0 base: without the patch's columns (all, or the first `keep` of them).
  void makeVersion30(int keep = 0) {
    for (int i = keep; i < kPatchColumns.size(); ++i)
      Session().ExecuteRaw("ALTER TABLE `File` DROP COLUMN `" + kPatchColumns[i].toUtf8() + '`');
    for (const QString &key : kPatchKeys)
      Session().ExecuteRaw("ALTER TABLE `" + key.section(u'.', 0, 0).toUtf8() + "` DROP KEY `" +
                           key.section(u'.', 1).toUtf8() + '`');
    setVersion(QStringLiteral("3.0.0"));
  }
  void setVersion(const QString &version) {
    scalar(QStringLiteral("UPDATE `Setting` SET `DB_Version` = :V"), {"V", version});
    Session().ReadSetting();
  }
  int patchColumns(TDBConnection &c) {
    return scalar(c, QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                    "AND TABLE_NAME = 'File' AND COLUMN_NAME IN ('Time_Create', 'Time_Change', "
                                    "'File_Time_Change', 'File_Time_Create')"))
        .toInt();
  }
  int patchKeys(TDBConnection &c) {
    return scalar(c, QStringLiteral("SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM information_schema.STATISTICS "
                                    "WHERE TABLE_SCHEMA = DATABASE() AND CONCAT(TABLE_NAME, '.', INDEX_NAME) IN ('%1')")
                         .arg(kPatchKeys.join(QStringLiteral("', '"))))
        .toInt();
  }
  bool runUpgrade(bool skipBackup) {
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
    return upgrade->Upgrade(skipBackup, nullptr);
  }
  /// The collations of the base's default, its tables and its text columns, each once.
  QString collations(TDBConnection &c) {
    return scalar(c,
                  QStringLiteral(
                      "SELECT GROUP_CONCAT(DISTINCT x ORDER BY x) FROM (SELECT `COLLATION_NAME` AS x FROM "
                      "information_schema.COLUMNS WHERE `TABLE_SCHEMA` = DATABASE() AND `COLLATION_NAME` IS NOT NULL "
                      "UNION SELECT `TABLE_COLLATION` FROM information_schema.TABLES WHERE `TABLE_SCHEMA` = DATABASE() "
                      "UNION SELECT `DEFAULT_COLLATION_NAME` FROM information_schema.SCHEMATA WHERE "
                      "`SCHEMA_NAME` = DATABASE()) AS t"))
        .toString();
  }
  /// A title with a four-byte character, stored and read back.
  QString storedEmojiTitle(TDBConnection &c) {
    scalar(c, QStringLiteral("UPDATE `File` SET `File_Title` = :T"), {"T", QString::fromUtf8("Live \U0001F3B8")});
    return scalar(c, QStringLiteral("SELECT `File_Title` FROM `File` LIMIT 1")).toString();
  }
  QString savedDataVersion() {
    Settings().LoadVersions();
    return Settings().Info_Version_Saved_Data;
  }

  /// Session connected to the test base through a server account of its own that may read and
  /// write rows but not alter tables; the guard drops the account.
  auto connectRowsOnly(TBaseSession &Session) {
    const QString user = name_.right(20) + QStringLiteral("_rw");
    const QString password = QStringLiteral("pw-") + user;
    for (const QString host : {"127.0.0.1", "localhost"}) {
      scalar(QStringLiteral("CREATE USER '%1'@'%2' IDENTIFIED BY '%3'").arg(user, host, password));
      scalar(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO '%2'@'%3'")
                 .arg(QuoteIdentifier(name_), user, host));
    }
    auto drop = qScopeGuard([this, user] {
      for (const QString host : {"127.0.0.1", "localhost"})
        scalar(QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(user, host));
    });
    TDBLogin own = this->Session().DBLogin();
    own.User = user;
    own.Password = password;
    Session.SetDBLogin(own);
    Session.Connect(name_);
    Session.ReadSetting();
    return drop;
  }
  QStringList asked_, captions_;
  int answer_ = urSkipBackup;
};

}  // namespace

TEST_F(UpgradeTest, AVersion30BaseIsPatchedAfterTheBackupQuestion) {
  makeVersion30();
  EXPECT_TRUE(runUpgrade(false));
  ASSERT_EQ(asked_, QStringList{LangText("QuestionConfigBackup")});
  // Without a backup manager there is no backup button.
  EXPECT_EQ(captions_, (QStringList{LangText("UpdateSkipBackup"), LangText("CloseApplication")}));
  EXPECT_EQ(Session().DBVersion(), "3.1.0");
  EXPECT_EQ(patchColumns(Session()), 4);
  EXPECT_EQ(patchKeys(Session()), kPatchKeys.size());
  EXPECT_EQ(savedDataVersion(), "3.1.0");
}

TEST_F(UpgradeTest, SkipBackupAndEqualVersionsAskNothing) {
  makeVersion30();
  EXPECT_TRUE(runUpgrade(true));
  EXPECT_TRUE(asked_.isEmpty());
  EXPECT_EQ(Session().DBVersion(), "3.1.0");

  EXPECT_FALSE(runUpgrade(false));  // now equal
  EXPECT_TRUE(asked_.isEmpty());
  EXPECT_EQ(savedDataVersion(), "3.1.0");
}

TEST_F(UpgradeTest, ClosingAtAQuestionEndsTheRunAsFailedAndSavesNothing) {
  for (const QString &version : {QStringLiteral("3.0.0"), QStringLiteral("3.2.0")}) {
    SCOPED_TRACE(version.toStdString());
    setVersion(version);
    answer_ = urCloseApplication;
    int code = -1;
    try {
      runUpgrade(false);
    } catch (const Terminated &t) {
      code = t.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Session().DBVersion(), version);
  }
  // Unattended, nobody answers: the same end, without asking.
  asked_.clear();
  TSettingsUi::SetUnattended(true);
  setVersion(QStringLiteral("3.0.0"));
  EXPECT_THROW(runUpgrade(false), Terminated);
  EXPECT_TRUE(asked_.isEmpty());
}

TEST_F(UpgradeTest, StartAnywayOnNewerDataNeverLowersTheSavedVersion) {
  Settings().Info_Version_Saved_Data = QStringLiteral("3.2.0");
  Settings().SaveVersions();
  setVersion(QStringLiteral("3.2.0"));
  answer_ = urStartAnyway;
  EXPECT_FALSE(runUpgrade(false));
  ASSERT_EQ(asked_, QStringList{LangFormat("WarningUnsupportedDataVersion", QStringLiteral("3.2.0"))});
  EXPECT_EQ(captions_, (QStringList{LangText("StartAnyway"), LangText("CloseApplication")}));
  EXPECT_EQ(savedDataVersion(), "3.2.0");
  EXPECT_EQ(Session().DBVersion(), "3.2.0");
}

TEST_F(UpgradeTest, APatchCutHalfWayRunsAgain) {
  makeVersion30(2);  // two columns made before the cut, the version not yet set
  EXPECT_TRUE(runUpgrade(true));
  EXPECT_EQ(patchColumns(Session()), 4);
  EXPECT_EQ(Session().DBVersion(), "3.1.0");
}

TEST_F(UpgradeTest, ThePatchGivesEveryStoredFolderItsCleanSpelling) {
  const std::pair<QString, QString> cases[] = {
      {"/m//one/", "/m/one/"},      {"/m/./one", "/m/one/"},        {"/m/one/sub/..", "/m/one/"},
      {"/m/clean/", "/m/clean/"},   {"D:\\Music\\", "D:\\Music\\"}, {"", ""},
      {"/m/50%_a/./", "/m/50%_a/"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    scalar(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`) VALUES ('f%1.mp3', :P)").arg(i),
           {"P", cases[i].first});
    scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_Folder`) VALUES ('p%1', :P)").arg(i),
           {"P", cases[i].first});
  }
  makeVersion30();
  EXPECT_TRUE(runUpgrade(true));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT `File_Path` FROM `File` WHERE `File_Name` = 'f%1.mp3'").arg(i)).toString(),
              cases[i].second)
        << cases[i].first.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Folder` FROM `Partition` WHERE `Partition_Name` = 'p%1'").arg(i))
                  .toString(),
              cases[i].second)
        << cases[i].first.toStdString();
  }
}

TEST_F(UpgradeTest, ThePatchConvertsTablesOfTheThreeByteCharacterSetAndACutConversionRunsAgain) {
  makeVersion30();
  // Made by the earlier program, or converted half-way when the step was cut short.
  for (const char *table : {"File", "Artist", "User"})
    Session().ExecuteRaw(QByteArray("ALTER TABLE `") + table +
                         "` CONVERT TO CHARACTER SET utf8 COLLATE utf8_general_ci");
  Session().ExecuteRaw("ALTER DATABASE " + QuoteIdentifier(name_).toUtf8() + " CHARACTER SET utf8");
  EXPECT_TRUE(runUpgrade(true));
  EXPECT_EQ(collations(Session()), "utf8mb4_unicode_520_ci");
  scalar(QStringLiteral("INSERT INTO `File` (`File_Name`) VALUES ('a.mp3')"));
  EXPECT_EQ(storedEmojiTitle(Session()), QString::fromUtf8("Live \U0001F3B8"));
}

TEST_F(UpgradeTest, TwoWorkstationsPatchingAtOnceBothSucceed) {
  makeVersion30();
  TBaseSession other;
  other.AssignConnection(Session(), QString());
  other.Connect(name_);
  std::exception_ptr errors[2];
  std::thread a([&] {
    try {
      TBaseDataUpgrade(&Session()).Patch_3_1();
    } catch (...) {
      errors[0] = std::current_exception();
    }
  });
  std::thread b([&] {
    try {
      TBaseDataUpgrade(&other).Patch_3_1();
    } catch (...) {
      errors[1] = std::current_exception();
    }
  });
  a.join();
  b.join();
  EXPECT_FALSE(errors[0]);
  EXPECT_FALSE(errors[1]);
  EXPECT_EQ(patchColumns(Session()), 4);
  EXPECT_EQ(patchKeys(Session()), kPatchKeys.size());
  other.ReadSetting();
  EXPECT_EQ(other.DBVersion(), "3.1.0");
}

// A base that reached 3.1.0 before new bases got the name keys: today's create script less those
// keys, then rows in every table the keys are added to. Its version says patched, so the patch never
// runs there: the login adds them, and the version stays.
TEST_F(UpgradeTest, ABaseMadeAtThreeOneZeroWithoutTheNameKeysGetsThemWithItsRowsIntact) {
  const QString base = extraBase("tkeys");
  TBaseSession old;
  old.AssignConnection(Session(), QString());
  old.Connect(QString());
  TBaseSchema schema(old);
  schema.CreateSchema(nullptr, base);
  for (const QString &key : kPatchKeys)
    old.ExecuteRaw(QStringLiteral("ALTER TABLE %1 DROP KEY %2")
                       .arg(QuoteIdentifier(key.section(u'.', 0, 0)), QuoteIdentifier(key.section(u'.', 1)))
                       .toUtf8());
  scalar(old, QStringLiteral("UPDATE `Setting` SET `DB_Version` = '3.1.0'"));
  old.ReadSetting();
  ASSERT_EQ(patchKeys(old), 0);
  QStringList tables;
  for (const QString &key : kPatchKeys) {
    const QString table = key.section(u'.', 0, 0);
    tables << QuoteIdentifier(table);
    if (table == QLatin1String("Partition"))
      scalar(old, QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_FId`) VALUES ('Child', 1)"));
    else if (table == QLatin1String("Mood"))
      scalar(old, QStringLiteral("INSERT INTO `Mood` (`Mood_Name`, `Mood_Value`) VALUES ('Calm', 2), ('Спокойно', 3)"));
    else
      scalar(old,
             QStringLiteral("INSERT INTO `%1` (`%1_Name`) VALUES ('A name longer than the key'), ('Ёлка')").arg(table));
  }
  const auto rows = [&] {
    auto lock = old.Lock();
    QStringList sums;
    old.ExecuteQuery(QStringLiteral("CHECKSUM TABLE ") + tables.join(QStringLiteral(", ")), QString());
    for (TDBQuery &q = old.Query(); !q.Eof(); q.Next())
      sums << q.AsString(0).section(u'.', 1) + u'=' + q.AsString(1);
    return sums;
  };
  const QStringList before = rows();

  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&old);
  EXPECT_FALSE(upgrade->Upgrade(false, nullptr)) << "no step runs: the version is the current one";
  EXPECT_TRUE(asked_.isEmpty()) << "keys alone change no row: no backup question";
  EXPECT_EQ(scalar(old, QStringLiteral("SELECT `DB_Version` FROM `Setting`")).toString(), "3.1.0");
  EXPECT_EQ(patchKeys(old), kPatchKeys.size());
  EXPECT_EQ(rows(), before);

  // Cut short after some keys: the next login adds the rest.
  for (const char *key : {"Style` DROP KEY `StyleName", "Type` DROP KEY `TypeName"})
    old.ExecuteRaw(QByteArray("ALTER TABLE `") + key + '`');
  EXPECT_FALSE(TCommonDataUpgrade::Make<TBaseDataUpgrade>(&old)->Upgrade(true, nullptr));
  EXPECT_EQ(patchKeys(old), kPatchKeys.size());
  EXPECT_EQ(scalar(old, QStringLiteral("SELECT `DB_Version` FROM `Setting`")).toString(), "3.1.0");
  EXPECT_EQ(rows(), before);
}

namespace {
QStringList warnings;
void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type == QtWarningMsg)
    warnings << text;
}
}  // namespace

// Another workstation adds a key while this one waits for the upgrade lock: the catalogue is
// read under the lock, so only what is still missing is added, and nothing fails or is logged.
TEST_F(UpgradeTest, AKeyAddedByAnotherWorkstationMeanwhileIsNotAddedTwice) {
  Session().ExecuteRaw("ALTER TABLE `Style` DROP KEY `StyleName`");
  Session().ExecuteRaw("ALTER TABLE `Type` DROP KEY `TypeName`");
  TBaseSession other;
  other.AssignConnection(Session(), QString());
  other.Connect(name_);
  const QString lockName = QStringLiteral("talvenor.upgrade.") + name_;
  ASSERT_EQ(scalar(other, QStringLiteral("SELECT GET_LOCK(:N, 0)"), {"N", lockName}).toInt(), 1);
  const QString id = scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();

  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  std::exception_ptr error;
  std::thread login([&] {
    try {
      TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session())->Upgrade(false, nullptr);
    } catch (...) {
      error = std::current_exception();
    }
  });
  const bool waiting = waitFor([&] {
    return scalar(other,
                  QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `ID` = :I AND "
                                 "`STATE` = 'User lock'"),
                  {"I", id})
               .toInt() == 1;
  });
  other.ExecuteRaw("ALTER TABLE `Style` ADD KEY `StyleName` (`Style_Name`(10)) USING BTREE");
  scalar(other, QStringLiteral("SELECT RELEASE_LOCK(:N)"), {"N", lockName});
  login.join();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(waiting) << "the login waits for the upgrade lock";
  EXPECT_FALSE(error);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  EXPECT_EQ(patchKeys(Session()), kPatchKeys.size());
}

// The program's server login may read and write its base but not alter its tables: the keys are
// skipped with a line in the log, and the login goes on as before.
TEST_F(UpgradeTest, ALoginThatMayNotAlterTablesSkipsTheMissingKeysAndLogsIn) {
  Session().ExecuteRaw("ALTER TABLE `Style` DROP KEY `StyleName`");
  TBaseSession session;
  const auto dropUser = connectRowsOnly(session);

  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  bool ran = true;
  EXPECT_NO_THROW(ran = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&session)->Upgrade(false, nullptr));
  qInstallMessageHandler(previous);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(asked_.isEmpty());
  ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
  EXPECT_TRUE(warnings[0].contains(name_)) << warnings[0].toStdString();
  EXPECT_EQ(patchKeys(Session()), kPatchKeys.size() - 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `DB_Version` FROM `Setting`")).toString(), "3.1.0");
  EXPECT_TRUE(TBaseUserStore(session).UserLogin(QStringLiteral("Admin"), QString()));
}

// A base made before the name keys came, used by a login that may not add them: every look-up of
// a name works without the key, as a window's saves and an add make them. Partitions never had a
// key on their names.
TEST_F(UpgradeTest, ALoginThatMayNotAlterTablesLooksNamesUpWithoutTheMissingKeys) {
  for (const QString &key : kPatchKeys)
    if (!key.startsWith(QLatin1String("Partition.")))
      Session().ExecuteRaw("ALTER TABLE `" + key.section(u'.', 0, 0).toUtf8() + "` DROP KEY `" +
                           key.section(u'.', 1).toUtf8() + '`');
  scalar(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Jazz'), ('Blues')"));
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`, `Partition_Folder`) VALUES ('Night', '/night/')"));
  const int partition = scalar(QStringLiteral("SELECT MAX(`Partition_Id`) FROM `Partition`")).toInt();
  scalar(QStringLiteral("INSERT INTO `File` (`File_Name`, `File_Path`, `Partition_Id`) VALUES ('a.mp3', '/night/', %1)")
             .arg(partition));
  const int file = scalar(QStringLiteral("SELECT MAX(`File_Id`) FROM `File`")).toInt();
  const auto styleId = [&](const char *name) {
    return scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = '%1'").arg(QLatin1String(name)));
  };
  TBaseSession session;
  const auto dropUser = connectRowsOnly(session);
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  TCommonDataUpgrade::Make<TBaseDataUpgrade>(&session)->Upgrade(false, nullptr);
  qInstallMessageHandler(previous);
  ASSERT_TRUE(TBaseUserStore(session).UserLogin(QStringLiteral("Admin"), QString()));

  // A file's style typed in its window: one stored (in another letter case), then a new one.
  for (const char *typed : {"JAZZ", "Swing"}) {
    SCOPED_TRACE(typed);
    TBaseFile original, edited;
    ASSERT_TRUE(TBaseFileStore(session).FillFile(file, original));
    edited.Assign(original);
    edited.Style.Clear();
    edited.Style.Name = QString::fromLatin1(typed);
    EXPECT_NO_THROW(TBaseFileStore(session).SaveBaseFileChanges(original, edited, {}));
    const QVariant stored = styleId(typed);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Style_Id` FROM `File` WHERE `File_Id` = %1").arg(file)), stored);
  }
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Style`")).toInt(), 3);

  // A rename on the reference page: to a name another row holds, then to a free one.
  TBaseStyle read, renamed;
  read.DBID = styleId("Blues").toInt();
  read.Name = QStringLiteral("Blues");
  renamed.Assign(read);
  renamed.Name = QStringLiteral("swing");
  EXPECT_THROW(TBaseRecords(session).SaveBaseData(renamed, read), Exception);
  renamed.Name = QStringLiteral("Soul");
  EXPECT_NO_THROW(TBaseRecords(session).SaveBaseData(renamed, read));
  EXPECT_EQ(styleId("Soul"), QVariant(read.DBID.AsInteger()));

  // A partition found by its name.
  TBasePartition named;
  named.Name = QStringLiteral("Night");
  EXPECT_FALSE(TBaseRecords(session).UpdateID(named));
  EXPECT_EQ(named.DBID.AsInteger(), partition);
}

namespace {

class ImportTest : public UpgradeTest {
protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The import is an administrator's.
    Session().Connect(name_);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  }
  void TearDown() override {
    TBaseDataUpgrade::BeforeImportSwap = {};
    UpgradeTest::TearDown();
  }
  /// ImportFrom's error; empty when it imported.
  QString import(const QString &old) {
    QDir().mkpath(tempFolder());
    QString error;
    auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
    if (upgrade->ImportFrom(old, error))
      return {};
    return error.isEmpty() ? QStringLiteral("(failed without a reason)") : error;
  }
  /// Another workstation's session on the test's base.
  std::unique_ptr<TBaseSession> workstation() {
    auto other = std::make_unique<TBaseSession>();
    other->SetDBLogin(Settings().DBLogin);
    other->Connect(name_);
    return other;
  }
  /// A base of the earlier generation from the fixture script, with `edit` run on it afterwards.
  QString makeOldBase(const QString &edit = {}) {
    const QString name = extraBase("told");
    TDBConnection c;
    c.SetDBLogin(Settings().DBLogin);
    c.Connect(QString());
    c.ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(name).toUtf8());
    c.Connect(name);
    c.ExecuteScriptFile(QStringLiteral(TALVENOR_SOURCE_DIR "/tests/data/fixtures/base_1_8.sql"));
    if (!edit.isEmpty())
      c.ExecuteRaw(edit.toUtf8());
    return name;
  }
  /// Runs Statements on the base Name, the foreign key checks off (a table others refer to may go).
  void editBase(const QString &Name, const QStringList &Statements) {
    TDBConnection c;
    c.SetDBLogin(Settings().DBLogin);
    c.Connect(Name);
    c.ExecuteRaw("SET FOREIGN_KEY_CHECKS = 0");
    for (const QString &statement : Statements)
      c.ExecuteRaw(statement.toUtf8());
  }
  /// The base's tables, columns, keys and references as the server's catalogue tells them.
  QString shapeOf(const QString &Base) {
    return scalar(QStringLiteral(
                      "SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(c.TABLE_NAME, '.', c.COLUMN_NAME, ' ', "
                      "c.COLUMN_TYPE, ' ', c.IS_NULLABLE, ' ', IFNULL(c.COLUMN_DEFAULT, '-'), ' ', t.ENGINE ORDER BY "
                      "c.TABLE_NAME, c.ORDINAL_POSITION SEPARATOR '\n') FROM information_schema.COLUMNS c JOIN "
                      "information_schema.TABLES t USING (TABLE_SCHEMA, TABLE_NAME) WHERE c.TABLE_SCHEMA = :B), "
                      "(SELECT GROUP_CONCAT(DISTINCT TABLE_NAME, '.', INDEX_NAME ORDER BY TABLE_NAME, INDEX_NAME) "
                      "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = :B), (SELECT "
                      "GROUP_CONCAT(CONSTRAINT_NAME ORDER BY CONSTRAINT_NAME) FROM "
                      "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = :B))"),
                  {QStringLiteral("B"), Base})
        .toString();
  }
  QString tempFolder() { return root() + QStringLiteral("tmp/"); }
  QString snapshot() {
    return scalar(QStringLiteral("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES "
                                 "WHERE TABLE_SCHEMA = DATABASE()"))
               .toString() +
           '|' +
           scalar(QStringLiteral("SELECT GROUP_CONCAT(`Partition_Name` ORDER BY `Partition_Id`) FROM `Partition`"))
               .toString() +
           '|' + scalar(QStringLiteral("SELECT GROUP_CONCAT(`User_Name`, `Admin`) FROM `User`")).toString() + '|' +
           scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"))
               .toString();
  }
};

}  // namespace

TEST_F(ImportTest, AnOldBaseImportsLogsInAndLoadsEveryList) {
  const QString old = makeOldBase();
  QDir().mkpath(tempFolder());
  QString error;
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
  ASSERT_TRUE(upgrade->ImportFrom(old, error)) << error.toStdString();
  EXPECT_EQ(Session().DBVersion(), "3.1.0");
  EXPECT_EQ(patchColumns(Session()), 4);
  // The first user becomes administrator, the others keep their rights, and the administrator who
  // imported stays one.
  EXPECT_EQ(scalar("SELECT GROUP_CONCAT(`User_Name`, ':', `Admin` ORDER BY `User_Id`) FROM `User`").toString(),
            "Boss:1,Night:0,Admin:1");
  // The earlier generation stored a file's folder, with its final separator, beside its name.
  EXPECT_EQ(scalar("SELECT CONCAT(`File_Path`, `File_Name`) FROM `File`").toString(), "/music/song.mp3");
  EXPECT_TRUE(TBaseUserStore(Session()).UserLogin("Night", "night"));
  EXPECT_FALSE(Session().BaseUser().IsAdmin);
  // The personal fade "*" of a file stays as a personal fade; an unused one is gone.
  EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT('[', `Fade_Name`, ']:', IFNULL(`Fade_Personal`, 0)) ORDER BY `Fade_Id`) "
                   "FROM `Fade`")
                .toString(),
            "[Default]:0,[]:1");
  EXPECT_EQ(
      scalar("SELECT CONCAT(`File_Song`, '/', `File_Title`, '/', `File_CD`, '/', `File_Track`) FROM `File`").toString(),
      "Song/Title/CD-7/3");
  // The earlier generation's three-byte tables now take every character.
  EXPECT_EQ(collations(Session()), "utf8mb4_unicode_520_ci");
  EXPECT_EQ(storedEmojiTitle(Session()), QString::fromUtf8("Live \U0001F3B8"));
  Data().LoadAllTables();
  EXPECT_EQ(Data().BaseArtistList->Count(), 2);
  EXPECT_EQ(Data().BasePartitions->Count(), 2);
  EXPECT_EQ(QDir(tempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_EQ(workBases(), QStringList());
}

TEST_F(ImportTest, ABrokenImportLeavesTheBaseAsItWas) {
  // The earlier layout lacks a column the conversion renames: its script fails half-way.
  const QString old = makeOldBase(QStringLiteral("ALTER TABLE `File` DROP COLUMN `CD_Id`"));
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  Session().ReadTables();
  const QString before = snapshot();
  QDir().mkpath(tempFolder());
  QString error;
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
  EXPECT_FALSE(upgrade->ImportFrom(old, error));
  EXPECT_FALSE(error.isEmpty());
  Session().ReadSetting();
  EXPECT_EQ(Session().DBVersion(), "3.1.0");
  EXPECT_EQ(snapshot(), before);
}

// An import replaces every row of the base: a workstation logged in before renamed "its"
// partition 2, which is now the imported "Jingles". A broken import replaced nothing: the same
// rename is the workstation's own row and goes through.
TEST_F(ImportTest, AWorkstationLoggedInBeforeAnImportWritesNothingIntoTheNewRows) {
  struct Case {
    const char *what;
    QString edit;
    bool imported;
  };
  const QList<Case> cases{{"broken", QStringLiteral("ALTER TABLE `File` DROP COLUMN `CD_Id`"), false},
                          {"imported", {}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scalar(QStringLiteral("DELETE FROM `Partition` WHERE `Partition_Id` > 1"));
    scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`) VALUES (2, 'Mine')"));
    const QString old = makeOldBase(c.edit);
    TBaseSession workstation;
    workstation.SetDBLogin(Settings().DBLogin);
    workstation.Connect(name_);
    ASSERT_TRUE(TBaseUserStore(workstation).UserLogin(QStringLiteral("Admin"), QString()));
    ASSERT_EQ(import(old).isEmpty(), c.imported);
    const QString stored =
        scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString();
    EXPECT_EQ(stored, c.imported ? QStringLiteral("Jingles") : QStringLiteral("Mine"));
    TBasePartition mine;
    mine.DBID = 2;
    mine.Name = QStringLiteral("Renamed");
    QString said;
    try {
      TBasePartitionTree(workstation).UpdatePartition(mine);
    } catch (const Exception &e) {
      said = e.message();
    }
    EXPECT_EQ(said, c.imported ? LangText(QStringLiteral("BaseRestored")) : QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
              c.imported ? stored : QStringLiteral("Renamed"));
  }
}

// The import replaces every row, the users and their rights too: only an administrator as the base
// holds him runs it, at its start and at its swap. Refused, it names the user in his language and
// leaves the base, and no work base, behind.
TEST_F(ImportTest, OnlyTheAdministratorAsTheBaseHoldsHimNowImports) {
  const QString old = makeOldBase();
  scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`, `Allow_Settings`) VALUES "
                        "('Boss', '', 1, 1), ('Night', '', 0, 1)"));
  const auto adminAgain = [&] {
    scalar(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = 'Admin'"));
    scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Admin', '', 1)"));
  };
  adminAgain();
  const QString before = snapshot();
  struct Case {
    const char *what;
    const char *login;
    const char *atSwap;  // another workstation's change before the swap
    const char *said;
  };
  const Case cases[] = {
      {"no administrator", "Night", nullptr, "UserNotAdmin"},
      {"demoted at the swap", "Admin", "UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'", "UserNotAdmin"},
      {"deleted at the swap", "Admin", "DELETE FROM `User` WHERE `User_Name` = 'Admin'", "UserDeleted"},
  };
  QStringList texts;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QString::fromLatin1(c.login), QString()));
      auto other = workstation();
      bool changed = false;
      if (c.atSwap)
        TBaseDataUpgrade::BeforeImportSwap = [&] {
          scalar(*other, QString::fromLatin1(c.atSwap));
          changed = true;
        };
      const QString said = import(old);
      TBaseDataUpgrade::BeforeImportSwap = {};
      EXPECT_EQ(changed, c.atSwap != nullptr);
      EXPECT_EQ(said, LangFormat(QString::fromLatin1(c.said), QString::fromLatin1(c.login)));
      texts << said;
      adminAgain();
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(workBases(), QStringList());
    }
  ASSERT_EQ(texts.size(), 6);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(texts[i], texts[i + 3]) << "said in the user's language";
}

// The earlier base must hold every table and column the program needs, under its earlier name
// where the upgrade renames it: what it lacks is named in the user's language, and nothing changes.
TEST_F(ImportTest, AnEarlierBaseLackingATableOrAColumnIsRefusedByNameAndChangesNothing) {
  const struct {
    const char *what;
    QStringList edit;
    const char *lacks;
  } cases[] = {
      {"tables", {"DROP TABLE `Album`", "DROP TABLE `Artist`"}, "Album, Artist"},
      {"a column", {"ALTER TABLE `Country` DROP COLUMN `Country_Name`"}, "Country.Country_Name"},
      {"a column the upgrade renames", {"ALTER TABLE `File` DROP COLUMN `CD_Id`"}, "File.CD_Id"},
      {"a view in a table's place", {"DROP TABLE `Info`", "CREATE VIEW `Info` AS SELECT 1 AS `Info_Id`"}, "Info"},
  };
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const QString before = snapshot();
  const QString generation = ReadBaseGeneration(Session());
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
      const QString old = makeOldBase();
      editBase(old, c.edit);
      const QString error = import(old);
      EXPECT_EQ(error, LangFormat(QStringLiteral("Import.Missing"), old, QString::fromLatin1(c.lacks)));
      said << error.section(u'"', 0, 0);
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(ReadBaseGeneration(Session()), generation);
      EXPECT_EQ(workBases(), QStringList());
    }
  ASSERT_EQ(said.size(), 8);
  EXPECT_NE(said[0], said[4]) << "said in the user's language";
}

// Whatever else the earlier base holds stays out: other engines, columns the program does not
// know (one NOT NULL without a default would refuse every row the program adds), views and other
// programs' tables. The imported base is the program's own schema, with its keys and references,
// and the tables left out are named.
TEST_F(ImportTest, TheImportedBaseIsTheProgramsOwnSchemaAndWhatItLeftOutIsNamed) {
  const QString old = makeOldBase();
  // A table of another engine has no references; what referred to it loses them.
  editBase(old,
           {QStringLiteral("ALTER TABLE `Artist` ADD COLUMN `Legacy_Code` INT NOT NULL"),
            QStringLiteral("ALTER TABLE `Artist` DROP FOREIGN KEY `Fk_Artist_Country_Id`"),
            QStringLiteral("ALTER TABLE `File` DROP FOREIGN KEY `Fk_File_Style_Id`"),
            QStringLiteral("ALTER TABLE `Country` ENGINE=MyISAM"), QStringLiteral("ALTER TABLE `Style` ENGINE=MEMORY"),
            QStringLiteral("CREATE TABLE `Playout` (`Slot` INT)"),
            QStringLiteral("CREATE VIEW `Songs` AS SELECT `File_Name` FROM `File`")});
  const QString fresh = extraBase("tfresh");
  {
    TBaseSession maker;
    maker.SetDBLogin(Settings().DBLogin);
    maker.Connect(QString());
    TBaseSchema(maker).CreateSchema(nullptr, fresh);
  }
  QString error;
  QStringList leftOut;
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
  ASSERT_TRUE(upgrade->ImportFrom(old, error, nullptr, &leftOut)) << error.toStdString();
  EXPECT_EQ(leftOut, (QStringList{"Playout", "Songs"}));
  EXPECT_EQ(shapeOf(name_), shapeOf(fresh));
  // The rows came along; a country an artist names is kept by its reference, and the program's
  // own add of an artist names no column it does not know.
  EXPECT_EQ(scalar("SELECT GROUP_CONCAT(`Artist_Name` ORDER BY `Artist_Id`) FROM `Artist`").toString(),
            QString::fromUtf8("Певица,Band"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM `Style`").toInt(), 1);
  EXPECT_THROW(scalar("DELETE FROM `Country` WHERE `Country_Id` = 1"), EMyError);
  EXPECT_NO_THROW(scalar("INSERT INTO `Artist` (`Artist_Name`) VALUES ('New')"));
}

// The administrator who imports stays one of the imported base, so that it is never left without
// one: his row there by name, with the password that base stores, else a row of his own with his
// password; nobody gets in as the stand-in of a base without an administrator.
TEST_F(ImportTest, TheImportingAdministratorStaysOneOfTheImportedBase) {
  const struct {
    const char *what;
    const char *edit;  // on the earlier base
    const char *importer, *livePassword;
    const char *password, *refused;  // in the imported base
    const char *users;
  } cases[] = {
      {"an earlier base without its first user", "DELETE FROM `User` WHERE `User_Id` = 1", "Chief", "chief", "chief",
       "", "Night:0,Chief:1"},
      {"the importer's name in the earlier base", nullptr, "Night", "other", "night", "other", "Boss:1,Night:1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString old = makeOldBase();
    if (c.edit)
      editBase(old, {QString::fromLatin1(c.edit)});
    scalar(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = :N"),
           {QStringLiteral("N"), QString::fromLatin1(c.importer)});
    scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES (:N, CONCAT('*', "
                          "UPPER(SHA1(UNHEX(SHA1(:P))))), 1)"),
           {QStringLiteral("N"), QString::fromLatin1(c.importer), QStringLiteral("P"),
            QString::fromLatin1(c.livePassword)});
    ASSERT_TRUE(
        TBaseUserStore(Session()).UserLogin(QString::fromLatin1(c.importer), QString::fromLatin1(c.livePassword)));
    ASSERT_EQ(import(old), QString());
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(`User_Name`, ':', `Admin` ORDER BY `User_Id`) FROM `User`").toString(),
              QString::fromLatin1(c.users));
    TBaseSession login;
    login.SetDBLogin(Settings().DBLogin);
    login.Connect(name_);
    EXPECT_FALSE(TBaseUserStore(login).UserLogin(QStringLiteral("Admin"), QString())) << "no stand-in";
    EXPECT_FALSE(TBaseUserStore(login).UserLogin(QString::fromLatin1(c.importer), QString::fromLatin1(c.refused)));
    ASSERT_TRUE(TBaseUserStore(login).UserLogin(QString::fromLatin1(c.importer), QString::fromLatin1(c.password)));
    EXPECT_TRUE(login.BaseUser().IsAdmin);
  }
}

namespace {

/// At the step named Step, runs Then (once).
class TAtStep : public THeadlessProcessDisplay {
public:
  TAtStep(QString AStep, std::function<void()> AThen) : FStep(std::move(AStep)), FThen(std::move(AThen)) {}
  void ProcessName(const QString &AName) override {
    THeadlessProcessDisplay::ProcessName(AName);
    if (AName == FStep && FThen)
      std::exchange(FThen, nullptr)();
  }

private:
  const QString FStep;
  std::function<void()> FThen;
};

}  // namespace

// One session holds the import's replacement lock from its first step to after its swap, and
// never goes to another base (which would free it): another workstation's reset started while the
// import upgrades the rows, or just before its swap, is refused as busy, and the import ends whole.
TEST_F(ImportTest, AResetStartedWhileTheImportUpgradesOrSwapsIsRefusedAsBusy) {
  const QString old = makeOldBase();
  auto other = workstation();
  QStringList said;
  const auto reset = [&] {
    try {
      other->CleanTables();
      said << QStringLiteral("(reset)");
    } catch (const Exception &e) {
      said << e.message();
    }
  };
  AtBaseSwap = reset;
  const auto clear = qScopeGuard([] { AtBaseSwap = {}; });
  TAtStep display(LangText(QStringLiteral("Import.Step.Upgrade")), reset);
  QString error;
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
  EXPECT_TRUE(upgrade->ImportFrom(old, error, &display)) << error.toStdString();
  EXPECT_EQ(said, QStringList(2, LangText(QStringLiteral("Restore.Busy"))));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
            QStringLiteral("Jingles"));
  EXPECT_EQ(workBases(), QStringList());
}

// The right is checked under the swap's lock: a demotion another workstation committed while the
// import's swap waited for the table it held imports nothing.
TEST_F(ImportTest, ADemotionCommittedWhileTheSwapWaitsImportsNothing) {
  const QString old = makeOldBase();
  // Another administrator: "Admin" is no stand-in of a base without one.
  scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)"));
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const QString generation = ReadBaseGeneration(Session());
  auto other = workstation();
  other->ExecuteRaw("START TRANSACTION");
  other->ExecuteRaw("UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'");
  std::thread committer = commitOnceTheSwapWaits(*other);
  const QString said = import(old);
  committer.join();
  EXPECT_EQ(said, LangFormat(QStringLiteral("UserNotAdmin"), QStringLiteral("Admin")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Partition` WHERE `Partition_Name` = 'Mine'")).toInt(), 1);
  EXPECT_EQ(ReadBaseGeneration(Session()), generation);
  EXPECT_EQ(workBases(), QStringList());
}

// A restore, a reset and an import of one base take one lock: while another workstation holds
// it, each is refused as busy in the user's words, and the running one's work base stays. Once it
// is free, the next run removes what a dead one left.
TEST_F(ImportTest, EveryReplacementOfTheBaseKeepsOutOfTheOneRunning) {
  const QString old = makeOldBase();
  const QString before = snapshot();
  auto running = std::make_unique<TReplacementLock>(*workstation());
  const QString runningWork = running->Prefix() + QStringLiteral("reset_running");
  running->Session().ExecuteRaw("CREATE DATABASE " + QuoteIdentifier(runningWork).toUtf8());
  const struct {
    const char *what;
    std::function<QString()> run;
  } cases[] = {
      {"import", [&] { return import(old); }},
      {"reset",
       [&] {
         try {
           Session().CleanTables();
         } catch (const Exception &e) {
           return e.message();
         }
         return QString();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), LangText(QStringLiteral("Restore.Busy")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(workBases(), QStringList{runningWork});
  }
  // Its session gone, the run is dead: its work base goes with the next import.
  running.reset();
  EXPECT_EQ(import(old), QString());
  EXPECT_EQ(workBases(), QStringList());
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
            QStringLiteral("Jingles"));
}

namespace {

// Kills at chosen points: this test program runs itself as a child that imports into the
// parent's base, and the parent kills it once the server shows it waiting at the point.

const char *const kImportChildVariable = "TALVENOR_IMPORT_KILL_CHILD";

/// The server lock a stopped child waits for; the parent holds it.
QString killLockName(const QString &Base) { return RestoreScratchPrefix(Base) + QStringLiteral("kill"); }

/// At the step it stops at, the child waits for the parent's server lock on a session of the base:
/// the parent sees it in the server's process list.
class TStopAtStep : public THeadlessProcessDisplay {
public:
  TStopAtStep(QString AStopAt, TDBConnection &ABase) : FStopAt(std::move(AStopAt)), FBase(ABase) {}
  void ProcessName(const QString &AName) override {
    THeadlessProcessDisplay::ProcessName(AName);
    if (AName != FStopAt)
      return;
    auto lock = FBase.Lock();
    FBase.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 3600)"), QString(),
                       {QStringLiteral("Name"), killLockName(FBase.Database())});
  }

private:
  const QString FStopAt;
  TDBConnection &FBase;
};

class ImportChild : public UpgradeTest {
protected:
  ImportChild() { createBase_ = false; }
};

}  // namespace

TEST_F(ImportChild, KillChild) {
  const QStringList spec = qEnvironmentVariable(kImportChildVariable).split(u'\n');
  if (spec.size() != 4)
    GTEST_SKIP() << "runs only as the child of the kill tests of the import";
  const QString &base = spec[0], &old = spec[1], &stopAt = spec[3];  // spec[2]: unused
  Session().Connect(base);
  // The base's administrator: "Admin" in a base of its own, "Boss" in an imported one.
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()) ||
              TBaseUserStore(Session()).UserLogin(QStringLiteral("Boss"), QString()));
  TDBConnection waiter;
  waiter.SetDBLogin(Settings().DBLogin);
  waiter.Connect(base);
  TStopAtStep display(stopAt.isEmpty() ? QString() : LangText(stopAt), waiter);
  QString error;
  auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
  upgrade->ImportFrom(old, error, &display);
  ADD_FAILURE() << "the child was not killed: " << error.toStdString();
}

// Killed while it waits for a table another workstation's open transaction holds, the live base
// is whole; killed after its swap, the imported one is, with its own generation. Either is offered
// at the login, and the next import removes what the dead one left.
TEST_F(ImportTest, AKilledImportLeavesTheOldOrTheNewBaseWholeAndTheNextRunClearsUp) {
  struct Case {
    const char *what;
    const char *stopAt;  // the step the child waits at, for a lock the parent holds
    const char *state;   // the server's state of the child's waiting session
    bool imported;
  };
  const Case cases[] = {
      {"waiting for the tables", "", "Waiting for table metadata lock%", false},
      {"after the swap", "Restore.DropReplaced", "User lock", true},
  };
  const QString prefix = RestoreScratchPrefix(name_);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
    const QString old = makeOldBase();
    const QString before = snapshot();
    const QString generation = ReadBaseGeneration(Session());
    auto holder = workstation();
    std::shared_ptr<IDBTransaction> holding;
    if (c.imported) {
      ASSERT_EQ(
          scalar(*holder, QStringLiteral("SELECT GET_LOCK(:Name, 0)"), {QStringLiteral("Name"), killLockName(name_)})
              .toInt(),
          1);
    } else {
      holding = holder->CreateTransaction();
      scalar(*holder, QStringLiteral("SELECT COUNT(*) FROM `Partition`"));
    }
    const QString state = QString::fromLatin1(c.state);
    const auto waiting = [&] { return !waitingSessions(state).isEmpty(); };
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QString::fromLatin1(kImportChildVariable),
        QStringList{name_, old, root() + QStringLiteral("child-tmp/"), QString::fromLatin1(c.stopAt)}.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ImportChild.KillChild")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return waiting() || child.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    const QStringList sessions = waitingSessions(state);
    child.kill();
    child.waitForFinished();
    endSessions(sessions);
    holding.reset();
    holder.reset();
    // The dead child's session held the replacement lock: the server frees it as it sees it end.
    ASSERT_EQ(scalar(QStringLiteral("SELECT GET_LOCK(:Name, 120)"), {QStringLiteral("Name"), prefix}).toInt(), 1);
    scalar(QStringLiteral("SELECT RELEASE_LOCK(:Name)"), {QStringLiteral("Name"), prefix});
    if (c.imported) {
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
                QStringLiteral("Jingles"));
      Session().ReadSetting();
      EXPECT_EQ(Session().DBVersion(), QStringLiteral("3.1.0"));
      EXPECT_NE(ReadBaseGeneration(Session()), generation);
    } else {
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(ReadBaseGeneration(Session()), generation);
    }
    TDBConnection login;
    login.SetDBLogin(Settings().DBLogin);
    EXPECT_EQ(login.SchemaDBType(name_), dbTalvenor) << "offered at the login";
    EXPECT_FALSE(workBases().isEmpty()) << "the dead run's work base";
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()) ||
                TBaseUserStore(Session()).UserLogin(QStringLiteral("Boss"), QString()));
    EXPECT_EQ(import(old), QString());
    EXPECT_EQ(workBases(), QStringList());
  }
}

namespace {

/// The text of a language entry with one "%s" as what stands before and after it.
std::pair<QString, QString> framing(const QString &Key) {
  const QString marked = LangFormat(Key, QStringLiteral("\x01"));
  return {marked.section(u'\x01', 0, 0), marked.section(u'\x01', 1)};
}

}  // namespace

// A demotion that the swap waited for refuses the import after its RENAME; a workstation that took
// a table of the new base meanwhile keeps the RENAME back waiting in vain. The old tables, their only
// copy, are kept in a base of their own that no later run drops, and the message says that the new
// tables are live, who holds them and where the old ones are, in the user's language.
TEST_F(ImportTest, ASwapThatCannotBePutBackKeepsTheOldTablesAndSaysWhatIsLive) {
  scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)"));
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const int wait = TConfigDataBase::SwapLockWaitSeconds;
  TConfigDataBase::SwapLockWaitSeconds = 1;
  const auto restore = qScopeGuard([wait] {
    TConfigDataBase::SwapLockWaitSeconds = wait;
    AfterBaseSwap = {};
  });
  QStringList said;
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
    scalar(QStringLiteral("UPDATE `User` SET `Admin` = 1 WHERE `User_Name` = 'Admin'"));
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    const QString old = makeOldBase();
    auto demoter = workstation();
    demoter->ExecuteRaw("START TRANSACTION");
    demoter->ExecuteRaw("UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'");
    auto holder = workstation();
    QString holderId;
    AfterBaseSwap = [&] {
      holderId = scalar(*holder, QStringLiteral("SELECT CONNECTION_ID()")).toString();
      holder->ExecuteRaw("START TRANSACTION");
      holder->StreamQuery("SELECT COUNT(*) FROM `Partition`", {}, [](const char *const *, const unsigned long *) {});
    };
    std::thread committer = commitOnceTheSwapWaits(*demoter);
    const QString error = import(old);
    committer.join();
    AfterBaseSwap = {};
    holder->ExecuteRaw("COMMIT");
    const QStringList kept = workBases();
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    dropList_ << kept.first();
    EXPECT_TRUE(kept.first().contains(QStringLiteral("kept_")));
    const QString marked = LangFormat(QStringLiteral("Restore.SwapNotUndone"),
                                      LangFormat(QStringLiteral("UserNotAdmin"), QStringLiteral("Admin")), name_,
                                      QStringLiteral("\x01"), kept.first());
    EXPECT_TRUE(error.startsWith(marked.section(u'\x01', 0, 0))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(marked.section(u'\x01', 1))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("(%1)").arg(holderId))) << error.toStdString();
    said << error;
    // The imported rows are live; the old ones, the demotion with them, are whole in the kept base.
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
              QStringLiteral("Jingles"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1.`Partition` WHERE `Partition_Name` = 'Mine'")
                         .arg(QuoteIdentifier(kept.first())))
                  .toInt(),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Admin` FROM %1.`User` WHERE `User_Name` = 'Admin'")
                         .arg(QuoteIdentifier(kept.first())))
                  .toInt(),
              0);
    // The next replacement leaves it, and so does every one after.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Boss"), QString()));
    EXPECT_EQ(import(old), QString());
    EXPECT_EQ(workBases(), kept);
    // Back to the test's own base for the next round.
    scalar(QStringLiteral("DROP DATABASE %1").arg(QuoteIdentifier(kept.first())));
    scalar(QStringLiteral("DELETE FROM `User`"));
    scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Admin', '', 1), "
                          "('Boss', '', 1)"));
    scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  }
  ASSERT_EQ(said.size(), 2);
  EXPECT_NE(said[0].left(20), said[1].left(20)) << "said in the user's language";
}

// The importer's row of the earlier base is the one a login takes for his name: that row becomes
// administrator, keeping its password, and the import says so. A row the base's key counts as his
// name but a login does not (a trailing blank, another letter case outside ASCII, "е" for "ё") is
// another person's: the import is refused naming both, and nobody is promoted.
TEST_F(ImportTest, TheImportersRowIsTheOneTheLoginTakesAndTheImportSaysWhoIsAdministrator) {
  const struct {
    const char *what;
    QString importer, older;  // the importer's name here, the other user's in the earlier base
    bool imported;
  } cases[] = {
      {"letter case in ASCII", QStringLiteral("Chief"), QStringLiteral("chief"), true},
      {"a trailing blank", QStringLiteral("Chief"), QStringLiteral("Chief "), false},
      {"letter case in Cyrillic", QString::fromUtf8("Алёна"), QString::fromUtf8("АЛЁНА"), false},
      {"е for ё", QString::fromUtf8("Алёна"), QString::fromUtf8("Алена"), false},
  };
  const auto hash = [](const char *Password) {
    return QStringLiteral("CONCAT('*', UPPER(SHA1(UNHEX(SHA1('%1')))))").arg(QLatin1String(Password));
  };
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
      const QString old = makeOldBase();
      editBase(old, {QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Allow_Add_Files`) VALUES (%1, %2, "
                                    "0)")
                         .arg(SqlStringLiteral(c.older), hash("editor"))});
      scalar(QStringLiteral("DELETE FROM `User`"));
      scalar(
          QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES (:N, %1, 1)").arg(hash("mine")),
          {QStringLiteral("N"), c.importer});
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(c.importer, QStringLiteral("mine")));
      const QString before = snapshot();
      QString error, administrator;
      auto upgrade = TCommonDataUpgrade::Make<TBaseDataUpgrade>(&Session());
      const bool imported = upgrade->ImportFrom(old, error, nullptr, nullptr, &administrator);
      ASSERT_EQ(imported, c.imported) << error.toStdString();
      TBaseSession login;
      login.SetDBLogin(Settings().DBLogin);
      login.Connect(name_);
      if (c.imported) {
        EXPECT_EQ(administrator, LangFormat(QStringLiteral("Import.AdministratorKept"), c.older, c.importer));
        EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`User_Name`, ':', `Admin` ORDER BY `User_Id`) FROM "
                                        "`User`"))
                      .toString(),
                  QStringLiteral("Boss:1,Night:0,%1:1").arg(c.older));
        EXPECT_FALSE(TBaseUserStore(login).UserLogin(c.importer, QStringLiteral("mine")));
        ASSERT_TRUE(TBaseUserStore(login).UserLogin(c.importer, QStringLiteral("editor")));
        EXPECT_TRUE(login.BaseUser().IsAdmin);
        // Back to the test's own rows for the next case.
        scalar(QStringLiteral("DELETE FROM `User`"));
        scalar(QStringLiteral("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Admin', '', 1)"));
      } else {
        EXPECT_EQ(error, LangFormat(QStringLiteral("Import.NameTaken"), c.older, c.importer));
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(TBaseUserStore(login).UserLogin(c.importer, QStringLiteral("mine")));
        EXPECT_TRUE(login.BaseUser().IsAdmin);
      }
      EXPECT_EQ(workBases(), QStringList());
    }
}

// A workstation still writing to the earlier base while it is copied: every table is read in one
// snapshot, so a file never names an artist added after the artists were copied.
TEST_F(ImportTest, AnEarlierBaseWrittenDuringItsImportComesInAsOfOneMoment) {
  const QString old = makeOldBase();
  TDBConnection writer;
  writer.SetDBLogin(Settings().DBLogin);
  writer.Connect(old);
  bool wrote = false;
  TBaseDataUpgrade::BetweenImportTables = [&](const QString &Table) {
    if (Table != QLatin1String("Artist"))
      return;
    writer.ExecuteRaw("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (3, 'Late')");
    writer.ExecuteRaw("UPDATE `File` SET `Artist_Id` = 3");
    wrote = true;
  };
  const auto clear = qScopeGuard([] { TBaseDataUpgrade::BetweenImportTables = {}; });
  ASSERT_EQ(import(old), QString());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`Artist_Id`) FROM `File`")).toString(), QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `File` f LEFT JOIN `Artist` a USING (`Artist_Id`) WHERE "
                                  "f.`Artist_Id` IS NOT NULL AND a.`Artist_Id` IS NULL"))
                .toInt(),
            0);
}

// Rows of the earlier base whose references name no row (it kept no foreign keys, or was written
// to half-way) are named by table, column and row, and nothing is imported.
TEST_F(ImportTest, RowsThatNameMissingRowsAreNamedAndNothingIsImported) {
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const QString before = snapshot();
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
    const QString old = makeOldBase();
    editBase(old, {QStringLiteral("UPDATE `File` SET `Partition_Id` = 99")});
    const QString error = import(old);
    EXPECT_TRUE(error.startsWith(
        LangFormat(QStringLiteral("Import.Dangling"), old, QStringLiteral("\x01")).section(u'\x01', 0, 0)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(LangFormat(QStringLiteral("Import.DanglingItem"), QStringLiteral("File.Partition_Id"),
                                          QStringLiteral("Partition"), QStringLiteral("File_Id"), QStringLiteral("1"),
                                          QStringLiteral("1"))))
        << error.toStdString();
    said << error;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(workBases(), QStringList());
  }
  EXPECT_NE(said[0].left(20), said[1].left(20)) << "said in the user's language";
}

// A row the program's tables refuse is named by the earlier base's table, the row's identifier and
// the column, with what is wrong, in the user's language: never the server's English about a work
// base and "row 1".
TEST_F(ImportTest, ARowTheProgramRefusesIsNamedByTableRowAndColumn) {
  const struct {
    const char *what;
    QStringList edit;
    const char *table, *key, *id, *column;
    const char *fault, *sameAs;  // the fault's text; a duplicate's other row
  } cases[] = {
      {"a value of another type",
       {"ALTER TABLE `Artist` DROP FOREIGN KEY `Fk_Artist_Sex_Id`", "ALTER TABLE `Artist` MODIFY `Sex_Id` VARCHAR(20)",
        "UPDATE `Artist` SET `Sex_Id` = 'female' WHERE `Artist_Id` = 2"},
       "Artist",
       "Artist_Id",
       "2",
       "Sex_Id",
       "Import.Fault.Type",
       nullptr},
      {"an over-long value",
       {"ALTER TABLE `User` MODIFY `User_Name` VARCHAR(100) NOT NULL",
        "UPDATE `User` SET `User_Name` = REPEAT('n', 40) WHERE `User_Id` = 2"},
       "User",
       "User_Id",
       "2",
       "User_Name",
       "Import.Fault.TooLong",
       nullptr},
      {"an empty value",
       {"ALTER TABLE `User` MODIFY `Password` VARCHAR(41) NULL",
        "UPDATE `User` SET `Password` = NULL WHERE `User_Id` = 2"},
       "User",
       "User_Id",
       "2",
       "Password",
       "Import.Fault.Null",
       nullptr},
      {"names equal in this program's collation",
       {"INSERT INTO `User` (`User_Id`, `User_Name`) VALUES (5, 'Strauss'), (6, 'Strauß')"},
       "User",
       "User_Id",
       "6",
       "User_Name",
       "Import.Fault.Duplicate",
       "5"},
  };
  scalar(QStringLiteral("INSERT INTO `Partition` (`Partition_Name`) VALUES ('Mine')"));
  const QString before = snapshot();
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
      const QString old = makeOldBase();
      editBase(old, c.edit);
      const QString error = import(old);
      const QString fault = c.sameAs ? LangFormat(QString::fromLatin1(c.fault), QString::fromUtf8("Strauß"),
                                                  QString::fromLatin1(c.sameAs))
                                     : LangText(QString::fromLatin1(c.fault));
      EXPECT_EQ(error, LangFormat(QStringLiteral("Import.RowFault"), old, QString::fromLatin1(c.table),
                                  QString::fromLatin1(c.key), QString::fromLatin1(c.id), QString::fromLatin1(c.column),
                                  fault));
      said << error;
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(workBases(), QStringList());
    }
  ASSERT_EQ(said.size(), 8);
  EXPECT_NE(said[0].left(20), said[4].left(20)) << "said in the user's language";
}

// A server on Windows stores table names in lower case: such an earlier base is offered for the
// import and imports as any other.
TEST_F(ImportTest, AnEarlierBaseWithLowerCaseTableNamesIsOfferedAndImports) {
  const QString old = makeOldBase();
  QStringList renames;
  for (const QString &t : BaseTablesOf(Session(), old))
    renames
        << QStringLiteral("%1.%2 TO %1.%3").arg(QuoteIdentifier(old), QuoteIdentifier(t), QuoteIdentifier(t.toLower()));
  scalar(QStringLiteral("RENAME TABLE ") + renames.join(QStringLiteral(", ")));
  TDBConnection server;
  server.SetDBLogin(Settings().DBLogin);
  server.Connect(QString());
  TDBSchemas offered;
  server.ReadSchemas(TDBTypes{dbTalvenor}, offered, QStringLiteral("1.8"), QStringLiteral("1.8"));
  bool found = false;
  for (int i = 0; i < offered.Count(); ++i)
    found = found || offered.Items(i)->ID() == old;
  EXPECT_TRUE(found);
  ASSERT_EQ(import(old), QString());
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
            QStringLiteral("Jingles"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT CONCAT(`File_Path`, `File_Name`) FROM `File`")).toString(),
            QStringLiteral("/music/song.mp3"));
}

// Once the new tables are live the import succeeded, whatever reading the base after it meets (the
// session lost: the program starts again and reads it anew). Stopped by the server before the swap,
// it says in the user's language that the base is unchanged.
TEST_F(ImportTest, AnImportEndsAsTheSwapEndedWhatTheServerStops) {
  const QString old = makeOldBase();
  const QString sessionId = scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
  AfterBaseSwap = [&] {
    TDBConnection killer;
    killer.SetDBLogin(Settings().DBLogin);
    killer.Connect(QString());
    killer.ExecuteRaw("KILL CONNECTION " + sessionId.toUtf8());
  };
  const QString error = import(old);
  AfterBaseSwap = {};
  EXPECT_EQ(error, QString());
  Session().Connect(name_);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Partition_Name` FROM `Partition` WHERE `Partition_Id` = 2")).toString(),
            QStringLiteral("Jingles"));
  EXPECT_EQ(workBases(), QStringList());

  scalar(QStringLiteral("UPDATE `Partition` SET `Partition_Name` = 'Mine' WHERE `Partition_Id` = 2"));
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Boss"), QString()));
  const QString before = snapshot();
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    ASSERT_NO_FATAL_FAILURE(useLanguage(locale));
    // The copying session, ended by the server half-way through the tables.
    TBaseDataUpgrade::BetweenImportTables = [&](const QString &Table) {
      if (Table != QLatin1String("Artist"))
        return;
      const QString copier = scalar(QStringLiteral("SELECT MIN(`ID`) FROM information_schema.PROCESSLIST WHERE `DB` = "
                                                   ":B AND `ID` <> CONNECTION_ID()"),
                                    {QStringLiteral("B"), old})
                                 .toString();
      scalar(QStringLiteral("KILL CONNECTION %1").arg(copier.toLongLong()));
    };
    const QString stopped = import(old);
    TBaseDataUpgrade::BetweenImportTables = {};
    const auto [head, tail] = framing(QStringLiteral("Import.Failed"));
    EXPECT_TRUE(stopped.startsWith(head) && stopped.endsWith(tail)) << stopped.toStdString();
    said << stopped;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(workBases(), QStringList());
  }
  EXPECT_NE(said[0].left(15), said[1].left(15)) << "said in the user's language";
}
