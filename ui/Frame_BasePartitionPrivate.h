#pragma once

// What the sources of the partition tree (TFrameBasePartition) share: the tree's icons and the
// copies of partitions its commands work on. Private to the partition tree's sources.

#include "base/BasePartition.h"

#include <QIcon>

#include <memory>

namespace talvenor::ui::partition {

enum TTreeImage { tiPlain = 0, tiFolder = 1, tiSynchFolder = 2, tiArchive = 3 };

const QIcon &treeIcon(TTreeImage AImage);

/// A copy of a partition without the links into its tree.
std::unique_ptr<TBasePartition> detachedCopy(const TBasePartition &APartition);

}  // namespace talvenor::ui::partition
