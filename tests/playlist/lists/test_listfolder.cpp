// The folder of list files, the list templates and the registry of list kinds.
#include "playlist/lists/Class_PlayListSettings.h"
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/PlayListEnvironment.h"

#include "media/MediaListKinds.h"
#include "playlist/PlaylistClock.h"
#include "tests/playlist/lists/listfixtures.h"

#include <QDate>

using namespace talvenor::test;

namespace {

// Writes small list files into a scratch folder, loads them back and checks order, filtering,
// reloads and saves by the titles that come out. Folder loads give lists that hold only their
// header, so the checks on items prove that a later step fetched them from the file. The template
// test works on 3 sets of 7 lists, and the last test on import and export by file extension. The
// pinned clock, the template pointer in the environment and the registered kinds are global to the
// process, so the tests that set them reset them as their last step.
TDateTime day(int y, int m, int d) { return DateToDateTime(QDate(y, m, d)); }

// A date of 0 means undated: saveList then skips SetDate and the list runs by its weekday. The
// hours are hours of the day, divided by 24 because a TDateTime counts in days.
struct ListSpec {
  const char *name;
  TDayType::Value day;
  double hours;
  TDateTime date;
  TPlayType type;
  bool reserve;
};

// Builds the file name from the name and the type's extension, so "monday8" of type ptMusic
// becomes monday8.mpl. The folder must end with a slash, as the names are simply appended to it.
// Items are only named here, for example a-0.mp3; no media file is created.
void saveList(const QString &folder, const ListSpec &spec, int items = 0) {
  TPlayList list;
  list.Header.Title = QLatin1String(spec.name);
  list.Header.PlayType = spec.type;
  list.Header.IsReserve = spec.reserve;
  list.Header.Start.FDay = spec.day;
  list.Header.Start.SetTime(spec.hours / 24);
  if (spec.date)
    list.Header.Start.SetDate(spec.date);
  for (int i = 0; i < items; ++i)
    list.Medias.Add(media(folder + QStringLiteral("%1-%2.mp3").arg(QLatin1String(spec.name)).arg(i)));
  list.SaveToFile(folder + QLatin1String(spec.name) + TPlayTypeHelper::Extension(spec.type));
}

QStringList titles(const TPlayLists &lists) {
  QStringList out;
  for (TPlayList *l : lists)
    out << l->Header.Title;
  return out;
}

}  // namespace

TEST(ListFolder, SortsByStartInBothOrders) {
  struct Case {
    std::vector<ListSpec> lists;
    // The pair "every9" and "monday8" stands in the table twice to tell the orders apart.
    // psoTimeDate compares the hour first, so 8 goes before 9; psoDateTime compares the day first,
    // so the everyday list goes before the Monday one. At equal day and hour the play type
    // decides, and only then the reserve flag, which gives "music", "reserve", "news".
    TPlayListsSortOrder order;
    QStringList expected;
  } cases[] = {
      {{{"monday8", TDayType::dtMonday, 8, 0, TPlayType::ptMusic, false},
        {"every7", TDayType::dtEvery, 7, 0, TPlayType::ptMusic, false},
        {"dated8", TDayType::dtEvery, 8, day(2024, 3, 5), TPlayType::ptMusic, false}},
       psoTimeDate,
       {"every7", "monday8", "dated8"}},
      {{{"every9", TDayType::dtEvery, 9, 0, TPlayType::ptMusic, false},
        {"monday8", TDayType::dtMonday, 8, 0, TPlayType::ptMusic, false}},
       psoTimeDate,
       {"monday8", "every9"}},
      {{{"every9", TDayType::dtEvery, 9, 0, TPlayType::ptMusic, false},
        {"monday8", TDayType::dtMonday, 8, 0, TPlayType::ptMusic, false}},
       psoDateTime,
       {"every9", "monday8"}},
      {{{"reserve", TDayType::dtEvery, 9, 0, TPlayType::ptMusic, true},
        {"news", TDayType::dtEvery, 9, 0, TPlayType::ptNews, false},
        {"music", TDayType::dtEvery, 9, 0, TPlayType::ptMusic, false}},
       psoTimeDate,
       {"music", "reserve", "news"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected.join(u',').toStdString());
    ListScratch scratch;
    for (const ListSpec &spec : c.lists)
      saveList(scratch.path(), spec);
    TPlayLists lists;
    // The order has to be set before the load: the titles are read right after it, with no sort
    // call between.
    lists.SortOrder = c.order;
    lists.LoadFromPath(scratch.path(), false);
    EXPECT_EQ(titles(lists), c.expected);
    for (TPlayList *l : lists)
      EXPECT_TRUE(l->IsHeaderOnly());
  }
}

TEST(ListFolder, FiltersWithAPinnedDate) {
  ListScratch scratch;
  const std::vector<ListSpec> specs = {{"monday", TDayType::dtMonday, 8, 0, TPlayType::ptMusic, false},
                                       {"news", TDayType::dtEvery, 9, 0, TPlayType::ptNews, false},
                                       {"inside", TDayType::dtEvery, 8, day(2024, 3, 5), TPlayType::ptMusic, false},
                                       {"outside", TDayType::dtEvery, 8, day(2024, 4, 1), TPlayType::ptMusic, false}};
  for (const ListSpec &spec : specs)
    saveList(scratch.path(), spec);
  // Half a day added to the date pins the clock to noon. The week period below is taken from this
  // "now", so without the pin the kept lists would change with the day the test runs.
  SetPlaylistNow(day(2024, 3, 5) + 0.5);
  const TPeriod week(TPeriodType::ptWeek, 0, 0, 1);  // the week of Tuesday 5 March 2024
  // ptNone in the type set lets each type through, while an empty set keeps nothing. Asking for
  // Monday does not match an everyday list, which is why "news" drops out of the last case.
  // Without the period a dated list goes by its weekday: 1 April 2024 is a Monday and stays, 5
  // March is a Tuesday and goes.
  struct Case {
    TPlayTypeSet types;
    TDayTypeSet days;
    bool usePeriod;
    QStringList kept;
  } cases[] = {
      {{TPlayType::ptNone}, TDayTypeSet().set(), false, {"inside", "monday", "outside", "news"}},
      {{}, TDayTypeSet().set(), false, {}},
      {{TPlayType::ptMusic}, TDayTypeSet().set(TDayType::dtMonday), false, {"monday", "outside"}},
      // A dated list is judged by the period alone, though its weekday (Monday 1 April) is asked for.
      {{TPlayType::ptNone}, TDayTypeSet().set(TDayType::dtMonday), true, {"inside", "monday"}},
  };
  for (const Case &c : cases) {
    // Filtering removes lists from the object, so each case loads the folder afresh.
    TPlayLists lists;
    lists.LoadFromPath(scratch.path(), false);
    lists.FilterLists(c.types, c.days, week, c.usePeriod);
    QStringList kept = titles(lists);
    // Only membership matters here, so both sides are sorted before they are compared.
    kept.sort();
    QStringList expected = c.kept;
    expected.sort();
    EXPECT_EQ(kept, expected);
  }
  // Gives the clock back; otherwise later tests in the same process would still see March 2024.
  SetPlaylistNow(std::nullopt);
}

TEST(ListFolder, ReloadsDeadItemsDeletionAndSavingKeepItems) {
  ListScratch scratch;
  const QString folder = scratch.path();
  // List "a" names two items but only a-0.mp3 is written below, and the single item of "b" exists.
  // That leaves a-1.mp3 as the one dead item.
  saveList(folder, {"a", TDayType::dtEvery, 7, 0, TPlayType::ptMusic, false}, 2);
  saveList(folder, {"b", TDayType::dtEvery, 8, 0, TPlayType::ptMusic, false}, 1);
  writeFile(folder + QStringLiteral("a-0.mp3"), "x");
  writeFile(folder + QStringLiteral("b-0.mp3"), "x");
  TPlayLists lists;
  ASSERT_TRUE(lists.LoadFromFolder(folder, false));
  ASSERT_EQ(lists.Count(), 2);
  TPlayList *first = lists[0];
  // An unchanged folder read again into the same list changes nothing.
  EXPECT_FALSE(lists.LoadFromFolder(folder, false));
  // The same object must survive the reload, so that pointers held to a list stay valid.
  EXPECT_EQ(lists[0], first);

  TMediaList dead;
  // The lists hold headers only, so the search has to read the items from the files to find the
  // dead one.
  EXPECT_TRUE(lists.FindDeadMedias(dead));
  ASSERT_EQ(dead.Count(), 1);
  EXPECT_EQ(dead[0]->FileName(), folder + QStringLiteral("a-1.mp3"));

  // The registry's save goes list by list: header-only lists keep their items, others stay.
  TPlayLists headers;
  headers.LoadFromFolder(folder, false);
  // This file appears after the headers were loaded, so the registry does not know it and its save
  // must leave it alone.
  writeFile(folder + QStringLiteral("other.mpl"), "[Header]\r\nTitle=other\r\n");
  headers[0]->Header.Title = QStringLiteral("renamed");
  headers.SaveToPath(folder);
  TPlayList back;
  back.LoadFromFile(folder + QStringLiteral("a.mpl"));
  EXPECT_EQ(back.Header.Title, QStringLiteral("renamed"));
  EXPECT_EQ(back.Medias.Count(), 2);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("other.mpl")));

  // File names are compared with case: "A.mpl" matches nothing and both lists stay. The exact name
  // then takes the list out of memory only, and its file remains on disk.
  headers.DeleteByFileName(folder + QStringLiteral("A.mpl"));
  EXPECT_EQ(headers.Count(), 2);
  headers.DeleteByFileName(folder + QStringLiteral("a.mpl"));
  EXPECT_EQ(headers.Count(), 1);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("a.mpl")));
}

TEST(ListTemplates, ThreeSetsOfSevenKeptThroughClearSavedAndLoaded) {
  ListScratch scratch;
  TPlayListSettingsList sets;
  ASSERT_EQ(sets.Count(), 3);
  const TPlayType types[] = {TPlayType::ptFile, TPlayType::ptMusic,  TPlayType::ptProgram, TPlayType::ptAdvertise,
                             TPlayType::ptNews, TPlayType::ptJingle, TPlayType::ptSource};
  for (TPlayListSettings *set : sets)
    for (TPlayType t : types)
      EXPECT_EQ(set->GetData(t)->Header.PlayType, t);
  // The set picks the folder and the type picks the file name. The names do not follow the enum's
  // spelling, as ptAdvertise gives Jin.jpl, so they are pinned here literally.
  EXPECT_TRUE(sets.GetData(pstReserv)->IniFileName(TPlayType::ptAdvertise).endsWith(QStringLiteral("Reserve/Jin.jpl")));
  EXPECT_TRUE(sets.GetData(pstDefault)->IniFileName(TPlayType::ptFile).endsWith(QStringLiteral("Default/File.fpl")));
  EXPECT_TRUE(sets.GetData(pstStart)->IniFileName(TPlayType::ptSource).endsWith(QStringLiteral("Start/Src.spl")));

  // No folder at all: everything cleared, and the load still answers true.
  EXPECT_TRUE(sets.LoadFromPath(scratch.path(QStringLiteral("nowhere/")), false));
  TPlayListSettings *start = sets.GetData(pstStart);
  TPlayList *music = start->GetData(TPlayType::ptMusic);
  music->Header.Title = QStringLiteral("Start music");
  // A type that disagrees with the slot shows which one wins. Clear puts the slot's own ptMusic
  // back, while a load takes ptNews from the file. The file name follows the slot, so the template
  // is still saved as the music one.
  music->Header.PlayType = TPlayType::ptNews;
  start->Save(TPlayType::ptMusic);
  ASSERT_TRUE(QFile::exists(start->IniFileName(TPlayType::ptMusic)));
  sets.Clear();
  EXPECT_EQ(sets.GetData(pstStart), start);
  EXPECT_EQ(music->Header.Title, QString());
  EXPECT_EQ(music->Header.PlayType, TPlayType::ptMusic);
  sets.LoadFromPath(QString(), false);
  EXPECT_EQ(music->Header.Title, QStringLiteral("Start music"));
  EXPECT_EQ(music->Header.PlayType, TPlayType::ptNews);

  // The registry's save writes all 21 templates, each under its own name.
  sets.SaveToPath(PlayListEnvironment().Folder_ListSettings);
  int files = 0;
  for (TPlayListSettings *set : sets)
    for (TPlayType t : types)
      files += QFile::exists(set->IniFileName(t));
  EXPECT_EQ(files, 21);

  start->Delete(TPlayType::ptMusic);
  EXPECT_FALSE(QFile::exists(start->IniFileName(TPlayType::ptMusic)));
  // Deleting a template whose file is already gone must do no harm, and loading it then keeps the
  // values held instead of clearing them.
  start->Delete(TPlayType::ptMusic);
  start->Load(TPlayType::ptMusic);
  EXPECT_EQ(music->Header.Title, QStringLiteral("Start music"));

  // A list takes the Default template of a type, keeping its own file.
  PlayListEnvironment().ListSettings = &sets;
  sets.GetData(pstDefault)->GetData(TPlayType::ptJingle)->Header.Title = QStringLiteral("Jingles");
  TPlayList list;
  // The name is given before the template is applied, to show that the template's own file name is
  // not copied along. If it were, the next save of this list would overwrite the template.
  list.SetDataFileName(scratch.path(QStringLiteral("mine.jpl")));
  list.SetDefaultType(TPlayType::ptJingle);
  EXPECT_EQ(list.Header.Title, QStringLiteral("Jingles"));
  EXPECT_EQ(list.DataFile.FileName(), scratch.path(QStringLiteral("mine.jpl")));
  TPlayList unnamed;
  unnamed.SetDefaultType(TPlayType::ptJingle);
  EXPECT_TRUE(unnamed.DataFile.FileName().isEmpty());
  // The environment holds a plain pointer to the local "sets", so it must be reset before that
  // object is destroyed.
  PlayListEnvironment().ListSettings = nullptr;
}

TEST(ListKinds, MediaListsImportAndExportProAndPlayerLists) {
  ListScratch scratch;
  // Import and export find their reader and writer by extension, so the kinds must be registered
  // before the first call.
  RegisterPlaylistListKinds();
  TMediaList items;
  items.Add(media(scratch.path(QStringLiteral("Music/a.mp3")), QStringLiteral("A"), 60));
  items.Add(media(scratch.path(QStringLiteral("Music/b.mp3")), QStringLiteral("B"), 60));
  // The upper-case extension checks that the kind is found regardless of case. List and media lie
  // in sibling folders, so the full path must survive the way out and back.
  const QString pro = scratch.path(QStringLiteral("Lists/x.PRO"));
  ASSERT_TRUE(items.ExportPlayList(pro));
  TMediaList back;
  back.ImportFile(nullptr, pro, mimExpand);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1]->FileName(), scratch.path(QStringLiteral("Music/b.mp3")));

  saveList(scratch.path(), {"player", TDayType::dtEvery, 7, 0, TPlayType::ptMusic, false}, 3);
  TMediaList fromList;
  fromList.ImportFile(nullptr, scratch.path(QStringLiteral("player.mpl")), mimExpand);
  EXPECT_EQ(fromList.Count(), 3);
  // The registry outlives the test, so both kinds are replaced by empty entries at the end.
  RegisterMediaListKind(extProList, {});
  RegisterMediaListKind(extPlayerList, {});
}
