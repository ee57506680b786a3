// Several files edited at once, on the private test server: which values count as common, the
// one statement the marked values give, and the rows after it ran.
#include "base/BaseFileGroup.h"
#include "base/BaseFileStore.h"
#include "base/BaseRecords.h"

#include "foundation/Language_Functions.h"
#include "tests/base/basesessionfixture.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

using talvenor::test::BaseSessionTest;

namespace {

// Fixture for tests that edit several file records as one group. Four fixed rows go into the table
// and are read back into files_; a test adds some of those records to a TBaseFileGroup, sets and
// marks values on its CommonFile, then looks at the SQL, the table, or both. The base fixture
// supplies the session that every step shares. The list is cleared and filled again by resetFiles,
// so a group has to be built after that call, not before.
class FileGroupTest : public BaseSessionTest {
protected:
  void SetUp() override {
    BaseSessionTest::SetUp();
    // A fatal failure or skip in the base SetUp returns only from that function, so it is tested
    // again here before the session is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Artist 5 belongs to all four files; 6 is the one the first update case switches to.
    scalar(QStringLiteral("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (5, 'Кино'), (6, 'Aria')"));
    scalar(QStringLiteral("INSERT INTO `Fade` (`Fade_Id`, `Fade_Name`, `Fade_Personal`) VALUES (30, 'own', 1)"));
    resetFiles();
  }

  /// The four files as they start; the list holds them read back.
  void resetFiles() {
    // The rows are inserted with fixed ids, so the old ones must go first. This also undoes what
    // an earlier case wrote.
    scalar(QStringLiteral("DELETE FROM `File`"));
    // 12 and 15 share title, artist and fade; 20 and 21 hold no year; 12 has a personal fade.
    scalar(
        QStringLiteral("INSERT INTO `File` (`File_Id`, `File_Name`, `File_Title`, `File_Year`, `Artist_Id`, `Fade_Id`, "
                       "`File_UseTime`, `Trim_Start`, `Partition_Id`) VALUES "
                       "(12, 'a.mp3', 'Same', 1999, 5, 30, 1, 100, 2), (15, 'b.mp3', 'Same', 2001, 5, 2, 1, 100, 2), "
                       "(20, 'c.mp3', 'Same', NULL, 5, 2, 1, 100, 2), (21, 'd.mp3', 'Same', NULL, 5, 2, 1, 200, 2)"));
    // Held until the rows are parsed, because the result is read from the session's own query.
    auto lock = session_.Lock();
    files_.Clear();
    if (session_.ExecuteQuery(TBaseFileStore::FileSelectSQL(QString()), QString()))
      files_.ParseDataSet(session_.Query());
  }

  // The lookup result is dereferenced unchecked, so the id must be one of those loaded into
  // files_.
  TBaseFile &file(int id) { return *files_.FindByDBID(id); }
  void fill(TBaseFileGroup &group, const std::vector<int> &ids) {
    for (int id : ids)
      group.AddFile(file(id));
  }
  // Reads the table itself, not files_, so it shows what a statement really left there.
  QVariant column(const char *name, int id) {
    return scalar(QStringLiteral("SELECT `%1` FROM `File` WHERE `File_Id` = %2").arg(QLatin1String(name)).arg(id));
  }

  TBaseFileList files_;
};

TEST_F(FileGroupTest, MarkedValuesGiveOneStatementAndChangeOnlyTheirColumns) {
  struct Case {
    const char *what;
    std::vector<int> ids;
    // Setting a value is not enough to send it: IsMarked is what brings its column into the
    // statement.
    std::function<void(TBaseFile &)> mark;
    const char *statement;        // empty: nothing to send
    const char *column;           // checked in every file of the table afterwards
    std::vector<QVariant> after;  // 12, 15, 20, 21
  };
  const QVariant null;
  // clang-format off
  const std::vector<Case> cases = {
      {"title and artist of 12 and 15", {12, 15},
       [](TBaseFile &c) {
         c.Title = QStringLiteral("New");
         c.Title.IsMarked = true;
         c.Artist.DBID = 6;
         c.Artist.DBID.IsMarked = true;
       },
       "UPDATE `File` SET File_Title= :File_Title, Artist_Id= :Artist_Id where `File_Id` in (12,15)", "Artist_Id",
       {6, 6, 5, 5}},
      {"one file", {15},
       [](TBaseFile &c) {
         c.Year = 2005;
         c.Year.IsMarked = true;
       },
       "UPDATE `File` SET File_Year= :File_Year where `File_Id` in (15)", "File_Year", {1999, 2005, null, null}},
      {"years differ and stay unmarked", {12, 15},
       [](TBaseFile &c) {
         // The years 1999 and 2001 have no common value. Since Year is not marked, it stays out of
         // the SET list and both rows keep their own.
         c.Title = QStringLiteral("T");
         c.Title.IsMarked = true;
       },
       "UPDATE `File` SET File_Title= :File_Title where `File_Id` in (12,15)", "File_Year", {1999, 2001, null, null}},
      {"a marked null writes NULL", {12, 15},
       [](TBaseFile &c) {
         // A marked null is a value to write, unlike an unmarked field, which is left out.
         c.Year.SetNull();
         c.Year.IsMarked = true;
       },
       "UPDATE `File` SET File_Year= :File_Year where `File_Id` in (12,15)", "File_Year", {null, null, null, null}},
      {"a marked null fixed duration writes 0", {12, 20},
       [](TBaseFile &c) {
         // This column gets 0 instead of NULL: 12 and 20 go from 1 to 0, while 15 and 21 keep 1.
         c.FixedDuration.SetNull();
         c.FixedDuration.IsMarked = true;
       },
       "UPDATE `File` SET File_UseTime= :File_UseTime where `File_Id` in (12,20)", "File_UseTime", {0, 1, 0, 1}},
      {"nothing marked", {12, 15}, [](TBaseFile &) {}, "", "File_Year", {1999, 2001, null, null}},
      {"a common preset for a file with a personal fade", {12, 15},
       [](TBaseFile &c) {
         c.BaseFade.DBID = 2;
         // A personal fade is left out of an update of several files, so the choice has to count
         // as a preset. File 12 then goes from fade 30 to 2, which the other three already have.
         c.BaseFade.Fade.IsPersonal = false;
         c.BaseFade.DBID.IsMarked = true;
       },
       "UPDATE `File` SET Fade_Id= :Fade_Id where `File_Id` in (12,15)", "Fade_Id", {2, 2, 2, 2}},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    resetFiles();
    TBaseFileGroup group;
    fill(group, c.ids);
    // Marks are set after the files are added, because adding them is what works out CommonFile.
    c.mark(group.CommonFile);
    TDBQuery query(session_);
    // An empty statement starts with the terminating zero, so FillQuery is then expected to return
    // false.
    EXPECT_EQ(group.FillQuery(query), *c.statement != 0);
    if (*c.statement)
      EXPECT_EQ(query.SQL(), QString::fromUtf8(c.statement));
    // Also run when nothing is marked, where saving must leave the rows alone.
    TBaseRecords(session_).SaveBaseData(group);
    const int ids[] = {12, 15, 20, 21};
    // Files outside the group are checked too, so an update that reaches too many rows fails here.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(column(c.column, ids[i]), c.after[size_t(i)]) << ids[i];
  }
}

// Null counts as a value: null with 1999 is not common in either order, but null with null is.
// Files 20 and 21 therefore share the year, yet not the trim, which is 100 against 200.
TEST_F(FileGroupTest, AValueIsCommonOnlyWhenEveryFileHoldsIt) {
  struct Case {
    const char *what;
    std::vector<int> ids;
    bool yearCommon, trimCommon, titleCommon;
  } const cases[] = {
      {"null first", {20, 12}, false, true, true},      {"null last", {12, 20}, false, true, true},
      {"both null", {20, 21}, true, false, true},       {"one file", {12}, true, true, true},
      {"differing years", {12, 15}, false, true, true},
  };
  for (const Case &c : cases) {
    TBaseFileGroup group;
    fill(group, c.ids);
    EXPECT_EQ(group.CommonFile.Year.IsCommon, c.yearCommon) << c.what;
    EXPECT_EQ(group.CommonFile.TrimStartMs.IsCommon, c.trimCommon) << c.what;
    EXPECT_EQ(group.CommonFile.Title.IsCommon, c.titleCommon) << c.what;
    EXPECT_EQ(group.CommonFile.Artist.DBID.IsCommon, true) << c.what;
  }
  // The fade differs between 12 (personal) and 15 (preset).
  TBaseFileGroup group;
  fill(group, {12, 15});
  EXPECT_FALSE(group.CommonFile.BaseFade.DBID.IsCommon);
}

TEST_F(FileGroupTest, AFileWithoutIdentifierIsRefusedBeforeAnyStatement) {
  TBaseFile unsaved;
  unsaved.Name = QStringLiteral("new.mp3");
  TBaseFileGroup group;
  // A file with a valid id goes in first, so the test shows that the whole group is refused, not
  // just the unsaved record.
  group.AddFile(file(12));
  group.AddFile(unsaved);
  group.CommonFile.Title = QStringLiteral("X");
  group.CommonFile.Title.IsMarked = true;
  TDBQuery query(session_);
  EXPECT_THROW(group.FillQuery(query), EBaseFileGroupError);
  EXPECT_THROW(TBaseRecords(session_).SaveBaseData(group), EBaseFileGroupError);
  EXPECT_EQ(column("File_Title", 12).toString(), QStringLiteral("Same"));
}

// Refused in the user's language, naming the file that is gone.
TEST_F(FileGroupTest, ARowAnotherClientDeletedRollsTheUpdateBack) {
  QTemporaryDir languageData;
  InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                      languageData.path() + QLatin1Char('/'));
  for (const QString &locale : {QStringLiteral("RUS"), QStringLiteral("ENG")}) {
    SCOPED_TRACE(locale.toStdString());
    LanguageManager().ChangeLocale(locale);
    resetFiles();
    TBaseFileGroup group;
    fill(group, {12, 15});
    // Deleted after the group is filled: the group still holds 15 and its name, but the table has
    // only 12 left to update.
    scalar(QStringLiteral("DELETE FROM `File` WHERE `File_Id` = 15"));
    group.CommonFile.Title = QStringLiteral("X");
    group.CommonFile.Title.IsMarked = true;
    QString said;
    try {
      TBaseRecords(session_).SaveBaseData(group);
    } catch (const Exception &e) {
      // If nothing is thrown, this text stays empty and the comparison below fails.
      said = e.message();
    }
    EXPECT_EQ(said, LangFormat(QStringLiteral("Error.Group.FilesGone"), 1, 2, QStringLiteral("b.mp3")));
    // Differs from the raw text only if the counts and the name were filled in.
    EXPECT_NE(said, LangText(QStringLiteral("Error.Group.FilesGone")));
    // Row 12 still exists and matches the update, so its old title shows that the change was
    // rolled back.
    EXPECT_EQ(column("File_Title", 12).toString(), QStringLiteral("Same"));
  }
}

TEST_F(FileGroupTest, APersonalFadeIsNeverSharedNorFreedWhileItIsSet) {
  // Several files: the personal fade of 12 stays out of the update; nothing is freed.
  {
    TBaseFileGroup group;
    fill(group, {12, 15});
    // Gives the group fade 30, the personal one of file 12, and marks it. The title is marked as
    // well, so there is still something to save while 15 keeps fade 2.
    group.CommonFile.BaseFade.Assign(file(12).BaseFade);
    group.CommonFile.BaseFade.DBID.IsMarked = true;
    group.CommonFile.Title = QStringLiteral("X");
    group.CommonFile.Title.IsMarked = true;
    EXPECT_FALSE(group.WritesFade());
    EXPECT_TRUE(group.FreedPersonalFadeIDs().isEmpty());
    TBaseRecords(session_).SaveBaseData(group);
    EXPECT_EQ(column("Fade_Id", 15), QVariant(2));
  }
  // One file keeps its own fade row: it is written, and not among the rows to free.
  {
    TBaseFileGroup group;
    fill(group, {12});
    // Marked without being changed: the group's only file already owns this fade, so writing it
    // shares nothing.
    group.CommonFile.BaseFade.DBID.IsMarked = true;
    EXPECT_TRUE(group.WritesFade());
    EXPECT_TRUE(group.FreedPersonalFadeIDs().isEmpty());
    TDBQuery query(session_);
    ASSERT_TRUE(group.FillQuery(query));
    EXPECT_TRUE(query.SQL().contains(QStringLiteral("Fade_Id= :Fade_Id")));
  }
  // A preset chosen for both frees 12's own row.
  {
    TBaseFileGroup group;
    fill(group, {12, 15});
    group.CommonFile.BaseFade.DBID = 2;
    group.CommonFile.BaseFade.Fade.IsPersonal = false;
    group.CommonFile.BaseFade.DBID.IsMarked = true;
    // File 12 moves from 30 to 2, so its personal row 30 is no longer needed. The fade 15 had is a
    // preset and is not listed.
    EXPECT_EQ(group.FreedPersonalFadeIDs(), TIntList{30});
  }
}

TEST_F(FileGroupTest, FreeingTheGroupLeavesTheFiles) {
  {
    TBaseFileGroup group;
    fill(group, {12, 15});
  }
  // The group is destroyed at the end of the block above. The list must still count four, and
  // reading a name touches a record the group had held.
  EXPECT_EQ(files_.Count(), 4);
  EXPECT_EQ(file(15).Name.AsString(), QStringLiteral("b.mp3"));
}

}  // namespace
