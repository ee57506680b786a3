#pragma once

// Blocks of one size carved from shared slabs, for objects made and dropped by the ten thousand
// (a list file's items): one allocation per slab instead of one per object. A slab's blocks are
// handed out in order and never handed out again; the slab goes back to the heap when its last
// block is freed and its thread has moved on to another slab. Freeing is safe from any thread.
//
// The cost is the slab a few long-lived blocks keep: at most PerSlab blocks' room for each.
//
// Objects of the size of TMedia (about 2 KB) are large chunks for glibc: allocating one sorts
// the heap's free bins and merges its small free chunks, which made the allocation and the free
// a quarter of reading a list.

#include <atomic>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TALVENOR_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#else
#define TALVENOR_POOL_POISON(p, n) ((void)(p), (void)(n))
#endif

template <std::size_t Size, int PerSlab>
class TBlockPool {
  static_assert(PerSlab > 0);

public:
  /// A block of at least Size bytes; another size (a derived class) is a plain allocation.
  static void *Allocate(std::size_t size) {
    if (size != Size) {
      auto *head = static_cast<Head *>(::operator new(kHead + size));
      head->slab = nullptr;
      return reinterpret_cast<char *>(head) + kHead;
    }
    THolder &holder = Holder();
    if (!holder.slab || holder.used == PerSlab) {
      holder.Drop();
      holder.slab = NewSlab();
      holder.used = 0;
    }
    Slab *slab = holder.slab;
    char *block = slab->Block(holder.used++);
    slab->refs.fetch_add(1, std::memory_order_relaxed);
    reinterpret_cast<Head *>(block)->slab = slab;
    return block + kHead;
  }

  /// Slabs not yet given back, of every thread.
  static int LiveSlabs() { return FLiveSlabs.load(std::memory_order_relaxed); }

  static void Free(void *p) noexcept {
    if (!p)
      return;
    auto *head = reinterpret_cast<Head *>(static_cast<char *>(p) - kHead);
    auto *slab = static_cast<Slab *>(head->slab);
    if (!slab) {
      ::operator delete(head);
      return;
    }
    // A freed block is never handed out again: under ASan any later use of it is reported.
    TALVENOR_POOL_POISON(head, kStride);
    Release(slab);
  }

private:
  struct Head {
    void *slab;
  };
  struct alignas(alignof(std::max_align_t)) Slab {
    std::atomic<int> refs{1};  // the blocks in use, and the thread that still carves it
    char *Block(int i) { return reinterpret_cast<char *>(this) + kSlabHead + std::size_t(i) * kStride; }
  };

  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t roundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
  static constexpr std::size_t kHead = roundUp(sizeof(Head));
  static constexpr std::size_t kStride = roundUp(kHead + Size);
  static constexpr std::size_t kSlabHead = roundUp(sizeof(Slab));

  static Slab *NewSlab() {
    Slab *slab = new (::operator new(kSlabHead + kStride * PerSlab)) Slab;
    FLiveSlabs.fetch_add(1, std::memory_order_relaxed);
    return slab;
  }

  static void Release(Slab *slab) noexcept {
    if (slab->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
#if defined(__SANITIZE_ADDRESS__)
      ASAN_UNPOISON_MEMORY_REGION(slab, kSlabHead + kStride * PerSlab);
#endif
      slab->~Slab();
      ::operator delete(slab);
      FLiveSlabs.fetch_sub(1, std::memory_order_relaxed);
    }
  }

  /// The slab a thread carves; given up when full and when the thread ends.
  struct THolder {
    Slab *slab = nullptr;
    int used = 0;
    void Drop() {
      if (slab)
        Release(slab);
      slab = nullptr;
    }
    ~THolder() { Drop(); }
  };

  static inline std::atomic<int> FLiveSlabs{0};

  static THolder &Holder() {
    thread_local THolder holder;
    return holder;
  }
};

#undef TALVENOR_POOL_POISON
