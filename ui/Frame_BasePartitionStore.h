#pragma once

// The partition operations of the connection that the tree runs, each in one transaction with
// what the tree adds to it. Main thread.

#include "base/Class_Base_FileInfo.h"

#include <functional>

class TBaseConnection;
class TBasePartition;

namespace PartitionStore {

/// Writes name, folder and synch flag, and, when both folders are set and differ, moves the
/// subtree's folders and file paths from AFromFolder: all or nothing.
void Update(TBaseConnection &ADB, TBasePartition &APartition, const QString &AFromFolder);

/// Deletes the partition with its subtree as stored. With AUseArchive the subtree's files go to
/// the archive; otherwise their rows and their personal fades are deleted. All or nothing.
void Delete(TBaseConnection &ADB, TBasePartition &APartition, bool AUseArchive);

/// Makes ANewParent the parent of APartition.
void ChangeParent(TBaseConnection &ADB, TBasePartition &APartition, TBasePartition &ANewParent);

/// What a synchronisation left.
enum class TSynchResult { Done, Cancelled, EmptyFolderRefused };

/// Synchronises the partition with its folder. AConfirmEmpty is asked when the folder holds no
/// media while the subtree holds files; false leaves everything as it was.
TSynchResult Synch(TBaseConnection &ADB, TBaseFileInfoTypes AInfos, TBasePartition &APartition, bool AShowProgress,
                   const std::function<bool()> &AConfirmEmpty);

}  // namespace PartitionStore
