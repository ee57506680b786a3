// Column sets kept in an ini section: saved and loaded on real list views.
#include "components/gui/KZListView.h"
#include "foundation/IniFiles32.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the tags in the order ListColumns() lists them, so one vector comparison checks both which
// columns are shown and where they stand.
std::vector<int> ShownTags(const TKZListView &view) {
  std::vector<int> tags;
  for (const TKZListColumn &c : view.ListColumns().Items())
    tags.push_back(c.Tag);
  return tags;
}

/// Tags 1..4 registered with widths 10 x tag; 4 registered hidden.
void Register(TKZListView &view) {
  // Widths come out as 10, 20, 30 and 40. Tag 4 gets false for the visible argument, so a fresh
  // view shows 1, 2, 3, and 4 appears after loading if the layout names it or deleting is not
  // allowed.
  for (int tag = 1; tag <= 4; ++tag)
    view.CreateColumn(tag, 10 * tag, Qt::AlignLeft, tag != 4, QStringLiteral("C%1").arg(tag));
  view.UpdateColumns();
}

}  // namespace

TEST(KZColumnSets, LoadedLayouts) {
  struct Case {
    std::string name;
    QString text;
    // Handed to LoadColumns as its last argument. With false, a stored set of 3 and 1 still yields
    // 1, 2, 3, 4, the hidden 4 included.
    bool allowDelete;
    std::vector<int> shown;
    // Runs parallel to shown: widths[i] belongs to the column at position i, not to tag i.
    std::vector<int> widths;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"broken layout keeps the registered one", "[W.List]\nCount=2\nId0=5\nId1=5\nWidth0=99\n", true, {1, 2, 3},
       {10, 20, 30}},
      {"a count without identifiers is broken too", "[W.List]\nCount=3\n", true, {1, 2, 3}, {10, 20, 30}},
      {"stored tags in stored order", "[W.List]\nCount=2\nId0=3\nWidth0=77\nId1=1\nWidth1=55\n", true, {3, 1},
       {77, 55}},
      {"a hidden column comes back, unknown tags are skipped",
       "[W.List]\nCount=3\nId0=4\nWidth0=44\nId1=9\nWidth1=91\nId2=2\n", true, {4, 2}, {44, 20}},
      {"without deleting every column shows, by tag", "[W.List]\nCount=2\nId0=3\nWidth0=77\nId1=1\n", false,
       {1, 2, 3, 4}, {10, 20, 77, 40}},
      {"no count: only the font", "[W.List]\nFontName=DejaVu Serif\nId0=2\n", true, {1, 2, 3}, {10, 20, 30}},
      {"no section", "", true, {1, 2, 3}, {10, 20, 30}},
      {"a corrupt count is bounded", "[W.List]\nCount=2000000000\nId0=2\nId1=1\n", true, {2, 1}, {20, 10}},
  };
  // clang-format on
  for (const Case &c : cases) {
    TKZListView view;
    Register(view);
    TIniFile32 ini;
    ini.LoadFromString(c.text);
    QElapsedTimer timer;
    timer.start();
    // The names "W" and "List" select the section "W.List" used in the texts above.
    view.LoadColumns(ini, QStringLiteral("W"), QStringLiteral("List"), c.allowDelete);
    // A count read as given would walk two billion keys, minutes on any machine; 30 s leave a
    // busy one all the room it needs for the few real ones.
    EXPECT_LT(timer.elapsed(), 30000) << c.name;
    EXPECT_EQ(ShownTags(view), c.shown) << c.name;
    std::vector<int> widths;
    for (int i = 0; i < view.ListColumns().Count(); ++i)
      widths.push_back(view.GetColumnWidth(i));
    // An identifier without a width key falls back to the registered width: Id2=2 has no Width2,
    // so tag 2 comes out at 20 beside the stored 44 of tag 4.
    EXPECT_EQ(widths, c.widths) << c.name;
    if (c.name == "no count: only the font") {
      EXPECT_EQ(view.font().family(), QStringLiteral("DejaVu Serif"));
    }
  }
}

TEST(KZColumnSets, CorruptCountWithoutRegisteredColumns) {
  TKZListView view;
  // The column is set directly instead of through CreateColumn, so the section needs no Id keys.
  // Width0 applies by position and turns 50 into 60.
  view.SetListColumns({TKZListColumn{0, QStringLiteral("A"), 50}});
  TIniFile32 ini;
  ini.LoadFromString(QStringLiteral("[List]\nCount=2147483647\nWidth0=60\n"));
  view.LoadColumns(ini, QStringLiteral("List"), true);
  // The count must be cut down before it becomes columns: 2147483647 is the largest 32-bit int,
  // and 256 is the most that may result.
  EXPECT_LE(view.ListColumns().Count(), 256);
  EXPECT_EQ(view.GetColumnWidth(0), 60);
}

TEST(KZColumnSets, SavedSetRoundTrips) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("talvenor_Columns.ini"));
  {
    TKZListView view;
    Register(view);
    view.SetSortEnabled(true);
    view.SetSortSaveState(true);
    view.SetSortTagDefault(1);
    TIniFile32 ini;
    ini.LoadFromString(QStringLiteral("[W.List]\nCount=2\nId0=3\nWidth0=77\nId1=1\nWidth1=55\n"));
    view.LoadColumns(ini, QStringLiteral("W"), QStringLiteral("List"), true);
    view.SetSortTag(3);
    view.SetSortUp(false);
    // Position 1 holds tag 1, loaded with 55. Resizing the header itself shows that saving takes
    // the live width, hence 66 in the file.
    view.horizontalHeader()->resizeSection(1, 66);
    view.SaveColumns(file, QStringLiteral("W"), QStringLiteral("List"));
  }
  // The first view is already destroyed here, so what follows can come from the file alone.
  TIniFile32 saved(file);
  const QString sec = QStringLiteral("W.List");
  EXPECT_EQ(saved.IntegerRead(sec, QStringLiteral("Count"), -1), 2);
  EXPECT_EQ(saved.IntegerRead(sec, QStringLiteral("Id0"), -1), 3);
  EXPECT_EQ(saved.IntegerRead(sec, QStringLiteral("Id1"), -1), 1);
  EXPECT_EQ(saved.IntegerRead(sec, QStringLiteral("Width1"), -1), 66);
  EXPECT_EQ(saved.StringRead(sec, QStringLiteral("SortUp")), QStringLiteral("0"));
  EXPECT_EQ(saved.IntegerRead(sec, QStringLiteral("SortColumn"), -1), 3);
  EXPECT_TRUE(saved.HasKey(sec, QStringLiteral("FontName")));

  TKZListView again;
  Register(again);
  again.SetSortEnabled(true);
  again.SetSortSaveState(true);
  again.SetSortTagDefault(1);
  std::vector<std::pair<int, bool>> sorts;
  // The handler has to be in place before LoadColumns, since the restored sort is reported during
  // that call.
  again.OnColumnSort = [&sorts](TKZListView &, const TKZListColumn *column, bool up) {
    sorts.emplace_back(column ? column->Tag : -1, up);
  };
  again.LoadColumns(file, QStringLiteral("W"), QStringLiteral("List"), true);
  EXPECT_EQ(ShownTags(again), (std::vector<int>{3, 1}));
  EXPECT_EQ(again.GetColumnWidth(1), 66);
  ASSERT_FALSE(sorts.empty());
  // Just the last report is compared; earlier ones may come while the default tag 1 is being
  // replaced by the stored 3.
  EXPECT_EQ(sorts.back(), std::make_pair(3, false));
  EXPECT_EQ(again.ListColumns()[0].ImageIndex, 0);  // the descending arrow on the sort column
}
