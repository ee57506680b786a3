// The start of the program as the entry point does it, in a child process: profile check, the
// profile manager, restarts, temporary folders of parallel runs and the autostart switch.
#include "tests/support/childrun.h"
#include "tests/support/testsupport.h"

#include "config/AutoStart_Functions.h"
#include "foundation/File_Functions.h"
#include "foundation/IniFiles32.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

// Each test runs the probe as a real child process and learns what it did from the lines the child
// leaves in the mark file, since a detached restart cannot be asked directly. The first word of a
// line ("main", "profiler", "temp", "end") tells its kind, and the tests compare whole lines after
// it.
class Startup : public talvenor::test::PrivateHomeTest {
protected:
  QString programData() const { return root() + "data/Ostrevan/Talvenor 3/"; }
  QString markFile() const { return root() + "mark.txt"; }

  void SetUp() override {
    PrivateHomeTest::SetUp();
    env.insert("TALVENOR_PROBE_MARK", markFile());
    // Values inherited from the calling shell would change what the probe does, so every test
    // starts without them and inserts just those it needs.
    for (const char *name : {"TALVENOR_PROBE_ACTION", "TALVENOR_PROBE_PROFILER", "TALVENOR_PROBE_UNATTENDED"})
      env.remove(name);
  }

  /// Runs the probe to its end; its exit code (-1 when it did not end in time).
  int run(const QStringList &args, QString *errors = nullptr, const QProcessEnvironment *extra = nullptr) {
    // A given environment replaces env completely instead of adding to it, so a caller has to
    // start from a copy of env or the child loses the mark file's path.
    const Ended ended = runChild(TALVENOR_PROBE, args, extra ? *extra : env);
    if (errors)
      *errors = ended.errors;
    return ended.code;
  }

  QStringList marks() const { return QString::fromUtf8(readFile(markFile())).split('\n', Qt::SkipEmptyParts); }
  QStringList marksStartingWith(const QString &prefix) const {
    // The prefix goes into the pattern unescaped, so it must stay plain text. The space callers
    // put at its end keeps "main " from matching a longer word.
    return marks().filter(QRegularExpression("^" + prefix));
  }
  /// Waits until `count` probes have ended (restarts run detached).
  bool waitForEnds(int count) {
    // 600 rounds of 50 ms give about 30 seconds. The count covers everything since the mark file
    // was last removed, which is why tests remove it between phases.
    for (int i = 0; i < 600; ++i) {
      if (marksStartingWith("end ").size() >= count)
        return true;
      QThread::msleep(50);
    }
    return false;
  }

  /// Every file under the folder but the temporary ones, with its bytes.
  QMap<QString, QByteArray> snapshot(const QString &folder) const {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      // The test looks at the whole path, so a folder that itself lies below one named "Temp"
      // would give an empty snapshot.
      if (!f.contains("/Temp/"))
        files.insert(f, readFile(f));
    }
    return files;
  }
};

}  // namespace

TEST_F(Startup, FirstStartMakesTheDefaultDataFolder) {
  // A negative delay and an empty data switch change nothing.
  ASSERT_EQ(run({"/Delay=-5", "/Data="}), 0);
  EXPECT_TRUE(QFileInfo(programData() + "Data").isDir());
  EXPECT_EQ(marksStartingWith("main "), QStringList{"main /Delay=-5 /Data="});
  EXPECT_TRUE(QFile::exists(programData() + "Data/Version.ini"));
  EXPECT_FALSE(QFile::exists(programData() + "Profiles.ini"));  // only the manager writes it
}

TEST_F(Startup, ExitWithoutSavingChangesNoByteAndRestarts) {
  // The space and the percent sign must survive the restart's command line; the marks below expect
  // the path unchanged.
  const QString data = root() + "profile 100%/";
  QDir().mkpath(data);
  env.insert("TALVENOR_PROBE_ACTION", "save");
  ASSERT_EQ(run({"/Data=" + data}), 0);
  const auto before = snapshot(data);
  // Without a saved settings file the later comparison could pass on two empty snapshots.
  ASSERT_TRUE(before.contains(data + "Ini/talvenor.ini"));
  QFile::remove(markFile());
  env.insert("TALVENOR_PROBE_ACTION", "restart-nosave");
  ASSERT_EQ(run({"/Data=" + data}), 0);
  // run() returns when the first child ends, while its restart is still going. The folder may be
  // compared only after both have written their "end" line.
  ASSERT_TRUE(waitForEnds(2)) << marks().join('|').toStdString();
  EXPECT_EQ(marksStartingWith("main "), (QStringList{"main /Data=" + data, "main /Data=" + data + " /Restart"}));
  EXPECT_EQ(snapshot(data), before);
}

TEST_F(Startup, ProfileSwitchRunsOnlyTheManager) {
  env.insert("TALVENOR_PROBE_PROFILER", "start");
  ASSERT_EQ(run({"/Profile"}), 0);
  ASSERT_TRUE(waitForEnds(1)) << marks().join('|').toStdString();
  // The manager started a new run on the default profile; its own run never reached the main road.
  EXPECT_EQ(marksStartingWith("profiler "), QStringList{"profiler 1"});
  EXPECT_EQ(marksStartingWith("main "), QStringList{"main /Data=" + programData() + "Data/"});
  EXPECT_TRUE(QFile::exists(programData() + "ProfilerForm.ini"));

  QFile::remove(markFile());
  env.insert("TALVENOR_PROBE_PROFILER", "cancel");
  ASSERT_EQ(run({"/Profile"}), 0);
  EXPECT_EQ(marksStartingWith("profiler "), QStringList{"profiler 1"});
  EXPECT_TRUE(marksStartingWith("main ").isEmpty());
}

TEST_F(Startup, UnattendedManagerCannotStart) {
  env.insert("TALVENOR_PROBE_UNATTENDED", "1");
  QString errors;
  EXPECT_EQ(run({"/Profile"}, &errors), 2);
  // In the profile's language (the first start's: Russian), from the language file.
  const TIniFile32Common texts(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/talvenorRUS.lng"),
                               TTextEncoding::UTF8, false);
  const QString report = texts.StringRead(QStringLiteral("Messages"), QStringLiteral("Unattended.Profiler"));
  // Every string contains the empty one, so a missing text would make the next check pass for
  // nothing.
  ASSERT_FALSE(report.isEmpty());
  EXPECT_TRUE(errors.contains(report)) << errors.toStdString();
  const QString missing = root() + "missing/";
  EXPECT_EQ(run({"/Data=" + missing}, &errors), 2);
  EXPECT_TRUE(errors.contains(missing)) << errors.toStdString();
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_TRUE(marksStartingWith("main ").isEmpty());
}

TEST_F(Startup, SecondRunKeepsTheFirstRunsTemporaryFiles) {
  const QString data = root() + "d/";
  // A folder left by a run that no longer exists: the first run has to clear it, yet the second
  // must not clear the folder of the first, which is still alive.
  QDir().mkpath(data + "Temp/run-crashed");
  QProcessEnvironment holdEnv = env;
  holdEnv.insert("TALVENOR_PROBE_ACTION", "hold");
  holdEnv.insert("TALVENOR_PROBE_RELEASE", root() + "release");
  QProcess first;
  first.setProcessEnvironment(holdEnv);
  // Nobody reads the child's output while the test sleeps, and a full pipe would block the child.
  first.setStandardOutputFile(QProcess::nullDevice());
  first.setStandardErrorFile(QProcess::nullDevice());
  first.start(TALVENOR_PROBE, {"/Data=" + data});
  QString temp;
  for (int i = 0; i < 600 && temp.isEmpty(); ++i) {
    const QStringList t = marksStartingWith("temp ");
    if (!t.isEmpty())
      temp = t.first().mid(5);
    else
      QThread::msleep(50);
  }
  ASSERT_FALSE(temp.isEmpty());
  EXPECT_FALSE(QFile::exists(data + "Temp/run-crashed"));
  // The second run uses env, which has no "hold", so it ends by itself while the first still waits
  // for the release file.
  ASSERT_EQ(run({"/Data=" + data, "/Backup"}), 0);
  EXPECT_TRUE(QFile::exists(temp + "keep.txt"));
  writeFile(root() + "release", "");
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(Startup, RemoveAutoStartClearsEveryEntry) {
  const QString exe = QFileInfo(TALVENOR_PROBE).absoluteFilePath();
  const QString autostart = root() + "config/autostart/";
  const auto entry = [&](const QString &name, const QStringList &args) {
    TFileUtil::CreateLink(args.first(), args.mid(1), name, autostart);
  };
  // The first three entries differ in title and arguments but start the probe, the fourth starts
  // another program: the program's path decides. Spaces, quotes and percent signs have a special
  // meaning in a desktop entry's command, so they must not hide the path.
  entry("Talvenor 3", {exe, "/Data=" + root() + "a b/"});
  entry("Talvenor 3 [1]", {exe, "/Data=" + root() + "50% \"x\"/", "/Delay=1000"});
  entry("Old title", {exe});
  entry("Foreign", {root() + "other", "/Data=" + root()});
  ASSERT_EQ(run({"/RemoveAutoStart"}), 0);
  EXPECT_EQ(QDir(autostart).entryList({"*.desktop"}, QDir::Files), QStringList{"Foreign.desktop"});
}
