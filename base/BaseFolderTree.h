#pragma once

// The folder tree that sorts the files of an add with sub-partitions into one node per sub-folder
// of the base folder (BaseFolderTree.cpp).

#include "base/BaseFile.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

/// A node of the folder tree of files being added with sub-partitions. Used by the adding worker
/// only (BaseAddingSubPartitions.cpp).
class TBaseFolderTree {
public:
  /// The files directly in this node's folder (not owned).
  std::unique_ptr<TBaseFileRefList> BaseFiles;
  /// The folder's own name (the root: the base folder).
  QString LastFolder;
  /// The full folder, ending with "/" (empty for a root without a base folder).
  QString FullFolder;
  /// For tests: counts the existing children FindFolder looked at to find one, in this tree (set
  /// on the root, before the nodes below it are made; none by default): a lookup by name looks at
  /// one at most, a walk at every sibling before it.
  std::atomic<qint64> *LookupCounter = nullptr;
  /// Sub-folder nodes in the order of creation (owned).
  std::vector<std::unique_ptr<TBaseFolderTree>> Children;
  /// None for the root. Not owned.
  TBaseFolderTree *Parent = nullptr;
  /// The partition of this folder's files; -1 until set.
  qint32 PartitionID = -1;

  TBaseFolderTree(TBaseFolderTree *AParent, const QString &ALastFolder, const QString &AFullFolder);
  ~TBaseFolderTree();
  TBaseFolderTree(const TBaseFolderTree &) = delete;
  TBaseFolderTree &operator=(const TBaseFolderTree &) = delete;

  /// Puts the file into the node of its folder below this (root) node, creating the nodes on the
  /// way. A file outside this node's folder, or any file when the folder is empty, stays here.
  void AddFile(TBaseFile *BaseFile);
  void AddFiles(TBaseFileList &Files);
  /// The child of AParent for that folder (compared exactly, with "/"), made when missing.
  static TBaseFolderTree *FindFolder(TBaseFolderTree *AParent, const QString &ALastFolder, const QString &AFullFolder);
  /// The nodes below this one at any depth.
  int AllCount() const;

private:
  /// Children by FullFolder: a folder with many sub-folders is found without a walk through them.
  QHash<QString, TBaseFolderTree *> FChildByFolder;
};
