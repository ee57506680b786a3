/*
 * Tests the debug log and the autostart entries inside the folders of a settings sandbox. The log
 * keeps static state: InitByFolder sets its folder and reads the switch from an argument list, and
 * later Log calls depend on that. The autostart tests write desktop entries through AutoStartUtil,
 * then list the folder and parse the files again, so they check what is on disk.
 */
#include "settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "config/AutoStart_Functions.h"
#include "config/Class_Debug.h"
#include "foundation/DesktopEntry.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <thread>
#include <vector>

using talvenor::test::readFile;

class DebugLog : public SettingsSandbox {
protected:
  void TearDown() override {
    // The log's state outlives a test, so it is initialised again without the switch; otherwise
    // the next test would start with debugging still on.
    TDebug::InitByFolder(QString(), {"talvenor"});
    SettingsSandbox::TearDown();
  }
};

TEST_F(DebugLog, CallTextsAndLineForms) {
  EXPECT_EQ(TDebug::CallText("Load", {}, ""), "Load");
  EXPECT_EQ(TDebug::CallText("Load", {"A", "B"}, "7"), "Load(A, B) => 7");
  EXPECT_EQ(TDebug::CallText("Data.Upgrade", {"3.0.0", "3.1.0"}, ""), "Data.Upgrade(3.0.0, 3.1.0)");
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\| $").match(TDebug::GetTimePrefix()).hasMatch());
  TDebug debug;
  debug.Add("x", std::runtime_error("boom"));
  EXPECT_TRUE(debug.DebugLog[0].endsWith("| x => Error:boom"));
}

TEST_F(DebugLog, NothingWithoutTheSwitch) {
  TDebug::InitByFolder(root() + "Debug", {"talvenor"});
  TDebug::Log("line");
  TDebug::Log(QStringList{"a", "b"});
  // Without the switch not even the folder may appear, although InitByFolder was given its path.
  EXPECT_FALSE(QFile::exists(root() + "Debug"));
}

TEST_F(DebugLog, TheSwitchTurnsOnTheDiagnosticsOfTheLibraries) {
  // A category as the player's back ends declare theirs: debug messages off by default.
  QLoggingCategory player("talvenor.player", QtInfoMsg);
  const struct {
    QStringList arguments;
    bool debug;
  } cases[] = {{{"talvenor"}, false}, {{"talvenor", "/debug"}, true}, {{"talvenor"}, false}};
  // The order matters: the third case repeats the first after debugging was on, so it proves that
  // a new InitByFolder takes the library diagnostics back.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    TDebug::InitByFolder(root() + "Debug", c.arguments);
    EXPECT_EQ(player.isDebugEnabled(), c.debug);
    EXPECT_TRUE(player.isInfoEnabled());
  }
}

TEST_F(DebugLog, EightThreadsAppendWholeLines) {
  TDebug::InitByFolder(root() + "Debug", {"talvenor", "/DEBUG"});
  ASSERT_TRUE(TDebug::DebugEnabled());
  TDebug::Log(QStringList{"first", "second", "third"});
  constexpr int threads = 8, lines = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      // Each Cyrillic letter takes two bytes in UTF-8, so a line is over 400 bytes long and a torn
      // or mixed write would break the pattern below.
      for (int i = 0; i < lines; ++i)
        TDebug::Log(QString("thread %1 line %2 ").arg(t).arg(i) + QString(200, QChar(0x0436)));  // Cyrillic
    });
  for (auto &w : workers)
    w.join();
  const QStringList all = QString::fromUtf8(readFile(TDebug::FileName())).split('\n', Qt::SkipEmptyParts);
  // The first call gives three lines and the threads 8 * 200 = 1600, so 1603 are expected.
  ASSERT_EQ(all.size(), 3 + threads * lines);
  EXPECT_TRUE(all[0].endsWith(" | first"));
  // Only the first line of a list carries the time; the others are padded with 13 blanks, 12 for
  // hh:mm:ss.zzz and one before the bar.
  EXPECT_EQ(all[1], QString(13, ' ') + "| second");
  EXPECT_EQ(all[2], QString(13, ' ') + "| third");
  // The single digit for the thread holds for at most ten threads. The order between threads is
  // left open.
  const QRegularExpression whole("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| thread \\d line \\d+ \u0436{200}$");
  for (int i = 3; i < all.size(); ++i)
    ASSERT_TRUE(whole.match(all[i]).hasMatch()) << all[i].toStdString();
}

class AutoStartEntries : public SettingsSandbox {
protected:
  QStringList entries() const {
    return QDir(TAutoStartUtil::AutoStartFolder()).entryList({"*.desktop"}, QDir::Files, QDir::Name);
  }
};

TEST_F(AutoStartEntries, AddFindDeleteWithAwkwardFolders) {
  const QString exe = root() + "bin dir/talvenor";
  // Blanks, percent signs, quotes, dollars and backticks are special in the Exec line of a desktop
  // entry and must survive writing and parsing.
  const QStringList folders = {root() + "My Data/", root() + "100% \"quoted\" $HOME `x`/", root() + "plain/"};
  ASSERT_EQ(TAutoStartUtil::AutoStartFolder(), root() + "config/autostart/");
  for (const QString &f : folders)
    AutoStartUtil.AutoStart("Talvenor 3", exe, {"/Data=" + f}, false);
  // The first entry gets the plain title, later ones a number. The plain one sorts last because a
  // blank comes before a dot.
  EXPECT_EQ(entries(), (QStringList{"Talvenor 3 [1].desktop", "Talvenor 3 [2].desktop", "Talvenor 3.desktop"}));
  // The exact arguments come back, the delay after them.
  EXPECT_EQ(TAutoStartUtil::EntryArguments(TAutoStartUtil::EntryFileName("Talvenor 3", 1)),
            (QStringList{exe, "/Data=" + folders[1], "/Delay=1000"}));
  EXPECT_EQ(TAutoStartUtil::EntryArguments(TAutoStartUtil::EntryFileName("Talvenor 3", 0)),
            (QStringList{exe, "/Data=" + folders[0]}));
  for (const QString &f : folders)
    EXPECT_TRUE(AutoStartUtil.IsAutoStart("", exe, {"/Data=" + f}));
  // Differs from the first folder only in letter case, which must not match.
  EXPECT_FALSE(AutoStartUtil.IsAutoStart("", exe, {"/Data=" + root() + "my data/"}));
  EXPECT_FALSE(AutoStartUtil.IsAutoStart("", exe, {}));

  // Found by its arguments, not its name: adding again under another title writes nothing.
  AutoStartUtil.AutoStart("Other", exe, {"/Data=" + folders[2]}, false);
  EXPECT_EQ(entries().size(), 3);

  AutoStartUtil.AutoStart("Talvenor 3", exe, {"/Data=" + folders[1]}, true);
  EXPECT_FALSE(AutoStartUtil.IsAutoStart("", exe, {"/Data=" + folders[1]}));
  // The freed name is taken again, with its delay.
  AutoStartUtil.AutoStart("Talvenor 3", exe, {"/Data=" + root() + "fourth/"}, false);
  EXPECT_EQ(TAutoStartUtil::EntryArguments(TAutoStartUtil::EntryFileName("Talvenor 3", 1)).last(), "/Delay=1000");

  // Deleting all takes every entry of the program, whatever its title; others stay.
  AutoStartUtil.AutoStart("Talvenor 3", exe, {}, false);
  // Shares its data argument with a Talvenor entry, so only the program path can keep it from
  // being deleted.
  AutoStartUtil.AutoStart("Foreign", root() + "other program", {"/Data=" + folders[0]}, false);
  AutoStartUtil.AutoStart("Talvenor 3", exe, {}, false, true);
  EXPECT_EQ(entries(), (QStringList{"Foreign.desktop"}));
}

TEST_F(AutoStartEntries, SettingsKeepOneEntryPerProfile) {
  const QString data = root() + "a 100%/";
  QDir().mkpath(data);
  TSettings &s = start({"/Data=" + data});
  // An entry without parameters (an older version's) counts, and is replaced.
  AutoStartUtil.AutoStart(s.Info_FullProgramName, s.ExeFileName(), {}, false);
  EXPECT_TRUE(s.IsAutoStart());
  // The argument means removal: false writes the entry, true deletes it.
  s.SetAutoStart(false);
  EXPECT_EQ(entries(), (QStringList{"Talvenor 3.desktop"}));
  EXPECT_EQ(TAutoStartUtil::EntryArguments(TAutoStartUtil::EntryFileName("Talvenor 3", 0)),
            (QStringList{s.ExeFileName(), "/Data=" + data}));
  s.SetAutoStart(true);
  EXPECT_FALSE(s.IsAutoStart());
  EXPECT_TRUE(entries().isEmpty());
}
