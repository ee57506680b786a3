#pragma once

// Small reads of a file someone else holds open, through a 64 KB buffer filled with pread (the
// descriptor's offset stays where its holder left it): a decoder walking the frames, header and
// body apart, costs one system call per 64 KB instead of two per frame.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

class TPreadBuffer {
public:
  /// Up to ACount bytes at APos, fewer only at the end of the file; -1 on an error before any byte.
  ssize_t ReadAt(int AFd, off_t APos, void *AOut, std::size_t ACount) {
    auto *out = static_cast<unsigned char *>(AOut);
    std::size_t done = 0;
    while (done < ACount) {
      const off_t pos = APos + off_t(done);
      if (pos < FDataPos || pos >= FDataPos + off_t(FDataSize)) {
        ssize_t got;
        do
          got = ::pread(AFd, FData.data(), FData.size(), pos);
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
      std::memcpy(out + done, FData.data() + at, n);
      done += n;
    }
    return ssize_t(done);
  }

private:
  std::vector<unsigned char> FData = std::vector<unsigned char>(65536);
  off_t FDataPos = 0;  // file offset of FData[0]
  std::size_t FDataSize = 0;
};
