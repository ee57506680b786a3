#include "foundation/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Each test its own pool (its own block size), so that the slab counts do not mix.
template <std::size_t Size>
using TPool = TBlockPool<Size, 4>;

TEST(BlockPoolTest, BlocksAreDistinctAlignedAndWholeUntilFreed) {
  using Pool = TPool<40>;
  std::vector<unsigned char *> blocks;
  for (int i = 0; i < 10; ++i) {
    auto *p = static_cast<unsigned char *>(Pool::Allocate(40));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    std::memset(p, i, 40);
    blocks.push_back(p);
  }
  EXPECT_EQ(std::set<unsigned char *>(blocks.begin(), blocks.end()).size(), blocks.size());
  for (int i = 0; i < 10; ++i)
    for (int b = 0; b < 40; ++b)
      ASSERT_EQ(blocks[size_t(i)][b], i) << "block " << i << " was overwritten";
  // Ten blocks of four a slab: three slabs.
  EXPECT_EQ(Pool::LiveSlabs(), 3);
  for (unsigned char *p : blocks)
    Pool::Free(p);
  // Only the slab this thread still carves stays.
  EXPECT_EQ(Pool::LiveSlabs(), 1);
  Pool::Free(nullptr);
}

TEST(BlockPoolTest, ASlabLivesWhileAnyOfItsBlocksDoes) {
  using Pool = TPool<24>;
  std::vector<void *> blocks;
  for (int i = 0; i < 8; ++i)
    blocks.push_back(Pool::Allocate(24));
  const int before = Pool::LiveSlabs();
  // Free all but the last block of the first slab: it keeps the slab.
  for (int i = 0; i < 3; ++i)
    Pool::Free(blocks[size_t(i)]);
  EXPECT_EQ(Pool::LiveSlabs(), before);
  Pool::Free(blocks[3]);
  EXPECT_EQ(Pool::LiveSlabs(), before - 1);
  for (int i = 4; i < 8; ++i)
    Pool::Free(blocks[size_t(i)]);
}

TEST(BlockPoolTest, ADerivedSizeIsAPlainAllocation) {
  using Pool = TPool<32>;
  const int before = Pool::LiveSlabs();
  void *p = Pool::Allocate(48);
  std::memset(p, 0xAB, 48);
  EXPECT_EQ(Pool::LiveSlabs(), before);
  Pool::Free(p);
}

TEST(BlockPoolTest, BlocksFreedOnOtherThreadsAndThreadsThatEndGiveEverySlabBack) {
  using Pool = TPool<64>;
  std::vector<void *> made;
  // Threads make blocks and end; the blocks outlive them and are freed here.
  std::vector<std::thread> makers;
  std::vector<std::vector<void *>> perThread(4);
  for (int t = 0; t < 4; ++t)
    makers.emplace_back([&perThread, t] {
      for (int i = 0; i < 1000; ++i)
        perThread[size_t(t)].push_back(Pool::Allocate(64));
    });
  for (std::thread &t : makers)
    t.join();
  EXPECT_EQ(Pool::LiveSlabs(), 4 * 250);
  // Freed from several threads at once, each slab's last block from whichever comes last.
  std::vector<std::thread> freers;
  for (int t = 0; t < 4; ++t)
    freers.emplace_back([&perThread, t] {
      for (size_t i = 0; i < 1000; ++i)
        Pool::Free(perThread[size_t((t + int(i)) % 4)][i / 4 * 4 + size_t(t)]);
    });
  for (std::thread &t : freers)
    t.join();
  EXPECT_EQ(Pool::LiveSlabs(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockPoolTest, AFreedBlockStaysPoisoned) {
  using Pool = TPool<16>;
  void *kept = Pool::Allocate(16);
  void *freed = Pool::Allocate(16);
  Pool::Free(freed);
  EXPECT_TRUE(__asan_address_is_poisoned(freed));
  EXPECT_FALSE(__asan_address_is_poisoned(kept));
  Pool::Free(kept);
}
#endif

}  // namespace
