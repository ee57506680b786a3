#include "settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "audio/AudioSampleCache.h"
#include "foundation/File_Functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

struct FolderCase {
  const char *name;
  QStringList args;
  /// The expected data folder; "{exe}", "{root}" and "{pd}" stand for the program folder, the
  /// sandbox and the program data folder.
  QString expected;
};

QString expand(QString text, const QString &root, const QString &pd) {
  text.replace(QStringLiteral("{exe}"), TFileUtil::ExeFolder());
  text.replace(QStringLiteral("{root}"), root);
  text.replace(QStringLiteral("{pd}"), pd);
  return text;
}

}  // namespace

class SettingsFolders : public SettingsSandbox {};

TEST_F(SettingsFolders, DataFolderFromSwitchOrProfile) {
  const QString parent = TFileUtil::GetParentFolder(TFileUtil::ExeFolder());
  const FolderCase cases[] = {
      {"first start: the default profile's folder", {}, "{pd}Data/"},
      {"relative", {"/Data=Profiles/Evening"}, "{exe}Profiles/Evening/"},
      {"quoted with blanks", {"/Data=\"{root}My Data\""}, "{root}My Data/"},
      {"dot-dot steps", {"/Data=../up/./x"}, parent + "up/x/"},
      {"empty value counts as none", {"/Data="}, "{pd}Data/"},
      {"backslash switch, absolute", {"\\Data={root}abs/"}, "{root}abs/"},
      {"a minus carries no value", {"-Data={root}abs/"}, "{pd}Data/"},
  };
  for (const FolderCase &c : cases) {
    SCOPED_TRACE(c.name);
    QStringList args;
    for (const QString &a : c.args)
      args << expand(a, root(), programData());
    TSettings &s = start(args);
    EXPECT_EQ(s.Folder_Data, expand(c.expected, root(), programData()));
    EXPECT_EQ(s.Folder_Ini, s.Folder_Data + "Ini/");
    EXPECT_EQ(s.Ini_DBSettings, s.Folder_Data + "DBSettings.ini");
    EXPECT_EQ(s.Ini_Users, s.Folder_Ini + "Users.ini");
    EXPECT_EQ(s.Ini_Fades, s.Folder_Ini + "DefFades.ini");
    EXPECT_EQ(s.Folder_List, s.Folder_Data + "List/");
    EXPECT_EQ(s.Folder_ListSettings, s.Folder_Ini + "ListSettings/");
    EXPECT_EQ(s.Folder_AppData, programData());
    // After start-up the user is "Admin", with files of his own.
    EXPECT_EQ(s.Folder_User_Ini, s.Folder_Ini + "Admin/");
    EXPECT_EQ(s.Ini_Search_Template, s.Folder_User_Ini + "SearchTemplate.ini");
    EXPECT_EQ(s.IniFile_User_FileName, s.Folder_User_Ini + s.ExeFileNameNoExt + ".ini");
    FreeGlobals();
  }
}

TEST_F(SettingsFolders, SpecialFoldersFollowEnvironmentAndTitle) {
  qputenv("QUARVELIX_PROGRAM_DATA", (root() + "pd").toUtf8());
  qputenv("QUARVELIX_APP_DATA", (root() + "ad/").toUtf8());
  TSettings &s = start({});
  EXPECT_EQ(s.Folder_Data, root() + "pd/Talvenor 3/Data/");
  EXPECT_EQ(s.GetFolderAppData(), root() + "ad/Talvenor 3/");
  EXPECT_EQ(s.GetFolderDocuments(), root() + "home/Documents/Ostrevan/Talvenor 3/");
  EXPECT_EQ(s.Ini_Profiles(), root() + "pd/Talvenor 3/Profiles.ini");
  FreeGlobals();
  qunsetenv("QUARVELIX_PROGRAM_DATA");
  // An empty title: the program file's name names everything.
  TSettings &t = start({}, QString());
  EXPECT_EQ(t.Info_FullProgramName, t.ExeFileNameNoExt);
  EXPECT_EQ(t.Folder_AppData, root() + "data/Ostrevan/" + t.ExeFileNameNoExt + "/");
  EXPECT_EQ(t.GetFolderProgramData("a/b:c"), root() + "data/Ostrevan/abc/");
}

TEST_F(SettingsFolders, UserNamesGiveSafeFolders) {
  TSettings &s = start({"/Data=" + root() + "d"});
  const struct {
    const char *user;
    const char *folder;
  } cases[] = {{"Evening", "Evening/"}, {"a/b:c*", "abc/"}, {"..", "_../"}, {".", "_./"},
               {"...", "_.../"},        {"x..y", "x..y/"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.user);
    s.SetUserName(c.user);
    EXPECT_EQ(s.Folder_User_Ini, s.Folder_Ini + c.folder);
    EXPECT_EQ(s.IniColumns_User_FileName, s.Folder_User_Ini + s.ExeFileNameNoExt + "_Columns.ini");
    EXPECT_NE(s.IniFile_User, s.IniFile_Main.get());
  }
  // No name: the user's file is the main file, one object, written once.
  s.SetUserName(QString());
  EXPECT_EQ(s.Folder_User_Ini, s.Folder_Ini);
  EXPECT_EQ(s.IniFile_User, s.IniFile_Main.get());
  EXPECT_EQ(s.IniColumns_User, s.IniColumns_Main.get());
}

TEST_F(SettingsFolders, VersionsAndTheEndOfARun) {
  const QString data = root() + "d/";
  ASSERT_TRUE(QDir().mkpath(data + "Ini"));
  // An older version kept its version in the main ini file.
  writeFile(data + "Ini/" + TFileUtil::GetFileNameNoExt(TFileUtil::ExeInfo(infoOriginalFilename)) + ".ini",
            "[Settings]\r\nVersion=2.9.0.1\r\n");
  TSettings &s = start({"/Data=" + data});
  EXPECT_EQ(s.Info_Version_Saved_Application, "2.9.0.1");
  EXPECT_EQ(s.Info_Version_Saved_Data, "");
  s.IniFile_User->StringWrite("Probe", "Key", "1");
  FreeGlobals();
  EXPECT_EQ(readFile(data + "Version.ini").contains("Application="), true);
  EXPECT_FALSE(readFile(data + "Version.ini").contains("Data="));
  EXPECT_TRUE(
      readFile(data + "Ini/Admin/" + TFileUtil::GetFileNameNoExt(TFileUtil::ExeInfo(infoOriginalFilename)) + ".ini")
          .contains("Key=1"));

  // Exiting without saving writes no byte; the restart carries the data folder.
  QFile::remove(data + "Version.ini");
  TSettings &t = start({"/Data=" + data});
  t.Info_Version_Saved_Data = "3.1.0";
  t.IniFile_Main->StringWrite("Probe", "Other", "2");
  t.IsExitWithoutSaving = true;
  t.RestartMode = rmApplication;
  EXPECT_EQ(t.RestartArguments(), (QStringList{"/Data=" + data, "/Restart"}));
  t.RestartMode = rmNone;
  FreeGlobals();
  EXPECT_FALSE(QFile::exists(data + "Version.ini"));
  EXPECT_FALSE(readFile(data + "Ini/" + TFileUtil::GetFileNameNoExt(TFileUtil::ExeInfo(infoOriginalFilename)) + ".ini")
                   .contains("Other"));
}

// A restart (another user, a base replaced) goes on with the switches the run was started with: the
// debug log keeps being written. Those it names itself and those of a run of their own are not
// handed on; the login page is asked once.
TEST_F(SettingsFolders, ARestartKeepsTheSwitchesTheRunWasStartedWith) {
  const QString data = root() + "d/";
  struct Case {
    QStringList started;  // besides /Data
    bool toLoginPage;
    QStringList handedOn;  // after /Data and /Restart
  };
  const Case cases[] = {
      {{}, false, {}},
      {{"/Debug"}, false, {"/Debug"}},
      {{"/Debug", "/DebugTimers", "-DebugThreads"}, true, {"/Debug", "/DebugTimers", "-DebugThreads", "/Login"}},
      {{"/debug", "/Login"}, true, {"/debug", "/Login"}},
      {{"/Login"}, false, {"/Login"}},
      {{"/Delay=1", "/Restart", "/Debug"}, false, {"/Debug"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.started.join(' ').toStdString());
    TSettings &s = start(QStringList{"/Data=" + data} + c.started);
    s.IsExitWithoutSaving = true;
    if (c.toLoginPage)
      s.RestartToLoginPage();
    else
      s.RestartApplication(false, true);
    EXPECT_EQ(s.RestartArguments(), QStringList({"/Data=" + data, "/Restart"}) + c.handedOn);
    s.RestartMode = rmNone;  // no program is started by this test
    FreeGlobals();
  }
}

TEST_F(SettingsFolders, TempFolderIsTheRunsOwnAndTheCacheLivesInIt) {
  const QString data = root() + "d/";
  ASSERT_TRUE(QDir().mkpath(data + "Temp/run-old"));
  writeFile(data + "Temp/run-old/stale.txt", "x");
  TSettings &s = start({"/Data=" + data});
  EXPECT_TRUE(s.Folder_Temp.startsWith(data + "Temp/run-"));
  EXPECT_TRUE(QFileInfo(s.Folder_Temp).isDir());
  EXPECT_FALSE(QFile::exists(data + "Temp/run-old"));
  EXPECT_EQ(AudioSampleCache().Folder(), s.Folder_Temp + "WaveFormCache/");
  EXPECT_TRUE(AudioSampleCache().Enabled());
  FreeGlobals();
  EXPECT_FALSE(AudioSampleCache().Enabled());

  // A data folder that does not exist stays untouched: nothing is made in it.
  TSettings &m = start({"/Data=" + root() + "missing/"});
  EXPECT_FALSE(QFile::exists(root() + "missing"));
  EXPECT_EQ(m.Folder_Temp, root() + "missing/Temp/");
  EXPECT_FALSE(AudioSampleCache().Enabled());
}

TEST_F(SettingsFolders, TaskNamesCarryTheProfile) {
  const QString data = root() + "evening/";
  QDir().mkpath(data);
  QDir().mkpath(programData());
  writeFile(programData() + "Profiles.ini", ("[Profiles]\r\nID=Evening\r\nFolder=" + data + "\r\n").toUtf8());
  TSettings &s = start({"/Data=" + data});
  EXPECT_EQ(s.ProfileID, "Evening");
  EXPECT_EQ(s.Info_TaskName("Backup"), "Talvenor 3  Backup (Evening)");
  EXPECT_EQ(s.Info_TaskName(""), "Talvenor 3  (Evening)");
  s.ProfileID.clear();  // no profile: the folder tags the task
  EXPECT_TRUE(s.Info_TaskName("").startsWith("Talvenor 3  (evening ")) << s.Info_TaskName("").toStdString();
  FreeGlobals();
  // The folder compares exactly: another letter case is another folder.
  TSettings &t = start({"/Data=" + root() + "Evening/"});
  EXPECT_EQ(t.ProfileID, "");
}

TEST_F(SettingsFolders, TasksOfFoldersWithoutAProfileAreToldApartByTheFolder) {
  for (const char *folder : {"one", "two", "sub"})
    QDir().mkpath(root() + folder);
  ASSERT_TRUE(QFile::link(root() + "one", root() + "link"));
  const auto taskName = [&](const QString &data) {
    const QString name = start({"/Data=" + data}).Info_TaskName("Backup");
    EXPECT_EQ(Settings().ProfileID, "");
    FreeGlobals();
    return name;
  };
  const QString one = taskName(root() + "one/");
  EXPECT_TRUE(one.startsWith("Talvenor 3  Backup (one ")) << one.toStdString();
  EXPECT_FALSE(one.contains('/'));
  EXPECT_NE(taskName(root() + "two/"), one);
  // One folder, many spellings: one task.
  EXPECT_EQ(taskName(root() + "link/"), one);
  EXPECT_EQ(taskName(root() + "sub/../one"), one);
}

TEST_F(SettingsFolders, RelativeDesktopFoldersAreIgnored) {
  // Started from another working folder (cron starts in the home folder), a relative value would
  // put the profile somewhere else.
  QDir().mkpath(root() + "work");
  const QString working = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root() + "work"));
  const bool dirsSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
  const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
  struct Restore {
    QString working;
    bool dirsSet;
    QByteArray dirs;
    ~Restore() {
      QDir::setCurrent(working);
      if (dirsSet)
        qputenv("XDG_DATA_DIRS", dirs);
      else
        qunsetenv("XDG_DATA_DIRS");
    }
  } restore{working, dirsSet, dirs};
  qputenv("XDG_CONFIG_HOME", "rel-config");
  qputenv("XDG_DATA_HOME", "rel-data");
  qputenv("XDG_DATA_DIRS", "share:/usr/share:./x:/opt/share");
  TSettings &s = start({});
  EXPECT_EQ(s.Folder_AppData, root() + "home/.local/share/Ostrevan/Talvenor 3/");
  EXPECT_EQ(s.GetFolderAppData(), root() + "home/.config/Ostrevan/Talvenor 3/");
  EXPECT_EQ(s.Folder_Data, s.Folder_AppData + "Data/");
  // Gone from the environment too: children and cron lines see what this run sees.
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
  EXPECT_EQ(qgetenv("XDG_DATA_DIRS"), "/usr/share:/opt/share");
  EXPECT_TRUE(QDir(root() + "work").isEmpty());
}

TEST_F(SettingsFolders, FixedAnswersAndInformation) {
  TSettings &s = start({"/Data=" + root() + "d"});
  EXPECT_EQ(s.Mode_SamplesPerSecondHigh(), 2205);
  EXPECT_EQ(s.Mode_SamplesPerSecondLow(), 100);
  EXPECT_EQ(s.Mode_Fade_Personal_Color(), clNone);
  EXPECT_EQ(s.Mode_Fade_Personal_FontColor(), clBlue);
  EXPECT_FALSE(s.Mode_WaveFormCache());
  EXPECT_EQ(s.Mode_MediaLoad, TMediaReadMode());
  EXPECT_TRUE(s.Mode_MediaLoad.Fade_ReadWaveForm && s.Mode_MediaLoad.Tag_Title && !s.Mode_MediaLoad.Tag_Fade);
  EXPECT_TRUE(s.Mode_UseRecycleBin());
  s.DialogModel.Main_UseRecycleBin = false;  // live: the dialog's model answers at once
  EXPECT_FALSE(s.Mode_UseRecycleBin());
  EXPECT_EQ(s.Folder_Backup(), s.Folder_Data + "Backup/");
  s.DialogModel.BackupFolder = "../b";
  EXPECT_EQ(s.Folder_Backup(), root() + "b/");
  EXPECT_TRUE(s.HasAccess(uaDeleteData));  // the local model restricts nothing
  EXPECT_EQ(&s.GetUser(), s.UserAdmin.get());
  QStringList info;
  s.Info_Fill(info);
  ASSERT_EQ(info.size(), 5);
  EXPECT_TRUE(info[3].endsWith("=" + s.Folder_Data));
  EXPECT_TRUE(s.Info_Copyright.startsWith(QChar(0xA9)));
}
