// The folder tree that sorts files being added into one node per sub-folder of the base folder.
#include "base/BaseFolderTree.h"

#include "base/BaseFile.h"

#include "foundation/File_Functions.h"

#include <atomic>

TBaseFolderTree::TBaseFolderTree(TBaseFolderTree *AParent, const QString &ALastFolder, const QString &AFullFolder)
    : BaseFiles(std::make_unique<TBaseFileRefList>()),
      LastFolder(ALastFolder),
      FullFolder(TFileUtil::AddSlash(AFullFolder)),
      LookupCounter(AParent ? AParent->LookupCounter : nullptr),
      Parent(AParent) {}

TBaseFolderTree::~TBaseFolderTree() = default;

void TBaseFolderTree::AddFile(TBaseFile *BaseFile) {
  TBaseFolderTree *node = this;
  // Without a base folder, and for a file outside it, there is no sub-folder to make: the file
  // goes to the target itself (never to a partition "..").
  if (!LastFolder.isEmpty()) {
    const QString folder = TFileUtil::FolderPath(BaseFile->Folder.AsString());
    const QString root = TFileUtil::FolderPath(FullFolder);
    if (folder.startsWith(root) && folder.size() > root.size()) {
      QString path = FullFolder;
      for (const QString &name : folder.mid(root.size()).split(u'/', Qt::SkipEmptyParts)) {
        path = TFileUtil::AddSlash(path) + name;
        node = FindFolder(node, name, path);
      }
    }
  }
  node->BaseFiles->Add(BaseFile);
}

void TBaseFolderTree::AddFiles(TBaseFileList &Files) {
  for (int i = 0; i < Files.Count(); ++i)
    AddFile(Files.Items(i));
}

TBaseFolderTree *TBaseFolderTree::FindFolder(TBaseFolderTree *AParent, const QString &ALastFolder,
                                             const QString &AFullFolder) {
  const QString folder = TFileUtil::AddSlash(AFullFolder);
  if (TBaseFolderTree *const child = AParent->FChildByFolder.value(folder)) {
    if (AParent->LookupCounter)
      ++*AParent->LookupCounter;
    return child;
  }
  AParent->Children.push_back(std::make_unique<TBaseFolderTree>(AParent, ALastFolder, folder));
  AParent->FChildByFolder.insert(folder, AParent->Children.back().get());
  return AParent->Children.back().get();
}

int TBaseFolderTree::AllCount() const {
  int count = 0;
  for (const auto &child : Children)
    count += 1 + child->AllCount();
  return count;
}
