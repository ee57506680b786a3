// Registered columns and the column chooser, on real list views.
#include "components/gui/KZColumnWidth.h"
#include "components/gui/KZColumnsForm.h"
#include "components/gui/KZListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

std::vector<int> Tags(const TKZColumnList &list) {
  std::vector<int> tags;
  for (const TKZColumn *c : list)
    tags.push_back(c->Tag);
  return tags;
}

std::vector<int> ShownTags(const TKZListView &view) {
  std::vector<int> tags;
  for (const TKZListColumn &c : view.ListColumns().Items())
    tags.push_back(c.Tag);
  return tags;
}

/// Tags 1..5 registered; 1, 3 and 5 shown, 2 registered hidden, 4 registered shown and then hidden by the user.
void Register(TKZListView &view) {
  view.CreateColumn(1, 101, Qt::AlignLeft, true, QStringLiteral("One"));
  view.CreateColumn(2, 102, Qt::AlignLeft, false, QStringLiteral("Two"));
  view.CreateColumn(3, 103, Qt::AlignRight, true, QStringLiteral("Three"));
  view.CreateColumn(4, 104, Qt::AlignLeft, true, QStringLiteral("Four"));
  view.CreateColumn(5, 105, Qt::AlignLeft, true, QStringLiteral("Five"));
  view.UpdateColumns();
  view.SetColumnVisible(4, false);
}

/// Runs the chooser modally and lets `steps` act on it before it closes with `button`.
bool RunChooser(TKZListView &view, const std::function<void(TColumnsForm &)> &steps, bool ok) {
  QTimer::singleShot(0, [&] {
    auto *form = qobject_cast<TColumnsForm *>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    steps(*form);
    (ok ? form->Button_Ok : form->Button_Cancel)->click();
  });
  view.ReadColumns(true);  // as the list does before it opens the chooser
  return TColumnsForm::Execute(view);
}

}  // namespace

TEST(KZColumnList, OrderingLookupAndErrors) {
  TKZColumnList list(true);
  for (int tag : {7, 3, 5}) {
    auto c = std::make_unique<TKZColumn>();
    c->Tag = tag;
    c->CreateIndex = list.Count();
    list.Add(std::move(c));
  }
  list.SortColumnsByVisualIndex();  // all -1: by tag
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 5, 7}));
  list.GetTagColumn(7)->VisualIndex = 0;
  list.SortColumnsByVisualIndex();
  EXPECT_EQ(Tags(list), (std::vector<int>{3, 5, 7}));  // -1 still comes first
  list.SortColumnsByCreateIndex();
  EXPECT_EQ(Tags(list), (std::vector<int>{7, 3, 5}));
  EXPECT_EQ(list.LastVisualIndex(), 0);
  auto twin = std::make_unique<TKZColumn>();
  twin->Tag = 3;
  EXPECT_THROW(list.Add(std::move(twin)), EKZColumnError);
  EXPECT_THROW(list.Delete(3), ERangeError);
  list.Delete(0);
  EXPECT_FALSE(list.HasColumnByTag(7));
  EXPECT_FALSE(list.IsShowingByTag(3));  // a list without shown columns shows nothing
  EXPECT_EQ(list.VisibleCount(), 2);
}

TEST(KZColumnsForm, CommandsAndConfirmation) {
  struct Case {
    std::string name;
    std::function<void(TColumnsForm &)> steps;
    bool ok;
    std::vector<int> shownAfter;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TColumnsForm &) {}, true, {1, 3, 5}},
      {"remove all", [](TColumnsForm &f) { f.RemoveAll(); }, true, {}},
      {"add two before the selected row",
       [](TColumnsForm &f) {
         f.SourceListView->SelectRange(0, 1);  // available: 2, 4
         f.DestListView->SelectSingleItem(0);
         f.Add();
       },
       true,
       {2, 4, 1, 3, 5}},
      {"add appends in order without a target",
       [](TColumnsForm &f) {
         f.SourceListView->SelectRange(0, 1);
         f.DestListView->ClearSelection();
         f.Add();
       },
       true,
       {1, 3, 5, 2, 4}},
      {"remove selected then move up",
       [](TColumnsForm &f) {
         f.DestListView->SelectSingleItem(1);
         f.Remove();  // 3 goes back; row 0 becomes selected
         f.DestListView->SelectSingleItem(1);
         f.MoveUp();
       },
       true,
       {5, 1}},
      {"drop from the available list on a row",
       [](TColumnsForm &f) {
         f.SourceListView->SelectSingleItem(1);  // tag 4
         f.DropOnDest(f.SourceListView, 1);
       },
       true,
       {1, 4, 3, 5}},
      {"drop within the shown list",
       [](TColumnsForm &f) {
         f.DestListView->SelectSingleItem(0);
         f.DropOnDest(f.DestListView, 2);
       },
       true,
       {3, 5, 1}},
      {"reset", [](TColumnsForm &f) { f.Reset(); }, true, {1, 3, 4, 5}},
      {"cancel after changes",
       [](TColumnsForm &f) {
         f.Reset();
         f.RemoveAll();
       },
       false,
       {1, 3, 5}},
  };
  for (const Case &c : cases) {
    TKZListView view;
    Register(view);
    view.horizontalHeader()->resizeSection(0, 150);  // the user widened column 1
    const bool confirmed = RunChooser(view, c.steps, c.ok);
    EXPECT_EQ(confirmed, c.ok) << c.name;
    if (confirmed)
      view.UpdateColumns();
    EXPECT_EQ(ShownTags(view), c.shownAfter) << c.name;
    if (c.name == "reset") {
      // The registered widths and order come back.
      EXPECT_EQ(view.KZColumns().GetTagColumn(1)->Width, 101);
      EXPECT_EQ(view.GetColumnWidth(0), 101);
    }
    if (c.name == "cancel after changes") {
      EXPECT_FALSE(view.KZColumns().GetTagColumn(4)->Visible);
      EXPECT_EQ(view.KZColumns().GetTagColumn(1)->Width, 150);  // read back before the chooser opened
    }
  }
}

TEST(KZColumnsForm, ResetTakesTheCaptionsOfTheCurrentLanguage) {
  TKZListView view;
  Register(view);
  // The window follows a language change: every column registered again with today's caption.
  view.ReadColumns(true);
  for (const auto &[tag, caption] : std::vector<std::pair<int, QString>>{{1, "Eins"}, {3, "Drei"}, {4, "Vier"}})
    view.CreateColumn(tag, 0, Qt::AlignLeft, true, caption);
  view.UpdateColumns();
  ASSERT_TRUE(RunChooser(
      view, [](TColumnsForm &f) { f.Reset(); }, true));
  view.UpdateColumns();
  QStringList captions;
  for (const TKZListColumn &c : view.ListColumns().Items())
    captions << c.Caption;
  EXPECT_EQ(captions, (QStringList{"Eins", "Drei", "Vier", "Five"}));
  EXPECT_EQ(view.KZColumns().GetTagColumn(3)->Width, 103);  // the rest is as registered
}

TEST(KZColumnWidth, ACaptionFitsTheSectionTheHeaderAsksFor) {
  // The width made before a column exists is the one the header asks for once it shows the
  // caption with its sort mark: no wider, and never cut.
  TKZListView view;
  const QStringList captions{QStringLiteral("A"), QStringLiteral("A caption wider than any default width"),
                             QString::fromUtf8("Длительность звучания")};
  for (int tag = 0; tag < captions.size(); ++tag)
    view.CreateColumn(tag, FitColumnTextWidth(view.horizontalHeader(), {captions[tag]}, 10), Qt::AlignLeft, true,
                      captions[tag]);
  view.UpdateColumns();
  QHeaderView *header = view.horizontalHeader();
  header->setSortIndicatorShown(true);
  for (int tag = 0; tag < captions.size(); ++tag) {
    const int logical = header->logicalIndex(tag);
    EXPECT_EQ(view.KZColumns().GetTagColumn(tag)->Width, std::max(10, header->sectionSizeHint(logical)))
        << captions[tag].toStdString();
  }
  // Several texts: the widest counts, and a wider default stays.
  EXPECT_EQ(FitColumnTextWidth(header, captions, 10), FitColumnTextWidth(header, {captions[1]}, 10));
  EXPECT_EQ(FitColumnTextWidth(header, captions, 5000), 5000);
}

TEST(KZColumnsForm, ListsAndHeight) {
  TKZListView view;
  Register(view);
  TColumnsForm form(view);
  EXPECT_EQ(Tags(form.DestColumns()), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(Tags(form.SourceColumns()), (std::vector<int>{2, 4}));
  EXPECT_EQ(form.SourceListView->RowCount(), 2);
  form.UpdateHeight();
  EXPECT_EQ(form.height(), 300);
  TKZListView many;
  for (int tag = 0; tag < 60; ++tag)
    many.CreateColumn(tag, 50, Qt::AlignLeft, true, QString::number(tag));
  many.UpdateColumns();
  TColumnsForm big(many);
  big.UpdateHeight();
  EXPECT_EQ(big.height(), 600);
  TKZListView bare;  // no registered columns: no reset
  TColumnsForm plain(bare);
  EXPECT_FALSE(plain.Button_Reset->isVisible());
}
