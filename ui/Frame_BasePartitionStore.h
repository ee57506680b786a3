#pragma once

// The partition operations of the connection that the tree runs, each in one transaction with
// what the tree adds to it. Main thread.

#include <QString>

class TBaseSession;
class TBasePartition;

namespace PartitionStore {

/// Writes what the user changed in the partition as the tree read it (ARead), and, when both
/// folders are set and differ, moves the subtree's folders and file paths from the folder as read:
/// all or nothing.
void Update(TBaseSession &ADB, TBasePartition &APartition, const TBasePartition &ARead);

}  // namespace PartitionStore
