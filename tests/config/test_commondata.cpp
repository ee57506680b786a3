/*
 * Exercises the registry of shared lists (users, fades, playlist settings) and the temporary
 * folder each run claims. The registry tests install settings and a data object through the
 * sandbox's start(), then work on DataPtr(). The fade and playlist environments are globals that
 * borrow lists from that data object, so they must follow it when the lists are made anew and turn
 * null after FreeGlobals(). The run folder test needs no settings and works on a bare temporary
 * folder.
 */
#include "settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "config/Class_RunFolder.h"
#include "config/Settings_Ui.h"
#include "media/Fade.h"
#include "playlist/lists/PlayListEnvironment.h"

#include <QFile>

using talvenor::test::readFile;
using talvenor::test::writeFile;

class Registry : public SettingsSandbox {
protected:
  // The hooks outlive a test's body, and the one set below captures a local by reference. They are
  // cleared first, so that nothing called while the globals are freed can reach it.
  void TearDown() override {
    TSettingsUi::SetHooks({});
    SettingsSandbox::TearDown();
  }
};

TEST_F(Registry, EdgesOfTheRegistry) {
  // This object is made directly, without start(), so it stays uninitialised: Load answers false,
  // while Get raises an error that names the type.
  TCommonDataMedia data;
  EXPECT_FALSE(data.IsDataInited());
  EXPECT_FALSE(data.Load(dtUser));
  try {
    data.Get(dtMiniBase);
    FAIL() << "no error";
  } catch (const EDataError &e) {
    EXPECT_STREQ(e.what(), "Data not found. DataType = dtMiniBase");
  }
  TSettings &s = start({"/Data=" + root() + "d"});
  TCommonDataMedia &d = *DataPtr();
  EXPECT_TRUE(d.IsDataInited());
  EXPECT_EQ(d.FileName(dtUser), s.Ini_Users);
  EXPECT_EQ(d.FileName(dtFade), s.Ini_Fades);
  EXPECT_EQ(FadeEnvironment().Presets, d.Fades);
  // Playlist model: the list files and templates, and the environment the lists read.
  EXPECT_EQ(d.FileName(dtPlaylist), s.Folder_List);
  EXPECT_EQ(d.FileName(dtPlaylistSettings), s.Folder_ListSettings);
  EXPECT_EQ(PlayListEnvironment().ListSettings, d.ListSettings);
  EXPECT_EQ(PlayListEnvironment().Folder_Temp, s.Folder_Temp);
  // Registering again frees the lists made before; the fade model never sees freed presets.
  d.InitData();
  EXPECT_EQ(FadeEnvironment().Presets, d.Fades);
  EXPECT_EQ(PlayListEnvironment().ListSettings, d.ListSettings);
  FreeGlobals();
  EXPECT_EQ(FadeEnvironment().Presets, nullptr);
  EXPECT_EQ(PlayListEnvironment().ListSettings, nullptr);
}

TEST_F(Registry, DialogNamesFadePresetsAndRefusesOthers) {
  start({"/Data=" + root() + "d"});
  TCommonDataMedia &d = *DataPtr();
  TUserProp user;
  try {
    d.Dialog(nullptr, dtUser, user, true);
    FAIL() << "no error";
  } catch (const EDataError &e) {
    EXPECT_STREQ(e.what(), "Data.Dialog(dtUser) is not implemented!");
  }
  QString asked;
  TSettingsUiHooks hooks;
  hooks.InputText = [&asked](QObject *, const QString &, const QString &, QString &text) {
    asked = text;
    text = "  Evening fade  ";
    return true;
  };
  TSettingsUi::SetHooks(hooks);
  TFade fade;
  fade.SetID("Old");
  EXPECT_TRUE(d.Dialog(nullptr, dtFade, fade, true));
  EXPECT_EQ(asked, "Old");
  EXPECT_EQ(fade.ID(), "Evening fade");
  EXPECT_FALSE(d.Dialog(nullptr, dtFade, fade, false));  // read-only: nothing to confirm
  // Unattended, no one answers: cancelled.
  TSettingsUi::SetUnattended(true);
  EXPECT_FALSE(d.Dialog(nullptr, dtFade, fade, true));
  TSettingsUi::SetUnattended(false);
}

TEST_F(Registry, LoadSaveAndDefaultFiles) {
  const QString data = root() + "d/";
  TSettings &s = start({"/Data=" + data});
  TCommonDataMedia &d = *DataPtr();
  ASSERT_EQ(s.Locale.size(), 3);  // the locale folder below is removed again at the end
  // A default ini file is copied only where the ini folder lacks it.
  writeFile(s.Folder_Default_Ini + "DefFades.ini", "[Fades]\r\nFadeID=Shipped\r\n");
  writeFile(s.Folder_Default_Ini + "Other.ini", "default");
  writeFile(s.Folder_Ini + "Other.ini", "mine");
  d.LoadAll();
  EXPECT_EQ(readFile(s.Folder_Ini + "Other.ini"), "mine");
  ASSERT_NE(d.Fades->FindByID("Shipped"), nullptr);
  EXPECT_NE(d.Fades->DefaultFade(), nullptr);
  d.Fades->FindByID("Shipped")->SetID("Renamed");
  d.Fades->UpdateHash();
  d.Save(dtFade);
  EXPECT_TRUE(readFile(s.Ini_Fades).contains("Renamed"));
  QDir(s.Folder_Locale).removeRecursively();
}

TEST(RunFolder, LiveRunsKeepTheirFoldersEndedOnesGo) {
  QTemporaryDir tmp;
  const QString temp = tmp.path() + "/Temp/";
  // Must live to the end of the test: the folder counts as in use only while its object exists.
  TRunFolder first;
  const QString a = first.Open(temp);
  ASSERT_FALSE(a.isEmpty());
  writeFile(a + "keep.txt", "x");
  writeFile(temp + "loose.txt", "x");  // left by an older version
  QDir().mkpath(temp + "WaveFormCache");
  {
    TRunFolder ended;
    const QString b = ended.Open(temp);
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    writeFile(b + "gone.txt", "x");
  }
  TRunFolder third;
  ASSERT_FALSE(third.Open(temp).isEmpty());
  EXPECT_TRUE(QFile::exists(a + "keep.txt"));
  EXPECT_FALSE(QFile::exists(temp + "loose.txt"));
  EXPECT_FALSE(QFile::exists(temp + "WaveFormCache"));
  // The two left belong to first and third; the folder of the ended run went when third opened.
  EXPECT_EQ(QDir(temp).entryList({"run-*"}, QDir::Dirs).size(), 2);
}
