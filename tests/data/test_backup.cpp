// Backup, restore and reset of the ini folder and the music base, with the real 7-Zip program on
// the private test server.

#include "config/Class_DataConfig.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"
#include "config/database/Class_DB_Restore.h"
#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Language_Functions.h"
#include "foundation/Exception_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"
#include "foundation/Language_Functions.h"
#include "foundation/Zip_Functions.h"
#include "tests/data/datafixture.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <thread>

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
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_NO_FATAL_FAILURE(readyForBackup());
    ini_ = Settings().Folder_Ini;
    writeAll(ini_ + "Main.ini", "[Main]\nA=1\n");
    writeAll(ini_ + "Users/Иван/Talvenor.ini", "[Main]\nB=ä\n");
    writeAll(ini_ + "Column.ini", "[C]\nX=2\n");
    Settings().SaveVersions();
    exec("INSERT INTO `Country` (`Country_Name`) VALUES ('Ελλάδα'), ('O''Hara\\\\x')");
    exec("INSERT INTO `Artist` (`Artist_Name`, `Country_Id`) VALUES ('" + name_ + "', 1)");
    TSettingsUiHooks hooks;
    hooks.YesNo = [this](QObject *, const QString &text) {
      yesNo_ << text;
      return yes_;
    };
    hooks.Error = [this](QObject *, const QString &text) { errors_ << text; };
    hooks.Warning = [this](QObject *, const QString &text) { errors_ << text; };
    TSettingsUi::SetHooks(hooks);
    TDataConfigUiHooks ui;
    ui.YesNoCancel = [this](QObject *, const QString &text) {
      questions_ << text;
      return answer_;
    };
    ui.OpenArchive = [this](QObject *, const QString &, const QString &, const QStringList &, const QString &) {
      return picked_;
    };
    TDataConfigUi::SetHooks(ui);
    config_ = std::make_unique<TDataConfig>();
    config_->Recreate();
  }
  void TearDown() override {
    TConfigDataBase::BeforeRestoreSwap = {};
    LanguageCache().Clear();
    config_.reset();
    TDataConfigUi::SetHooks({});
    // A restore or reset asks for a restart, which the end of Settings would start.
    if (SettingsPtr())
      Settings().RestartMode = rmNone;
    DataTest::TearDown();
  }

  void exec(const QString &sql) { Session().ExecuteRaw(sql.toUtf8()); }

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
  QMap<QString, QString> checksums() { return checksums(Session()); }

  QString backup() { return config_->Backup(nullptr, false, false); }

  QString folder() const { return config_->DataConfigSettings().Backup_Folder; }

  /// Restores through the dialog path: the archive picked, the reset question answered.
  bool restore(const QString &archive, TDataConfigAnswer answer) {
    picked_ = archive;
    answer_ = answer;
    if (!config_->Restore(nullptr, true))
      return false;
    // The program restarts after a restore: the base is another, logged in to anew.
    EXPECT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    return true;
  }

  QString ini_;
  bool yes_ = true;
  TDataConfigAnswer answer_ = dcaNo;
  QString picked_;
  QStringList questions_, errors_, yesNo_;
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
    // The question said that the users and their passwords go: the base stores none now.
    ASSERT_FALSE(yesNo_.isEmpty());
    EXPECT_TRUE(yesNo_.last().contains(LangText(QStringLiteral("Config_Reset_Users")))) << yesNo_.last().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(`User_Name`) FROM `User`")).toString(), "Admin");
    // The program restarts after the reset: the base is another, logged in to anew.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));

    ASSERT_TRUE(restore(archive, answer)) << errors_.join('\n').toStdString();
    EXPECT_EQ(checksums(), sums);
    auto expected = files;
    if (answer == dcaNo)
      expected.insert("Extra.ini", "[E]\n");  // No keeps what the archive lacks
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

/// The users' table of a base, row by row, every column but the identifier.
QStringList userRows(TDBConnection &c) {
  QStringList rows;
  size_t columns = 0;
  c.StreamQuery(
      "SELECT * FROM `User` ORDER BY `User_Id`",
      [&](const std::vector<TDBConnection::TRawField> &f) { columns = f.size(); },
      [&](const char *const *v, const unsigned long *) {
        QStringList row;
        for (size_t i = 1; i < columns; ++i)  // past the identifier
          row << (v[i] ? QString::fromUtf8(v[i]) : QStringLiteral("NULL"));
        rows << row.join(u'|');
      });
  return rows;
}

// After a reset the base holds the user a new base is made with, row for row, and the users page
// lists what the base stores: no stand-in shown as an administrator the base lacks.
TEST_F(Backup, AResetLeavesTheUserANewBaseHasAndTheUsersPageShowsWhatIsStored) {
  TBaseSession fresh;
  fresh.SetDBLogin(Session().DBLogin());
  const QString made = extraBase("trnew");
  TBaseSchema(fresh).CreateSchema(nullptr, made);
  const QStringList newBase = userRows(fresh);
  ASSERT_EQ(newBase.size(), 1);
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    useLanguage(locale);
    exec("INSERT INTO `User` (`User_Name`, `Admin`) VALUES ('Chief', 1)");
    yesNo_.clear();
    errors_.clear();
    config_->Reset(nullptr);
    Settings().RestartMode = rmNone;
    EXPECT_EQ(errors_, QStringList());
    ASSERT_EQ(yesNo_.size(), 1);
    EXPECT_TRUE(yesNo_[0].contains(LangText(QStringLiteral("Config_Reset_Users")))) << yesNo_[0].toStdString();
    EXPECT_EQ(userRows(Session()), newBase);
    // What the users page reads when it opens.
    TBaseUserList listed;
    EXPECT_EQ(TBaseUserStore(Session()).LoadUsers(listed), nullptr) << "a stand-in the base does not store";
    ASSERT_EQ(listed.Count(), 1);
    const auto *admin = static_cast<const TBaseUser *>(listed.Items(0));
    EXPECT_EQ(admin->Name.AsString(), "Admin");
    EXPECT_TRUE(admin->IsAdmin);
    EXPECT_FALSE(admin->DBID.IsNull());
    EXPECT_EQ(admin->Rights, AllBaseUserRights());
    EXPECT_EQ(workBases(), QStringList());
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  }
  fresh.DropSchema(made);
}

// Storing the first user fails: the reset is refused whole, the base and its users as they were.
TEST_F(Backup, AResetWhoseFirstUserCannotBeStoredChangesNothing) {
  exec("INSERT INTO `User` (`User_Name`, `Admin`) VALUES ('Chief', 1)");
  const auto sums = checksums();
  const TConfigDataBaseHooks kept = ConfigDataBaseHooks();
  TConfigDataBaseHooks failing = kept;
  failing.FirstRows = [](const TDBConnection &, const QString &) { throw Exception(QStringLiteral("no first user")); };
  SetConfigDataBaseHooks(failing);
  const auto restoreHooks = qScopeGuard([&] { SetConfigDataBaseHooks(kept); });
  config_->Reset(nullptr);
  Settings().RestartMode = rmNone;
  EXPECT_EQ(errors_, QStringList({"no first user"}));
  EXPECT_EQ(checksums(), sums);
  EXPECT_EQ(workBases(), QStringList());
}

TEST_F(Backup, ARestoreSendsOtherWorkstationsToTheLoginAndLeavesNoWorkBase) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  // Another workstation logged in before the restore.
  TBaseSession other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  ASSERT_TRUE(TBaseUserStore(other).UserLogin(QStringLiteral("Admin"), QString()));
  // Whole bases named as scratch bases: one an earlier restore of this base left behind, one of
  // another base.
  const QString leftOver = RestoreScratchPrefix(name_) + QStringLiteral("dead");
  const QString foreign = RestoreScratchPrefix(name_ + QStringLiteral("x")) + QStringLiteral("dead");
  dropList_ << leftOver << foreign;
  {
    TBaseSession maker;
    maker.SetDBLogin(Session().DBLogin());
    for (const QString &base : {leftOver, foreign}) {
      maker.Connect(QString());
      TBaseSchema(maker).CreateSchema(nullptr, base);
    }
  }
  TDBSchemas listed;
  Session().ReadSchemas(TDBTypes{dbTalvenor}, listed, BaseVersionMin, BaseVersionMax);
  EXPECT_TRUE(listed.FindByID(name_));
  EXPECT_FALSE(listed.FindByID(leftOver));
  EXPECT_FALSE(listed.FindByID(foreign));

  const auto write = [&](const QString &artist) {
    TBaseArtist row;
    row.Name = artist;
    TBaseRecords(other).SaveBaseData(row);
  };
  const auto refused = [&](const QString &artist) {
    try {
      write(artist);
    } catch (const Exception &e) {
      EXPECT_EQ(e.message(), LangText(QStringLiteral("BaseRestored")));
      return scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = :A"),
                    {QStringLiteral("A"), artist})
                 .toInt() == 0;
    }
    return false;
  };
  // Two restores of one archive: each changes the generation.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
    EXPECT_FALSE(Session().SchemaExists(leftOver));
    EXPECT_TRUE(Session().SchemaExists(foreign));
    EXPECT_EQ(workBases(), QStringList());
    EXPECT_TRUE(refused(QStringLiteral("After restore")));
    // Logged in again, the workstation writes into the restored base.
    ASSERT_TRUE(TBaseUserStore(other).UserLogin(QStringLiteral("Admin"), QString()));
    write(QStringLiteral("Logged in again %1").arg(round));
  }
  QFile::remove(archive);
}

TEST_F(Backup, RestoreIntoAnotherBaseMapsOnlyTheBaseName) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty());
  const auto sums = checksums();
  const QString other = extraBase("tother");
  Session().Connect(QString());
  TBaseSchema(Session()).CreateSchema(nullptr, other);
  Session().Connect(other);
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

TEST_F(Backup, WhatARestoreCannotTakeIsLeftOutAndTheArchiveRestores) {
  // A view and a table of someone else's in the base: the backup of the program's tables is
  // whole and restorable; the rest is left out and named in the log.
  exec("CREATE VIEW `Countries` AS SELECT `Country_Name` FROM `Country`");
  exec("CREATE TABLE `Notes` (`a` int)");
  const auto sums = checksums();
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  const QString t = root() + "dump/";
  TZipUtil::UnpackFiles(t, archive, "DataBase/Talvenor_DB.sql", true);
  const QByteArray dump = readAll(t + "DataBase/Talvenor_DB.sql");
  EXPECT_FALSE(dump.contains("VIEW"));
  EXPECT_FALSE(dump.contains("`Notes`"));
  const QByteArray log = readAll(ExceptionUtil.GetLogFileName());
  EXPECT_TRUE(log.contains("Countries") && log.contains("Notes")) << log.toStdString();
  exec("DELETE FROM `Artist`");
  ASSERT_TRUE(restore(archive, dcaYes)) << errors_.join('\n').toStdString();
  EXPECT_EQ(checksums(), sums);  // the view and the other table stay as they were
}

TEST_F(Backup, ArchiveNamesAndTheUpgradeBackup) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TDataConfigSettings s = config_->DataConfigSettings();
  const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
  EXPECT_EQ(TCommonDataConfig::ArchiveFileName(s, "P", at, "3.1.0", false),
            s.Backup_Folder + "P-2026.03.04-v.3.1.0.zip");
  s.Backup_OnePerDay = false;
  s.Backup_ArchiveExt = ".7z";
  EXPECT_EQ(TCommonDataConfig::ArchiveFileName(s, "P", at, "3.0", true),
            s.Backup_Folder + "P-2026.03.04-05.06.07-v.3.0-Upgrade.7z");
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
  EXPECT_EQ(config_->Backup(nullptr, false, false, "3.0"),
            folder() + "Talvenor3-Backup-" + QDate::currentDate().toString("yyyy.MM.dd") + "-v.3.0-Upgrade[1].zip");
}

TEST_F(Backup, PruningTakesOnlyTheArchivesOfThisProfilesBase) {
  // Two profiles share one absolute folder and one name prefix.
  TDataConfigSettings s = config_->DataConfigSettings();
  s.Backup_FolderPath = root() + "shared/";
  s.Backup_Folder = root() + "shared/";
  s.Backup_DeleteOld = true;
  s.Backup_DeleteOld_Count = 1;
  s.Backup_OnePerDay = true;
  config_->SetDataConfigSettings(s);
  const QByteArray version = readAll(Settings().Ini_Version);
  const auto archiveOf = [&](const QByteArray &base) {
    QList<TZipEntry> entries{{"Version.ini", version}, {"Ini/Main.ini", "[Main]\n"}};
    if (!base.isEmpty())
      entries.append({"DataBase/Talvenor.ini", "[DB]\nName=" + base + "\nType=Talvenor\nVersion=3.1\n"});
    return makeZip(entries);
  };
  const QString p = folder() + "Talvenor3-Backup-";
  writeAll(p + "2020.01.01-v.3.1.zip", archiveOf(name_.toUtf8()));           // this base's: pruned
  writeAll(p + "2020.01.02-v.3.1.zip", archiveOf("another_profiles_base"));  // kept
  writeAll(p + "2020.01.03-v.3.1.zip", archiveOf(""));                       // no base: not this profile's
  writeAll(p + "2020.01.04-v.3.1.zip", "not an archive");                    // unreadable: nobody's
  const QString made = backup();
  ASSERT_FALSE(made.isEmpty()) << errors_.join('\n').toStdString();
  QStringList expected{QFileInfo(made).fileName(), "Talvenor3-Backup-2020.01.02-v.3.1.zip",
                       "Talvenor3-Backup-2020.01.03-v.3.1.zip", "Talvenor3-Backup-2020.01.04-v.3.1.zip"};
  expected.sort();
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), expected);

  // Without the base the profile's archives are those without one.
  config_->Groups.Find("Backup_Base_Music")->Enable(false);
  s.Backup_OnePerDay = false;
  config_->SetDataConfigSettings(s);
  const QString second = backup();
  ASSERT_FALSE(second.isEmpty());
  expected.removeOne("Talvenor3-Backup-2020.01.03-v.3.1.zip");
  expected << QFileInfo(second).fileName();
  expected.sort();
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), expected);
}

TEST(BackupNames, PruningKeepsTheNewestNormalArchivesOfThePattern) {
  const QString p = "Talvenor3-Backup";
  struct Case {
    QStringList files;
    int keep;
    QString justWritten;
    QStringList deleted;
  };
  // clang-format off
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
  // clang-format on
  for (const Case &c : cases)
    EXPECT_EQ(TCommonDataConfig::ArchivesToPrune(c.files, p, c.keep, c.justWritten), c.deleted)
        << c.files.join(' ').toStdString();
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
      {0, 0, at(1, 0), 7, 0, true},               // never backed up: due at once
      {at(1, 23), 0, at(8, 1, 59), 7, 2, false},  // the whole day of the last one counts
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

/// The good dump with one table's definition or rows changed: Old (first occurrence) by New.
QByteArray replaced(QByteArray dump, const QByteArray &old, const QByteArray &by) {
  const qsizetype at = dump.indexOf(old);
  EXPECT_GE(at, 0) << old.toStdString();
  return at < 0 ? dump : dump.replace(at, old.size(), by);
}

/// The dump without one table: its definition and rows, up to the next table's.
QByteArray withoutTable(const QByteArray &dump, const QByteArray &table) {
  const qsizetype from = dump.indexOf("DROP TABLE IF EXISTS `" + table + "`;");
  const qsizetype to = dump.indexOf("DROP TABLE IF EXISTS", from + 1);
  EXPECT_GE(from, 0);
  EXPECT_GT(to, from);
  return dump.left(from) + dump.mid(to);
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
  ASSERT_TRUE(goodDump.contains("CREATE TABLE `Country`"));
  const QByteArray info = "[DB]\nName=" + name_.toUtf8() + "\nType=Talvenor\nVersion=3.1\n";
  const auto withDump = [&](const QByteArray &dump, const QByteArray &ini) {
    return makeZip({{"Version.ini", version}, {"DataBase/Talvenor_DB.sql", dump}, {"DataBase/Talvenor.ini", ini}});
  };
  // Another base of the server, which nothing in an archive may reach.
  const QString other = extraBase("tother");
  exec("CREATE DATABASE " + QuoteIdentifier(other) + " CHARACTER SET utf8mb4");
  exec("CREATE TABLE " + QuoteIdentifier(other) + ".`t` (`a` varchar(50)) ENGINE=MyISAM");
  exec("INSERT INTO " + QuoteIdentifier(other) + ".`t` VALUES ('kept')");
  const QByteArray otherT = ("`" + other + "`.`t`").toUtf8();
  const QByteArray leak = "'a\\'), ((SELECT MIN(User) FROM mysql.user)) #'";
  // The end of the Country table's definition, whatever keys it lists before it.
  const auto countryOptions = [&](const QByteArray &options) {
    QByteArray dump = goodDump;
    const QByteArray end = "\n) ENGINE=InnoDB";
    const qsizetype table = dump.indexOf("CREATE TABLE `Country`");
    const qsizetype at = table < 0 ? -1 : dump.indexOf(end, table);
    EXPECT_GE(at, 0);
    if (at >= 0)
      dump.replace(at, end.size(), "\n) " + options);
    return withDump(dump, info);
  };
  // Statements of the dump's own part, before the end its first lines promise.
  const auto appended = [&](const QByteArray &statements) {
    return withDump(replaced(goodDump, "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
                             statements + "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;"),
                    info);
  };
  struct Case {
    const char *what;
    QByteArray archive;
    bool versionQuestion = false;  // its Version.ini cannot be read: the question is asked
    bool sayNo = false;            // to the question; else Yes, so that the checks behind it refuse
  };
  // clang-format off
  const QList<Case> cases{
      {"not an archive", "this is not a zip", true},
      {"truncated", readAll(good).left(readAll(good).size() / 2), true},
      {"dot-dot", makeZip({{"Version.ini", version}, {"Ini/../../evil.ini", "x"}}), true},
      {"absolute", makeZip({{"Version.ini", version}, {"/tmp/evil.ini", "x"}}), true},
      {"backslash dot-dot", makeZip({{"Version.ini", version}, {"Ini\\..\\..\\evil.ini", "x"}}), true},
      {"link", makeZip({{"Version.ini", version}, {"Ini/link", "/etc", true, true}}), true},
      // A plain archive of no known version: refused by the user's No.
      {"no Version.ini", makeZip({{"Ini/Talvenor.ini", "[Main]\n"}}), true, true},
      {"cut dump", withDump(goodDump.left(goodDump.indexOf("INSERT INTO `Country`") + 30), info)},
      // The server would end the string where a backslash-escaping reader goes on.
      {"no backslash escapes", appended("SET SQL_MODE='NO_BACKSLASH_ESCAPES';\nINSERT INTO `Country` VALUES (" + leak + ");\n")},
      {"gbk", appended("SET NAMES gbk;\nINSERT INTO `Country` VALUES (7, '\xbf\\'), ((SELECT MIN(User) FROM mysql.user)) #');\n")},
      {"sjis", appended("SET character_set_client = sjis;\nINSERT INTO `Country` VALUES (7, '\x81\\'), (8, USER()) #');\n")},
      {"multi-byte before a quote", appended("INSERT INTO `Country` VALUES ('\xbf\\'), ((SELECT MIN(User) FROM mysql.user)) #');\n")},
      {"string of a subquery", appended("INSERT INTO `Country` VALUES (" + leak + ");\n")},
      {"table as select", appended("CREATE TABLE Leak COMMENT 'x\\' AS SELECT User, Host FROM mysql.user #';\n")},
      {"merge table", appended("CREATE TABLE Merged (a varchar(50)) ENGINE=MRG_MyISAM UNION=(" + otherT + ");\n")},
      {"merge engine", countryOptions("ENGINE=MRG_MyISAM UNION=(" + otherT + ") INSERT_METHOD=LAST")},
      {"connect engine", countryOptions("ENGINE=CONNECT TABLE_TYPE=CSV FILE_NAME='/etc/passwd'")},
      {"federated engine", countryOptions("ENGINE=FEDERATED CONNECTION='mysql://root@127.0.0.1/" + other.toUtf8() + "/t'")},
      {"spider engine", countryOptions("ENGINE=SPIDER COMMENT='wrapper \"mysql\", table \"t\"'")},
      {"data directory", countryOptions("ENGINE=InnoDB DATA DIRECTORY='/tmp' INDEX DIRECTORY='/tmp'")},
      {"partitions", countryOptions("ENGINE=InnoDB PARTITION BY KEY() (PARTITION p DATA DIRECTORY='/tmp')")},
      {"view", appended("CREATE VIEW `Users` AS SELECT User FROM mysql.user;\n")},
      {"trigger", appended("DELIMITER ;;\nCREATE TRIGGER t BEFORE INSERT ON Country FOR EACH ROW SET @a = 1;;\nDELIMITER ;\n")},
      {"USE", withDump("USE `mysql`;\nDROP TABLE IF EXISTS `Country`;\n", info)},
      {"GRANT", appended("GRANT ALL ON *.* TO 'x'@'%';\n")},
      {"INTO OUTFILE", appended("SELECT * FROM `User` INTO OUTFILE '/tmp/x';\n")},
      {"function in values", appended("INSERT INTO `Country` VALUES (1, LOAD_FILE('/etc/passwd'));\n")},
      {"another base", appended("DROP TABLE IF EXISTS `mysql`.`user`;\n")},
      {"unknown column", appended("INSERT INTO `Country` (`Country_Id`, `Evil`) VALUES (9, 'x');\n")},
      {"a table missing", withDump(withoutTable(goodDump, "Temp"), info)},
      {"a table of others", withDump(replaced(goodDump, "CREATE TABLE `User`", "CREATE TABLE IF NOT EXISTS `Nobody`"), info)},
      // The server fails the load: the files the archive holds are not placed either.
      {"failing load", makeZip({{"Version.ini", version},
                                {"Ini/Main.ini", "[Main]\nA=2\n"},
                                {"DataBase/Talvenor_DB.sql", replaced(goodDump, "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
                                                                       "INSERT INTO `Country` VALUES (1, 'twice');\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;")},
                                {"DataBase/Talvenor.ini", info}})},
      {"foreign kind", withDump(goodDump, "[DB]\nName=x\nType=pellucar\nVersion=3.1\n")},
      {"bad version", withDump(goodDump, "[DB]\nName=x\nType=Talvenor\nVersion=abc\n")},
  };
  // clang-format on
  // A missing temporary folder must not turn every archive into one of an unknown version.
  TFileUtil::DeleteFolder(Settings().Folder_Temp);
  const auto sums = checksums();
  const auto files = tree(ini_);
  const auto schemas = [&] {
    QStringList names;
    // The scratch bases of restores into this base (other tests restore meanwhile).
    const QByteArray digest = QCryptographicHash::hash(name_.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    Session().StreamQuery("SHOW DATABASES LIKE 'talvenor\\_restore\\_" + digest + "%'", {},
                          [&](const char *const *v, const unsigned long *) { names << QString::fromUtf8(v[0]); });
    return names;
  };
  const QStringList before = schemas();
  const QString otherSum =
      scalar("SELECT CONCAT(COUNT(*), GROUP_CONCAT(`a`)) FROM " + QuoteIdentifier(other) + ".`t`").toString();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = root() + "hostile.zip";
    writeAll(archive, c.archive);
    errors_.clear();
    yesNo_.clear();
    yes_ = !c.sayNo;
    EXPECT_FALSE(restore(archive, dcaYes));
    EXPECT_EQ(yesNo_.size(), c.versionQuestion ? 1 : 0) << yesNo_.join('|').toStdString();
    EXPECT_EQ(checksums(), sums);
    EXPECT_EQ(tree(ini_), files);
    EXPECT_EQ(readAll(Settings().Ini_Version), version);
    EXPECT_FALSE(QFile::exists(root() + "evil.ini"));
    EXPECT_FALSE(config_->BackupInProgress());
    EXPECT_EQ(schemas(), before);  // the scratch base went too
    EXPECT_EQ(scalar("SELECT CONCAT(COUNT(*), GROUP_CONCAT(`a`)) FROM " + QuoteIdentifier(other) + ".`t`").toString(),
              otherSum);
  }

  // The control rows restore: the good archive, and one whose hostile-looking text is a value
  // of the right shape, which arrives as that text.
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  yesNo_.clear();
  ASSERT_TRUE(restore(good, dcaYes)) << errors_.join('\n').toStdString();
  EXPECT_EQ(checksums(), sums);
  const QString archive = root() + "literal.zip";
  writeAll(archive, appended("INSERT INTO `Country` VALUES (77, " + leak + ");\n"));
  ASSERT_TRUE(restore(archive, dcaYes)) << errors_.join('\n').toStdString();
  EXPECT_EQ(scalar("SELECT `Country_Name` FROM `Country` WHERE `Country_Id` = 77").toString(),
            "a'), ((SELECT MIN(User) FROM mysql.user)) #");
  EXPECT_TRUE(yesNo_.isEmpty()) << yesNo_.join('|').toStdString();
  EXPECT_EQ(schemas(), before);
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

}  // namespace

namespace {

/// Cancel in the restore's progress window while the dump loads: nothing changes, the scratch
/// base goes, and the archive restores afterwards.
TEST_F(Backup, ACancelledRestoreChangesNothing) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty());
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  const auto sums = checksums();
  const auto files = tree(ini_);
  std::shared_ptr<THeadlessProcessDisplay> display;
  bool cancelShown = false;
  SetProcessDisplayFactory([&](const QString &title, bool showCancel) {
    cancelShown = showCancel;
    display = std::make_shared<THeadlessProcessDisplay>(title);
    return display;
  });
  // The user's cancel arrives while the rows go in: at the fifth statement the load asks about.
  TConfigDataBaseHooks hooks = ConfigDataBaseHooks();
  int asked = 0;
  const auto load = hooks.Load;
  hooks.Load = [&](const TDBConnection &c, const QString &file, const std::function<bool()> &cancelled) {
    load(c, file, [&] {
      if (++asked == 5)
        display->ProcessCancel();
      return cancelled();
    });
  };
  SetConfigDataBaseHooks(hooks);
  errors_.clear();
  EXPECT_FALSE(restore(archive, dcaYes));
  SetProcessDisplayFactory({});
  EXPECT_TRUE(cancelShown);
  EXPECT_EQ(asked, 5);
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(errors_[0], LangText(QStringLiteral("Config_Restore_Cancelled")));
  EXPECT_EQ(checksums(), sums);
  EXPECT_EQ(tree(ini_), files);
  EXPECT_FALSE(config_->BackupInProgress());
  const QByteArray digest = QCryptographicHash::hash(name_.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
  EXPECT_FALSE(scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'talvenor\\_restore\\_" +
                      digest + "%'")
                   .toInt());
  ASSERT_TRUE(restore(archive, dcaYes)) << errors_.join('\n').toStdString();
  EXPECT_NE(checksums(), sums);
}

}  // namespace

namespace {

// Kills at chosen points: this test program runs itself as a child that backs up or restores the
// parent's profile and base, and stops for good where its progress window shows a chosen text.

const char *const kChildVariable = "TALVENOR_BACKUP_KILL_CHILD";

/// Says "ready" and blocks for ever when the progress shows the text it waits for.
class TStoppingDisplay : public THeadlessProcessDisplay {
public:
  explicit TStoppingDisplay(QString AStopAt) : FStopAt(std::move(AStopAt)) {}
  void ProcessName(const QString &AName) override {
    THeadlessProcessDisplay::ProcessName(AName);
    if (AName != FStopAt)
      return;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
      QThread::sleep(3600);
  }

private:
  const QString FStopAt;
};

class BackupChild : public DataTest {
protected:
  BackupChild() { createBase_ = false; }
};

TEST_F(BackupChild, KillChild) {
  const QStringList spec = qEnvironmentVariable(kChildVariable).split(u'\n');
  if (spec.size() != 4)
    GTEST_SKIP() << "runs only as the child of the kill tests of the backup";
  const QString &mode = spec[0], &data = spec[1], &base = spec[2], &archive = spec[3];
  useDataFolder(data, base);
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  TDataConfigUiHooks ui;
  ui.SetWait = [](bool) {};
  TDataConfigUi::SetHooks(ui);
  const QString stopAt =
      mode == "backup" ? LangFormat(QStringLiteral("Info_BackupData"), LangText(QStringLiteral("Config_Settings")))
                       : LangText(QStringLiteral("Restore.DropReplaced"));
  SetProcessDisplayFactory([stopAt](const QString &, bool) { return std::make_shared<TStoppingDisplay>(stopAt); });
  TDataConfig config;
  config.Recreate();
  if (mode == "reset") {
    // Stopped after its swap, the reset waits for the parent's server lock on a session of the
    // base: the parent sees it in the server's process list.
    TDBConnection waiter;
    waiter.SetDBLogin(Settings().DBLogin);
    waiter.Connect(base);
    AfterResetSwap = [&] {
      waiter.ExecuteQuery(QStringLiteral("SELECT GET_LOCK(:Name, 3600)"), QString(),
                          {QStringLiteral("Name"), RestoreScratchPrefix(base) + QStringLiteral("kill")});
    };
    TSettingsUiHooks yes;
    yes.YesNo = [](QObject *, const QString &) { return true; };
    TSettingsUi::SetHooks(yes);
    config.Reset(nullptr);
    ADD_FAILURE() << "the child's reset was not killed";
    return;
  }
  QObject owner;  // a backup with a progress window
  if (mode == "backup")
    config.Backup(&owner, true, false);
  else
    config.RestoreArchive(archive, true, dcaNo);
  ADD_FAILURE() << "the child was not stopped at \"" << stopAt.toStdString() << "\"";
}

class BackupKill : public Backup {
protected:
  /// Runs the child until it stops at its point, then kills it (SIGKILL: no clean-up runs).
  void killChild(const QString &mode, const QString &archive = {}) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable),
                       QStringList{mode, root() + "d", name_, archive}.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupChild.KillChild")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(waitFor(
        [&] {
          said += child.readAllStandardOutput();
          return said.contains("ready\n") || child.state() == QProcess::NotRunning;
        },
        120000));
    ASSERT_EQ(child.state(), QProcess::Running) << said.toStdString() << child.readAllStandardError().toStdString();
    child.kill();
    child.waitForFinished();
  }

  /// The dead child's session held the restore's lock: the server frees it as it sees the session end.
  void awaitRestoreLockFree() {
    const QString lock = RestoreScratchPrefix(name_);
    ASSERT_EQ(scalar(QStringLiteral("SELECT GET_LOCK(:Name, 120)"), {QStringLiteral("Name"), lock}).toInt(), 1);
    scalar(QStringLiteral("SELECT RELEASE_LOCK(:Name)"), {QStringLiteral("Name"), lock});
  }

  QStringList hiddenFolders() { return QDir(folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_F(BackupKill, AKilledBackupLeavesWorkThatTheNextBackupRemoves) {
  // Each killed run leaves its half-built archive; the next run removes the one before.
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(killChild(QStringLiteral("backup")));
    ASSERT_EQ(hiddenFolders().size(), 1);
  }
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_EQ(hiddenFolders(), QStringList());
  // Another program's folder beside them stays.
  QDir().mkpath(folder() + ".Talvenor3-Backup-other-folder");
  EXPECT_FALSE(backup().isEmpty());
  EXPECT_EQ(hiddenFolders(), QStringList{".Talvenor3-Backup-other-folder"});
}

TEST_F(BackupKill, AKilledRestoreLeavesWorkThatTheNextRestoreOfTheBaseRemoves) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  const auto sums = checksums();
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  ASSERT_NO_FATAL_FAILURE(killChild(QStringLiteral("restore"), archive));
  ASSERT_NO_FATAL_FAILURE(awaitRestoreLockFree());
  EXPECT_EQ(checksums(), sums);  // killed after the swap
  // The base was replaced since this workstation logged in: it logs in anew.
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  // The replaced tables are left in a work base of this base's.
  int replacedTables = 0;
  for (const QString &base : workBases())
    replacedTables += scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = :B"),
                             {QStringLiteral("B"), base})
                          .toInt();
  EXPECT_GT(replacedTables, 0);
  ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
  EXPECT_EQ(workBases(), QStringList());
}

/// A reset killed while its swap waits for a table another workstation's open transaction holds
/// leaves the old base whole; killed after its swap, the emptied one, with its own generation.
/// Either is offered at the login, and the next reset removes the work bases the dead one left.
TEST_F(BackupKill, AKilledResetLeavesTheOldOrTheNewBaseWholeAndTheNextRunClearsUp) {
  struct Case {
    const char *what;
    const char *state;  // the server's state of the child's waiting session
    bool emptied;
  };
  const Case cases[] = {
      {"waiting for the tables", "Waiting for table metadata lock%", false},
      {"after the swap", "User lock", true},
  };
  const QString prefix = RestoreScratchPrefix(name_);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec("INSERT INTO `Country` (`Country_Name`) VALUES ('Mine')");
    const auto sums = checksums();
    const int countries = scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt();
    const QString generation = ReadBaseGeneration(Session());
    TDBConnection holder;
    holder.SetDBLogin(Session().DBLogin());
    holder.Connect(name_);
    if (c.emptied) {
      ASSERT_EQ(scalar(holder, QStringLiteral("SELECT GET_LOCK(:Name, 0)"),
                       {QStringLiteral("Name"), prefix + QStringLiteral("kill")})
                    .toInt(),
                1);
    } else {
      holder.ExecuteRaw("START TRANSACTION");
      scalar(holder, QStringLiteral("SELECT COUNT(*) FROM `Country`"));
    }
    const QString state = QString::fromLatin1(c.state);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable),
                       QStringList{QStringLiteral("reset"), root() + "d", name_, QString()}.join(u'\n'));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BackupChild.KillChild")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(
        waitFor([&] { return !waitingSessions(state).isEmpty() || child.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAll().toStdString();
    const QStringList sessions = waitingSessions(state);
    child.kill();
    child.waitForFinished();
    endSessions(sessions);
    holder.Disconnect();
    ASSERT_NO_FATAL_FAILURE(awaitRestoreLockFree());
    if (c.emptied) {
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt(), 0);
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist`")).toInt(), 0);
      EXPECT_NE(ReadBaseGeneration(Session()), generation);
    } else {
      EXPECT_EQ(checksums(), sums);
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt(), countries);
      EXPECT_EQ(ReadBaseGeneration(Session()), generation);
    }
    TDBConnection login;
    login.SetDBLogin(Session().DBLogin());
    EXPECT_EQ(login.SchemaDBType(name_), dbTalvenor) << "offered at the login";
    TDBSchemas listed;
    login.ReadSchemas(TDBTypes{dbTalvenor}, listed, BaseVersionMin, BaseVersionMax);
    EXPECT_TRUE(listed.FindByID(name_)) << "offered at the login";
    EXPECT_FALSE(workBases().isEmpty()) << "the dead run's work bases";
    // The next reset runs, and removes what the dead one left.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    errors_.clear();
    config_->Reset(nullptr);
    EXPECT_EQ(errors_, QStringList());
    Settings().RestartMode = rmNone;
    EXPECT_EQ(workBases(), QStringList());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country`")).toInt(), 0);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  }
}

/// Another workstation's open transaction holds a table: the swap waits, then fails naming it, and
/// neither the base nor any file changes, with "Yes" (reset) as with "No".
TEST_F(Backup, ASwapThatWaitsInVainChangesNoFileAndSaysWho) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  writeAll(ini_ + "After.ini", "[A]\n");
  writeAll(ini_ + "Main.ini", "[Main]\nA=2\n");
  const auto sums = checksums();
  const auto files = tree(ini_);
  const QByteArray version = readAll(Settings().Ini_Version);
  TDBConnection other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  other.ExecuteRaw("START TRANSACTION");
  other.StreamQuery("SELECT COUNT(*) FROM `Country`", {}, [](const char *const *, const unsigned long *) {});
  const QString session = scalar(other, QStringLiteral("SELECT CONNECTION_ID()")).toString();
  const int wait = TConfigDataBase::SwapLockWaitSeconds;
  TConfigDataBase::SwapLockWaitSeconds = 1;
  for (const TDataConfigAnswer answer : {dcaYes, dcaNo}) {
    SCOPED_TRACE(answer == dcaYes ? "Yes" : "No");
    useLanguage(answer == dcaYes ? QStringLiteral("RUS") : QStringLiteral("ENG"));
    errors_.clear();
    EXPECT_FALSE(restore(archive, answer));
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(LangFormat(QStringLiteral("Restore.SwapLocked"), QString()).section(u'(', 0, 0)))
        << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("(%1)").arg(session))) << errors_[0].toStdString();
    EXPECT_EQ(tree(ini_), files);
    EXPECT_EQ(readAll(Settings().Ini_Version), version);
    EXPECT_EQ(workBases(), QStringList());
  }
  TConfigDataBase::SwapLockWaitSeconds = wait;
  other.ExecuteRaw("COMMIT");
  EXPECT_EQ(checksums(), sums);
  ASSERT_TRUE(restore(archive, dcaYes)) << errors_.join('\n').toStdString();
  EXPECT_FALSE(QFile::exists(ini_ + "After.ini"));
}

/// The program's server login may have every right on its own base and none to make bases: a
/// reset and a restore, which build the new base beside the live one, cannot, say so in the
/// user's language, and change nothing.
TEST_F(Backup, AReplacementOnALoginThatMayNotMakeBasesSaysSoInTheUsersLanguage) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  const QString user = name_.right(20) + QStringLiteral("_own");
  const QString password = QStringLiteral("pw-") + user;
  for (const QString host : {"127.0.0.1", "localhost"}) {
    exec(QStringLiteral("CREATE USER '%1'@'%2' IDENTIFIED BY '%3'").arg(user, host, password));
    exec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%3'").arg(QuoteIdentifier(name_), user, host));
  }
  const TDBLogin full = Session().DBLogin();
  const auto dropUser = qScopeGuard([&] {
    Session().Disconnect();
    Session().SetDBLogin(full);
    Session().Connect(name_);
    for (const QString host : {"127.0.0.1", "localhost"})
      exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(user, host));
  });
  TDBLogin own = full;
  own.User = user;
  own.Password = password;
  Session().Disconnect();
  Session().SetDBLogin(own);
  Session().Connect(name_);
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  const auto sums = checksums();
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    useLanguage(locale);
    for (const char *what : {"reset", "restore"}) {
      SCOPED_TRACE(what);
      errors_.clear();
      if (QByteArray(what) == "reset")
        config_->Reset(nullptr);
      else
        EXPECT_FALSE(restore(archive, dcaNo));
      EXPECT_EQ(errors_, QStringList{LangText(QStringLiteral("CannotCreateSchema"))});
      EXPECT_EQ(checksums(), sums);
      said << errors_;
    }
  }
  ASSERT_EQ(said.size(), 4);
  EXPECT_NE(said[0], said[2]) << "said in the user's language";
}

/// The restore checks its administrator at its start and again at its swap, as the base holds
/// him then: demoted or deleted on another workstation while the dump loaded, the restore is
/// refused by his name in his language, and the base, the files and the work bases stay as they were.
TEST_F(Backup, AnAdministratorDemotedOrDeletedBeforeTheSwapRestoresNothing) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  // Another administrator: "Admin" is no stand-in of a base without one.
  exec("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)");
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  const auto adminAgain = [&] {
    exec("DELETE FROM `User` WHERE `User_Name` = 'Admin'");
    exec("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Admin', '', 1)");
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  };
  // The users are what the other workstation changes.
  const auto withoutUsers = [&] {
    auto sums = checksums();
    sums.remove(QStringLiteral("User"));
    return sums;
  };
  const auto files = tree(ini_);
  TDBConnection other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  const struct {
    const char *what;
    const char *atSwap;
    const char *said;
  } cases[] = {
      {"demoted", "UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'", "UserNotAdmin"},
      {"deleted", "DELETE FROM `User` WHERE `User_Name` = 'Admin'", "UserDeleted"},
  };
  QStringList said;
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + locale.toStdString());
      useLanguage(locale);
      ASSERT_NO_FATAL_FAILURE(adminAgain());
      const auto sums = withoutUsers();
      int changed = 0;
      TConfigDataBase::BeforeRestoreSwap = [&] {
        other.ExecuteRaw(c.atSwap);
        ++changed;
      };
      errors_.clear();
      EXPECT_FALSE(restore(archive, dcaYes));
      TConfigDataBase::BeforeRestoreSwap = {};
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(errors_, QStringList{LangFormat(QString::fromLatin1(c.said), QStringLiteral("Admin"))});
      said << errors_;
      EXPECT_EQ(withoutUsers(), sums);
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Country_Name` FROM `Country` WHERE `Country_Id` = 1")).toString(),
                QStringLiteral("changed"));
      EXPECT_EQ(tree(ini_), files);
      EXPECT_EQ(workBases(), QStringList());
    }
  ASSERT_EQ(said.size(), 4);
  EXPECT_NE(said[0], said[2]) << "said in the user's language";
  EXPECT_NE(said[1], said[3]) << "said in the user's language";
  // An administrator as the base holds him restores.
  ASSERT_NO_FATAL_FAILURE(adminAgain());
  ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Country_Name` FROM `Country` WHERE `Country_Id` = 1")).toString(),
            QStringLiteral("Ελλάδα"));
}

// One session holds a replacement's lock from its first step to after its swap and never goes to
// another base (which would free it): another workstation's reset started while a restore loads its
// dump, or just before the restore's or a reset's swap, is refused as busy, and the first ends
// whole.
TEST_F(Backup, AResetStartedWhileAReplacementLoadsOrSwapsIsRefusedAsBusy) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  TBaseSession other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  QStringList said;
  const auto secondReset = [&] {
    try {
      other.CleanTables();
      said << QStringLiteral("(reset)");
    } catch (const Exception &e) {
      said << e.message();
    }
  };
  const TConfigDataBaseHooks hooks = ConfigDataBaseHooks();
  const auto restoreHooks = qScopeGuard([&] {
    SetConfigDataBaseHooks(hooks);
    AtBaseSwap = {};
  });
  const struct {
    const char *what;
    std::function<void()> arrange;
    bool reset;
  } cases[] = {
      {"while a restore loads",
       [&] {
         TConfigDataBaseHooks loading = hooks;
         loading.Load = [&](const TDBConnection &c, const QString &file, const std::function<bool()> &cancelled) {
           hooks.Load(c, file, cancelled);
           secondReset();
         };
         SetConfigDataBaseHooks(loading);
       },
       false},
      {"at a restore's swap", [&] { TConfigDataBase::BeforeRestoreSwap = secondReset; }, false},
      {"at a reset's swap", [&] { AtBaseSwap = secondReset; }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    errors_.clear();
    exec("UPDATE `Country` SET `Country_Name` = 'changed' WHERE `Country_Id` = 1");
    c.arrange();
    if (c.reset)
      config_->Reset(nullptr);
    else
      EXPECT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
    SetConfigDataBaseHooks(hooks);
    TConfigDataBase::BeforeRestoreSwap = {};
    AtBaseSwap = {};
    EXPECT_EQ(errors_, QStringList());
    EXPECT_EQ(said, QStringList{LangText(QStringLiteral("Restore.Busy"))});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country` WHERE `Country_Name` = 'changed'")).toInt(), 0);
    EXPECT_EQ(workBases(), QStringList());
    if (c.reset)
      ASSERT_NO_FATAL_FAILURE(readyForBackup());
  }
}

// The right is checked under the swap's lock: a demotion another workstation committed while a
// reset's or a restore's swap waited for the table it held replaces nothing, and says so by name.
TEST_F(Backup, ADemotionCommittedWhileTheSwapWaitsReplacesNothing) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  // Another administrator: "Admin" is no stand-in of a base without one.
  exec("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)");
  exec("UPDATE `Country` SET `Country_Name` = 'changed' WHERE `Country_Id` = 1");
  TDBConnection other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  for (const bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "restore");
    exec("UPDATE `User` SET `Admin` = 1 WHERE `User_Name` = 'Admin'");
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    const QString generation = ReadBaseGeneration(Session());
    errors_.clear();
    other.ExecuteRaw("START TRANSACTION");
    other.ExecuteRaw("UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'");
    std::thread committer = commitOnceTheSwapWaits(other);
    if (reset)
      config_->Reset(nullptr);
    else
      EXPECT_FALSE(restore(archive, dcaYes));
    committer.join();
    EXPECT_EQ(errors_, QStringList{LangFormat(QStringLiteral("UserNotAdmin"), QStringLiteral("Admin"))});
    EXPECT_EQ(scalar(QStringLiteral("SELECT `Country_Name` FROM `Country` WHERE `Country_Id` = 1")).toString(),
              QStringLiteral("changed"));
    EXPECT_EQ(ReadBaseGeneration(Session()), generation);
    EXPECT_EQ(workBases(), QStringList());
  }
}

// A demotion the swap waited for refuses a reset or a restore after its RENAME, and a workstation
// that took a table of the new base meanwhile keeps the RENAME back waiting in vain: the replaced
// tables, the only copy of the base as it was, are kept in a base of their own, and the message says
// that the new tables are live and where the old ones are, in the user's language.
TEST_F(Backup, ASwapThatCannotBePutBackKeepsTheReplacedTablesAndSaysWhatIsLive) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  exec("INSERT INTO `User` (`User_Name`, `Password`, `Admin`) VALUES ('Boss', '', 1)");
  const int wait = TConfigDataBase::SwapLockWaitSeconds;
  TConfigDataBase::SwapLockWaitSeconds = 1;
  const auto restoreWait = qScopeGuard([wait] {
    TConfigDataBase::SwapLockWaitSeconds = wait;
    AfterBaseSwap = {};
  });
  TDBConnection demoter, holder;
  for (TDBConnection *c : {&demoter, &holder}) {
    c->SetDBLogin(Session().DBLogin());
    c->Connect(name_);
  }
  const QString holderId = scalar(holder, QStringLiteral("SELECT CONNECTION_ID()")).toString();
  QStringList said;
  for (const bool reset : {true, false})
    for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
      SCOPED_TRACE(std::string(reset ? "reset " : "restore ") + locale.toStdString());
      useLanguage(locale);
      exec("UPDATE `User` SET `Admin` = 1 WHERE `User_Name` IN ('Admin', 'Boss')");
      exec("UPDATE `Country` SET `Country_Name` = 'changed' WHERE `Country_Id` = 1");
      ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
      errors_.clear();
      demoter.ExecuteRaw("START TRANSACTION");
      demoter.ExecuteRaw("UPDATE `User` SET `Admin` = 0 WHERE `User_Name` = 'Admin'");
      AfterBaseSwap = [&] {
        holder.ExecuteRaw("START TRANSACTION");
        holder.StreamQuery("SELECT COUNT(*) FROM `Country`", {}, [](const char *const *, const unsigned long *) {});
      };
      std::thread committer = commitOnceTheSwapWaits(demoter);
      if (reset)
        config_->Reset(nullptr);
      else
        EXPECT_FALSE(restore(archive, dcaYes));
      committer.join();
      AfterBaseSwap = {};
      holder.ExecuteRaw("COMMIT");
      const QStringList kept = workBases();
      ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
      dropList_ << kept.first();
      const QString marked = LangFormat(QStringLiteral("Restore.SwapNotUndone"),
                                        LangFormat(QStringLiteral("UserNotAdmin"), QStringLiteral("Admin")), name_,
                                        QStringLiteral("\x01"), kept.first());
      ASSERT_EQ(errors_.size(), 1) << errors_.join('\n').toStdString();
      EXPECT_TRUE(errors_.first().startsWith(marked.section(u'\x01', 0, 0))) << errors_.first().toStdString();
      EXPECT_TRUE(errors_.first().endsWith(marked.section(u'\x01', 1))) << errors_.first().toStdString();
      EXPECT_TRUE(errors_.first().contains(QStringLiteral("(%1)").arg(holderId))) << errors_.first().toStdString();
      said << errors_.first();
      // The new tables are live (emptied, or the archive's); the old ones whole in the kept base.
      EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Country` WHERE `Country_Name` = 'changed'")).toInt(), 0);
      EXPECT_EQ(scalar(QStringLiteral("SELECT `Country_Name` FROM %1.`Country` WHERE `Country_Id` = 1")
                           .arg(QuoteIdentifier(kept.first())))
                    .toString(),
                QStringLiteral("changed"));
      // Back to a base of the test's own for the next round.
      Session().DropTables();
      scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
      QStringList moves;
      for (const QString &t : BaseTablesOf(Session(), kept.first()))
        moves << QStringLiteral("%1.%2 TO %3.%2")
                     .arg(QuoteIdentifier(kept.first()), QuoteIdentifier(t), QuoteIdentifier(name_));
      scalar(QStringLiteral("RENAME TABLE ") + moves.join(QStringLiteral(", ")));
      scalar(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
      scalar(QStringLiteral("DROP DATABASE %1").arg(QuoteIdentifier(kept.first())));
      Session().ReadSetting();
    }
  ASSERT_EQ(said.size(), 4);
  EXPECT_NE(said[0].left(20), said[1].left(20)) << "said in the user's language";
}

/// Files that cannot be placed after the base was swapped: the message says what was restored.
TEST_F(Backup, AFileThatCannotBePlacedAfterTheSwapIsNamedWithWhatWasRestored) {
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  const auto sums = checksums();
  exec("UPDATE `Country` SET `Country_Name` = 'changed'");
  // A file in the place of the folder "Users/": the archive's "Users/Иван/Talvenor.ini" cannot go there.
  ASSERT_TRUE(TFileUtil::DeleteFolder(ini_ + "Users"));
  writeAll(ini_ + "Users", "a file");
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    SCOPED_TRACE(locale.toStdString());
    useLanguage(locale);
    config_->Recreate();  // the groups' titles in the language
    errors_.clear();
    EXPECT_FALSE(restore(archive, dcaNo));
    ASSERT_EQ(errors_.size(), 1);
    const QString restored = LangFormat(QStringLiteral("Restore.PartBase"), name_) + QStringLiteral(", Version.ini");
    EXPECT_TRUE(errors_[0].startsWith(
        LangFormat(QStringLiteral("Restore.Partly"), restored, LangText(QStringLiteral("Config_Settings")), QString())))
        << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains(ini_ + "Users/")) << errors_[0].toStdString();
    EXPECT_EQ(checksums(), sums);
    // The base was swapped: the program restarts and logs in to it anew.
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  }
}

/// Text the server keeps in utf8mb4 columns, even the three-byte forms of U+D800..U+DFFF, comes
/// back byte for byte; a dump the restore would refuse makes no archive.
TEST_F(Backup, EveryTextTheServerKeepsComesBackAndAnUnrestorableDumpMakesNoArchive) {
  const QByteArray texts[] = {"EDA0BDEDB880", "EDBFBF", "F09F9880", "EFBFBF", "C280"};
  for (const QByteArray &hex : texts)
    exec("INSERT INTO `Country` (`Country_Name`) VALUES (X'" + hex + "')");
  const auto rows = [&] {
    QStringList all;
    Session().StreamQuery("SELECT HEX(`Country_Name`) FROM `Country` ORDER BY `Country_Id`", {},
                          [&](const char *const *v, const unsigned long *) { all << QString::fromLatin1(v[0]); });
    return all;
  };
  const QStringList before = rows();
  ASSERT_TRUE(before.contains("EDA0BDEDB880"));
  const QString archive = backup();
  ASSERT_FALSE(archive.isEmpty()) << errors_.join('\n').toStdString();
  exec("DELETE FROM `Country` WHERE `Country_Id` > 2");
  ASSERT_TRUE(restore(archive, dcaNo)) << errors_.join('\n').toStdString();
  EXPECT_EQ(rows(), before);
  QFile::remove(archive);

  // A dump with a byte a restore refuses in its text.
  TConfigDataBaseHooks hooks = ConfigDataBaseHooks();
  const auto dump = hooks.Dump;
  hooks.Dump = [dump](const TDBConnection &c, const QString &file) {
    dump(c, file);
    QByteArray text = readAll(file);
    text.insert(text.indexOf("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;"),
                "INSERT INTO `Country` VALUES (99, 'a\xff');\n");
    writeAll(file, text);
  };
  SetConfigDataBaseHooks(hooks);
  EXPECT_TRUE(backup().isEmpty());
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList());
  EXPECT_EQ(QDir(folder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace

namespace {

/// The swap of a replacement of a base, stopped by hand after some of its moves: first every live
/// table into the replaced base, then every work table into the live base, as SwapBaseTables
/// orders them.
class CutSwap : public Backup {
protected:
  struct TBaseState {
    QMap<QString, QString> Sums;  // table -> CHECKSUM TABLE
    QString Generation;
    bool operator==(const TBaseState &) const = default;
  };

  TBaseState stateOf(const QString &base) {
    TBaseState state;
    for (const QString &t : BaseTablesOf(server_, base))
      server_.StreamQuery(
          "CHECKSUM TABLE " + (QuoteIdentifier(base) + u'.' + QuoteIdentifier(t)).toUtf8(), {},
          [&](const char *const *v, const unsigned long *) { state.Sums.insert(t, QString::fromUtf8(v[1])); });
    state.Generation = scalar(server_,
                              QStringLiteral("SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE "
                                             "TABLE_SCHEMA = :B AND TABLE_NAME = 'Setting'"),
                              {QStringLiteral("B"), base})
                           .toString();
    return state;
  }

  /// A work base with the new rows and a generation of its own.
  void makeWorkBase(const QString &work) {
    dropList_ << work;
    TBaseSession maker;
    maker.SetDBLogin(Session().DBLogin());
    maker.Connect(QString());
    TBaseSchema(maker).CreateSchema(nullptr, work);
    server_.ExecuteRaw(("INSERT INTO " + QuoteIdentifier(work) + ".`Artist` (`Artist_Name`) VALUES ('new')").toUtf8());
    NewBaseGeneration(server_, work);
  }

  /// The first Moves of the swap of Work into the live base through Replaced.
  void cutSwap(const QString &work, const QString &replaced, int moves) {
    dropList_ << replaced;
    server_.CreateSchemaUTF(replaced, true);
    QStringList renames;
    const auto q = [](const QString &base, const QString &t) {
      return QuoteIdentifier(base) + u'.' + QuoteIdentifier(t);
    };
    for (const QString &t : tables_)
      renames << q(name_, t) + QStringLiteral(" TO ") + q(replaced, t);
    for (const QString &t : tables_)
      renames << q(work, t) + QStringLiteral(" TO ") + q(name_, t);
    if (moves > 0)
      server_.ExecuteRaw(("RENAME TABLE " + renames.mid(0, moves).join(QStringLiteral(", "))).toUtf8());
  }

  /// The start of the next replacement of the base.
  void nextReplacement() {
    TReplacementLock lock(Session());
    lock.DropDeadWorkBases(30);
  }

  void SetUp() override {
    Backup::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    useLanguage(QStringLiteral("ENG"));
    server_.SetDBLogin(Session().DBLogin());
    server_.Connect(QString());
    NewBaseGeneration(server_, name_);
    tables_ = BaseTablesOf(server_, name_);
    tables_.sort();
    ASSERT_GT(tables_.size(), 4);
  }

  TDBConnection server_;
  QStringList tables_;
};

TEST_F(CutSwap, TheNextReplacementPutsTheOldBaseBackWholeOrFinishesWhatEnded) {
  const int n = int(tables_.size());
  enum TExpect { eOld, eNew };
  struct TCase {
    const char *Kind;  // the run's kind, as its work bases are named
    const char *Name;
    int Moves;  // of 2n; -1: the replaced base was never made
    TExpect Expect;
  };
  const TCase cases[] = {
      {"", "never began, no replaced base", -1, eOld},
      {"", "never began, replaced base empty", 0, eOld},
      {"", "first half cut after one move", 1, eOld},
      {"", "first half cut in the middle", n / 2, eOld},
      {"", "every live table out, none in", n, eOld},
      {"", "second half cut in the middle", n + n / 2, eOld},
      {"", "second half cut before the last move", 2 * n - 1, eOld},
      {"", "completed", 2 * n, eNew},
      {"reset_", "first half cut in the middle", n / 2, eOld},
      {"reset_", "second half cut in the middle", n + n / 2, eOld},
      {"reset_", "completed", 2 * n, eNew},
      {"import_", "first half cut in the middle", n / 2, eOld},
      {"import_", "second half cut in the middle", n + n / 2, eOld},
      {"import_", "completed", 2 * n, eNew},
  };
  int round = 0;
  for (const TCase &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1%2 (%3 moves)").arg(c.Kind, c.Name).arg(c.Moves).toStdString());
    const QString suffix = QStringLiteral("cut%1").arg(round++);
    const QString work = RestoreScratchPrefix(name_) + c.Kind + suffix;
    const QString replaced = RestoreScratchPrefix(name_) + c.Kind + QStringLiteral("replaced_") + suffix;
    const TBaseState old = stateOf(name_);
    ASSERT_NO_FATAL_FAILURE(makeWorkBase(work));
    const TBaseState fresh = stateOf(work);
    ASSERT_NE(old, fresh);
    if (c.Moves >= 0)
      cutSwap(work, replaced, c.Moves);
    ASSERT_NO_THROW(nextReplacement());
    EXPECT_EQ(stateOf(name_), c.Expect == eOld ? old : fresh);
    EXPECT_EQ(workBases(), QStringList());
  }
}

TEST_F(CutSwap, ACutSwapThatCannotBeToldIsKeptAndNamedInTheUsersLanguage) {
  const int n = int(tables_.size());
  const QString prefix = RestoreScratchPrefix(name_);
  const QString keptWork = prefix + QStringLiteral("reset_kept"),
                keptReplaced = prefix + QStringLiteral("reset_replaced_kept");
  // Another dead run, that never began: dropped all the same.
  const QString other = prefix + QStringLiteral("import_replaced_other");
  dropList_ << other;
  server_.CreateSchemaUTF(other, true);
  // The live table `Album` came from the work base, yet the work base holds one too: which of the
  // two is the work base's cannot be told.
  ASSERT_NO_FATAL_FAILURE(makeWorkBase(keptWork));
  cutSwap(keptWork, keptReplaced, n + n / 2);
  const QString album = tables_.first();
  ASSERT_EQ(album, QStringLiteral("Album"));
  server_.ExecuteRaw(("CREATE TABLE " + QuoteIdentifier(keptWork) + ".`Album` (`Id` INT)").toUtf8());
  const TBaseState cut = stateOf(name_);
  QStringList messages;
  for (const char *locale : {"ENG", "RUS"}) {
    SCOPED_TRACE(locale);
    useLanguage(QString::fromLatin1(locale));
    try {
      nextReplacement();
      ADD_FAILURE() << "a cut swap that cannot be told was not reported";
    } catch (const Exception &e) {
      EXPECT_EQ(e.message(),
                LangFormat(QStringLiteral("Restore.CutSwapKept"), name_, keptReplaced + QStringLiteral(", ") + keptWork,
                           LangText(QStringLiteral("Restore.CutSwapUnclear"))));
      messages << e.message();
    }
    EXPECT_EQ(workBases(), (QStringList{keptWork, keptReplaced}));
    EXPECT_EQ(stateOf(name_), cut);
  }
  ASSERT_EQ(messages.size(), 2);
  EXPECT_NE(messages[0], messages[1]);
  // Without the work base the same holds: the live tables of the replaced base's names are kept.
  server_.DropSchema(keptWork);
  EXPECT_THROW(nextReplacement(), Exception);
  EXPECT_EQ(workBases(), QStringList{keptReplaced});
  EXPECT_EQ(stateOf(name_), cut);
}

/// A workstation's open transaction holds a live table the cut swap brought in: the next
/// replacement, that would put the old base back, waits, then keeps that run's bases and says who
/// holds the table; once the transaction ends, the one after puts the old base back.
TEST_F(CutSwap, ASwapBackThatWaitsInVainKeepsTheRunAndSaysWho) {
  const int n = int(tables_.size());
  const TBaseState old = stateOf(name_);
  const QString prefix = RestoreScratchPrefix(name_);
  const QString work = prefix + QStringLiteral("held"), replaced = prefix + QStringLiteral("replaced_held");
  ASSERT_NO_FATAL_FAILURE(makeWorkBase(work));
  cutSwap(work, replaced, n + 1);
  TDBConnection other;
  other.SetDBLogin(Session().DBLogin());
  other.Connect(name_);
  other.ExecuteRaw("START TRANSACTION");
  other.StreamQuery("SELECT COUNT(*) FROM " + QuoteIdentifier(tables_.first()).toUtf8(), {},
                    [](const char *const *, const unsigned long *) {});
  const QString session = scalar(other, QStringLiteral("SELECT CONNECTION_ID()")).toString();
  for (const char *locale : {"RUS", "ENG"}) {
    SCOPED_TRACE(locale);
    useLanguage(QString::fromLatin1(locale));
    try {
      TReplacementLock lock(Session());
      lock.DropDeadWorkBases(1);
      ADD_FAILURE() << "a swap back that waited in vain was not reported";
    } catch (const Exception &e) {
      const QString start =
          LangFormat(QStringLiteral("Restore.CutSwapKept"), name_, replaced + QStringLiteral(", ") + work, QString());
      EXPECT_TRUE(e.message().startsWith(start.trimmed())) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("(%1)").arg(session))) << e.message().toStdString();
    }
    EXPECT_EQ(workBases(), (QStringList{work, replaced}));
  }
  other.ExecuteRaw("COMMIT");
  ASSERT_NO_THROW(nextReplacement());
  EXPECT_EQ(stateOf(name_), old);
  EXPECT_EQ(workBases(), QStringList());
}

}  // namespace
