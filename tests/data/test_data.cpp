// The global data object: the music base lists by table, their reload after an insert, the
// settings' right check, and the mirror of the profile's folders in table `Storage`.
#include "tests/data/datafixture.h"
#include "base/BaseRecords.h"
#include "base/BaseUserStore.h"

#include "foundation/Exceptions.h"
#include "foundation/Language_Functions.h"
#include "tests/base/scratchrestore.h"
#include "tests/support/testsupport.h"

#include <QFile>

using talvenor::test::DataTest;
using talvenor::test::readFile;
using talvenor::test::writeFile;

TEST_F(DataTest, EveryTableWithAListGivesItAndLoadAllTablesFillsThem) {
  TData &data = Data();
  // clang-format off
  const struct {
    TBaseTableType table;
    TBaseDataListCommon *list;
  } cases[] = {
      {tblArtist, data.BaseArtistList.get()},   {tblAlbum, data.BaseAlbumList.get()},
      {tblMood, data.BaseMoodList.get()},       {tblTempo, data.BaseTempoList.get()},
      {tblRate, data.BaseRateList.get()},       {tblStyle, data.BaseStyleList.get()},
      {tblType, data.BaseTypeList.get()},       {tblCountry, data.BaseCountryList.get()},
      {tblSex, data.BaseSexList.get()},         {tblFade, data.BaseFadeList.get()},
      {tblComposer, data.BaseComposerList.get()}, {tblTextAuthor, data.BaseTextAuthorList.get()},
      {tblInfo, data.BaseInfoList.get()},       {tblPartition, data.BasePartitions.get()},
      {tblProducer, data.BaseProducerList.get()}, {tblNone, nullptr},
      {tblFile, nullptr},                       {tblUser, nullptr},
  };
  // clang-format on
  for (const auto &c : cases) {
    EXPECT_EQ(data.BaseDataFromTable(c.table), c.list) << TBaseTableType::MemberName(c.table).toStdString();
    if (c.list) {
      EXPECT_EQ(c.list->GetTable(), c.table);
      EXPECT_TRUE(c.list->OwnsObjects());
    }
  }

  scalar(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Jazz'), ('Rock')"));
  data.LoadAllTables();
  EXPECT_EQ(data.BaseStyleList->Count(), 2);
  EXPECT_EQ(data.BasePartitions->Count(), 1);  // "Primary" of a new base
  EXPECT_EQ(data.BaseFadeList->Count(), 1);    // "Default"
  data.LoadBaseData(tblFile);                  // no list: nothing happens
}

TEST_F(DataTest, AnInsertFromAWorkerReloadsTheListOnTheMainThread) {
  TData &data = Data();
  data.LoadAllTables();
  ASSERT_EQ(data.BaseArtistList->Count(), 0);
  std::thread worker([&] {
    TBaseArtist artist;
    artist.Name = QStringLiteral("Новый исполнитель");
    TBaseRecords(Session()).UpdateID(artist);
  });
  while (!talvenor::test::waitFor([&] { return data.BaseArtistList->Count() == 1; }, 100)) {
  }
  worker.join();
  EXPECT_EQ(data.BaseArtistList->Items(0)->GetCaption(), QStringLiteral("Новый исполнитель"));
}

TEST_F(DataTest, AllowActionFollowsTheLoggedInUser) {
  QStringList warnings;
  TSettingsUiHooks hooks;
  hooks.Warning = [&](QObject *, const QString &text) { warnings << text; };
  TSettingsUi::SetHooks(hooks);
  TSettings &settings = Settings();

  // Before any login nobody may do anything, and nobody is told.
  EXPECT_FALSE(settings.AllowAction(urAddFile, true));
  EXPECT_TRUE(warnings.isEmpty());

  TBaseUser editor;
  editor.Name = QStringLiteral("Editor");
  editor.NewPassword = QStringLiteral("pw");
  editor.Rights = TBaseUserRights{urAddFile};
  TBaseRecords(Session()).SaveBaseData(editor);

  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  for (int r = 0; r < BaseUserRightCount; ++r)
    EXPECT_TRUE(settings.AllowAction(TBaseUserRight(r), true));
  EXPECT_TRUE(warnings.isEmpty());

  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Editor"), QStringLiteral("pw")));
  EXPECT_TRUE(settings.AllowAction(urAddFile, true));
  EXPECT_FALSE(settings.AllowAction(urDelFile, false));
  EXPECT_TRUE(warnings.isEmpty());
  EXPECT_FALSE(settings.AllowAction(urDelFile, true));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0],
            LangFormat(QStringLiteral("UserHasNoRights"), QStringLiteral("Editor"), BaseUserRightCaption(urDelFile)));
}

// Rights used to be read once, at login: a right taken away, a demotion or a deleted account
// counted only at that user's next login.
TEST_F(DataTest, ACommandGoesByTheRightsTheBaseHoldsNowAndADeletedUserLogsInAgain) {
  QStringList warnings;
  TSettingsUiHooks hooks;
  hooks.Warning = [&](QObject *, const QString &text) { warnings << text; };
  TSettingsUi::SetHooks(hooks);
  TSettings &settings = Settings();
  TBaseUser editor;
  editor.Name = QStringLiteral("Editor");
  editor.Rights = TBaseUserRights{urAddFile, urDelFile};
  TBaseRecords(Session()).SaveBaseData(editor);
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Editor"), QString()));
  TDBConnection admin;  // another workstation's administrator
  admin.SetDBLogin(Session().DBLogin());
  admin.Connect(name_);
  scalar(admin, QStringLiteral(
                    "UPDATE `User` SET `Allow_Add_Files` = 0, `Allow_Edit_Files` = 1 WHERE `User_Name` = 'Editor'"));
  // What the windows show is the login's record; what a command may do is the base's.
  EXPECT_TRUE(settings.AllowAction(urAddFile, false));
  EXPECT_FALSE(settings.AllowAction(urEditFile, false));
  EXPECT_FALSE(settings.AllowAction(urAddFile, true));
  EXPECT_TRUE(settings.AllowAction(urEditFile, true));
  EXPECT_TRUE(settings.AllowAction(urDelFile, true));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0],
            LangFormat(QStringLiteral("UserHasNoRights"), QStringLiteral("Editor"), BaseUserRightCaption(urAddFile)));
  EXPECT_FALSE(Session().MustLogInAgain());

  scalar(admin, QStringLiteral("DELETE FROM `User` WHERE `User_Name` = 'Editor'"));
  EXPECT_FALSE(settings.AllowAction(urDelFile, true));
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_EQ(warnings[1], LangFormat(QStringLiteral("UserDeleted"), QStringLiteral("Editor")));
  EXPECT_TRUE(Session().MustLogInAgain());
  // Sent to the login page.
  EXPECT_EQ(settings.RestartMode, rmApplication);
  EXPECT_TRUE(settings.RestartArguments().contains(QStringLiteral("/Login")));
  settings.RestartMode = rmNone;
}

TEST_F(DataTest, TheStandInAdministratorMayDoEverythingAndAFailedLoginLeavesNoRights) {
  TSettings &settings = Settings();
  // A base whose users were all deleted: "Admin" is let in, made in memory without an identifier.
  scalar(QStringLiteral("DELETE FROM `User`"));
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  ASSERT_TRUE(Session().BaseUser().DBID.IsNull());
  for (int r = 0; r < BaseUserRightCount; ++r)
    EXPECT_TRUE(settings.AllowAction(TBaseUserRight(r), false)) << r;

  // A refused login takes every right away: nobody is logged in.
  ASSERT_FALSE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QStringLiteral("wrong")));
  EXPECT_FALSE(Session().UserLoggedIn());
  EXPECT_FALSE(Session().BaseUser().IsAdmin);
  EXPECT_TRUE(Session().BaseUser().Rights.isEmpty());
  for (int r = 0; r < BaseUserRightCount; ++r)
    EXPECT_FALSE(settings.AllowAction(TBaseUserRight(r), false)) << r;
}

namespace {

void createStorage(TDBConnection &c) {
  c.ExecuteRaw("CREATE TABLE `Storage` (`Alias` VARCHAR(64) NOT NULL, `Name` VARCHAR(255) NOT NULL, "
               "`Data` LONGTEXT, `Modified` DATETIME, PRIMARY KEY (`Alias`, `Name`))");
  c.ReadTables();
}

}  // namespace

TEST_F(DataTest, TheMirrorCarriesNeitherSecretsNorPatchesEitherWay) {
  TSettings &settings = Settings();
  createStorage(Session());
  const QString data = settings.Folder_Data, ini = settings.Folder_Ini;
  for (const QString &path : {data + "Version.ini", data + "DBSettings.ini", data + "Patch.sql", data + "Other.txt",
                              ini + "Users.ini", ini + "DBSettings.ini", ini + "Patch.sql.failed",
                              ini + "Admin/talvenor.ini", ini + "run.log", ini + "Secret.ini"})
    ASSERT_TRUE(writeFile(path, "x=1\n")) << path.toStdString();
  QFile::setPermissions(ini + "Secret.ini", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  Data().SaveAllBaseData();
  const auto names = [&](const QString &alias) {
    auto lock = Session().Lock();
    Session().ExecuteQuery(QStringLiteral("SELECT `Name` FROM `Storage` WHERE `Alias` = :A ORDER BY `Name`"), QString(),
                           {QStringLiteral("A"), alias});
    QStringList list;
    for (; !Session().Query().Eof(); Session().Query().Next())
      list << Session().Query().AsString(0);
    return list;
  };
  EXPECT_EQ(names(QStringLiteral("Data\\")), QStringList{"Version.ini"});
  EXPECT_EQ(names(QStringLiteral("Data\\Ini")), (QStringList{"Admin/talvenor.ini", "Users.ini"}));

  // What another workstation (or the program's other generation) put into the base.
  scalar(QStringLiteral("DELETE FROM `Storage`"));
  const QString insert = QStringLiteral(
      "INSERT INTO `Storage` (`Alias`, `Name`, `Data`, `Modified`) VALUES (:A, :N, '[Peer]\\ny=2\\n', '2030-01-01 00:00:00')");
  // clang-format off
  for (const auto &[alias, name] : std::vector<std::pair<QString, QString>>{
           {"Data\\", "Patch.sql"}, {"Data\\", "DBSettings.ini"}, {"Data\\", "Version.ini"}, {"Data\\", "Other.txt"},
           {"Data\\Ini", "Peer\\Sub\\peer.ini"}, {"Data\\Ini", "Patch.sql"}, {"Data\\Ini", "DBSettings.ini"}})
    scalar(insert, {"A", alias, "N", name});
  for (const QString &path : {data + "Patch.sql", data + "DBSettings.ini", ini + "Patch.sql.failed", ini + "DBSettings.ini"})
    QFile::remove(path);
  // clang-format on
  Data().LoadAllBaseData();
  EXPECT_FALSE(QFile::exists(data + "Patch.sql"));
  EXPECT_FALSE(QFile::exists(data + "DBSettings.ini"));
  EXPECT_FALSE(QFile::exists(ini + "Patch.sql"));
  EXPECT_FALSE(QFile::exists(ini + "DBSettings.ini"));
  EXPECT_EQ(readFile(data + "Other.txt"), "x=1\n");
  EXPECT_TRUE(readFile(data + "Version.ini").contains("y=2"));
  EXPECT_TRUE(readFile(ini + "Peer/Sub/peer.ini").contains("y=2"));
}

// `Storage` is not in a backup: a restore leaves it. A workstation logged in before the restore
// that closes wrote its settings files from before the restore over it, with fresh times, and
// every later login took them over the restored settings.
TEST_F(DataTest, AWorkstationLoggedInBeforeARestoreWritesNoMirror) {
  TSettings &settings = Settings();
  ASSERT_TRUE(writeFile(settings.Folder_Ini + "Users.ini", "[Before]\nx=1\n"));
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  TBaseSession &base = Session();
  talvenor::test::TScratchRestore restore(base.DBLogin(), name_);
  createStorage(base);  // after the copy: the restore leaves the table as it is
  scalar(QStringLiteral("INSERT INTO `Storage` (`Alias`, `Name`, `Data`, `Modified`) VALUES "
                        "('Data\\\\Ini', 'Users.ini', '[Restored]', '2030-01-01 00:00:00')"));
  const auto mirror = [&] {
    return scalar(QStringLiteral(
                      "SELECT GROUP_CONCAT(`Alias`, '/', `Name`, '=', `Data` ORDER BY `Alias`, `Name`) FROM `Storage`"))
        .toString();
  };
  const QString restored = mirror();
  ASSERT_TRUE(restored.contains(QStringLiteral("[Restored]")));
  restore.Swap();
  // Closing without having been told: the mirror's write is refused whole.
  try {
    Data().SaveAllBaseData();
    ADD_FAILURE() << "the mirror was written";
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), LangText(QStringLiteral("BaseRestored")));
  }
  EXPECT_EQ(mirror(), restored);
  // Told already (the close above, or any write): nothing is even tried.
  ASSERT_TRUE(Session().MustLogInAgain());
  EXPECT_NO_THROW(Data().SaveAllBaseData());
  EXPECT_EQ(mirror(), restored);
  // Logged in again, the mirror is written as before.
  ASSERT_TRUE(TBaseUserStore(Session()).UserLogin(QStringLiteral("Admin"), QString()));
  Data().SaveAllBaseData();
  EXPECT_TRUE(mirror().contains(QStringLiteral("[Before]")));
}
