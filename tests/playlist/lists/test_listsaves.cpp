// Saves that must never lose a list: the default name spelled through another path to the same
// file, and lists held header-only (as the folder of lists holds them) saved by every route.
#include "playlist/lists/Class_PlayLists.h"
#include "playlist/lists/Class_Undo.h"

#include "foundation/File_Functions.h"
#include "media/MediaEnvironment.h"
#include "tests/playlist/lists/listfixtures.h"

#include <QFile>

#include <functional>

#include <unistd.h>

using namespace talvenor::test;

namespace {

/// A Monday 08:00 music list "Morning" with two items, saved under its default name in Lists/.
QString saveMorning(const ListScratch &scratch) {
  TPlayList list;
  list.Header.PlayType = TPlayType::ptMusic;
  list.Header.Title = QStringLiteral("Morning");
  list.Header.Start.FDay = TDayType::dtMonday;
  list.Header.Start.SetTime(8.0 / 24);
  list.Medias.Add(media(scratch.path(QStringLiteral("a.mp3")), QStringLiteral("A"), 60));
  list.Medias.Add(media(scratch.path(QStringLiteral("b.mp3")), QStringLiteral("B"), 60));
  EXPECT_TRUE(list.SaveToDefaultFile(nullptr, scratch.path(QStringLiteral("Lists/")), true, nullptr));
  return list.DataFile.FileName();
}

int itemsIn(const QString &name) {
  TPlayList back;
  back.LoadFromFile(name);
  return back.Medias.Count();
}

}  // namespace

TEST(ListSave, TheDefaultNameSpelledAnotherWayIsSavedInPlace) {
  // The list is read through one spelling of its folder and saved to the default name of
  // another: one file, so it must be saved in place (once taken for a move it was written, then
  // deleted as "the old file").
  ListScratch scratch;
  const QString own = saveMorning(scratch);
  ASSERT_TRUE(QFile::link(scratch.path(QStringLiteral("Lists")), scratch.path(QStringLiteral("Linked"))));
  struct Case {
    const char *readAs;  // the spelling the list was read under
    const char *saveIn;  // the list folder the save is given
    bool undo;
  };
  const Case cases[] = {
      {"Lists/01_08-00-00.mpl", "Lists/../Lists/", false}, {"Lists/01_08-00-00.mpl", "Linked/", false},
      {"Linked/01_08-00-00.mpl", "Lists/", false},         {"Lists/./01_08-00-00.mpl", "Lists/", false},
      {"Lists/01_08-00-00.mpl", "Lists/../Lists/", true},  {"Linked/01_08-00-00.mpl", "Lists/", true},
  };
  int asked = 0;
  MediaEnvironment().YesNo = [&](QObject *, const QString &) { return ++asked, true; };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.readAs) + " saved in " + c.saveIn + (c.undo ? " with undo" : ""));
    TUndo undo(10);
    TPlayList list;
    ASSERT_TRUE(list.LoadFromFile(scratch.path(QString::fromLatin1(c.readAs))));
    list.Header.Title = QStringLiteral("Changed");
    ASSERT_TRUE(
        list.SaveToDefaultFile(nullptr, scratch.path(QString::fromLatin1(c.saveIn)), false, c.undo ? &undo : nullptr));
    EXPECT_EQ(asked, 0) << "its own file is no other list to replace";
    ASSERT_TRUE(TFileUtil::FileExists(own));
    EXPECT_EQ(itemsIn(own), 2);
    EXPECT_EQ(list.DataFile.FileName(), scratch.path(QString::fromLatin1(c.readAs)));
    if (c.undo) {
      // The undo step brings the list back as it was, and only once.
      undo.RestoreAll();
      TPlayList back;
      back.LoadFromFile(own);
      EXPECT_EQ(back.Header.Title, QStringLiteral("Morning"));
      EXPECT_EQ(back.Medias.Count(), 2);
      list.Header.Title = QStringLiteral("Morning");
    }
    list.Header.Title = QStringLiteral("Morning");
    list.SaveToFile();
  }
  MediaEnvironment().YesNo = nullptr;
}

TEST(ListSave, IsSameFileComparesFilesNotTexts) {
  ListScratch scratch;
  const QString a = scratch.path(QStringLiteral("d/a.mpl"));
  ASSERT_TRUE(writeFile(a, "x"));
  ASSERT_TRUE(QFile::link(scratch.path(QStringLiteral("d")), scratch.path(QStringLiteral("e"))));
  ASSERT_TRUE(QFile::link(a, scratch.path(QStringLiteral("d/link.mpl"))));
  ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(scratch.path("d/hard.mpl")).constData()), 0);
  struct Case {
    const char *other;
    bool same;
  };
  const Case cases[] = {
      {"d/a.mpl", true},    {"d/../d/a.mpl", true}, {"e/a.mpl", true},  {"d/link.mpl", true},
      {"d/hard.mpl", true}, {"d//a.mpl", true},     {"d/A.mpl", false}, {"d/b.mpl", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TFileUtil::IsSameFile(a, scratch.path(QString::fromLatin1(c.other))), c.same) << c.other;
  // Names of files not there yet: the same when their spellings name one place.
  EXPECT_TRUE(TFileUtil::IsSameFile(scratch.path("d/new.mpl"), scratch.path("e/../d/./new.mpl")));
  EXPECT_TRUE(TFileUtil::IsSameFile(scratch.path("d/new.mpl"), scratch.path("e/new.mpl")));
  EXPECT_TRUE(TFileUtil::IsSameFile(scratch.path("no/x/new.mpl"), scratch.path("no/y/../x/new.mpl")));
  EXPECT_FALSE(TFileUtil::IsSameFile(scratch.path("d/new.mpl"), scratch.path("d/other.mpl")));
  EXPECT_FALSE(TFileUtil::IsSameFile(QString(), QString()));
}

TEST(ListSave, AHeaderOnlyListKeepsItsItemsThroughEverySave) {
  // The folder of lists holds every list header-only; a schedule edit saves it.
  using Save = std::function<void(TPlayList &, const ListScratch &, TUndo &)>;
  struct Case {
    const char *name;
    Save save;
    const char *savedAs;  // where the items must be afterwards
  };
  const Case cases[] = {
      {"SaveToFile", [](TPlayList &l, const ListScratch &, TUndo &) { l.SaveToFile(); }, "Lists/01_08-00-00.mpl"},
      {"SaveToFile under another name",
       [](TPlayList &l, const ListScratch &s, TUndo &) { l.SaveToFile(s.path(QStringLiteral("copy.mpl"))); },
       "copy.mpl"},
      {"SaveToDefaultFile",
       [](TPlayList &l, const ListScratch &s, TUndo &) {
         l.SaveToDefaultFile(nullptr, s.path(QStringLiteral("Lists/")), false, nullptr);
       },
       "Lists/01_08-00-00.mpl"},
      {"SaveToDefaultFile with undo",
       [](TPlayList &l, const ListScratch &s, TUndo &u) {
         l.SaveToDefaultFile(nullptr, s.path(QStringLiteral("Lists/")), false, &u);
       },
       "Lists/01_08-00-00.mpl"},
      {"SaveToDefaultFile moved to a new start, with undo",
       [](TPlayList &l, const ListScratch &s, TUndo &u) {
         l.Header.Start.SetTime(9.0 / 24);
         l.SaveToDefaultFile(nullptr, s.path(QStringLiteral("Lists/")), false, &u);
       },
       "Lists/01_09-00-00.mpl"},
      {"SaveVersion1",
       [](TPlayList &l, const ListScratch &s, TUndo &) { l.SaveVersion1(s.path(QStringLiteral("old.mpl"))); },
       "old.mpl"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ListScratch scratch;
    const QString own = saveMorning(scratch);
    TUndo undo(10);
    TPlayList list;
    ASSERT_TRUE(list.LoadHeader(own));
    ASSERT_TRUE(list.IsHeaderOnly());
    list.Header.Title = QStringLiteral("Edited");
    c.save(list, scratch, undo);
    EXPECT_EQ(itemsIn(scratch.path(QString::fromLatin1(c.savedAs))), 2);
    EXPECT_FALSE(list.IsHeaderOnly());
    EXPECT_EQ(list.Medias.Count(), 2);
  }
}

TEST(ListSave, AHeaderOnlyListWhoseFileIsGoneIsNotSaved) {
  ListScratch scratch;
  const QString own = saveMorning(scratch);
  TPlayList list;
  ASSERT_TRUE(list.LoadHeader(own));
  ASSERT_TRUE(QFile::rename(own, scratch.path(QStringLiteral("away.mpl"))));
  // Its items cannot be read: a save would write the header alone.
  EXPECT_THROW(list.SaveToFile(), EFileError);
  EXPECT_FALSE(TFileUtil::FileExists(own));
  TUndo undo(10);
  EXPECT_THROW(list.SaveToDefaultFile(nullptr, scratch.path(QStringLiteral("Lists/")), false, &undo), EFileError);
  EXPECT_FALSE(TFileUtil::FileExists(own));
  EXPECT_TRUE(list.IsHeaderOnly());

  // The folder of lists saves the others and names the one it could not save.
  ListScratch other;
  const QString kept = saveMorning(other);
  TPlayList evening;
  evening.Header.PlayType = TPlayType::ptMusic;
  evening.Header.Start.FDay = TDayType::dtMonday;
  evening.Header.Start.SetTime(20.0 / 24);
  evening.Medias.Add(media(other.path(QStringLiteral("c.mp3"))));
  ASSERT_TRUE(evening.SaveToDefaultFile(nullptr, other.path(QStringLiteral("Lists/")), true, nullptr));
  TPlayLists folder;
  folder.LoadFromFolder(other.path(QStringLiteral("Lists/")), false);
  ASSERT_EQ(folder.Count(), 2);
  ASSERT_TRUE(QFile::remove(evening.DataFile.FileName()));
  folder[0]->Header.Title = QStringLiteral("Saved");
  folder[1]->Header.Title = QStringLiteral("Saved");
  try {
    folder.SaveToFolder();
    ADD_FAILURE() << "saved";
  } catch (const EFileError &e) {
    EXPECT_TRUE(e.message().contains(evening.DataFile.FileName())) << e.message().toStdString();
  }
  EXPECT_FALSE(TFileUtil::FileExists(evening.DataFile.FileName()));
  TPlayList back;
  back.LoadFromFile(kept);
  EXPECT_EQ(back.Header.Title, QStringLiteral("Saved"));
  EXPECT_EQ(back.Medias.Count(), 2);
}
