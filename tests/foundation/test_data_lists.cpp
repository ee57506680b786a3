// Generic data lists: adding, the identifier index, files, folders, sorting and processing.
#include "tests/foundation/dataitems.h"

#include "foundation/Class_ProcessDisplay.h"
#include "foundation/Text_Functions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

using TItems = TBasicIDPropList<TTestItem>;

// Joins the names in list order. It takes the untyped base so that typed lists and their clones
// can both be passed; the cast relies on the items being TTestItem.
QString names(const TPropList &list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i)
    out << static_cast<TTestItem *>(list.Items(i))->Name;
  return out.join(u',');
}

TEST(DataLists, AddingAtPositions) {
  TBasicPropList<TTestItem> list;
  for (const char *n : {"a", "b", "c"}) {
    auto item = list.NewTypedItem();
    item->Name = n;
    list.Add(std::move(item));
  }
  struct Case {
    int index;
    const char *order;
  };
  // Both -1 and the count, here 3, append; an index in between moves the later items back.
  for (const Case &c : {Case{-1, "a,b,c,x"}, Case{3, "a,b,c,x"}, Case{0, "x,a,b,c"}, Case{1, "a,x,b,c"}}) {
    // Each row changes a clone, so the list itself still holds a, b and c for the checks below.
    auto copy = list.Clone();
    auto x = copy->NewTypedItem();
    x->Name = "x";
    copy->Add(std::move(x), false, c.index);
    EXPECT_EQ(names(*copy), c.order) << c.index;
  }
  TBasicPropList<TTestItem> target;
  target.AddListCopy(list);
  // The copies go in as one block at index 2: "a,b", then "a,b,c", then the "c" that was there.
  target.AddListCopy(list, false, 2);
  EXPECT_EQ(names(target), "a,b,a,b,c,c");
  // Out of range, ByIndex answers null while Items and Delete throw.
  EXPECT_EQ(list.ByIndex(3), nullptr);
  EXPECT_THROW(list.Items(3), ERangeError);
  EXPECT_THROW(list.Delete(-1), ERangeError);
  // An index outside the list is moved to the nearest end: -5 to 0, and 9 to 2 in a list of three.
  EXPECT_EQ(list.GetValidIndex(-5), 0);
  EXPECT_EQ(list.GetValidIndex(9), 2);
  // The reversed list points to the same items, not to copies.
  EXPECT_EQ(list.ReverseList().first(), list.Last());
  QVariant count;
  EXPECT_TRUE(list.ReportValue("L.count", count, "L"));
  EXPECT_EQ(count, 3);

  // Crop takes a number to keep, not to remove: 1 from the start leaves only the last item. A
  // negative number empties the list.
  list.Crop(1, dstFromStart);
  EXPECT_EQ(names(list), "c");
  list.Crop(-1, dstRandom);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(DataLists, IdentifierIndexRefusesDuplicates) {
  TItems list;
  makeItem(list, "X");
  // The refused item does not stay in the list, so the count below is still 1.
  EXPECT_THROW(makeItem(list, "X"), EPropDuplicateError);
  EXPECT_EQ(list.Count(), 1);
  makeItem(list, "x");  // case-sensitive keys by default
  // Items without an identifier are not indexed. Any number of them may be added, and a search for
  // an empty identifier finds none.
  makeItem(list, "");
  makeItem(list, "");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.FindByID("x"), list[1]);
  EXPECT_EQ(list.FindByID(""), nullptr);
  EXPECT_EQ(list.FindByID("none"), nullptr);
  // With true as second argument a failed search gives the list's default item instead of null.
  EXPECT_EQ(list.FindByID("none", true), list.GetDefaultT());
  EXPECT_EQ(list.IndexOfID("x"), 1);

  TItems insensitive;
  // Set while the list is still empty, so that "X" is already indexed without regard to case.
  insensitive.SetCaseSensitiveHash(false);
  makeItem(insensitive, "X");
  EXPECT_THROW(makeItem(insensitive, "x"), EPropDuplicateError);
  EXPECT_EQ(insensitive.FindByID("x"), insensitive[0]);

  EXPECT_TRUE(list.ReplaceID("X", "Z"));
  EXPECT_EQ(list[0]->OldID, "X");
  // UpdateHash brings the index in line with the replaced identifier: after it "Z" is found and
  // "X" no longer is.
  list.UpdateHash();
  EXPECT_TRUE(list.HasID("Z"));
  EXPECT_FALSE(list.HasID("X"));
  EXPECT_TRUE(list.RemoveID("Z"));
  EXPECT_FALSE(list.RemoveID("Z"));
  TTestItem *x = list.FindByID("x");
  // Extract passes ownership to the caller, so x stays valid for the second call, which returns
  // null because the list no longer has the item.
  const std::unique_ptr<TTestItem> extracted = list.Extract(x);
  EXPECT_EQ(extracted.get(), x);
  EXPECT_FALSE(list.HasID("x"));
  EXPECT_EQ(list.Extract(x), nullptr);

  // Assigning copies rebuilds the index; later duplicates of an unindexed list are dropped.
  TBasicIDPropRefList<TTestItem> source;
  TTestItem a, b, c;
  a.SetID("1");
  b.SetID("2");
  c.SetID("1");
  // Without the index the list accepts the second "1"; AssignCopy then meets it as a duplicate and
  // keeps only the first.
  source.DisableHash();
  source.Add(&a);
  source.Add(&b);
  source.Add(&c);
  TItems copy;
  copy.AssignCopy(source);
  EXPECT_EQ(copy.GetIDList(";"), "1;2");
  EXPECT_TRUE(copy.HasID("2"));
}

TEST(DataLists, LoadingSortsAndSavingDropsInvalidItems) {
  QTemporaryDir dir;
  const QString name = dir.filePath("items.ini");
  TItems list;
  makeItem(list, "9");
  makeItem(list, "10");
  makeItem(list, "bad")->Valid = false;
  list.SaveToFile(name);
  EXPECT_EQ(list.GetIDList(","), "10,9");  // sorted as text; the invalid item left the list too
  EXPECT_EQ(LoadTextFromFile(name), "[Items]\r\nID=10\r\n\r\nID=9\r\n");

  // Each ID line begins a new item, even without a blank line before it. The second X is dropped,
  // so the name stays "first".
  SaveTextToFile(name, "[Items]\nID=X\nName=first\nID=Y\nID=X\nName=second\n");
  TItems read;
  // The second pass shows that loading replaces the items instead of adding to them.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(read.LoadFromFile(name));
    EXPECT_EQ(read.GetIDList(","), "X,Y");
    EXPECT_EQ(read.FindByID("X")->Name, "first");
  }
  EXPECT_EQ(read[0]->DataFile.FileName(), name);
  // A missing file is reported by false, and the items already loaded stay.
  EXPECT_FALSE(read.LoadFromFile(dir.filePath("missing.ini")));
  EXPECT_EQ(read.Count(), 2);

  TItems appended;
  makeItem(appended, "Y");
  read.SaveToFile(name);
  EXPECT_THROW(appended.AppendFromFile(name), EPropDuplicateError);  // Y is there already
  // The file holds X, then Y. X was added before Y was refused, and the exception does not take it
  // out again.
  EXPECT_EQ(appended.GetIDList(","), "Y,X");
  appended.RemoveID("Y");
  appended.RemoveID("X");
  EXPECT_TRUE(appended.AppendFromFile(name));
  EXPECT_EQ(appended.GetIDList(","), "X,Y");
  EXPECT_FALSE(appended.AppendFromFile(dir.filePath("missing.ini")));
}

/// A list whose default item is one of its items.
class TDefaultedList : public TItems {
  TALVENOR_DATA_LIST(TDefaultedList)
public:
  // Looked up at each call, so it is null until an item with this identifier has been added.
  TAbstractData *GetDefault() override { return FindByID("def"); }
};

TEST(DataLists, ReReadAndClearExceptDefault) {
  TItems values;
  makeItem(values, "a", "A");
  makeItem(values, "b", "B");
  TBasicIDPropRefList<TTestItem> chosen;
  // The text only names the items and their order; the items themselves come from values. "zz" is
  // unknown there and is skipped.
  chosen.ReRead({"[Items]", "ID=b", "", "ID=zz", "", "ID=a"}, values);
  EXPECT_EQ(chosen.GetIDList(","), "b,a");
  EXPECT_EQ(chosen[0], values.FindByID("b"));

  TDefaultedList list;
  for (const char *id : {"1", "def", "2"})
    makeItem(list, id);
  list.ClearExceptDefault();
  EXPECT_EQ(list.GetIDList(","), "def");

  TBasicIDPropRefList<TTestItem> borrowed;
  borrowed.Add(values[0]);
  borrowed.Add(values[1]);
  EXPECT_TRUE(borrowed.ExtractAll().empty());  // a reference list hands nothing over
  EXPECT_TRUE(borrowed.IsEmpty());
  EXPECT_FALSE(borrowed.HasID("a"));
  EXPECT_EQ(values.Count(), 2);  // nothing was destroyed

  // An owning list hands its items over to the caller.
  TTestItem *first = values[0];
  // The pointers come back typed as the base class, but they hold the very objects the list had,
  // and the list's index is emptied along with it.
  std::vector<std::unique_ptr<TAbstractData>> taken = values.ExtractAll();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].get(), first);
  EXPECT_TRUE(values.IsEmpty());
  EXPECT_FALSE(values.HasID("a"));
}

// Ownership shows in the types: owning lists take std::unique_ptr, reference lists raw pointers.
template <typename List, typename Item>
concept Adds = requires(List &list, Item item) {
  // The concept is true only if this call compiles, which lets the assertions below test that a
  // wrong kind of pointer is rejected at compile time.
  list.Add(std::move(item));
};
using TRefItems = TBasicIDPropRefList<TTestItem>;
static_assert(Adds<TItems, std::unique_ptr<TTestItem>> && !Adds<TItems, TTestItem *>);
static_assert(Adds<TRefItems, TTestItem *> && !Adds<TRefItems, std::unique_ptr<TTestItem>>);
static_assert(Adds<TBasicPropList<TTestItem>, std::unique_ptr<TTestItem>> &&
              !Adds<TBasicPropList<TTestItem>, TTestItem *>);
static_assert(Adds<TBasicPropRefList<TTestItem>, TTestItem *> &&
              !Adds<TBasicPropRefList<TTestItem>, std::unique_ptr<TTestItem>>);

TEST(DataLists, NoItemHasTwoOwners) {
  QTemporaryDir dir;
  const QString file = dir.filePath("items.ini");
  TItems owner;
  makeItem(owner, "a", "A");
  // Selected so that the GetSelection cases have an item to pass on.
  makeItem(owner, "b", "B")->Selected = true;
  // The loading cases below need a file that exists, so that what they meet is the ownership rule
  // and not a missing file.
  owner.SaveToFile(file);

  // An owning list refuses, before it changes, every way of taking items without copying.
  const std::vector<std::pair<const char *, std::function<void(TItems &)>>> sharing = {
      {"AddList", [&](TItems &l) { l.AddList(owner); }},
      {"Assign without copying", [&](TItems &l) { l.Assign(owner, false); }},
      {"GetSelection without copying", [&](TItems &l) { owner.GetSelection(l, false); }},
      {"ReRead", [&](TItems &l) { l.ReRead({"ID=a"}, owner); }},
      {"Add of another list's item",
       [&](TItems &l) { static_cast<TPropList &>(l).Add(static_cast<TAbstractData *>(owner[0])); }},
  };
  // Every call gets a fresh list holding "z", and finding just "z" afterwards proves that nothing
  // was changed before the exception. The last case goes through the untyped base because the
  // typed Add does not accept a raw pointer.
  for (const auto &[name, call] : sharing) {
    SCOPED_TRACE(name);
    TItems target;
    makeItem(target, "z");
    EXPECT_THROW(call(target), EListOwnershipError);
    EXPECT_EQ(target.GetIDList(","), "z");
  }

  // A reference list refuses every way of making items it would have to own.
  const std::vector<std::pair<const char *, std::function<void(TRefItems &)>>> owning = {
      {"Add of a new item", [](TRefItems &l) { static_cast<TPropList &>(l).Add(std::make_unique<TTestItem>()); }},
      {"AddCopy", [&](TRefItems &l) { l.AddCopy(owner[1]); }},
      {"AddListCopy", [&](TRefItems &l) { l.AddListCopy(owner); }},
      {"Assign with copies", [&](TRefItems &l) { l.AssignCopy(owner); }},
      {"GetSelection with copies", [&](TRefItems &l) { owner.GetSelection(l, true); }},
      {"LoadFromStrings", [](TRefItems &l) { l.LoadFromStrings({"ID=x"}); }},
      {"LoadFromFile", [&](TRefItems &l) { l.LoadFromFile(file); }},
      {"AppendFromFile", [&](TRefItems &l) { l.AppendFromFile(file); }},
      {"LoadFromFolder", [&](TRefItems &l) { l.LoadFromFolder(dir.path() + "/", false); }},
      {"Extract", [&](TRefItems &l) { (void)l.Extract(owner[0]); }},
  };
  // The same check for reference lists: the one borrowed item must still be there, and still be
  // the owner's object.
  for (const auto &[name, call] : owning) {
    SCOPED_TRACE(name);
    TRefItems refs;
    refs.Add(owner[0]);
    EXPECT_THROW(call(refs), EListOwnershipError);
    EXPECT_EQ(refs.GetIDList(","), "a");
    EXPECT_EQ(refs[0], owner[0]);
  }

  // What a reference list drops (a removal, a duplicate, its end) stays alive with its owner.
  {
    TRefItems refs;
    // Switching the index off lets "a" in twice. Once it is on again, UpdateHash drops the later
    // of the two.
    refs.DisableHash();
    refs.Add(owner[0]);
    refs.Add(owner[1]);
    refs.Add(owner[0]);
    refs.EnableHash();
    refs.UpdateHash();
    EXPECT_EQ(refs.GetIDList(","), "a,b");
    refs.RemoveID("b");
    refs.Clear();
    // Leaves one item in the list, so that the end of the block also tests its destructor.
    refs.Add(owner[1]);
  }
  EXPECT_EQ(owner.GetIDList(","), "a,b");
  // Reads both items after the reference list is gone, which requires that they were not
  // destroyed.
  EXPECT_EQ(owner[0]->Name + owner[1]->Name, "AB");
}

TEST(DataLists, SelectionFollowsRows) {
  TItems list;
  for (const char *id : {"a", "b", "c"})
    makeItem(list, id);
  list[1]->Selected = true;
  TBasicIDPropRefList<TTestItem> selected;
  list.GetSelection(selected, false);
  EXPECT_EQ(selected.GetIDList(","), "b");
  list.ClearSelection();
  // Marks the items of this list that are in the given one; the marks were cleared just before, so
  // "b" must come from there.
  list.SetSelection(selected);
  EXPECT_TRUE(list[1]->Selected);

  // Two rows for three items, so the last item has no row to take a selection from.
  QStringListModel model({"r0", "r1"});
  QItemSelectionModel rows(&model);
  list.SelectionToListView(&rows);
  EXPECT_FALSE(rows.isRowSelected(0));
  EXPECT_TRUE(rows.isRowSelected(1));
  // Select without Clear adds row 0 and leaves row 1 selected.
  rows.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.SelectionFromListView(&rows);
  EXPECT_TRUE(list[0]->Selected);
  EXPECT_FALSE(list[2]->Selected);  // beyond the rows: unchanged
}

TEST(DataLists, SortByReportValues) {
  TBasicPropList<TTestItem> list;
  const struct {
    const char *name;
    int year;
  } rows[] = {{"b", 1990}, {"a", 1980}, {"b", 2000}, {"A", 1999}};
  for (const auto &r : rows) {
    auto item = list.NewTypedItem();
    item->Name = r.name;
    item->Year = r.year;
    list.Add(std::move(item));
  }
  // The exclamation mark reverses a key. Names compare without regard to case, so "A" and "a" tie
  // and the later year comes first: 1999 before 1980.
  list.SortByReportValue("Name,!Year");
  QStringList order;
  for (TTestItem *item : list)
    order << item->Name + QString::number(item->Year);
  EXPECT_EQ(order, (QStringList{"A1999", "a1980", "b2000", "b1990"}));
  // The comparison returns a negative number when the first item belongs in front, so the
  // difference of the years sorts upwards.
  list.Sort([](TTestItem *a, TTestItem *b) { return a->Year - b->Year; });
  EXPECT_EQ(list.First()->Year, 1980);
}

class FolderListTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // Paths are built by appending a file name, hence the slash at the end.
  QString folder() const { return dir.path() + "/"; }
  void writeItem(const QString &rel, const QString &id, const QString &name) {
    SaveTextToFile(dir.filePath(rel), QStringLiteral("[Items]\nID=%1\nName=%2\n").arg(id, name));
  }
  // Sets the file's time back by 100 seconds. A file rewritten right after loading could otherwise
  // carry nearly the same time and not be recognised as changed.
  static void age(const QString &file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-100), QFileDevice::FileModificationTime);
  }
};

TEST_F(FolderListTest, LoadFromFolderFollowsTheFiles) {
  writeItem("a.item", "a", "one");
  writeItem("b.item", "b", "two");
  writeItem("sub/c.item", "c", "three");
  writeItem("other.txt", "z", "ignored");
  TItems list;
  list.DataFile.FileMask = "*.item";
  EXPECT_TRUE(list.LoadFromFolder(folder(), true));
  EXPECT_EQ(list.GetIDList(","), "a,b,c");

  QFile::remove(dir.filePath("a.item"));
  writeItem("b.item", "b", "changed");
  age(dir.filePath("b.item"));
  writeItem("d.item", "d", "new");
  // An empty name means the folder loaded before. This one call has to drop the deleted a, read b
  // again and add d, while c stays.
  EXPECT_TRUE(list.LoadFromFolder("", true));
  EXPECT_EQ(list.GetIDList(","), "b,c,d");
  EXPECT_EQ(list.FindByID("b")->Name, "changed");
  EXPECT_TRUE(list.HasID("d"));

  // False means that nothing had changed on disk; the items are kept.
  EXPECT_FALSE(list.LoadFromFolder("", true));
  EXPECT_EQ(list.GetIDList(","), "b,c,d");
  // Only the file name counts, not its folder, and upper and lower case differ.
  EXPECT_EQ(list.IndexOfFileName("/elsewhere/d.item"), 2);
  EXPECT_EQ(list.FindByFileName("D.item"), nullptr);

  TItems flat;
  flat.DataFile.FileMask = "*.item";
  // With false the subfolders are left out, so "c" is missing.
  EXPECT_TRUE(flat.LoadFromPath(folder(), false));
  EXPECT_EQ(flat.GetIDList(","), "b,d");
}

TEST_F(FolderListTest, SaveToFolderReplacesTheItemFiles) {
  writeItem("old.item", "old", "x");
  writeItem("sub/deep/older.item", "older", "x");
  writeItem("keep.txt", "k", "x");
  TItems list;
  makeItem(list, "a", "A");
  makeItem(list, "b", "B");
  // Caught by hand rather than with EXPECT_THROW, because the text of the message is checked too.
  try {
    list.SaveToFolder(folder());
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.message(), "FileMask is not set forTBasicIDPropList<TTestItem>");
  }
  // A missing mask is refused before any file is deleted; without one it would be unclear which
  // files belong to the list.
  EXPECT_TRUE(QFile::exists(dir.filePath("old.item")));
  list.DataFile.FileMask = "*.item";
  list.SaveToPath(folder());
  QStringList files;
  for (const QString &f : QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    files << f;
  // Old files that match the mask are gone, even two folders down, and so is the emptied "sub",
  // which this listing would show. The text file does not match and stays.
  EXPECT_EQ(files, (QStringList{"a.item", "b.item", "keep.txt"}));
  EXPECT_EQ(LoadTextFromFile(dir.filePath("a.item")), "[Items]\r\nID=a\r\nName=A\r\n");

  // An item that cannot be written stops the save before any old file is deleted.
  makeItem(list, "unwritable");
  EXPECT_THROW(list.SaveToFolder(), Exception);
  // This file matches the mask but belongs to no item, so a completed save would delete it. That
  // it survives shows that deleting comes after all the writing.
  writeItem("c.item", "c", "x");
  EXPECT_THROW(list.SaveToFolder(), Exception);
  EXPECT_TRUE(QFile::exists(dir.filePath("c.item")));
  EXPECT_TRUE(QFile::exists(dir.filePath("a.item")));
}

/// Records what the processing reports; the progress window is not part of these tests.
class RecordingDisplay : public IProcessDisplay {
public:
  // Guards the names, which are added from the worker thread; the other fields are atomic instead.
  std::mutex m;
  QStringList names;
  std::atomic<int> pos{0};
  std::atomic<bool> started{false}, stopped{false}, cancelAfterFirst{false};

  void ProcessCancel() override {}
  void ProcessInc(int n) override { pos += n; }
  // Reports a cancel as soon as one item has been counted, which makes the moment of cancelling
  // independent of timing.
  bool ProcessIsCanceled() override { return cancelAfterFirst && pos >= 1; }
  bool ProcessIsFinished() override { return stopped; }
  void ProcessMax(int) override {}
  void ProcessName(const QString &name) override {
    std::lock_guard lock(m);
    names << name;
  }
  TProcessDisplayParams ProcessParams() override { return {}; }
  void ProcessPosition(int p) override { pos = p; }
  void ProcessStart() override { started = true; }
  void ProcessStop() override { stopped = true; }
  void ProcessUpdate() override {}
};

bool waitFor(const std::function<bool()> &done) { return talvenor::test::waitFor(done, 10000); }

TEST(DataLists, ProcessingOnAWorker) {
  TItems list;
  for (const char *id : {"a", "b", "c"})
    makeItem(list, id);
  RecordingDisplay display;
  std::atomic<int> done{0};
  // The worker writes this plain variable, so it is read only after the final callback has been
  // seen.
  Qt::HANDLE worker = nullptr;
  bool finishedOnMain = false;
  list.ProcessListAsync(
      &display, [](TTestItem *item) { return QString(item->ID()); },
      [&](TTestItem *item) {
        worker = QThread::currentThreadId();
        item->Year = 1;
        ++done;
      },
      [&](TPropList *l) { finishedOnMain = l == &list && QThread::currentThread() == qApp->thread(); });
  // The final callback runs on the main thread, so waiting here has to let events through or it
  // would never come.
  ASSERT_TRUE(waitFor([&] { return finishedOnMain; }));
  EXPECT_EQ(done, 3);
  EXPECT_NE(worker, QThread::currentThreadId());
  EXPECT_EQ(display.names, (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(display.started && display.stopped);

  RecordingDisplay cancel;
  cancel.cancelAfterFirst = true;
  done = 0;
  list.ProcessListSync(&cancel, {}, [&](TTestItem *) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    ++done;
  });
  // A cancelled run must still end with ProcessStop, or a display would stay open.
  ASSERT_TRUE(waitFor([&] { return bool(cancel.stopped); }));
  // The first item is completed and counted before the cancel is noticed, so exactly one is
  // processed.
  EXPECT_EQ(done, 1);

  TItems empty;
  bool called = false;
  // An empty list calls neither the item callback nor the final one, so a caller must not wait for
  // the latter.
  empty.ProcessListAsync(
      nullptr, {}, [&](TTestItem *) { called = true; }, [&](TPropList *) { called = true; });
  QCoreApplication::processEvents();
  // The pause between two rounds of events gives a callback arriving late from another thread the
  // chance to be noticed.
  QThread::msleep(50);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
