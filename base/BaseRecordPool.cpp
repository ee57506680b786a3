// Slots of one size cut from huge-page blocks (see BaseRecordPool.h).
#include "base/BaseRecordPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TALVENOR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TALVENOR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TALVENOR_POISON(p, n) ((void)(p), (void)(n))
#define TALVENOR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace talvenor::base {

namespace {

constexpr std::size_t kBlockSize = std::size_t(2) << 20;  // one huge page
constexpr std::size_t kAlign = 64;

struct FreeSlot {
  FreeSlot *Next;
};

}  // namespace

/// The head of a block, at its start; the slots follow.
struct TRecordPool::Block {
  Block *Prev = nullptr;
  Block *Next = nullptr;
  FreeSlot *FreeList = nullptr;
  /// Slots never handed out start here (they need no free-list entry).
  std::size_t Untouched = 0;
  std::size_t Used = 0;
  bool Listed = false;
};

namespace {

constexpr std::size_t kHeaderSize = (sizeof(TRecordPool::Block) + kAlign - 1) / kAlign * kAlign;

}  // namespace

TRecordPool::TRecordPool(std::size_t SlotSize)
    : FSlotSize((std::max(SlotSize, sizeof(FreeSlot)) + 15) / 16 * 16),
      FSlotsPerBlock((kBlockSize - kHeaderSize) / FSlotSize) {
  FLent.reserve(kMaxLentBlocks);  // Free never allocates
}

TRecordPool::~TRecordPool() {
  for (void *memory : FLent) {
    TALVENOR_UNPOISON(memory, kBlockSize);
    munmap(memory, kBlockSize);
  }
}

std::size_t TRecordPool::BlockCount() const {
  std::lock_guard lock(FLock);
  return FBlocks;
}

std::size_t TRecordPool::LentBlockCount() const {
  std::lock_guard lock(FLock);
  return FLent.size();
}

void *TRecordPool::Allocate() {
  if (FSlotsPerBlock == 0)
    return ::operator new(FSlotSize);
  std::unique_lock lock(FLock);
  if (!FAvailable) {
    // Mapping and zeroing a block takes milliseconds: the other threads go on taking slots of
    // the blocks they have meanwhile (two threads may each add one; both get used).
    void *lent = nullptr;
    if (!FLent.empty()) {
      lent = FLent.back();
      FLent.pop_back();
    }
    lock.unlock();
    Block *fresh = lent ? reuseBlock(lent) : mapBlock();
    lock.lock();
    ++FBlocks;
    ++FEmptyBlocks;
    pushFront(fresh);
  }
  Block *block = FAvailable;
  void *slot;
  if (block->FreeList) {
    slot = block->FreeList;
    TALVENOR_UNPOISON(slot, FSlotSize);
    block->FreeList = block->FreeList->Next;
  } else {
    slot = reinterpret_cast<char *>(block) + kHeaderSize + block->Untouched * FSlotSize;
    ++block->Untouched;
    TALVENOR_UNPOISON(slot, FSlotSize);
  }
  if (block->Used++ == 0)
    --FEmptyBlocks;
  if (!block->FreeList && block->Untouched == FSlotsPerBlock)
    unlink(block);
  return slot;
}

void TRecordPool::Free(void *Slot) {
  if (!Slot)
    return;
  if (FSlotsPerBlock == 0) {
    ::operator delete(Slot);
    return;
  }
  auto *block = reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(Slot) & ~(kBlockSize - 1));
  std::unique_lock lock(FLock);
  auto *entry = static_cast<FreeSlot *>(Slot);
  entry->Next = block->FreeList;
  block->FreeList = entry;
  TALVENOR_POISON(Slot, FSlotSize);
  if (!block->Listed)
    pushFront(block);
  if (--block->Used > 0)
    return;
  // Keep one empty block for the next records; lend the others back to the system.
  if (FEmptyBlocks == 0) {
    ++FEmptyBlocks;
    return;
  }
  unlink(block);
  --FBlocks;
  const bool keep = FLent.size() + FLending < kMaxLentBlocks;
  if (keep)
    ++FLending;
  lock.unlock();
  // Outside the lock: no other thread can reach the block any more. It is lent back before it
  // is listed, so no thread can have written into it meanwhile.
  if (!keep) {
    unmapBlock(block);
    return;
  }
  void *memory = block;
  block->~Block();
  TALVENOR_POISON(memory, kHeaderSize);
#ifdef MADV_FREE
  madvise(memory, kBlockSize, MADV_FREE);
#endif
  lock.lock();
  --FLending;
  FLent.push_back(memory);
}

TRecordPool::Block *TRecordPool::mapBlock() {
  // Twice the size, so that an aligned block lies inside; the rest goes back at once.
  void *mapped = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const std::uintptr_t end = start + 2 * kBlockSize; end > aligned + kBlockSize)
    munmap(reinterpret_cast<void *>(aligned + kBlockSize), end - (aligned + kBlockSize));
  auto *memory = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(memory, kBlockSize, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // One call instead of a fault per page; where the kernel lacks it the pages fault on use.
  madvise(memory, kBlockSize, MADV_POPULATE_WRITE);
#endif
  auto *block = new (memory) Block();
  TALVENOR_POISON(reinterpret_cast<char *>(memory) + kHeaderSize, kBlockSize - kHeaderSize);
  return block;
}

TRecordPool::Block *TRecordPool::reuseBlock(void *Memory) {
#ifdef MADV_POPULATE_WRITE
  // Pages the kernel kept are only marked in use again; the ones it took are faulted in at once.
  madvise(Memory, kBlockSize, MADV_POPULATE_WRITE);
#endif
  TALVENOR_UNPOISON(Memory, kHeaderSize);
  return new (Memory) Block();  // the slots stay poisoned from their last Free
}

void TRecordPool::unmapBlock(Block *ABlock) {
  TALVENOR_UNPOISON(ABlock, kBlockSize);
  ABlock->~Block();
  munmap(ABlock, kBlockSize);
}

void TRecordPool::unlink(Block *ABlock) {
  if (!ABlock->Listed)
    return;
  if (ABlock->Prev)
    ABlock->Prev->Next = ABlock->Next;
  else
    FAvailable = ABlock->Next;
  if (ABlock->Next)
    ABlock->Next->Prev = ABlock->Prev;
  ABlock->Prev = ABlock->Next = nullptr;
  ABlock->Listed = false;
}

void TRecordPool::pushFront(Block *ABlock) {
  ABlock->Prev = nullptr;
  ABlock->Next = FAvailable;
  if (FAvailable)
    FAvailable->Prev = ABlock;
  FAvailable = ABlock;
  ABlock->Listed = true;
}

}  // namespace talvenor::base
