#pragma once

// Small reads of a file someone else holds open, through a 64 KB buffer filled with pread (the
// descriptor's offset stays where its holder left it): a decoder walking the frames, header and
// body apart, costs one system call per 64 KB instead of two per frame.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

class TPreadBuffer {
public:
  TPreadBuffer() : FData(takeBlock()) {}
  ~TPreadBuffer() { giveBlock(std::move(FData)); }
  TPreadBuffer(const TPreadBuffer &) = delete;
  TPreadBuffer &operator=(const TPreadBuffer &) = delete;

  /// Up to ACount bytes at APos, fewer only at the end of the file; -1 on an error before any byte.
  ssize_t ReadAt(int AFd, off_t APos, void *AOut, std::size_t ACount) {
    auto *out = static_cast<unsigned char *>(AOut);
    std::size_t done = 0;
    while (done < ACount) {
      const off_t pos = APos + off_t(done);
      if (pos < FDataPos || pos >= FDataPos + off_t(FDataSize)) {
        ssize_t got;
        do
          got = ::pread(AFd, FData.get(), kSize, pos);
        while (got < 0 && errno == EINTR);
        if (got < 0)
          return done > 0 ? ssize_t(done) : -1;
        FDataPos = pos;
        FDataSize = std::size_t(got);
        if (got == 0)
          break;
      }
      const std::size_t at = std::size_t(pos - FDataPos);
      const std::size_t n = std::min(ACount - done, FDataSize - at);
      std::memcpy(out + done, FData.get() + at, n);
      done += n;
    }
    return ssize_t(done);
  }

private:
  static constexpr std::size_t kSize = 65536;
  /// Blocks a thread keeps for its next buffers: an add reads thousands of files one after the
  /// other, and a block allocated and freed per file (zeroed, too) shrinks and grows the thread's
  /// heap each time. A few, for buffers alive at once (a playing stream beside a length probe).
  static constexpr std::size_t kKept = 4;
  using TBlock = std::unique_ptr<unsigned char[]>;

  /// The blocks a thread keeps; none once its own end has freed them (a buffer that outlives
  /// them, in a static ended after the thread's objects, frees its block).
  struct TKept {
    std::vector<TBlock> Blocks;
    ~TKept() { Ended = true; }
    static inline thread_local bool Ended = false;
  };
  static std::vector<TBlock> *keptBlocks() {
    if (TKept::Ended)
      return nullptr;
    thread_local TKept kept;
    return &kept.Blocks;
  }
  static TBlock takeBlock() {
    std::vector<TBlock> *kept = keptBlocks();
    if (!kept || kept->empty())
      return TBlock(new unsigned char[kSize]);  // filled by pread before any byte is read
    TBlock block = std::move(kept->back());
    kept->pop_back();
    return block;
  }
  static void giveBlock(TBlock ABlock) {
    if (std::vector<TBlock> *kept = keptBlocks(); kept && kept->size() < kKept)
      kept->push_back(std::move(ABlock));
  }

  TBlock FData;
  off_t FDataPos = 0;  // file offset of FData[0]
  std::size_t FDataSize = 0;
};
