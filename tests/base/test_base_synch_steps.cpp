// The steps of adding and synchronising on plain data, without a server: the sync's plan from a
// scan and stored rows, the partition its lock is named after, the clean spelling of a folder, and
// the add's rule for one file.
#include "base/BaseAdding.h"
#include "base/BaseAddingSteps.h"
#include "base/BasePartitionPrivate.h"

#include "base/BaseFile.h"
#include "base/BaseFolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvenor::base::partition;

namespace {

// A folder no machine has: every stored file below it is gone.
const QString kRoot = QStringLiteral("/nonexistent-talvenor-plan/r/");
constexpr qint64 kTime = 1700000000;

TScannedFile onDisk(const char *name, qint64 size) { return {QString::fromLatin1(name), size, kTime, 0}; }

TStoredFile stored(int id, int partition, const QString &folder, const char *name, qint64 size, bool inSubtree) {
  TStoredFile row;
  row.Id = id;
  row.Partition = partition;
  row.StoredFolder = folder;
  row.Path = folderKey(folder) + QString::fromLatin1(name);
  row.InSubtree = inSubtree;
  row.HasValues = true;
  row.Size = size;
  row.Stamp = localStamp(kTime);
  return row;
}

}  // namespace

TEST(SynchSteps, ThePlanDecidesEveryWriteFromTheScanAndTheRows) {
  TFolderScan scan;
  scan.Folders.push_back(
      {kRoot,
       kRoot,
       -1,
       {onDisk("same.mp3", 10), onDisk("changed.mp3", 20), onDisk("new.mp3", 5), onDisk("moved.mp3", 7)},
       true});
  scan.Folders.push_back({kRoot + QStringLiteral("A/"), QStringLiteral("A"), 0, {onDisk("a.mp3", 3)}, true});
  scan.Folders.push_back({kRoot + QStringLiteral("B/"), QStringLiteral("B"), 0, {onDisk("b.mp3", 4)}, true});
  scan.FileCount = 6;
  const std::vector<TPartitionRow> partitions{
      {10, 0, QStringLiteral("Root"), kRoot, true},
      {11, 10, QStringLiteral("A"), kRoot + QStringLiteral("A"), false},  // stored without its "/"
      {12, 10, QStringLiteral("Gone"), kRoot + QStringLiteral("Gone/"), false},
      {99, 0, QStringLiteral("Elsewhere"), QString(), false},
  };
  const std::vector<TStoredFile> rows{
      stored(1, 10, kRoot, "same.mp3", 10, true),
      stored(2, 10, kRoot, "changed.mp3", 15, true),
      stored(3, 99, kRoot, "moved.mp3", 7, false),
      stored(4, 10, kRoot, "gone.mp3", 1, true),
      stored(5, 10, kRoot + QStringLiteral("A//"), "a.mp3", 3, true),
  };
  const TSyncPlan plan = planSync(scan, rows, partitions, 10, false);

  EXPECT_EQ(plan.FolderPartition, (std::vector<int>{10, 11, 0}));
  ASSERT_EQ(plan.NewPartitions.size(), 1U);
  EXPECT_EQ(plan.NewPartitions[0].Folder, 2);
  EXPECT_EQ(plan.NewPartitions[0].ParentId, 10);
  EXPECT_EQ(plan.ToAdd, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {2, 0}}));
  EXPECT_EQ(plan.Refreshed, 1);
  EXPECT_EQ(plan.Unchanged, 1);
  EXPECT_EQ(plan.Moves, (QMap<int, QList<int>>{{0, {3}}, {1, {5}}}));
  EXPECT_EQ(plan.Gone, (std::vector<std::pair<int, QString>>{{4, kRoot + QStringLiteral("gone.mp3")}}));
  EXPECT_EQ(plan.DeletePartitions, QList<int>{12});
  EXPECT_EQ(plan.FileFolders, (std::vector<std::pair<int, QString>>{{5, kRoot + QStringLiteral("A/")}}));
  EXPECT_EQ(plan.PartitionFolders, (std::vector<std::pair<int, QString>>{{11, kRoot + QStringLiteral("A/")}}));
  EXPECT_EQ(plan.StoredFiles, 4);
  EXPECT_FALSE(plan.Emptied);

  // Reload reads every file again; nothing is unchanged then.
  const TSyncPlan reload = planSync(scan, rows, partitions, 10, true);
  EXPECT_EQ(reload.Unchanged, 0);
  EXPECT_EQ(reload.ToAdd.size(), 6U);
}

TEST(SynchSteps, TheLockIsNamedAfterTheTopOfTheTree) {
  // Id, parent: 1 <- 2 <- 3; 4 alone; 5 names a parent without a row; 6 <-> 7 a loop, 8 below it.
  const std::vector<TPartitionRow> rows{{1, 0, {}, {}, true},  {2, 1, {}, {}, true},  {3, 2, {}, {}, true},
                                        {4, 0, {}, {}, true},  {5, 50, {}, {}, true}, {6, 7, {}, {}, false},
                                        {7, 6, {}, {}, false}, {8, 7, {}, {}, true}};
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {8, 6}, {42, 42}};
  for (const auto &[partition, locked] : cases)
    EXPECT_EQ(syncLockPartition(rows, partition), locked) << partition;
}

TEST(SynchSteps, BaseFolderPathGivesOneSpellingPerFolder) {
  // clang-format off
  const std::pair<const char *, const char *> cases[] = {
      {"/m/one", "/m/one/"},       {"/m/./one/", "/m/one/"},  {"//m//one//", "/m/one/"},
      {"/m/one/sub/..", "/m/one/"}, {"/m/one/.", "/m/one/"},   {"/", "/"},
      {"", ""},                    {"D:\\Music\\", "D:\\Music\\"}, {"relative/./x", "relative/./x"},
      {"/m/.hidden/", "/m/.hidden/"}, {"/m/..x/", "/m/..x/"},
      // The root's parent is the root: a ".." above it is no second spelling of the folder.
      {"/../music", "/music/"},      {"/..", "/"},              {"/../../m/../music/", "/music/"},
      {"/..music/", "/..music/"},
  };
  // clang-format on
  for (const auto &[typed, stored] : cases)
    EXPECT_EQ(BaseFolderPath(QString::fromUtf8(typed)), QString::fromUtf8(stored)) << typed;
}

TEST(SynchSteps, TheAddsRuleForOneFile) {
  using talvenor::base::add::decideAdd;
  using talvenor::base::add::TAddDecision;
  constexpr int kTarget = 5;
  struct Case {
    const char *what;
    int archiveRow, anyRow, anyPartition;
    bool duplicates, refresh;
    TAddDecision::TKind kind;
    TAddDecision::TCount count;
    int row;
  };
  const Case cases[] = {
      {"archived", 7, -1, -1, false, false, TAddDecision::TakeOver, TAddDecision::Added, 7},
      {"nowhere", -1, -1, -1, false, false, TAddDecision::Insert, TAddDecision::Added, -1},
      {"in place", -1, 8, kTarget, true, false, TAddDecision::Skip, TAddDecision::None, -1},
      {"in place, refreshed", -1, 8, kTarget, true, true, TAddDecision::TakeOver, TAddDecision::Ignored, 8},
      {"elsewhere", -1, 8, 6, false, false, TAddDecision::Skip, TAddDecision::Ignored, -1},
      {"elsewhere, duplicates", -1, 8, 6, true, false, TAddDecision::TakeOver, TAddDecision::Ignored, 8},
  };
  for (const Case &c : cases) {
    const TAddDecision d = decideAdd(c.archiveRow, c.anyRow, c.anyPartition, kTarget, c.duplicates, c.refresh);
    EXPECT_EQ(d.Kind, c.kind) << c.what;
    EXPECT_EQ(d.Count, c.count) << c.what;
    EXPECT_EQ(d.Row, c.row) << c.what;
  }
}

TEST(SynchSteps, AFolderWithManySubFoldersFindsEachByItsNameNotByAWalk) {
  // An add looks up the folder node of every file; a walk through the siblings made a folder of
  // many sub-folders cost their square. Counted in children looked at, not in seconds.
  std::atomic<qint64> childrenLookedAt{0};
  const auto lookedAt = [&](int folders) {
    TBaseFolderTree root(nullptr, QStringLiteral("m"), QStringLiteral("/m/"));
    root.LookupCounter = &childrenLookedAt;
    const qint64 before = childrenLookedAt.load();
    for (int pass = 0; pass < 2; ++pass)  // made, then found again
      for (int i = 0; i < folders; ++i) {
        const QString name = QStringLiteral("folder %1").arg(i);
        TBaseFolderTree::FindFolder(&root, name, QStringLiteral("/m/") + name + QLatin1Char('/'));
      }
    EXPECT_EQ(root.AllCount(), folders);
    return childrenLookedAt.load() - before;
  };
  const qint64 small = lookedAt(5000);
  const qint64 large = lookedAt(20000);
  EXPECT_GT(small, 0);
  EXPECT_LE(large, small * 4) << small << " children looked at, then " << large;
  EXPECT_LE(large, 2 * 20000) << "at most one per lookup";
}
