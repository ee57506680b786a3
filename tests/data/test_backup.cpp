// Backup, restore and reset of the ini folder and the music base, with the real 7-Zip program on
// the private test server.

#include "config/Class_DataConfig.h"
#include "config/Class_DataConfig_Sql.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Zip_Functions.h"
#include "tests/data/datafixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace talvenor::test;

namespace {

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

/// Relative path -> content of every file below a folder.
QMap<QString, QByteArray> tree(const QString &folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(folder).relativeFilePath(path), readAll(path));
  }
  return files;
}

/// A stored zip written byte by byte, so that entries no archiver would write can be made: names
/// with "..", absolute names, links, "\" steps and names without the UTF-8 flag.
struct TZipEntry {
  QByteArray Name;
  QByteArray Data;
  bool Utf8 = true;
  bool Link = false;
};

QByteArray makeZip(const QList<TZipEntry> &entries) {
  QByteArray out, central;
  const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
  const auto u32 = [&](QByteArray &b, quint32 v) {
    u16(b, quint16(v & 0xffff));
    u16(b, quint16(v >> 16));
  };
  for (const TZipEntry &e : entries) {
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(e.Data.constData()), uInt(e.Data.size()));
    const quint16 flags = e.Utf8 ? 0x800 : 0;
    const quint32 offset = quint32(out.size());
    u32(out, 0x04034b50);
    u16(out, 10);
    u16(out, flags);
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    u32(out, crc);
    u32(out, quint32(e.Data.size()));
    u32(out, quint32(e.Data.size()));
    u16(out, quint16(e.Name.size()));
    u16(out, 0);
    out += e.Name + e.Data;
    u32(central, 0x02014b50);
    u16(central, e.Link ? 0x031e : 0x0014);  // made by Unix for a link, else FAT
    u16(central, 10);
    u16(central, flags);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, crc);
    u32(central, quint32(e.Data.size()));
    u32(central, quint32(e.Data.size()));
    u16(central, quint16(e.Name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, e.Link ? (0120777u << 16) : 0);
    u32(central, offset);
    central += e.Name;
  }
  const quint32 centralAt = quint32(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, quint16(entries.size()));
  u16(out, quint16(entries.size()));
  u32(out, quint32(central.size()));
  u32(out, centralAt);
  u16(out, 0);
  return out;
}

class Backup : public DataTest {
protected:
  void SetUp() override {
    DataTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (TZipUtil::GetZipExePath(false).isEmpty()) FAIL() << "7zz is not installed (tools/setup.sh)";
    db().Connect(name_);
    // The restore and the reset are for administrators of the base.
    ASSERT_TRUE(db().UserLogin(QStringLiteral("Admin"), QString()));
    ini_ = Settings().Folder_Ini;
    writeAll(ini_ + "Main.ini", "[Main]\nA=1\n");
    writeAll(ini_ + "Users/Иван/Talvenor.ini", "[Main]\nB=ä\n");
    writeAll(ini_ + "Column.ini", "[C]\nX=2\n");
    Settings().SaveVersions();
    exec("INSERT INTO `Country` (`Country_Name`) VALUES ('Ελλάδα'), ('O''Hara\\\\x')");
    exec("INSERT INTO `Artist` (`Artist_Name`, `Country_Id`) VALUES ('" + name_ + "', 1)");
    TSettingsUiHooks hooks;
    hooks.YesNo = [this](QObject *, const QString &) { return yes_; };
    hooks.Error = [this](QObject *, const QString &text) { errors_ << text; };
    hooks.Warning = [this](QObject *, const QString &text) { errors_ << text; };
    TSettingsUi::SetHooks(hooks);
    TDataConfigUiHooks ui;
    ui.YesNoCancel = [this](QObject *, const QString &text) {
      questions_ << text;
      return answer_;
    };
    ui.OpenArchive = [this](QObject *, const QString &, const QString &, const QStringList &, const QString &) { return picked_; };
    TDataConfigUi::SetHooks(ui);
    config_ = std::make_unique<TDataConfig>();
    config_->Recreate();
  }
  void TearDown() override {
    config_.reset();
    TDataConfigUi::SetHooks({});
    // A restore or reset asks for a restart, which the end of Settings would start.
    if (SettingsPtr()) Settings().RestartMode = rmNone;
    DataTest::TearDown();
  }

  void exec(const QString &sql) { db().ExecuteRaw(sql.toUtf8()); }

  /// CHECKSUM TABLE of every table of the connected base.
  QMap<QString, QString> checksums(TDBConnection &c) {
    QStringList tables;
    c.StreamQuery("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()", {},
                  [&](const char *const *v, const unsigned long *) { tables << QString::fromUtf8(v[0]); });
    QMap<QString, QString> sums;
    for (const QString &t : tables)
      c.StreamQuery("CHECKSUM TABLE " + QuoteIdentifier(t).toUtf8(), {},
                    [&](const char *const *v, const unsigned long *) { sums.insert(t, QString::fromUtf8(v[1])); });
    return sums;
  }
  QMap<QString, QString> checksums() { return checksums(db()); }

  QString backup() { return config_->Backup(nullptr, false, false); }
  QString folder() const { return config_->DataConfigSettings().Backup_Folder; }

  /// Restores through the dialog path: the archive picked, the reset question answered.
  bool restore(const QString &archive, TDataConfigAnswer answer) {
    picked_ = archive;
    answer_ = answer;
    return config_->Restore(nullptr, true);
  }

  QString ini_;
  bool yes_ = true;
  TDataConfigAnswer answer_ = dcaNo;
  QString picked_;
  QStringList questions_, errors_;
  std::unique_ptr<TDataConfig> config_;
};

TEST_F(Backup, BackupResetRestoreGivesTheSameBaseAndFiles) {
  for (const TDataConfigAnswer answer : {dcaYes, dcaNo}) {
    SCOPED_TRACE(answer == dcaYes ? "Yes" : "No");
    const auto sums = checksums();
    const auto files = tree(ini_);
    const QByteArray version = readAll(Settings().Ini_Version);
    const QString archive = backup();
    ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(archive).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Only the archive: no temporary or lock left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QFileInfo(archive).fileName()}));

    config_->Reset(nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM `Country`").toInt(), 0);
    EXPECT_FALSE(QFile::exists(Settings().Ini_Version));
    EXPECT_FALSE(QFileInfo::exists(ini_));
    writeAll(ini_ + "Extra.ini", "[E]\n");

    ASSERT_TRUE(restore(archive, answer)) << errors_.join('\n').toStdString();
    EXPECT_EQ(checksums(), sums);
    auto expected = files;
    if (answer == dcaNo) expected.insert("Extra.ini", "[E]\n");  // No keeps what the archive lacks
    EXPECT_EQ(tree(ini_), expected);
    EXPECT_EQ(readAll(Settings().Ini_Version), version);
    // The restore time, not the archive's: the `Storage` mirror must not take them back.
    EXPECT_GT(QFileInfo(ini_ + "Column.ini").lastModified(), QDateTime::currentDateTime().addSecs(-60));
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_.takeFirst().contains(name_));  // the question names the base
    QFile::remove(archive);
    QFile::remove(ini_ + "Extra.ini");
  }
}

TEST_F(Backup, RestoreIntoAnotherBaseMapsOnlyTheBaseName) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty());
  const auto sums = checksums();
  const QString other = extraBase("tother");
  db().Connect(QString());
  db().CreateSchema(nullptr, other);
  db().Connect(other);
  ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
  EXPECT_EQ(checksums(), sums);
  // A value that reads like the old name stays as it was.
  EXPECT_EQ(scalar("SELECT `Artist_Name` FROM `Artist`").toString(), name_);
}

TEST_F(Backup, AFailingDumpFailsTheBackupAndKeepsOlderArchives) {
  const QString old = backup();
  ASSERT_FALSE(old.isEmpty());
  QFile::rename(old, folder() + "Talvenor3-Backup-2001.01.01-v.3.0.zip");
  {
    TDBConnection dropper;
    dropper.SetDBLogin(Settings().DBLogin);
    dropper.Connect(QString());
    dropper.DropSchema(name_);  // the dump's own connection cannot open the base any more
  }
  EXPECT_TRUE(backup().isEmpty());
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList({"Talvenor3-Backup-2001.01.01-v.3.0.zip"}));
  EXPECT_TRUE(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  // Without the base group the backup goes on.
  config_->Groups.Find("Backup_Base_Music")->Enable(false);
  EXPECT_FALSE(backup().isEmpty());
}

TEST_F(Backup, ArchiveNamesAndTheUpgradeBackup) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TDataConfigSettings s = config_->DataConfigSettings();
  const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
  EXPECT_EQ(TCommonDataConfig::ArchiveFileName(s, "P", at, "3.1.0", false), s.Backup_Folder + "P-2026.03.04-v.3.1.0.zip");
  s.Backup_OnePerDay = false;
  s.Backup_ArchiveExt = ".7z";
  EXPECT_EQ(TCommonDataConfig::ArchiveFileName(s, "P", at, "3.0", true), s.Backup_Folder + "P-2026.03.04-05.06.07-v.3.0-Upgrade.7z");
  QLocale::setDefault(QLocale::c());

  // One a day: the second replaces the first.
  const QString first = backup();
  EXPECT_EQ(backup(), first);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);
  // The upgrade backup takes every group, gets a name of its own and prunes nothing.
  config_->Groups.Find("Backup_Settings")->Enable(false);
  const QString upgrade = config_->Backup(nullptr, false, false, "3.0");
  ASSERT_FALSE(upgrade.isEmpty());
  EXPECT_TRUE(upgrade.endsWith("-v.3.0-Upgrade.zip")) << upgrade.toStdString();
  QStringList entries;
  bool links = false;
  ASSERT_TRUE(TZipUtil::ListEntries(upgrade, entries, links));
  EXPECT_TRUE(entries.contains("Ini/Column.ini"));
  EXPECT_TRUE(entries.contains("DataBase/Talvenor_DB.sql"));
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_EQ(config_->Backup(nullptr, false, false, "3.0"), folder() + "Talvenor3-Backup-" +
                                                               QDate::currentDate().toString("yyyy.MM.dd") + "-v.3.0-Upgrade[1].zip");
}

TEST(BackupNames, PruningKeepsTheNewestNormalArchivesOfThePattern) {
  const QString p = "Talvenor3-Backup";
  struct Case {
    QStringList files;
    int keep;
    QString justWritten;
    QStringList deleted;
  };
  const QList<Case> cases{
      {{p + "-2026.01.02-v.3.zip", p + "-2026.01.01-v.3.zip", p + "-2026.01.03-v.3.zip"}, 2, p + "-2026.01.03-v.3.zip",
       {p + "-2026.01.01-v.3.zip"}},
      // 0 or below counts as 1: only the new archive remains.
      {{p + "-2026.01.01-v.3.zip", p + "-2026.01.02-v.3.7z"}, 0, "x", {p + "-2026.01.01-v.3.zip", p + "-2026.01.02-v.3.7z"}},
      // By the name's date-time, not by the listing's order; times within a day count.
      {{p + "-2026.01.01-23.00.00-v.3.zip", p + "-2026.01.01-01.00.00-v.3.zip"}, 2, "x", {p + "-2026.01.01-01.00.00-v.3.zip"}},
      // Never upgrade backups, other programs' files or names near the pattern.
      {{p + "-2020.01.01-v.3.0-Upgrade.zip", p + "-2020.01.01-v.3.0-upgrade[1].zip", "Other-2020.01.01-v.3.zip",
        p + "-2020.01.01-v.3.zip.tmp", p + "-notes.zip", "x" + p + "-2020.01.01-v.3.zip", p + "-2020.13.45-v.3.zip"},
       1, "x", {}},
      {{}, 1, "x", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TCommonDataConfig::ArchivesToPrune(c.files, p, c.keep, c.justWritten), c.deleted) << c.files.join(' ').toStdString();
}

TEST(BackupNames, DueTimeIsAPureFunctionOfTheRecordAndNow) {
  const auto at = [](int day, int hour, int minute = 0) {
    return QDateTimeToDateTime(QDateTime(QDate(2026, 5, day), QTime(hour, minute)));
  };
  struct Case {
    TDateTime last, failure, now;
    int interval;
    double time;  // of day, hours
    bool due;
  };
  const QList<Case> cases{
      {0, 0, at(1, 0), 7, 0, true},                   // never backed up: due at once
      {at(1, 23), 0, at(8, 1, 59), 7, 2, false},       // the whole day of the last one counts
      {at(1, 23), 0, at(8, 2), 7, 2, true},
      {at(1, 1), 0, at(2, 0, 59), 1, 1, false},
      {at(1, 1), 0, at(2, 1), 1, 1, true},
      {at(1, 1), at(9, 10), at(9, 10, 59), 1, 1, false},  // a failure waits an hour
      {at(1, 1), at(9, 10), at(9, 11), 1, 1, true},
      {0, at(9, 10), at(9, 10, 30), 1, 0, false},
  };
  for (const Case &c : cases) {
    TDataConfigSettings s;
    s.Backup_Auto = true;
    s.Backup_Last_Time = c.last;
    s.Backup_Last_Failure = c.failure;
    s.Backup_Interval = c.interval;
    s.Backup_Time = c.time / 24.0;
    EXPECT_EQ(s.IsBackupDue(c.now), c.due) << DateTimeToQDateTime(c.now).toString().toStdString();
    s.Backup_Auto = false;
    EXPECT_FALSE(s.IsBackupDue(c.now));
  }
}

TEST_F(Backup, StoredValuesOfAnyOriginReadSafely) {
  struct Case {
    QString key, value;
    std::function<void(const TDataConfigSettings &)> check;
  };
  const QString base = Settings().Folder_Data;
  const QList<Case> cases{
      {"Backup_Folder", "", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, base + "Backup/"); }},
      {"Backup_Folder", "\\", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, base + "Backup/"); }},
      {"Backup_Folder", "/", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, base + "Backup/"); }},
      {"Backup_Folder", "Backup\\Old\\", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, base + "Backup/Old/"); }},
      {"Backup_Folder", "D:\\Backups\\", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, base + "Backup/"); }},
      {"Backup_Folder", "/srv/b", [&](const auto &s) { EXPECT_EQ(s.Backup_Folder, "/srv/b/"); }},
      {"Backup_FolderMode", "7", [&](const auto &s) { EXPECT_EQ(s.Backup_FolderMode, bfmDocuments); }},
      {"Backup_FolderMode", "-3", [&](const auto &s) { EXPECT_EQ(s.Backup_FolderMode, bfmProfile); }},
      {"Backup_DeleteOld_Count", "-5", [&](const auto &s) { EXPECT_EQ(s.Backup_DeleteOld_Count, 1); }},
      {"Backup_Interval", "9999999", [&](const auto &s) { EXPECT_EQ(s.Backup_Interval, 99999); }},
      {"Backup_AcrchiveExt", ".rar", [&](const auto &s) { EXPECT_EQ(s.Backup_ArchiveExt, ".zip"); }},
      {"Backup_AcrchiveExt", ".7Z", [&](const auto &s) { EXPECT_EQ(s.Backup_ArchiveExt, ".7z"); }},
      {"Backup_Time", "abc", [&](const auto &s) { EXPECT_EQ(s.Backup_Time, 0); }},
  };
  for (const Case &c : cases) {
    TIniFile32 ini(root() + "values.ini");
    ini.StringWrite("Settings", c.key, c.value);
    TDataConfigSettings s;
    s.SettingsLoad(ini, "Settings");
    SCOPED_TRACE((c.key + "=" + c.value).toStdString());
    c.check(s);
  }
}

TEST_F(Backup, HostileArchivesAreRefusedBeforeAnyChange) {
  const QString good = backup();
  ASSERT_FALSE(good.isEmpty());
  const QByteArray version = readAll(Settings().Ini_Version);
  const QByteArray goodDump = [&] {
    const QString t = root() + "dump/";
    TZipUtil::UnpackFiles(t, good, "DataBase/Talvenor_DB.sql", true);
    return readAll(t + "DataBase/Talvenor_DB.sql");
  }();
  const QByteArray info = "[DB]\nName=" + name_.toUtf8() + "\nType=Talvenor\nVersion=3.1\n";
  const auto withDump = [&](const QByteArray &dump, const QByteArray &ini) {
    return makeZip({{"Version.ini", version}, {"DataBase/Talvenor_DB.sql", dump}, {"DataBase/Talvenor.ini", ini}});
  };
  struct Case {
    const char *what;
    QByteArray archive;
  };
  const QList<Case> cases{
      {"not an archive", "this is not a zip"},
      {"truncated", readAll(good).left(readAll(good).size() / 2)},
      {"dot-dot", makeZip({{"Version.ini", version}, {"Ini/../../evil.ini", "x"}})},
      {"absolute", makeZip({{"Version.ini", version}, {"/tmp/evil.ini", "x"}})},
      {"backslash dot-dot", makeZip({{"Version.ini", version}, {"Ini\\..\\..\\evil.ini", "x"}})},
      {"link", makeZip({{"Version.ini", version}, {"Ini/link", "/etc", true, true}})},
      {"no Version.ini", makeZip({{"Ini/Talvenor.ini", "[Main]\n"}})},
      {"cut dump", withDump(goodDump.left(goodDump.size() - 40), info)},
      {"USE", withDump("USE `mysql`;\nDROP TABLE IF EXISTS `Country`;\n", info)},
      {"GRANT", withDump("GRANT ALL ON *.* TO 'x'@'%';\n", info)},
      {"INTO OUTFILE", withDump("SELECT * FROM `User` INTO OUTFILE '/tmp/x';\n", info)},
      {"function in values", withDump("INSERT INTO `Country` VALUES (1, LOAD_FILE('/etc/passwd'));\n", info)},
      {"another base", withDump("DROP TABLE IF EXISTS `mysql`.`user`;\n", info)},
      {"refused after a drop", withDump("DROP TABLE IF EXISTS `Country`;\nGRANT ALL ON *.* TO 'x'@'%';\n", info)},
      // The server fails the load: the files the archive holds are not placed either.
      {"failing load", makeZip({{"Version.ini", version},
                                {"Ini/Main.ini", "[Main]\nA=2\n"},
                                {"DataBase/Talvenor_DB.sql", "INSERT INTO `NoSuchTable` VALUES (1);\n"},
                                {"DataBase/Talvenor.ini", info}})},
      {"foreign kind", withDump(goodDump, "[DB]\nName=x\nType=pellucar\nVersion=3.1\n")},
      {"bad version", withDump(goodDump, "[DB]\nName=x\nType=Talvenor\nVersion=abc\n")},
  };
  yes_ = false;  // the version question: No
  const auto sums = checksums();
  const auto files = tree(ini_);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = root() + "hostile.zip";
    writeAll(archive, c.archive);
    errors_.clear();
    EXPECT_FALSE(restore(archive, dcaYes));
    EXPECT_EQ(checksums(), sums);
    EXPECT_EQ(tree(ini_), files);
    EXPECT_EQ(readAll(Settings().Ini_Version), version);
    EXPECT_FALSE(QFile::exists(root() + "evil.ini"));
    EXPECT_FALSE(config_->BackupInProgress());
  }
}

TEST_F(Backup, PeerZipNamesAndNestedZipsLandInTheirFolders) {
  const QByteArray version = readAll(Settings().Ini_Version);
  QByteArray name866 = QByteArray("Ini\\") + QByteArray::fromHex("8fe0a8a2a5e2") + ".ini";  // "Привет" in code page 866
  const QByteArray nested = makeZip({{"Users/u.ini", "[U]\n"}, {"Other/skip.ini", "x"}});
  const QString archive = root() + "peer.zip";
  writeAll(archive, makeZip({{"Version.ini", version},
                             {"Ini\\Sub\\a.ini", "[A]\n", false},
                             {name866, "[B]\n", false},
                             {"Ini/Users.zip", nested}}));
  ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
  EXPECT_EQ(readAll(ini_ + "Sub/a.ini"), "[A]\n");
  EXPECT_EQ(readAll(ini_ + "Привет.ini"), "[B]\n");
  EXPECT_EQ(readAll(ini_ + "Users/u.ini"), "[U]\n");
  EXPECT_FALSE(QFile::exists(ini_ + "Users.zip"));
  EXPECT_FALSE(QFile::exists(ini_ + "Other/skip.ini"));
  EXPECT_EQ(readAll(ini_ + "Main.ini"), "[Main]\nA=1\n");  // No: other files stay
}

TEST(DumpCheck, StatementsOfADumpPassOthersAreRefused) {
  const QStringList own{"music", "old"};
  struct Case {
    QString statement;
    QString result;  // "!" refused
  };
  const QList<Case> cases{
      {"/*!40101 SET NAMES utf8mb4 */", " SET NAMES utf8mb4 "},
      {"/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */",
       " SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 "},
      {"/*M!999999\\- enable the sandbox mode */", ""},
      {"DROP TABLE IF EXISTS `old`.`Country`", "DROP TABLE IF EXISTS `Country`"},
      {"INSERT INTO `old`.`Country` VALUES (1,'`old`.`x`',NULL,-2.5e3,0x00ff,_binary 'a')",
       "INSERT INTO `Country` VALUES (1,'`old`.`x`',NULL,-2.5e3,0x00ff,_binary 'a')"},
      {"LOCK TABLES `Country` WRITE", "LOCK TABLES `Country` WRITE"},
      {"/*!40000 ALTER TABLE `Country` ENABLE KEYS */", " ALTER TABLE `Country` ENABLE KEYS "},
      {"CREATE TABLE `A` (`B_Id` int(11), CONSTRAINT `f` FOREIGN KEY (`B_Id`) REFERENCES `music`.`B` (`B_Id`))",
       "CREATE TABLE `A` (`B_Id` int(11), CONSTRAINT `f` FOREIGN KEY (`B_Id`) REFERENCES `B` (`B_Id`))"},
      {"USE `music`", "!"},
      {"CREATE DATABASE `x`", "!"},
      {"SET GLOBAL general_log = 1", "!"},
      {"SET @@GLOBAL.general_log = 1", "!"},
      {"SET @x = (SELECT 1)", "!"},
      {"GRANT ALL ON *.* TO 'u'", "!"},
      {"SELECT * FROM `User` INTO OUTFILE '/tmp/x'", "!"},
      {"LOAD DATA INFILE '/etc/passwd' INTO TABLE `t`", "!"},
      {"CREATE TABLE `t` (`a` int) DATA DIRECTORY='/tmp'", "!"},
      {"CREATE TABLE `t` ENGINE=CONNECT TABLE_TYPE=CSV FILE_NAME='/etc/passwd'", "!"},
      {"CREATE TABLE `t` AS SELECT * FROM `mysql`.`user`", "!"},
      {"CREATE PROCEDURE `p`() BEGIN END", "!"},
      {"CREATE DEFINER=`root`@`%` TRIGGER `t` BEFORE INSERT ON `x` FOR EACH ROW SET @a = 1", "!"},
      {"CREATE VIEW `v` AS SELECT 1", "!"},
      {"INSERT INTO `other`.`t` VALUES (1)", "!"},
      {"INSERT INTO `t` VALUES (1) ON DUPLICATE KEY UPDATE `a` = 2", "!"},
      {"INSERT INTO `t` SELECT * FROM `mysql`.`user`", "!"},
      {"INSERT INTO `t` VALUES ((SELECT 1))", "!"},
      {"DROP DATABASE `music`", "!"},
      {"/*!50001 DROP DATABASE `music` */", "!"},
      // Rows as the byte scan meets them: text of any script, escapes and quotes inside values,
      // executable comments and anything but literals outside them.
      {"INSERT INTO `t` VALUES ('Песня \\\\', 'it\\'s'), (',x'),( '' ) ,(\"a\"\"b\"),(X'00',b'01',_utf8mb4 'z',.5,+1,true)",
       "INSERT INTO `t` VALUES ('Песня \\\\', 'it\\'s'), (',x'),( '' ) ,(\"a\"\"b\"),(X'00',b'01',_utf8mb4 'z',.5,+1,true)"},
      {"INSERT INTO `t` VALUES (1,/*!50000 2*/)", "INSERT INTO `t` VALUES (1,  2 )"},
      {"INSERT INTO `t` VALUES (1,NOW())", "!"},
      {"INSERT INTO `t` VALUES (1,'a' 'b')", "INSERT INTO `t` VALUES (1,'a' 'b')"},
      {"INSERT INTO `t` VALUES (1,Ⅻ)", "!"},
      {"INSERT INTO `t` VALUES (1,'open)", "!"},
      {"INSERT INTO `t` VALUES (1),(2", "!"},
      {"INSERT INTO `t` VALUES (1)) ,((2)", "!"},
      {"REPLACE INTO `t` VALUES (1) ; SELECT 1", "!"},
      {"INSERT INTO `t` VALUES (1,@x)", "!"},
  };
  for (const Case &c : cases) {
    if (c.result == "!") {
      EXPECT_THROW(CheckDumpStatement(c.statement, own), EDumpRefused) << c.statement.toStdString();
    } else {
      EXPECT_EQ(CheckDumpStatement(c.statement, own).trimmed(), c.result.trimmed()) << c.statement.toStdString();
    }
  }
}

}  // namespace
