// Search conditions without a server: the SQL text of conditions and lists, values and their
// captions, and the field table.
#include "base/BaseSearch.h"

#include "foundation/Language_Functions.h"
#include "tests/base/search_conditions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <optional>

using talvenor::test::Cond;
using talvenor::test::divider;
using talvenor::test::fill;

namespace {

/// Captions and messages from the real English language files.
class BaseSearch : public ::testing::Test {
protected:
  // Captions come from the real language files, so the locale is pinned to ENG here: the tests
  // compare exact English words such as "Mono" and "Greater than". The temporary folder is a
  // member and so already exists when its path is handed over.
  void SetUp() override {
    InitLanguageManager(QStringLiteral(TALVENOR_SOURCE_DIR "/resources/Language/"), QStringLiteral("talvenor"),
                        dataDir.path() + QLatin1Char('/'));
    LanguageManager().ChangeLocale(QStringLiteral("ENG"));
  }
  QTemporaryDir dataDir;
};

// Runs the conditions through the same fill helper as the database tests, so a row here and a row
// there with equal conditions stand for the same list.
QString query(const std::vector<Cond> &conds) {
  TBaseSearchParamList list;
  fill(list, conds);
  return list.GetSearchQuery();
}

}  // namespace

TEST_F(BaseSearch, ConditionsMakeTheirSqlText) {
  const QString A = QStringLiteral("File_Name  like  '%a%'");
  const QString B = QStringLiteral("File_Name  like  '%b%'");
  const Cond a{prmFileName, opLike, "a"}, b{prmFileName, opLike, "b"};
  // Each condition gives field, operator, value, case flag and logic, the last two often left out;
  // nullopt is SQL null, which is not the same as "". A typed backslash becomes four in a like
  // pattern, since the SQL literal halves them once and the pattern halves them again, but only
  // two after an equal sign. Equal on a duration covers one second of milliseconds, so 180000
  // gives the range up to 181000, exclusive; at the largest 64-bit number the upper bound stays
  // put instead of overflowing.
  const struct {
    const char *what;
    std::vector<Cond> conds;
    QString sql;
  } cases[] = {
      {"like", {{prmFileName, opLike, "abc"}}, "File_Name  like  '%abc%'"},
      {"quote, backslash", {{prmFileName, opLike, "O'B\\x"}}, "File_Name  like  '%O''B\\\\\\\\x%'"},
      {"star is the wildcard of like", {{prmFileName, opLike, "a*b"}}, "File_Name  like  '%a%b%'"},
      {"double star a literal star", {{prmFileName, opNotLike, "a**b*"}}, "File_Name  not like  '%a*b*%'"},
      {"percent and underscore stay", {{prmFileName, opLike, "5%_"}}, "File_Name  like  '%5%_%'"},
      {"equal takes the text as typed", {{prmFileName, opEqual, "Best*\\"}}, "File_Name  =  'Best*\\\\'"},
      {"greater as typed", {{prmFileTitle, opGreater, "**"}}, "File_Title  >  '**'"},
      {"no value", {{prmFileName, opLike, std::nullopt}}, "File_Name  IS  Null"},
      {"no value, negated", {{prmAlbumName, opNotEqual, std::nullopt}}, "Album_Name  IS not  Null"},
      {"case flag", {{prmFileYear, opEqual, "1999", true}}, " Binary File_Year  =  1999"},
      {"case flag without value", {{prmFileName, opEqual, std::nullopt, true}}, "File_Name  IS  Null"},
      {"integer like is equal", {{prmFileTrack, opLike, "7"}}, "File_Track  =  7"},
      {"integer not like", {{prmFileTrack, opNotLike, "7"}}, "File_Track  !=  7"},
      {"64-bit size", {{prmFileSize, opGreaterOrEqual, "3221225472"}}, "File_Size  >=  3221225472"},
      {"duration equal: the second from the value",
       {{prmFileDuration, opEqual, "180000"}},
       "((File_Time  >= 180000) AND ( File_Time  < 181000))"},
      {"duration equal saturates",
       {{prmFileDuration, opEqual, "9223372036854775807"}},
       "((File_Time  >= 9223372036854775807) AND ( File_Time  < 9223372036854775807))"},
      {"duration equal null", {{prmFileDuration, opEqual, std::nullopt}}, "File_Time  IS  Null"},
      {"duration less", {{prmFileDuration, opLess, "1000"}}, "File_Time  <  1000"},
      {"joined column", {{prmCountryName, opEqual, "Россия"}}, "Country_Name  =  'Россия'"},
      {"and", {a, {prmFileName, opLike, "b", false, logAnd}}, A + " And " + B},
      {"or", {a, {prmFileName, opLike, "b", false, logOr}}, A + " Or " + B},
      {"divider", {a, divider(logOr), b}, " (" + A + ") Or (" + B + ") "},
      {"dividers at the ends", {divider(logOr), a, divider(logAnd)}, A},
      {"two dividers: the first joins", {a, divider(logOr), divider(logAnd), b}, " (" + A + ") Or (" + B + ") "},
      {"only dividers", {divider(logOr), divider(logAnd)}, ""},
      {"empty list", {}, ""},
      {"group", {{prmFileName, opLike, "a\r\nb"}}, " (" + A + " Or " + B + ") "},
      {"group split at LF and CR, empty lines dropped",
       {{prmFileName, opLike, "a\n\n\rb\n"}},
       " (" + A + " Or " + B + ") "},
      {"group negated joins by and",
       {{prmFileName, opNotEqual, "a\nb"}},
       " (File_Name  !=  'a' And File_Name  !=  'b') "},
      {"one line", {{prmFileName, opLike, "a\r\n"}}, A},
      {"no line: the empty text", {{prmFileName, opEqual, "\r\n\n"}}, "File_Name  =  ''"},
      {"group after a condition",
       {b, {prmFileName, opLike, "a\nb", false, logOr}},
       B + " Or  (" + A + " Or " + B + ") "},
  };
  // A mismatch is reported with its row's name and the loop goes on, so one run shows every row
  // that differs.
  for (const auto &c : cases)
    EXPECT_EQ(query(c.conds), c.sql) << c.what;
}

TEST_F(BaseSearch, AnUnknownFieldIsKeptAndRefusedByName) {
  // Read returns true even for a field name the table lacks. The param then holds the lines as
  // they came, and AddData gives them back in the same order and spelling.
  TBaseSearchParam p;
  EXPECT_TRUE(p.Read("Param", "FileMood"));
  EXPECT_TRUE(p.Read("Operator", "Equal"));
  EXPECT_TRUE(p.Read("Value", "x"));
  EXPECT_TRUE(p.IsUnknownField());
  QStringList lines;
  p.AddData(lines);
  EXPECT_EQ(lines, (QStringList{"Param=FileMood", "Operator=Equal", "Value=x"}));
  TBaseSearchParamList list;
  // An ordinary condition stands first, so the refusal covers the whole list and does not merely
  // drop the odd entry. Assign must carry the unknown name along, because the message quotes it.
  list.Add()->SetValueStr("a");
  list.Add()->Assign(&p);
  try {
    list.GetSearchQuery();
    // Without this line a query that did not throw would let the test pass unnoticed.
    FAIL() << "a search with an unknown field ran";
  } catch (const EBaseSearchError &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              "The search condition on the unknown field \"FileMood\" cannot be searched: change or delete it");
  }
  // A known Param afterwards makes it an ordinary condition again.
  EXPECT_TRUE(p.Read("Param", "filename"));
  EXPECT_FALSE(p.IsUnknownField());
  EXPECT_EQ(p.SearchField, prmFileName);
}

TEST_F(BaseSearch, ValuesKeepTheirKindAndCaptions) {
  // One param serves for all the kinds. The field is set before the value each time, because the
  // field decides how the text is read: "abc" gives 0 for a size, while "or" gives "And" for a
  // divider.
  TBaseSearchParam p;
  p.SearchField = prmFileSize;
  // Text that is no number reads as 0, and a number beyond 64 bits stops at the nearest end of the
  // range. GetValueStr then writes the stored number, not the typed text, so "" comes back as "0".
  const struct {
    QString text;
    qint64 value;
  } numbers[] = {{"3221225472", 3221225472LL},
                 {"-5", -5},
                 {"abc", 0},
                 {"", 0},
                 {"99999999999999999999", std::numeric_limits<qint64>::max()},
                 {"-99999999999999999999", std::numeric_limits<qint64>::min()}};
  for (const auto &n : numbers) {
    p.SetValueStr(n.text);
    EXPECT_EQ(p.ValueInt(), n.value) << n.text.toStdString();
    EXPECT_EQ(p.GetValueStr(), QString::number(n.value));
  }
  p.SetValue(QStringLiteral("<- None ->"));  // the caption of no value
  EXPECT_TRUE(p.IsNull());
  // Null also reads as empty text, so only IsNull tells it from a value that is really "".
  EXPECT_EQ(p.GetValueStr(), "");

  p.SearchField = prmFileChannels;
  // A code without a caption shows as nothing, not as its bare number.
  for (const qint64 code : {0, 9, 5}) {
    p.SetValue(code);
    EXPECT_EQ(p.ValueCaption(), "") << code;
  }
  p.SetValue(qint64(4));
  EXPECT_EQ(p.ValueCaption(), "Mono");
  p.SearchField = prmFileDuration;
  p.SetValue(qint64(0));
  EXPECT_EQ(p.ValueCaption(), "00:00");
  // 181500 ms are 181.5 seconds: three minutes, one second, and a half that is dropped, not
  // rounded up.
  p.SetValue(qint64(181500));
  EXPECT_EQ(p.ValueCaption(), "03:01");
  EXPECT_EQ(p.CaseCaption(), "");
  p.SearchField = prmFileName;
  p.CaseSensitive = true;
  EXPECT_EQ(p.CaseCaption(), "Yes");
  p.SetValue(qint64(12));
  EXPECT_EQ(p.GetValueStr(), "12");

  p.SearchField = prmDivider;
  p.SetValueStr("Or");
  EXPECT_EQ(p.GetValueStr(), "Or");
  p.SetValueStr("or");  // logics are exact
  EXPECT_EQ(p.GetValueStr(), "And");
}

TEST_F(BaseSearch, GroupsAndCopies) {
  TBaseSearchParam p;
  p.SearchField = prmArtistName;
  p.SearchOperator = opNotLike;
  p.CaseSensitive = true;
  p.SetValueStr("x\r\ny");
  ASSERT_TRUE(p.IsGroupSearch());
  // Each line of the value becomes a param of its own with the operator and case flag of the
  // original. The logic is the one passed in, which is why Items(1) carries logOr.
  const auto group = p.CreateGroup(logOr);
  ASSERT_EQ(group->Count(), 2);
  EXPECT_EQ(group->Items(1)->GetValueStr(), "y");
  EXPECT_EQ(group->Items(1)->SearchLogic, logOr);
  EXPECT_EQ(group->Items(1)->SearchOperator, opNotLike);
  EXPECT_TRUE(group->Items(1)->CaseSensitive);
  // Copies do not keep the logic: the lines then join by And.
  TBaseSearchParamList copy;
  copy.Assign(*group);
  // The case flag's prefix itself begins with a space, hence the leading space and the two spaces
  // after And.
  EXPECT_EQ(copy.GetSearchQuery(), " Binary Artist_Name  not like  '%x%' And  Binary Artist_Name  not like  '%y%'");
  // Only the field changes here, yet the param stops being a group, since a year is an integer.
  // CreateGroup answers with null then, so its result needs a check before use.
  p.SearchField = prmFileYear;
  EXPECT_FALSE(p.IsGroupSearch());
  EXPECT_EQ(p.CreateGroup(logOr), nullptr);
}

TEST_F(BaseSearch, DividerPositions) {
  const Cond a{prmFileName, opLike, "a"};
  // The rows fix which answer wins when several fit: two dividers alone are first, last and
  // adjacent at once, and dpFirst is reported. A single divider between conditions is in order and
  // gives dpNone.
  const struct {
    std::vector<Cond> conds;
    TDividerPosition position;
  } cases[] = {
      {{a}, dpNone},
      {{divider(logOr), a}, dpFirst},
      {{a, divider(logOr)}, dpLast},
      {{a, divider(logOr), divider(logOr), a}, dpSeveral},
      {{divider(logOr), divider(logOr)}, dpFirst},
      {{a, divider(logOr), a}, dpNone},
  };
  for (const auto &c : cases) {
    TBaseSearchParamList list;
    fill(list, c.conds);
    EXPECT_EQ(list.GetDividerPosition(), c.position);
  }
}

TEST_F(BaseSearch, FieldsOperatorsAndLogicsByName) {
  EXPECT_EQ(TBaseSearchField::Parse("samplerate"), prmFileSampleRate);
  // Parse falls back to prmDivider, so its result alone cannot tell an unknown name from the
  // divider; TryParse reports the failure through its return value.
  EXPECT_EQ(TBaseSearchField::Parse("Nothing"), prmDivider);
  TBaseSearchField f;
  EXPECT_FALSE(TBaseSearchField::TryParse("", f));
  // The cast relies on the field numbers running without gaps from 0 up to the count. Entry 0 is
  // the only one without a table column, and opLike is offered by exactly the fields that are not
  // integers.
  for (int i = 0; i < BaseSearchFieldCount; ++i) {
    const TBaseSearchField field = TBaseSearchFieldType(i);
    EXPECT_EQ(TBaseSearchField::Parse(field.GetString()), field) << i;
    EXPECT_EQ(field.GetTableField().isEmpty(), i == 0) << i;
    EXPECT_EQ(field.GetSearchOperators().contains(opLike), field.GetValueType() != svtInteger) << i;
  }
  // A field's name and its column may differ; the SQL text uses the column.
  EXPECT_EQ(TBaseSearchField(prmFileDuration).GetTableField(), "File_Time");
  EXPECT_EQ(TBaseSearchField(prmTextAuthorName).GetTable(), tblTextAuthor);
  EXPECT_FALSE(TBaseSearchField(prmProducerName).IsCaseSensitive());
  EXPECT_EQ(SearchOperatorParse("LessOrEqual"), opLessOrEqual);
  // Unlike field names, operator names must match in case; anything else quietly becomes opLike.
  EXPECT_EQ(SearchOperatorParse("lessorequal"), opLike);
  // Starting from another operator shows that the call really wrote its result.
  TBaseSearchOperator op = opLike;
  EXPECT_TRUE(SearchOperatorRead("Operator", "OPERATOR", "NotEqual", op));
  EXPECT_EQ(op, opNotEqual);
  EXPECT_EQ(SearchOperatorCaption(opGreater), "Greater than");
  EXPECT_EQ(SearchLogicCaption(logOr), "Or");
  EXPECT_EQ(TBaseSearchField(prmFileSize).GetCaption(), "Size, bytes");
  EXPECT_EQ(SearchLogicParse("Or"), logOr);
  EXPECT_EQ(SearchLogicParse("OR"), logAnd);
}
