// Two workstations saving records of one base, as two sessions on the private server: a record
// saved from a list read before the other workstation changed, renamed or deleted its row, a
// value list renumbered over the other's rename, and names the other stored meanwhile.
#include "base/BaseArtist.h"
#include "base/BaseReference.h"
#include "base/BaseReferenceNameLock.h"
#include "base/BasePartitionTree.h"
#include "base/BaseRecords.h"
#include "base/BaseUserStore.h"
#include "foundation/Language_Functions.h"
#include "tests/base/basesessionfixture.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

using talvenor::test::BaseSessionTest;

namespace {

class RecordSaves : public BaseSessionTest {
protected:
  void SetUp() override {
    BaseSessionTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    other_.SetDBLogin(session_.DBLogin());
    other_.Connect(name_);
  }
  void TearDown() override {
    other_.Disconnect();
    BaseSessionTest::TearDown();
  }

  /// A statement of the other workstation, committed at once.
  void otherExec(const QString &sql) {
    auto lock = other_.Lock();
    other_.ExecuteRaw(sql.toUtf8());
  }
  /// The table's list as this workstation loads it.
  std::unique_ptr<TBaseDataListCommon> loaded(TBaseTableType table) {
    std::unique_ptr<TBaseDataListCommon> list;
    switch (table) {
    case tblArtist: list = std::make_unique<TBaseArtistList>(); break;
    case tblFade: list = std::make_unique<TBaseFadeList>(); break;
    case tblUser: list = std::make_unique<TBaseUserList>(); break;
    case tblPartition: list = std::make_unique<TBasePartitions>(); break;
    default: list = std::make_unique<TBaseStyleList>(); break;
    }
    TBaseRecords(session_).LoadBaseDataList(*list);
    return list;
  }
  /// Saves Edited, read as Read, the way the record's window does.
  void save(TBaseData &Edited, const TBaseData &Read) {
    if (Edited.Table == tblUser)
      TBaseUserStore(session_).SaveBaseUser(static_cast<TBaseUser &>(Edited), &static_cast<const TBaseUser &>(Read));
    else if (Edited.Table == tblPartition)
      TBasePartitionTree(session_).UpdatePartition(static_cast<TBasePartition &>(Edited),
                                                   static_cast<const TBasePartition &>(Read));
    else
      TBaseRecords(session_).SaveBaseData(Edited, Read);
  }

  TBaseSession other_;
};

QString title(const char *caption, const char *name) {
  return QStringLiteral("%1 \"%2\"").arg(LangText(QString::fromLatin1(caption)), QString::fromLatin1(name));
}

}  // namespace

// Each case: this workstation reads the row, the other changes it, this one saves its edit of the
// list's copy. Only the columns this user changed are written; a column both changed, a row gone
// or a name another row holds refuses the save by the record's name, in the user's language.
TEST_F(RecordSaves, ASaveFromAnOlderListWritesOnlyWhatThisUserChanged) {
  // clang-format off
  struct Case {
    const char *what;
    TBaseTableType table;
    int id;
    const char *seed, *theirs;
    std::function<void(TBaseData &)> edit;
    const char *stored;  // a statement whose value shows the row after the save
    const char *expected;
    std::function<QString()> refusal;  // the message of a refused save; none: saved
  } cases[] = {
      {"an artist renamed here, its comment changed there", tblArtist, 51,
       "INSERT INTO Artist (Artist_Id, Artist_Name, Artist_Comment) VALUES (51, 'Art', 'c0')",
       "UPDATE Artist SET Artist_Comment = 'theirs' WHERE Artist_Id = 51",
       [](TBaseData &r) { r.Name = QStringLiteral("Art2"); },
       "SELECT CONCAT(Artist_Name, '|', Artist_Comment) FROM Artist WHERE Artist_Id = 51", "Art2|theirs", {}},
      {"a preset's colour changed here, its fade-in length there", tblFade, 52,
       "INSERT INTO Fade (Fade_Id, Fade_Name, Fade_InLength, Fade_Color) VALUES (52, 'Soft', 100, 1)",
       "UPDATE Fade SET Fade_InLength = 500 WHERE Fade_Id = 52",
       [](TBaseData &r) { static_cast<TBaseFade &>(r).Fade.Color = TColor(2); },
       "SELECT CONCAT(Fade_InLength, '|', Fade_Color) FROM Fade WHERE Fade_Id = 52", "500|2", {}},
      {"a right ticked here, a new password and a right taken away there", tblUser, 53,
       "INSERT INTO User (User_Id, User_Name, Password, Admin, Allow_Add_Files, Allow_Delete_Files, "
       "Allow_Edit_Files) VALUES (53, 'Editor', 'old', 0, 1, 1, 0)",
       "UPDATE User SET Password = 'new', Allow_Delete_Files = 0 WHERE User_Id = 53",
       [](TBaseData &r) { static_cast<TBaseUser &>(r).Rights.include(urEditFile); },
       "SELECT CONCAT(Password, '|', Allow_Add_Files, Allow_Delete_Files, Allow_Edit_Files) FROM User "
       "WHERE User_Id = 53",
       "new|101", {}},
      {"a partition renamed here, moved to another folder there", tblPartition, 54,
       "INSERT INTO `Partition` (Partition_Id, Partition_Name, Partition_Folder, Partition_Synch) "
       "VALUES (54, 'Jazz', '/m/Old/', 1)",
       "UPDATE `Partition` SET Partition_Folder = '/m/New/' WHERE Partition_Id = 54",
       [](TBaseData &r) { r.Name = QStringLiteral("Modern jazz"); },
       "SELECT CONCAT(Partition_Name, '|', Partition_Folder) FROM `Partition` WHERE Partition_Id = 54",
       "Modern jazz|/m/New/", {}},
      // A flag is written as a boolean and read back as a number: still one value.
      {"a user made an administrator here, a right taken away there", tblUser, 61,
       "INSERT INTO User (User_Id, User_Name, Password, Admin, Allow_Add_Files) VALUES (61, 'Chief', 'pw', 0, 1)",
       "UPDATE User SET Allow_Add_Files = 0 WHERE User_Id = 61", [](TBaseData &r) { static_cast<TBaseUser &>(r).IsAdmin = true; },
       "SELECT CONCAT(Admin, '|', Allow_Add_Files) FROM User WHERE User_Id = 61", "1|0", {}},
      {"a partition's synchronisation ticked off here, renamed there", tblPartition, 62,
       "INSERT INTO `Partition` (Partition_Id, Partition_Name, Partition_Folder, Partition_Synch) "
       "VALUES (62, 'Pop', '/m/Pop/', 1)",
       "UPDATE `Partition` SET Partition_Name = 'Pop music' WHERE Partition_Id = 62",
       [](TBaseData &r) { static_cast<TBasePartition &>(r).Sync = false; },
       "SELECT CONCAT(Partition_Name, '|', Partition_Synch) FROM `Partition` WHERE Partition_Id = 62", "Pop music|0", {}},
      {"a name changed in letter case on both", tblStyle, 55, "INSERT INTO Style (Style_Id, Style_Name) VALUES (55, 'rock')",
       "UPDATE Style SET Style_Name = 'ROCK' WHERE Style_Id = 55", [](TBaseData &r) { r.Name = QStringLiteral("Rock"); },
       "SELECT Style_Name FROM Style WHERE Style_Id = 55", "ROCK",
       [] {
         return LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"), title("Data_Style", "rock"),
                           LangText(QStringLiteral("SaveConflict.Field.Name")));
       }},
      {"a password typed on both", tblUser, 56,
       "INSERT INTO User (User_Id, User_Name, Password, Admin) VALUES (56, 'Guest', 'old', 0)",
       "UPDATE User SET Password = 'new' WHERE User_Id = 56",
       [](TBaseData &r) { static_cast<TBaseUser &>(r).NewPassword = QStringLiteral("mine"); },
       "SELECT Password FROM User WHERE User_Id = 56", "new",
       [] {
         return LangFormat(QStringLiteral("Error.Record.ChangedMeanwhile"), title("Data_User", "Guest"),
                           LangText(QStringLiteral("SaveConflict.Field.Password")));
       }},
      {"a style deleted there", tblStyle, 57, "INSERT INTO Style (Style_Id, Style_Name) VALUES (57, 'Soul')",
       "DELETE FROM Style WHERE Style_Id = 57", [](TBaseData &r) { r.Name = QStringLiteral("Soul music"); },
       "SELECT COUNT(*) FROM Style WHERE Style_Name LIKE 'Soul%'", "0",
       [] { return LangFormat(QStringLiteral("Error.Record.Deleted"), title("Data_Style", "Soul")); }},
      {"renamed to a name stored there", tblStyle, 58, "INSERT INTO Style (Style_Id, Style_Name) VALUES (58, 'Blues')",
       "INSERT INTO Style (Style_Name) VALUES ('Jazz')", [](TBaseData &r) { r.Name = QStringLiteral("jazz "); },
       "SELECT GROUP_CONCAT(Style_Name ORDER BY Style_Id) FROM Style WHERE Style_Name IN ('Blues', 'Jazz')",
       "Blues,Jazz",
       [] {
         return LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")),
                           QStringLiteral("jazz "));
       }},
  };
  // clang-format on
  for (const QString &locale : {QStringLiteral("ENG"), QStringLiteral("RUS")}) {
    LanguageManager().ChangeLocale(locale);
    for (const Case &c : cases) {
      SCOPED_TRACE(locale.toStdString() + ": " + c.what);
      scalar(QString::fromUtf8(c.seed));
      const std::unique_ptr<TBaseDataListCommon> list = loaded(c.table);
      const TBaseData *read = list->FindByDBID(TInteger(c.id));
      ASSERT_NE(read, nullptr);
      std::unique_ptr<TAbstractData> item = list->NewItem();
      auto &edited = static_cast<TBaseData &>(*item);
      edited.Assign(*read);
      c.edit(edited);
      otherExec(QString::fromUtf8(c.theirs));
      QString refused;
      try {
        save(edited, *read);
      } catch (const Exception &e) {
        refused = e.message();
      }
      EXPECT_EQ(refused, c.refusal ? c.refusal() : QString());
      EXPECT_EQ(scalar(QString::fromUtf8(c.stored)).toString(), QString::fromUtf8(c.expected));
      EXPECT_FALSE(session_.InTransaction());
      // The next language runs the case again on rows of its own.
      scalar(QStringLiteral("DELETE FROM `%1` WHERE `%1_Id` >= 51").arg(TBaseTableType::GetTableName(c.table)));
      scalar(QStringLiteral("DELETE FROM Style WHERE Style_Name = 'Jazz'"));
    }
  }
  LanguageManager().ChangeLocale(QStringLiteral("ENG"));
}

// The rows of a value list moved on this workstation after another one renamed one of them: the
// renumbering writes the order alone.
TEST_F(RecordSaves, RenumberingAnOlderValueListWritesTheOrderOnly) {
  scalar(QStringLiteral("INSERT INTO Mood (Mood_Id, Mood_Name, Mood_Value) VALUES (1, 'calm', 0), (2, 'sad', 1), "
                        "(3, 'wild', 2)"));
  TBaseMoodList moods;
  TBaseRecords(session_).LoadBaseDataList(moods);
  otherExec(QStringLiteral("UPDATE Mood SET Mood_Name = 'melancholic' WHERE Mood_Id = 2"));
  otherExec(QStringLiteral("UPDATE Mood SET Mood_Name = 'furious' WHERE Mood_Id = 3"));
  // "calm" moves down past "sad", as the list's arrows move it; "wild" is placed first.
  moods.Exchange(0, 1);
  moods.Exchange(1, 2);
  moods.Exchange(0, 1);
  TBaseRecords(session_).NormalizeValueTable(&moods);
  EXPECT_EQ(scalar(QStringLiteral("SELECT GROUP_CONCAT(Mood_Name ORDER BY Mood_Value) FROM Mood")).toString(),
            "furious,melancholic,calm");
}

// Names another workstation stored meanwhile, looked for in the base as the name column's
// collation compares them, are refused in the user's language; a personal fade's name is no
// preset's.
TEST_F(RecordSaves, ANameStoredMeanwhileIsNotStoredTwice) {
  struct Case {
    const char *what;
    const char *theirs;
    std::function<void()> mine;
    const char *count;  // rows of the name after the save
    int rows;
    std::function<QString()> refusal;
  } cases[] = {
      {"a style", "INSERT INTO Style (Style_Name) VALUES ('Jazz')",
       [this] {
         TBaseStyle style;
         style.Name = QStringLiteral("JAZZ");
         TBaseRecords(session_).SaveBaseData(style);
       },
       "SELECT COUNT(*) FROM Style", 1,
       [] {
         return LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")),
                           QStringLiteral("JAZZ"));
       }},
      {"a user", "INSERT INTO User (User_Name, Password, Admin) VALUES ('Ed', '', 0)",
       [this] {
         TBaseUser user;
         user.Name = QStringLiteral("ed");
         TBaseUserStore(session_).SaveBaseUser(user);
       },
       "SELECT COUNT(*) FROM User WHERE User_Name = 'ed'", 1,
       [] { return LangFormat(QStringLiteral("BaseUserExists"), QStringLiteral("ed")); }},
      {"a preset named as a personal fade",
       "INSERT INTO Fade (Fade_Name, Fade_Personal) VALUES ('Soft', 1)",
       [this] {
         TBaseFade preset;
         preset.Name = QStringLiteral("Soft");
         TBaseRecords(session_).SaveBaseData(preset);
       },
       "SELECT COUNT(*) FROM Fade WHERE Fade_Name = 'Soft'",
       2,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    otherExec(QString::fromUtf8(c.theirs));
    QString refused;
    try {
      c.mine();
    } catch (const Exception &e) {
      refused = e.message();
    }
    EXPECT_EQ(refused, c.refusal ? c.refusal() : QString());
    EXPECT_EQ(scalar(QString::fromUtf8(c.count)).toInt(), c.rows);
  }
}

// The other workstation stores the name inside its save, holding the names' lock to its commit:
// this workstation's save of the name in any spelling its column holds equal (another case, a
// final space of another width, a space and a character weighted as nothing) waits for it and
// then sees the name, on a reference page's Add and on the users page's Add.
TEST_F(RecordSaves, ANameStoredAtTheSameMomentIsSeenAfterTheOthersCommit) {
  const QString mySession = scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
  TBaseSession watch;
  watch.SetDBLogin(session_.DBLogin());
  watch.Connect(name_);
  struct Case {
    TBaseTableType table;
    QString theirs, mine;
  } cases[] = {
      {tblStyle, QStringLiteral("Jazz"), QStringLiteral("Jazz")},
      {tblStyle, QStringLiteral("Jazz"), QStringLiteral("JAZZ\u00a0")},
      {tblStyle, QStringLiteral("Jazz"), QStringLiteral("jazz\u3000")},
      {tblStyle, QStringLiteral("Jazz"), QStringLiteral("Jazz \u200b")},
      {tblUser, QStringLiteral("abba"), QStringLiteral("ABBA\u202f")},
      {tblUser, QStringLiteral("abba"), QStringLiteral("ABBA \ufeff")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mine.toStdString());
    const bool user = c.table == tblUser;
    TBaseStyle jazz;
    TBaseUser theirs;
    TBaseData &held = user ? static_cast<TBaseData &>(theirs) : jazz;
    held.Name = c.theirs;
    auto lock = std::make_unique<TReferenceNameLock>(other_, NameOf(held));
    otherExec(QStringLiteral("START TRANSACTION"));
    otherExec(user ? QStringLiteral("INSERT INTO User (User_Name, Password, Admin) VALUES (%1, '', 0)")
                         .arg(TDBQuery::SQLLiteral(c.theirs))
                   : QStringLiteral("INSERT INTO Style (Style_Name) VALUES (%1)").arg(TDBQuery::SQLLiteral(c.theirs)));
    // The other side commits once this side waits for the lock (asked through a third session:
    // the waiting one holds its connection, and its lock, which DBLogin takes too).
    QString refused;
    std::atomic<bool> done{false};
    std::thread mine([&] {
      try {
        if (user) {
          TBaseUser added;  // added on the users page
          added.Name = c.mine;
          TBaseUserStore(session_).SaveBaseUser(added);
        } else {
          TBaseStyle style, none;  // added on a reference page: as read, nothing
          style.Name = c.mine;
          TBaseRecords(session_).SaveBaseData(style, none);
        }
      } catch (const Exception &e) {
        refused = e.message();
      }
      done = true;
    });
    const bool waited = talvenor::test::waitFor(
        [&] {
          if (done)
            return true;
          auto lock = watch.Lock();
          watch.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND "
                                            "INFO LIKE '%GET_LOCK%'")
                                 .arg(mySession),
                             QString());
          return watch.Query().Value(0).toInt() > 0;
        },
        60000);
    otherExec(QStringLiteral("COMMIT"));
    lock.reset();
    mine.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(refused,
              user ? LangFormat(QStringLiteral("BaseUserExists"), c.mine)
                   : LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")), c.mine));
    EXPECT_EQ(scalar(user ? QStringLiteral("SELECT COUNT(*) FROM User WHERE User_Name = 'abba'")
                          : QStringLiteral("SELECT COUNT(*) FROM Style"))
                  .toInt(),
              1);
    otherExec(user ? QStringLiteral("DELETE FROM User WHERE User_Name = 'abba'") : QStringLiteral("DELETE FROM Style"));
  }
}

// The other workstation stores a user's name in a way no lock of this workstation covers (a
// program that spells the locks otherwise), its row held to its commit: this workstation's Add
// of the name waits for that row, and is refused in the program's own words, not the server's.
TEST_F(RecordSaves, AUserStoredOutsideTheNamesLockIsRefusedInTheUsersLanguage) {
  const QString mySession = scalar(QStringLiteral("SELECT CONNECTION_ID()")).toString();
  TBaseSession watch;
  watch.SetDBLogin(session_.DBLogin());
  watch.Connect(name_);
  otherExec(QStringLiteral("START TRANSACTION"));
  otherExec(QStringLiteral("INSERT INTO User (User_Name, Password, Admin) VALUES ('abba', '', 0)"));
  QString refused;
  std::atomic<bool> done{false};
  std::thread mine([&] {
    TBaseUser added;
    added.Name = QStringLiteral("ABBA ");
    try {
      TBaseUserStore(session_).SaveBaseUser(added);
    } catch (const Exception &e) {
      refused = e.message();
    }
    done = true;
  });
  // This side's insert waits for the other's row of the name.
  const bool waited = talvenor::test::waitFor(
      [&] {
        if (done)
          return true;
        auto lock = watch.Lock();
        watch.ExecuteQuery(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND "
                                          "INFO LIKE 'INSERT INTO%User%'")
                               .arg(mySession),
                           QString());
        return watch.Query().Value(0).toInt() > 0;
      },
      60000);
  otherExec(QStringLiteral("COMMIT"));
  mine.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(done && refused.isEmpty());
  EXPECT_EQ(refused, LangFormat(QStringLiteral("BaseUserExists"), QStringLiteral("ABBA ")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM User WHERE User_Name = 'abba'")).toInt(), 1);
}

// A reference page's rename of a logged-in user: the new name is looked up in the statement that
// locks the row, under the lock of that name alone, and no write reads the server's catalogue. A
// name another row holds in another letter case still refuses it.
TEST_F(RecordSaves, ARenameLooksItsNameUpWithTheRowItLocks) {
  ASSERT_TRUE(TBaseUserStore(session_).UserLogin(QStringLiteral("Admin"), QString()));
  otherExec(QStringLiteral("INSERT INTO `Style` (`Style_Name`) VALUES ('Jazz'), ('Blues')"));
  const auto readStyle = [&](const char *name, TBaseStyle &style) {
    style.DBID =
        scalar(QStringLiteral("SELECT `Style_Id` FROM `Style` WHERE `Style_Name` = '%1'").arg(QLatin1String(name)))
            .toInt();
    style.Name = QString::fromLatin1(name);
  };
  struct Case {
    const char *from, *to;
    bool refused;
  };
  for (const Case c : {Case{"Blues", "Swing", false}, Case{"Swing", "JAZZ", true}}) {
    SCOPED_TRACE(c.to);
    TBaseStyle read, renamed;
    readStyle(c.from, read);
    renamed.Assign(read);
    renamed.Name = QString::fromLatin1(c.to);
    QString refusal;
    const QList<QByteArray> sent = talvenor::test::statementsOf(session_, [&] {
      try {
        TBaseRecords(session_).SaveBaseData(renamed, read);
      } catch (const Exception &e) {
        refusal = e.message();
      }
    });
    const std::string all = sent.join('\n').toStdString();
    std::cout << "[ statements ] a rename to " << c.to << ": " << sent.size() << std::endl;
    using talvenor::test::matching;
    EXPECT_EQ(matching(sent, QStringLiteral("GET_LOCK")), 1) << all;
    EXPECT_EQ(matching(sent, QStringLiteral("FROM `Style`( FORCE INDEX \\(`StyleName`\\))? WHERE `Style_Name`")), 1)
        << all;
    EXPECT_EQ(matching(sent, QStringLiteral(
                                 "FROM `Style`( FORCE INDEX \\(`StyleName`\\))? WHERE `Style_Name`.* FOR UPDATE$")),
              1)
        << all;
    EXPECT_EQ(matching(sent, QStringLiteral("information_schema")), 0) << all;
    EXPECT_EQ(refusal, c.refused ? LangFormat(QStringLiteral("BaseDataExists"), LangText(QStringLiteral("Data_Style")),
                                              QLatin1String(c.to))
                                 : QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM `Style` WHERE `Style_Name` = 'Swing'")).toInt(), 1);
  }
}
