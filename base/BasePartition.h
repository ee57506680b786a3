#pragma once

// The partition record (`TBasePartition`, a node of the partition tree), the list that links the
// tree, and the one spelling of a folder the base stores.

#include "base/BaseData.h"
#include "base/BaseDataList.h"

#include <QList>

/// A folder as the base stores it, so that one folder has one spelling: TFileUtil::FolderPath
/// (an absolute folder cleaned lexically, ending with one "/"; any other text kept as given).
QString BaseFolderPath(const QString &Folder);

/// One row of table Partition: a node of the partition tree, optionally bound to a folder (whose
/// name ends with "/"). A record without DBID stands for the archive (IsArchive).
class TBasePartition : public TBaseData {
  TALVENOR_DATA_OBJECT(TBasePartition)
public:
  /// Filled by TBasePartitions::UpdateTree, in list order. Not owned.
  QList<TBasePartition *> Children;
  TString Folder;
  /// The parent in the tree; none at top level or when the parent is not in the list. Not owned.
  TBasePartition *Parent = nullptr;
  /// "Partition_FId"; null at top level.
  TInteger ParentID;
  bool Sync = false;

  TBasePartition();

  /// Children stay.
  void Clear() override;
  /// Also ParentID, Folder, Sync and Parent; Children stay.
  void Assign(const TAbstractData &Value) override;
  void FillFields() override;
  bool FillQuery(TDBQuery &Query) override;
  void ParseDataSet(const TDBQuery &AData) override;

  /// Empties Children (freeing none) and forgets Parent.
  void ClearTree();
  /// Folder holds more than white space.
  bool IsFolder() const;
  bool IsSyncFolder() const { return IsFolder() && Sync; }
  /// The archive: the files of no partition, stored with a NULL partition (archiveCondition); it
  /// has no row, so no identifier: DBID null, or 0 where an identifier went through an int (the
  /// tree's and the add's ids), since rows are numbered from 1. The one test of it, in the
  /// windows as in the base. A partition not stored yet has no identifier either: only stored
  /// partitions and the archive are handed to the commands that ask.
  bool IsArchive() const { return DBID.AsInteger() == 0; }
};

/// The partitions of the base with their tree (owning; TBasePartitionRefList gathers partitions
/// that another list owns).
class TBasePartitions : public TBaseDataList<TBasePartition> {
  TALVENOR_DATA_LIST(TBasePartitions)
public:
  TBasePartitions() = default;

  /// An owning list first unlinks the tree of its items.
  void Clear() override;
  /// The rows, then UpdateTree.
  void ParseDataSet(TDBQuery &AData) override;
  /// Links Parent and Children by ParentID. A partition whose parent is missing, or which is its
  /// own ancestor (a self-parent or a cycle), stays at top level.
  void UpdateTree();
  /// Appends the children of the partition (with all their descendants, depth first, when
  /// Recurse), each once. Reference lists only (EListOwnershipError).
  void AddChildren(const TBasePartition *ParentPartition, bool Recurse);

protected:
  explicit TBasePartitions(RefTag Tag) : TBaseDataList<TBasePartition>(Tag) {}
};

/// Partitions that another list owns: a selection of partitions, a subtree gathered by AddChildren.
using TBasePartitionRefList = TBaseDataRefList<TBasePartition, TBasePartitions>;

/// What a delete does with the rows of the files it takes (a file's, a missing file's, a
/// partition's): moves them to the archive, or deletes them from the base.
enum class TFileRemoval : std::uint8_t { Archive, Delete };
