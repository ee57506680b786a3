// Finding files by search conditions on a small base of awkward names: each condition's text and
// exactly the files it finds; hostile values stay values, also when the server's global sql_mode
// would read literals differently.
#include "base/BaseFile.h"
#include "base/BaseFileSearch.h"
#include "base/BaseSearch.h"

#include "tests/base/basesessionfixture.h"
#include "tests/base/search_conditions.h"

#include <gtest/gtest.h>

#include <optional>

using namespace talvenor::test;

namespace {

// An empty optional is stored as SQL NULL. The rows are filled by position, so the order of these
// members must stay in step with the table of rows in SetUp.
struct FileRow {
  std::optional<QString> name, path;
  std::optional<qint64> time, size;
  std::optional<int> partition;
  std::optional<QString> title;
  std::optional<int> year;
  std::optional<int> artist;
};

// These names appear both in the stored rows and in the expected results. The first holds an
// apostrophe and double quotes together; the next two start with the same letter in upper and
// lower case, which lets the case flag make a difference.
const QString kLive = QStringLiteral("O'Brien \"Live\".mp3");
const QString kUpper = QStringLiteral("Ёлка.mp3");
const QString kLower = QStringLiteral("ёлка лесная.mp3");
const QString kParty = QStringLiteral("Party 🎉.mp3");

class BaseSearchTest : public BaseSessionTest {
protected:
  void SetUp() override {
    BaseSessionTest::SetUp();
    // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be asked
    // about here before the session is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    // The file rows below refer to these ids: partitions 10 and 20, and artist 5.
    scalar("INSERT INTO `Partition` (`Partition_Id`, `Partition_Name`) VALUES (10, 'Rock'), (20, 'Pop')");
    scalar("INSERT INTO `Artist` (`Artist_Id`, `Artist_Name`) VALUES (5, 'Queen')");
    // The times sit around one second: 179999 is just below it, 180000, 180500 and 180999 are
    // inside, and 181000 is just past it, so a bound off by one changes the result. The sixth
    // "/m/" file in the list, kUpper among them, matters too: kUpper is the only row without a
    // partition. The last row has nothing but a partition and shows how nulls behave.
    const std::vector<FileRow> rows{
        {kLive, "/music/", 179999, 1000, 10, "abc", 1999, {}},
        {"a.mp3", "Music\\Rock\\", 180000, 2000, 10, "def", 2000, {}},
        {"Best*Of.mp3", "/m/", 180500, 3000, 20, "ghi", {}, {}},
        {"BestXOf.mp3", "/m/", 180999, 3000, 20, {}, 2001, {}},
        {"100%_Hits.mp3", "/m/", 181000, 4000, 20, "abcdef", {}, {}},
        {"1000 Hits.mp3", "/m/", 200000, 5000, 10, {}, {}, 5},
        {kUpper, "/m/", 120000, 6000, {}, "Зима", {}, {}},
        {kLower, "/m/", 120000, 7000, 10, "лето", {}, {}},
        {kParty, "/m/", 300000, 3221225472LL, 20, "🎉", {}, {}},
        {{}, {}, {}, {}, 10, {}, {}, {}},
    };
    // An empty optional turns into an invalid QVariant, which is bound as NULL.
    const auto var = [](const auto &v) { return v ? QVariant(*v) : QVariant(); };
    // The session's one query object is shared, so the lock is held from setting the SQL until the
    // last row is in.
    auto lock = session_.Lock();
    TDBQuery &q = session_.Query();
    q.SetSQL("INSERT INTO `File` (`File_Name`, `File_Path`, `File_Time`, `File_Size`, `Partition_Id`, `File_Title`, "
             "`File_Year`, `Artist_Id`) VALUES (:N, :P, :T, :S, :Pa, :Ti, :Y, :A)");
    // Every pass sets all eight parameters, nulls included, so no value of the row before is left
    // in the reused query.
    for (const FileRow &r : rows) {
      q.ParamByName("N").SetValue(var(r.name));
      q.ParamByName("P").SetValue(var(r.path));
      q.ParamByName("T").SetValue(var(r.time));
      q.ParamByName("S").SetValue(var(r.size));
      q.ParamByName("Pa").SetValue(var(r.partition));
      q.ParamByName("Ti").SetValue(var(r.title));
      q.ParamByName("Y").SetValue(var(r.year));
      q.ParamByName("A").SetValue(var(r.artist));
      q.Execute();
    }
  }

  /// The names of the files found (a file without a name as ""), sorted.
  static QStringList find(TBaseSession &c, const TBaseSearchParamList &list, const TBasePartitions *partitions) {
    TBaseFileList files;
    TBaseFileSearch(c).FindFiles(list, partitions, files);
    QStringList names;
    for (int i = 0; i < files.Count(); ++i)
      names << files.Items(i)->Name.AsString();
    // Sorting makes the comparison independent of the order in which the search returns its files;
    // expected lists go through sorted() for the same reason.
    names.sort();
    return names;
  }

  static QStringList sorted(QStringList names) {
    names.sort();
    return names;
  }

  // Nine of the ten rows. The file without a name is left out because in SQL a comparison with
  // NULL is not true, not even a negated one.
  QStringList allNamed() {
    return sorted(
        {kLive, "a.mp3", "Best*Of.mp3", "BestXOf.mp3", "100%_Hits.mp3", "1000 Hits.mp3", kUpper, kLower, kParty});
  }
};

}  // namespace

// Each row checks the text, where one is given, and then the files the server really finds. A
// typed percent or underscore keeps its wildcard meaning: "100%" also finds "1000 Hits.mp3", and
// "0_H" finds only that file, as two characters stand between 0 and H in the other. Negated title
// conditions skip the files whose title is null, so these are missing from both "none" rows.
TEST_F(BaseSearchTest, EachConditionFindsExactlyItsFiles) {
  // clang-format off
  const struct {
    const char *what;
    std::vector<Cond> conds;
    QString sql;  // empty: not checked here
    QStringList found;
  } cases[] = {
      {"quotes", {{prmFileName, opLike, "O'Brien \"Live"}}, "File_Name  like  '%O''Brien \"Live%'", {kLive}},
      {"a peer's backslash path", {{prmFilePath, opLike, "Music\\Rock"}}, "File_Path  like  '%Music\\\\\\\\Rock%'",
       {"a.mp3"}},
      {"star", {{prmFileName, opLike, "Best*Of"}}, "File_Name  like  '%Best%Of%'", {"Best*Of.mp3", "BestXOf.mp3"}},
      {"double star", {{prmFileName, opLike, "Best**Of"}}, "File_Name  like  '%Best*Of%'", {"Best*Of.mp3"}},
      {"equal as typed", {{prmFileName, opEqual, "Best*Of.mp3"}}, "File_Name  =  'Best*Of.mp3'", {"Best*Of.mp3"}},
      {"percent", {{prmFileName, opLike, "100%"}}, "", {"100%_Hits.mp3", "1000 Hits.mp3"}},
      {"underscore", {{prmFileName, opLike, "0_H"}}, "", {"1000 Hits.mp3"}},
      {"Cyrillic, case ignored", {{prmFileName, opLike, "ЁЛКА"}}, "", {kUpper, kLower}},
      {"Cyrillic, case kept", {{prmFileName, opLike, "ёлка", true}}, " Binary File_Name  like  '%ёлка%'", {kLower}},
      {"emoji", {{prmFileName, opLike, "🎉"}}, "", {kParty}},
      {"no name", {{prmFileName, opEqual, std::nullopt}}, "File_Name  IS  Null", {""}},
      {"a name", {{prmFileName, opNotLike, std::nullopt}}, "File_Name  IS not  Null", allNamed()},
      {"duration within the second",
       {{prmFileDuration, opEqual, "180000"}},
       "((File_Time  >= 180000) AND ( File_Time  < 181000))",
       {"a.mp3", "Best*Of.mp3", "BestXOf.mp3"}},
      {"no duration", {{prmFileDuration, opEqual, std::nullopt}}, "File_Time  IS  Null", {""}},
      {"3 GiB", {{prmFileSize, opGreaterOrEqual, "3221225472"}}, "", {kParty}},
      {"year with the case flag", {{prmFileYear, opEqual, "1999", true}}, "", {kLive}},
      {"year range", {{prmFileYear, opGreaterOrEqual, "2000"}, {prmFileYear, opLess, "2002"}}, "",
       {"a.mp3", "BestXOf.mp3"}},
      {"lines: any", {{prmFileTitle, opLike, "abc\r\ndef"}}, "", {kLive, "a.mp3", "100%_Hits.mp3"}},
      {"lines: none, not like", {{prmFileTitle, opNotLike, "abc\ndef"}}, "", {"Best*Of.mp3", kUpper, kLower, kParty}},
      {"lines: none, not equal",
       {{prmFileTitle, opNotEqual, "abc\rdef"}},
       "",
       {"Best*Of.mp3", "100%_Hits.mp3", kUpper, kLower, kParty}},
      {"one line", {{prmFileTitle, opLike, "abc\n"}}, "File_Title  like  '%abc%'", {kLive, "100%_Hits.mp3"}},
      {"or", {{prmFileName, opLike, "Best"}, {prmFileName, opLike, "Party", false, logOr}}, "",
       {"Best*Of.mp3", "BestXOf.mp3", kParty}},
      {"and", {{prmFileTitle, opLike, "abc"}, {prmFileYear, opEqual, "1999"}}, "", {kLive}},
      {"groups by a divider",
       {{prmFileName, opLike, "Best"}, divider(logOr), {prmFileName, opLike, "Party"}},
       " (File_Name  like  '%Best%') Or (File_Name  like  '%Party%') ",
       {"Best*Of.mp3", "BestXOf.mp3", kParty}},
      {"two dividers in a row",
       {divider(logAnd), {prmFileName, opLike, "Best"}, divider(logOr), divider(logAnd), {prmFileName, opLike, "Party"},
        divider(logAnd)},
       " (File_Name  like  '%Best%') Or (File_Name  like  '%Party%') ",
       {"Best*Of.mp3", "BestXOf.mp3", kParty}},
      {"artist", {{prmArtistName, opEqual, "queen"}}, "Artist_Name  =  'queen'", {"1000 Hits.mp3"}},
      {"partition", {{prmPartitionName, opEqual, "Pop"}}, "", {"Best*Of.mp3", "BestXOf.mp3", "100%_Hits.mp3", kParty}},
  };
  // clang-format on
  for (const auto &c : cases) {
    TBaseSearchParamList list;
    fill(list, c.conds);
    if (!c.sql.isEmpty()) {
      EXPECT_EQ(list.GetSearchQuery(), c.sql) << c.what;
    }
    // An exception from one search is turned into a failure of its row, so the remaining rows
    // still run.
    try {
      EXPECT_EQ(find(session_, list, nullptr), sorted(c.found)) << c.what;
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

TEST_F(BaseSearchTest, PartitionsNarrowTheSearchAndTheArchiveIsTheFilesWithoutOne) {
  TBasePartitionRefList rockAndArchive, pop, archive, none;
  // This list owns the two partitions made here; the reference lists above only point at them, and
  // at the archive partition that the session provides.
  TBasePartitions owned;
  for (const int id : {10, 20}) {
    auto p = std::make_unique<TBasePartition>();
    // The search narrows by Partition_Id, so the id is all these objects need; 10 and 20 are the
    // partitions stored in SetUp.
    p->DBID = id;
    owned.Add(std::move(p));
  }
  rockAndArchive.Add(owned.Items(0));
  rockAndArchive.Add(&session_.ArchivePartition());
  pop.Add(owned.Items(1));
  archive.Add(&session_.ArchivePartition());

  TBaseSearchParamList orList, dividers, empty;
  // The Or is chosen on purpose. AND binds tighter than OR in SQL, so without brackets around the
  // conditions the partition limit would apply to "Party" alone.
  fill(orList, {{prmFileName, opLike, "ёлка"}, {prmFileName, opLike, "Party", false, logOr}});
  fill(dividers, {divider(logOr), divider(logAnd)});
  EXPECT_EQ(TBaseFileSearch::SearchCondition(orList, &rockAndArchive),
            "(File_Name  like  '%ёлка%' Or File_Name  like  '%Party%') AND "
            "(`File`.`Partition_Id` IN ( 10 ) OR `File`.`Partition_Id` IS NULL)");
  // The party file matches by name but lies in partition 20 and drops out. Of the other two, one
  // is in partition 10 and one has no partition, so both halves of the partition condition are
  // needed.
  EXPECT_EQ(find(session_, orList, &rockAndArchive), sorted({kUpper, kLower}));
  // An empty partition list does not mean "in no partition": it leaves the search unlimited.
  EXPECT_EQ(find(session_, orList, &none), sorted({kUpper, kLower, kParty}));
  // Dividers alone make no condition, so the partitions decide by themselves.
  EXPECT_EQ(find(session_, dividers, &archive), QStringList{kUpper});
  EXPECT_EQ(find(session_, empty, &pop), sorted({"Best*Of.mp3", "BestXOf.mp3", "100%_Hits.mp3", kParty}));
  // With neither a condition nor a partition there is nothing to search by, and the search throws
  // instead of returning the whole base. An empty partition list counts the same as a null pointer
  // here.
  for (const TBaseSearchParamList *list : {&dividers, &empty}) {
    for (const TBasePartitions *partitions :
         {static_cast<const TBasePartitions *>(nullptr), static_cast<const TBasePartitions *>(&none)}) {
      TBaseFileList files;
      EXPECT_THROW(TBaseFileSearch(session_).FindFiles(*list, partitions, files), EBaseSearchError);
    }
  }
}

TEST_F(BaseSearchTest, ServerWideSqlModeLeavesHostileValuesValues) {
  // A session made while the server's global sql_mode reads backslashes literally and double
  // quotes as identifiers: the connection pins its own mode, so literals still mean the same.
  const QString oldMode = scalar("SELECT @@GLOBAL.sql_mode").toString();
  // The login is applied before the global mode changes, so only the connecting itself happens
  // while the altered mode is in force.
  TBaseSession other;
  applyLogin(other, env_);
  scalar("SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES,ANSI_QUOTES'");
  // A failed Connect would leave the whole server in the altered mode, so the old mode is put back
  // before the exception travels on.
  try {
    other.Connect(name_);
  } catch (...) {
    scalar("SET GLOBAL sql_mode = :M", {"M", oldMode});
    throw;
  }
  // Sessions take the global mode when they open; this one is open, so the server's other users
  // get their mode back at once.
  scalar("SET GLOBAL sql_mode = :M", {"M", oldMode});

  // As one value these lines become a group of 10000 conditions, which makes for a very long
  // statement.
  QStringList lines;
  for (int i = 0; i < 10000; ++i)
    lines << QStringLiteral("l%1").arg(i);
  // clang-format off
  const QString hostile[] = {
      "'; DROP TABLE File; --", "\\", "\\'", "' OR '1'='1", "\" OR \"1\"=\"1", QString("a") + QChar(0) + "b",
      QString(1 << 20, u'x'), lines.join("\r\n"), ":Table", "`File`",
  };
  // clang-format on
  for (TBaseSession *c : {&session_, &other}) {
    // The values try to close the literal, to escape its closing quote, or to pass as a parameter
    // (":Table") or an identifier; others carry a zero character or are about a million characters
    // long. No stored name contains any of them, so like and equal must find nothing and not like
    // must find every named file, in both sessions alike.
    for (const QString &value : hostile) {
      // Only the start of the value goes into messages, as the longest has 1048576 characters.
      const std::string shown = value.left(24).toStdString();
      for (const TBaseSearchOperator op : {opLike, opEqual, opNotLike}) {
        TBaseSearchParamList list;
        fill(list, {{prmFileName, op, value}});
        try {
          EXPECT_EQ(find(*c, list, nullptr), op == opNotLike ? allNamed() : QStringList()) << shown;
        } catch (const std::exception &e) {
          ADD_FAILURE() << shown << ": " << e.what();
        }
      }
      TBaseSearchParamList year;
      // A year is an integer, so these texts are read as numbers before they reach the SQL. What
      // is found does not matter here, only that the search runs.
      fill(year, {{prmFileYear, opGreater, value}});
      EXPECT_NO_THROW(find(*c, year, nullptr)) << shown;
    }
  }
  // All ten rows are still there, so none of the values ran as a statement of its own.
  EXPECT_EQ(count("File"), 10);
}
