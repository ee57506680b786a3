// Users, rights, the version check, login and the creation of a new base on the private test
// server.
#include "tests/base/basesessionfixture.h"
#include "base/BaseRecords.h"
#include "base/BaseSchema.h"
#include "base/BaseUserStore.h"

#include "foundation/Language_Functions.h"

#include <mysql.h>

using talvenor::test::applyLogin;
using talvenor::test::BaseSessionTest;
using talvenor::test::uniqueBaseName;
using talvenor::test::userIdOrNew;

namespace {

// The tests set up state with plain SQL or a record save, then run login, version check or user
// saving, and compare what the session reports with what the tables hold.
class LoginTest : public BaseSessionTest {
protected:
  // The UPDATE has no WHERE clause because a fresh base holds a single row in this table. It goes
  // round the session, so the session is made to read the row again before a version check
  // follows.
  void setSetting(const QString &type, const QString &version) {
    scalar(QStringLiteral("UPDATE `Setting` SET `DB_Type` = :T, `DB_Version` = :V"), {"T", type, "V", version});
    session_.ReadSetting();
  }
  /// Every row of table User as text, to see that nothing wrote it.
  QString users() {
    // Ordering by identifier makes two snapshots comparable as plain strings. CONCAT_WS drops NULL
    // values, so the empty field in "2|Admin||1|1" shows a password stored as empty text, not as
    // NULL. With no users at all the result is NULL, read here as an empty string.
    return scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', `User_Id`, `User_Name`, `Password`, `Admin`, "
                                 "`Allow_Settings`) ORDER BY `User_Id`) FROM `User`"))
        .toString();
  }
  // The two rights matter to the login test, which expects urSettings to be present and urDelFile
  // to be absent after the login.
  void addUser(const QString &name, const QString &password, bool admin) {
    TBaseUser user;
    user.Name = name;
    user.NewPassword = password;
    user.IsAdmin = admin;
    user.Rights = TBaseUserRights{urAddFile, urSettings};
    TBaseRecords(session_).SaveBaseData(user);
  }
};

}  // namespace

TEST_F(LoginTest, AFreshBaseHoldsItsFirstRows) {
  // IFNULL puts "-" in place of a NULL, which CONCAT_WS would otherwise leave out. Without it the
  // expected row would shrink to three fields, and a missing parent could not be told from a
  // missing folder.
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', `Partition_Id`, `Partition_Name`, "
                                  "IFNULL(`Partition_FId`, '-'), IFNULL(`Partition_Folder`, '-'), `Partition_Synch`)) "
                                  "FROM `Partition`"))
                .toString(),
            "2|" + LangText("Primary") + "|-|-|0");
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', `Fade_Id`, `Fade_Name`, "
                                  "IFNULL(`Fade_Personal`, '-'))) FROM `Fade`"))
                .toString(),
            "2|Default|-");
  // This comparison comes before the local variable named users is declared below, which hides the
  // helper of the same name from there on.
  EXPECT_EQ(users(), "2|Admin||1|1");
  // The count in the same row proves that the table holds one row: the last "1" is COUNT(*), not a
  // column.
  EXPECT_EQ(
      scalar(QStringLiteral("SELECT CONCAT_WS('|', `DB_Type`, `DB_Version`, COUNT(*)) FROM `Setting`")).toString(),
      "talvenor|3.1.0|1");
  // The identifier the session keeps for the first administrator must be that of the stored row, 2
  // in the snapshot above.
  EXPECT_EQ(session_.DefaultAdmin().DBID.AsInteger(), 2);

  TBaseUserList users;
  TBaseUserStore(session_).LoadUsers(users);
  ASSERT_EQ(users.Count(), 1);
  const auto *admin = users.Items(0);
  EXPECT_TRUE(static_cast<const TBaseUser *>(admin)->IsAdmin);
  EXPECT_EQ(static_cast<const TBaseUser *>(admin)->Rights, AllBaseUserRights());
  EXPECT_NO_THROW(TBaseSchema(session_).CheckVersion());
}

TEST_F(LoginTest, CheckVersionAcceptsThreeZeroToThreeOneZero) {
  // The refused versions 2.9.9 and 3.1.1 lie one step outside the accepted range on either side.
  // "3.1" shows that a missing third part is accepted, and "TALVENOR" that letter case in the type
  // does not count. The last two rows have a version in range and fail by their type alone.
  const struct {
    const char *type, *version;
    bool passes;
  } cases[] = {
      {"talvenor", "3.0.0", true}, {"talvenor", "3.0.5", true},  {"talvenor", "3.1", true},
      {"TALVENOR", "3.1.0", true}, {"talvenor", "2.9.9", false}, {"talvenor", "3.1.1", false},
      {"talvenor", "4.0", false},  {"talvenor", "", false},      {"pellucar", "3.1.0", false},
      {"other", "3.1.0", false},
  };
  // Set before the loop, since the expected message below is formatted from the same text. The
  // three places take the base's name, its stored version and the newest version accepted, so the
  // check for name_ in the message has something to find.
  LanguageManager().SetVar("Error.BaseIsNotSupported", "The base \"%s\" of version %s is not supported: this program "
                                                       "opens versions 3.0.0 to %s");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.version);
    setSetting(c.type, c.version);
    // A case reaches either the line after CheckVersion or the handler. A wrongly accepted version
    // therefore fails at EXPECT_TRUE, and a wrongly refused one at EXPECT_FALSE.
    try {
      TBaseSchema(session_).CheckVersion();
      EXPECT_TRUE(c.passes);
    } catch (const Exception &e) {
      EXPECT_FALSE(c.passes);
      // A foreign type gets the same message as a version out of range: for "pellucar" it names
      // version 3.1.0 as unsupported, although that number is also the upper limit.
      EXPECT_EQ(e.message(), LangFormat("Error.BaseIsNotSupported", name_, QString::fromUtf8(c.version), "3.1.0"));
      EXPECT_TRUE(e.message().contains(name_)) << e.message().toStdString();
    }
  }
}

TEST_F(LoginTest, UserLoginChecksNameAndPasswordAndWritesNothing) {
  const QString before = users();
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("Admin", ""));  // the fresh base's administrator
  EXPECT_TRUE(session_.BaseUser().IsAdmin);
  // The order counts: the administrator is still logged in from the call above, so this shows that
  // a failed attempt removes the former user and does not leave those rights in force.
  EXPECT_FALSE(TBaseUserStore(session_).UserLogin("Admin", "x"));
  // Cleared by the failed login: nothing of the administrator stays.
  EXPECT_FALSE(session_.UserLoggedIn());
  EXPECT_TRUE(session_.BaseUser().Name.AsString().isEmpty());
  EXPECT_FALSE(session_.BaseUser().IsAdmin);
  EXPECT_TRUE(session_.BaseUser().Rights.isEmpty());
  EXPECT_FALSE(session_.BaseUser().HasRight(urSettings));

  addUser("Олег", "Секрет", false);
  addUser("dj", "Night", false);
  // Taken after both users are saved, so a difference found later can come only from the logins
  // that follow.
  const QString withUsers = users();
  // Login is stricter about names than the column's collation: "DJ" finds "dj", yet "олег" does
  // not find "Олег", though a case-insensitive Unicode collation treats them as equal. Passwords
  // must match in letter case in both alphabets.
  const struct {
    const char *user, *password;
    bool ok;
  } cases[] = {
      {"dj", "Night", true},     {"DJ", "Night", true},  // names ignore the case of A..Z
      {"dj", "night", false},    {"dj", "", false},     {"Олег", "Секрет", true}, {"олег", "Секрет", false},
      {"Олег", "секрет", false}, {"", "", false},       {"nobody", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password);
    EXPECT_EQ(TBaseUserStore(session_).UserLogin(QString::fromUtf8(c.user), QString::fromUtf8(c.password)), c.ok);
    // The session's user must agree with the returned value: an identifier after a success, NULL
    // after a refusal, even when the case before it had logged someone in.
    EXPECT_EQ(session_.BaseUser().DBID.IsNotNull(), c.ok);
  }
  // The last case of the table was refused and left no user in the session, so the login is
  // repeated before the rights are looked at.
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("dj", "Night"));
  EXPECT_FALSE(session_.BaseUser().IsAdmin);
  EXPECT_TRUE(session_.BaseUser().HasRight(urSettings));
  EXPECT_FALSE(session_.BaseUser().HasRight(urDelFile));
  EXPECT_EQ(users(), withUsers);
  // Guards the comparison above: if the snapshot did not change when users were added, its staying
  // equal over the logins would prove nothing.
  EXPECT_NE(before, withUsers);
}

TEST_F(LoginTest, WithoutAStoredAdministratorOnlyAdminGetsIn) {
  scalar(QStringLiteral("DELETE FROM `User`"));
  EXPECT_FALSE(TBaseUserStore(session_).UserLogin("someone", ""));
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("Admin", ""));  // no user at all: "Admin" in memory
  EXPECT_TRUE(session_.BaseUser().IsAdmin);
  // The administrator accepted on an empty table lives in the session alone; the login must not
  // have stored a row for it.
  EXPECT_EQ(count("User"), 0);

  // A stored "Admin" who is no administrator keeps the password but is one while nobody else is.
  addUser("Admin", "pw", false);
  // A second user without the flag makes sure that the fallback depends on no administrator being
  // stored, not on "Admin" being the sole user.
  addUser("clerk", "c", false);
  // The empty password worked while the table was empty. Now that a row named "Admin" exists, its
  // stored password decides.
  EXPECT_FALSE(TBaseUserStore(session_).UserLogin("Admin", ""));
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("Admin", "pw"));
  EXPECT_TRUE(session_.BaseUser().IsAdmin);
  EXPECT_EQ(session_.BaseUser().Rights, AllBaseUserRights());
  // The login raised the user to administrator in the session; the stored flag must still be 0, or
  // the fallback would have become permanent.
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Admin` FROM `User` WHERE `User_Name` = 'Admin'")).toInt(), 0);

  // Once an administrator is stored, the fallback is gone.
  addUser("boss", "b", true);
  // The same name and password are still accepted, but with "boss" stored the session gets the
  // user as the row has it, without the administrator's flag.
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("Admin", "pw"));
  EXPECT_FALSE(session_.BaseUser().IsAdmin);
}

TEST_F(LoginTest, NamesThatDifferOnlyInFourByteCharactersStayApart) {
  // Every text column of a new base compares so; letter case and accents still do not count.
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT `COLLATION_NAME`) FROM information_schema.COLUMNS "
                                  "WHERE `TABLE_SCHEMA` = DATABASE() AND `COLLATION_NAME` IS NOT NULL"))
                .toString(),
            "utf8mb4_unicode_520_ci");
  // Some collations, utf8mb4_general_ci among them, give characters beyond U+FFFF one common
  // weight, so the guitar and the keyboard would count as the same name. The last two rows check
  // that case and accents are still ignored.
  const struct {
    const char *first, *second;
    bool same;
  } cases[] = {
      {"dj \U0001F3B8", "dj \U0001F3B9", false},  // guitar, keyboard
      {"\U0001D11E", "\U0001D122", false},        // two clefs
      {"dj \U0001F3B8", "DJ \U0001F3B8", true},
      {"Caf\u00E9", "cafe", true},
  };
  for (const auto &c : cases) {
    const QString first = QString::fromUtf8(c.first), second = QString::fromUtf8(c.second);
    SCOPED_TRACE((first + " / " + second).toStdString());
    const int id = userIdOrNew(session_, first, "pw");
    // userIdOrNew gives back the identifier of a user whose name matches and makes a new user
    // otherwise, so equal identifiers mean that the server took the two names as one.
    EXPECT_EQ(userIdOrNew(session_, second, "pw") == id, c.same);
  }
  // Artists: one row each, and a lookup finds the right one.
  scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Name`) VALUES (:A), (:B)"),
         {"A", QString::fromUtf8("\U0001F3B8"), "B", QString::fromUtf8("\U0001F3B9")});
  // Both artists are stored, so a comparison that ignored the difference would count 2 here.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Artist` WHERE `Artist_Name` = :A"),
                   {"A", QString::fromUtf8("\U0001F3B9")})
                .toInt(),
            1);
}

TEST_F(LoginTest, PasswordsHashAsTheServerDoesAndAnEmptyNewPasswordKeepsTheHash) {
  // The letter outside ASCII makes the hash depend on the text's encoding, so a match with
  // PASSWORD() shows that the same bytes were hashed.
  const int id = userIdOrNew(session_, "editor", "Pässword");
  EXPECT_GT(id, 2);
  // For a user who exists, the password passed in is not applied: the query below still finds the
  // hash of the first one.
  EXPECT_EQ(userIdOrNew(session_, "editor", "other"), id);
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Password` = PASSWORD(:P) AND `Admin` = 0 AND `Allow_Add_Files` = 0 AND "
                                  "`Allow_Settings` = 0 FROM `User` WHERE `User_Id` = :Id"),
                   {"P", "Pässword", "Id", QString::number(id)})
                .toInt(),
            1);

  TBaseUserList users;
  TBaseUserStore(session_).LoadUsers(users);
  auto *editor = users.FindByDBID(id);
  ASSERT_NE(editor, nullptr);
  // A new password, saved as the users page saves it.
  TBaseUser original;
  // The copy must be taken before the new password is set, because SaveBaseUser receives both the
  // edited record and the one it started from.
  original.Assign(*editor);
  editor->NewPassword = QStringLiteral("Новый");
  ASSERT_TRUE(TBaseUserStore(session_).SaveBaseUser(*editor, &original));
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Password` = PASSWORD(:P) FROM `User` WHERE `User_Id` = :Id"),
                   {"P", "Новый", "Id", QString::number(id)})
                .toInt(),
            1);
  const QString hash =
      scalar(QStringLiteral("SELECT `Password` FROM `User` WHERE `User_Id` = :Id"), {"Id", QString::number(id)})
          .toString();
  // A right is changed so that the save has something to write while NewPassword is empty. The
  // hash read just before must survive that save, and the login below proves that it still belongs
  // to the same password.
  editor->Rights.include(urDelFile);
  editor->NewPassword = QString();
  TBaseRecords(session_).SaveBaseData(*editor);  // edited without a new password
  EXPECT_EQ(scalar(QStringLiteral("SELECT `Password` FROM `User` WHERE `User_Id` = :Id"), {"Id", QString::number(id)})
                .toString(),
            hash);
  EXPECT_TRUE(TBaseUserStore(session_).UserLogin("editor", "Новый"));

  TBaseUserList list;  // CheckAdmin on a list with an "Admin" who is none
  for (const char *name : {"Admin", "x"}) {
    auto *user = list.Add(std::make_unique<TBaseUser>());
    user->Name = QString::fromLatin1(name);
  }
  // The list starts without an administrator. The first call makes the user named "Admin" one and
  // returns it, which raises the count to 1; the second finds an administrator present, changes
  // nothing and returns null.
  EXPECT_EQ(list.CheckAdmin(), list.Items(0));
  EXPECT_EQ(list.CountAdmins(), 1);
  EXPECT_EQ(list.CheckAdmin(), nullptr);
}

// --- A new base ------------------------------------------------------------------------------

namespace {

// Works without a ready base: the session connects to the server alone, and the tests create bases
// under fresh names that are dropped at the end.
class CreateSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    TALVENOR_REQUIRE_DB(env);
    // Stored only after the requirement above has been met. GoogleTest runs TearDown even when
    // SetUp is left early, and an empty user name there tells it that no connection was made.
    env_ = env;
    applyLogin(session_, env);
    session_.Connect(QString());
  }
  void TearDown() override {
    if (!env_.user.isEmpty()) {
      // A test may have left the session inside a base it created, so the session goes back to no
      // base before the names are dropped.
      session_.Connect(QString());
      for (const QString &name : made_)
        session_.DropSchema(name);
    }
  }
  // The name is noted before anything is created under it, so a test that fails half-way is still
  // cleaned up.
  QString newName(const char *prefix = "tnew") { return made_.emplace_back(uniqueBaseName(prefix)); }
  int tables(const QString &base) {
    // A database that does not exist and one without tables both count 0, which is why the tests
    // ask SchemaExists as well.
    session_.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = :B"),
                          QString(), {"B", base});
    return session_.Query().Value(0).toInt();
  }

  talvenor::test::TestDatabase env_;
  TBaseSession session_;
  std::vector<QString> made_;
};

}  // namespace

TEST_F(CreateSchemaTest, ANonEmptyDatabaseIsRefusedAndKept) {
  const QString name = newName();
  TBaseSchema(session_).CreateSchema(nullptr, name);
  const int created = tables(name);
  EXPECT_EQ(created, 19);
  TBaseSession second;
  applyLogin(second, env_);
  second.Connect(QString());
  EXPECT_THROW(TBaseSchema(second).CreateSchema(nullptr, name), Exception);
  EXPECT_TRUE(session_.SchemaExists(name));
  // The refusal must neither add to nor remove from what the first session created.
  EXPECT_EQ(tables(name), created);

  const QString another = newName();  // the same connection makes a second base
  TBaseSchema(session_).CreateSchema(nullptr, another);
  EXPECT_EQ(tables(another), 19);
  EXPECT_EQ(session_.DefaultAdmin().DBID.AsInteger(), 2);
}

TEST_F(CreateSchemaTest, AScriptFailingHalfWayLeavesNothing) {
  // New bases made by a script of the tests' resources.
  TBaseSession broken;
  TBaseSchema brokenSchema(broken);
  // The failing script belongs to this one schema object; the one made for the session "good"
  // further down builds a complete base.
  brokenSchema.SetCreateScriptForTests(QStringLiteral("SQL_CREATE_DB_BROKEN"));
  applyLogin(broken, env_);
  broken.Connect(QString());
  const QString name = newName();
  EXPECT_THROW(brokenSchema.CreateSchema(nullptr, name), Exception);
  EXPECT_FALSE(session_.SchemaExists(name));  // this call made it, so it is gone
  EXPECT_TRUE(broken.DefaultAdmin().DBID.IsNull());

  // A database that existed empty stays, without the tables this call made.
  const QString existing = newName();
  // The second argument fills the place of :Table between the back-quotes. The database is made
  // outside CreateSchema, so the failing call finds it already there and may not drop it.
  session_.ExecuteQuery(QStringLiteral("CREATE DATABASE `:Table`"), existing);
  EXPECT_THROW(brokenSchema.CreateSchema(nullptr, existing), Exception);
  EXPECT_TRUE(session_.SchemaExists(existing));
  EXPECT_EQ(tables(existing), 0);

  // The same empty database then takes a whole base, with a first password set.
  TBaseSession good;
  applyLogin(good, env_);
  good.Connect(QString());
  TBaseSchema(good).CreateSchema(nullptr, existing, QStringLiteral("start"));
  EXPECT_TRUE(TBaseUserStore(good).UserLogin("Admin", "start"));
  // The first password replaces the empty one with which a base made without this argument lets
  // "Admin" in.
  EXPECT_FALSE(TBaseUserStore(good).UserLogin("Admin", ""));
}

TEST_F(CreateSchemaTest, NamesAndRightsAreChecked) {
  // 65 characters: refused before anything is made.
  const QString tooLong = QStringLiteral("t") + QString(64, u'x');
  // "t" and 64 times "x" make 65 characters, one more than a MySQL database name may have.
  EXPECT_THROW(TBaseSchema(session_).CreateSchema(nullptr, tooLong), EDBNameError);
  // Looks for the name cut to 64 characters, to catch a base created under a shortened name.
  EXPECT_FALSE(session_.SchemaExists(tooLong.left(64)));

  // A back-quote is part of the name, nothing more.
  const QString quoted = newName("tq") + QStringLiteral("`x");
  // newName noted the name without its suffix. The entry is replaced so that TearDown drops the
  // base actually created.
  made_.back() = quoted;
  TBaseSchema(session_).CreateSchema(nullptr, quoted);
  EXPECT_TRUE(session_.SchemaExists(quoted));
  EXPECT_EQ(tables(quoted), 19);

  // An account without the right to create databases.
  const QString account = uniqueBaseName("tlim");
  const QString password = QStringLiteral("pw%1").arg(QCoreApplication::applicationPid());
  session_.ExecuteQuery(QStringLiteral("CREATE USER :U@'%' IDENTIFIED BY :P"), QString(),
                        {"U", account, "P", password});
  TBaseSession limited;
  applyLogin(limited, env_, account, password);
  limited.Connect(QString());
  const QString denied = newName();
  // The name is valid, so the refusal comes from the server as EMyError, unlike the EDBNameError
  // of the name that was too long.
  EXPECT_THROW(TBaseSchema(limited).CreateSchema(nullptr, denied), EMyError);
  limited.Disconnect();
  // The account outlives a dropped base, so it is removed here. EXPECT_THROW does not leave the
  // test when it fails, so this line is reached in that case too.
  session_.ExecuteQuery(QStringLiteral("DROP USER :U@'%'"), QString(), {"U", account});
  EXPECT_FALSE(session_.SchemaExists(denied));
}
