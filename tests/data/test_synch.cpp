// The unattended synchronisation run ("/Synch") in a child process: it never waits on a question
// and its exit code tells success (0) from every kind of failure (1).
#include "tests/data/datafixture.h"

#include "foundation/Language_Functions.h"

#include <QProcess>

using talvenor::test::DataTest;

namespace {

class SynchRun : public DataTest {
protected:
  struct Result {
    int code = -1;
    QString output, errors;
  };
  /// The stored login for the child (its base: this test's when none is named), then the child.
  Result run(bool autoLogin, const QString &password, bool synchFails = false, const QString &base = {}) {
    TSettings &settings = Settings();
    settings.Login_Base = base.isEmpty() ? name_ : base;
    settings.Login_User = QStringLiteral("Admin");
    settings.Login_Password = password;
    settings.Login_Auto = autoLogin;
    settings.LoginSettingsSave();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (synchFails)
      environment.insert("TALVENOR_PROBE_SYNCH_FAIL", "1");
    // A sanitizer ends the child with 1 by default, the code of every failure here: a code of its
    // own keeps a memory fault at the end of the run from passing for an orderly failure.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "exitcode=86");
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(TALVENOR_SYNCH_PROBE), {"/Data=" + root() + "d", "/Synch"});
    // A run that waited on a question would never end: the time limit shows it.
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      return {};
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromUtf8(child.readAllStandardOutput()), QString::fromUtf8(child.readAllStandardError())};
  }
};

}  // namespace

TEST_F(SynchRun, ExitCodesTellSuccessFromEveryFailure) {
  const struct {
    const char *what;
    bool autoLogin;
    QString password;
    bool synchFails;
    QString version;  // the base's version before the run
    int code;
    bool synchronised;
    QString base = {};  // saved as the last base; none: this test's
  } cases[] = {
      {"automatic login off", false, "", false, "3.1.0", 1, false},
      // Never another listed base: the run says which one is missing and stops.
      {"the saved base is gone", true, "", false, "3.1.0", 1, false, "gone_base"},
      {"the saved name in another letter case", true, "", false, "3.1.0", 1, false, name_.toUpper()},
      {"wrong password", true, "wrong", false, "3.1.0", 1, false},
      {"an upgrade question nobody answers", true, "", false, "3.0.0", 1, false},
      {"a synchronisation fails", true, "", true, "3.1.0", 1, true},
      {"everything works", true, "", false, "3.1.0", 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    scalar(QStringLiteral("UPDATE `Setting` SET `DB_Version` = :V"), {"V", c.version});
    const Result result = run(c.autoLogin, c.password, c.synchFails, c.base);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.output.contains("synch"), c.synchronised) << result.output.toStdString();
    if (!c.base.isEmpty()) {
      EXPECT_TRUE(result.errors.contains(LangFormat("DBNotFound", c.base))) << result.errors.toStdString();
      Settings().LoginSettingsLoad();
      EXPECT_EQ(Settings().Login_Base, c.base);  // the run changed nothing it was not asked to
    }
  }
}
