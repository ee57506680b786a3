#pragma once

// Memory for records that come by the hundred thousand (the file records of a whole base).
//
// Records of one size are cut from 2 MB blocks that are asked for as huge pages and faulted in
// with one call, instead of one page fault for every 4 KB that a fresh record touches: on a
// virtual machine a fault costs tens of microseconds, which made the memory, not the reading,
// the cost of loading a large list. When its last record is freed, a block is lent back to the
// system (MADV_FREE: the kernel takes its pages only when it needs memory) and kept for the next
// records, up to a limit; one empty block stays as it is. Loading a large list again, or a
// partition after another, then finds its pages still there instead of faulting in and zeroing
// them once more. Not part of the base's interface.
//
// Threads: any thread may allocate and free (one lock).

#include <cstddef>
#include <mutex>
#include <vector>

namespace talvenor::base {

class TRecordPool {
public:
  /// Slots of SlotSize bytes (rounded up to 16).
  explicit TRecordPool(std::size_t SlotSize);
  /// Unmaps the blocks lent back; a block still holding slots stays (records may outlive it).
  ~TRecordPool();
  TRecordPool(const TRecordPool &) = delete;
  TRecordPool &operator=(const TRecordPool &) = delete;

  std::size_t SlotSize() const { return FSlotSize; }
  /// A free slot; std::bad_alloc when the system gives no memory.
  void *Allocate();
  /// Gives back a slot of this pool (nothing for null).
  void Free(void *Slot);

  // The two counts are for the tests and the benchmarks: what the pool holds and lends back is
  // seen nowhere else, and the program has no use for it.
  /// Blocks held now, the kept empty one included.
  std::size_t BlockCount() const;
  /// Empty blocks lent back to the system and kept for reuse (not in BlockCount).
  std::size_t LentBlockCount() const;
  /// At most this many empty blocks are kept lent back (1 GB); more are unmapped.
  static constexpr std::size_t kMaxLentBlocks = 512;

  /// The head of a block (at its start, the slots after it).
  struct Block;

private:
  /// A fresh block, mapped and faulted in; not yet in the pool (no lock needed).
  static Block *mapBlock();
  /// A block lent back, faulted in again where the kernel took pages; not yet in the pool.
  static Block *reuseBlock(void *Memory);
  /// Gives back a block no longer in the pool.
  static void unmapBlock(Block *ABlock);
  void unlink(Block *ABlock);
  void pushFront(Block *ABlock);

  std::size_t FSlotSize;
  std::size_t FSlotsPerBlock;
  mutable std::mutex FLock;
  /// Blocks with at least one free slot, the one in use first.
  Block *FAvailable = nullptr;
  std::size_t FBlocks = 0;
  std::size_t FEmptyBlocks = 0;
  /// Empty blocks lent back to the system (their memory only; no header is read from them).
  std::vector<void *> FLent;
  /// Blocks on their way into FLent (counted against the limit).
  std::size_t FLending = 0;
};

/// The pool of TBaseFile (never destroyed: records may outlive the static objects at exit).
TRecordPool &fileRecordPool();

}  // namespace talvenor::base
