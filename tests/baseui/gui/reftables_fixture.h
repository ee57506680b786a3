#pragma once

// A logged-in program on a fresh music base of the private test server: settings in a private
// home, the data object with its lists loaded, the editors installed, the administrator "Admin"
// logged in. Modal windows are answered by a ModalDriver.

#include "baseui/gui/Class_Base_Editors.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"
#include "components/gui/MessageBox_Functions.h"
#include "foundation/Language_Functions.h"
#include "config/Class_Globals.h"
#include "config/Class_Settings.h"
#include "config/gui/Settings_Gui.h"
#include "data/Class_Data.h"
#include "foundation/Class_ProcessDisplay.h"
#include "tests/base/basesessionfixture.h"
#include "tests/base/scratchrestore.h"
#include "tests/config/gui/modal_driver.h"
#include "tests/config/settings_sandbox.h"
#include "tests/support/login_again_cases.h"

#include <QApplication>

#include <functional>
#include <optional>

namespace talvenor::test {

class RefTablesTest : public SettingsSandbox {
protected:
  void SetUp() override {
    SettingsSandbox::SetUp();
    TALVENOR_REQUIRE_DB(env);
    SetSettings(std::make_unique<TSettings>(QStringList{QStringLiteral("talvenor")}));
    SetData(std::make_unique<TData>());
    Settings().Initialize(QStringLiteral("Talvenor 3"));
    InstallSettingsGui();  // the rights check asks through the message boxes
    InstallBaseEditors();
    applyLogin(Session(), env);
    name_ = uniqueBaseName("treft");
    Session().Connect(QString());
    TBaseSchema(Session()).CreateSchema(nullptr, name_);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    Data().LoadAllTables();
  }

  void TearDown() override {
    otherWorkstation_.reset();
    if (!name_.isEmpty() && DataOrNull()) {
      try {
        Session().Connect(QString());
        Session().DropSchema(name_);
      } catch (...) {
      }
    }
    SettingsSandbox::TearDown();
  }

  TBaseSession &Session() { return *Data().BaseSession; }

  /// The first field of the first row (NULL or no row: an invalid QVariant).
  QVariant scalar(const QString &sql, const QStringList &params = {}) {
    auto lock = Session().Lock();
    Session().ExecuteQuery(sql, QString(), params);
    TDBQuery &q = Session().Query();
    return q.Eof() ? QVariant() : q.Value(0);
  }
  void exec(const QString &sql, const QStringList &params = {}) {
    auto lock = Session().Lock();
    Session().ExecuteQuery(sql, QString(), params);
  }

  /// Stores a user with a password and rights and logs them in.
  void loginAs(const QString &name, TBaseUserRights rights, bool admin = false) {
    TBaseUser user;
    user.Name = name;
    user.NewPassword = QStringLiteral("pw");
    user.IsAdmin = admin;
    user.Rights = rights;
    TBaseRecords(Session()).SaveBaseData(user);
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(name, QStringLiteral("pw")));
  }

  /// The opening of a round of ForEachLogInAgainCase: the user Name stored and logged in (stored by
  /// the administrator: the round before left this session told to log in again).
  void logInForRound(const QString &name, TBaseUserRights rights, bool admin = false) {
    ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
    loginAs(name, rights, admin);
  }

  /// Runs a statement in a session of another workstation on this base, opened at the first call:
  /// the other side's work at the moment a test chooses.
  void otherRuns(const QString &sql) {
    if (!otherWorkstation_) {
      otherWorkstation_ = std::make_unique<TBaseSession>();
      otherWorkstation_->SetDBLogin(Session().DBLogin());
      otherWorkstation_->Connect(name_);
    }
    auto lock = otherWorkstation_->Lock();
    otherWorkstation_->ExecuteRaw(sql.toUtf8());
  }

  /// Another workstation's work that tells this one to log in again: the base replaced by a
  /// restore (kept in Restore) or the user User deleted.
  void replaceBaseOrDeleteUser(bool Replaced, const QString &User, std::optional<TScratchRestore> &Restore) {
    if (Replaced) {
      Restore.emplace(Session().DBLogin(), name_);
      Restore->Swap();
    } else {
      otherRuns(QStringLiteral("DELETE FROM `User` WHERE `User_Name` = '%1'").arg(User));
    }
  }
  /// What the workstation is told then.
  static QString toldToLogInAgain(bool Replaced, const QString &User) {
    return Replaced ? LangText(QStringLiteral("BaseRestored")) : LangFormat(QStringLiteral("UserDeleted"), User);
  }
  /// Whether the workstation is on its way to the login page; the test program does not restart.
  static bool wentToLoginPage() {
    const bool went =
        Settings().RestartMode == rmApplication && Settings().RestartArguments().contains(QStringLiteral("/Login"));
    Settings().RestartMode = rmNone;
    return went;
  }

  /// The settings mirror's table, which a new base lacks (without it a close mirrors nothing).
  void makeMirrorTable() {
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `Storage` (`Alias` VARCHAR(64) NOT NULL, `Name` VARCHAR(255) "
                        "NOT NULL, `Data` LONGTEXT, `Modified` DATETIME, PRIMARY KEY (`Alias`, `Name`))"));
    Session().ReadTables();
  }
  /// Mirrored settings files whose text holds Mark.
  int mirrored(const QString &mark) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `Storage` WHERE `Data` LIKE :Mark"),
                  {QStringLiteral("Mark"), u'%' + mark + u'%'})
        .toInt();
  }

  QString name_;

private:
  std::unique_ptr<TBaseSession> otherWorkstation_;
};

/// A display whose status text runs a hook (on the thread that sets it): another side's work at
/// the moment a run reaches a step.
class HookDisplay : public THeadlessProcessDisplay {
public:
  std::function<void()> Hook;
  void ProcessName(const QString &AName) override {
    THeadlessProcessDisplay::ProcessName(AName);
    if (Hook)
      Hook();
  }
};

/// Waits for the driver to have run every step.
inline bool driven(const ModalDriver &driver) {
  return waitFor([&] { return driver.done(); }, 10000);
}

}  // namespace talvenor::test
