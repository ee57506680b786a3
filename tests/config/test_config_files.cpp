// The files of the configuration: Profiles.ini, Users.ini, DBSettings.ini, golden and hostile.
#include "settings_sandbox.h"
#include "tests/support/testsupport.h"

#include "config/Class_Profile.h"
#include "config/Class_UserProp.h"
#include "foundation/KZCrypt.h"

#include <QFile>
#include <QFileInfo>

using talvenor::test::readFile;
using talvenor::test::writeFile;

namespace {

QFileDevice::Permissions ownerOnly() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }

// QFile::permissions also reports what the current user may do, as separate bits. They are masked
// out, otherwise a file readable and writable by its owner alone would not compare equal to
// ownerOnly().
QFileDevice::Permissions modeOf(const QString &file) {
  return QFile::permissions(file) &
         (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
          QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

}  // namespace

class ConfigFiles : public SettingsSandbox {};

TEST_F(ConfigFiles, ProfilesKeepOneDefaultAndSkipInvalidOnes) {
  const QString a = root() + "a/", b = root() + "b/";
  QDir().mkpath(a);
  QDir().mkpath(b);
  // Only B gets a version file, so the versions expected below can come from nowhere but its
  // folder; the profile list itself does not store them.
  writeFile(b + "Version.ini", "[Version]\r\nApplication=3.1.0.7\r\nData=3.1.0\r\n");
  const QString file = root() + "Profiles.ini";
  // Two defaults, the first one's folder missing: the first valid default wins.
  writeFile(file, ("[Profiles]\r\nID=Gone\r\nFolder=" + root() + "gone\r\nDefault=True\r\n\r\nID=A\r\nfolder=" + a +
                   "\r\nDefault=True\r\n\r\nID=B\r\nFolder=" + root() + "b\r\nDefault=true\r\n")
                      .toUtf8());
  TProfileList list;
  ASSERT_TRUE(list.LoadFromFile(file, true));
  ASSERT_EQ(list.Count(), 3);
  const TProfile *gone = list.FindByID("Gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_FALSE(gone->IsValid);
  EXPECT_EQ(list.GetDefaultProfile(), list.FindByID("A"));
  // The file names this folder without a closing slash; loading adds it, and the saved file then
  // shows it too, also for the missing folder of "Gone".
  EXPECT_EQ(list.FindByID("B")->Folder, b);
  EXPECT_EQ(list.FindByID("B")->Version_App, "3.1.0.7");
  EXPECT_EQ(list.FindByID("B")->Version_Data, "3.1.0");
  list.SaveToFile(file);
  // Sorted by name, one default, no validity or versions.
  EXPECT_EQ(readFile(file),
            "\xEF\xBB\xBF" + ("[Profiles]\r\nID=A\r\nFolder=" + a + "\r\nDefault=True\r\n\r\nID=B\r\nFolder=" + b +
                              "\r\n\r\nID=Gone\r\nFolder=" + root() + "gone/\r\n")
                                 .toUtf8());

  // Folders compare exactly; names ignoring case.
  TProfile probe;
  probe.SetID("other");
  probe.Folder = root() + "A/";
  EXPECT_FALSE(list.HasProfile(probe));
  EXPECT_EQ(list.FindByFolder(root() + "A/"), nullptr);
  // A missing closing slash makes no difference to the search, but a different letter case does,
  // as the line before shows.
  EXPECT_EQ(list.FindByFolder(root() + "a"), list.FindByID("A"));
  // The probe still has the unknown folder, so the match can only come from the name: "b" finds
  // "B". Either a known name or a known folder is enough for HasProfile.
  probe.SetID("b");
  EXPECT_TRUE(list.HasProfile(probe));
}

TEST_F(ConfigFiles, HostileProfilesFilesLoadWithoutHarm) {
  const QString file = root() + "Profiles.ini";
  QByteArray huge = "[Profiles]\r\n";
  for (int i = 0; i < 20000; ++i)
    huge += "ID=P" + QByteArray::number(i) + "\r\nFolder=relative/" + QByteArray::number(i) + "\r\n";
  // The first case states its length because it holds zero bytes, at which a plain C string would
  // end.
  const QByteArray cases[] = {
      QByteArray("\xff\xfe\x00junk\x00\x01[[[]]\r\n=\r\n===", 17),
      "[Profiles]\r\nFolder=/\r\nDefault=True\r\n",  // a folder before any ID line belongs to no profile
      "[Profiles]\r\nID=\r\nFolder=\r\nDefault=yes\r\n",
      huge,
  };
  for (const QByteArray &content : cases) {
    writeFile(file, content);
    TProfileList list;
    // The result is not checked, since junk may count as loaded or not. What matters is that
    // loading returns and that no default profile comes out of it.
    list.LoadFromFile(file, true);
    // Relative and empty folders are never valid: they would depend on the working folder.
    EXPECT_EQ(list.GetDefaultProfile(), nullptr);
  }
}

TEST_F(ConfigFiles, RemovingFromDiskOnlyTakesProfileFolders) {
  const QString home = root() + "home/";
  const QString profile = root() + "p/", bare = root() + "bare/", outer = root() + "outer/";
  QDir().mkpath(profile + "Ini");
  QDir().mkpath(bare);
  writeFile(outer + "Version.ini", "[Version]\r\n");
  QDir().mkpath(outer + "inner/Ini");
  writeFile(home + "Version.ini", "[Version]\r\n");
  TProfileList list;
  const auto add = [&list](const QString &id, const QString &folder) {
    auto p = std::make_unique<TProfile>();
    p->SetID(id);
    p->Folder = folder;
    return list.Add(std::move(p));
  };
  // All the profiles are added while this table is built, before the first check. So "outer" is
  // judged with "inner" already in the list, which is the reason for its refusal although it has a
  // Version.ini. The home folder has one as well, so there too the refusal comes from the place
  // and not from a missing mark.
  const struct {
    const char *name;
    TProfile *profile;
    bool allowed;
  } cases[] = {
      {"a profile's folder", add("p", profile), true},
      {"no Version.ini, no Ini/", add("bare", bare), false},
      {"holds another profile", add("outer", outer), false},
      {"the inner one itself", add("inner", outer + "inner/"), true},
      {"home", add("home", home), false},
      {"root", add("root", "/"), false},
      {"the program folder", add("exe", root()), false},
      {"relative", add("rel", "p/"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.MayRemoveFolder(*c.profile, root()), c.allowed);
  }
}

TEST_F(ConfigFiles, UsersFileIsGoldenAndOwnerOnly) {
  const QString file = root() + "Ini/Users.ini";
  TUserPropList users;
  auto none = std::make_unique<TUserProp>();
  none->SetID("Guest");
  users.Add(std::move(none));
  auto all = std::make_unique<TUserProp>();
  all->SetID("Chief");
  all->Password = "s3cret";
  // Added out of order on purpose: the file must list the rights in a fixed order, Admin, AddData,
  // EditData, DeleteData, whatever the order of the calls.
  for (TUserAccess a : {uaDeleteData, uaAdmin, uaEditData, uaAddData})
    all->AddAccess(a);
  users.Add(std::move(all));
  // The Ini folder does not exist yet, so saving has to create it before it can write the file.
  users.SaveToFile(file);
  EXPECT_EQ(modeOf(file), ownerOnly());
  const QByteArray text = readFile(file);
  // The text is compared from both ends, leaving out the scrambled password between them. Chief
  // stands before Guest although it was added later, because the list is written sorted by name.
  EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF[Users]\r\nID=Chief\r\nPassword=")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("\r\nAccess=Admin\r\nAccess=AddData\r\nAccess=EditData\r\nAccess=DeleteData\r\n\r\n"
                            "ID=Guest\r\nPassword=\r\n"))
      << text.toStdString();
  EXPECT_FALSE(text.contains("s3cret"));

  TUserPropList loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  ASSERT_EQ(loaded.Count(), 2);
  TUserProp *chief = loaded.FindByID("Chief");
  ASSERT_NE(chief, nullptr);
  EXPECT_EQ(chief->Password, "s3cret");
  EXPECT_EQ(loaded.FindAdmin(), chief);
  // The password is no report variable.
  EXPECT_FALSE(chief->ReportValueOf("Password").isValid());
  EXPECT_FALSE(chief->ReportValueOf("User.Password", "User").isValid());
  // With a prefix given, a variable is found only under its full name: "User.ID" answers, a bare
  // "ID" does not. The password stays hidden in both forms.
  EXPECT_EQ(chief->ReportValueOf("User.ID", "User").toString(), "Chief");
  EXPECT_FALSE(chief->ReportValueOf("ID", "User").isValid());
}

TEST_F(ConfigFiles, UserRightsAndJunk) {
  EXPECT_EQ(UserAccessFromString("aDmIn"), uaAdmin);
  EXPECT_EQ(UserAccessFromString("Root"), uaUnknown);
  EXPECT_THROW(UserAccessToString(uaUnknown), Exception);
  const QString file = root() + "Users.ini";
  writeFile(file,
            "[Users]\r\nID=A\r\nAccess=admin\r\nAccess=Root\r\nPassword=@@broken@@\r\n\r\nID=B\r\nAccess=EditData\r\n");
  TUserPropList users;
  users.LoadFromFile(file);
  ASSERT_EQ(users.Count(), 2);
  EXPECT_TRUE(users.Items(0)->IsAdmin());
  // The unknown right "Root" is dropped without losing the rest of the user, and a password that
  // cannot be unscrambled becomes empty instead of raising an error.
  EXPECT_EQ(users.Items(0)->FAccess, (TUserAccessSet{uaAdmin}));
  EXPECT_EQ(users.Items(0)->Password, "");
  EXPECT_TRUE(users.Items(1)->Allow(uaEditData));
  EXPECT_FALSE(users.Items(1)->Allow(uaAddData));
}

TEST_F(ConfigFiles, StartUpAddsTheAdministratorOnlyWhenNoneIs) {
  const QString data = root() + "d/";
  const struct {
    const char *name;
    QByteArray users;
    QStringList ids;
  } cases[] = {
      {"no file", {}, {"Admin"}},
      {"empty file", "", {"Admin"}},
      {"no administrator", "[Users]\r\nID=Ann\r\nAccess=AddData\r\n", {"Ann", "Admin"}},
      {"an administrator", "[Users]\r\nID=Boss\r\nAccess=Admin\r\n", {"Boss"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data).removeRecursively();
    QDir().mkpath(data + "Ini");
    // A null array means that no file is written, an empty one that an empty file is. The first
    // two cases differ only in this, so testing isEmpty() here would merge them.
    if (!c.users.isNull())
      writeFile(data + "Ini/Users.ini", c.users);
    start({"/Data=" + data});
    TUserPropList &users = *DataPtr()->Users;
    QStringList ids;
    for (TUserProp *u : users)
      ids << u->ID();
    // The added administrator goes to the end of the list, unsorted: Ann, then Admin.
    EXPECT_EQ(ids, c.ids);
    EXPECT_FALSE(DataPtr()->Load(dtUser));  // loaded once
    EXPECT_TRUE(Settings().HasAccess(uaAddData));
    // Freed before the file is read again, so that a write made while shutting down would show up
    // too.
    FreeGlobals();
    // Nothing writes Users.ini.
    EXPECT_EQ(readFile(data + "Ini/Users.ini"), c.users.isNull() ? QByteArray("<missing>") : c.users);
  }
}

TEST_F(ConfigFiles, DBSettingsGoldenDefaultsAndHostileValues) {
  const QString data = root() + "d/";
  QDir().mkpath(data);
  TSettings &s = start({"/Data=" + data});
  // Nothing is stored yet and the sandbox has cleared the TALVENOR_DB_ variables, so these are the
  // built-in defaults.
  s.LoginSettingsLoad();
  EXPECT_EQ(s.DBLogin.Host, "localhost");
  EXPECT_EQ(s.DBLogin.Port, 3306);
  EXPECT_EQ(s.DBLogin.User, "root");
  EXPECT_EQ(s.DBLogin.Password, "");
  EXPECT_EQ(s.Login_Base, "talvenor");
  EXPECT_FALSE(s.Login_Auto);

  s.DBLogin.Password = "pw";
  s.Login_User = "editor";
  s.Login_Password = "hidden";
  s.LoginSettingsSave();
  const QString file = data + "DBSettings.ini";
  EXPECT_EQ(modeOf(file), ownerOnly());
  const QByteArray text = readFile(file);
  // Without automatic login the user's password is left out of the file, though it is set in
  // memory. After Login_Auto is switched on below, the same password is stored and comes back.
  EXPECT_TRUE(text.contains("[Base]\r\nAutoLogin=0\r\nLastOpenBase=talvenor\r\nPassword=\r\nUserName=editor\r\n"));
  // The scramble is salted: its text differs each time, so only its place is fixed here.
  EXPECT_TRUE(text.contains("[DBServer]\r\nMySqlHost=localhost\r\nMySqlPassword="));
  EXPECT_TRUE(text.contains("\r\nMySqlPort=3306\r\nMySqlUser=root\r\n"));
  EXPECT_FALSE(text.contains("MySqlPassword=pw"));
  EXPECT_FALSE(text.contains("hidden"));
  s.Login_Auto = true;
  s.LoginSettingsSave();
  s.Login_Password.clear();
  s.LoginSettingsLoad();
  EXPECT_EQ(s.Login_Password, "hidden");
  EXPECT_EQ(s.DBLogin.Password, "pw");

  // Missing keys take the private server's login from the environment.
  qputenv("TALVENOR_DB_HOST", "127.0.0.9");
  qputenv("TALVENOR_DB_PORT", "3310");
  qputenv("TALVENOR_DB_USER", "tester");
  qputenv("TALVENOR_DB_PASSWORD", "envpw");
  // A key that is present but unusable falls back to the built-in default and not to the
  // environment: "abc", -1 and 70000 all give 3306 although the variable says 3310. Only a missing
  // key takes the variable, so an empty MySqlPassword means no password, while an absent one gives
  // "envpw". Spaces before a number are ignored.
  const struct {
    QByteArray server;
    int port;
    QString password;
  } cases[] = {
      {"", 3310, "envpw"},
      {"MySqlPort=abc\r\nMySqlPassword=\r\n", 3306, ""},
      {"MySqlPort=-1\r\nMySqlPassword=!!not scrambled!!\r\n", 3306, ""},
      {"MySqlPort=70000\r\n", 3306, "envpw"},
      {"MySqlPort= 3307\r\n", 3307, "envpw"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server.toStdString());
    writeFile(file, "[DBServer]\r\n" + c.server);
    s.LoginSettingsLoad();
    EXPECT_EQ(s.DBLogin.Port, c.port);
    EXPECT_EQ(s.DBLogin.Password, c.password);
    EXPECT_EQ(s.DBLogin.Host, "127.0.0.9");
    EXPECT_EQ(s.DBLogin.User, "tester");
  }
  // One line of a mebibyte of control characters stands before the section; the reader must get
  // past it and still find AutoLogin.
  writeFile(file, QByteArray(1 << 20, '\x01') + "\r\n[Base]\r\nAutoLogin=1\r\n");
  s.LoginSettingsLoad();
  EXPECT_TRUE(s.Login_Auto);
}
