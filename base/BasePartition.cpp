// Partition records and the partition tree.
#include "base/BasePartition.h"

#include "base/BaseData.h"
#include "base/BaseDataList.h"
#include "base/BasePrivate.h"

#include "base/BaseTableType.h"
#include "foundation/File_Functions.h"
#include "foundation/Text_Functions.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace {
const QString kParentID = QStringLiteral("Partition_FId");
const QString kFolder = QStringLiteral("Partition_Folder");
const QString kSync = QStringLiteral("Partition_Synch");
}  // namespace

QString BaseFolderPath(const QString &Folder) { return TFileUtil::FolderPath(Folder); }

TBasePartition::TBasePartition() {
  Table = tblPartition;
  Clear();
}

void TBasePartition::Clear() {
  TBaseData::Clear();
  Folder = TString();
  ParentID = TInteger();
  Parent = nullptr;
  Sync = false;
}

void TBasePartition::Assign(const TAbstractData &Value) {
  TBaseData::Assign(Value);
  const auto &source = talvenor::base::assignSource<TBasePartition>(Value);
  ParentID = source.ParentID;
  Folder = source.Folder;
  Sync = source.Sync;
  Parent = source.Parent;
}

void TBasePartition::FillFields() {
  TBaseData::FillFields();
  Fields.Append({kParentID, kFolder, kSync});
}

bool TBasePartition::FillQuery(TDBQuery &Query) {
  const bool result = TBaseData::FillQuery(Query);
  if (const QString folder = Folder.AsString(); BaseFolderPath(folder) != folder)
    Folder = BaseFolderPath(folder);
  Query.ParamByName(kParentID).SetValue(ParentID.AsVariant());
  Query.ParamByName(kFolder).SetValue(Folder.AsVariant());
  Query.ParamByName(kSync).SetAsBoolean(Sync);
  return result;
}

void TBasePartition::ParseDataSet(const TDBQuery &AData) {
  TBaseData::ParseDataSet(AData);
  ParentID = FieldInteger(AData, kParentID);
  Folder = FieldString(AData, kFolder).AsString();
  Sync = FieldInt64(AData, kSync, 0) != 0;
}

void TBasePartition::ClearTree() {
  Children.clear();
  Parent = nullptr;
}

bool TBasePartition::IsFolder() const { return !StrTrim(Folder.AsString()).isEmpty(); }

// ---------------------------------------------------------------------------------------------

void TBasePartitions::Clear() {
  if (OwnsObjects())
    for (TBasePartition *partition : *this)
      partition->ClearTree();
  TBaseDataList<TBasePartition>::Clear();
}

void TBasePartitions::ParseDataSet(TDBQuery &AData) {
  TBaseDataList<TBasePartition>::ParseDataSet(AData);
  UpdateTree();
}

void TBasePartitions::UpdateTree() {
  for (TBasePartition *partition : *this)
    partition->ClearTree();
  for (TBasePartition *partition : *this)
    partition->Parent = FindByDBID(partition->ParentID);

  // The parent column is not constrained: a partition that is its own ancestor would make every
  // walk up or down the tree endless. Each chain is walked once; the members of a loop found on
  // it are cut loose and stay at top level.
  enum : char { unseen, onPath, done };
  QHash<const TBasePartition *, char> state;
  state.reserve(Count());
  std::vector<TBasePartition *> path;
  for (TBasePartition *start : *this) {
    path.clear();
    TBasePartition *node = start;
    while (node && state.value(node, unseen) == unseen) {
      state.insert(node, onPath);
      path.push_back(node);
      node = node->Parent;
    }
    if (node && state.value(node) == onPath) {
      const auto loop = std::find(path.begin(), path.end(), node);
      for (auto it = loop; it != path.end(); ++it)
        (*it)->Parent = nullptr;
    }
    for (TBasePartition *member : path)
      state.insert(member, done);
  }

  for (TBasePartition *partition : *this)
    if (partition->Parent)
      partition->Parent->Children.append(partition);
}

void TBasePartitions::AddChildren(const TBasePartition *ParentPartition, bool Recurse) {
  if (!ParentPartition)
    return;
  RequireOwnership(false, "AddChildren");  // the children stay with the list that owns them
  // Depth first without recursion (a chain may be thousands deep); each partition once, so that
  // links made by hand cannot loop either.
  QSet<const TBasePartition *> seen{ParentPartition};
  std::vector<std::pair<const TBasePartition *, qsizetype>> stack{{ParentPartition, 0}};
  while (!stack.empty()) {
    const TBasePartition *node = stack.back().first;
    const qsizetype next = stack.back().second++;
    if (next >= node->Children.size()) {
      stack.pop_back();
      continue;
    }
    TBasePartition *child = node->Children[next];
    if (seen.contains(child))
      continue;
    seen.insert(child);
    TDataList::Add(static_cast<TAbstractData *>(child));
    if (Recurse)
      stack.emplace_back(child, 0);
  }
}
