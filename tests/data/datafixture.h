#pragma once

// Settings in a private folder, the program's data object, and a fresh music base on the private
// test server into which Data().BaseSession is logged in; the base is dropped afterwards.

#include "base/BaseSession.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/Settings_Ui.h"
#include "config/database/Class_DB_Restore.h"
#include "config/database/Sql_Literals.h"
#include "data/Class_CommonUpgrade.h"
#include "data/Class_Data.h"
#include "foundation/Language_Functions.h"
#include "foundation/Zip_Functions.h"
#include "tests/base/basesessionfixture.h"
#include "tests/config/settings_sandbox.h"

#include <QThread>

#include <thread>

namespace talvenor::test {

inline TDBLogin testLogin(const TestDatabase &env) {
  TDBLogin login;
  login.Host = env.host;
  login.Port = env.port;
  login.User = env.user;
  login.Password = env.password;
  return login;
}

class DataTest : public SettingsSandbox {
protected:
  void SetUp() override {
    SettingsSandbox::SetUp();
    TALVENOR_REQUIRE_DB(env);
    env_ = env;
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + root() + "d"}));
    SetData(std::make_unique<TData>());
    Settings().Initialize(QStringLiteral("Talvenor 3"));
    Settings().DBLogin = testLogin(env);
    Settings().LoginSettingsSave();  // the login reads the server from "DBSettings.ini"
    Session().SetDBLogin(Settings().DBLogin);
    if (createBase_) {
      name_ = uniqueBaseName("tdata");
      Session().Connect(QString());
      TBaseSchema(Session()).CreateSchema(nullptr, name_);
      dropList_ << name_;
    }
  }

  void TearDown() override {
    TDataUpgradeUi::Set({});
    TSettingsUi::SetHooks({});
    TSettingsUi::SetUnattended(false);
    if (DataOrNull()) {
      try {
        TDBConnection cleaner;
        cleaner.SetDBLogin(testLogin(env_));
        cleaner.Connect(QString());
        for (const QString &name : dropList_)
          cleaner.DropSchema(name);
      } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
      }
    }
    SettingsSandbox::TearDown();
  }

  TBaseSession &Session() { return *Data().BaseSession; }

  /// The program of a child that this test program runs: settings and data object of the data
  /// folder Folder, connected to the base Base.
  void useDataFolder(const QString &Folder, const QString &Base) {
    // The data object of the fixture goes first: its end would take the new one's hooks.
    SetData(nullptr);
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor"), "/Data=" + Folder}));
    SetData(std::make_unique<TData>());
    Settings().Initialize(QStringLiteral("Talvenor 3"));
    Settings().DBLogin = testLogin(env_);
    Session().SetDBLogin(Settings().DBLogin);
    Session().Connect(Base);
  }

  /// The first field of the first row (NULL or no row: an invalid QVariant).
  QVariant scalar(TDBConnection &c, const QString &sql, const QStringList &params = {}) {
    auto lock = c.Lock();
    c.ExecuteQuery(sql, QString(), params);
    return c.Query().Eof() ? QVariant() : c.Query().Value(0);
  }
  QVariant scalar(const QString &sql, const QStringList &params = {}) { return scalar(Session(), sql, params); }

  /// A database name dropped at the end of the test.
  QString extraBase(const char *prefix) {
    const QString name = uniqueBaseName(prefix);
    dropList_ << name;
    return name;
  }

  /// For a backup or restore: 7-Zip is there and Admin, an administrator of the base, is logged in
  /// (the restore and the reset are for administrators). Call with ASSERT_NO_FATAL_FAILURE.
  void readyForBackup() {
    if (TZipUtil::GetZipExePath(false).isEmpty())
      FAIL() << "7zz is not installed (tools/setup.sh)";
    Session().Connect(name_);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  }

  /// The work bases of replacements (restores, resets, imports) of this test's base; other
  /// tests' replacements run beside it.
  QStringList workBases() {
    QStringList work;
    Session().StreamQuery("SHOW DATABASES", {}, [&](const char *const *v, const unsigned long *len) {
      const QString base = QString::fromUtf8(v[0], qsizetype(len[0]));
      if (base.startsWith(RestoreScratchPrefix(name_)))
        work << base;
    });
    return work;
  }

  /// The sessions of this test's base or of its work bases, or whose statement names a work base
  /// (a replacement's swap runs on a session of no base), whose server state is like State (a LIKE
  /// pattern): a child the kill tests stopped, waiting where they await it.
  QStringList waitingSessions(const QString &State) {
    const QString prefix = RestoreScratchPrefix(name_);
    return scalar(QStringLiteral("SELECT GROUP_CONCAT(`ID`) FROM information_schema.PROCESSLIST WHERE (`DB` = "
                                 ":Base OR LEFT(`DB`, CHAR_LENGTH(:Prefix)) = :Prefix OR LOCATE(:Prefix, `INFO`) > 0) "
                                 "AND `STATE` LIKE :State"),
                  {QStringLiteral("Base"), name_, QStringLiteral("Prefix"), prefix, QStringLiteral("State"), State})
        .toString()
        .split(u',', Qt::SkipEmptyParts);
  }
  /// Commits Holder's open transaction (another workstation's, holding a table of this test's
  /// base) on a thread of its own once a replacement's swap waits for it: its RENAME TABLE, which
  /// names the base's work bases, waits for the table's lock. The thread watches on a session of
  /// its own; it gives up waiting after a minute and commits all the same.
  std::thread commitOnceTheSwapWaits(TDBConnection &Holder) {
    const TDBLogin login = testLogin(env_);
    const QByteArray prefix = SqlStringLiteral(RestoreScratchPrefix(name_)).toUtf8();
    return std::thread([&Holder, login, prefix] {
      TDBConnection watch;
      watch.SetDBLogin(login);
      watch.Connect(QString());
      for (int i = 0; i < 6000; ++i) {
        bool waits = false;
        watch.StreamQuery("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `STATE` LIKE 'Waiting for "
                          "table metadata lock%' AND `INFO` LIKE 'RENAME TABLE%' AND LOCATE(" +
                              prefix + ", `INFO`) > 0",
                          {}, [&](const char *const *v, const unsigned long *) { waits = QByteArray(v[0]) != "0"; });
        if (waits)
          break;
        QThread::msleep(10);
      }
      Holder.ExecuteRaw("COMMIT");
    });
  }
  /// Ends a killed child's sessions and waits until the server has ended them. The server goes on
  /// with a dead client's statement until it notices the client is gone, which a lock wait may not
  /// do before the lock is freed: they end as the server ends them once it notices, so that what
  /// the kill leaves does not hang on that race. Until they are gone, a lock freed meanwhile may
  /// still be granted to the statement a session waits with.
  void endSessions(const QStringList &Ids) {
    for (const QString &id : Ids) {
      try {
        scalar(QStringLiteral("KILL CONNECTION %1").arg(id.toLongLong()));
      } catch (const std::exception &) {
        // already gone
      }
    }
    if (Ids.isEmpty())
      return;
    const QString ids = Ids.join(u',');
    EXPECT_TRUE(waitFor(
        [&] {
          return scalar(
                     QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `ID` IN (%1)").arg(ids))
                     .toInt() == 0;
        },
        120000))
        << "the killed child's sessions " << ids.toStdString() << " did not end";
  }

  /// The shipped language files in Locale ("ENG", "RUS").
  void useLanguage(const QString &Locale) {
    LanguageCache().Clear();
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"), root());
    LanguageManager().ChangeLocale(Locale);
  }

  bool createBase_ = true;
  TestDatabase env_;
  QString name_;
  QStringList dropList_;
};

}  // namespace talvenor::test
